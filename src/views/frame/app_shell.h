#pragma once

#include "views/frame/navigation.h"
#include "views/kit/page.h"

#include <QFutureWatcher>
#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <memory>

class QStackedLayout;

namespace corvane::ui {

class MainFrame;
class Navigation;

// Decides what fills the window: the loading line, the first-run setup or the main frame.
class AppShell : public QWidget {
    Q_OBJECT
public:
    AppShell(const PageContext &context, const ShellOptions &options, QWidget *parent = nullptr);

    enum class Screen { Loading, Setup, Main };
    Screen screen() const { return m_screen; }
    const ViewState &view() const;
    void setView(const ViewState &view);
    Navigation *navigation() const { return m_navigation; }
    const PageContext &context() const { return m_context; }
    const ShellOptions &options() const { return m_options; }
    MainFrame *mainFrame() const { return m_main; }
    // The screen shown may go: the window may close, the program restart.
    bool mayLeave();
    // False while the page's background for the present size is still being drawn.
    bool settled() const { return m_background.size() == size(); }
    ~AppShell() override;

signals:
    void screenChanged(Screen screen);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void update();
    // The background is drawn beside the window: the first frame shows the plain page
    // colour, a resize stretches the last one, and the exact one follows.
    void drawBackgroundBeside();

    PageContext m_context;
    ShellOptions m_options;
    Navigation *m_navigation;
    QStackedLayout *m_stack;
    QWidget *m_loading;
    Page *m_setup = nullptr;
    MainFrame *m_main = nullptr;
    Screen m_screen = Screen::Loading;
    QImage m_background;
    QTimer m_backgroundTimer;
    QFutureWatcher<QImage> m_backgroundDrawing;
    std::shared_ptr<std::atomic_bool> m_stopDrawing = std::make_shared<std::atomic_bool>(false);
};

} // namespace corvane::ui
