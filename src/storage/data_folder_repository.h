#pragma once

#include "model/clock.h"
#include "model/records.h"
#include "storage/folder_storage.h"

#include <QDate>
#include <QHash>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane {

// "{prefix}-{YYYYMMDD}-{n with at least four digits}".
std::string formatCaseNumber(const std::string &prefix, const QDate &date, int number);
// The case number, then "_" and the customer's name without characters a file system
// refuses or whitespace, cut to 20 characters; the number alone when nothing is left.
QString caseFolderName(const std::string &caseNumber, const std::string &customerName);
// Text that is not JSON raises StorageError "{display name} 不是合法的 JSON，…".
Json parseStoredJson(std::string_view text, const QString &displayName);

// The largest case, settings, customer or order-library file the program reads.
inline constexpr qsizetype kMaxRecordFileBytes = 64 * 1024 * 1024;

// A case folder whose case.json could not be read: it is left untouched and out of the list.
struct DamagedCase {
    QString folder;
    QString message;
};

// The order of a case listing: most recently updated first, then by folder name.
bool caseListedBefore(const CaseEntry &a, const CaseEntry &b);

// What a listing of cases/ looks at before it reads anything: the case folders and their
// case files' signatures, as they were at `nowNs`. Taken beside the window, read after.
struct CaseFolderScan {
    QStringList folders;
    std::vector<std::optional<FileSignature>> signatures; // one per folder
    std::vector<std::optional<FileSignature>> folderSignatures; // one per folder
    qint64 nowNs = 0;
    bool full = false; // every case file's signature taken, not only the changed folders'
    // The folders whose case file's signature was taken: new, changed, or too new to trust.
    std::vector<qsizetype> lookedInto;
    // Set when every folder was as the repository's last listing left it, and none gone.
    quint64 unchangedSince = 0;
};

// How often a look takes every case file's signature: a hand edit in place leaves its
// folder's time as it was, so only such a pass sees it. Network folders get a longer one,
// as each signature there is a request to the server.
struct LookIntervals {
    qint64 fullPassMs = 5 * 60 * 1000;
    qint64 networkFullPassMs = 15 * 60 * 1000;
    // A network mount may show a folder's new time before its file's (sshfs keeps each for
    // 20 s, NFS a folder's up to 60 s): a folder changed this recently is looked into at
    // every look, until its file's new signature comes through.
    qint64 networkFolderSettleMs = 90 * 1000;
};

// What a save of case `from` is refused with once a listing has given it the number `to`.
QString caseRenumberedMessage(const std::string &from, const std::string &to);

// A case given another number because a case made on another computer, before the two
// saw each other's folders, holds the same one: the later made keeps its folder's
// content and customer part under the new number.
struct CaseRenumbering {
    std::string from;
    std::string to;
    QString fromFolder;
    QString toFolder;
    bool elsewhere = false; // another computer did it; this listing saw the result
};

struct CaseListing {
    std::vector<CaseEntry> cases; // in caseListedBefore order
    std::vector<DamagedCase> damaged;
    // Which listing of its repository this is: the next one can take its unchanged cases.
    quint64 generation = 0;
    // Against the previous listing given: case folders that appeared, vanished, or whose
    // case or damage differs (every folder when none was given).
    int changed = 0;
    bool unchanged = false; // see relistCases
    // Cases this listing renumbered, and, against the previous listing given, cases that
    // another computer renumbered.
    std::vector<CaseRenumbering> renumbered;
    // Numbers still held by several folders, with why they could not be renumbered.
    std::vector<std::pair<std::string, QString>> unsettled;
};

// A cloud drive's copy of a file that two computers changed at the same time.
struct ConflictCopy {
    QString original; // relative: "settings.json", "cases/X/case.json"
    QString copy;     // relative, beside it
};
// Whether `name` is a cloud drive's conflict copy of `original` (a bare file name):
// "case (conflicted copy …).json", "case (1).json", "case.sync-conflict-….json",
// "case-COMPUTER.json", and a copy this program keeps waiting, "case.conflict-….json".
bool isConflictCopyName(const QString &name, const QString &original);

// The case folders below cases/, listed once: for work that creates many cases at a time
// (the legacy import), where listing the folder again for every case would grow with
// the square of their number.
class CaseFolderIndex {
public:
    explicit CaseFolderIndex(FolderStorage &storage);
    // The folder of this case number: the number itself or the number, "_" and more.
    std::optional<QString> find(const std::string &caseNumber) const;
    void add(const QString &folder) { m_folders.insert(folder); }
    const std::set<QString> &folders() const { return m_folders; }

private:
    std::set<QString> m_folders;
};

