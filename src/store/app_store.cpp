/*
 * Keeps an opened data folder's records in memory for the screens and writes changes back to it.
 * An opening builds storage and a repository, loads the whole state, and only then swaps it in
 * through adopt, so a failed opening leaves the earlier folder in place. Operations that change
 * data mostly run as a step inside mutate, which shows the result, turns failures into notices and
 * rethrows them. Slow work runs in jobs that hold their own reference to the repository; their
 * callbacks compare it with m_repo where the folder may have been switched meanwhile.
 */
#include "store/app_store.h"

#include "identity.h"
#include "model/signing.h"

#include "model/utf8.h"
#include "storage/calendar_export.h"
#include "storage/data_folder_repository.h"
#include "storage/host_folder_storage.h"
#include "storage/kept_versions.h"
#include "storage/legacy_import.h"
#include "storage/memory_folder_storage.h"
#include "storage/platform.h"
#include "store/case_draft.h"
#include "store/demo_data.h"
#include "store/job.h"
#include "store/scoped_flag.h"

#include <QScopeGuard>

#include <algorithm>


namespace corvane {

namespace {

// Only an AppError with a non-empty message supplies its own text; any other exception gives the
// fallback, so its what() text never reaches a notice through here.
QString messageOr(const std::exception &e, const QString &fallback)
{
    if (const auto *app = dynamic_cast<const AppError *>(&e); app && !app->message().isEmpty())
        return app->message();
    return fallback;
}

// A save refused because another computer saved first.
QString refusedNotice(const StorageError &e)
{
    return e.message() + QStringLiteral("（已重新載入最新資料）");
}

} // namespace

AppStore::AppStore(bool desktop, QSettings *preferences, const Clock &clock, QObject *parent)
    : QObject(parent), m_desktop(desktop), m_preferences(preferences), m_clock(clock)
{
    // Single shot, because the notices expire at different times: each firing prunes and then arms
    // the timer anew for the next expiry.
    m_noticeTimer.setSingleShot(true);
    connect(&m_noticeTimer, &QTimer::timeout, this, &AppStore::pruneNotices);
    // Only the interval is set here; the constructor does not start the polling.
    m_pollTimer.setInterval(kPollMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &AppStore::pickUpChangesBeside);
    // A save is several file events; one look after they settle.
    m_changeSettle.setSingleShot(true);
    m_changeSettle.setInterval(300);
    connect(&m_changeSettle, &QTimer::timeout, this, &AppStore::pickUpChangesBeside);
}

bool AppStore::onAppleMobileDevice()
{
    return isAppleMobileDevice();
}

// --- notices ---

int AppStore::notify(const QString &text, const QString &kind)
{
    // Any kind other than "error" is stored as "info". Errors stay 6 seconds and the rest 3: an
    // error raised at 10000 ms expires at 16000, an info at 13000.
    const bool error = kind == u"error";
    // The id comes from a counter that only goes up, so a removed notice's id is not handed to a
    // later one.
    m_toasts.push_back({++m_lastNoticeId, error ? kind : QStringLiteral("info"), text,
                        m_clock.msecsSinceEpoch() + (error ? 6000 : 3000)});
    scheduleNoticeTimer();
    emit toastsChanged();
    return m_lastNoticeId;
}

// Removes what has expired by now and arms the timer again even when nothing was removed, since
// the timer may fire before the earliest expiry (see the cap in scheduleNoticeTimer). The signal
// goes out only when the list really changed.
void AppStore::pruneNotices()
{
    const qint64 t = m_clock.msecsSinceEpoch();
    const auto before = m_toasts.size();
    std::erase_if(m_toasts, [&](const Notice &n) { return n.expiresAtMs <= t; });
    scheduleNoticeTimer();
    if (m_toasts.size() != before)
        emit toastsChanged();
}

// Aims one timer at the earliest expiry. With an error expiring at 6000 and an info at 4000, a
// call at 1000 waits 3000 ms; the prune at 4000 removes the info and arms the timer for another
// 2000 ms.
void AppStore::scheduleNoticeTimer()
{
    if (m_toasts.empty()) {
        m_noticeTimer.stop();
        return;
    }
    qint64 next = m_toasts.front().expiresAtMs;
    for (const Notice &n : m_toasts)
        next = std::min(next, n.expiresAtMs);
    // An expiry already past gives 0, which fires on the next turn of the event loop. The cap of
    // one minute bounds the wait if the clock is set back, and keeps the cast to int in range.
    m_noticeTimer.start(static_cast<int>(std::clamp<qint64>(next - m_clock.msecsSinceEpoch(), 0, 60000)));
}

// Gives the first listed entry with this number, or null. The pointer leads into m_state.cases, so
// it must not be kept across a reload or any other change of that list; deleteCase copies the
// entry for this reason.
const CaseEntry *AppStore::findCase(const QString &caseId) const
{
    const std::string id = u8s(caseId);
    for (const CaseEntry &entry : m_state.cases)
        if (entry.record->id == id)
            return &entry;
    return nullptr;
}

// Null for an unknown id. As with findCase, the pointer holds only until the state's list is
// changed or replaced.
const Customer *AppStore::findCustomer(const std::string &id) const
{
    for (const Customer &customer : m_state.customers)
        if (customer.id == id)
            return &customer;
    return nullptr;
}

void AppStore::warnIfLockFilesOnly(DataFolderRepository &repo)
{
    // The insert stands last on purpose: a folder is marked as warned only once its storage
    // reports lock files, so asking too early does not use up the warning. closeRoot leaves the
    // set alone, so the same path is not warned about twice by one store.
    if (!m_root || !repo.storage().lockFilesOnly() || !m_lockWarned.insert(*m_root).second)
        return;
    notify(QStringLiteral("這個資料夾不支援檔案鎖定（部分 NAS 與雲端硬碟如此），已改用鎖定檔保護；"
                          "請避免兩台電腦同時儲存"),
           QStringLiteral("error"));
}

// Runs one change against the open folder and makes the screens show it. The step may return a
// value or nothing. With Shown::ByStep the step must itself have updated m_state, as only the
// signal follows; otherwise the state is reloaded. A failure of the step or of the reload is
// announced and then rethrown, so callers must not announce it again.
template <typename Step> auto AppStore::mutate(Step step, Shown shown)
{
    if (!m_repo)
        throw StorageError(QStringLiteral("尚未開啟資料夾"));
    // Held for the whole call: a slot reached through changed() could close or switch the folder,
    // and the repository must outlive the step and the reload.
    const std::shared_ptr<DataFolderRepository> repo = m_repo;
    // Its destructor asks about the locks on every way out, whether by return or by exception. It
    // is declared after repo, so it is destroyed first, while the repository is still held.
    struct Warn {
        AppStore *store;
        DataFolderRepository &repo;
        ~Warn() { store->warnIfLockFilesOnly(repo); }
    } warn{this, *repo};
    try {
        const auto show = [&] {
            if (shown == Shown::ByStep)
                emit changed();
            else
                reload(*repo);
        };
        // A void result cannot be stored in a variable, so the two kinds of step need separate
        // branches chosen at compile time.
        if constexpr (std::is_void_v<decltype(step(*repo))>) {
            step(*repo);
            show();
        } else {
            // Taken before the state is shown, so the caller gets what the step produced and not
            // something looked up after the reload.
            auto result = step(*repo);
            show();
            return result;
        }
    } catch (const StorageError &e) {
        // The file on disk is newer than the state shown, so the state is reloaded although the
        // step failed. Other storage errors leave the state as it was.
        if (e.code() == StorageErrorCode::Conflict) {
            // Said before the reload, so that what an editor says of its merged edits
            // while the newer version comes in is the last word.
            if (!m_quietConflicts)
                notify(refusedNotice(e), QStringLiteral("error"));
            try {
                reload(*repo);
            } catch (const std::exception &) {
                // The conflict is what the user must hear about.
            }
        } else {
            notify(messageOr(e, QStringLiteral("操作失敗")), QStringLiteral("error"));
        }
        // Rethrows the step's own exception with its full type. A failure of the reload has been
        // dealt with by the inner handler by now and does not replace it.
        throw;
    } catch (const std::exception &e) {
        notify(messageOr(e, QStringLiteral("操作失敗")), QStringLiteral("error"));
        throw;
    }
}

// --- folders ---

bool isDemonstrationFolder(const QString &path)
{
    // A test of the prefix alone: the in-memory name given by start matches, while an absolute
    // path, which begins with a slash or a drive letter, does not.
    return path.startsWith(QStringLiteral("示範資料"));
}

namespace {

// Fills an empty demonstration folder, drawing its pictures first when they are not yet.
void fillDemonstration(DataFolderRepository &repo, const QString &industry, std::vector<DemoPhoto> &photos,
                       QByteArray &signature, const StartOptions::DrawDemoPictures &draw)
{
    if (draw)
        draw(photos, signature);
    // An empty industry falls back to "curtain", the same default that initialize uses.
    fillDemonstrationData(repo, industry.isEmpty() ? "curtain" : u8s(industry), photos, signature);
}

} // namespace

// Decides what to open at launch. The branches that call openRoot return, because openRoot sets
// m_ready itself; all others end with the store ready and no folder opened here.
void AppStore::start(const StartOptions &options)
{
    m_demoIndustry = options.industry;
    m_demoPhotos = options.demoPhotos;
    m_demoSignature = options.demoSignature;
    m_drawDemoPictures = options.drawDemoPictures;
    const std::optional<QString> remembered =
        m_preferences ? readRememberedRoot(*m_preferences) : std::nullopt;
    // On an Apple phone or tablet the remembered path is not used: the folder is asked for at each
    // start. Without a chooser, or when it gives no path, the store becomes ready with no folder.
    if (m_desktop && isAppleMobileDevice()) {
        try {
            if (const auto path = m_chooseFolder ? m_chooseFolder() : std::nullopt) {
                openRoot(*path);
                return;
            }
        } catch (const std::exception &) {
            // openRoot announces its own opening failures, so this notice mainly covers a chooser
            // that throws.
            notify(QStringLiteral("無法開啟手機資料夾，請重試"), QStringLiteral("error"));
        }
    } else if (m_desktop && remembered) {
        openRoot(*remembered);
        return;
    } else if (!m_desktop && options.demo) {
        openRoot(QStringLiteral("示範資料（記憶體）"));
        return;
    }
    m_ready = true;
    emit changed();
}

// Takes everything as arguments and reads nothing from a store, because openRootInBackground calls
// it from the job's work step, where no store is captured.
std::shared_ptr<DataFolderRepository> AppStore::makeRepository(const StorageFactory &factory, bool desktop,
                                                               const QString &path, const QString &keptVersions)
{
    std::shared_ptr<FolderStorage> storage;
    // A set factory comes before both built-in kinds, on the desktop and off it.
    if (factory)
        storage = factory(path);
    else if (desktop)
        storage = std::make_shared<HostFolderStorage>(path);
    else
        storage = std::make_shared<MemoryFolderStorage>();
    // The wrapper sits around whichever storage was chosen, so a factory's storage keeps versions
    // too. A demonstration folder never does.
    if (!keptVersions.isEmpty() && !isDemonstrationFolder(path))
        storage = std::make_shared<VersionKeepingStorage>(storage, std::make_shared<KeptVersions>(keptVersions, path));
    return std::make_shared<DataFolderRepository>(storage);
}

// Replaces the open folder, either at once or through a job. On the direct way the new state is
// loaded in full before adopt, so an exception leaves the earlier repository and state in use.
void AppStore::openRoot(const QString &path)
{
    delete m_openJobOwner; // an opening still reading is overtaken
    m_openJobOwner = nullptr;
    // The demonstration folder too is filled beside the window: its photos take a while
    // to draw.
    if (m_inBackground && (m_desktop || isDemonstrationFolder(path))) {
        openRootInBackground(path);
        return;
    }
    try {
        auto repo = makeRepository(m_storageFactory, m_desktop, path, m_keptVersionsFolder);
        // The drawing function is handed over once and then cleared. A later opening passes null
        // and fills the folder from the pictures kept in m_demoPhotos and m_demoSignature.
        if (isDemonstrationFolder(path))
            fillDemonstration(*repo, m_demoIndustry, m_demoPhotos, m_demoSignature,
                              std::exchange(m_drawDemoPictures, nullptr));
        FolderState state = load(*repo);
        adopt(repo, path, std::move(state));
    } catch (const std::exception &e) {
        notify(messageOr(e, QStringLiteral("無法開啟資料夾")), QStringLiteral("error"));
    }
    // Set after a failure as well, so that the screens stop waiting and can show the notice.
    m_ready = true;
    emit changed();
}

// The work step gets copies of all it needs and leaves the store untouched; only the two callbacks
// change it. m_openJobOwner owns the job, and deleting it is how openRoot and closeRoot drop an
// opening that is no longer wanted.
void AppStore::openRootInBackground(const QString &path)
{
    // The folder may hold years of cases on a slow share: it is read beside the window,
    // which keeps showing what it shows (or its loading line) until all of it is read.
    m_openJobOwner = new QObject(this);
    const bool demo = isDemonstrationFolder(path);
    // Taken out of the member here, before the job starts, so that the work step has its own
    // function and need not reach into the store.
    const auto draw = demo ? std::exchange(m_drawDemoPictures, nullptr) : nullptr;
    Job::start<std::shared_ptr<Opened>>(
        m_openJobOwner,
        [factory = m_storageFactory, desktop = m_desktop, kept = m_keptVersionsFolder, path, demo, draw, photos = m_demoPhotos,
         signature = m_demoSignature, industry = m_demoIndustry](JobControl &) {
            // Carries the repository, its loaded state and the demonstration pictures back
            // together, so that the store takes over all of them or none.
            auto opened = std::make_shared<Opened>();
            opened->repo = makeRepository(factory, desktop, path, kept);
            if (demo) {
                opened->demoPhotos = photos;
                opened->demoSignature = signature;
                fillDemonstration(*opened->repo, industry, opened->demoPhotos, opened->demoSignature, draw);
            }
            opened->state = load(*opened->repo);
            return opened;
        },
        [this, path, demo](std::shared_ptr<Opened> opened) {
            // Deleted later and not at once, because the owner's job is the one calling back. The
            // pointer is cleared now so that the next openRoot or closeRoot does not delete the
            // same object again.
            m_openJobOwner->deleteLater();
            m_openJobOwner = nullptr;
            if (demo) {
                m_demoPhotos = std::move(opened->demoPhotos);
                m_demoSignature = std::move(opened->demoSignature);
            }
            adopt(opened->repo, path, std::move(opened->state));
            m_ready = true;
            emit changed();
        },
        [this](std::exception_ptr failure) {
            // adopt is not reached on this way, so a folder that was open before stays open.
            m_openJobOwner->deleteLater();
            m_openJobOwner = nullptr;
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception &e) {
                notify(messageOr(e, QStringLiteral("無法開啟資料夾")), QStringLiteral("error"));
            }
            m_ready = true;
            emit changed();
        });
}

