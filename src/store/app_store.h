#pragma once

#include "model/calendar.h"
#include "model/clock.h"
#include "store/case_files.h"
#include "store/demo_data.h"
#include "store/edit_journal.h"
#include "store/recovered_edits.h"
#include "store/scoped_flag.h"
#include "model/records.h"

#include <QHash>
#include <QObject>
#include <QSettings>
#include <QFileSystemWatcher>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace corvane {

struct CaseFolderScan;
struct ConflictCopy;
struct CaseListing;

// A case given another number because another computer, before the two saw each other's
// folders, gave its number to another case.
struct CaseNumberChange {
    QString from;
    QString to;
    QString folder; // the case folder, as renamed
};
// What one listing renumbered or saw renumbered, and the numbers still held twice with why.
struct CaseNumbering {
    std::vector<CaseNumberChange> changes;
    std::vector<std::pair<QString, QString>> unsettled;
};

class DataFolderRepository;
class Job;
class FolderStorage;

struct Notice {
    int id = 0;
    QString kind; // "info" or "error"
    QString text;
    qint64 expiresAtMs = 0;
};

// What the first-run setup hands over.
struct InitializeRequest {
    std::string companyName;
    std::optional<QByteArray> logo; // image bytes, stored as logo.png
    std::string industry = "curtain";
    std::string caseNumberPrefix = "CVC";
    TextMap statusLabels;
    std::vector<std::string> hiddenStatuses;
    std::vector<std::string> assignees;
    std::vector<std::string> factories;
};

struct StartOptions {
    bool demo = false;       // preview only: open the demonstration folder
    QString industry;        // template of the demonstration data
    // Pictures for the demonstration cases (JPEG); drawn by the caller, which has the
    // means to paint.
    std::vector<DemoPhoto> demoPhotos;
    QByteArray demoSignature; // PNG of a drawn signature for the signed sample quote
    // Or the means to draw them when the demonstration folder is filled, which may be
    // beside the window; called at most once.
    using DrawDemoPictures = std::function<void(std::vector<DemoPhoto> &photos, QByteArray &signature)>;
    DrawDemoPictures drawDemoPictures;
};

// The in-memory demonstration folder's name, which openRoot fills before reading.
bool isDemonstrationFolder(const QString &path);

// A case folder whose case.json could not be read; it is left untouched.
struct DamagedCaseFile {
    QString folder;
    QString message;
};

// A cloud drive's conflict copy beside one of the folder's files.
struct ConflictFile {
    QString original; // relative to the data folder
    QString copy;
    bool operator==(const ConflictFile &) const = default;
};

// A calendar file made for the user: on the desktop, with a case folder, it is stored in
// the case's attachments and `storedPath` is where to open it; otherwise its bytes are to
// be offered under the file name.
struct CalendarFile {
    std::optional<QString> storedPath;
    QByteArray bytes;
    QString fileName;
};

// What an import of old records did.
struct LegacyImportSummary {
    int customersCreated = 0;
    int casesCreated = 0;
    std::vector<std::pair<QString, QString>> skipped; // case number, reason
};

struct TopFiles;

// Everything one reload reads from a folder. A reload takes it over whole or not at all,
// so a folder that fails to load part-way never mixes with the one open before.
struct FolderState {
    std::optional<Settings> settings;
    std::vector<Customer> customers;
    std::vector<CaseEntry> cases;
    std::vector<OrderLibraryItem> orderLibrary;
    std::vector<DamagedCaseFile> damagedCases;
    QByteArray logo; // PNG bytes; empty when none
    quint64 casesGeneration = 0; // the repository's listing that gave `cases`
    CaseNumbering numbering; // by the listing that gave `cases`, not yet told
    // The signatures of settings.json, customers.json, order-library.json and the logo as
    // they were read (the store's own business).
    std::shared_ptr<const TopFiles> top;
};

// The whole application state and every operation that changes data. Every change goes
// through the repository; a case it saves is put into the state as written, any other
// change is followed by a reload that reads again only what changed, and another
// computer's changes are picked up by the same reload, so the screens show what is on disk. Views read the state and never change its lists in place.
class AppStore : public QObject {
    Q_OBJECT
public:
    using FolderChooser = std::function<std::optional<QString>()>;

    // `preferences` keeps this computer's last data folder; it and `clock` must outlive
    // the store.
    AppStore(bool desktop, QSettings *preferences, const Clock &clock, QObject *parent = nullptr);