// The data folder's layout, its JSON files and the rules that keep two computers
// sharing the folder from overwriting each other's changes. Every operation reads the
// files again, except that listing the cases re-reads only the case files whose
// signature changed since they were last read.
class DataFolderRepository {
public:
    using Time = std::optional<std::string>;

    explicit DataFolderRepository(std::shared_ptr<FolderStorage> storage);

    FolderStorage &storage() { return *m_storage; }

    bool isInitialized();
    std::optional<Settings> loadSettings();
    Settings initialize(const std::string &companyName, Time time = std::nullopt);
    Settings saveSettings(const Settings &settings, Time time = std::nullopt);
    // A settings save that also replaces logo.png (`png`) or removes it (none). The logo
    // is written under the same lock, only after the version check, and put back as it
    // was when the settings cannot be written.
    Settings saveSettingsWithLogo(Settings settings, const std::optional<QByteArray> &png, Time time = std::nullopt);
    static QString logoFileName();

    CustomerEnvelope loadCustomers();
    CustomerEnvelope saveCustomers(std::vector<Customer> customers,
                                   const std::string &startedFrom, Time time = std::nullopt);
    // `startedFrom`: the customer's updatedAt as the caller loaded it; a stored customer
    // with another updatedAt is refused as a conflict. None for a new customer.
    Customer upsertCustomer(Customer customer, Time time = std::nullopt,
                            const std::optional<std::string> &startedFrom = std::nullopt);

    OrderLibraryEnvelope loadOrderLibrary();
    OrderLibraryEnvelope saveOrderLibrary(std::vector<OrderLibraryItem> items,
                                          const std::string &startedFrom, Time time = std::nullopt);
    OrderLibraryItem upsertOrderLibraryItem(OrderLibraryItem item, Time time = std::nullopt,
                                            const std::optional<std::string> &startedFrom = std::nullopt);
    OrderLibraryEnvelope deleteOrderLibraryItem(const std::string &id, Time time = std::nullopt);

