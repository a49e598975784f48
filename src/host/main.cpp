#include "host/app_options.h"
#include "host/main_window.h"
#include "host/screenshot.h"
#include "identity.h"
#include "storage/platform.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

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
    // A screenshot needs no display.
    if (wantsScreenshot(argc, argv))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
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

    corvane::MainWindow window;
    window.show();

    if (!options.screenshotPath.isEmpty()) {
        int status = 0;
        QTimer::singleShot(0, &window, [&] {
            const QString problem = corvane::saveScreenshot(&window, options.screenshotPath);
            if (!problem.isEmpty()) {
                printLine(stderr, problem);
                status = 1;
            }
            QApplication::exit(status);
        });
    }
    return app.exec();
}