    // --- state ---
    bool desktop() const { return m_desktop; }
    // The program's one clock: every stamp, notice lifetime and delay comes from it.
    const Clock &clock() const { return m_clock; }
    // Unsaved edits kept on this computer; off until the program gives it a folder.
    EditJournal &journal() { return m_journal; }
    // Unsaved edits of the last run found when the open folder was opened, till decided.
    RecoveredEdits &recoveredEdits() { return m_recoveredEdits; }
    const RecoveredEdits &recoveredEdits() const { return m_recoveredEdits; }
    // An Apple phone or tablet, whose data lives in its own Documents folder.
    static bool onAppleMobileDevice();
    bool ready() const { return m_ready; }
    const std::optional<QString> &root() const { return m_root; }
    bool initialized() const { return m_state.settings.has_value(); }
    const std::optional<Settings> &settings() const { return m_state.settings; }
    const std::vector<Customer> &customers() const { return m_state.customers; }
    const std::vector<CaseEntry> &cases() const { return m_state.cases; }
    const std::vector<OrderLibraryItem> &orderLibrary() const { return m_state.orderLibrary; }
    const std::vector<Notice> &toasts() const { return m_toasts; }
    const QByteArray &logo() const { return m_state.logo; }
    const std::vector<DamagedCaseFile> &damagedCases() const { return m_state.damagedCases; }
    // Found by the look at the folder after it was opened (checkFolder).
    const std::vector<ConflictFile> &conflictFiles() const { return m_conflicts; }
    // Look-ups in the loaded lists; valid until the next change signal.
    const CaseEntry *findCase(const QString &caseId) const;
    // When and for whom a case was made: what tells apart two cases that two computers
    // gave one number.
    using CaseMade = std::pair<std::string, std::string>;
    static CaseMade madeAs(const CaseRecord &record) { return {record.createdAt, record.customerId}; }
    // The case `caseId` named, made `made`: under that number, or under the one a listing
    // gave it since. Null when it is gone.
    const CaseEntry *findCaseMadeAs(const QString &caseId, const CaseMade &made) const;
    const Customer *findCustomer(const std::string &id) const;

