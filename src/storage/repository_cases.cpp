// The cases of the data folder: listing, finding, saving and their files.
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

CaseListing DataFolderRepository::listCasesWithDamage(const std::vector<CaseEntry> *previous,
                                                      quint64 previousGeneration)
{
    return settleDuplicates(listCases(const_cast<std::vector<CaseEntry> *>(previous), previousGeneration, false),
                            nullptr);
}

CaseListing DataFolderRepository::relistCases(std::vector<CaseEntry> &shown, quint64 shownGeneration)
{
    return settleDuplicates(listCases(&shown, shownGeneration, true), &shown);
}

CaseListing DataFolderRepository::relistCases(std::vector<CaseEntry> &shown, quint64 shownGeneration,
                                              const CaseFolderScan &scan)
{
    if (scan.unchangedSince != 0 && shownGeneration != 0) {
        // Nothing to compare: the scan found every folder as the listing shown left it.
        const std::lock_guard guard(m_caseCacheMutex);
        if (scan.unchangedSince == m_caseCacheVersion && shownGeneration == m_listingGeneration && !m_numbersUnsettled) {
            CaseListing listing;
            listing.unchanged = true;
            listing.generation = shownGeneration;
            return listing;
        }
    }
    return settleDuplicates(listCases(&shown, shownGeneration, true, &scan), &shown);
}

qint64 DataFolderRepository::lookNowMs() const
{
    static const SystemClock system;
    return (m_lookClock ? *m_lookClock : static_cast<const Clock &>(system)).msecsSinceEpoch();
}

CaseFolderScan DataFolderRepository::scanCaseFolders()
{
    CaseFolderScan scan;
    scan.nowNs = m_fileClockNs ? m_fileClockNs() : QDateTime::currentMSecsSinceEpoch() * 1000000;
    const qint64 interval =
        m_storage->isNetworkFolder() ? m_lookIntervals.networkFullPassMs : m_lookIntervals.fullPassMs;
    scan.full = m_fullLookAsked || lookNowMs() - m_lastFullLookMs >= interval;
    std::vector<SignedFolder> listed = m_storage->listDirsSigned(kCasesFolder);
    const size_t count = listed.size();
    scan.folders.reserve(static_cast<qsizetype>(count));
    scan.signatures.resize(count);
    scan.folderSignatures.reserve(count);
    // A case file is looked at only when its folder changed (a save replaces the file by
    // a rename, which changes the folder's time) or is too new to trust its time.
    {
        const std::lock_guard guard(m_caseCacheMutex);
        for (size_t at = 0; at < count; ++at) {
            SignedFolder &folder = listed[at];
            const auto known = scan.full || !folder.signature ? m_caseCache.constEnd() : m_caseCache.constFind(folder.name);
            if (known != m_caseCache.constEnd() && known->settled && known->folderSettled && known->folder == folder.signature)
                scan.signatures[at] = known->signature;
            else
                scan.lookedInto.push_back(static_cast<qsizetype>(at));
            scan.folders.push_back(std::move(folder.name));
            scan.folderSignatures.push_back(folder.signature);
        }
        // Every folder as the last listing left it, and none gone.
        if (!scan.full && scan.lookedInto.empty() && static_cast<qsizetype>(count) == m_caseCache.size())
            scan.unchangedSince = m_caseCacheVersion;
    }
    for (qsizetype at : scan.lookedInto)
        scan.signatures[static_cast<size_t>(at)] = reservedNameProblem(scan.folders[at]).isEmpty()
                                                       ? m_storage->signature(casePath(scan.folders[at], kCaseFile))
                                                       : std::nullopt;
    return scan;
}