    // Most recently updated first; damaged case files are left out.
    std::vector<CaseEntry> listCases();
    // The readable cases and, apart, the damaged ones with their messages. Given this
    // repository's previous listing (its cases and generation), it parses only the case
    // files that changed, appeared or are too new to trust their times (see
    // setFileClock) and takes the others from it; the result is what reading every file
    // gives. With an older or empty one every file is read and the signatures are kept
    // for next time; without one (nullptr) every file is read and nothing is kept.
    CaseListing listCasesWithDamage(const std::vector<CaseEntry> *previous = nullptr, quint64 previousGeneration = 0);
    // The same, given the cases shown now (this repository's previous listing): the
    // unchanged ones are moved out of `shown` into the result rather than copied. When
    // nothing changed, `shown` is left as it is, the listing's cases stay empty and
    // `unchanged` is set; when the listing fails, `shown` is left as it was.
    CaseListing relistCases(std::vector<CaseEntry> &shown, quint64 shownGeneration);
    // The same over a scan taken earlier (scanCaseFolders), for instance on another
    // thread: only files whose signature differs from what was last read are read now.
    CaseListing relistCases(std::vector<CaseEntry> &shown, quint64 shownGeneration, const CaseFolderScan &scan);
    // Lists cases/ once, with every case folder's signature, and takes the signature of
    // the case files whose folder changed since the last listing (of each one, in a full
    // pass: see LookIntervals); reads no file and changes nothing in the repository, so it
    // may run beside the window's work.
    CaseFolderScan scanCaseFolders();
    // The clock the full passes are timed by (it must outlive the repository; the
    // system's by default), and their intervals.
    void setLookClock(const Clock *clock) { m_lookClock = clock; }
    void setLookIntervals(LookIntervals intervals) { m_lookIntervals = intervals; }
    // The next scan takes every case file's signature.
    void lookInFullNext() { m_fullLookAsked = true; }
    // How many case files listCasesWithDamage has read and parsed so far.
    qint64 caseFilesParsed() const { return m_caseFilesParsed; }
    // The time, in nanoseconds since 1970, that file times are compared with: a file
    // written within two seconds of its reading may change again within the same tick
    // of the file system's clock, so it is read again next time. The system's by default.
    void setFileClock(std::function<qint64()> nowNs) { m_fileClockNs = std::move(nowNs); }
    // The folder of this case number: named exactly so, or so with "_" and a customer part;
    // among several, the one whose case.json carries the number. The folder the last
    // listing or save found for it is tried first; only when its case.json no longer
    // carries the number are the case folders listed.
    std::optional<QString> findCaseFolder(const std::string &caseNumber);
    std::optional<CaseEntry> loadCase(const std::string &caseNumber);
    // The signatures of settings.json, customers.json, order-library.json and the logo
    // (`logoPath`, when one), in that order; none where the storage cannot tell.
    std::vector<std::optional<FileSignature>> topFileSignatures(const std::optional<std::string> &logoPath);
    std::string nextCaseId(const std::string &prefix, std::optional<QDate> date = std::nullopt);
    // `startedFrom` is the updatedAt of the version the caller edited; none for a new case.
    // A stored case is saved into the folder that holds it (its number and createdAt).
    CaseEntry saveCase(CaseRecord record, const std::string &customerName,
                       const std::optional<std::string> &startedFrom, Time time = std::nullopt);
    // Gives the record to store in place of one started from an older version than the
    // stored one, or none to refuse it as a conflict.
    using MergeOntoStored = std::function<std::optional<CaseRecord>(const CaseRecord &stored)>;
    // The same; when another computer stored a newer version, `onto` merges the record
    // onto it while the folder's write lock is held, so the save cannot be overtaken
    // between reading that version and writing.
    CaseEntry saveCaseMerged(CaseRecord record, const std::string &startedFrom, const MergeOntoStored &onto,
                             Time time = std::nullopt);
    // A stored case saved into `folder`, the folder it was read from. Refused as a
    // conflict, with nothing written, when the folder holds another case (another number,
    // or the same number given on another computer: another createdAt), when the case
    // has been renumbered since, or when it was saved elsewhere after `startedFrom`. A
    // folder that is gone otherwise (the case was deleted) is made again.
    // With `onto`, a version stored elsewhere after `startedFrom` is merged with it under
    // the lock instead (see saveCaseMerged).
    CaseEntry saveCaseIn(const QString &folder, CaseRecord record, const std::string &startedFrom,
                         Time time = std::nullopt, const MergeOntoStored &onto = {});
    // When several folders hold `caseNumber`, each case but the first made (by createdAt,
    // then folder name) gets the next free number of the folder with its date and prefix:
    // its folder is renamed, never over another, and its case.json stamped with the
    // number, under the write lock and read again first; quotes keep their numbers. What
    // another computer settled meanwhile is left as it is. Listings call it themselves.
    std::vector<CaseRenumbering> renumberDuplicates(const std::string &caseNumber);
    // A new case whose number `index` does not hold yet; the index learns its folder.
    CaseEntry createCase(CaseRecord record, const std::string &customerName, CaseFolderIndex &index,
                         Time time = std::nullopt);
    void deleteCase(const std::string &caseNumber);
    // Removes `folder` when it still holds this case (its number and createdAt); a folder
    // holding another case is refused as a conflict, a missing one is no error.
    void deleteCaseIn(const QString &folder, const CaseRecord &record);

    static QString casePath(const QString &folder, const QString &path);
    // Stores bytes under a cleaned, unused name; returns area + "/" + stored name.
    QString writeCaseFile(const QString &folder, const QString &area, const QString &name,
                          const QByteArray &bytes);
    std::optional<QByteArray> readCaseFile(const QString &folder, const QString &path);
    bool caseFileExists(const QString &folder, const QString &path);
    void removeCaseFile(const QString &folder, const QString &path);

