#pragma once

#include "app/app_options.h"
#include "store/app_store.h"
#include "views/kit/main_window.h"

class QSettings;

namespace corvane {

namespace ui {
class AppShell;
class Services;
} // namespace ui

// The composition root: the store, the window with the shell and the notices, wired
// to the platform services. main() and the tests build the program through it.
class Application {
public:
    // `preferences`, `services` and a given `clock` must outlive the application; without
    // a clock it keeps the system's time.
    Application(const AppOptions &options, QSettings *preferences, ui::Services *services,
                const Clock *clock = nullptr);
    ~Application();

    AppStore &store() { return m_store; }
    MainWindow &window() { return m_window; }
    ui::AppShell *shell() const { return m_shell; }

    // Opens the remembered, demonstration or (for "--view=setup --tab=N") an empty
    // in-memory folder, as the options say.
    void start();
    // Shows the window where it was last left when that fits the screens, else fitted to
    // the screen; closing the program remembers the place for next time.
    void showWindow();

private:
    AppOptions m_options;
    SystemClock m_systemClock;
    AppStore m_store;
    // The text size and the style sheet, applied before the first widget exists so that
    // nothing is polished and laid out twice.
    bool m_fontScaleApplied;
    MainWindow m_window;
    ui::AppShell *m_shell;
    QSettings *m_preferences;
    bool m_remembersPlace = false;
};

} // namespace corvane
