/*
 * Three-way merge of JSON records. Merger::value settles one place by comparing mine, theirs and
 * base, and passes nested data to object or list, which come back to value for their parts. The
 * path grows on the way down and is copied into the conflicts and notes gathered in one shared
 * MergeResult. mergeRecords starts at the root and, once the notes are complete, brings back the
 * order lines of kept windows. valueAt and takeTheirs follow a recorded path into a record
 * afterwards.
 */
#include "model/merge.h"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace corvane {

namespace {

using Side = std::optional<Json>; // absent: the field or element is not there

// Equal as data: the order of an object's keys does not count.
bool same(const Json &a, const Json &b)
{
    if (a.is_object() && b.is_object()) {
        // With equal sizes it is enough to find each key of a in b: b then has no room for a key
        // of its own.
        if (a.size() != b.size())
            return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto other = b.find(it.key());
            if (other == b.end() || !same(it.value(), *other))
                return false;
        }
        return true;
    }
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!same(a[i], b[i]))
                return false;
        return true;
    }
    return a == b;
}

// Two absent sides are equal, but absent and JSON null are not: removing a field counts as a
// different change from setting it to null.
bool same(const Side &a, const Side &b)
{
    return a.has_value() == b.has_value() && (!a || same(*a, *b));
}

Side member(const Side &object, const std::string &key)
{
    if (!object || !object->is_object())
        return std::nullopt;
    const auto it = object->find(key);
    return it == object->end() ? Side() : Side(*it);
}

// The pointer leads into the element itself, so it is valid only as long as that element lives
// unchanged. An empty id counts as none.
const std::string *elementId(const Json &element)
{
    if (!element.is_object())
        return nullptr;
    const auto it = element.find("id");
    return it != element.end() && it->is_string() && !it->get_ref<const std::string &>().empty()
               ? &it->get_ref<const std::string &>()
               : nullptr;
}

// A list whose every element is a record with its own id, none twice.
bool isRecordList(const Side &list)
{
    if (!list)
        return true; // an absent side does not decide
    if (!list->is_array())
        return false;
    std::set<std::string> seen;
    for (const Json &element : *list) {
        const std::string *id = elementId(element);
        // One element without an id, or one id used twice, makes the whole list unfit for merging
        // by element; value then treats it as a single field.
        if (!id || !seen.insert(*id).second)
            return false;
    }
    return true;
}

bool isSignedQuote(const Side &quote)
{
    const Side signature = member(quote, "signature");
    return signature && !signature->is_null();
}

// Recursive merge that holds references to the caller's options and result, so both must outlive
// it. The return value carries the merged data, while conflicts and notes are added to the result
// as a side effect.
class Merger {
public:
    Merger(bool hasBase, const MergeOptions &options, MergeResult &result)
        : m_hasBase(hasBase), m_options(options), m_result(result)
    {
    }

    // The merged value of one place, or absent when it goes.
    Side value(const MergePath &path, const Side &base, const Side &mine, const Side &theirs)
    {
        // Comes before the base checks so that the same change made on both sides, including a
        // removal on both, is no conflict.
        if (same(mine, theirs))
            return mine;
        // With base 5, mine 5 and theirs 7 the result is 7. The m_hasBase test matters for fields
        // that mine lacks: without a base, absent would equal absent and theirs would be taken
        // silently instead of reported.
        if (m_hasBase && same(mine, base))
            return theirs;
        if (m_hasBase && same(theirs, base))
            return mine;
        // Both changed it, each its own way.
        if (mine && theirs && mine->is_object() && theirs->is_object() && (!base || base->is_object()))
            return object(path, base, *mine, *theirs);
        // The root is excluded because list writes the element id into the last step of the path,
        // so there must be one. All three sides have to be record lists, as list reads the ids
        // without checking them.
        if (!path.empty() && mine && theirs && mine->is_array() && theirs->is_array() && isRecordList(base) && isRecordList(mine)
            && isRecordList(theirs))
            return list(path, base, *mine, *theirs);
        if (Side settled = derived(path, mine, theirs))
            return settled;
        // Mine stays in the merged record, so a caller that prefers the other value applies it
        // later with takeTheirs.
        m_result.conflicts.push_back({path, m_hasBase ? base : Side(), mine, theirs});
        return mine;
    }

private:
    Json object(const MergePath &path, const Side &base, const Json &mine, const Json &theirs)
    {
        // Their keys in their order, then keys only mine has.
        Json merged = Json::object();
        // Keys found only in base are collected as well, but both sides lack them, so value
        // returns absent and they stay out.
        std::vector<std::string> keys;
        std::set<std::string> seen;
        for (const Json *side : {&theirs, &mine, base ? &*base : nullptr})
            if (side)
                for (auto it = side->begin(); it != side->end(); ++it)
                    if (seen.insert(it.key()).second)
                        keys.push_back(it.key());
        for (const std::string &key : keys) {
            MergePath at = path;
            at.push_back({key, {}});
            // An absent result means the field was removed, so its key is left out rather than
            // written as null.
            if (Side v = value(at, member(base, key), member(mine, key), member(theirs, key)))
                merged[key] = std::move(*v);
        }
        return merged;
    }

