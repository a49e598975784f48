/*
 * Starts the program: reads the command line, sets up preferences, store and window, then runs the
 * event loop. Help and refused options return before any of those three exist, with exit codes 0
 * and 2. The store starts from a timer, once the loop runs and the views are in place. In a
 * screenshot run a second timer draws the window and ends the loop with 0 or 1.
 */
#include "host/app_options.h"
#include "host/dialogs.h"
#include "host/main_window.h"
#include "host/screenshot.h"
#include "identity.h"
#include "storage/platform.h"
#include "store/app_store.h"
#include "views/shell/app_shell.h"
#include "views/shell/notice_list.h"
#include "views/shell/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

// Looks at the raw arguments, because Qt picks its platform plugin while QApplication is
// constructed, before the real parse. Comparing 12 characters, the length of "--screenshot", also
// matches "--screenshot=a.png".
bool wantsScreenshot(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--screenshot", 12) == 0)
            return true;
    return false;
}

void printLine(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
}

} // namespace

int main(int argc, char **argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    // A screenshot needs no display.
    if (wantsScreenshot(argc, argv))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    // The names must be set before QSettings is constructed below: its default constructor uses
    // them to locate the stored preferences.
    QApplication::setApplicationName(QString::fromUtf8(corvane::identity::productName));
    QApplication::setOrganizationName(QStringLiteral("corvane"));
    QApplication::setOrganizationDomain(QStringLiteral("corvane.tw"));
    QApplication::setApplicationVersion(QString::fromUtf8(corvane::identity::version));

    const corvane::ParsedOptions parsed = corvane::parseAppOptions(QApplication::arguments());
    if (parsed.helpShown) {
        printLine(stdout, corvane::appUsageText());
        return 0;
    }
    if (!parsed.options) {
        printLine(stderr, parsed.error);
        return 2;
    }
    const corvane::AppOptions &options = *parsed.options;
    corvane::setDesktopShell(!options.preview);

    QSettings preferences;
    if (options.fontScale.isEmpty())
        corvane::ui::applyFontScale(&preferences, corvane::ui::loadFontScale(&preferences));
    else
        corvane::ui::applyFontScale(nullptr, options.fontScale);

    // Declared before the window so that it is destroyed after it; the shell and the notice list
    // are given its address.
    corvane::AppStore store(!options.preview, &preferences);
    store.setFolderChooser([] { return corvane::dialogs::chooseDataFolder(nullptr); });

    corvane::MainWindow window;
    // Has no parent yet; setContent() puts it in the window's layout, which makes the window its
    // owner.
    auto *shell = new corvane::ui::AppShell(&store, &preferences, {options.view, options.tab, options.dialog});
    window.setContent(shell);
    new corvane::ui::NoticeList(&store, &window);
    window.show();

    // Connected before the store starts, so that a change to the main screen during the start is
    // timed too.
    if (options.startupTiming) {
        QObject::connect(shell, &corvane::ui::AppShell::screenChanged, &window,
                         [&](corvane::ui::AppShell::Screen screen) {
                             if (screen == corvane::ui::AppShell::Screen::Main)
                                 printLine(stdout, QStringLiteral("啟動到主畫面：%1 ms").arg(sinceStart.elapsed()));
                         });
    }

    // Fires once exec() runs. The captured references hold because these locals live until exec()
    // returns.
    QTimer::singleShot(0, &store, [&] {
        store.start({options.demo, options.industry});
        // "--preview --view=setup --tab=N" shows step N over an empty in-memory folder.
        if (options.preview && !options.demo && options.view == u"setup" && options.tab.toInt() >= 2)
            store.chooseRoot();
        if (!options.screenshotPath.isEmpty()) {
            // Let the new screen lay itself out before it is drawn.
            QTimer::singleShot(50, &window, [&] {
                const QString problem = corvane::saveScreenshot(&window, options.screenshotPath);
                if (!problem.isEmpty())
                    printLine(stderr, problem);
                // This code becomes the result of exec(), and so of the process.
                QApplication::exit(problem.isEmpty() ? 0 : 1);
            });
        }
    });
    return app.exec();
}
