#pragma once

#include "model/json.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// One step into a record: a field by its key, or an element of a list by its id.
struct MergeStep {
    std::string key;       // the field; for an element, the list's key
    std::string elementId; // empty for a field
    bool operator==(const MergeStep &) const = default;
};
using MergePath = std::vector<MergeStep>;

// A field both sides changed, to different values. The merge keeps mine; `theirs` is
// what the other side stored (absent when they removed it).
struct MergeConflict {
    MergePath path;
    std::optional<Json> base; // absent when the field was new, or there was no base
    std::optional<Json> mine;
    std::optional<Json> theirs;
};

// Something the merge decided that the user should hear about.
struct MergeNote {
    enum class Kind {
        KeptChangedElsewhere, // removed on one side, changed on the other: kept
        KeptFileExists,       // a photo or attachment removed on one side whose file is still there: kept
        SignedSideWins,       // a quote signed on one side: the other side's edit of it was left out
    };
    Kind kind;
    MergePath path; // the element
};

struct MergeResult {
    Json merged;
    std::vector<MergeConflict> conflicts;
    std::vector<MergeNote> notes;
};

struct MergeOptions {
    // Whether a photo or attachment's file (its relativePath) is still in the case folder;
    // such an element is never dropped by the merge. None: elements may be dropped.
    std::function<bool(const std::string &relativePath)> fileExists;
};

// Three-way merge of two versions of one record that both started from `base`: what
// only one side changed is taken from that side; lists of records with an `id` merge
// element by element (theirs in their order, then mine's new ones). Without a base (two
// copies of unknown origin) every field that differs is a conflict and every element
// on one side only is kept.
MergeResult mergeRecords(const std::optional<Json> &base, const Json &mine, const Json &theirs,
                         const MergeOptions &options = {});

// The value a path leads to in a record; none when it leads nowhere.
std::optional<Json> valueAt(const Json &record, const MergePath &path);

// Puts their value of a conflict into a merged record (removes the field when they had
// removed it). False when the path no longer leads anywhere.
bool takeTheirs(Json &merged, const MergeConflict &conflict);

} // namespace corvane
