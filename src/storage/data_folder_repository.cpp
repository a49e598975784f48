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

// A case number becomes one folder name; anything that would make it a path is refused.
void checkCaseNumber(const std::string &caseNumber)
{
    const QString text = qs(caseNumber);
    if (text.isEmpty() || text == u"." || text == u".." || text.contains(u'/')
        || text.contains(u'\\'))
        throw StorageError(QStringLiteral("不合法的路徑：") + text, StorageErrorCode::InvalidPath);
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

QString cleanCaseFileName(const QString &name)
{
    QString cleaned;
    bool inRun = false;
    for (QChar c : name) {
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
    return cleaned;
}

QString numberedCandidate(const QString &cleaned, int n)
{
    const qsizetype dot = cleaned.lastIndexOf(u'.');
    if (dot > 0)
        return cleaned.left(dot) + u'_' + QString::number(n) + cleaned.mid(dot);
    return cleaned + u'_' + QString::number(n);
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

Settings DataFolderRepository::initialize(const std::string &companyName, Time time)
{
    if (isInitialized())
        conflict(QStringLiteral("此資料夾已經初始化過"));
    const std::string at = time ? *time : nowTimestamp();
    Settings settings;
    settings.companyName = companyName;
    settings.createdAt = at;
    settings.updatedAt = at;
    writeRecordFile(*m_storage, kSettingsFile, settings);
    CustomerEnvelope customers;
    customers.updatedAt = at;
    writeRecordFile(*m_storage, kCustomersFile, customers);
    OrderLibraryEnvelope library;
    library.updatedAt = at;
    writeRecordFile(*m_storage, kOrderLibraryFile, library);
    m_storage->mkdir(kCasesFolder);
    return settings;
}

Settings DataFolderRepository::saveSettings(const Settings &settings, Time time)
{
    const auto stored = loadSettings();
    if (stored && stored->updatedAt != settings.updatedAt)
        conflict(QStringLiteral("設定已被其他裝置修改，請重新載入"));
    Settings saved = settings;
    saved.updatedAt = stampAfter(stored ? stored->updatedAt : std::string(), time);
    writeRecordFile(*m_storage, kSettingsFile, saved);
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

template <typename Envelope, typename Item>
Envelope saveListFile(FolderStorage &storage, std::vector<Item> items,
                      const std::string &startedFrom, const std::optional<std::string> &time)
{
    using F = ListFile<Envelope>;
    Envelope envelope = loadListFile<Envelope>(storage);
    if (envelope.updatedAt != startedFrom)
        conflict(F::conflictText());
    envelope.schemaVersion = 1;
    envelope.*F::list = std::move(items);
    envelope.updatedAt = stampAfter(envelope.updatedAt, time);
    writeRecordFile(storage, F::path(), envelope);
    return envelope;
}

// Re-reads the file just before writing, so entries changed elsewhere stay as they are.
// With `startedFrom`, the entry itself must still be the version the caller edited.
template <typename Envelope, typename Item>
Item upsertIntoListFile(FolderStorage &storage, Item item, const std::optional<std::string> &time,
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
    saveListFile<Envelope>(storage, std::move(list), envelope.updatedAt, item.updatedAt);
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
    return saveListFile<CustomerEnvelope>(*m_storage, std::move(customers), startedFrom, time);
}

Customer DataFolderRepository::upsertCustomer(Customer customer, Time time,
                                              const std::optional<std::string> &startedFrom)
{
    return upsertIntoListFile<CustomerEnvelope>(*m_storage, std::move(customer), time, startedFrom);
}

OrderLibraryEnvelope DataFolderRepository::loadOrderLibrary()
{
    return loadListFile<OrderLibraryEnvelope>(*m_storage);
}

OrderLibraryEnvelope DataFolderRepository::saveOrderLibrary(std::vector<OrderLibraryItem> items,
                                                            const std::string &startedFrom, Time time)
{
    return saveListFile<OrderLibraryEnvelope>(*m_storage, std::move(items), startedFrom, time);
}

OrderLibraryItem DataFolderRepository::upsertOrderLibraryItem(OrderLibraryItem item, Time time,
                                                              const std::optional<std::string> &startedFrom)
{
    return upsertIntoListFile<OrderLibraryEnvelope>(*m_storage, std::move(item), time, startedFrom);
}

OrderLibraryEnvelope DataFolderRepository::deleteOrderLibraryItem(const std::string &id, Time time)
{
    OrderLibraryEnvelope envelope = loadOrderLibrary();
    std::erase_if(envelope.items, [&](const OrderLibraryItem &item) { return item.id == id; });
    return saveOrderLibrary(std::move(envelope.items), envelope.updatedAt, time);
}

// --- cases ---

std::vector<CaseEntry> DataFolderRepository::listCases()
{
    std::vector<CaseEntry> entries;
    const QStringList folders = m_storage->listDirs(kCasesFolder);
    entries.reserve(static_cast<size_t>(folders.size()));
    for (const QString &folder : folders) {
        auto json = readJsonFile(*m_storage, casePath(folder, kCaseFile), folder + u'/' + kCaseFile);
        if (json)
            entries.push_back({folder, recordFromJson<CaseRecord>(std::move(*json))});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const CaseEntry &a, const CaseEntry &b) {
        return a.record.updatedAt > b.record.updatedAt;
    });
    return entries;
}

std::optional<QString> DataFolderRepository::findCaseFolder(const std::string &caseNumber)
{
    const QString number = qs(caseNumber);
    const QString withName = number + u'_';
    for (const QString &folder : m_storage->listDirs(kCasesFolder))
        if (folder == number || folder.startsWith(withName))
            return folder;
    return std::nullopt;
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
    static const QRegularExpression sequence(QStringLiteral("-([0-9]{4})\\z"));
    int largest = 0;
    for (const QString &folder : m_storage->listDirs(kCasesFolder)) {
        const auto match = sequence.match(folder.section(u'_', 0, 0));
        if (match.hasMatch())
            largest = std::max(largest, match.captured(1).toInt());
    }
    return formatCaseNumber(prefix, date ? *date : QDate::currentDate(), largest + 1);
}

CaseEntry DataFolderRepository::saveCase(CaseRecord record, const std::string &customerName,
                                         const std::optional<std::string> &startedFrom, Time time)
{
    checkCaseNumber(record.id);
    const auto existing = loadCase(record.id);
    if (existing && startedFrom && existing->record.updatedAt != *startedFrom)
        conflict(QStringLiteral("案件 %1 已被其他裝置修改，請重新載入後再存").arg(qs(record.id)));
    if (existing && !startedFrom)
        conflict(QStringLiteral("案號 %1 已存在").arg(qs(record.id)));
    const QString folder = existing ? existing->folder : caseFolderName(record.id, customerName);
    record.updatedAt = stampAfter(existing ? existing->record.updatedAt : std::string(), time);
    writeRecordFile(*m_storage, casePath(folder, kCaseFile), record);
    return {folder, std::move(record)};
}

CaseEntry DataFolderRepository::createCase(CaseRecord record, const std::string &customerName,
                                           CaseFolderIndex &index, Time time)
{
    checkCaseNumber(record.id);
    if (index.find(record.id))
        conflict(QStringLiteral("案號 %1 已存在").arg(qs(record.id)));
    const QString folder = caseFolderName(record.id, customerName);
    record.updatedAt = stampAfter(std::string(), time);
    writeRecordFile(*m_storage, casePath(folder, kCaseFile), record);
    index.add(folder);
    return {folder, std::move(record)};
}

void DataFolderRepository::deleteCase(const std::string &caseNumber)
{
    if (const auto folder = findCaseFolder(caseNumber))
        m_storage->remove(kCasesFolder + u'/' + *folder);
}

QString DataFolderRepository::casePath(const QString &folder, const QString &path)
{
    return kCasesFolder + u'/' + folder + u'/' + path;
}

QString DataFolderRepository::writeCaseFile(const QString &folder, const QString &area,
                                            const QString &name, const QByteArray &bytes)
{
    const QString cleaned = cleanCaseFileName(name);
    const QStringList taken = m_storage->listFiles(casePath(folder, area));
    QString candidate = cleaned;
    // Case-blind: on Windows and macOS "Photo.jpg" and "photo.jpg" are one file.
    for (int n = 2; taken.contains(candidate, Qt::CaseInsensitive); ++n)
        candidate = numberedCandidate(cleaned, n);
    const QString relative = area + u'/' + candidate;
    m_storage->writeBytes(casePath(folder, relative), bytes);
    return relative;
}

std::optional<QByteArray> DataFolderRepository::readCaseFile(const QString &folder, const QString &path)
{
    return m_storage->readBytes(casePath(folder, path));
}

void DataFolderRepository::removeCaseFile(const QString &folder, const QString &path)
{
    m_storage->remove(casePath(folder, path));
}

} // namespace corvane