    // Conflict copies of settings.json, customers.json, order-library.json and every
    // case.json. With `onlyChanged`, only the case folders whose own signature changed
    // since the last look are listed, so a look every few seconds stays cheap.
    // `caseFolders`: the case folders as a scan just listed them, not listed again.
    std::vector<ConflictCopy> findConflictCopies(bool onlyChanged = false, const QStringList *caseFolders = nullptr);
    // The same over a scan just taken: only the case folders it looked into are listed
    // (they hold every folder whose time changed since the last listing); a full scan
    // lists every one.
    std::vector<ConflictCopy> findConflictCopies(bool onlyChanged, const CaseFolderScan &scan);
    // A conflict copy taken in: merged into its file, or waiting for the user.
    struct TakenCopy {
        ConflictCopy copy; // where it is now: a waiting copy has a name of ours
        bool merged = false;
    };
    // What two versions of a file both came from (the versions kept on this computer),
    // or none.
    using BaseOf = std::function<std::optional<QByteArray>(const QString &path, const QByteArray &current,
                                                           const QByteArray &copy)>;
    // Merges the copy into its file when `baseOf` gives the version both came from and
    // the two changed no field differently; the copy then becomes a hidden backup. Else
    // the copy is renamed to a name of ours that no sync tool prunes, and waits for the
    // user. Nothing is ever deleted. None when the copy has gone meanwhile.
    std::optional<TakenCopy> takeInConflictCopy(const ConflictCopy &copy, const BaseOf &baseOf, Time time = std::nullopt);
    // The text of a file as stored, for showing two versions side by side.
    std::optional<QByteArray> readFile(const QString &path);
    // Keeps one version; the other becomes a hidden backup beside it and is never
    // deleted by the program. Gives the backup's path.
    QString resolveConflict(const ConflictCopy &conflict, bool keepCopy, Time time = std::nullopt);
    // Stores a merge of both versions as the file; both versions become hidden backups.
    // Refused as a conflict when the file is no longer `seenOriginal`.
    void resolveConflictMerged(const ConflictCopy &conflict, const QByteArray &seenOriginal, std::string_view merged,
                               Time time = std::nullopt);

private:
    CaseEntry saveCaseOnto(CaseRecord record, const std::string &customerName,
                           const std::optional<std::string> &startedFrom, const MergeOntoStored &onto, Time time);
    // Saves must not re-create a folder that vanished or a drive that is not mounted.
    void requireOpenFolder();
    std::shared_ptr<FolderStorage> m_storage;

    // A case file as the last listing read it: a case (its number), a damage message, or
    // neither (no case.json).
    struct ReadCaseFile {
        FileSignature signature;
        bool settled = false; // its times were older than the tick it could still change in
        std::optional<std::string> caseId;
        std::pair<std::string, std::string> made; // createdAt and customerId of the case read
        std::optional<QString> damage;
        // Its folder as a scan saw it, then or before (never after) the file's signature
        // was taken: while the folder stays so, only an edit in place changes the file.
        std::optional<FileSignature> folder;
        bool folderSettled = false;
    };
    CaseListing listCases(std::vector<CaseEntry> *previous, quint64 previousGeneration, bool takeOver,
                          const CaseFolderScan *scan = nullptr);
    void forgetRead(const QString &folder);
    std::mutex m_caseCacheMutex;
    QHash<QString, ReadCaseFile> m_caseCache;
    std::map<std::string, QString> m_caseFolders; // case number → folder, as last seen
    // The indexed folder of a case when its name still fits (a folder named exactly as
    // the number takes precedence); its case.json is the caller's to check.
    std::optional<QString> indexedFolder(const std::string &caseNumber);
    // case.json of `folder` when it carries `caseNumber`; none when it does not or cannot be read.
    std::optional<Json> readCaseIfItsOwn(const QString &folder, const std::string &caseNumber);
    void rememberFolder(const std::string &caseNumber, const QString &folder);
    // A listing with every number held by several folders renumbered, listed again
    // over it (`shown`: the cases shown when the listing left them there, unchanged).
    CaseListing settleDuplicates(CaseListing listing, std::vector<CaseEntry> *shown);
    std::atomic<bool> m_numbersUnsettled{false};
    // The folder and number a case was renumbered into from `folder` and `caseNumber`, by
    // what its case.json says; with `record`, only that case (when and for whom made).
    std::optional<std::pair<QString, std::string>> renumberedFolder(const QString &folder, const std::string &caseNumber,
                                                                    const CaseRecord *record);
    // The folder that holds this case: its number and, when known, its createdAt.
    std::optional<QString> folderOfCase(const CaseRecord &record);
    quint64 m_listingGeneration = 0; // of the listing m_caseCache describes
    quint64 m_caseCacheVersion = 1; // changes with every change of m_caseCache
    std::mutex m_copyLookMutex;
    QHash<QString, FileSignature> m_copyLookFolders; // case folder → its signature at the last look
    std::atomic<qint64> m_caseFilesParsed{0};
    std::vector<ConflictCopy> findCaseConflictCopies(bool onlyChanged, const QStringList &folders,
                                                     const std::function<std::optional<FileSignature>(qsizetype)> &signatureOf);
    void addCaseConflictCopies(const QString &folder, std::vector<ConflictCopy> &found);
    qint64 lookNowMs() const;
    const Clock *m_lookClock = nullptr;
    LookIntervals m_lookIntervals;
    std::atomic<bool> m_fullLookAsked{false};
    std::atomic<qint64> m_lastFullLookMs{0}; // on the look clock
    std::function<qint64()> m_fileClockNs;
};

} // namespace corvane
