// Reading the folder into the state shown, and picking up what other computers change
// in it: the watch, the look every kPollMs, the incremental reload, our own saves put in place.
#include "store/app_store.h"

#include "catalog/catalog.h"
#include "model/record_codec.h"
#include "model/utf8.h"
#include "storage/data_folder_repository.h"
#include "store/scoped_flag.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace corvane {
void AppStore::watchFolder()
{
    delete m_watcher;
    m_watcher = nullptr;
    if (!m_desktop || !m_root) {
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

void AppStore::watchPaths()
{
    if (!m_watcher || !m_root)
        return;
    // A file replaced by a save drops out of the watch: it is added again each time.
    const QString root = *m_root;
    QStringList paths{root, root + QStringLiteral("/cases")};
    for (const char *file : {"settings.json", "customers.json", "order-library.json"})
        paths << root + u'/' + QLatin1String(file);
    // The open case's own folder: a save of it elsewhere changes nothing in cases/ itself.
    const CaseEntry *open = m_watchedCase.isEmpty() ? nullptr : findCase(m_watchedCase);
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

void AppStore::watchCase(const QString &caseId)
{
    // Counted: an editor of the same case may open before the last one has gone.
    ++m_caseWatchers[caseId];
    m_watchedCase = caseId;
    watchPaths();
}

void AppStore::unwatchCase(const QString &caseId)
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

// --- loading ---

struct TopFiles {
    std::vector<std::optional<FileSignature>> signatures;
    bool settled = false; // old enough when read to trust the signatures
};

namespace {

constexpr qint64 kFileTickNs = 2'000'000'000; // FAT and some shares keep times to 2 s

qint64 fileClockNs()
{
    // File times are the system's; this compares with them, it stamps nothing.
    return QDateTime::currentMSecsSinceEpoch() * 1000000;
}

// Whether every signature is known and older than the tick a file could still change in.
bool settled(const std::vector<std::optional<FileSignature>> &signatures, qint64 readAtNs)
{
    for (const std::optional<FileSignature> &s : signatures)
        if (!s || std::max(s->modifiedNs, s->changedNs) >= readAtNs - kFileTickNs)
            return false;
    return true;
}

template <typename R> Json jsonOf(const std::vector<R> &records)
{
    Json array = Json::array();
    for (const R &r : records)
        array.push_back(recordToJson(r));
    return array;
}

} // namespace

void AppStore::loadTop(DataFolderRepository &repo, FolderState &state, const std::optional<std::string> &logoPath)
{
    // The signatures come before the reading: a change in between is read again next time.
    auto top = std::make_shared<TopFiles>();
    top->signatures = repo.topFileSignatures(logoPath);
    const qint64 readAt = fileClockNs();
    state.top = top;
    state.settings = repo.loadSettings();
    if (!state.settings)
        return;
    if (state.settings->logoPath && !state.settings->logoPath->empty())
        state.logo = repo.storage().readBytes(qs(*state.settings->logoPath)).value_or(QByteArray());
    state.customers = repo.loadCustomers().customers;
    state.orderLibrary = mergeCatalogIntoLibrary(repo.loadOrderLibrary().items, &*state.settings);
    top->settled = settled(top->signatures, readAt) && state.settings->logoPath == logoPath;
}

FolderState AppStore::load(DataFolderRepository &repo, FolderState *previous)
{
    FolderState state;
    loadTop(repo, state, previous && previous->settings ? previous->settings->logoPath : std::nullopt);
    if (!state.settings)
        return state;
    takeCases(repo, state, previous);
    return state;
}

void AppStore::takeCases(DataFolderRepository &repo, FolderState &state, FolderState *previous)
{
    // Unchanged case files are taken from what the screens show now, not parsed again;
    // the listing is the last step, so a failure before it leaves `previous` whole.
    std::vector<CaseEntry> none;
    CaseListing listing = repo.relistCases(previous ? previous->cases : none, previous ? previous->casesGeneration : 0);
    state.casesGeneration = listing.generation;
    state.numbering = numberingOf(listing);
    if (listing.unchanged) {
        state.cases = std::move(previous->cases);
        state.damagedCases = std::move(previous->damagedCases);
        return;
    }
    state.cases = std::move(listing.cases);
    for (const DamagedCase &damaged : listing.damaged)
        state.damagedCases.push_back({damaged.folder, damaged.message});
}

bool AppStore::pickUpChanges()
{
    const bool changedHere = pickUp(nullptr);
    if (!m_repo || !m_state.settings)
        return changedHere;
    std::vector<ConflictCopy> copies;
    try {
        copies = m_repo->findConflictCopies(true);
    } catch (const std::exception &) {
        return changedHere; // the next look tries again
    }
    const bool gone = forgetGoneConflicts();
    return takeInConflictCopies(copies) || changedHere || gone;
}

namespace {

// A look lists only the case folders that changed; now and then all of them, for a file
// system whose folder times lag behind.
constexpr int kLooksPerFullCopyLook = 30;

} // namespace

void AppStore::pickUpChangesBeside()
{
    if (!m_repo || !m_state.settings || m_lookingBeside)
        return;
    m_lookingBeside = true;
    const std::shared_ptr<DataFolderRepository> repo = m_repo;
    const quint64 generation = m_state.casesGeneration;
    const quint64 writes = m_ownCaseWrites;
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
        if (repo == m_repo && look.scan) {
            // A case we saved or the folder read again meanwhile may be missing from the
            // scan: it is taken again rather than showing the folder as it was.
            if (m_ownCaseWrites != writes || m_state.casesGeneration != generation) {
                pickUpChangesBeside();
                return;
            }
            pickUp(&*look.scan);
            forgetGoneConflicts();
            takeInConflictCopies(look.copies);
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

bool AppStore::pickUp(const CaseFolderScan *scan)
{
    if (!m_repo || !m_state.settings)
        return false;
    const std::shared_ptr<DataFolderRepository> repo = m_repo;
    try {
        const bool topSame = m_state.top && m_state.top->settled
                             && repo->topFileSignatures(m_state.settings->logoPath) == m_state.top->signatures;
        // Everything that can fail comes before the cases shown are handed to the listing.
        std::optional<FolderState> next;
        if (!topSame) {
            next.emplace();
            loadTop(*repo, *next, m_state.settings->logoPath);
        }
        const bool topShown = next && next->settings && recordToJson(*next->settings) == recordToJson(*m_state.settings)
                              && next->logo == m_state.logo && jsonOf(next->customers) == jsonOf(m_state.customers)
                              && jsonOf(next->orderLibrary) == jsonOf(m_state.orderLibrary);
        if (next && !next->settings) {
            m_state = std::move(*next); // the folder's settings are gone
        } else {
            CaseListing listing = scan ? repo->relistCases(m_state.cases, m_state.casesGeneration, *scan)
                                       : repo->relistCases(m_state.cases, m_state.casesGeneration);
            m_state.casesGeneration = listing.generation; // the cases shown are the ones listed
            if (!listing.unchanged) {
                m_state.cases = std::move(listing.cases);
                m_state.damagedCases.clear();
                for (const DamagedCase &damaged : listing.damaged)
                    m_state.damagedCases.push_back({damaged.folder, damaged.message});
            }
            tellRenumbered(numberingOf(listing));
            if (next) {
                if (!topShown) {
                    m_state.settings = std::move(next->settings);
                    m_state.customers = std::move(next->customers);
                    m_state.orderLibrary = std::move(next->orderLibrary);
                    m_state.logo = std::move(next->logo);
                }
                m_state.top = next->top;
            }
            // Written again with the same content (our own save, read back): nothing to show.
            if (listing.unchanged && (!next || topShown))
                return false;
        }
        const ScopedFlag pickingUp(m_pickingUp);
        emit changed();
        return true;
    } catch (const std::exception &) {
        return false; // a folder busy or away for a moment: the next look tries again
    }
}

void AppStore::reload(DataFolderRepository &repo)
{
    // Everything is read first and taken over only when all of it has loaded.
    m_state = load(repo, &m_state);
    tellRenumbered(std::exchange(m_state.numbering, {}));
    emit changed();
}

void AppStore::showCase(const CaseEntry &entry)
{
    ++m_ownCaseWrites;
    // Our own save, as written: put in its place without listing the folder again.
    std::vector<CaseEntry> &cases = m_state.cases;
    std::erase_if(m_state.damagedCases, [&](const DamagedCaseFile &d) { return d.folder == entry.folder; });
    // By folder: two folders may hold one number until a listing renumbers one.
    const auto old = std::find_if(cases.begin(), cases.end(), [&](const CaseEntry &e) {
        return e.folder == entry.folder;
    });
    if (old == cases.end()) {
        cases.insert(std::upper_bound(cases.begin(), cases.end(), entry, caseListedBefore), entry);
        return;
    }
    // One shift of the entries between its old and its new place, not a removal and an
    // insertion that would each move everything after them.
    const auto place = std::upper_bound(cases.begin(), old, entry, caseListedBefore);
    if (place != old) {
        std::move_backward(place, old, old + 1);
        *place = entry;
        return;
    }
    auto later = std::upper_bound(old + 1, cases.end(), entry, caseListedBefore);
    std::move(old + 1, later, old);
    *(later - 1) = entry;
}

} // namespace corvane
