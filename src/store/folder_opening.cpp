/*
 * Opens, switches and closes the data folder. Each way in ends in openRoot, which builds a
 * repository, fills it if it is the demonstration folder, reads it whole and hands the result to
 * adopt, either on the spot or through a background job. Not until adopt does the shared store
 * state change, so a folder that can't be read leaves the one open before in place. Two owner
 * objects tie the opening job and the later check job to this object; deleting an owner drops its
 * job's answer.
 */
#include "store/folder_opening.h"

#include "model/utf8.h"
#include "storage/data_folder_repository.h"
#include "storage/host_folder_storage.h"
#include "storage/kept_versions.h"
#include "storage/memory_folder_storage.h"
#include "storage/platform.h"
#include "store/backup_jobs.h"
#include "store/case_numbering.h"
#include "store/conflict_files.h"
#include "store/folder_reading.h"
#include "store/folder_watch.h"
#include "store/job.h"
#include "store/notices.h"

namespace corvane {

// Goes by the start of the path, since the demonstration folder has a label and not a place on
// disk. The label chooseRoot uses for the memory folder does not match, so that one is not filled.
bool isDemonstrationFolder(const QString &path)
{
    return path.startsWith(QStringLiteral("示範資料"));
}

namespace {

// Fills an empty demonstration folder, drawing its pictures first when they are not yet.
void fillDemonstration(DataFolderRepository &repo, const QString &industry, std::vector<DemoPhoto> &photos,
                       QByteArray &signature, const StartOptions::DrawDemoPictures &draw)
{
    // Fills both pictures in place. The function is empty when none was given or when an earlier
    // opening has already taken it.
    if (draw)
        draw(photos, signature);
    fillDemonstrationData(repo, industry.isEmpty() ? "curtain" : u8s(industry), photos, signature);
}

} // namespace

// What the background job hands back in one piece. The pictures travel with it so that the next
// demonstration opening can use them without drawing again.
struct FolderOpening::Opened {
    std::shared_ptr<DataFolderRepository> repo;
    FolderState state;
    std::vector<DemoPhoto> demoPhotos; // as drawn for a demonstration folder
    QByteArray demoSignature;
};

FolderOpening::FolderOpening(StoreState &state, Notices &notices, Renumberings &renumberings,
                             ConflictFiles &conflicts, FolderWatch &watch, BackupJobs &backups)
    : m_state(state), m_notices(notices), m_renumberings(renumberings), m_conflicts(conflicts), m_watch(watch),
      m_backups(backups)
{
}

FolderOpening::~FolderOpening()
{
    // Their jobs answer into this part of the store, which goes first.
    delete m_openJobOwner;
    delete m_checkJobOwner;
}

void FolderOpening::start(const StartOptions &options)
{
    // Stored before any branch below, because openRoot reads them when it fills the demonstration
    // folder.
    m_demoIndustry = options.industry;
    m_demoPhotos = options.demoPhotos;
    m_demoSignature = options.demoSignature;
    m_drawDemoPictures = options.drawDemoPictures;
    const bool desktop = m_state.desktop();
    QSettings *preferences = m_state.preferences();
    const std::optional<QString> remembered = preferences ? readRememberedRoot(*preferences) : std::nullopt;
    // On these devices the folder comes from the chooser and the remembered path is not used. A
    // cancelled or failed choice falls through to the end, where the store becomes ready with no
    // folder open.
    if (desktop && isAppleMobileDevice()) {
        try {
            if (const auto path = m_chooseFolder ? m_chooseFolder() : std::nullopt) {
                openRoot(*path);
                return;
            }
        } catch (const std::exception &) {
            m_notices.notify(QStringLiteral("無法開啟手機資料夾，請重試"), QStringLiteral("error"));
        }
    } else if (desktop && remembered) {
        openRoot(*remembered);
        return;
    } else if (!desktop && options.demo) {
        openRoot(QStringLiteral("示範資料（記憶體）"));
        return;
    }
    // Reached when no folder is being opened. The branches that return leave this to openRoot,
    // which sets ready once its reading has ended.
    m_state.setReady();
    emit m_state.changed();
}

// Takes everything as arguments and touches no member, because the background job calls it as
// well. A given factory wins over both built-in storages.
std::shared_ptr<DataFolderRepository> FolderOpening::makeRepository(const StorageFactory &factory, bool desktop,
                                                                    const QString &path, const QString &keptVersions)
{
    std::shared_ptr<FolderStorage> storage;
    if (factory)
        storage = factory(path);
    else if (desktop)
        storage = std::make_shared<HostFolderStorage>(path);
    else
        storage = std::make_shared<MemoryFolderStorage>();
    // Wraps the storage so that versions are kept under the given folder. The demonstration folder
    // is left out, and an empty folder name turns this off.
    if (!keptVersions.isEmpty() && !isDemonstrationFolder(path))
        storage = std::make_shared<VersionKeepingStorage>(storage, std::make_shared<KeptVersions>(keptVersions, path));
    return std::make_shared<DataFolderRepository>(storage);
}

void FolderOpening::openRoot(const QString &path)
{
    // Deleted before anything else, so that a slower, earlier opening can't replace the folder
    // chosen now.
    delete m_openJobOwner; // an opening still reading is overtaken
    m_openJobOwner = nullptr;
    // The demonstration folder too is filled beside the window: its photos take a while
    // to draw.
    if (m_inBackground && (m_state.desktop() || isDemonstrationFolder(path))) {
        openRootInBackground(path);
        return;
    }
    try {
        auto repo = makeRepository(m_storageFactory, m_state.desktop(), path, m_keptVersionsFolder);
        // The draw function is taken out of its member, so the pictures are drawn once; they stay
        // in m_demoPhotos and m_demoSignature for a later filling.
        if (isDemonstrationFolder(path))
            fillDemonstration(*repo, m_demoIndustry, m_demoPhotos, m_demoSignature,
                              std::exchange(m_drawDemoPictures, nullptr));
        // Reading is finished before adopt runs, so an exception here leaves the former folder
        // open and shows up as a notice.
        FolderState state = readFolder(*repo);
        adopt(repo, path, std::move(state));
    } catch (const std::exception &e) {
        m_notices.notify(messageOr(e, QStringLiteral("無法開啟資料夾")), QStringLiteral("error"));
    }
    m_state.setReady();
    emit m_state.changed();
}

void FolderOpening::openRootInBackground(const QString &path)
{
    // The folder may hold years of cases on a slow share: it is read beside the window,
    // which keeps showing what it shows (or its loading line) until all of it is read.
    m_openJobOwner = new QObject(&m_state);
    const bool demo = isDemonstrationFolder(path);
    const auto draw = demo ? std::exchange(m_drawDemoPictures, nullptr) : nullptr;
    // The job works on copies of the members and does not capture this, so the window may go on
    // using them meanwhile. The two callbacks after it do use this and are tied to the owner.
    Job::start<std::shared_ptr<Opened>>(
        m_openJobOwner,
        [factory = m_storageFactory, desktop = m_state.desktop(), kept = m_keptVersionsFolder, path, demo, draw,
         photos = m_demoPhotos, signature = m_demoSignature, industry = m_demoIndustry](JobControl &) {
            auto opened = std::make_shared<Opened>();
            opened->repo = makeRepository(factory, desktop, path, kept);
            if (demo) {
                opened->demoPhotos = photos;
                opened->demoSignature = signature;
                fillDemonstration(*opened->repo, industry, opened->demoPhotos, opened->demoSignature, draw);
            }
            opened->state = readFolder(*opened->repo);
            return opened;
        },
        [this, path, demo](std::shared_ptr<Opened> opened) {
            // deleteLater, because this callback is still running for that owner. The pointer is
            // cleared at once so that the next openRoot does not delete it a second time.
            m_openJobOwner->deleteLater();
            m_openJobOwner = nullptr;
            if (demo) {
                m_demoPhotos = std::move(opened->demoPhotos);
                m_demoSignature = std::move(opened->demoSignature);
            }
            adopt(opened->repo, path, std::move(opened->state));
            m_state.setReady();
            emit m_state.changed();
        },
        [this](std::exception_ptr failure) {
            m_openJobOwner->deleteLater();
            m_openJobOwner = nullptr;
            // Rethrown just to get at the message. The folder that was open stays open, as adopt
            // was not called.
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception &e) {
                m_notices.notify(messageOr(e, QStringLiteral("無法開啟資料夾")), QStringLiteral("error"));
            }
            m_state.setReady();
            emit m_state.changed();
        });
}