    // --- seams ---
    void setFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }
    // How a folder path becomes storage; tests wrap it to fail on purpose.
    using StorageFactory = std::function<std::shared_ptr<FolderStorage>(const QString &path)>;
    void setStorageFactory(StorageFactory factory) { m_storageFactory = std::move(factory); }
    // Where this computer keeps the versions its saves replaced, for merging a sync
    // tool's conflict copies three ways (never in the shared folder). None: copies all
    // wait for the user.
    void setKeptVersionsFolder(const QString &folder) { m_keptVersionsFolder = folder; }
    // Whether a folder on this computer is read off the window's thread: the program's
    // window does so, so that it shows at once; the default reads it before returning.
    void setOpensInBackground(bool inBackground) { m_inBackground = inBackground; }
    // Whether a folder is being read to be opened.
    bool opening() const { return m_openJobOwner != nullptr; }
    // Whether the look after an opening (leftovers, conflict copies) is still running.
    bool checking() const { return m_checking; }
    // Removes the notices whose time is up; the store's own timer calls it.
    void pruneNotices();
    // Shows what another computer changed in the folder: compares the files' signatures
    // and reads again only what changed; emits changed and gives true when anything did.
    // The store's watcher and its look every kPollMs call it; tests call it directly.
    bool pickUpChanges();
    // The same as the watcher and the timer take it: cases/ is listed and its files'
    // signatures taken beside the window; only what changed is read, on the window's
    // thread. Emits lookFinished when done, whether anything changed or not.
    void pickUpChangesBeside();
    bool lookingBeside() const { return m_lookingBeside; }
    static constexpr int kPollMs = 10000;
    // The look every kPollMs, running while a folder on this computer is open; tests fire
    // it instead of waiting for it.
    QTimer &pollTimer() { return m_pollTimer; }
    // The case whose folder is watched as well, for an editor showing it (its saves
    // elsewhere change nothing in cases/ itself); unwatchCase stops only that one.
    void watchCase(const QString &caseId);
    void unwatchCase(const QString &caseId);
    // An editor of case `from` follows it to its new number `to` (two computers gave one
    // number to two cases): its watch and its kept unsaved edits go with it.
    void followRenumbered(const QString &from, const QString &to);
    // While changed is being emitted for another computer's change (not our own save).
    bool changeFromElsewhere() const { return m_pickingUp; }

    // --- operations (failures: notice first, then the exception) ---
    void start(const StartOptions &options);
    int notify(const QString &text, const QString &kind = QStringLiteral("info"));
    void openRoot(const QString &path);
    void chooseRoot();
    void closeRoot();
    void initialize(const InitializeRequest &request);
    void setLogo(const std::optional<QByteArray> &png);
    void refresh();
    void saveSettings(const Settings &settings);
    // Online signing on, with the built-in service URL and a new key, or off (links
    // already made stay valid at the service; their results are no longer fetched).
    void enableSigning();
    void disableSigning();
    // `startedFrom`: the record's updatedAt as the editor loaded it (none for a new one);
    // a record saved elsewhere since then is refused as a conflict.
    Customer upsertCustomer(const Customer &customer,
                            const std::optional<std::string> &startedFrom = std::nullopt);
    OrderLibraryItem upsertOrderLibraryItem(const OrderLibraryItem &item,
                                            const std::optional<std::string> &startedFrom = std::nullopt);
    void deleteOrderLibraryItem(const std::string &id);
    CaseEntry createCase(const std::string &customerId, const std::string &title,
                         const std::string &address, const std::string &assignedTo);
    // The loaded record with `change` applied to a copy of it, saved into `folder` (the
    // folder it was listed in) or, when not given, the folder holding its number that
    // holds this case (when and for whom it was made).
    CaseEntry saveCase(const CaseRecord &loaded, const std::function<void(CaseRecord &)> &change,
                       const std::optional<QString> &folder = std::nullopt);
    // The same for a change stored at once (a photo, a signature, a measured window):
    // when another computer saved the case meanwhile, the change is merged onto that
    // version and stored once more, unless both changed the same field; refused again,
    // merged and tried again, kSaveAtOnceAttempts times in all.
    // While the result lives, a save refused because another computer saved first is not
    // announced: the caller merges and says what became of the user's edits.
    [[nodiscard]] ScopedFlag conflictsToldByCaller() { return ScopedFlag(m_quietConflicts); }
    static constexpr int kSaveAtOnceAttempts = 5;
    CaseEntry saveCaseMerging(const CaseRecord &loaded, const std::function<void(CaseRecord &)> &change);
    void deleteCase(const std::string &caseNumber);

    // Imports an export of the earlier browser version off the window's thread. `progress`
    // hears (done, total) cases; at the end the store reloads and shows the result's
    // notice ("匯入完成：…"), or the failure's ("匯入失敗" without a message) without a
    // reload, and `done` gets the summary or nothing. The job belongs to `owner`.
    Job *importLegacy(QObject *owner, const QByteArray &text, std::function<void(int, int)> progress,
                      std::function<void(std::optional<LegacyImportSummary>)> done);

    // Backups of the open folder. This computer's preferences keep the last one and the
    // automatic option, never the shared folder.
    struct BackupState {
        std::optional<QDateTime> lastAt; // the last backup made on this computer
        QString lastFile;
        bool automatic = false;
        QString automaticFolder;
        bool possible = false; // false for a folder held in memory (the demonstration)
    };
    BackupState backupState() const;
    void setAutomaticBackup(bool on);
    // "案務簿備份-20261218.zip"
    QString suggestedBackupName() const;
    // Writes and checks a backup off the window's thread; `progress` hears thousandths.
    // The outcome is a notice ("備份完成：…，已驗證", or why not); `done` gets whether it
    // was made. A cancelled backup leaves no file and says so.
    Job *backUp(QObject *owner, const QString &target, std::function<void(int, int)> progress,
                std::function<void(bool)> done);
    // Unpacks a backup into an empty folder, checking every file, and opens that folder.
    // A backup that fails the check is refused with the reason and nothing is opened.
    Job *restoreBackup(QObject *owner, const QString &backup, const QString &emptyFolder,
                       std::function<void(int, int)> progress, std::function<void(bool)> done);

    // The files of the cases in the open folder; nothing while none is open.
    std::optional<CaseFiles> caseFiles() const;

    // Writes appointments as a calendar file (see CalendarFile). Failures are thrown; the
    // caller tells the user.
    CalendarFile makeCalendarFile(const std::vector<CalendarEvent> &events, const QString &fileName,
                                  const std::optional<QString> &caseFolder);

    // The look at an opened folder: removes the leftovers of writes that were killed and
    // takes in conflict copies: merged when the versions kept on this computer make it
    // a clean merge, else waiting in conflictFiles. Runs off the window's thread after
    // every opening on the desktop; every later look takes in new copies too; tests call
    // it directly. Emits folderChecked.
    void checkFolder();
    // Both versions of a conflict, as stored (current, copy).
    std::pair<QByteArray, QByteArray> conflictVersions(const ConflictFile &conflict);
    // The version both came from, when this computer knows it.
    std::optional<QByteArray> conflictBase(const ConflictFile &conflict);
    // Keeps the current version or the copy; the other stays as a hidden backup.
    void resolveConflict(const ConflictFile &conflict, bool keepCopy);
    // Stores `merged`, chosen field by field from both versions (`current` is the file as
    // the user compared it); both versions stay as hidden backups.
    void resolveConflictMerged(const ConflictFile &conflict, const QByteArray &current, const Json &merged);

