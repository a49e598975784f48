#pragma once

#include "model/records.h"
#include "store/store_state.h"

#include <functional>
#include <optional>
#include <string>

namespace corvane {

class Notices;
class StoreChanges;

// `stored` with every field of `working` laid over it except id, schemaVersion,
// createdAt, updatedAt and previousIds, which only the store sets.
void layWorkingCopy(CaseRecord &stored, const CaseRecord &working);

// Cases made, saved and deleted. A case saved is put into the state as written, with no
// listing of the folder.
class CaseOperations {
public:
    CaseOperations(StoreState &state, Notices &notices, StoreChanges &changes)
        : m_state(state), m_notices(notices), m_changes(changes)
    {
    }

    static constexpr int kSaveAtOnceAttempts = 5;

    CaseEntry createCase(const std::string &customerId, const std::string &title, const std::string &address,
                         const std::string &assignedTo);
    // `working` laid over `base` (the record as the editor loaded it), saved against the
    // base's version into `folder` (the folder it was listed in) or, when not given, the
    // folder holding its number that holds this case.
    CaseEntry saveCase(const CaseRecord &base, const CaseRecord &working, const std::optional<QString> &folder);
    CaseEntry saveCaseMerging(const CaseRecord &loaded, const std::function<void(CaseRecord &)> &change);
    void deleteCase(const std::string &caseNumber);

private:
    StoreState &m_state;
    Notices &m_notices;
    StoreChanges &m_changes;
};

} // namespace corvane
