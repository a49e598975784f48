/*
 * Finds out how this copy of the program can be updated, then carries an update from check to
 * restart. programUpdateSetup gathers the feed, key, version and kind of copy; ProgramUpdater
 * checks with these, remembers the offer, installs it in the way the kind calls for and can
 * restart. The order is check, install, restart: install refuses a version that is not the
 * remembered offer. runUpdateCommand runs that chain on the console inside its own event loop.
 */
#include "app/program_update.h"

#include "app/update_command.h"

#include "identity.h"
#include "platform/portable_install.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QUrl>

#include <cstdio>

namespace corvane {

namespace {

// Names the build this computer needs, such as linux-x86_64. Qt says arm64 where the key uses
// aarch64, so a 64-bit ARM Linux gives linux-aarch64.
QString platformKey()
{
    QString arch = QSysInfo::currentCpuArchitecture();
    if (arch == u"arm64")
        arch = QStringLiteral("aarch64");
#ifdef Q_OS_WIN
    return QStringLiteral("windows-") + arch;
#else
    return QStringLiteral("linux-") + arch;
#endif
}

// An https address gives false too, even when updateUrlProblem has nothing against it. The host is
// tested here just for being present; any further judgement of it lies with updateUrlProblem.
bool loopbackFeed(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && !parsed.host().isEmpty() && updateUrlProblem(url).isEmpty() && parsed.scheme() == u"http";
}

void printLine(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    // Output to a pipe or file is buffered; without the flush, progress would show up late.
    std::fflush(stdout);
}

} // namespace

ProgramUpdateSetup programUpdateSetup()
{
    ProgramUpdateSetup setup;
    setup.config.feedUrl = QString::fromUtf8(identity::updateFeedUrl);
    setup.config.publicKey = QByteArray(identity::updatePublicKey);
    setup.config.currentVersion = QString::fromUtf8(identity::version);
    setup.config.platform = platformKey();
    const QString feed = qEnvironmentVariable("CORVANE_UPDATE_FEED");
    if (!feed.isEmpty() && loopbackFeed(feed)) {
        // Feed, key and package limit change together: the built-in key is not kept for a feed
        // named by the environment.
        setup.config.feedUrl = feed;
        setup.config.publicKey = qgetenv("CORVANE_UPDATE_PUBLIC_KEY");
        setup.config.packagesFromThisComputerOnly = true;
    }
    const QString executable = QCoreApplication::applicationFilePath();
    setup.executable = QFileInfo(executable).fileName();
#ifdef Q_OS_WIN
    setup.kind = ProgramUpdateSetup::Kind::WindowsInstaller;
#else
    // Outside a portable folder the kind stays at its default, SystemPackage, and install then
    // refuses.
    if (const auto root = portableInstallRoot(executable)) {
        setup.kind = ProgramUpdateSetup::Kind::Portable;
        setup.root = *root;
    }
#endif
    return setup;
}

ProgramUpdater::ProgramUpdater(ProgramUpdateSetup setup) : m_setup(std::move(setup)) {}
ProgramUpdater::~ProgramUpdater() = default;

// Turns the updater's result into one of three replies: failed with a message, no update, or an
// update. The callback uses this object, so it must outlive the check.
void ProgramUpdater::check(std::function<void(ui::UpdateCheckReply)> done)
{
    if (!m_updater)
        m_updater = std::make_unique<Updater>(m_setup.config);
    m_updater->check([this, done](const UpdateCheckResult &result) {
        if (!result.error.isEmpty()) {
            done({std::nullopt, true, result.error});
            return;
        }
        // Stored even when there is no offer, which clears an older one. A failed check returns
        // earlier and leaves the older offer standing.
        m_offer = result.offer;
        if (!result.offer) {
            done({});
            return;
        }
        ui::AvailableUpdate update{result.offer->version, {}};
        if (m_setup.kind == ProgramUpdateSetup::Kind::SystemPackage)
            update.notInstallable = QStringLiteral("這份程式由系統的套件管理安裝，請用系統的軟體更新來更新。");
        done({update, false, {}});
    });
}

void ProgramUpdater::install(const ui::AvailableUpdate &update, std::function<void(const UpdateEvent &)> events,
                             std::function<void(std::optional<QString>)> done)
{
    // The answer is queued, so done runs from the event loop after install has returned, not
    // inside the caller's own call.
    if (!m_updater || !m_offer || m_offer->version != update.version) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done] { done(QStringLiteral("請先檢查更新")); }, Qt::QueuedConnection);
        return;
    }
    InstallStep step;
    switch (m_setup.kind) {
    case ProgramUpdateSetup::Kind::Portable:
        step = [root = m_setup.root, executable = m_setup.executable](const QString &package, const UpdateOffer &) {
            return InstallOutcome{installPortablePackage(package, root, executable), false};
        };
        break;
    case ProgramUpdateSetup::Kind::WindowsInstaller:
        // Silent (packaging/windows/corvane-case-manager.nsi): the installer waits for
        // this process to end, asks nothing, and starts the new version at the end.
        step = [](const QString &package, const UpdateOffer &) {
            // An empty error here means that the installer was started, not that it has finished:
            // it waits for this process, so this process has to end.
            const bool started = QProcess::startDetached(
                package, {QStringLiteral("/S"), QStringLiteral("/WAITPID=%1").arg(QCoreApplication::applicationPid()),
                          QStringLiteral("/RUN")});
            return InstallOutcome{started ? QString() : QStringLiteral("無法啟動安裝程式"), true};
        };
        break;
    case ProgramUpdateSetup::Kind::SystemPackage:
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [done] { done(QStringLiteral("這份程式由系統的套件管理安裝，請用系統的軟體更新來更新。")); },
            Qt::QueuedConnection);
        return;
    }
    // The updater reports success as an empty text; callers of install get nullopt for it instead.
    m_updater->downloadAndInstall(*m_offer, step, std::move(events), [done](const QString &error) {
        done(error.isEmpty() ? std::nullopt : std::optional<QString>(error));
    });
}

