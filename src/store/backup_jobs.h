#pragma once

#include "store/store_state.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace corvane {

class FolderOpening;
class Job;
class Notices;

// Backups of the open folder. This computer's preferences keep the last one and the
// automatic option, never the shared folder.
struct BackupState {
    std::optional<QDateTime> lastAt; // the last backup made on this computer
    QString lastFile;
    bool automatic = false;
    QString automaticFolder;
    bool possible = false; // false for a folder held in memory (the demonstration)
};

// Backups made, checked and restored off the window's thread, and the automatic one.
class BackupJobs {
public:
    BackupJobs(StoreState &state, Notices &notices, FolderOpening &opening)
        : m_state(state), m_notices(notices), m_opening(opening)
    {
    }

    BackupState state() const;
    void setAutomatic(bool on);
    // "案務簿備份-20261218.zip"
    QString suggestedName() const;
    Job *backUp(QObject *owner, const QString &target, std::function<void(int, int)> progress,
                std::function<void(bool)> done);
    Job *restore(QObject *owner, const QString &backup, const QString &emptyFolder,
                 std::function<void(int, int)> progress, std::function<void(bool)> done);
    // At the first opening of a run: the automatic backup when it is on and due.
    void startAutomatic();

private:
    StoreState &m_state;
    Notices &m_notices;
    FolderOpening &m_opening;
    bool m_automaticLooked = false;
};

} // namespace corvane
