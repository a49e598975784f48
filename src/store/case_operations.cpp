/*
 * Creates, saves and deletes cases through StoreChanges, and updates the case list in the same
 * step instead of listing the folder again. saveCase() makes one attempt against the version the
 * editor loaded and leaves a conflict to its caller. saveCaseMerging() instead lays the change
 * over whatever is stored now and repeats after a conflict, telling the user itself when it gives
 * up. Both use layWorkingCopy() so that an edited copy cannot replace the fields that belong to
 * the store.
 */
#include "store/case_operations.h"

#include "model/utf8.h"
#include "storage/data_folder_repository.h"
#include "storage/storage_error.h"
#include "store/notices.h"
#include "store/store_change.h"
#include "store/working_copy.h"

#include <algorithm>

namespace corvane {

void layWorkingCopy(CaseRecord &stored, const CaseRecord &working)
{
    // The store's own fields are set aside first, because the assignment below overwrites the
    // whole record. A working copy loaded under an old number therefore leaves the stored number,
    // its previousIds and its updatedAt as they were.
    const std::string id = stored.id;
    const long long schemaVersion = stored.schemaVersion;
    const std::string createdAt = stored.createdAt;
    const std::string updatedAt = stored.updatedAt;
    std::optional<std::vector<std::string>> previousIds = std::move(stored.previousIds);
    stored = working;
    stored.id = id;
    stored.previousIds = std::move(previousIds);
    stored.schemaVersion = schemaVersion;
    stored.createdAt = createdAt;
    stored.updatedAt = updatedAt;
}

CaseEntry CaseOperations::createCase(const std::string &customerId, const std::string &title,
                                     const std::string &address, const std::string &assignedTo)
{
    return m_changes.run([&](DataFolderRepository &repo) {
        const std::optional<Settings> &settings = m_state.settings();
        std::string prefix = settings ? settings->caseNumberPrefix : "CVC";
        // Covers settings that exist but have an empty prefix; missing settings were handled just
        // above.
        if (prefix.empty())
            prefix = "CVC";
        const Clock &clock = m_state.clock();
        const std::string number = repo.nextCaseId(prefix, clock.today());
        // Stays empty when no customer has this id; the case is saved all the same.
        std::string customerName;
        for (const Customer &c : repo.loadCustomers().customers)
            if (c.id == customerId) {
                customerName = c.name;
                break;
            }
        // One timestamp serves both the new record and the save, so the two cannot differ.
        const std::string now = clock.timestamp();
        CaseEntry saved = repo.saveCase(makeCaseRecord({.id = number, .customerId = customerId, .title = title,
                                                         .address = address, .assignedTo = assignedTo},
                                                        now),
                                        customerName, std::nullopt, now);
        m_state.showCase(saved);
        return saved;
    }, StoreChanges::Shown::ByStep);
}

CaseEntry CaseOperations::saveCase(const CaseRecord &base, const CaseRecord &working,
                                   const std::optional<QString> &folder)
{
    // Starting from `base` keeps the id and updatedAt the editor loaded, and that updatedAt is the
    // version the save is checked against.
    CaseRecord record = base;
    layWorkingCopy(record, working);
    CaseEntry saved;
    m_changes.apply([&](DataFolderRepository &repo) {
        // Never into the first folder holding its number: into its own.
        try {
            saved = folder ? repo.saveCaseIn(*folder, record, base.updatedAt, m_state.clock().timestamp())
                           : repo.saveCase(record, "", base.updatedAt, m_state.clock().timestamp());
        } catch (const StorageError &e) {
            // A conflict can also mean that the case was given another number. If it is no longer
            // listed under its old one but is found by creation time and customer, the message
            // names the new number. The code stays Conflict, so callers handle it like any other
            // conflict.
            const CaseEntry *moved = e.code() == StorageErrorCode::Conflict && !m_state.findSameCase(base)
                                         ? m_state.findCaseMadeAs(qs(base.id), StoreState::madeAs(base))
                                         : nullptr;
            if (moved)
                throw StorageError(caseRenumberedMessage(base.id, moved->record->id), StorageErrorCode::Conflict);
            throw;
        }
        m_state.showCase(saved);
    }, StoreChanges::Shown::ByStep);
    return saved;
}

CaseEntry CaseOperations::saveCaseMerging(const CaseRecord &given, const std::function<void(CaseRecord &)> &change)
{
    // A copy: `given` may be the store's own, which a refusal's reload replaces.
    const CaseRecord loaded = given;
    // The change is applied once, before the loop, so every attempt stores the same edit,
    // including any ids it generated. `loaded` is the common ancestor for each merge.
    CaseRecord mine = loaded;
    if (change)
        change(mine);
    // Onto the version stored now, under the folder's write lock; none when both sides
    // changed the same field.
    std::vector<MergeNote> notes;
    bool bothChanged = false;
    const auto onto = [&](const CaseRecord &stored) -> std::optional<CaseRecord> {
        // The callback can run again on a later attempt, and notes left from an earlier one would
        // announce a signed quote that this merge did not meet.
        notes.clear();
        const std::optional<CaseRecord> merged = mergedWithoutConflicts(loaded, mine, stored, &notes);
        if (!merged) {
            // Ends the loop at the next conflict: trying again cannot settle a field that both
            // sides changed.
            bothChanged = true;
            return std::nullopt;
        }
        // Starts from the stored record so that its number, stamps and previousIds survive the
        // merge.
        CaseRecord record = stored;
        layWorkingCopy(record, *merged);
        return record;
    };
    // Refused even so (a folder whose lock the other computer's tool ignores, the stored
    // file changed just before it was replaced): tried again, merged anew each time.
    for (int attempt = 1;; ++attempt) {
        // With kSaveAtOnceAttempts at 5, the first four plain conflicts go round again without a
        // word and the fifth is told and rethrown. The quiet flag lives only inside the try, so
        // each attempt sets it anew.
        try {
            const ScopedFlag quiet = m_changes.conflictsToldByCaller();
            CaseEntry saved = m_changes.run([&](DataFolderRepository &repo) {
                CaseEntry saved = repo.saveCaseMerged(mine, loaded.updatedAt, onto, m_state.clock().timestamp());
                m_state.showCase(saved);
                return saved;
            }, StoreChanges::Shown::ByStep);
            // Reached only after the save succeeded, so the user is not told about a merge that
            // was never stored.
            if (std::any_of(notes.begin(), notes.end(),
                            [](const MergeNote &n) { return n.kind == MergeNote::Kind::SignedSideWins; }))
                m_notices.notify(
                    QStringLiteral("案件 %1 的報價已簽名，另一台裝置對同一份報價的修改沒有套用").arg(qs(loaded.id)),
                    QStringLiteral("error"));
            return saved;
        } catch (const StorageError &e) {
            if (e.code() != StorageErrorCode::Conflict)
                throw;
            // Looked up after the failed save, when the list may have been reloaded. A case gone
            // from its number ends the loop at once, since further tries under that number cannot
            // succeed.
            const bool gone = !m_state.findSameCase(loaded);
            if (bothChanged || attempt >= kSaveAtOnceAttempts || gone) {
                // Given another number meanwhile (two computers had given it one number).
                if (const CaseEntry *moved = gone ? m_state.findCaseMadeAs(qs(loaded.id), StoreState::madeAs(loaded))
                                                  : nullptr) {
                    const StorageError renumbered(caseRenumberedMessage(loaded.id, moved->record->id),
                                                  StorageErrorCode::Conflict);
                    m_notices.notify(refusedNotice(renumbered), QStringLiteral("error"));
                    throw renumbered;
                }
                m_notices.notify(refusedNotice(e), QStringLiteral("error"));
                throw;
            }
        }
    }
}

void CaseOperations::deleteCase(const std::string &caseNumber)
{
    const CaseEntry *entry = m_state.findCase(qs(caseNumber));
    const bool listed = entry != nullptr;
    // A copy, because the step erases the entry from the list that `entry` points into.
    const std::optional<CaseEntry> shown = entry ? std::optional<CaseEntry>(*entry) : std::nullopt;
    m_changes.run(
        [&](DataFolderRepository &repo) {
            if (shown)
                repo.deleteCaseIn(shown->folder, shown->record);
            else
                repo.deleteCase(caseNumber);
            // A listed case is matched by folder, so another case with the same number stays in
            // the list. Only an unlisted one is matched by number.
            std::erase_if(m_state.folder().cases, [&](const CaseEntry &e) {
                return shown ? e.folder == shown->folder : e.record->id == caseNumber;
            });
            m_state.countOwnCaseWrite();
        },
        listed ? StoreChanges::Shown::ByStep : StoreChanges::Shown::Reload); // a damaged one is found by listing again
    m_notices.notify(QStringLiteral("案件已刪除"));
}

} // namespace corvane
