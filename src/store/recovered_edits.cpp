/*
 * Holds the list of journal entries left from before, and at most one pending request to restore
 * one of them. find() fills the list, while settle(), discard() and clear() shorten it and signal
 * only if something was removed.
 */
#include "store/recovered_edits.h"

#include <algorithm>

namespace corvane {

RecoveredEdits::RecoveredEdits(EditJournal &journal, QObject *parent) : QObject(parent), m_journal(journal) {}

void RecoveredEdits::find()
{
    m_waiting.clear();
    m_restoreAsked.reset();
    for (EditJournal::Entry &entry : m_journal.entries())
        m_waiting.push_back({std::move(entry.record), entry.savedAt});
    emit changed();
}

void RecoveredEdits::clear()
{
    m_restoreAsked.reset();
    if (m_waiting.empty())
        return;
    m_waiting.clear();
    emit changed();
}

bool RecoveredEdits::isWaiting(const std::string &record) const
{
    return std::any_of(m_waiting.begin(), m_waiting.end(), [&](const Found &f) { return f.record == record; });
}

std::optional<std::string> RecoveredEdits::caseOf(const std::string &record)
{
    static const std::string prefix = "case:";
    // "case:CVC-1" gives "CVC-1", while "settings" and a bare "case:" give none.
    if (record.size() > prefix.size() && record.starts_with(prefix))
        return record.substr(prefix.size());
    return std::nullopt;
}

void RecoveredEdits::settle(const std::string &record)
{
    if (m_restoreAsked == record)
        m_restoreAsked.reset();
    if (std::erase_if(m_waiting, [&](const Found &f) { return f.record == record; }) > 0)
        emit changed();
}

void RecoveredEdits::discard(const std::string &record)
{
    // A record that is not waiting may have journal entries from this run, which must stay.
    if (!isWaiting(record))
        return;
    m_journal.remove(record);
    settle(record);
}

bool RecoveredEdits::takeRestoreRequest(const std::string &record)
{
    if (m_restoreAsked != record)
        return false;
    // Cleared on being taken, so a second working copy does not restore again.
    m_restoreAsked.reset();
    return true;
}

} // namespace corvane
