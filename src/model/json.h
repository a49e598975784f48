#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace corvane {

// Keys keep the order they were read or written in.
using Json = nlohmann::ordered_json;

// The stored form of every JSON file: two-space indentation, one member per line,
// non-ASCII as UTF-8, numbers as a JavaScript engine writes them, final line feed.
std::string serializeRecord(const Json &value);

// A number the way JavaScript's JSON.stringify writes it (180, 0.1, 1e+21, null for NaN).
std::string formatJsNumber(double value);

// Parses text that may be damaged; nullopt-free: throws nlohmann::json::parse_error.
Json parseJson(std::string_view text);

} // namespace corvane