// Makes a fully loaded folder the current one; both ways of opening end here. State, repository
// and root are set first, because the journal, the check and the watch that follow work on the new
// folder. The callers emit changed() afterwards.
void AppStore::adopt(const std::shared_ptr<DataFolderRepository> &repo, const QString &path, FolderState state)
{
    m_state = std::move(state);
    m_repo = repo;
    m_root = path;
    m_conflicts.clear();
    m_conflictsTried.clear();
    offerJournal();
    // The list of renumbered cases is moved out of the state as it is told, so that it is not left
    // there to be told again.
    tellRenumbered(std::exchange(m_state.numbering, {}));
    // The look for leftovers and conflict copies lists every case folder: on a
    // network share that takes a while, so it runs beside the window.
    if (m_desktop) {
        // A check of the previously opened folder may still be running; its owner goes before the
        // new one is made.
        delete m_checkJobOwner;
        m_checkJobOwner = new QObject(this);
        m_checking = true;
        Job::start<std::vector<ConflictCopy>>(
            m_checkJobOwner,
            [repo](JobControl &) {
                repo->storage().removeStaleTemporaries();
                return repo->findConflictCopies();
            },
            [this, repo](std::vector<ConflictCopy> found) {
                // Compared by repository and not by path, so even the same folder opened again
                // counts as another one. m_checking is left alone here, as it then belongs to the
                // newer check.
                if (repo != m_repo)
                    return; // another folder was opened meanwhile
                m_checking = false;
                takeInConflictCopies(found);
                emit folderChecked();
            },
            [this, repo](std::exception_ptr) {
                // A failed check ends without a notice or folderChecked; the opened folder remains
                // usable.
                if (repo == m_repo)
                    m_checking = false;
            });
    }
    // In-memory folders are not remembered, since nothing of them would be left to open at the
    // next start.
    if (m_desktop && m_preferences)
        rememberDataRoot(*m_preferences, path);
    watchFolder();
    startAutomaticBackup();
}

