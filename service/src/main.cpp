/*
 * Turns the command line into options, then runs the signing service on one event loop until a
 * signal stops it. Exit status 2 means refused options, 1 a failure to start or listen.
 */
#include "sign_database.h"
#include "signing_service.h"

#include "model/clock.h"

#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>

using namespace corvane;
using namespace corvane::service;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvane-signing-service"));
    const QStringList arguments = QCoreApplication::arguments();
    // Looked for before parsing, so help is printed even beside arguments the parser would refuse.
    if (arguments.contains(QLatin1String("--help"))) {
        std::fputs(qPrintable(serviceUsage()), stdout);
        return 0;
    }
    const auto parsed = parseServiceOptions(arguments);
    if (const QString *problem = std::get_if<QString>(&parsed)) {
        std::fprintf(stderr, "%s\n", qPrintable(*problem));
        return 2;
    }
    const ServiceOptions options = std::get<ServiceOptions>(parsed);
    // Stopped by systemd or a terminal: the handler only raises a flag, and the event
    // loop leaves after the answer it is writing.
    static volatile std::sig_atomic_t stopping = 0;
    std::signal(SIGTERM, [](int) { stopping = 1; });
    std::signal(SIGINT, [](int) { stopping = 1; });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [] {
        if (stopping)
            QCoreApplication::quit();
    });
    // Polls the flag, so a stop takes up to about 200 ms to be noticed; a signal during start-up
    // waits for the first tick.
    watch.start(200);
    try {
        // Database and clock are declared before the service that is handed them, so they are
        // destroyed after it.
        SignDatabase database(options.database, QStringLiteral("signing"));
        SystemClock clock;
        SigningService service(options, database, clock);
        const quint16 port = service.start();
        if (port == 0) {
            std::fprintf(stderr, "cannot listen on %s:%u\n", qPrintable(options.host.toString()), options.port);
            return 1;
        }
        std::fprintf(stderr, "corvane-signing-service listening on %s:%u, links under %s\n",
                     qPrintable(options.host.toString()), port, qPrintable(service.publicUrl()));
        // Runs inside the try block, which keeps all three objects alive while the loop runs.
        return app.exec();
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "corvane-signing-service: %s\n", failure.what());
        return 1;
    }
}
