#pragma once

#include "platform/updater.h"
#include "views/kit/services.h"

#include <QStringList>

#include <memory>

namespace corvane {

// How this copy of the program is updated.
struct ProgramUpdateSetup {
    enum class Kind {
        Portable,         // Linux: a folder of its own, replaced whole
        WindowsInstaller, // the installer runs and starts the program again
        SystemPackage,    // installed by the system's package manager: not by itself
    };
    UpdaterConfig config;
    Kind kind = Kind::SystemPackage;
    QString root;       // Portable: the install folder
    QString executable; // the program's file name in bin/
};

// From the build settings and the running executable. For tests, the environment may
// name a feed and key (CORVANE_UPDATE_FEED, CORVANE_UPDATE_PUBLIC_KEY), taken only when
// that feed is plain http on this computer, and then packages come only from this
// computer too: a changed environment cannot send a user's program elsewhere.
ProgramUpdateSetup programUpdateSetup();

// The update check, the install step that fits this copy, and the restart.
class ProgramUpdater {
public:
    explicit ProgramUpdater(ProgramUpdateSetup setup);
    ~ProgramUpdater();

    void check(std::function<void(ui::UpdateCheckReply)> done);
    void install(const ui::AvailableUpdate &update, std::function<void(const UpdateEvent &)> events,
                 std::function<void(std::optional<QString>)> done);
    // Starts the installed version with `arguments` (Windows: the installer does) and
    // ends this run. False (and this run goes on) when the new version could not be started.
    bool restart(const QStringList &arguments);

private:
    ProgramUpdateSetup m_setup;
    std::unique_ptr<Updater> m_updater;
    std::optional<UpdateOffer> m_offer;
};

// The arguments this run was started with, for the restart; without --update.
QStringList restartArguments();

} // namespace corvane
