#include "store/folder_watch.h"

#include "storage/data_folder_repository.h"
#include "store/case_numbering.h"
#include "store/conflict_files.h"
#include "store/folder_reading.h"
#include "store/notices.h"
#include "store/scoped_flag.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace corvane {

namespace {

// A look lists only the case folders that changed; now and then all of them, for a file
// system whose folder times lag behind.
constexpr int kLooksPerFullCopyLook = 30;

} // namespace

FolderWatch::FolderWatch(StoreState &state, Notices &notices, Renumberings &renumberings, ConflictFiles &conflicts)
    : m_state(state), m_notices(notices), m_renumberings(renumberings), m_conflicts(conflicts)
{
    m_pollTimer.setInterval(kPollMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &FolderWatch::pickUpChangesBeside);
    // A save is several file events; one look after they settle.
    m_changeSettle.setSingleShot(true);
    m_changeSettle.setInterval(300);
    connect(&m_changeSettle, &QTimer::timeout, this, &FolderWatch::pickUpChangesBeside);
}

void FolderWatch::watchFolder()
{
    delete m_watcher;
    m_watcher = nullptr;
    if (!m_state.desktop() || !m_state.root()) {
        m_pollTimer.stop();
        return;
    }
    m_pollTimer.start();
    m_watcher = new QFileSystemWatcher(this);
    const auto changedHere = [this] {
        watchPaths();
        m_changeSettle.start();
    };
    watchPaths();
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, changedHere);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, changedHere);
}

void FolderWatch::watchPaths()
{
    if (!m_watcher || !m_state.root())
        return;
    // A file replaced by a save drops out of the watch: it is added again each time.
    const QString root = *m_state.root();
    QStringList paths{root, root + QStringLiteral("/cases")};
    for (const char *file : {"settings.json", "customers.json", "order-library.json"})
        paths << root + u'/' + QLatin1String(file);
    // The open case's own folder: a save of it elsewhere changes nothing in cases/ itself.
    const CaseEntry *open = m_watchedCase.isEmpty() ? nullptr : m_state.findCase(m_watchedCase);
    const QString caseFolder = open ? root + QStringLiteral("/cases/") + open->folder : QString();
    for (const QString &watched : m_watcher->directories())
        if (watched.startsWith(root + QStringLiteral("/cases/")) && watched != caseFolder)
            m_watcher->removePath(watched);
    if (!caseFolder.isEmpty())
        paths << caseFolder;
    for (const QString &path : paths)
        if (!m_watcher->files().contains(path) && !m_watcher->directories().contains(path) && QFileInfo::exists(path))
            m_watcher->addPath(path);
}

void FolderWatch::releaseCaseFolder(const QString &folder)
{
    if (m_watcher && m_state.root())
        m_watcher->removePath(*m_state.root() + QStringLiteral("/cases/") + folder);
}

void FolderWatch::watchCase(const QString &caseId)
{
    // Counted: an editor of the same case may open before the last one has gone.
    ++m_caseWatchers[caseId];
    m_watchedCase = caseId;
    watchPaths();
}

void FolderWatch::unwatchCase(const QString &caseId)
{
    const auto at = m_caseWatchers.find(caseId);
    if (at == m_caseWatchers.end() || --at.value() > 0)
        return;
    m_caseWatchers.erase(at);
    if (m_watchedCase == caseId) {
        m_watchedCase.clear();
        watchPaths();
    }
}

void FolderWatch::follow(const QString &from, const QString &to)
{
    const auto at = m_caseWatchers.find(from);
    if (at == m_caseWatchers.end())
        return;
    if (--at.value() <= 0)
        m_caseWatchers.erase(at);
    ++m_caseWatchers[to];
    if (m_watchedCase == from)
        m_watchedCase = to;
    watchPaths();
}

bool FolderWatch::pickUpChanges()
{
    const bool changedHere = pickUp(nullptr);
    const std::shared_ptr<DataFolderRepository> &repo = m_state.repo();
    if (!repo || !m_state.settings())
        return changedHere;
    std::vector<ConflictCopy> copies;
    try {
        copies = repo->findConflictCopies(true);
    } catch (const std::exception &) {
        return changedHere; // the next look tries again
    }
    const bool gone = m_conflicts.forgetGone();
    return m_conflicts.takeIn(copies) || changedHere || gone;
}

