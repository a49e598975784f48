#include "storage/data_folder_repository.h"

#include "model/utf8.h"

#include <QRegularExpression>

#include <algorithm>

namespace corvane {

namespace {

const QString kSettingsFile = QStringLiteral("settings.json");
const QString kCustomersFile = QStringLiteral("customers.json");
const QString kOrderLibraryFile = QStringLiteral("order-library.json");
const QString kCasesFolder = QStringLiteral("cases");
const QString kCaseFile = QStringLiteral("case.json");

[[noreturn]] void conflict(const QString &message)
{
    throw StorageError(message, StorageErrorCode::Conflict);
}

// Clocks of computers sharing a folder disagree: a save is stamped after the version it
// replaces, so versions only move forward whatever the local clock says.
std::string stampAfter(const std::string &stored, const std::optional<std::string> &time)
{
    const std::string now = time ? *time : nowTimestamp();
    if (stored.empty() || now > stored)
        return now;
    const QDateTime previous = QDateTime::fromString(QString::fromStdString(stored), Qt::ISODateWithMs);
    if (!previous.isValid())
        return now;
    return formatTimestamp(previous.addMSecs(1));
}

// Read as bytes: a half-synchronised file full of stray bytes is damaged JSON to the
// user, not an encoding error.
std::optional<Json> readJsonFile(FolderStorage &storage, const QString &path,
                                 const QString &displayName)
{
    const auto bytes = storage.readBytes(path);
    if (!bytes)
        return std::nullopt;
    // A file this large is no record of ours; reading it would stall the program.
    if (bytes->size() > kMaxRecordFileBytes)
        throw StorageError(displayName + QStringLiteral(" 檔案過大（超過 64 MB），可能已損壞，未讀取"));
    return parseStoredJson(std::string_view(bytes->constData(), static_cast<size_t>(bytes->size())),
                           displayName);
}

template <typename R> R readRecordFile(FolderStorage &storage, const QString &path,
                                       const QString &displayName, bool *found = nullptr)
{
    auto json = readJsonFile(storage, path, displayName);
    if (found)
        *found = json.has_value();
    if (!json)
        return R{};
    return recordFromJson<R>(std::move(*json));
}

template <typename R> void writeRecordFile(FolderStorage &storage, const QString &path, const R &record)
{
    storage.writeText(path, serializeRecord(recordToJson(record)));
}

// The save's last look, under the folder's write lock: the stored version must still be
// the one the save started from.
template <typename R>
void writeRecordFileIfUnchanged(FolderStorage &storage, const QString &path, const R &record,
                                const std::function<void()> &stillUnchanged)
{
    storage.writeTextChecked(path, serializeRecord(recordToJson(record)), stillUnchanged);
}

const QString kFolderGone = QStringLiteral("找不到資料夾，可能已被移動、刪除或尚未連線");

// A case number becomes one folder name; anything that would make it a path is refused.
void checkCaseNumber(const std::string &caseNumber)
{
    const QString text = qs(caseNumber);
    // A control character (a line feed, say) would end up in a folder name and in
    // calendar files.
    const bool control = std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    if (text.isEmpty() || text == u"." || text == u".." || text.contains(u'/') || text.contains(u'\\') || control) {
        QString shown = text;
        for (QChar &c : shown)
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                c = QChar(0xFFFD);
        throw StorageError(QStringLiteral("不合法的路徑：") + shown, StorageErrorCode::InvalidPath);
    }
}

bool isFileSystemSpecial(QChar c)
{
    switch (c.unicode()) {
    case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
        return true;
    default:
        return false;
    }
}

// Cuts after `length` UTF-16 units without splitting a surrogate pair.
QString leftWhole(const QString &text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    if (length > 0 && text[length - 1].isHighSurrogate())
        --length;
    return text.left(length);
}

// Windows refuses these as names whatever their extension ("con.txt", "LPT1.jpg"); a
// folder written on Linux must still open there.
bool isWindowsReservedStem(QString stem)
{
    while (stem.endsWith(u' '))
        stem.chop(1);
    stem = stem.toUpper();
    if (stem == u"CON" || stem == u"PRN" || stem == u"AUX" || stem == u"NUL")
        return true;
    if (stem.size() != 4 || !(stem.startsWith(QStringLiteral("COM")) || stem.startsWith(QStringLiteral("LPT"))))
        return false;
    const QChar digit = stem[3];
    return (digit >= u'1' && digit <= u'9') || digit == QChar(0xB9) || digit == QChar(0xB2) || digit == QChar(0xB3);
}

QString cleanCaseFileName(const QString &name)
{
    QString cleaned;
    bool inRun = false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        QChar c = name[i];
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            cleaned += c;
            cleaned += name[++i];
            inRun = false;
            continue;
        }
        // A lone surrogate has no form on disk: store (and report) the replacement sign.
        if (c.isSurrogate())
            c = QChar(QChar::ReplacementCharacter);
        if (isFileSystemSpecial(c) || c.unicode() < 0x20) {
            if (!inRun)
                cleaned += u'_';
            inRun = true;
        } else {
            cleaned += c;
            inRun = false;
        }
    }
    // A leading dot would hide the file from listings, and so from the check below that
    // keeps an existing file from being replaced.
    for (qsizetype i = 0; i < cleaned.size() && cleaned[i] == u'.'; ++i)
        cleaned[i] = u'_';
    if (cleaned.trimmed().isEmpty())
        cleaned = QStringLiteral("檔案");
    // Windows drops a trailing dot or space, and then finds another file than the one named.
    for (qsizetype i = cleaned.size() - 1; i >= 0 && (cleaned[i] == u'.' || cleaned[i] == u' '); --i)
        cleaned[i] = u'_';
    const qsizetype dot = cleaned.indexOf(u'.');
    if (isWindowsReservedStem(cleaned.left(dot < 0 ? cleaned.size() : dot)))
        cleaned.insert(dot < 0 ? cleaned.size() : dot, u'_');
    return cleaned;
}

