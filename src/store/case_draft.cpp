/*
 * Keeps an editor's working copy tied to one stored case, even after the case gets another number,
 * and stores changes made outside the editor's own save. Reading, saving and merging go through
 * entry(), which looks the case up and, although const, updates the remembered position, identity
 * and number. The free functions choose a route: through the open editor's copy when it shows the
 * case, otherwise straight to the store's merging save. The variant for files also undoes its work
 * on failure, first on disk and then in the editor's copy.
 */
#include "store/case_draft.h"

#include "model/errors.h"
#include "model/utf8.h"
#include "store/app_store.h"
#include "store/case_files.h"
#include "storage/storage_error.h"

#include <algorithm>

namespace corvane {

const CaseEntry *CaseSource::entry() const
{
    const std::vector<CaseEntry> &cases = store->cases();
    const std::string id = u8s(caseId);
    const CaseEntry *found = nullptr;
    // The remembered index is only a hint that spares a search. With position 4 and a list cut to
    // 4 entries, the bounds test fails and the search runs; a shifted list fails the id or the
    // `made` test. The number alone is not enough, because two cases can hold the same one.
    if (position < cases.size() && cases[position].record->id == id
        && (!made || AppStore::madeAs(*cases[position].record) == *made))
        found = &cases[position];
    else if (!(found = made ? store->findCaseMadeAs(caseId, *made) : store->findCase(caseId)))
        return nullptr;
    position = static_cast<size_t>(found - cases.data());
    // Set at the first successful lookup and kept from then on, so later searches go by identity
    // and do not slip to another case with the same number.
    if (!made)
        made = AppStore::madeAs(*found->record);
    if (found->record->id != id) {
        // The old number goes into earlierIds so that isCase() still accepts callers holding it.
        // By the time the store is told, caseId is already the new number.
        const QString from = std::exchange(caseId, qs(found->record->id));
        earlierIds.push_back(from);
        store->followRenumbered(from, caseId);
    }
    return found;
}

const CaseRecord *CaseSource::stored() const
{
    const CaseEntry *found = entry();
    return found ? &*found->record : nullptr;
}

CaseEntry CaseSource::save(const CaseRecord &base, const CaseRecord &working) const
{
    // A refusal is merged by the working copy, which says what became of the edits.
    const ScopedFlag quiet = store->conflictsToldByCaller();
    const CaseEntry *listed = entry();
    return store->saveCase(base, working, listed ? std::optional(listed->folder) : std::nullopt);
}

MergeOptions CaseSource::mergeOptions() const
{
    const CaseEntry *found = entry();
    std::optional<CaseFiles> files = store->caseFiles();
    if (!found || !files)
        return {};
    // Captures copies, because `found` points into the store's list, which may have changed by the
    // time the callback runs.
    return {[files = *files, folder = found->folder](const std::string &path) {
        try {
            return files.exists(folder, qs(path));
        } catch (const std::exception &) {
            return false; // a path that leaves the case folder names no file of it
        }
    }};
}

std::string CaseSource::journalKey() const
{
    // Renumberings::followInJournal() recognises case entries by this prefix and cuts it off, so
    // the two must change together.
    return "case:" + u8s(caseId);
}

void CaseSource::missing() const
{
    throw AppError(QStringLiteral("找不到案件 %1。").arg(caseId));
}

CaseDraft::CaseDraft(AppStore *store, QString caseId, QObject *parent)
    : WorkingCopy(store, CaseSource{store, std::move(caseId)}, parent)
{
}

bool CaseDraft::isCase(const QString &caseId) const
{
    const CaseSource &s = source();
    return caseId == s.caseId || std::find(s.earlierIds.begin(), s.earlierIds.end(), caseId) != s.earlierIds.end();
}

const Clock &CaseDraft::clock() const
{
    return m_store->clock();
}

void CaseDraft::rebased(bool editsKept, const std::vector<MergeNote> &notes)
{
    // Told even under quietMerges() and whether or not edits were kept, since the user's change to
    // the signed quote was not applied.
    if (std::any_of(notes.begin(), notes.end(),
                    [](const MergeNote &n) { return n.kind == MergeNote::Kind::SignedSideWins; }))
        m_store->notify(QStringLiteral("案件 %1 的報價已在其他裝置簽名，你對該報價的修改沒有套用").arg(caseId()),
                        QStringLiteral("error"));
    // quietMerges() silences only the clean merge below; fields changed on both sides still need
    // the user's decision.
    if (editsKept && !conflicts().empty())
        m_store->notify(QStringLiteral("案件 %1 已被其他裝置修改，有 %2 個欄位兩邊都改了，請逐項確認後儲存")
                            .arg(caseId())
                            .arg(conflicts().size()),
                        QStringLiteral("error"));
    else if (editsKept && !m_quietMerges)
        m_store->notify(QStringLiteral("案件 %1 已被其他裝置修改，已合併你的變更，請確認後儲存").arg(caseId()));
}

CaseEntry saveCaseChange(AppStore &store, CaseDraft *draft, const QString &caseId,
                         const std::function<void(CaseRecord &)> &change, const CaseRecord *base)
{
    if (draft && draft->isCase(caseId) && draft->exists())
        return draft->saveNow(change);
    if (base)
        return store.saveCaseMerging(*base, change);
    const CaseEntry *entry = store.findCase(caseId);
    if (!entry)
        throw AppError(QStringLiteral("找不到案件 %1。").arg(caseId));
    return store.saveCaseMerging(entry->record, change);
}

CaseEntry saveCaseFilesChange(AppStore &store, CaseDraft *draft, const QString &caseId, const QString &caseFolder,
                              const QStringList &written, const std::function<void(CaseRecord &)> &change,
                              const CaseRecord *base)
{
    const bool viaDraft = draft && draft->caseId() == caseId && draft->exists();
    // The editor's copy before and with the change, to take the change out again.
    std::optional<CaseRecord> before;
    std::optional<CaseRecord> changed;
    std::exception_ptr failure;
    try {
        if (viaDraft) {
            // Run on a copy: if `change` throws, the editor's copy is untouched and `changed`
            // stays empty, which skips the undo further down, while the written files are still
            // removed.
            CaseRecord with = draft->working();
            change(with);
            before = draft->working();
            changed = std::move(with);
        }
        if (!viaDraft)
            return saveCaseChange(store, nullptr, caseId, change, base); // retries by itself
        const ScopedFlag quiet = draft->quietMerges();
        try {
            // The change made once: what it adds (with its new ids) is what is taken out.
            return draft->saveNow([&](CaseRecord &record) { record = *changed; });
        } catch (const StorageError &e) {
            // Only a version conflict on a case that still exists gets another try; other failures
            // go to the outer handler and so to the cleanup.
            if (e.code() != StorageErrorCode::Conflict || !draft->exists())
                throw;
        }
        // The refusal merged the copy onto the other computer's version, change included;
        // stored from here as any change at once is, merged onto the case as read anew.
        const CaseRecord base = draft->base();
        const CaseRecord working = draft->working();
        return store.saveCaseMerging(base, [&](CaseRecord &record) { layWorkingCopy(record, working); });
    } catch (const std::exception &) {
        failure = std::current_exception();
    }
    // Counts the files that could not be removed. With 3 written and one remove() throwing, it
    // ends at 1 and the second message reports 3 and 1.
    int left = 0;
    if (const std::optional<CaseFiles> files = store.caseFiles()) {
        for (const QString &path : written) {
            try {
                files->remove(caseFolder, path);
            } catch (const std::exception &) {
                ++left;
            }
        }
    } else {
        left = static_cast<int>(written.size());
    }
    // A three-way merge that starts from `changed`: the step from there to `before` takes the
    // change out, and the step to the working copy keeps everything else. If the change added
    // photo b to [a], b goes while a title edited in the meantime stays.
    if (changed && draft->exists()) {
        // The editor no longer lists what is gone; the rest of its copy stays.
        if (const std::optional<Merged<CaseRecord>> undone = mergeVersions<CaseRecord>(*changed, *before, draft->working()))
            draft->patch([&](CaseRecord &record) { record = undone->record; });
    }
    if (!written.isEmpty()) {
        store.notify(left == 0 ? QStringLiteral("案件 %1 沒能記下剛存入的 %2 個檔案，已把檔案移除，請稍後再加入一次")
                                     .arg(caseId)
                                     .arg(written.size())
                               : QStringLiteral("案件 %1 沒能記下剛存入的 %2 個檔案，其中 %3 個也無法移除，請檢查案件資料夾")
                                     .arg(caseId)
                                     .arg(written.size())
                                     .arg(left),
                     QStringLiteral("error"));
    }
    // The same exception goes on to the caller, who can still tell a conflict from other failures.
    std::rethrow_exception(failure);
}

} // namespace corvane