    Json list(const MergePath &path, const Side &base, const Json &mine, const Json &theirs)
    {
        const std::string &key = path.empty() ? std::string() : path.back().key;
        const bool files = key == "photos" || key == "attachments";
        const bool quotes = key == "quotes";
        // Pointers into the lists themselves, which outlive the merge of this one.
        const auto byId = [](const Json *list) {
            // Reading the id without a null check relies on isRecordList having accepted every
            // list before this call.
            std::unordered_map<std::string, const Json *> found;
            if (list)
                for (const Json &element : *list)
                    found.emplace(*elementId(element), &element);
            return found;
        };
        const auto inBase = byId(base ? &*base : nullptr);
        const auto inMine = byId(&mine);
        const auto inTheirs = byId(&theirs);
        const auto find = [](const std::unordered_map<std::string, const Json *> &in, const std::string &id) {
            const auto it = in.find(id);
            return it == in.end() ? Side() : Side(*it->second);
        };

        Json merged = Json::array();
        // Decides the fate of one id and appends the outcome, if there is one. With base [A, B],
        // mine [A, B, C] and theirs [changed B], the result is [changed B, C]: A was removed there
        // and untouched here, C is new.
        const auto take = [&](const std::string &id) {
            MergePath at = path;
            at.back().elementId = id;
            const Side b = find(inBase, id), m = find(inMine, id), t = find(inTheirs, id);
            Side v;
            if (!m || !t) {
                // On one side only: added there, or removed on the other side.
                const Side &kept = m ? m : t;
                // Not in the base means added on this side. Without a base a removal cannot be
                // told from an addition, so the element is kept.
                if (!m_hasBase || !b) {
                    v = kept;
                } else if (!same(kept, b)) {
                    // A change outweighs the other side's removal. When nothing changed and no
                    // file holds the element back, v stays absent and the element goes.
                    v = kept;
                    m_result.notes.push_back({MergeNote::Kind::KeptChangedElsewhere, at});
                } else if (files && fileStillThere(*kept)) {
                    v = kept;
                    m_result.notes.push_back({MergeNote::Kind::KeptFileExists, at});
                }
            } else if (quotes && isSignedQuote(m) != isSignedQuote(t)) {
                // A signature is never undone by an edit the other side made meanwhile.
                v = isSignedQuote(t) ? t : m;
                // The signed quote is taken whole, with no merging of fields, so what was signed
                // is not mixed with later edits. The note is left out when the other side still
                // equals the base, because no edit was lost then.
                const Side &other = isSignedQuote(t) ? m : t;
                if (!m_hasBase || !b || !same(other, b))
                    m_result.notes.push_back({MergeNote::Kind::SignedSideWins, at});
            } else {
                v = value(at, m_hasBase ? b : Side(), m, t);
            }
            if (v)
                merged.push_back(std::move(*v));
        };
        // Holds the ids already handled, so an element on both sides is merged once, at its place
        // in theirs.
        std::set<std::string> done;
        for (const Json &element : theirs)
            if (done.insert(*elementId(element)).second)
                take(*elementId(element));
        for (const Json &element : mine)
            if (done.insert(*elementId(element)).second)
                take(*elementId(element));
        return merged;
    }

    // Fields no one types, changed on both sides: the later time of change, and a
    // quote's totals (worked out again from its merged lines by whoever reads it).
    static Side derived(const MergePath &path, const Side &mine, const Side &theirs)
    {
        if (path.empty() || !mine || !theirs)
            return std::nullopt;
        const std::string &key = path.back().key;
        // The strings are compared as text, which gives the later time as long as both are written
        // in the same sortable format.
        if (key == "updatedAt" && mine->is_string() && theirs->is_string())
            return std::max(*mine, *theirs, [](const Json &a, const Json &b) {
                return a.get_ref<const std::string &>() < b.get_ref<const std::string &>();
            });
        static const std::set<std::string> totals{"subtotal", "taxAmount", "total", "lineTotal"};
        // The step must name an element of quotes, so a field called "total" elsewhere in the
        // record still becomes a conflict.
        const bool inQuote = std::any_of(path.begin(), path.end(),
                                         [](const MergeStep &step) { return step.key == "quotes" && !step.elementId.empty(); });
        if (inQuote && totals.count(key) && mine->is_number() && theirs->is_number())
            return mine;
        return std::nullopt;
    }

