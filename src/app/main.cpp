#include "app/app_options.h"
#include "app/application.h"
#include "app/desktop_services.h"
#include "app/backup_command.h"
#include "app/console_text.h"
#include "app/update_command.h"
#include "app/quote_pdf_command.h"
#include "app/screenshot.h"
#include "app/translations.h"
#include "identity.h"
#include "views/frame/app_shell.h"
#include "views/frame/main_frame.h"

#include <cstdlib>
#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTimer>

#include <memory>

#include <cstdio>

namespace {

using corvane::printLine;

// Also where this computer's preferences are found (the remembered data folder).
void nameTheProgram()
{
    QCoreApplication::setApplicationName(QString::fromUtf8(corvane::identity::productName));
    QCoreApplication::setOrganizationName(QStringLiteral("corvane"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("corvane.tw"));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(corvane::identity::version));
}

} // namespace

int main(int argc, char **argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();

    // Read before any GUI exists: --help, --version and a wrong option need no display.
    const corvane::ParsedOptions parsed = corvane::parseAppOptions(corvane::commandLineArguments(argc, argv));
    if (parsed.helpShown) {
        printLine(stdout, corvane::appUsageText());
        return 0;
    }
    if (parsed.versionShown) {
        printLine(stdout, corvane::appVersionText());
        return 0;
    }
    if (!parsed.options) {
        printLine(stderr, parsed.error);
        return 2;
    }
    const corvane::AppOptions &options = *parsed.options;
    // An update needs no window at all; the version it starts gets this run's environment.
    if (options.update) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationVersion(QString::fromUtf8(corvane::identity::version));
        return corvane::runUpdateCommand();
    }
    // Backups run from the task scheduler, with no display: they need no window either.
    if (!options.backupTo.isEmpty() || !options.verifyBackup.isEmpty()) {
        QCoreApplication app(argc, argv);
        nameTheProgram();
        return corvane::runBackupCommand(options, stderr);
    }
    // A screenshot or a PDF needs no display.
    if (!options.screenshotPath.isEmpty() || options.quotePdf || options.orderSheetPdf)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    corvane::useFontsBesideTheProgram();

    QApplication app(argc, argv);
    nameTheProgram();
    // Wayland finds the window's icon and name through the desktop entry's name.
    QGuiApplication::setDesktopFileName(QString::fromUtf8(corvane::identity::identifier));
    corvane::installTraditionalChinese(app);

    // This version runs: the one it replaced is no longer needed.
    corvane::removeReplacedVersion();

    QSettings preferences;
    if (options.quotePdf) {
        const QString problem = corvane::runQuotePdfCommand(options, &preferences);
        if (!problem.isEmpty())
            printLine(stderr, problem);
        return problem.isEmpty() ? 0 : 1;
    }
    if (options.orderSheetPdf) {
        const QString problem = corvane::runOrderSheetPdfCommand(options, &preferences);
        if (!problem.isEmpty())
            printLine(stderr, problem);
        return problem.isEmpty() ? 0 : 1;
    }
    corvane::DesktopServices services;
    corvane::Application program(options, &preferences, &services);
    corvane::MainWindow &window = program.window();
    program.showWindow();

    if (options.startupTiming) {
        QObject::connect(program.shell(), &corvane::ui::AppShell::screenChanged, &window,
                         [&](corvane::ui::AppShell::Screen screen) {
                             if (screen == corvane::ui::AppShell::Screen::Main)
                                 printLine(stdout, QStringLiteral("啟動到主畫面：%1 ms").arg(sinceStart.elapsed()));
                         });
    }

    QTimer::singleShot(0, &program.store(), [&] {
        program.start();
        if (options.quitWhenShown) {
            // After the first screen has been laid out and drawn; a folder still being
            // read is not waited for, so nothing is tidied up either.
            QTimer::singleShot(0, &window, [&] {
                window.repaint();
                if (options.startupTiming)
                    printLine(stdout, QStringLiteral("啟動到畫面：%1 ms").arg(sinceStart.elapsed()));
                std::fflush(nullptr);
                std::_Exit(0);
            });
        }
        if (!options.screenshotPath.isEmpty()) {
            // Let the new screen lay itself out before it is drawn, and fill in what it
            // loads off the window's thread (pictures), for at most a few seconds.
            auto *poll = new QTimer(&window);
            QElapsedTimer waited;
            waited.start();
            auto quietRounds = std::make_shared<int>(0);
            QObject::connect(poll, &QTimer::timeout, &window, [&, poll, waited, quietRounds] {
                const corvane::ui::MainFrame *frame = program.shell()->mainFrame();
                const corvane::ui::Page *page = frame ? frame->currentPage() : nullptr;
                const bool reading = program.store().opening() || program.store().checking()
                                     || (page && !page->settled())
                                     || !program.shell()->settled();
                // One more round once all is read: what it changed lays itself out first.
                *quietRounds = reading ? 0 : *quietRounds + 1;
                if ((reading || *quietRounds < 2) && waited.elapsed() < 5000)
                    return;
                poll->stop();
                const QString problem = corvane::saveScreenshot(&window, options.screenshotPath);
                if (!problem.isEmpty())
                    printLine(stderr, problem);
                QApplication::exit(problem.isEmpty() ? 0 : 1);
            });
            poll->start(50);
        }
    });
    return app.exec();
}
