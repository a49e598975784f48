#pragma once

#include "model/records.h"

#include <string>
#include <vector>

namespace corvane {

// The one line the user runs in the earlier browser version's console.
extern const char *const kLegacyExportSnippet;

struct LegacySkip {
    std::string id;
    std::string reason;
};

struct LegacyCase {
    CaseRecord record;
    std::string customerKey; // trimmed name + "|" + trimmed phone
    std::string customerName;
};

// Records converted from an export, before anything touches the data folder.
struct LegacyConversion {
    std::vector<Customer> customers; // one per customer key, first record wins
    std::vector<std::string> customerKeys;
    std::vector<LegacyCase> cases;
    std::vector<LegacySkip> skipped;
};

// The record array of the export text. Throws AppError with the user's message when the
// text is not JSON or holds no array.
Json legacyRecordArray(std::string_view text);
// `now` stamps records whose export carries no time of their own.
LegacyConversion convertLegacyRecords(const Json &records, const std::string &now);
std::string legacyCustomerKey(const std::string &name, const std::string &phone);

} // namespace corvane