signals:
    // A look beside the window has ended.
    void lookFinished();
    void changed();
    void toastsChanged();
    void folderChecked();

private:
    // With the state shown now, unchanged case files are taken from it.
    static FolderState load(DataFolderRepository &repo, FolderState *previous = nullptr);
    static void takeCases(DataFolderRepository &repo, FolderState &state, FolderState *previous);
    // Settings, logo, customers and order library, with their signatures.
    static void loadTop(DataFolderRepository &repo, FolderState &state, const std::optional<std::string> &logoPath);
    void reload(DataFolderRepository &repo);
    static std::shared_ptr<DataFolderRepository> makeRepository(const StorageFactory &factory, bool desktop,
                                                                const QString &path, const QString &keptVersions);
    // Merges the copies that merge cleanly and keeps the rest waiting in m_conflicts;
    // tells what was merged and shows it. Gives whether anything was merged.
    bool takeInConflictCopies(const std::vector<ConflictCopy> &found);
    // Drops the waiting copies that are gone (resolved on another computer).
    bool forgetGoneConflicts();
    struct Opened {
        std::shared_ptr<DataFolderRepository> repo;
        FolderState state;
        std::vector<DemoPhoto> demoPhotos; // as drawn for a demonstration folder
        QByteArray demoSignature;
    };
    void openRootInBackground(const QString &path);
    // Takes over a folder read whole.
    void adopt(const std::shared_ptr<DataFolderRepository> &repo, const QString &path, FolderState state);
    // A case as our own save wrote it, in its place in the list.
    void showCase(const CaseEntry &entry);
    // The listed case that `record` was read from: its number and createdAt.
    const CaseEntry *findSameCase(const CaseRecord &record) const;
    // Says once what a listing renumbered and what it could not; unsaved edits kept
    // under an old number go to the new one.
    static CaseNumbering numberingOf(const CaseListing &listing);
    void tellRenumbered(CaseNumbering numbering);
    void followRenumberedJournal();
    std::set<QString> m_renumberingsTold;
    // How a change is shown: by reading the folder again, or by the step itself, which
    // put what it wrote into the state.
    enum class Shown { Reload, ByStep };
    template <typename Step> auto mutate(Step step, Shown shown = Shown::Reload);
    // Once per folder: the folder refused operating-system locks.
    void warnIfLockFilesOnly(DataFolderRepository &repo);
    void scheduleNoticeTimer();
    // Finds the unsaved edits of the folder just opened kept from last time.
    void offerJournal();
    // At the first opening of a run: the automatic backup when it is on and due.
    void startAutomaticBackup();

    bool m_desktop;
    QSettings *m_preferences;
    bool m_ready = false;
    std::optional<QString> m_root;
    EditJournal m_journal;
    RecoveredEdits m_recoveredEdits{m_journal};
    std::shared_ptr<DataFolderRepository> m_repo;
    FolderState m_state;
    std::vector<Notice> m_toasts;
    std::vector<ConflictFile> m_conflicts;
    QString m_keptVersionsFolder;
    // A waiting copy → its file's and its own signature (size, times, identity) when it
    // was last tried.
    QHash<QString, std::array<qint64, 8>> m_conflictsTried;
    int m_looksSinceFullCopyLook = 0;
    std::set<QString> m_lockWarned; // folders told that they cannot lock
    QObject *m_checkJobOwner = nullptr;
    bool m_checking = false;
    QObject *m_openJobOwner = nullptr;
    bool m_inBackground = false;
    int m_lastNoticeId = 0;
    QString m_demoIndustry;
    std::vector<DemoPhoto> m_demoPhotos;
    QByteArray m_demoSignature;
    StartOptions::DrawDemoPictures m_drawDemoPictures;
    FolderChooser m_chooseFolder;
    StorageFactory m_storageFactory;
    const Clock &m_clock;
    bool m_automaticBackupLooked = false;
    QTimer m_noticeTimer;
    // Another computer's changes: a look every kPollMs (network and cloud folders raise no
    // events) and, where the system tells, soon after a change in the folder or cases/.
    QTimer m_pollTimer;
    QTimer m_changeSettle;
    QFileSystemWatcher *m_watcher = nullptr;
    bool m_pickingUp = false;
    bool pickUp(const CaseFolderScan *scan);
    bool m_lookingBeside = false;
    quint64 m_ownCaseWrites = 0; // our saves and deletions of cases, counted
    bool m_quietConflicts = false; // a refused save is merged and tried again by the caller
    QString m_watchedCase;
    QHash<QString, int> m_caseWatchers; // editors open per case
    void watchFolder();
    void watchPaths();
};

} // namespace corvane
