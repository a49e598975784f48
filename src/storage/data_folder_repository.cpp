/*
 * Keeps a folder's settings, customer list and order library as JSON files that several computers
 * may write to. Saves run under the folder's write lock and first check that settings.json is
 * there; then they read the stored file again and give the new version a later stamp. That stamp,
 * updatedAt, serves as the version: whole-file saves are refused with a Conflict error when the
 * stored one is not the one the caller started from. The same test goes along with the write as a
 * callback, for a change that arrives in between. Helpers ending in "Locked" take no lock
 * themselves, so the public methods wrap them.
 */
#include "storage/data_folder_repository.h"

#include "model/utf8.h"
#include "storage/repository_io.h"

#include <QRegularExpression>
#include <QThread>

#include <algorithm>

namespace corvane {

namespace repository_io {

// Never returns: callers put it behind a test with no return of their own, and what follows relies
// on that test having passed.
void conflict(const QString &message)
{
    throw StorageError(message, StorageErrorCode::Conflict);
}

std::string stampAfter(const std::string &stored, const std::optional<std::string> &time)
{
    const std::string now = time ? *time : nowTimestamp();
    // The stamps are compared as text, which follows time only while both have the same format. An
    // empty stored stamp means there is no earlier version to pass.
    if (stored.empty() || now > stored)
        return now;
    const QDateTime previous = QDateTime::fromString(QString::fromStdString(stored), Qt::ISODateWithMs);
    // A stored stamp that cannot be parsed has no next millisecond, so the current time is used
    // even though it sorts earlier as text.
    if (!previous.isValid())
        return now;
    return formatTimestamp(previous.addMSecs(1));
}

std::optional<Json> readJsonFile(FolderStorage &storage, const QString &path,
                                 const QString &displayName)
{
    // At most two reads: attempt 0 may wait and go round again, attempt 1 rethrows. The size limit
    // applies to both.
    for (int attempt = 0;; ++attempt) {
        const auto bytes = storage.readBytes(path);
        // A missing file is an empty result, not an error; too large or unparsable ones throw.
        if (!bytes)
            return std::nullopt;
        // A file this large is no record of ours; reading it would stall the program.
        if (bytes->size() > kMaxRecordFileBytes)
            throw StorageError(displayName + QStringLiteral(" 檔案過大（超過 64 MB），可能已損壞，未讀取"));
        try {
            return parseStoredJson(std::string_view(bytes->constData(), static_cast<size_t>(bytes->size())),
                                   displayName);
        } catch (const StorageError &) {
            // A file replaced through another mount just now may read cut short at its old
            // size until the mount looks again: once more after that, then it is broken.
            const int wait = storage.staleSizeMs();
            // With no stale-size delay a second read would give nothing new, so the parse error
            // goes out at once.
            if (wait <= 0 || attempt >= 1)
                throw;
            QThread::msleep(static_cast<unsigned long>(wait));
        }
    }
}

} // namespace repository_io

using namespace repository_io;

Json parseStoredJson(std::string_view text, const QString &displayName)
{
    // Both kinds of parse failure, and JSON whose top level is not an object, fall through to the
    // one error below. A file holding just [] is therefore refused although it is valid JSON.
    try {
        Json value = parseJson(text);
        if (value.is_object())
            return value;
    } catch (const nlohmann::json::exception &) {
    } catch (const JsonTooDeep &) {
    }
    throw StorageError(displayName + QStringLiteral(" 不是合法的 JSON，可能是同步到一半或被手動改壞"));
}

CaseFolderIndex::CaseFolderIndex(FolderStorage &storage)
{
    // The folders are taken once; those made later are found only if they are passed to add().
    for (const QString &folder : storage.listDirs(kCasesFolder))
        m_folders.insert(folder);
}

std::optional<QString> CaseFolderIndex::find(const std::string &caseNumber) const
{
    const QString number = qs(caseNumber);
    // In the sorted set the names starting with the number stand together from lower_bound on. For
    // A-0001 the scan passes over A-00012_X, whose next character is a digit, and goes on to
    // A-0001_Bob. The size test comes first so that at() is not asked for a character past the
    // end.
    for (auto it = m_folders.lower_bound(number); it != m_folders.end() && it->startsWith(number); ++it)
        if (it->size() == number.size() || it->at(number.size()) == u'_')
            return *it;
    return std::nullopt;
}

DataFolderRepository::DataFolderRepository(std::shared_ptr<FolderStorage> storage)
    : m_storage(std::move(storage))
{
}

// --- settings ---

bool DataFolderRepository::isInitialized()
{
    return m_storage->exists(kSettingsFile);
}

std::optional<Settings> DataFolderRepository::loadSettings()
{
    bool found = false;
    Settings settings = readRecordFile<Settings>(*m_storage, kSettingsFile, kSettingsFile, &found);
    // The read gives a Settings object even when there is no file, so only the flag tells a
    // missing file from stored settings.
    if (!found)
        return std::nullopt;
    return settings;
}

// Call this before the version test: a missing file has no version to conflict with, so a save
// could otherwise pass and write new files into the bare mount point.
void DataFolderRepository::requireOpenFolder()
{
    // An unmounted drive leaves its empty mount point: the folder is there, its files not.
    if (!m_storage->exists(kSettingsFile))
        throw StorageError(kFolderGone);
}

Settings DataFolderRepository::initialize(const std::string &companyName, Time time)
{
    Settings settings;
    m_storage->withWriteLock([&] {
        // A folder where an earlier attempt stopped before the settings were written still passes
        // here; its customer and library files are then written anew.
        if (isInitialized())
            conflict(QStringLiteral("此資料夾已經初始化過"));
        const std::string at = time ? *time : nowTimestamp();
        settings.companyName = companyName;
        settings.createdAt = at;
        settings.updatedAt = at;
        CustomerEnvelope customers;
        customers.updatedAt = at;
        writeRecordFile(*m_storage, kCustomersFile, customers);
        OrderLibraryEnvelope library;
        library.updatedAt = at;
        writeRecordFile(*m_storage, kOrderLibraryFile, library);
        m_storage->mkdir(kCasesFolder);
        // Last: only a folder with all its files counts as initialised.
        writeRecordFileIfUnchanged(*m_storage, kSettingsFile, settings, [&] {
            if (isInitialized())
                conflict(QStringLiteral("此資料夾已經初始化過"));
        });
    });
    return settings;
}

QString DataFolderRepository::logoFileName()
{
    return QStringLiteral("logo.png");
}

namespace {

// Call with the folder's write lock held; `afterCheck` runs once the stored version is
// known to be the one the save started from.
Settings saveSettingsLocked(DataFolderRepository &repo, const Settings &settings, const std::optional<std::string> &time,
                            const std::function<void()> &afterCheck = {})
{
    // Without a stored file there is nothing to conflict with, and the settings are saved as
    // given.
    const auto stored = repo.loadSettings();
    if (stored && stored->updatedAt != settings.updatedAt)
        conflict(QStringLiteral("設定已被其他裝置修改，請重新載入"));
    Settings saved = settings;
    saved.updatedAt = stampAfter(stored ? stored->updatedAt : std::string(), time);
    if (afterCheck)
        afterCheck();
    // Compares with settings.updatedAt, the version started from; saved.updatedAt already holds
    // the new stamp and would not match.
    writeRecordFileIfUnchanged(repo.storage(), kSettingsFile, saved, [&] {
        const auto now = repo.loadSettings();
        if (now && now->updatedAt != settings.updatedAt)
            conflict(QStringLiteral("設定已被其他裝置修改，請重新載入"));
    });
    return saved;
}

} // namespace

// The result carries the new updatedAt. The caller must go on from it, as a further save with the
// old stamp is refused.
Settings DataFolderRepository::saveSettings(const Settings &settings, Time time)
{
    Settings saved;
    m_storage->withWriteLock([&] {
        requireOpenFolder();
        saved = saveSettingsLocked(*this, settings, time);
    });
    return saved;
}

Settings DataFolderRepository::saveSettingsWithLogo(Settings settings, const std::optional<QByteArray> &png, Time time)
{
    const QString logo = logoFileName();
    // The path follows from the picture alone; whatever logoPath the caller passed is overwritten.
    if (png)
        settings.logoPath = u8s(logo);
    else
        settings.logoPath.reset();
    Settings saved;
    m_storage->withWriteLock([&] {
        requireOpenFolder();
        std::optional<QByteArray> before;
        bool replaced = false;
        try {
            saved = saveSettingsLocked(*this, settings, time, [&] {
                // The old logo is read before the flag is set: if this read fails, nothing was
                // touched and nothing is put back. The flag goes up before the write, so a write
                // that fails halfway is undone too.
                before = m_storage->readBytes(logo);
                replaced = true;
                if (png)
                    m_storage->writeBytes(logo, *png);
                else
                    m_storage->remove(logo);
            });
        } catch (...) {
            // The settings stay as they were, and so does the logo they name.
            if (replaced) {
                // A failure while putting the logo back is swallowed, so that the caller gets the
                // error that stopped the save. No earlier bytes means there was no logo, and the
                // new one is removed.
                try {
                    if (before)
                        m_storage->writeBytes(logo, *before);
                    else
                        m_storage->remove(logo);
                } catch (const std::exception &) {
                }
            }
            throw;
        }
    });
    return saved;
}

// --- customers and the order library ---

namespace {

// The two list files share one form: a list, its envelope and the conflict test.
template <typename Envelope> struct ListFile;
template <> struct ListFile<CustomerEnvelope> {
    // A pointer to the member holding the list, so the templates below reach it as
    // envelope.*F::list whatever its name.
    static constexpr auto list = &CustomerEnvelope::customers;
    static QString path() { return kCustomersFile; }
    static QString conflictText() { return QStringLiteral("客戶資料已被其他裝置修改，請重新載入"); }
    static QString itemConflictText(const Customer &c)
    {
        return QStringLiteral("客戶 %1 已被其他裝置修改，請重新載入後再存").arg(qs(c.name));
    }
};
template <> struct ListFile<OrderLibraryEnvelope> {
    static constexpr auto list = &OrderLibraryEnvelope::items;
    static QString path() { return kOrderLibraryFile; }
    static QString conflictText() { return QStringLiteral("下單資料庫已被其他裝置修改，請重新載入"); }
    static QString itemConflictText(const OrderLibraryItem &item)
    {
        return QStringLiteral("品項 %1 已被其他裝置修改，請重新載入後再存").arg(qs(item.productName));
    }
};

template <typename Envelope> Envelope loadListFile(FolderStorage &storage)
{
    using F = ListFile<Envelope>;
    bool found = false;
    auto envelope = readRecordFile<Envelope>(storage, F::path(), F::path(), &found);
    // A caller who loaded a missing file thus starts from an empty stamp, which matches again at
    // saving unless somebody has written a stamped file meanwhile.
    if (!found)
        envelope.updatedAt.clear(); // earlier than every timestamp
    return envelope;
}

// Call with the folder's write lock held.
template <typename Envelope, typename Item>
Envelope saveListFileLocked(FolderStorage &storage, std::vector<Item> items,
                            const std::string &startedFrom, const std::optional<std::string> &time)
{
    using F = ListFile<Envelope>;
    // Starting from the stored envelope keeps its other fields; only the version number, list and
    // stamp are replaced.
    Envelope envelope = loadListFile<Envelope>(storage);
    if (envelope.updatedAt != startedFrom)
        conflict(F::conflictText());
    envelope.schemaVersion = 1;
    envelope.*F::list = std::move(items);
    envelope.updatedAt = stampAfter(envelope.updatedAt, time);
    writeRecordFileIfUnchanged(storage, F::path(), envelope, [&] {
        if (loadListFile<Envelope>(storage).updatedAt != startedFrom)
            conflict(F::conflictText());
    });
    return envelope;
}

// Re-reads the file just before writing, so entries changed elsewhere stay as they are.
// With `startedFrom`, the entry itself must still be the version the caller edited.
// Call with the folder's write lock held.
template <typename Envelope, typename Item>
Item upsertIntoListFileLocked(FolderStorage &storage, Item item, const std::optional<std::string> &time,
                              const std::optional<std::string> &startedFrom)
{
    using F = ListFile<Envelope>;
    Envelope envelope = loadListFile<Envelope>(storage);
    auto &list = envelope.*F::list;
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const Item &existing) { return existing.id == item.id; });
    // Only an entry still in the list is tested. One whose id is not found is appended, even when
    // `startedFrom` is given.
    if (it != list.end() && startedFrom && it->updatedAt != *startedFrom)
        conflict(F::itemConflictText(item));
    // Stamped after the whole file, not just the entry. Passed on as the time below, it is already
    // later than the file's stamp and is taken unchanged, so entry and file end up with the same
    // one.
    item.updatedAt = stampAfter(envelope.updatedAt, time);
    if (it != list.end())
        *it = item;
    else
        list.push_back(item);
    saveListFileLocked<Envelope>(storage, std::move(list), envelope.updatedAt, item.updatedAt);
    return item;
}

} // namespace