bool ProgramUpdater::restart(const QStringList &arguments)
{
    bool started = true;
    // Just the portable kind starts a process here. The current folder is passed on so that
    // relative paths among the arguments still mean the same.
    if (m_setup.kind == ProgramUpdateSetup::Kind::Portable) {
        // The path of the swapped-in folder, not of this (moved) executable.
        const QString program = QDir(m_setup.root).filePath(QStringLiteral("bin/") + m_setup.executable);
        started = QProcess::startDetached(program, arguments, QDir::currentPath());
    }
    // Without the new version running, this one stays.
    if (started)
        QCoreApplication::exit(0);
    return started;
}

QStringList restartArguments()
{
    // The first argument is the program's own name. Started as "program --update --demo", this
    // gives just --demo; with --update left in, the new version would run the update command
    // instead of opening its window.
    QStringList arguments = QCoreApplication::arguments().mid(1);
    arguments.removeAll(QStringLiteral("--update"));
    return arguments;
}

void removeReplacedVersion()
{
    // Does nothing for a copy that is not portable. Qt knows the executable's path once an
    // application object exists, so call this after making one.
    if (const auto root = portableInstallRoot(QCoreApplication::applicationFilePath()))
        removePreviousPortableVersion(*root);
}

int runUpdateCommand()
{
    // The callbacks below hold references to these locals, which stay alive because this function
    // waits in loop.exec. Each way out must call loop.quit, or the command would never end.
    ProgramUpdater updater(programUpdateSetup());
    QEventLoop loop;
    int code = 0;
    updater.check([&](const ui::UpdateCheckReply &reply) {
        if (reply.failed) {
            printLine(QStringLiteral("檢查更新失敗：%1").arg(reply.message));
            code = 1;
            loop.quit();
            return;
        }
        if (!reply.update) {
            printLine(QStringLiteral("已是最新版本"));
            loop.quit();
            return;
        }
        if (!reply.update->notInstallable.isEmpty()) {
            printLine(QStringLiteral("有新版本 v%1。%2").arg(reply.update->version, reply.update->notInstallable));
            code = 1;
            loop.quit();
            return;
        }
        printLine(QStringLiteral("有新版本 v%1，下載中…").arg(reply.update->version));
        // Shared by the copies of the progress callback, which outlive this reply. Starting at -1
        // lets 0% be printed; after that a percentage is printed when it differs from the last one
        // shown.
        auto progress = std::make_shared<UpdateProgress>();
        auto shown = std::make_shared<int>(-1);
        const QString version = reply.update->version;
        updater.install(
            *reply.update,
            [progress, shown](const UpdateEvent &event) {
                if (const auto percent = progress->take(event); percent && *percent != *shown)
                    printLine(QStringLiteral("下載中… %1%").arg(*shown = *percent));
            },
            [&, version](const std::optional<QString> &failure) {
                if (failure) {
                    printLine(QStringLiteral("更新失敗：%1").arg(*failure));
                    code = 1;
                } else {
                    printLine(QStringLiteral("已更新到 v%1，重新啟動").arg(version));
                    // On success this also asks the application to exit, but the command goes on
                    // to its return. A failed start leaves the update installed and changes the
                    // exit code to 1.
                    if (!updater.restart(restartArguments())) {
                        printLine(QStringLiteral("新版本已安裝，但無法啟動；請自行開啟程式"));
                        code = 1;
                    }
                }
                loop.quit();
            });
    });
    loop.exec();
    return code;
}

} // namespace corvane