// The longest stored name in UTF-8 bytes: the hidden temporary name its write goes
// through ("." + name + ".tmp-" + a process id of up to 10 digits + "-" + 8 hex digits)
// must fit the 255 bytes a file name may have.
constexpr qsizetype kMaxStoredNameBytes = 255 - 25;

// `cleaned` with `suffix` ("_2") before its extension, the stem shortened by whole
// characters until the name fits.
QString fittedCandidate(const QString &cleaned, const QString &suffix)
{
    qsizetype dot = cleaned.lastIndexOf(u'.');
    // An "extension" longer than any real one is part of the name.
    if (dot <= 0 || cleaned.size() - dot > 16)
        dot = cleaned.size();
    QString stem = cleaned.left(dot);
    const QString tail = suffix + cleaned.mid(dot);
    const auto bytes = [](const QString &text) { return text.toUtf8().size(); };
    const qsizetype room = kMaxStoredNameBytes - bytes(tail);
    while (!stem.isEmpty() && bytes(stem) > room) {
        const bool pair = stem.size() >= 2 && stem.back().isLowSurrogate() && stem[stem.size() - 2].isHighSurrogate();
        stem.chop(pair ? 2 : 1);
    }
    if (tail.isEmpty()) // the cut may leave what Windows would drop at the end
        while (stem.endsWith(u' ') || stem.endsWith(u'.'))
            stem.chop(1);
    if (stem.isEmpty())
        stem = QStringLiteral("檔案");
    return stem + tail;
}

} // namespace

std::string formatCaseNumber(const std::string &prefix, const QDate &date, int number)
{
    return prefix + "-" + date.toString(QStringLiteral("yyyyMMdd")).toStdString() + "-"
           + QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0')).toStdString();
}

QString caseFolderName(const std::string &caseNumber, const std::string &customerName)
{
    QString cleaned;
    for (QChar c : qs(customerName))
        if (!isFileSystemSpecial(c) && !c.isSpace())
            cleaned += c;
    cleaned = leftWhole(cleaned, 20);
    if (cleaned.isEmpty())
        return qs(caseNumber);
    return qs(caseNumber) + u'_' + cleaned;
}

Json parseStoredJson(std::string_view text, const QString &displayName)
{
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
    for (const QString &folder : storage.listDirs(kCasesFolder))
        m_folders.insert(folder);
}