// The order matters: the journal is pointed at the new folder first, and renumbered cases are
// followed before the search, so that edits kept under an old number are found under the new one.
void AppStore::offerJournal()
{
    m_journal.setDataFolder(m_root);
    m_journal.prune(m_clock.now());
    followRenumberedJournal(); // renumbered while this program was not running
    // Shown by a strip that stays until each is decided, not by a notice that goes.
    m_recoveredEdits.find();
}

void AppStore::chooseRoot()
{
    std::optional<QString> path;
    if (m_desktop) {
        try {
            // No chooser or no chosen path leaves the current folder open and says nothing.
            path = m_chooseFolder ? m_chooseFolder() : std::nullopt;
        } catch (const std::exception &e) {
            notify(messageOr(e, QStringLiteral("無法開啟資料夾")), QStringLiteral("error"));
            return;
        }
    } else {
        // This name lacks the demonstration prefix, so the memory folder it opens is not filled
        // with sample data.
        path = QStringLiteral("（瀏覽器測試模式：資料只存在記憶體）");
    }
    if (path)
        openRoot(*path);
}

// Both job owners go first, so that no late result is put into the emptied store. Repository, root
// and state are cleared before watchFolder, which then finds nothing to watch.
void AppStore::closeRoot()
{
    delete m_openJobOwner;
    m_openJobOwner = nullptr;
    delete m_checkJobOwner;
    m_checking = false;
    m_checkJobOwner = nullptr;
    m_conflicts.clear();
    m_conflictsTried.clear();
    m_repo.reset();
    m_root.reset();
    m_journal.setDataFolder(std::nullopt);
    m_recoveredEdits.clear();
    m_state = {};
    watchFolder(); // stops watching
    // Forgetting the path makes the next start come up without a folder instead of opening this
    // one again.
    if (m_preferences)
        rememberDataRoot(*m_preferences, std::nullopt);
    emit changed();
}