    bool fileStillThere(const Json &element) const
    {
        if (!m_options.fileExists)
            return false;
        const auto path = element.find("relativePath");
        return path != element.end() && path->is_string() && m_options.fileExists(path->get<std::string>());
    }

    bool m_hasBase;
    const MergeOptions &m_options;
    MergeResult &m_result;
};

// Walks the first steps of a path and returns a pointer into root, or null as soon as a step does
// not fit. J may be const, which lets valueAt and takeTheirs share the walk.
template <typename J> J *follow(J &root, const MergePath &path, size_t steps)
{
    J *at = &root;
    for (size_t i = 0; i < steps; ++i) {
        const MergeStep &step = path[i];
        // The key is checked first because operator[] would insert it into a mutable record, and
        // may not be used for a missing key on a const one.
        if (!at->is_object() || !at->contains(step.key))
            return nullptr;
        at = &(*at)[step.key];
        if (!step.elementId.empty()) {
            if (!at->is_array())
                return nullptr;
            J *element = nullptr;
            for (J &e : *at)
                if (const std::string *id = elementId(e); id && *id == step.elementId)
                    element = &e;
            if (!element)
                return nullptr;
            at = element;
        }
    }
    return at;
}

// A window removed on one side and changed on the other is kept; the order lines made for
// it, removed with it on that side, come back from the side that kept them.
void keepOrderLinesOfKeptWindows(MergeResult &result, const Json &mine, const Json &theirs)
{
    // A path of one step means the note is about the window itself, not something nested inside
    // it.
    const auto keptWindow = [](const MergeNote &note) {
        return note.kind == MergeNote::Kind::KeptChangedElsewhere && note.path.size() == 1 && note.path[0].key == "windows";
    };
    if (!result.merged.is_object() || std::none_of(result.notes.begin(), result.notes.end(), keptWindow))
        return;
    // On a record without the list this inserts a null, which push_back turns into an array. If no
    // line is added, the null is erased at the end.
    Json &lines = result.merged["windowOrderItems"];
    if (!lines.is_array() && !lines.is_null())
        return;
    for (const MergeNote &note : result.notes) {
        if (!keptWindow(note))
            continue;
        const std::string &window = note.path[0].elementId;
        for (const Json *side : {&theirs, &mine}) {
            const auto found = side->find("windowOrderItems");
            if (found == side->end() || !found->is_array())
                continue;
            for (const Json &line : *found) {
                const std::string *id = elementId(line);
                if (!id || line.value("windowId", std::string()) != window)
                    continue;
                // Lines are matched by id, so one that already came through the merge keeps its
                // merged content and is not added twice.
                const bool present = lines.is_array() && std::any_of(lines.begin(), lines.end(), [&](const Json &l) {
                                         const std::string *other = elementId(l);
                                         return other && *other == *id;
                                     });
                if (!present)
                    lines.push_back(line);
            }
        }
    }
    if (lines.is_null())
        result.merged.erase("windowOrderItems");
}

} // namespace

MergeResult mergeRecords(const std::optional<Json> &base, const Json &mine, const Json &theirs,
                         const MergeOptions &options)
{
    MergeResult result;
    Merger merger(base.has_value(), options, result);
    Side merged = merger.value({}, base, Side(mine), Side(theirs));
    result.merged = merged ? std::move(*merged) : Json::object();
    // Has to follow the merge, since it picks the windows from the notes written there.
    keepOrderLinesOfKeptWindows(result, mine, theirs);
    return result;
}

std::optional<Json> valueAt(const Json &record, const MergePath &path)
{
    // An empty path takes no steps and yields the whole record.
    const Json *found = follow(record, path, path.size());
    return found ? std::optional<Json>(*found) : std::nullopt;
}

bool takeTheirs(Json &merged, const MergeConflict &conflict)
{
    // An empty path is a conflict over the record as a whole, which has no parent to edit, so the
    // record is replaced.
    if (conflict.path.empty()) {
        if (!conflict.theirs)
            return false;
        merged = *conflict.theirs;
        return true;
    }
    const MergeStep &last = conflict.path.back();
    // Stops one step short to reach the object that holds the field. For quotes/q1 followed by
    // title it finds quote q1, and the title is then set or erased there.
    Json *parent = follow(merged, conflict.path, conflict.path.size() - 1);
    if (!parent || !parent->is_object())
        return false;
    if (!last.elementId.empty())
        return false; // conflicts are about fields, never whole elements
    if (conflict.theirs)
        (*parent)[last.key] = *conflict.theirs;
    else
        parent->erase(last.key);
    return true;
}

} // namespace corvane