std::optional<QString> CaseFolderIndex::find(const std::string &caseNumber) const
{
    const QString number = qs(caseNumber);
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
    if (!found)
        return std::nullopt;
    return settings;
}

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
    const auto stored = repo.loadSettings();
    if (stored && stored->updatedAt != settings.updatedAt)
        conflict(QStringLiteral("設定已被其他裝置修改，請重新載入"));
    Settings saved = settings;
    saved.updatedAt = stampAfter(stored ? stored->updatedAt : std::string(), time);
    if (afterCheck)
        afterCheck();
    writeRecordFileIfUnchanged(repo.storage(), kSettingsFile, saved, [&] {
        const auto now = repo.loadSettings();
        if (now && now->updatedAt != settings.updatedAt)
            conflict(QStringLiteral("設定已被其他裝置修改，請重新載入"));
    });
    return saved;
}

} // namespace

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
    if (it != list.end() && startedFrom && it->updatedAt != *startedFrom)
        conflict(F::itemConflictText(item));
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
        std::erase_if(envelope.items, [&](const OrderLibraryItem &item) { return item.id == id; });
        saved = saveListFileLocked<OrderLibraryEnvelope>(*m_storage, std::move(envelope.items), envelope.updatedAt, time);
    });
    return saved;
}

// --- cases ---

CaseListing DataFolderRepository::listCasesWithDamage()
{
    CaseListing listing;
    const QStringList folders = m_storage->listDirs(kCasesFolder);
    listing.cases.reserve(static_cast<size_t>(folders.size()));
    for (const QString &folder : folders) {
        // One half-synchronised file must not keep every other case out of reach.
        try {
            auto json = readJsonFile(*m_storage, casePath(folder, kCaseFile), folder + u'/' + kCaseFile);
            if (json)
                listing.cases.push_back({folder, recordFromJson<CaseRecord>(std::move(*json))});
        } catch (const StorageError &e) {
            if (e.code() == StorageErrorCode::Conflict)
                throw;
            listing.damaged.push_back({folder, e.message()});
        }
    }
    std::stable_sort(listing.cases.begin(), listing.cases.end(), [](const CaseEntry &a, const CaseEntry &b) {
        return a.record.updatedAt > b.record.updatedAt;
    });
    return listing;
}

std::vector<CaseEntry> DataFolderRepository::listCases()
{
    return listCasesWithDamage().cases;
}

std::optional<QString> DataFolderRepository::findCaseFolder(const std::string &caseNumber)
{
    const QString number = qs(caseNumber);
    const QString withName = number + u'_';
    QStringList candidates;
    for (const QString &folder : m_storage->listDirs(kCasesFolder)) {
        if (folder == number)
            return folder; // the number alone is always its own
        if (folder.startsWith(withName))
            candidates << folder;
    }
    // "A_B" is case A of customer B, or case "A_B" itself: the file says whose it is.
    std::optional<QString> unreadable;
    for (const QString &folder : candidates) {
        try {
            const auto json = readJsonFile(*m_storage, casePath(folder, kCaseFile), folder + u'/' + kCaseFile);
            if (json && json->value("id", Json()) == caseNumber)
                return folder;
        } catch (const StorageError &) {
            // It may be this case's; answering with it keeps a second folder from being made.
            if (!unreadable)
                unreadable = folder;
        }
    }
    return unreadable;
}

std::optional<CaseEntry> DataFolderRepository::loadCase(const std::string &caseNumber)
{
    const auto folder = findCaseFolder(caseNumber);
    if (!folder)
        return std::nullopt;
    auto json = readJsonFile(*m_storage, casePath(*folder, kCaseFile), *folder + u'/' + kCaseFile);
    if (!json)
        return std::nullopt;
    return CaseEntry{*folder, recordFromJson<CaseRecord>(std::move(*json))};
}

std::string DataFolderRepository::nextCaseId(const std::string &prefix, std::optional<QDate> date)
{
    // Exactly four digits after the last dash: a fifth digit (after 9999) is not counted.
    // Damaged case folders count too: their numbers stay taken.
    static const QRegularExpression sequence(QStringLiteral("-([0-9]{4})\\z"));
    int largest = 0;
    for (const QString &folder : m_storage->listDirs(kCasesFolder)) {
        const auto match = sequence.match(folder.section(u'_', 0, 0));
        if (match.hasMatch())
            largest = std::max(largest, match.captured(1).toInt());
    }
    return formatCaseNumber(prefix, date ? *date : QDate::currentDate(), largest + 1);
}