CustomerEnvelope DataFolderRepository::loadCustomers()
{
    return loadListFile<CustomerEnvelope>(*m_storage);
}

// Replaces the whole list, so any change to the file since `startedFrom` refuses it, whichever
// customer it concerned. upsertCustomer conflicts only over its own entry.
CustomerEnvelope DataFolderRepository::saveCustomers(std::vector<Customer> customers,
                                                     const std::string &startedFrom, Time time)
{
    CustomerEnvelope saved;
    m_storage->withWriteLock([&] {
        requireOpenFolder();
        saved = saveListFileLocked<CustomerEnvelope>(*m_storage, std::move(customers), startedFrom, time);
    });
    return saved;
}

Customer DataFolderRepository::upsertCustomer(Customer customer, Time time,
                                              const std::optional<std::string> &startedFrom)
{
    Customer saved;
    m_storage->withWriteLock([&] {
        requireOpenFolder();
        saved = upsertIntoListFileLocked<CustomerEnvelope>(*m_storage, std::move(customer), time, startedFrom);
    });
    return saved;
}

OrderLibraryEnvelope DataFolderRepository::loadOrderLibrary()
{
    return loadListFile<OrderLibraryEnvelope>(*m_storage);
}

OrderLibraryEnvelope DataFolderRepository::saveOrderLibrary(std::vector<OrderLibraryItem> items,
                                                            const std::string &startedFrom, Time time)
{
    OrderLibraryEnvelope saved;
    m_storage->withWriteLock([&] {
        requireOpenFolder();
        saved = saveListFileLocked<OrderLibraryEnvelope>(*m_storage, std::move(items), startedFrom, time);
    });
    return saved;
}

OrderLibraryItem DataFolderRepository::upsertOrderLibraryItem(OrderLibraryItem item, Time time,
                                                              const std::optional<std::string> &startedFrom)
{
    OrderLibraryItem saved;
    m_storage->withWriteLock([&] {
        requireOpenFolder();
        saved = upsertIntoListFileLocked<OrderLibraryEnvelope>(*m_storage, std::move(item), time, startedFrom);
    });
    return saved;
}

OrderLibraryEnvelope DataFolderRepository::deleteOrderLibraryItem(const std::string &id, Time time)
{
    OrderLibraryEnvelope saved;
    m_storage->withWriteLock([&] {
        requireOpenFolder();
        OrderLibraryEnvelope envelope = loadOrderLibrary();
        // An unknown id removes nothing, yet the file is still written with a new stamp. The
        // version passed on is the one just read, so an entry edited elsewhere before that is
        // deleted as well.
        std::erase_if(envelope.items, [&](const OrderLibraryItem &item) { return item.id == id; });
        saved = saveListFileLocked<OrderLibraryEnvelope>(*m_storage, std::move(envelope.items), envelope.updatedAt, time);
    });
    return saved;
}

} // namespace corvane
