// The cases of the data folder: listing, finding, saving and their files.
#include "storage/data_folder_repository.h"

#include "model/utf8.h"
#include "storage/repository_io.h"

#include <QRegularExpression>

#include <algorithm>

namespace corvane {

using namespace repository_io;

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

} // namespace corvane
