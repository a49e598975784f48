#pragma once

#include "store/store_state.h"

#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QTimer>

namespace corvane {

class ConflictFiles;
class Notices;
class Renumberings;
struct CaseFolderScan;

// Another computer's changes to the open folder, picked up: a watch on the folder, cases/
// and the open case's folder where the system tells, and a look every kPollMs (network and
// cloud folders raise no events). A look compares the files' signatures and reads again
// only what changed; changed is emitted only when something did.
class FolderWatch : public QObject {
    Q_OBJECT
public:
    FolderWatch(StoreState &state, Notices &notices, Renumberings &renumberings, ConflictFiles &conflicts);

    static constexpr int kPollMs = 10000;
    QTimer &pollTimer() { return m_pollTimer; }
    // Starts watching the open folder, or stops when none is open (on the desktop only).
    void watchFolder();
    void watchCase(const QString &caseId);
    void unwatchCase(const QString &caseId);
    // An editor of case `from` follows it to its new number `to`.
    void follow(const QString &from, const QString &to);

    // A look on the window's thread; gives whether anything changed.
    bool pickUpChanges();
    // A look whose listing runs beside the window; emits lookFinished when done.
    void pickUpChangesBeside();
    bool lookingBeside() const { return m_lookingBeside; }
    // What changed in the folder shown, with the cases' scan when one was made beside.
    bool pickUp(const CaseFolderScan *scan);
    // Everything read again (only the files whose signature changed) and shown.
    void reload(DataFolderRepository &repo);
    // The same for the open folder, after a job saved into it.
    void refresh();
    // Windows keeps a watched folder on the disk after its removal: a case folder about to
    // be removed is let go first, and watched again (if it stays) by watchFolders.
    void releaseCaseFolder(const QString &folder);
    void watchFolders() { watchPaths(); }

signals:
    void lookFinished();

private:
    void watchPaths();

    StoreState &m_state;
    Notices &m_notices;
    Renumberings &m_renumberings;
    ConflictFiles &m_conflicts;
    QTimer m_pollTimer;
    QTimer m_changeSettle;
    QFileSystemWatcher *m_watcher = nullptr;
    bool m_lookingBeside = false;
    int m_looksSinceFullCopyLook = 0;
    QString m_watchedCase;
    QHash<QString, int> m_caseWatchers; // editors open per case
};

} // namespace corvane
