#pragma once

#include "store/backup_jobs.h"
#include "store/case_numbering.h"
#include "store/case_operations.h"
#include "store/conflict_files.h"
#include "store/folder_opening.h"
#include "store/folder_watch.h"
#include "store/notices.h"
#include "store/record_operations.h"
#include "store/scoped_flag.h"
#include "store/store_change.h"
#include "store/store_state.h"

#include <QObject>
#include <QSettings>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvane {

class Job;

// The screens' one entry point to the data: the state and its change signal (StoreState)
// and every operation that changes data, each forwarded to the part of the store that
// does it. Every change goes through the repository; a case it saves is put into the
// state as written, any other change is followed by a reload that reads again only what
// changed, and another computer's changes are picked up by the same reload, so the
// screens show what is on disk. Views read the state and never change its lists in place.
class AppStore : public StoreState {
    Q_OBJECT
public:
    using FolderChooser = FolderOpening::FolderChooser;
    using StorageFactory = FolderOpening::StorageFactory;
    using BackupState = corvane::BackupState;
    static constexpr int kPollMs = FolderWatch::kPollMs;
    static constexpr int kSaveAtOnceAttempts = CaseOperations::kSaveAtOnceAttempts;

    // `preferences` keeps this computer's last data folder; it and `clock` must outlive
    // the store.
    AppStore(bool desktop, QSettings *preferences, const Clock &clock, QObject *parent = nullptr);

    // An Apple phone or tablet, whose data lives in its own Documents folder.
    static bool onAppleMobileDevice();

    // --- notices ---
    const std::vector<Notice> &toasts() const { return m_notices.shown(); }
    int notify(const QString &text, const QString &kind = QStringLiteral("info")) { return m_notices.notify(text, kind); }
    // Removes the notices whose time is up; the store's own timer calls it.
    void pruneNotices() { m_notices.prune(); }

    // --- the folder: opening it (folder_opening.h) ---
    void setFolderChooser(FolderChooser chooser) { m_opening.setFolderChooser(std::move(chooser)); }
    // How a folder path becomes storage; tests wrap it to fail on purpose.
    void setStorageFactory(StorageFactory factory) { m_opening.setStorageFactory(std::move(factory)); }
    // Where this computer keeps the versions its saves replaced, for merging a sync
    // tool's conflict copies three ways (never in the shared folder). None: copies all
    // wait for the user.
    void setKeptVersionsFolder(const QString &folder) { m_opening.setKeptVersionsFolder(folder); }
    // Whether a folder on this computer is read off the window's thread: the program's
    // window does so, so that it shows at once; the default reads it before returning.
    void setOpensInBackground(bool inBackground) { m_opening.setOpensInBackground(inBackground); }
    // Whether a folder is being read to be opened.
    bool opening() const { return m_opening.opening(); }
    // Whether the look after an opening (leftovers, conflict copies) is still running.
    bool checking() const { return m_opening.checking(); }
    void start(const StartOptions &options) { m_opening.start(options); }
    void openRoot(const QString &path) { m_opening.openRoot(path); }
    void chooseRoot() { m_opening.chooseRoot(); }
    void closeRoot() { m_opening.closeRoot(); }

    // --- the folder: what other computers change in it (folder_watch.h) ---
    // Compares the files' signatures and reads again only what changed; emits changed and
    // gives true when anything did. The watcher and the look every kPollMs take the way
    // beside the window; tests call this directly.
    bool pickUpChanges() { return m_watch.pickUpChanges(); }
    // cases/ listed and its files' signatures taken beside the window; only what changed
    // is read, on the window's thread. Emits lookFinished when done.
    void pickUpChangesBeside() { m_watch.pickUpChangesBeside(); }
    bool lookingBeside() const { return m_watch.lookingBeside(); }
    // The look every kPollMs, running while a folder on this computer is open; tests fire
    // it instead of waiting for it.
    QTimer &pollTimer() { return m_watch.pollTimer(); }
    // The case whose folder is watched as well, for an editor showing it (its saves
    // elsewhere change nothing in cases/ itself); unwatchCase stops only that one.
    void watchCase(const QString &caseId) { m_watch.watchCase(caseId); }
    void unwatchCase(const QString &caseId) { m_watch.unwatchCase(caseId); }
    // An editor of case `from` follows it to its new number `to` (two computers gave one
    // number to two cases): its watch and its kept unsaved edits go with it.
    void followRenumbered(const QString &from, const QString &to)
    {
        m_watch.follow(from, to);
        m_renumberings.followInJournal();
    }
    void refresh() { m_watch.refresh(); }

    // --- operations (failures: notice first, then the exception) ---
    void initialize(const InitializeRequest &request) { m_records.initialize(request); }
    void setLogo(const std::optional<QByteArray> &png) { m_records.setLogo(png); }
    void saveSettings(const Settings &settings) { m_records.saveSettings(settings); }
    // Online signing on, with the built-in service URL and a new key, or off (links
    // already made stay valid at the service; their results are no longer fetched).
    void enableSigning() { m_records.enableSigning(); }
    void disableSigning() { m_records.disableSigning(); }
    // `startedFrom`: the record's updatedAt as the editor loaded it (none for a new one);
    // a record saved elsewhere since then is refused as a conflict.
    Customer upsertCustomer(const Customer &customer, const std::optional<std::string> &startedFrom = std::nullopt)
    {
        return m_records.upsertCustomer(customer, startedFrom);
    }
    OrderLibraryItem upsertOrderLibraryItem(const OrderLibraryItem &item,
                                            const std::optional<std::string> &startedFrom = std::nullopt)
    {
        return m_records.upsertOrderLibraryItem(item, startedFrom);
    }
    void deleteOrderLibraryItem(const std::string &id) { m_records.deleteOrderLibraryItem(id); }
    // Imports an export of the earlier browser version off the window's thread. `progress`
    // hears (done, total) cases; at the end the store reloads and shows the result's
    // notice ("匯入完成：…"), or the failure's ("匯入失敗" without a message) without a
    // reload, and `done` gets the summary or nothing. The job belongs to `owner`.
    Job *importLegacy(QObject *owner, const QByteArray &text, std::function<void(int, int)> progress,
                      std::function<void(std::optional<LegacyImportSummary>)> done)
    {
        return m_records.importLegacy(owner, text, std::move(progress), std::move(done));
    }
    // Writes appointments as a calendar file (see CalendarFile). Failures are thrown; the
    // caller tells the user.
    CalendarFile makeCalendarFile(const std::vector<CalendarEvent> &events, const QString &fileName,
                                  const std::optional<QString> &caseFolder)
    {
        return m_records.makeCalendarFile(events, fileName, caseFolder);
    }

