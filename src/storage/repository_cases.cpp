// The cases of the data folder: finding, saving and their files (the listing and the look:
// repository_case_listing.cpp).
#include "storage/data_folder_repository.h"

#include "model/record_codec.h"
#include "model/utf8.h"
#include "platform/path_rules.h"
#include "storage/repository_io.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <string_view>

namespace corvane {

using namespace repository_io;

// --- cases ---

bool caseListedBefore(const CaseEntry &a, const CaseEntry &b)
{
    if (a.record->updatedAt != b.record->updatedAt)
        return a.record->updatedAt > b.record->updatedAt;
    return a.folder < b.folder;
}

namespace repository_io {

// The folder is named by the number, alone or followed by "_" and a customer part.
bool namedBy(const QString &folder, const QString &number)
{
    return folder == number || (folder.size() > number.size() && folder.startsWith(number)
                                && folder.at(number.size()) == u'_');
}

// Whether a stored case.json is this case: its number and, for a record that knows it,
// when and for whom it was made (two computers can give one number to two cases).
bool holdsCase(const Json &stored, const CaseRecord &record)
{
    return stored.value("id", Json()) == record.id
           && (record.createdAt.empty()
               || (stored.value("createdAt", Json()) == record.createdAt
                   && stored.value("customerId", Json()) == record.customerId));
}

// Exactly four digits after the last dash: a fifth digit (after 9999) is not counted.
int largestSequence(const QStringList &folders)
{
    static const QRegularExpression sequence(QStringLiteral("-([0-9]{4})\\z"));
    int largest = 0;
    for (const QString &folder : folders) {
        const auto match = sequence.match(folder.section(u'_', 0, 0));
        if (match.hasMatch())
            largest = std::max(largest, match.captured(1).toInt());
    }
    return largest;
}

} // namespace repository_io


void DataFolderRepository::rememberFolder(const std::string &caseNumber, const QString &folder)
{
    // As the full search decides: the folder named exactly as the number, else the first
    // in the listing's order (folders are listed in name order).
    auto [at, added] = m_caseFolders.try_emplace(caseNumber, folder);
    if (!added && at->second != qs(caseNumber) && folder == qs(caseNumber))
        at->second = folder;
}

std::optional<QString> DataFolderRepository::indexedFolder(const std::string &caseNumber)
{
    std::optional<QString> folder;
    {
        const std::lock_guard guard(m_caseCacheMutex);
        if (const auto at = m_caseFolders.find(caseNumber); at != m_caseFolders.end())
            folder = at->second;
    }
    const QString number = qs(caseNumber);
    if (!folder || *folder == number)
        return folder;
    // A folder copied by hand that still carries the number is not its folder; nor is
    // one given when a folder named exactly so has been made since.
    if (!folder->startsWith(number + u'_') || m_storage->exists(kCasesFolder + u'/' + number))
        return std::nullopt;
    return folder;
}

std::optional<Json> DataFolderRepository::readCaseIfItsOwn(const QString &folder, const std::string &caseNumber)
{
    try {
        auto json = readJsonFile(*m_storage, casePath(folder, kCaseFile), folder + u'/' + kCaseFile);
        if (json && json->value("id", Json()) == caseNumber)
            return json;
    } catch (const StorageError &) {
    }
    return std::nullopt;
}

std::optional<QString> DataFolderRepository::findCaseFolder(const std::string &caseNumber)
{
    if (const auto folder = indexedFolder(caseNumber); folder && readCaseIfItsOwn(*folder, caseNumber))
        return folder;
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
    if (const auto folder = indexedFolder(caseNumber))
        if (auto json = readCaseIfItsOwn(*folder, caseNumber))
            return CaseEntry{*folder, recordFromJson<CaseRecord>(std::move(*json))};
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
    // Damaged case folders count too: their numbers stay taken.
    const int largest = largestSequence(m_storage->listDirs(kCasesFolder));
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
    return saveCaseOnto(std::move(record), customerName, startedFrom, {}, time);
}

CaseEntry DataFolderRepository::saveCaseMerged(CaseRecord record, const std::string &startedFrom,
                                               const MergeOntoStored &onto, Time time)
{
    return saveCaseOnto(std::move(record), "", startedFrom, onto, time);
}

CaseEntry DataFolderRepository::saveCaseOnto(CaseRecord record, const std::string &customerName,
                                             const std::optional<std::string> &startedFrom,
                                             const MergeOntoStored &onto, Time time)
{
    checkCaseNumber(record.id);
    if (startedFrom) {
        // Checked again under the lock by the save itself.
        const std::optional<QString> found = folderOfCase(record);
        const QString folder = found ? *found : caseFolderName(record.id, customerName);
        return saveCaseIn(folder, std::move(record), *startedFrom, time, onto);
    }
    CaseEntry saved;
    m_storage->withWriteLock([&] {
        requireOpenFolder();
        if (loadCase(record.id))
            conflict(QStringLiteral("案號 %1 已存在").arg(qs(record.id)));
        const QString folder = caseFolderName(record.id, customerName);
        const QString path = casePath(folder, kCaseFile);
        const bool newFolder = !m_storage->exists(kCasesFolder + u'/' + folder);
        record.updatedAt = stampAfter(std::string(), time);
        try {
            writeRecordFileIfUnchanged(*m_storage, path, record, [&] {
                if (m_storage->exists(path))
                    conflict(QStringLiteral("案號 %1 已存在").arg(qs(record.id)));
            });
        } catch (...) {
            if (newFolder)
                removeIfEmpty(*m_storage, kCasesFolder + u'/' + folder);
            throw;
        }
        saved = {folder, std::move(record)};
    });
    forgetRead(saved.folder);
    {
        const std::lock_guard guard(m_caseCacheMutex);
        m_caseFolders[saved.record->id] = saved.folder;
    }
    return saved;
}

CaseEntry DataFolderRepository::saveCaseIn(const QString &folder, CaseRecord record, const std::string &startedFrom,
                                           Time time, const MergeOntoStored &onto)
{
    checkCaseNumber(record.id);
    checkCaseNumber(u8s(folder)); // one folder name, never a path
    const QString number = qs(record.id);
    const QString path = casePath(folder, kCaseFile);
    const QString shownName = folder + u'/' + kCaseFile;
    const QString changedElsewhere = QStringLiteral("案件 %1 已被其他裝置修改，請重新載入後再存").arg(number);
    const QString anotherCase =
        QStringLiteral("案件 %1 沒有儲存：資料夾 %2 存放的是另一個案件，請重新載入後再存").arg(number, folder);
    CaseEntry saved;
    m_storage->withWriteLock([&] {
        requireOpenFolder();
        const std::optional<Json> stored = readJsonFile(*m_storage, path, shownName);
        if (stored && !holdsCase(*stored, record))
            conflict(anotherCase);
        const std::string before = stored ? stored->value("updatedAt", std::string()) : std::string();
        if (stored && before != startedFrom) {
            // Saved elsewhere meanwhile: merged onto that version while the lock is held,
            // so nothing can come in between, or refused.
            std::optional<CaseRecord> merged = onto ? onto(recordFromJson<CaseRecord>(Json(*stored))) : std::nullopt;
            if (!merged)
                conflict(changedElsewhere);
            record = std::move(*merged);
        }
        if (!stored) {
            if (const auto moved = renumberedFolder(folder, record.id, &record))
                conflict(caseRenumberedMessage(record.id, moved->second));
            // Deleted elsewhere: made again, unless its number is another case's now.
            for (const QString &other : m_storage->listDirs(kCasesFolder))
                if (other != folder && namedBy(other, number)) {
                    const auto json = readCaseIfItsOwn(other, record.id);
                    if (json && !holdsCase(*json, record))
                        conflict(QStringLiteral("案件 %1 沒有儲存：這個案號已屬於另一個案件，請重新載入後再存").arg(number));
                }
        }
        const bool newFolder = !stored && !m_storage->exists(kCasesFolder + u'/' + folder);
        record.updatedAt = stampAfter(before, time);
        try {
            writeRecordFileIfUnchanged(*m_storage, path, record, [&] {
                // The stored version, read again just before it is replaced.
                const auto now = readJsonFile(*m_storage, path, shownName);
                if (now && !holdsCase(*now, record))
                    conflict(anotherCase);
                if (now.has_value() != stored.has_value()
                    || (now && now->value("updatedAt", std::string()) != before))
                    conflict(changedElsewhere);
            });
        } catch (...) {
            if (newFolder)
                removeIfEmpty(*m_storage, kCasesFolder + u'/' + folder);
            throw;
        }
        saved = {folder, std::move(record)};
    });
    forgetRead(saved.folder);
    {
        const std::lock_guard guard(m_caseCacheMutex);
        if (namedBy(saved.folder, number))
            m_caseFolders[saved.record->id] = saved.folder;
    }
    return saved;
}

std::optional<QString> DataFolderRepository::folderOfCase(const CaseRecord &record)
{
    if (const auto folder = indexedFolder(record.id)) {
        {
            // As the last listing read it; the save reads it again under the lock.
            const std::lock_guard guard(m_caseCacheMutex);
            const auto known = m_caseCache.constFind(*folder);
            if (known != m_caseCache.constEnd() && known->caseId == record.id
                && known->made == std::pair(record.createdAt, record.customerId))
                return folder;
        }
        if (const auto json = readCaseIfItsOwn(*folder, record.id); json && holdsCase(*json, record))
            return folder;
    }
    const QString number = qs(record.id);
    std::optional<QString> unreadable;
    for (const QString &folder : m_storage->listDirs(kCasesFolder)) {
        if (!namedBy(folder, number))
            continue;
        try {
            const auto json = readJsonFile(*m_storage, casePath(folder, kCaseFile), folder + u'/' + kCaseFile);
            if (json && holdsCase(*json, record))
                return folder;
        } catch (const StorageError &) {
            // It may be this case's; answering with it keeps a second folder from being made.
            if (!unreadable)
                unreadable = folder;
        }
    }
    return unreadable;
}

void DataFolderRepository::forgetRead(const QString &folder)
{
    // What was read of it is out of date: the next listing reads the file again.
    const std::lock_guard guard(m_caseCacheMutex);
    if (m_caseCache.remove(folder))
        ++m_caseCacheVersion;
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
    forgetRead(saved.folder);
    {
        const std::lock_guard guard(m_caseCacheMutex);
        m_caseFolders[saved.record->id] = saved.folder;
    }
    return saved;
}

void DataFolderRepository::deleteCase(const std::string &caseNumber)
{
    m_storage->withWriteLock([&] {
        requireOpenFolder();
        if (const auto folder = findCaseFolder(caseNumber)) {
            m_storage->remove(kCasesFolder + u'/' + *folder);
            const std::lock_guard guard(m_caseCacheMutex);
            m_caseFolders.erase(caseNumber);
        }
    });
}

void DataFolderRepository::deleteCaseIn(const QString &folder, const CaseRecord &record)
{
    checkCaseNumber(u8s(folder));
    m_storage->withWriteLock([&] {
        requireOpenFolder();
        const QString path = casePath(folder, kCaseFile);
        if (!m_storage->exists(kCasesFolder + u'/' + folder))
            return;
        const auto json = readJsonFile(*m_storage, path, folder + u'/' + kCaseFile);
        if (json && !holdsCase(*json, record))
            conflict(QStringLiteral("案件 %1 沒有刪除：資料夾 %2 存放的是另一個案件，請重新載入").arg(qs(record.id), folder));
        m_storage->remove(kCasesFolder + u'/' + folder);
    });
    forgetRead(folder);
    const std::lock_guard guard(m_caseCacheMutex);
    if (const auto at = m_caseFolders.find(record.id); at != m_caseFolders.end() && at->second == folder)
        m_caseFolders.erase(at);
}

QString DataFolderRepository::casePath(const QString &folder, const QString &path)
{
    return kCasesFolder + u'/' + folder + u'/' + path;
}

QString DataFolderRepository::writeCaseFile(const QString &folder, const QString &area,
                                            const QString &name, const QByteArray &bytes)
{
    requireOpenFolder();
    // A folder renamed meanwhile must not come back holding only this file.
    if (!m_storage->exists(kCasesFolder + u'/' + folder))
        if (const auto moved = renumberedFolder(folder, u8s(folder.section(u'_', 0, 0)), nullptr))
            throw StorageError(QStringLiteral("案件 %1 已改為案號 %2（兩台電腦給了同一個編號），檔案沒有存入，請重新開啟案件後再試")
                                   .arg(folder.section(u'_', 0, 0), qs(moved->second)),
                               StorageErrorCode::Conflict);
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

bool DataFolderRepository::caseFileExists(const QString &folder, const QString &path)
{
    return m_storage->exists(casePath(folder, path));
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