namespace {

// A folder that a failed creation left empty would burn its case number.
void removeIfEmpty(FolderStorage &storage, const QString &folder)
{
    try {
        if (storage.listFiles(folder).isEmpty() && storage.listDirs(folder).isEmpty())
            storage.remove(folder);
    } catch (const std::exception &) {
    }
}

} // namespace

CaseEntry DataFolderRepository::saveCase(CaseRecord record, const std::string &customerName,
                                         const std::optional<std::string> &startedFrom, Time time)
{
    checkCaseNumber(record.id);
    CaseEntry saved;
    m_storage->withWriteLock([&] {
        requireOpenFolder();
        const auto existing = loadCase(record.id);
        const QString conflictText = QStringLiteral("案件 %1 已被其他裝置修改，請重新載入後再存").arg(qs(record.id));
        if (existing && startedFrom && existing->record.updatedAt != *startedFrom)
            conflict(conflictText);
        if (existing && !startedFrom)
            conflict(QStringLiteral("案號 %1 已存在").arg(qs(record.id)));
        const QString folder = existing ? existing->folder : caseFolderName(record.id, customerName);
        const QString path = casePath(folder, kCaseFile);
        const bool newFolder = !existing && !m_storage->exists(kCasesFolder + u'/' + folder);
        record.updatedAt = stampAfter(existing ? existing->record.updatedAt : std::string(), time);
        try {
            writeRecordFileIfUnchanged(*m_storage, path, record, [&] {
                // The stored version, read again just before it is replaced.
                const auto now = readJsonFile(*m_storage, path, folder + u'/' + kCaseFile);
                const std::string stored = now ? now->value("updatedAt", std::string()) : std::string();
                if (existing ? stored != existing->record.updatedAt : now.has_value())
                    conflict(existing ? conflictText : QStringLiteral("案號 %1 已存在").arg(qs(record.id)));
            });
        } catch (...) {
            if (newFolder)
                removeIfEmpty(*m_storage, kCasesFolder + u'/' + folder);
            throw;
        }
        saved = {folder, std::move(record)};
    });
    return saved;
}

CaseEntry DataFolderRepository::createCase(CaseRecord record, const std::string &customerName,
                                           CaseFolderIndex &index, Time time)
{
    checkCaseNumber(record.id);
    CaseEntry saved;
    m_storage->withWriteLock([&] {
        requireOpenFolder();
        if (index.find(record.id))
            conflict(QStringLiteral("案號 %1 已存在").arg(qs(record.id)));
        const QString folder = caseFolderName(record.id, customerName);
        record.updatedAt = stampAfter(std::string(), time);
        try {
            writeRecordFile(*m_storage, casePath(folder, kCaseFile), record);
        } catch (...) {
            removeIfEmpty(*m_storage, kCasesFolder + u'/' + folder);
            throw;
        }
        index.add(folder);
        saved = {folder, std::move(record)};
    });
    return saved;
}

void DataFolderRepository::deleteCase(const std::string &caseNumber)
{
    m_storage->withWriteLock([&] {
        requireOpenFolder();
        if (const auto folder = findCaseFolder(caseNumber))
            m_storage->remove(kCasesFolder + u'/' + *folder);
    });
}

QString DataFolderRepository::casePath(const QString &folder, const QString &path)
{
    return kCasesFolder + u'/' + folder + u'/' + path;
}

QString DataFolderRepository::writeCaseFile(const QString &folder, const QString &area,
                                            const QString &name, const QByteArray &bytes)
{
    requireOpenFolder();
    const QString cleaned = cleanCaseFileName(name);
    const QStringList taken = m_storage->listFiles(casePath(folder, area));
    // The listing only skips names known to be taken (case-blind: on Windows and macOS
    // "Photo.jpg" and "photo.jpg" are one file); the creation itself never replaces a
    // file, so another computer saving the same name meanwhile keeps its photo.
    for (int n = 1; n < 10000; ++n) {
        const QString candidate = fittedCandidate(cleaned, n == 1 ? QString() : u'_' + QString::number(n));
        if (taken.contains(candidate, Qt::CaseInsensitive))
            continue;
        const QString relative = area + u'/' + candidate;
        if (m_storage->createBytes(casePath(folder, relative), bytes))
            return relative;
    }
    throw StorageError(QStringLiteral("找不到可用的檔名：") + cleaned);
}