void FolderOpening::adopt(const std::shared_ptr<DataFolderRepository> &repo, const QString &path, FolderState state)
{
    // First, because the steps below read the new root and repository from m_state. The waiting
    // conflict copies belong to the former folder and are cleared next.
    m_state.open(repo, path, std::move(state));
    m_conflicts.clear();
    offerJournal();
    // Taken out of the folder state, leaving it empty, so the renumberings are told once.
    m_renumberings.tell(std::exchange(m_state.folder().numbering, {}));
    // The look for leftovers and conflict copies lists every case folder: on a
    // network share that takes a while, so it runs beside the window.
    if (m_state.desktop()) {
        // A check of the former folder may still be running; its answer is no longer wanted.
        delete m_checkJobOwner;
        m_checkJobOwner = new QObject(&m_state);
        m_checking = true;
        Job::start<std::vector<ConflictCopy>>(
            m_checkJobOwner,
            [repo](JobControl &) {
                // Leftover temporaries are removed before the search. The captured repo keeps the
                // repository alive until the job ends, even if the folder is closed.
                repo->storage().removeStaleTemporaries();
                return repo->findConflictCopies();
            },
            [this, repo](std::vector<ConflictCopy> found) {
                if (repo != m_state.repo())
                    return; // another folder was opened meanwhile
                m_checking = false;
                m_conflicts.takeIn(found);
                emit m_conflicts.changed();
            },
            [this, repo](std::exception_ptr) {
                // A failed check shows no notice and just ends the checking state, unless another
                // folder is open by now and the flag belongs to its check.
                if (repo == m_state.repo())
                    m_checking = false;
            });
    }
    if (m_state.desktop() && m_state.preferences())
        rememberDataRoot(*m_state.preferences(), path);
    m_watch.watchFolder();
    m_backups.startAutomatic();
}

