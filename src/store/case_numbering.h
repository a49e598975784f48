#pragma once

#include "store/store_state.h"

#include <set>

namespace corvane {

class Notices;

// Case numbers that two computers gave to two cases: what the listings renumbered is told
// once, and unsaved edits kept under an old number follow the case to its new one.
class Renumberings {
public:
    Renumberings(StoreState &state, Notices &notices) : m_state(state), m_notices(notices) {}

    // Says once what a listing renumbered and what it could not.
    void tell(CaseNumbering numbering);
    // Moves journal entries kept under a number their case no longer has.
    void followInJournal();

private:
    StoreState &m_state;
    Notices &m_notices;
    std::set<QString> m_told;
};

} // namespace corvane