    // --- cases (case_operations.h) ---
    CaseEntry createCase(const std::string &customerId, const std::string &title, const std::string &address,
                         const std::string &assignedTo)
    {
        return m_cases.createCase(customerId, title, address, assignedTo);
    }
    // `working` laid over `base` (the record as the editor loaded it) and saved against
    // the base's version, into `folder` (the folder it was listed in) or, when not given,
    // the folder holding its number that holds this case (when and for whom it was made).
    CaseEntry saveCase(const CaseRecord &base, const CaseRecord &working,
                       const std::optional<QString> &folder = std::nullopt)
    {
        return m_cases.saveCase(base, working, folder);
    }
    // While the result lives, a save refused because another computer saved first is not
    // announced: the caller merges and says what became of the user's edits.
    [[nodiscard]] ScopedFlag conflictsToldByCaller() { return m_changes.conflictsToldByCaller(); }
    // A change stored at once (a photo, a signature, a measured window): when another
    // computer saved the case meanwhile, the change is merged onto that version and stored
    // once more, unless both changed the same field; refused again, merged and tried
    // again, kSaveAtOnceAttempts times in all.
    CaseEntry saveCaseMerging(const CaseRecord &loaded, const std::function<void(CaseRecord &)> &change)
    {
        return m_cases.saveCaseMerging(loaded, change);
    }
    void deleteCase(const std::string &caseNumber)
    {
        if (const CaseEntry *entry = findCase(QString::fromStdString(caseNumber)))
            m_watch.releaseCaseFolder(entry->folder);
        m_cases.deleteCase(caseNumber);
        m_watch.watchFolders();
    }

    // --- backups (backup_jobs.h) ---
    BackupState backupState() const { return m_backups.state(); }
    void setAutomaticBackup(bool on) { m_backups.setAutomatic(on); }
    // "案務簿備份-20261218.zip"
    QString suggestedBackupName() const { return m_backups.suggestedName(); }
    // Writes and checks a backup off the window's thread; `progress` hears thousandths.
    // The outcome is a notice ("備份完成：…，已驗證", or why not); `done` gets whether it
    // was made. A cancelled backup leaves no file and says so.
    Job *backUp(QObject *owner, const QString &target, std::function<void(int, int)> progress,
                std::function<void(bool)> done)
    {
        return m_backups.backUp(owner, target, std::move(progress), std::move(done));
    }
    // Unpacks a backup into an empty folder, checking every file, and opens that folder.
    // A backup that fails the check is refused with the reason and nothing is opened.
    Job *restoreBackup(QObject *owner, const QString &backup, const QString &emptyFolder,
                       std::function<void(int, int)> progress, std::function<void(bool)> done)
    {
        return m_backups.restore(owner, backup, emptyFolder, std::move(progress), std::move(done));
    }

    // --- conflict copies (conflict_files.h) ---
    // Found by the look at the folder after it was opened (checkFolder).
    const std::vector<ConflictFile> &conflictFiles() const { return m_conflicts.waiting(); }
    // The look at an opened folder: removes the leftovers of writes that were killed and
    // takes in conflict copies: merged when the versions kept on this computer make it
    // a clean merge, else waiting in conflictFiles. Runs off the window's thread after
    // every opening on the desktop; every later look takes in new copies too; tests call
    // it directly. Emits folderChecked.
    void checkFolder() { m_conflicts.check(); }
    // Both versions of a conflict, as stored (current, copy).
    std::pair<QByteArray, QByteArray> conflictVersions(const ConflictFile &conflict)
    {
        return m_conflicts.versions(conflict);
    }
    // The version both came from, when this computer knows it.
    std::optional<QByteArray> conflictBase(const ConflictFile &conflict) { return m_conflicts.base(conflict); }
    // Keeps the current version or the copy; the other stays as a hidden backup.
    void resolveConflict(const ConflictFile &conflict, bool keepCopy) { m_conflicts.resolve(conflict, keepCopy); }
    // Stores `merged`, chosen field by field from both versions (`current` is the file as
    // the user compared it); both versions stay as hidden backups.
    void resolveConflictMerged(const ConflictFile &conflict, const QByteArray &current, const Json &merged)
    {
        m_conflicts.resolveMerged(conflict, current, merged);
    }

signals:
    // A look beside the window has ended.
    void lookFinished();
    void toastsChanged();
    void folderChecked();

private:
    // Each part holds the others it needs by reference; none is used before all are made.
    Notices m_notices;
    Renumberings m_renumberings;
    StoreChanges m_changes;
    ConflictFiles m_conflicts;
    FolderWatch m_watch;
    BackupJobs m_backups;
    FolderOpening m_opening;
    CaseOperations m_cases;
    RecordOperations m_records;
};

} // namespace corvane