// Without an open folder, done is called with nothing before this returns null, so callers must be
// ready for the callback to come before the return value. Otherwise the job keeps the repository
// alive even if the folder is closed during the import.
Job *AppStore::importLegacy(QObject *owner, const QByteArray &text, std::function<void(int, int)> progress,
                            std::function<void(std::optional<LegacyImportSummary>)> done)
{
    const std::shared_ptr<DataFolderRepository> repo = m_repo;
    if (!repo) {
        notify(QStringLiteral("匯入失敗"), QStringLiteral("error"));
        done(std::nullopt);
        return nullptr;
    }
    Job *job = Job::start<LegacyImportSummary>(
        owner,
        [repo, text, now = m_clock.timestamp()](JobControl &control) {
            // The view points into the job's own copy of the text, which lives as long as the work
            // step; the caller's array may go earlier.
            const LegacyImportResult result =
                importLegacyRecords(*repo, std::string_view(text.constData(), static_cast<size_t>(text.size())),
                                    [&control](int n, int total) {
                                        // Called as the import advances: it passes the count on
                                        // and answers false once the job is cancelled.
                                        control.progress(n, total);
                                        return !control.cancelled();
                                    },
                                    now);
            LegacyImportSummary summary{result.customersCreated, result.casesCreated, {}};
            for (const LegacySkip &skip : result.casesSkipped)
                summary.skipped.emplace_back(qs(skip.id), qs(skip.reason));
            return summary;
        },
        [this, repo, done](LegacyImportSummary summary) {
            // The import wrote into the folder it was started on. If another is open by now, its
            // state is left alone, but the result is still announced.
            if (repo == m_repo)
                refresh();
            notify(QStringLiteral("匯入完成：新增客戶 %1、新增案件 %2、略過 %3")
                       .arg(summary.customersCreated)
                       .arg(summary.casesCreated)
                       .arg(summary.skipped.size()));
            done(std::move(summary));
        },
        [this, done](std::exception_ptr failure) {
            QString message = QStringLiteral("匯入失敗");
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception &e) {
                message = messageOr(e, message);
            }
            notify(message, QStringLiteral("error"));
            done(std::nullopt);
        });
    // owner is the connection's context, so the progress callback is no longer called once owner
    // is destroyed.
    if (progress)
        connect(job, &Job::progressed, owner, [progress](int value, int maximum) { progress(value, maximum); });
    return job;
}

