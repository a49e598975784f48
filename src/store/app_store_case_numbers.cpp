// Case numbers that two computers gave to two cases: what the listings renumbered is told
// once, and what refers to a case by its old number follows it.
#include "store/app_store.h"

#include "model/utf8.h"
#include "storage/data_folder_repository.h"

#include <algorithm>

namespace corvane {

// Carries a case's new number to what still uses the old one: the user's notices, the edit journal
// and the folder watch. numberingOf() turns a listing into a CaseNumbering, and tellRenumbered()
// tells each new item and then has the journal follow. The journal step searches m_state.cases, so
// the listed cases must be in place before it runs. As a number alone may now belong to another
// case, cases are recognised by number together with creation time and customer.
CaseNumbering AppStore::numberingOf(const CaseListing &listing)
{
    CaseNumbering numbering;
    for (const CaseRenumbering &r : listing.renumbered)
        numbering.changes.push_back({qs(r.from), qs(r.to), r.toFolder});
    for (const auto &[number, why] : listing.unsettled)
        numbering.unsettled.emplace_back(qs(number), why);
    return numbering;
}

void AppStore::tellRenumbered(CaseNumbering numbering)
{
    if (numbering.changes.empty() && numbering.unsettled.empty())
        return;
    bool renumbered = false;
    for (const CaseNumberChange &change : numbering.changes) {
        // The listing that did it and the one after may both see it.
        if (!m_renumberingsTold.insert(change.from + u'>' + change.to + u'@' + change.folder).second)
            continue;
        renumbered = true;
        notify(QStringLiteral("案件編號重複，已將 %1 改為 %2").arg(change.from, change.to));
    }
    // The reason is part of the key, so the same number is told again if it stays unsettled for a
    // different reason.
    for (const auto &[number, why] : numbering.unsettled)
        if (m_renumberingsTold.insert(u'!' + number + u'!' + why).second)
            notify(QStringLiteral("案件編號 %1 重複，無法自動改號：%2").arg(number, why), QStringLiteral("error"));
    if (renumbered)
        followRenumberedJournal();
}

// Example: an entry "case:7" has a base created at T1 for customer C. Case 7 is now one created at
// T2, while case 8 has T1, C and 7 among its previousIds, so the entry moves to "case:8".
void AppStore::followRenumberedJournal()
{
    if (!m_journal.enabled())
        return;
    for (const EditJournal::Entry &entry : m_journal.entries()) {
        if (!entry.record.starts_with("case:"))
            continue;
        const std::string number = entry.record.substr(5);
        const Json createdAt = entry.base.is_object() ? entry.base.value("createdAt", Json()) : Json();
        const Json customerId = entry.base.is_object() ? entry.base.value("customerId", Json()) : Json();
        // Without both values the entry can't be tied to one case, so it stays under its old
        // number.
        if (!createdAt.is_string() || !customerId.is_string())
            continue;
        const auto made = [&](const CaseEntry &c) {
            return c.record->createdAt == createdAt.get<std::string>()
                   && c.record->customerId == customerId.get<std::string>();
        };
        const auto &cases = m_state.cases;
        if (std::any_of(cases.begin(), cases.end(), [&](const CaseEntry &c) { return c.record->id == number && made(c); }))
            continue; // still its own
        const auto moved = std::find_if(cases.begin(), cases.end(), [&](const CaseEntry &c) {
            const auto &before = c.record->previousIds;
            return made(c) && before && std::find(before->begin(), before->end(), number) != before->end();
        });
        // An entry already under the new number is never overwritten; both then stay.
        if (moved == cases.end() || m_journal.find("case:" + moved->record->id))
            continue;
        // Written and found again before the old entry goes, so a write that didn't take loses no
        // edits.
        m_journal.write("case:" + moved->record->id, entry.base, entry.working, entry.savedAt);
        if (m_journal.find("case:" + moved->record->id))
            m_journal.remove(entry.record);
    }
}

void AppStore::followRenumbered(const QString &from, const QString &to)
{
    if (const auto at = m_caseWatchers.find(from); at != m_caseWatchers.end()) {
        // One call moves one watcher: with two editors on the old number, one stays counted there.
        if (--at.value() <= 0)
            m_caseWatchers.erase(at);
        ++m_caseWatchers[to];
        if (m_watchedCase == from)
            m_watchedCase = to;
        // Needs m_watchedCase set first, since the folder to watch is looked up by that number.
        watchPaths();
    }
    followRenumberedJournal();
}

// Current numbers are tried across all cases before previous ones. The pointer is into
// m_state.cases and lasts only until that list changes.
const CaseEntry *AppStore::findCaseMadeAs(const QString &caseId, const CaseMade &made) const
{
    const std::string id = u8s(caseId);
    for (const CaseEntry &entry : m_state.cases)
        if (entry.record->id == id && madeAs(*entry.record) == made)
            return &entry;
    for (const CaseEntry &entry : m_state.cases) {
        const auto &before = entry.record->previousIds;
        if (madeAs(*entry.record) == made && before && std::find(before->begin(), before->end(), id) != before->end())
            return &entry;
    }
    return nullptr;
}

// Ignores previousIds: a record still carrying its old number gives null.
const CaseEntry *AppStore::findSameCase(const CaseRecord &record) const
{
    for (const CaseEntry &entry : m_state.cases)
        if (entry.record->id == record.id && entry.record->createdAt == record.createdAt
            && entry.record->customerId == record.customerId)
            return &entry;
    return nullptr;
}

} // namespace corvane