CaseListing DataFolderRepository::listCases(std::vector<CaseEntry> *previous, quint64 previousGeneration,
                                            bool takeOver, const CaseFolderScan *scan)
{
    CaseListing listing;
    // A kept listing takes the folders' signatures too, so that the next look can tell
    // which of them changed; they are taken before the files' signatures.
    std::vector<std::optional<FileSignature>> listedFolders;
    QStringList folders;
    if (scan) {
        folders = scan->folders;
    } else if (previous) {
        std::vector<SignedFolder> listed = m_storage->listDirsSigned(kCasesFolder);
        folders.reserve(static_cast<qsizetype>(listed.size()));
        listedFolders.reserve(listed.size());
        for (SignedFolder &folder : listed) {
            folders.push_back(std::move(folder.name));
            listedFolders.push_back(folder.signature);
        }
    } else {
        folders = m_storage->listDirs(kCasesFolder);
    }
    const std::vector<std::optional<FileSignature>> &folderSignatures =
        scan ? scan->folderSignatures : listedFolders;
    const qint64 nowNs = scan                ? scan->nowNs
                         : m_fileClockNs ? m_fileClockNs()
                                         : QDateTime::currentMSecsSinceEpoch() * 1000000;
    constexpr qint64 kTickNs = 2'000'000'000; // FAT and some shares keep times to 2 s
    // One listing at a time; the previous one counts only if it is the one the kept
    // signatures describe.
    const std::lock_guard guard(m_caseCacheMutex);
    const bool usable = previous && previousGeneration != 0 && previousGeneration == m_listingGeneration;
    // The folder as the listing saw it goes with what is read of its file; without one the
    // one seen before stays, as it was seen before the file's signature was taken.
    const qint64 folderSettleNs =
        m_storage->isNetworkFolder() ? std::max(kTickNs, m_lookIntervals.networkFolderSettleMs * 1000000) : kTickNs;
    const auto folderSeen = [&](qsizetype at, ReadCaseFile &read, const ReadCaseFile *known) {
        if (!folderSignatures.empty()) {
            read.folder = folderSignatures[static_cast<size_t>(at)];
            read.folderSettled =
                read.folder && std::max(read.folder->modifiedNs, read.folder->changedNs) < nowNs - folderSettleNs;
        } else if (known) {
            read.folder = known->folder;
            read.folderSettled = known->folderSettled;
        } else {
            read.folder.reset();
        }
    };
    QHash<QString, size_t> before; // folder → its place in `previous`
    if (usable) {
        before.reserve(static_cast<qsizetype>(previous->size()));
        for (size_t i = 0; i < previous->size(); ++i)
            before.insert((*previous)[i].folder, i);
    }
    static std::atomic<quint64> generations{0};
    const quint64 generation = ++generations;
    // Nothing is taken out of `previous` before every file has been read: a listing that
    // fails part-way leaves it whole.
    std::vector<size_t> kept;
    std::vector<CaseEntry> parsed;
    kept.reserve(static_cast<size_t>(folders.size()));
    std::vector<bool> seenBefore(usable ? previous->size() : 0, false);
    // Which folder each number is found in, in the order the full search looks.
    std::vector<std::pair<std::string, QString>> found;
    if (previous)
        found.reserve(static_cast<size_t>(folders.size()));
    QHash<QString, ReadCaseFile> cache;
    if (previous)
        cache.reserve(folders.size());
    for (qsizetype at = 0; at < folders.size(); ++at) {
        const QString &folder = folders[at];
        // Made by hand on a system that allows it; Windows would open a device.
        if (const QString problem = reservedNameProblem(folder); !problem.isEmpty()) {
            listing.damaged.push_back({folder, problem});
            continue;
        }
        const QString path = casePath(folder, kCaseFile);
        // The signature is taken before the reading: a change in between is read again
        // next time rather than hidden under the older signature.
        const std::optional<FileSignature> signature =
            !previous ? std::optional<FileSignature>()
            : scan    ? scan->signatures[static_cast<size_t>(at)]
                      : m_storage->signature(path);
        const auto entry = usable ? before.constFind(folder) : before.constEnd();
        if (entry != before.constEnd())
            seenBefore[*entry] = true;
        if (signature && usable) {
            const auto known = m_caseCache.constFind(folder);
            if (known != m_caseCache.constEnd() && known->settled && known->signature == *signature) {
                ReadCaseFile read = *known;
                folderSeen(at, read, &*known);
                if (read.caseId && entry != before.constEnd() && (*previous)[*entry].record->id == *read.caseId) {
                    kept.push_back(*entry);
                    found.emplace_back(*read.caseId, folder);
                    cache.insert(folder, std::move(read));
                    continue;
                }
                if (read.damage) {
                    listing.damaged.push_back({folder, *read.damage});
                    cache.insert(folder, std::move(read));
                    continue;
                }
                if (!read.caseId && !read.damage) {
                    cache.insert(folder, std::move(read)); // still no case.json
                    continue;
                }
            }
        }
        ReadCaseFile read;
        // One half-synchronised file must not keep every other case out of reach.
        try {
            ++m_caseFilesParsed;
            auto json = readJsonFile(*m_storage, path, folder + u'/' + kCaseFile);
            if (json) {
                CaseRecord record = recordFromJson<CaseRecord>(std::move(*json));
                read.caseId = record.id;
                read.made = {record.createdAt, record.customerId};
                if (previous)
                    found.emplace_back(record.id, folder);
                // Read again only because it was new: the same case is no change.
                if (entry == before.constEnd() || recordToJson(*(*previous)[*entry].record) != recordToJson(record))
                    ++listing.changed;
                parsed.push_back({folder, std::move(record)});
            } else if (entry != before.constEnd()) {
                ++listing.changed;
            }
        } catch (const StorageError &e) {
            if (e.code() == StorageErrorCode::Conflict) {
                if (previous) {
                    m_caseCache.clear();
                    ++m_caseCacheVersion;
                    m_caseFolders.clear();
                    m_listingGeneration = 0;
                }
                throw;
            }
            read.damage = e.message();
            listing.damaged.push_back({folder, e.message()});
            const auto known = m_caseCache.constFind(folder);
            if (!usable || known == m_caseCache.constEnd() || known->damage != read.damage)
                ++listing.changed;
        }
        if (signature) {
            read.signature = *signature;
            read.settled = std::max(signature->modifiedNs, signature->changedNs) < nowNs - kTickNs;
            const auto known = usable ? m_caseCache.constFind(folder) : m_caseCache.constEnd();
            folderSeen(at, read, known != m_caseCache.constEnd() ? &*known : nullptr);
            cache.insert(folder, std::move(read));
        }
    }
    if (usable) {
        // A case renumbered elsewhere: its folder went and came back under the new number.
        for (const CaseEntry &entry : parsed) {
            if (!entry.record->previousIds || entry.record->previousIds->empty())
                continue;
            const std::string &from = entry.record->previousIds->back();
            for (size_t i = 0; i < seenBefore.size(); ++i) {
                const CaseEntry &gone = (*previous)[i];
                if (!seenBefore[i] && gone.record->id == from && gone.record->createdAt == entry.record->createdAt
                    && gone.record->customerId == entry.record->customerId)
                    listing.renumbered.push_back({from, entry.record->id, gone.folder, entry.folder, true});
            }
        }
        for (size_t i = 0; i < seenBefore.size(); ++i)
            if (!seenBefore[i])
                ++listing.changed; // vanished
        for (auto known = m_caseCache.constBegin(); known != m_caseCache.constEnd(); ++known)
            if (known->damage && !cache.contains(known.key()))
                ++listing.changed; // a damaged one vanished
    }

    if (takeOver && usable && listing.changed == 0) {
        listing.unchanged = true; // `shown` is the listing: nothing to move
    } else {
        // The order is decided over pointers; each record is then moved or copied once.
        std::vector<CaseEntry *> order;
        order.reserve(kept.size() + parsed.size());
        for (size_t i : kept)
            order.push_back(&(*previous)[i]);
        for (CaseEntry &entry : parsed)
            order.push_back(&entry);
        std::sort(order.begin(), order.end(),
                  [](const CaseEntry *a, const CaseEntry *b) { return caseListedBefore(*a, *b); });
        listing.cases.reserve(order.size());
        const CaseEntry *parsedBegin = parsed.data();
        const CaseEntry *parsedEnd = parsed.data() + parsed.size();
        const std::less<const CaseEntry *> less;
        for (CaseEntry *entry : order) {
            if ((!less(entry, parsedBegin) && less(entry, parsedEnd)) || takeOver)
                listing.cases.push_back(std::move(*entry));
            else
                listing.cases.push_back(*entry);
        }
    }
    if (previous) {
        m_caseCache = std::move(cache); // folders that vanished go with it
        ++m_caseCacheVersion;
        if (!listing.unchanged) {
            m_caseFolders.clear();
            for (const auto &[number, folder] : found) {
                const QString name = qs(number);
                if (folder == name || folder.startsWith(name + u'_'))
                    rememberFolder(number, folder); // a folder named otherwise is never searched
            }
        }
        m_listingGeneration = listing.generation = generation;
        // Every case file's signature was taken: the next full pass is due an interval on.
        if (!scan || scan->full) {
            m_lastFullLookMs = lookNowMs();
            m_fullLookAsked = false;
        }
    }
    return listing;
}

std::vector<std::optional<FileSignature>>
DataFolderRepository::topFileSignatures(const std::optional<std::string> &logoPath)
{
    std::vector<std::optional<FileSignature>> signatures;
    for (const QString &file : {kSettingsFile, kCustomersFile, kOrderLibraryFile})
        signatures.push_back(m_storage->signature(file));
    if (logoPath && !logoPath->empty())
        signatures.push_back(m_storage->signature(qs(*logoPath)));
    return signatures;
}

std::vector<CaseEntry> DataFolderRepository::listCases()
{
    return listCasesWithDamage().cases;
}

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