void AppStore::refresh()
{
    if (!m_repo)
        return;
    reload(*m_repo);
    // A job writes without passing through mutate, so the question mutate asks after each step is
    // asked here.
    warnIfLockFilesOnly(*m_repo); // saves made by a job
}

// --- data changes ---

void AppStore::initialize(const InitializeRequest &request)
{
    // The repository creates the settings first; the request's choices are then laid over them and
    // saved in a second write. An empty industry becomes "curtain" and an empty prefix "CVC".
    mutate([&](DataFolderRepository &repo) {
        Settings settings = repo.initialize(request.companyName, m_clock.timestamp());
        settings.industry = request.industry.empty() ? "curtain" : request.industry;
        settings.caseNumberPrefix = request.caseNumberPrefix.empty() ? "CVC" : request.caseNumberPrefix;
        settings.statusLabels = request.statusLabels;
        settings.hiddenStatuses = request.hiddenStatuses;
        settings.assignees = request.assignees;
        settings.factories = request.factories;
        if (request.logo)
            repo.saveSettingsWithLogo(settings, request.logo, m_clock.timestamp());
        else
            repo.saveSettings(settings, m_clock.timestamp());
    });
    // Reached only when mutate did not throw, so success is never announced after a failure. The
    // other operations that end with a notice rely on the same.
    notify(QStringLiteral("資料夾已初始化"));
}

