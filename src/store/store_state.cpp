/*
 * Holds the open folder's loaded records, finds entries in them by linear search and replaces them
 * whole or one case at a time. The look-ups return pointers into the lists, so open() and
 * showCase() can invalidate them. Neither of those two emits changed(); that is left to the
 * caller.
 */
#include "store/store_state.h"

#include "model/utf8.h"
#include "storage/data_folder_repository.h"

#include <algorithm>

namespace corvane {

StoreState::StoreState(bool desktop, QSettings *preferences, const Clock &clock, QObject *parent)
    : QObject(parent), m_desktop(desktop), m_preferences(preferences), m_clock(clock)
{
}

std::optional<CaseFiles> StoreState::caseFiles() const
{
    if (!m_repo)
        return std::nullopt;
    return CaseFiles(m_repo);
}

void StoreState::open(std::shared_ptr<DataFolderRepository> repo, std::optional<QString> root, FolderState folder)
{
    m_folder = std::move(folder);
    m_repo = std::move(repo);
    m_root = std::move(root);
}

const CaseEntry *StoreState::findCase(const QString &caseId) const
{
    const std::string id = u8s(caseId);
    for (const CaseEntry &entry : m_folder.cases)
        if (entry.record->id == id)
            return &entry;
    return nullptr;
}

const CaseEntry *StoreState::findCaseMadeAs(const QString &caseId, const CaseMade &made) const
{
    const std::string id = u8s(caseId);
    // The case that now holds the number is tried first, and former numbers only after that. If a
    // case was renumbered from CVC-5 to CVC-7, asking for CVC-5 with its make skips the other case
    // now called CVC-5 and finds CVC-7 through previousIds.
    for (const CaseEntry &entry : m_folder.cases)
        if (entry.record->id == id && madeAs(*entry.record) == made)
            return &entry;
    for (const CaseEntry &entry : m_folder.cases) {
        const auto &before = entry.record->previousIds;
        if (madeAs(*entry.record) == made && before && std::find(before->begin(), before->end(), id) != before->end())
            return &entry;
    }
    return nullptr;
}

const CaseEntry *StoreState::findSameCase(const CaseRecord &record) const
{
    for (const CaseEntry &entry : m_folder.cases)
        if (entry.record->id == record.id && entry.record->createdAt == record.createdAt
            && entry.record->customerId == record.customerId)
            return &entry;
    return nullptr;
}

const Customer *StoreState::findCustomer(const std::string &id) const
{
    for (const Customer &customer : m_folder.customers)
        if (customer.id == id)
            return &customer;
    return nullptr;
}

void StoreState::showCase(const CaseEntry &entry)
{
    ++m_ownCaseWrites;
    std::vector<CaseEntry> &cases = m_folder.cases;
    // The folder now has a readable case, so it must not stay listed as damaged too.
    std::erase_if(m_folder.damagedCases, [&](const DamagedCaseFile &d) { return d.folder == entry.folder; });
    // By folder: two folders may hold one number until a listing renumbers one.
    const auto old = std::find_if(cases.begin(), cases.end(), [&](const CaseEntry &e) {
        return e.folder == entry.folder;
    });
    if (old == cases.end()) {
        cases.insert(std::upper_bound(cases.begin(), cases.end(), entry, caseListedBefore), entry);
        return;
    }
    // One shift of the entries between its old and its new place, not a removal and an
    // insertion that would each move everything after them.
    const auto place = std::upper_bound(cases.begin(), old, entry, caseListedBefore);
    // The search stops before the old entry, whose outdated sort position could mislead it. With A
    // B C D and D now belonging after A, B and C move one place right and D is written at index 1.
    if (place != old) {
        std::move_backward(place, old, old + 1);
        *place = entry;
        return;
    }
    // Not earlier, so the place is at or after the old one. If B moves behind D, C and D shift
    // left and B lands at index 3; if nothing shifts, `later - 1` is the old place and the entry
    // is overwritten there.
    auto later = std::upper_bound(old + 1, cases.end(), entry, caseListedBefore);
    std::move(old + 1, later, old);
    *(later - 1) = entry;
}

} // namespace corvane
