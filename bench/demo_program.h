#pragma once
// The whole program over its demonstration folder, shown at 1200 × 800 and settled, for
// benchmarks that time what a user does in its window.
#include "app/app_options.h"
#include "app/application.h"
#include "app/desktop_services.h"
#include "views/kit/main_window.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>

namespace corvane::bench {

struct DemoProgram {
    QTemporaryDir prefsDir;
    QSettings prefs{prefsDir.filePath(QStringLiteral("p.ini")), QSettings::IniFormat};
    DesktopServices services;
    Application program{*parseAppOptions({QStringLiteral("corvane-case-manager"), QStringLiteral("--demo")}).options,
                        &prefs, &services};

    DemoProgram()
    {
        program.window().resize(1200, 800);
        program.window().show();
        program.start();
        // The demonstration folder is drawn and filled beside the window: wait for it,
        // else the screens timed are still the loading line.
        QElapsedTimer waited;
        waited.start();
        while (program.store().opening() && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        settle();
    }
    static void settle()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
};

} // namespace corvane::bench