void AppStore::setLogo(const std::optional<QByteArray> &png)
{
    mutate([&](DataFolderRepository &repo) {
        // Read from the folder and not from m_state, so that saving a logo does not write back
        // settings that another computer has since changed. With no settings stored, nothing is
        // written.
        const std::optional<Settings> settings = repo.loadSettings();
        if (!settings)
            return;
        repo.saveSettingsWithLogo(*settings, png, m_clock.timestamp());
    });
}

void AppStore::saveSettings(const Settings &settings)
{
    mutate([&](DataFolderRepository &repo) { repo.saveSettings(settings, m_clock.timestamp()); });
    notify(QStringLiteral("設定已儲存"));
}

void AppStore::enableSigning()
{
    if (!settings())
        return;
    // A copy, because saveSettings reloads the state while it still holds a reference to its
    // argument.
    Settings s = *settings();
    // Each call makes a new key. The earlier signing value is passed along as the base for the new
    // one.
    s.signing = signingJson({identity::signingServiceUrl, newSigningKey()}, s.signing);
    saveSettings(s);
}

void AppStore::disableSigning()
{
    if (!settings())
        return;
    Settings s = *settings();
    s.signing.reset();
    saveSettings(s);
}

Customer AppStore::upsertCustomer(const Customer &customer, const std::optional<std::string> &startedFrom)
{
    return mutate([&](DataFolderRepository &repo) { return repo.upsertCustomer(customer, m_clock.timestamp(), startedFrom); });
}

OrderLibraryItem AppStore::upsertOrderLibraryItem(const OrderLibraryItem &item,
                                                  const std::optional<std::string> &startedFrom)
{
    return mutate([&](DataFolderRepository &repo) {
        return repo.upsertOrderLibraryItem(item, m_clock.timestamp(), startedFrom);
    });
}

void AppStore::deleteOrderLibraryItem(const std::string &id)
{
    mutate([&](DataFolderRepository &repo) { repo.deleteOrderLibraryItem(id, m_clock.timestamp()); });
    notify(QStringLiteral("下單品項已刪除"));
}

// Number and customer name both come from the repository inside the step, so they reflect the
// folder and not a possibly older list on the screen.
CaseEntry AppStore::createCase(const std::string &customerId, const std::string &title,
                               const std::string &address, const std::string &assignedTo)
{
    return mutate([&](DataFolderRepository &repo) {
        // The default is needed twice: when no settings are loaded, and when the loaded prefix is
        // empty.
        std::string prefix = m_state.settings ? m_state.settings->caseNumberPrefix : "CVC";
        if (prefix.empty())
            prefix = "CVC";
        const std::string number = repo.nextCaseId(prefix, m_clock.today());
        std::string customerName;
        // An unknown customer id is not refused here: the name stays empty and the case is saved
        // with it.
        for (const Customer &c : repo.loadCustomers().customers)
            if (c.id == customerId) {
                customerName = c.name;
                break;
            }
        const std::string now = m_clock.timestamp();
        // No earlier version is given, as a new case has none to be compared with. Record and save
        // share one timestamp.
        CaseEntry saved = repo.saveCase(makeCaseRecord({.id = number, .customerId = customerId, .title = title,
                                                         .address = address, .assignedTo = assignedTo},
                                                        now),
                                        customerName, std::nullopt, now);
        showCase(saved);
        return saved;
    }, Shown::ByStep);
}