void FolderOpening::offerJournal()
{
    // The order matters: the journal has to know the folder before entries can be found, and
    // pruning and following the renumberings come before the search, so that it offers neither
    // expired entries nor old numbers.
    m_state.journal().setDataFolder(m_state.root());
    m_state.journal().prune(m_state.clock().now());
    m_renumberings.followInJournal(); // renumbered while this program was not running
    // Shown by a strip that stays until each is decided, not by a notice that goes.
    m_state.recoveredEdits().find();
}

void FolderOpening::chooseRoot()
{
    std::optional<QString> path;
    if (m_state.desktop()) {
        try {
            path = m_chooseFolder ? m_chooseFolder() : std::nullopt;
        } catch (const std::exception &e) {
            m_notices.notify(messageOr(e, QStringLiteral("無法開啟資料夾")), QStringLiteral("error"));
            return;
        }
    } else {
        path = QStringLiteral("（瀏覽器測試模式：資料只存在記憶體）");
    }
    // Empty after a cancelled choice, which leaves the open folder as it is.
    if (path)
        openRoot(*path);
}

void FolderOpening::closeRoot()
{
    // Both jobs go first, so that neither can answer into a store that has just been closed.
    delete m_openJobOwner;
    m_openJobOwner = nullptr;
    delete m_checkJobOwner;
    m_checking = false;
    m_checkJobOwner = nullptr;
    m_conflicts.clear();
    m_state.open(nullptr, std::nullopt, {});
    m_state.journal().setDataFolder(std::nullopt);
    m_state.recoveredEdits().clear();
    m_watch.watchFolder(); // stops watching
    // Forgets the path as well, so the next start does not reopen the folder by itself.
    if (m_state.preferences())
        rememberDataRoot(*m_state.preferences(), std::nullopt);
    emit m_state.changed();
}

} // namespace corvane
