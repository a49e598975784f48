// The cases of the data folder listed, and the look that reads only the folders that changed.
#include "storage/data_folder_repository.h"

#include "model/record_codec.h"
#include "model/utf8.h"
#include "platform/path_rules.h"
#include "storage/repository_io.h"

#include <QDateTime>

#include <algorithm>
#include <string_view>

namespace corvane {

using namespace repository_io;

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

} // namespace corvane