// Applies change to a copy and saves it against loaded.updatedAt, the version the edit started
// from. If the stored version differs, the repository refuses with a conflict, which mutate
// announces and follows with a reload.
CaseEntry AppStore::saveCase(const CaseRecord &loaded, const std::function<void(CaseRecord &)> &change,
                             const std::optional<QString> &folder)
{
    return mutate([&](DataFolderRepository &repo) {
        CaseRecord record = loaded;
        if (change)
            change(record);
        // Never into the first folder holding its number: into its own.
        CaseEntry saved;
        try {
            saved = folder ? repo.saveCaseIn(*folder, record, loaded.updatedAt, m_clock.timestamp())
                           : repo.saveCase(record, "", loaded.updatedAt, m_clock.timestamp());
        } catch (const StorageError &e) {
            // A conflict may mean that the case now has another number. Only when it is no longer
            // listed under its old one is it looked for by how it was made, which does not depend
            // on the number. mutate's reload has not run yet at this point.
            const CaseEntry *moved = e.code() == StorageErrorCode::Conflict && !findSameCase(loaded)
                                         ? findCaseMadeAs(qs(loaded.id), madeAs(loaded))
                                         : nullptr;
            // Keeps the Conflict code, so that mutate still treats it as a refused save and
            // reloads, now with a message naming the new number.
            if (moved)
                throw StorageError(caseRenumberedMessage(loaded.id, moved->record->id), StorageErrorCode::Conflict);
            throw;
        }
        showCase(saved);
        return saved;
    }, Shown::ByStep);
}

// Saves a small change by merging three versions: loaded as the base, mine with the change, and
// the one stored now. If mine changes the title and the stored one the address, both are kept; if
// both changed the title, the save is refused.
CaseEntry AppStore::saveCaseMerging(const CaseRecord &given, const std::function<void(CaseRecord &)> &change)
{
    // A copy: `given` may be the store's own, which a refusal's reload replaces.
    const CaseRecord loaded = given;
    CaseRecord mine = loaded;
    if (change)
        change(mine);
    // Onto the version stored now, under the folder's write lock; none when both sides
    // changed the same field.
    std::vector<MergeNote> notes;
    // Tells a real clash from a save that merely came too late. Only the second is worth trying
    // again, as merging the same clash once more would fail the same way.
    bool bothChanged = false;
    const auto onto = [&](const CaseRecord &stored) -> std::optional<CaseRecord> {
        // The merge may run once per attempt, and only the notes of the last one describe what was
        // stored.
        notes.clear();
        const std::optional<CaseRecord> merged = mergedWithoutConflicts(loaded, mine, stored, &notes);
        if (!merged) {
            bothChanged = true;
            return std::nullopt;
        }
        // The stored record is the ground and the merged content is laid over it, so what
        // layWorkingCopy does not carry over stays as stored.
        CaseRecord record = stored;
        layWorkingCopy(record, *merged);
        return record;
    };
    // Refused even so (a folder whose lock the other computer's tool ignores, the stored
    // file changed just before it was replaced): tried again, merged anew each time.
    for (int attempt = 1;; ++attempt) {
        try {
            // Silences mutate's conflict notice, since a later attempt may still succeed. The flag
            // ends with the try block; the final refusal is announced in the handler below.
            const ScopedFlag quiet(m_quietConflicts);
            CaseEntry saved = mutate([&](DataFolderRepository &repo) {
                CaseEntry saved = repo.saveCaseMerged(mine, loaded.updatedAt, onto, m_clock.timestamp());
                showCase(saved);
                return saved;
            }, Shown::ByStep);
            // The save succeeded, but part of the other device's work was left out, so the user is
            // told with the longer-lasting error kind.
            if (std::any_of(notes.begin(), notes.end(),
                            [](const MergeNote &n) { return n.kind == MergeNote::Kind::SignedSideWins; }))
                notify(QStringLiteral("案件 %1 的報價已簽名，另一台裝置對同一份報價的修改沒有套用").arg(qs(loaded.id)),
                       QStringLiteral("error"));
            return saved;
        } catch (const StorageError &e) {
            // Errors of other kinds have already been announced by mutate and are not retried.
            if (e.code() != StorageErrorCode::Conflict)
                throw;
            // Asked after mutate's reload, so the list normally shows the folder as it is now. A
            // case that is gone from it ends the retries.
            const bool gone = !findSameCase(loaded);
            if (bothChanged || attempt >= kSaveAtOnceAttempts || gone) {
                // Given another number meanwhile (two computers had given it one number).
                if (const CaseEntry *moved = gone ? findCaseMadeAs(qs(loaded.id), madeAs(loaded)) : nullptr) {
                    const StorageError renumbered(caseRenumberedMessage(loaded.id, moved->record->id),
                                                  StorageErrorCode::Conflict);
                    notify(refusedNotice(renumbered), QStringLiteral("error"));
                    throw renumbered;
                }
                notify(refusedNotice(e), QStringLiteral("error"));
                throw;
            }
        }
    }
}

