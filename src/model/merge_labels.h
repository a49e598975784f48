#pragma once

#include "model/merge.h"

#include <string>
#include <vector>

namespace corvane {

struct Settings;

// Which kind of record a merge was of: it decides the names its fields have on screen.
enum class MergedRecord {
    Case,
    Settings,
    Customer,     // one customer, as the customer dialog edits it
    CustomerList, // customers.json
    OrderLibrary, // order-library.json
};

// A conflict as the screens show it: where, in the shop's words ("W02 寬",
// "報價 Q-003 折扣", "下一步"), and both values as text.
struct ConflictText {
    std::string label;
    std::string mine;
    std::string theirs;
};

// `merged` is the merged record; elements are named from it (a window by its code, a
// quote by its number). `settings` gives the shop's own status names.
ConflictText describeConflict(MergedRecord kind, const MergeConflict &conflict, const Json &merged,
                              const Settings *settings = nullptr);

std::vector<ConflictText> describeConflicts(MergedRecord kind, const std::vector<MergeConflict> &conflicts,
                                           const Json &merged, const Settings *settings = nullptr);

} // namespace corvane
