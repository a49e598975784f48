/*
 * Takes in the copies that arise when two computers change the same file, merging those it can and
 * keeping the rest in m_conflicts for the user to decide. takeIn() does the work for each copy
 * found; check() starts over from a full search, and forgetGone() drops entries whose copy has
 * vanished. m_tried remembers the state of both files at the last attempt, so an unchanged pair is
 * not merged again and again. versions() and base() supply what a manual decision needs, and
 * resolve() or resolveMerged() carries it out. Changes to the waiting list are announced through
 * changed().
 */
#include "store/conflict_files.h"

#include "model/record_codec.h"
#include "model/utf8.h"
#include "storage/data_folder_repository.h"
#include "storage/kept_versions.h"
#include "store/folder_watch.h"
#include "store/notices.h"
#include "store/store_change.h"

#include <algorithm>

namespace corvane {

namespace {

// Gives null when the storage keeps no versions, and callers then work without a common base. The
// pointer is not owned here, so the repository must outlive its use.
KeptVersions *keptVersionsOf(DataFolderRepository &repo)
{
    auto *keeping = dynamic_cast<VersionKeepingStorage *>(&repo.storage());
    return keeping ? keeping->kept().get() : nullptr;
}

} // namespace

ConflictFiles::ConflictFiles(StoreState &state, Notices &notices, StoreChanges &changes, FolderWatch &watch)
    : m_state(state), m_notices(notices), m_changes(changes), m_watch(watch)
{
}

void ConflictFiles::clear()
{
    m_conflicts.clear();
    m_tried.clear();
}

bool ConflictFiles::takeIn(const std::vector<ConflictCopy> &found)
{
    if (!m_state.repo())
        return false;
    // Holds its own reference so that the repository, and the `kept` pointer taken from it, last
    // for the whole loop even if the state moves to another folder.
    const std::shared_ptr<DataFolderRepository> repo = m_state.repo();
    KeptVersions *kept = keptVersionsOf(*repo);
    const DataFolderRepository::BaseOf baseOf = [kept](const QString &path, const QByteArray &current,
                                                       const QByteArray &copy) -> std::optional<QByteArray> {
        return kept ? kept->commonBase(path, current, copy) : std::nullopt;
    };
    QStringList merged;
    bool waitingChanged = false;
    for (const ConflictCopy &copy : found) {
        // A copy already waiting is tried again only once its file has changed: another
        // save may have brought what makes the merge clean.
        // Both files as they are now: a new copy may come under the name of an old one.
        std::optional<std::array<qint64, 8>> original;
        try {
            const std::optional<FileSignature> file = repo->storage().signature(copy.original);
            const std::optional<FileSignature> copied = repo->storage().signature(copy.copy);
            // Four values for each file: size, modification time, change time and identity. A
            // difference in any of the eight makes the pair count as changed. If either file is
            // missing or cannot be examined, `original` stays empty and the copy is not skipped.
            if (file && copied)
                original = std::array<qint64, 8>{file->size,      file->modifiedNs,   file->changedNs,
                                                 qint64(file->identity), copied->size, copied->modifiedNs,
                                                 copied->changedNs, qint64(copied->identity)};
        } catch (const std::exception &) {
        }
        const auto tried = m_tried.constFind(copy.copy);
        if (tried != m_tried.cend() && original && tried.value() == *original)
            continue;
        if (original)
            m_tried.insert(copy.copy, *original);
        std::optional<DataFolderRepository::TakenCopy> taken;
        try {
            taken = repo->takeInConflictCopy(copy, baseOf, m_state.clock().timestamp());
        } catch (const std::exception &) {
            // Busy or away for a moment: the copy is still there, the next look tries again.
            const ConflictFile waiting{copy.original, copy.copy};
            if (std::find(m_conflicts.begin(), m_conflicts.end(), waiting) == m_conflicts.end()) {
                m_conflicts.push_back(waiting);
                waitingChanged = true;
            }
            continue;
        }
        // Drops both the remembered signature and the waiting entry, and flags a change only if an
        // entry was really removed, so listeners are not woken for a copy that never waited.
        const auto forget = [&] {
            m_tried.remove(copy.copy);
            if (std::erase_if(m_conflicts, [&](const ConflictFile &c) { return c.copy == copy.copy; }) > 0)
                waitingChanged = true;
        };
        // No result means that nothing is left to decide for this copy, so it is neither listed
        // nor reported as merged.
        if (!taken) {
            forget();
            continue;
        }
        if (taken->merged) {
            forget();
            const QString &original = taken->copy.original;
            if (original == u"settings.json")
                merged << QStringLiteral("設定");
            else if (original == u"customers.json")
                merged << QStringLiteral("客戶資料");
            else if (original == u"order-library.json")
                merged << QStringLiteral("下單資料庫");
            else {
                // Takes the second part of the path: "a/b/c.json" gives "b". The notice shows the
                // number of the case listed in that folder, or the folder name itself when none
                // is.
                const QString folder = original.section(u'/', 1, 1);
                const std::vector<CaseEntry> &cases = m_state.cases();
                const auto it = std::find_if(cases.begin(), cases.end(),
                                             [&](const CaseEntry &e) { return e.folder == folder; });
                merged << QStringLiteral("案件 %1").arg(it != cases.end() ? qs(it->record->id) : folder);
            }
            continue;
        }
        const ConflictFile waiting{taken->copy.original, taken->copy.copy};
        // The copy may come back under another name. The signature under the old name is then
        // useless, and leaving the new name without one lets the next look try it.
        if (waiting.copy != copy.copy) {
            m_tried.remove(copy.copy);
            original.reset(); // renamed: tried again once, under its new name, at the next look
        }
        if (original)
            m_tried.insert(waiting.copy, *original);
        // A copy that was already waiting is not added twice and does not set off changed().
        if (std::find(m_conflicts.begin(), m_conflicts.end(), waiting) == m_conflicts.end()) {
            m_conflicts.push_back(waiting);
            waitingChanged = true;
        }
    }

    // Sent once after the loop, however many copies were handled, and before the early return so
    // that it also goes out when nothing was merged.
    if (waitingChanged)
        emit changed();
    if (merged.isEmpty())
        return false;
    // Two copies of the same file both merged would otherwise name it twice, for example "設定、設定".
    merged.removeDuplicates();
    m_notices.notify(QStringLiteral("已合併其他電腦同時修改的版本：%1").arg(merged.join(QStringLiteral("、"))));
    m_watch.pickUp(nullptr); // what the merge wrote
    return true;
}

bool ConflictFiles::forgetGone()
{
    const std::shared_ptr<DataFolderRepository> &repo = m_state.repo();
    if (!repo || m_conflicts.empty())
        return false;
    const size_t before = m_conflicts.size();
    try {
        std::erase_if(m_conflicts, [&](const ConflictFile &c) { return !repo->storage().exists(c.copy); });
    } catch (const std::exception &) {
        return false;
    }
    // Entries are only ever removed here, so an equal size means that nothing went and no signal
    // is due.
    if (m_conflicts.size() == before)
        return false;
    emit changed();
    return true;
}

void ConflictFiles::check()
{
    const std::shared_ptr<DataFolderRepository> repo = m_state.repo();
    if (!repo)
        return;
    repo->storage().removeStaleTemporaries();
    // Also empties m_tried, so every copy found is tried afresh, even one whose files have not
    // changed.
    clear();
    try {
        takeIn(repo->findConflictCopies());
    } catch (const std::exception &) {
        // A folder away for a moment: the next look tries again.
    }
    // Sent even when takeIn() has already signalled or the search failed, because clear() emptied
    // the list without telling anyone.
    emit changed();
}

std::pair<QByteArray, QByteArray> ConflictFiles::versions(const ConflictFile &conflict)
{
    const std::shared_ptr<DataFolderRepository> &repo = m_state.repo();
    if (!repo)
        return {};
    // A missing file comes back as empty bytes, so callers cannot tell it from an empty one.
    return {repo->readFile(conflict.original).value_or(QByteArray()),
            repo->readFile(conflict.copy).value_or(QByteArray())};
}

std::optional<QByteArray> ConflictFiles::base(const ConflictFile &conflict)
{
    const std::shared_ptr<DataFolderRepository> &repo = m_state.repo();
    if (!repo)
        return std::nullopt;
    KeptVersions *kept = keptVersionsOf(*repo);
    // Reads both files as they are now, since the common base is looked up from their contents as
    // well as the path.
    const auto [current, copy] = versions(conflict);
    return kept ? kept->commonBase(conflict.original, current, copy) : std::nullopt;
}

void ConflictFiles::resolve(const ConflictFile &conflict, bool keepCopy)
{
    // If this throws, the lines below do not run: the conflict stays in the list and no success is
    // announced.
    m_changes.run([&](DataFolderRepository &repo) {
        repo.resolveConflict({conflict.original, conflict.copy}, keepCopy, m_state.clock().timestamp());
    });
    std::erase(m_conflicts, conflict);
    emit changed();
    m_notices.notify(keepCopy ? QStringLiteral("已改用衝突副本，原本的版本留作隱藏備份")
                              : QStringLiteral("已保留目前的版本，衝突副本留作隱藏備份"));
}

void ConflictFiles::resolveMerged(const ConflictFile &conflict, const QByteArray &current, const Json &merged)
{
    // Hands over the bytes of the current file that the caller supplied together with the merged
    // result. As in resolve(), a failure leaves the conflict waiting.
    m_changes.run([&](DataFolderRepository &repo) {
        repo.resolveConflictMerged({conflict.original, conflict.copy}, current, serializeRecord(merged),
                                   m_state.clock().timestamp());
    });
    std::erase(m_conflicts, conflict);
    emit changed();
    m_notices.notify(QStringLiteral("已合併兩個版本，兩份原檔都留作隱藏備份"));
}

} // namespace corvane
