/*
 * Announces case numbers that were changed because two cases shared one, and carries unsaved edits
 * in the journal over to the new number. tell() filters out what it has already said through
 * m_told and, when a renumbering is new, runs followInJournal(). That step relies on the state's
 * case list already showing the new numbers.
 */
#include "store/case_numbering.h"

#include "store/notices.h"

#include <algorithm>

namespace corvane {

void Renumberings::tell(CaseNumbering numbering)
{
    if (numbering.changes.empty() && numbering.unsettled.empty())
        return;
    bool renumbered = false;
    for (const CaseNumberChange &change : numbering.changes) {
        // The listing that did it and the one after may both see it.
        if (!m_told.insert(change.from + u'>' + change.to + u'@' + change.folder).second)
            continue;
        renumbered = true;
        m_notices.notify(QStringLiteral("案件編號重複，已將 %1 改為 %2").arg(change.from, change.to));
    }
    for (const auto &[number, why] : numbering.unsettled)
        if (m_told.insert(u'!' + number + u'!' + why).second)
            m_notices.notify(QStringLiteral("案件編號 %1 重複，無法自動改號：%2").arg(number, why),
                             QStringLiteral("error"));
    if (renumbered)
        followInJournal();
}

void Renumberings::followInJournal()
{
    EditJournal &journal = m_state.journal();
    if (!journal.enabled())
        return;
    for (const EditJournal::Entry &entry : journal.entries()) {
        if (!entry.record.starts_with("case:"))
            continue;
        // Drops the five characters of "case:", leaving the bare number.
        const std::string number = entry.record.substr(5);
        const Json createdAt = entry.base.is_object() ? entry.base.value("createdAt", Json()) : Json();
        const Json customerId = entry.base.is_object() ? entry.base.value("customerId", Json()) : Json();
        if (!createdAt.is_string() || !customerId.is_string())
            continue;
        // A shared number cannot say whose edits these are, so creation time and customer from the
        // journalled base decide. An entry lacking either was skipped above.
        const auto made = [&](const CaseEntry &c) {
            return c.record->createdAt == createdAt.get<std::string>()
                   && c.record->customerId == customerId.get<std::string>();
        };
        const auto &cases = m_state.cases();
        if (std::any_of(cases.begin(), cases.end(), [&](const CaseEntry &c) { return c.record->id == number && made(c); }))
            continue; // still its own
        const auto moved = std::find_if(cases.begin(), cases.end(), [&](const CaseEntry &c) {
            const auto &before = c.record->previousIds;
            return made(c) && before && std::find(before->begin(), before->end(), number) != before->end();
        });
        // An entry already kept under the new number is never overwritten; the old one then stays
        // where it is.
        if (moved == cases.end() || journal.find("case:" + moved->record->id))
            continue;
        journal.write("case:" + moved->record->id, entry.base, entry.working, entry.savedAt);
        // The old entry goes only once the new one can be found, so a write that did not take
        // loses no edits.
        if (journal.find("case:" + moved->record->id))
            journal.remove(entry.record);
    }
}

} // namespace corvane