// Works outside mutate: no reload follows, no notice is given, and exceptions go straight to the
// caller. The two callbacks fill the local result, which then holds a stored path or the file's
// bytes.
CalendarFile AppStore::makeCalendarFile(const std::vector<CalendarEvent> &events, const QString &fileName,
                                        const std::optional<QString> &caseFolder)
{
    CalendarFile file;
    file.fileName = fileName;
    // Only the desktop stores the file; a preview offers it.
    exportCalendarEvents(m_desktop ? m_repo.get() : nullptr, m_root, caseFolder, events, fileName,
                         {[&](const QString &path) { file.storedPath = path; },
                          [&](const QByteArray &bytes, const QString &, const QString &) { file.bytes = bytes; }},
                         m_clock.now());
    return file;
}

std::optional<CaseFiles> AppStore::caseFiles() const
{
    if (!m_repo)
        return std::nullopt;
    return CaseFiles(m_repo);
}

void AppStore::resolveConflict(const ConflictFile &conflict, bool keepCopy)
{
    mutate([&](DataFolderRepository &repo) { repo.resolveConflict({conflict.original, conflict.copy}, keepCopy, m_clock.timestamp()); });
    // Only after the write succeeded; if mutate throws, the conflict stays in the list and can be
    // decided again. folderChecked tells the views that the list changed.
    std::erase(m_conflicts, conflict);
    emit folderChecked();
    notify(keepCopy ? QStringLiteral("已改用衝突副本，原本的版本留作隱藏備份")
                    : QStringLiteral("已保留目前的版本，衝突副本留作隱藏備份"));
}

void AppStore::resolveConflictMerged(const ConflictFile &conflict, const QByteArray &current, const Json &merged)
{
    mutate([&](DataFolderRepository &repo) {
        // The merged record is turned into bytes inside the step, so a failure there is announced
        // by mutate like a failed write, and the conflict stays waiting.
        repo.resolveConflictMerged({conflict.original, conflict.copy}, current, serializeRecord(merged), m_clock.timestamp());
    });
    std::erase(m_conflicts, conflict);
    emit folderChecked();
    notify(QStringLiteral("已合併兩個版本，兩份原檔都留作隱藏備份"));
}

void AppStore::deleteCase(const std::string &caseNumber)
{
    const CaseEntry *entry = findCase(qs(caseNumber));
    const bool listed = entry != nullptr;
    // A full copy, because the step erases the very entry that findCase points to and still needs
    // its folder afterwards.
    const std::optional<CaseEntry> shown = entry ? std::optional<CaseEntry>(*entry) : std::nullopt;
    // Windows keeps a watched folder on the disk after its removal: the watch goes first,
    // and comes back (watchPaths) only if the folder stays.
    if (m_watcher && m_root && shown)
        m_watcher->removePath(*m_root + QStringLiteral("/cases/") + shown->folder);
    // Runs on every way out, so the watch is restored when the deletion fails too.
    const auto watchAgain = qScopeGuard([this] { watchPaths(); });
    mutate(
        [&](DataFolderRepository &repo) {
            // A listed case is deleted by its own folder, as two folders can hold the same number.
            // One that is not listed has no known folder, so only the number is left to go by.
            if (shown)
                repo.deleteCaseIn(shown->folder, shown->record);
            else
                repo.deleteCase(caseNumber);
            // Matched by folder for the same reason: another case with the same number must stay
            // in the list.
            std::erase_if(m_state.cases, [&](const CaseEntry &e) {
                return shown ? e.folder == shown->folder : e.record->id == caseNumber;
            });
            ++m_ownCaseWrites;
        },
        listed ? Shown::ByStep : Shown::Reload); // a damaged one is found by listing again
    notify(QStringLiteral("案件已刪除"));
}

} // namespace corvane
