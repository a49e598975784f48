#pragma once

// Random pairs of edits on a generated case, and what their three-way merge must give,
// worked out field by field on its own: shared by the property test and the merge fuzz
// target. The choices come from `pick(n)`, a number below n.

#include "model/merge.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace corvane::merge_property {

using Pick = std::function<size_t(size_t)>;

inline const std::vector<Json> &values()
{
    static const std::vector<Json> pool{"王宅", "林宅", "", 120, 180.5, true, nullptr};
    return pool;
}

inline const std::vector<std::string> &topFields()
{
    static const std::vector<std::string> fields{"title", "status", "address", "budget", "nextAction"};
    return fields;
}

inline const std::vector<std::string> &windowFields()
{
    static const std::vector<std::string> fields{"name", "widthCm", "room"};
    return fields;
}

inline Json makeBase(const Pick &pick)
{
    Json record = Json::object();
    record["id"] = "CVC-20270104-0001";
    for (const std::string &field : topFields())
        if (pick(4) != 0)
            record[field] = values()[pick(values().size())];
    record["measurement"] = Json{{"status", values()[pick(values().size())]}, {"note", values()[pick(values().size())]}};
    Json windows = Json::array();
    const size_t count = pick(5);
    for (size_t i = 0; i < count; ++i) {
        std::string id = "w"; // built in steps: gcc 12 warns falsely on "w" + to_string(i)
        id += std::to_string(i);
        Json w{{"id", id}};
        for (const std::string &field : windowFields())
            w[field] = values()[pick(values().size())];
        windows.push_back(w);
    }
    record["windows"] = windows;
    return record;
}

// One to four edits, as a person on one computer makes them; `side` keeps the ids of
// windows it adds apart from the other side's.
inline Json edited(Json record, const Pick &pick, const std::string &side)
{
    const size_t edits = 1 + pick(4);
    for (size_t e = 0; e < edits; ++e) {
        Json &windows = record["windows"];
        switch (pick(6)) {
        case 0:
            record[topFields()[pick(topFields().size())]] = values()[pick(values().size())];
            break;
        case 1:
            record.erase(topFields()[pick(topFields().size())]);
            break;
        case 2:
            record["measurement"][pick(2) ? "status" : "note"] = values()[pick(values().size())];
            break;
        case 3: {
            Json w{{"id", side + std::to_string(e)}};
            for (const std::string &field : windowFields())
                w[field] = values()[pick(values().size())];
            windows.push_back(w);
            break;
        }
        case 4:
            if (!windows.empty())
                windows.erase(windows.begin() + static_cast<std::ptrdiff_t>(pick(windows.size())));
            break;
        default:
            if (!windows.empty())
                windows[pick(windows.size())][windowFields()[pick(windowFields().size())]] = values()[pick(values().size())];
            break;
        }
    }
    return record;
}

struct Expected {
    Json merged;
    std::set<std::string> conflicts; // "title", "measurement.note", "windows[w1].name"
};

inline std::optional<Json> at(const Json &object, const std::string &key)
{
    const auto it = object.find(key);
    return it == object.end() ? std::nullopt : std::optional<Json>(*it);
}

// One place: what only one side changed is taken from it; both changed it differently:
// a conflict, mine kept.
inline std::optional<Json> field(const std::string &path, const std::optional<Json> &b, const std::optional<Json> &m,
                                 const std::optional<Json> &t, Expected &out)
{
    if (m == t)
        return m;
    if (m == b)
        return t;
    if (t == b)
        return m;
    out.conflicts.insert(path);
    return m;
}

inline std::map<std::string, Json> byId(const Json &list)
{
    std::map<std::string, Json> found;
    for (const Json &element : list)
        found.emplace(element.at("id").get<std::string>(), element);
    return found;
}

inline Expected expectedMerge(const Json &base, const Json &mine, const Json &theirs)
{
    Expected out;
    out.merged = Json::object();
    out.merged["id"] = base.at("id");
    for (const std::string &key : topFields())
        if (const auto v = field(key, at(base, key), at(mine, key), at(theirs, key), out))
            out.merged[key] = *v;
    Json measurement = Json::object();
    for (const char *key : {"status", "note"})
        if (const auto v = field(std::string("measurement.") + key, at(base["measurement"], key),
                                 at(mine["measurement"], key), at(theirs["measurement"], key), out))
            measurement[key] = *v;
    out.merged["measurement"] = measurement;

    const auto b = byId(base.at("windows")), m = byId(mine.at("windows")), t = byId(theirs.at("windows"));
    const auto merged = [&](const std::string &id) -> std::optional<Json> {
        const auto find = [&](const std::map<std::string, Json> &in) {
            const auto it = in.find(id);
            return it == in.end() ? std::nullopt : std::optional<Json>(it->second);
        };
        const auto inB = find(b), inM = find(m), inT = find(t);
        if (!inM || !inT) {
            const auto &kept = inM ? inM : inT;
            // Added on one side, or removed on one side: kept when the other changed it.
            if (!inB || kept != inB)
                return kept;
            return std::nullopt;
        }
        Json element = Json::object();
        element["id"] = id;
        for (const std::string &key : windowFields())
            if (const auto v = field("windows[" + id + "]." + key, inB ? at(*inB, key) : std::nullopt, at(*inM, key),
                                     at(*inT, key), out))
                element[key] = *v;
        return element;
    };
    Json windows = Json::array();
    std::set<std::string> done;
    for (const Json *side : {&theirs, &mine})
        for (const Json &element : side->at("windows")) {
            const std::string id = element.at("id").get<std::string>();
            if (!done.insert(id).second)
                continue;
            if (const auto w = merged(id))
                windows.push_back(*w);
        }
    out.merged["windows"] = windows;
    return out;
}

inline std::string pathText(const MergePath &path)
{
    std::string text;
    for (const MergeStep &step : path) {
        if (!text.empty() && step.elementId.empty())
            text += '.';
        text += step.key;
        if (!step.elementId.empty())
            text += '[' + step.elementId + ']';
    }
    return text;
}

// The keys of objects in order of their names: the merge may order them differently.
inline nlohmann::json unordered(const Json &value)
{
    return nlohmann::json::parse(value.dump());
}

// Empty when the merge of one generated pair is what it must be; else what differs.
inline std::string check(const Pick &pick)
{
    const Json base = makeBase(pick);
    const Json mine = edited(base, pick, "m");
    const Json theirs = edited(base, pick, "t");
    const Expected expected = expectedMerge(base, mine, theirs);
    const MergeResult result = mergeRecords(base, mine, theirs);
    std::set<std::string> conflicts;
    for (const MergeConflict &c : result.conflicts)
        conflicts.insert(pathText(c.path));
    std::string problem;
    if (unordered(result.merged) != unordered(expected.merged))
        problem += "merged " + result.merged.dump() + "\n  expected " + expected.merged.dump() + "\n";
    // The order of the windows: theirs, then the ones only mine has.
    else if (result.merged.at("windows") != expected.merged.at("windows"))
        problem += "windows in the order " + result.merged.at("windows").dump() + "\n";
    if (conflicts != expected.conflicts) {
        problem += "conflicts";
        for (const std::string &c : conflicts)
            problem += ' ' + c;
        problem += "\n  expected";
        for (const std::string &c : expected.conflicts)
            problem += ' ' + c;
        problem += '\n';
    }
    if (!problem.empty())
        problem = "base " + base.dump() + "\n  mine " + mine.dump() + "\n  theirs " + theirs.dump() + "\n  " + problem;
    return problem;
}

} // namespace corvane::merge_property
