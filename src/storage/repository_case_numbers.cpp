// Case numbers two computers gave to two cases before their folders met: found in every
// listing and settled by giving the later made case the folder's next number.
#include "storage/data_folder_repository.h"

#include "model/record_codec.h"
#include "model/utf8.h"
#include "storage/repository_io.h"

#include <QRegularExpression>

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace corvane {

using namespace repository_io;

QString caseRenumberedMessage(const std::string &from, const std::string &to)
{
    return QStringLiteral("案件 %1 已改為案號 %2（兩台電腦給了同一個編號），請重新載入後再存").arg(qs(from), qs(to));
}

namespace {

// The number with another sequence, its prefix and date kept.
std::string withSequence(const std::string &caseNumber, int sequence)
{
    static const QRegularExpression tail(QStringLiteral("-[0-9]+\\z"));
    const QString number = qs(caseNumber);
    const auto match = tail.match(number);
    const QString stem = match.hasMatch() ? number.left(match.capturedStart()) : number;
    return u8s(stem + u'-' + QStringLiteral("%1").arg(sequence, 4, 10, QLatin1Char('0')));
}

// What tells two cases of one number apart. A folder copied whole (a backup beside the
// case) holds the same case: it is left as it is.
std::pair<std::string_view, std::string_view> madeAs(const CaseRecord &record)
{
    return {record.createdAt, record.customerId};
}

std::set<std::string> numbersHeldTwice(const std::vector<CaseEntry> &cases)
{
    // Every listing looks: by pointer, nothing copied.
    std::unordered_map<std::string_view, const CaseRecord *> first;
    first.reserve(cases.size());
    std::set<std::string> twice;
    for (const CaseEntry &entry : cases) {
        const CaseRecord &record = *entry.record;
        const auto [at, added] = first.try_emplace(record.id, &record);
        if (!added && (at->second->createdAt != record.createdAt || at->second->customerId != record.customerId))
            twice.insert(record.id);
    }
    return twice;
}

} // namespace

CaseListing DataFolderRepository::settleDuplicates(CaseListing listing, std::vector<CaseEntry> *shown)
{
    std::vector<CaseEntry> &listed = listing.unchanged ? *shown : listing.cases;
    // Cases shown unchanged were looked at when they were listed, unless one was left.
    if (listing.unchanged && !m_numbersUnsettled)
        return listing;
    std::vector<CaseRenumbering> done;
    std::vector<std::pair<std::string, QString>> unsettled;
    for (const std::string &number : numbersHeldTwice(listed)) {
        try {
            for (CaseRenumbering &renumbering : renumberDuplicates(number))
                done.push_back(std::move(renumbering));
        } catch (const StorageError &e) {
            unsettled.emplace_back(number, e.message());
        }
    }
    m_numbersUnsettled = !unsettled.empty();
    if (done.empty()) {
        listing.unsettled = std::move(unsettled);
        return listing;
    }
    // Listed again over this listing: only the renamed folders are read.
    const bool keep = listing.generation != 0;
    CaseListing again = listCases(keep ? &listed : nullptr, listing.generation, keep);
    if (again.unchanged) {
        again.cases = std::move(listed);
        again.unchanged = false;
    }
    again.changed += listing.changed;
    if (listing.unchanged)
        again.unchanged = false;
    // What this listing did is no other computer's; what the listing before saw stays.
    std::erase_if(again.renumbered, [&](const CaseRenumbering &seen) {
        return std::any_of(done.begin(), done.end(),
                           [&](const CaseRenumbering &own) { return own.toFolder == seen.toFolder; });
    });
    std::vector<CaseRenumbering> renumbered = std::move(listing.renumbered);
    renumbered.insert(renumbered.end(), done.begin(), done.end());
    renumbered.insert(renumbered.end(), again.renumbered.begin(), again.renumbered.end());
    again.renumbered = std::move(renumbered);
    again.unsettled = std::move(unsettled);
    return again;
}

std::optional<std::pair<QString, std::string>>
DataFolderRepository::renumberedFolder(const QString &folder, const std::string &caseNumber, const CaseRecord *record)
{
    const QString number = qs(caseNumber);
    if ((record && record->createdAt.empty()) || !namedBy(folder, number))
        return std::nullopt;
    // Renumbering keeps the folder's customer part.
    const QString customerPart = folder.mid(number.size());
    for (const QString &other : m_storage->listDirs(kCasesFolder)) {
        if (other == folder || !other.endsWith(customerPart)
            || other.left(other.size() - customerPart.size()).contains(u'_'))
            continue;
        try {
            const auto json = readJsonFile(*m_storage, casePath(other, kCaseFile), other + u'/' + kCaseFile);
            if (!json
                || (record && (json->value("createdAt", Json()) != record->createdAt
                               || json->value("customerId", Json()) != record->customerId)))
                continue;
            const Json before = json->value("previousIds", Json());
            if (before.is_array() && std::find(before.begin(), before.end(), Json(caseNumber)) != before.end())
                return std::pair{other, json->value("id", std::string())};
        } catch (const StorageError &) {
        }
    }
    return std::nullopt;
}

std::vector<CaseRenumbering> DataFolderRepository::renumberDuplicates(const std::string &caseNumber)
{
    checkCaseNumber(caseNumber);
    const QString number = qs(caseNumber);
    std::vector<CaseRenumbering> done;
    m_storage->withWriteLock([&] {
        requireOpenFolder();
        // What the folder holds now: another computer may have settled it meanwhile.
        QStringList folders = m_storage->listDirs(kCasesFolder);
        std::vector<CaseEntry> holders;
        for (const QString &folder : folders) {
            if (!namedBy(folder, number))
                continue;
            try {
                auto json = readJsonFile(*m_storage, casePath(folder, kCaseFile), folder + u'/' + kCaseFile);
                if (json && json->value("id", Json()) == caseNumber)
                    holders.push_back({folder, recordFromJson<CaseRecord>(std::move(*json))});
            } catch (const StorageError &) {
                // A damaged one cannot tell whose it is: it is left as it is.
            }
        }
        std::sort(holders.begin(), holders.end(), [](const CaseEntry &a, const CaseEntry &b) {
            if (a.record->createdAt != b.record->createdAt)
                return a.record->createdAt < b.record->createdAt;
            return a.folder < b.folder;
        });
        int sequence = largestSequence(folders);
        for (size_t i = 0; i < holders.size(); ++i) {
            const CaseEntry &later = holders[i];
            // The first made keeps the number, and so do copies of it.
            if (madeAs(*later.record) == madeAs(*holders.front().record))
                continue;
            CaseRecord record = *later.record;
            const std::string before = record.updatedAt;
            record.previousIds = record.previousIds.value_or(std::vector<std::string>());
            record.previousIds->push_back(caseNumber);
            // One step past the stored version: a computer that does the same meanwhile
            // writes the same file.
            record.updatedAt = stampAfter(before, before.empty() ? std::nullopt : std::optional(before));
            const QString customerPart = later.folder.mid(number.size());
            std::optional<QString> renamed;
            for (int attempt = 0; attempt < 1000 && !renamed; ++attempt) {
                record.id = withSequence(caseNumber, ++sequence);
                const QString id = qs(record.id);
                if (std::any_of(folders.begin(), folders.end(), [&](const QString &f) { return namedBy(f, id); }))
                    continue;
                // Never over a folder: one made meanwhile keeps its name and the next is tried.
                if (m_storage->renameFolderNew(kCasesFolder + u'/' + later.folder, kCasesFolder + u'/' + id + customerPart))
                    renamed = id + customerPart;
            }
            if (!renamed)
                throw StorageError(QStringLiteral("找不到可用的案件編號：") + number);
            const QString path = casePath(*renamed, kCaseFile);
            try {
                writeRecordFileIfUnchanged(*m_storage, path, record, [&] {
                    const auto now = readJsonFile(*m_storage, path, *renamed + u'/' + kCaseFile);
                    if (!now || now->value("id", Json()) != caseNumber || now->value("updatedAt", std::string()) != before)
                        conflict(QStringLiteral("案件 %1 已被其他裝置修改，請重新載入後再存").arg(number));
                });
            } catch (...) {
                // Back under its number: a folder whose name and case.json disagree is
                // found by neither.
                try {
                    m_storage->renameFolderNew(kCasesFolder + u'/' + *renamed, kCasesFolder + u'/' + later.folder);
                } catch (const std::exception &) {
                }
                if (done.empty())
                    throw;
                break; // the others are tried at the next listing
            }
            folders.removeOne(later.folder);
            folders << *renamed;
            done.push_back({caseNumber, record.id, later.folder, *renamed, false});
        }
    });
    for (const CaseRenumbering &renumbering : done) {
        forgetRead(renumbering.fromFolder);
        forgetRead(renumbering.toFolder);
        const std::lock_guard guard(m_caseCacheMutex);
        m_caseFolders[renumbering.to] = renumbering.toFolder;
        if (const auto at = m_caseFolders.find(renumbering.from);
            at != m_caseFolders.end() && at->second == renumbering.fromFolder)
            m_caseFolders.erase(at);
    }
    return done;
}

} // namespace corvane