void FolderWatch::pickUpChangesBeside()
{
    if (!m_state.repo() || !m_state.settings() || m_lookingBeside)
        return;
    m_lookingBeside = true;
    const std::shared_ptr<DataFolderRepository> repo = m_state.repo();
    const quint64 generation = m_state.folder().casesGeneration;
    const quint64 writes = m_state.ownCaseWrites();
    struct Look {
        std::optional<CaseFolderScan> scan;
        std::vector<ConflictCopy> copies;
    };
    const bool onlyChanged = ++m_looksSinceFullCopyLook < kLooksPerFullCopyLook;
    if (!onlyChanged)
        m_looksSinceFullCopyLook = 0;
    auto *watcher = new QFutureWatcher<Look>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [=, this] {
        watcher->deleteLater();
        m_lookingBeside = false;
        const Look look = watcher->result();
        if (repo == m_state.repo() && look.scan) {
            // A case we saved or the folder read again meanwhile may be missing from the
            // scan: it is taken again rather than showing the folder as it was.
            if (m_state.ownCaseWrites() != writes || m_state.folder().casesGeneration != generation) {
                pickUpChangesBeside();
                return;
            }
            pickUp(&*look.scan);
            m_conflicts.forgetGone();
            m_conflicts.takeIn(look.copies);
        }
        emit lookFinished();
    });
    watcher->setFuture(QtConcurrent::run([repo, onlyChanged]() -> Look {
        Look look;
        try {
            look.scan = repo->scanCaseFolders();
            look.copies = repo->findConflictCopies(onlyChanged, *look.scan);
        } catch (const std::exception &) {
            look.scan.reset(); // a folder away for a moment: the next look tries again
        }
        return look;
    }));
}

bool FolderWatch::pickUp(const CaseFolderScan *scan)
{
    if (!m_state.repo() || !m_state.settings())
        return false;
    const std::shared_ptr<DataFolderRepository> repo = m_state.repo();
    FolderState &shown = m_state.folder();
    try {
        const bool topSame = topUnchanged(*repo, shown);
        // Everything that can fail comes before the cases shown are handed to the listing.
        std::optional<FolderState> next;
        if (!topSame) {
            next.emplace();
            readTop(*repo, *next, shown.settings->logoPath);
        }
        const bool topShown = next && sameTop(*next, shown);
        if (next && !next->settings) {
            shown = std::move(*next); // the folder's settings are gone
        } else {
            CaseListing listing = scan ? repo->relistCases(shown.cases, shown.casesGeneration, *scan)
                                       : repo->relistCases(shown.cases, shown.casesGeneration);
            shown.casesGeneration = listing.generation; // the cases shown are the ones listed
            if (!listing.unchanged) {
                shown.cases = std::move(listing.cases);
                shown.damagedCases.clear();
                for (const DamagedCase &damaged : listing.damaged)
                    shown.damagedCases.push_back({damaged.folder, damaged.message});
            }
            m_renumberings.tell(numberingOf(listing));
            if (next) {
                if (!topShown) {
                    shown.settings = std::move(next->settings);
                    shown.customers = std::move(next->customers);
                    shown.orderLibrary = std::move(next->orderLibrary);
                    shown.logo = std::move(next->logo);
                }
                shown.top = next->top;
            }
            // Written again with the same content (our own save, read back): nothing to show.
            if (listing.unchanged && (!next || topShown))
                return false;
        }
        const ScopedFlag pickingUp(m_state.pickingUp());
        emit m_state.changed();
        return true;
    } catch (const std::exception &) {
        return false; // a folder busy or away for a moment: the next look tries again
    }
}

void FolderWatch::reload(DataFolderRepository &repo)
{
    // Everything is read first and taken over only when all of it has loaded.
    FolderState &shown = m_state.folder();
    shown = readFolder(repo, &shown);
    m_renumberings.tell(std::exchange(shown.numbering, {}));
    emit m_state.changed();
}

void FolderWatch::refresh()
{
    const std::shared_ptr<DataFolderRepository> repo = m_state.repo();
    if (!repo)
        return;
    reload(*repo);
    if (m_state.root())
        m_notices.warnIfLockFilesOnly(*m_state.root(), *repo); // saves made by a job
}

} // namespace corvane