std::optional<QByteArray> DataFolderRepository::readCaseFile(const QString &folder, const QString &path)
{
    return m_storage->readBytes(casePath(folder, path));
}

void DataFolderRepository::removeCaseFile(const QString &folder, const QString &path)
{
    requireOpenFolder();
    // Records can be edited by hand or damaged: only a file directly in one of the
    // case's file areas may go, never a folder (the storage would remove it whole).
    const QStringList parts = path.split(u'/');
    const bool inArea = parts.size() == 2 && (parts[0] == u"photos" || parts[0] == u"attachments")
                        && !parts[1].isEmpty() && parts[1] != u"." && parts[1] != u".." && !parts[1].contains(u'\\');
    if (!inArea || m_storage->listDirs(casePath(folder, parts[0])).contains(parts[1], Qt::CaseInsensitive))
        throw StorageError(QStringLiteral("不合法的路徑：") + path, StorageErrorCode::InvalidPath);
    m_storage->remove(casePath(folder, path));
}

// --- cloud-drive conflict copies ---

bool isConflictCopyName(const QString &name, const QString &original)
{
    const qsizetype dot = original.lastIndexOf(u'.');
    const QString stem = original.left(dot);
    const QString ext = original.mid(dot);
    if (name == original || name.startsWith(u'.') || !name.endsWith(ext, Qt::CaseInsensitive))
        return false;
    const QString middle = name.mid(stem.size(), name.size() - stem.size() - ext.size());
    if (!name.startsWith(stem, Qt::CaseInsensitive) || middle.isEmpty())
        return false;
    // Dropbox and most others: "case (conflicted copy 2026-09-10).json", "case (1).json".
    if (middle.startsWith(QStringLiteral(" (")) && middle.endsWith(u')'))
        return true;
    // Syncthing: "case.sync-conflict-20260910-120000-ABCDEFG.json".
    if (middle.startsWith(QStringLiteral(".sync-conflict-")))
        return true;
    // OneDrive: "case-DESKTOP-AB12.json".
    return middle.startsWith(u'-') && middle.size() > 1;
}

std::vector<ConflictCopy> DataFolderRepository::findConflictCopies()
{
    std::vector<ConflictCopy> found;
    const QStringList top = m_storage->listTopFiles();
    for (const QString &original : {kSettingsFile, kCustomersFile, kOrderLibraryFile})
        for (const QString &name : top)
            if (isConflictCopyName(name, original))
                found.push_back({original, name});
    for (const QString &folder : m_storage->listDirs(kCasesFolder))
        for (const QString &name : m_storage->listFiles(kCasesFolder + u'/' + folder))
            if (isConflictCopyName(name, kCaseFile))
                found.push_back({casePath(folder, kCaseFile), casePath(folder, name)});
    return found;
}

std::optional<QByteArray> DataFolderRepository::readFile(const QString &path)
{
    return m_storage->readBytes(path);
}

QString DataFolderRepository::resolveConflict(const ConflictCopy &c, bool keepCopy, Time time)
{
    QString backup;
    m_storage->withWriteLock([&] {
        requireOpenFolder();
        const qsizetype cut = c.original.lastIndexOf(u'/');
        const QString folder = c.original.left(cut + 1);
        const QString stamp = QString::fromStdString(time ? *time : nowTimestamp()).remove(u':').remove(u'.');
        // The version set aside stays beside the other, hidden, under a name of its own.
        const QString setAside = keepCopy ? c.original : c.copy;
        const QString setAsideName = setAside.mid(cut + 1);
        for (int n = 1; backup.isEmpty(); ++n) {
            const QString candidate = folder + u'.' + setAsideName + QStringLiteral(".backup-") + stamp
                                      + (n > 1 ? u'-' + QString::number(n) : QString());
            if (m_storage->renameNew(setAside, candidate))
                backup = candidate;
        }
        if (keepCopy && !m_storage->renameNew(c.copy, c.original))
            conflict(QStringLiteral("%1 已被其他裝置修改，請重新載入").arg(c.original));
    });
    return backup;
}

} // namespace corvane
