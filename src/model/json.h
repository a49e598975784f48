#pragma once

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <string_view>

namespace corvane {

// Keys keep the order they were read or written in.
using Json = nlohmann::ordered_json;

// The stored form of every JSON file: two-space indentation, one member per line,
// non-ASCII as UTF-8, numbers as a JavaScript engine writes them, final line feed.
std::string serializeRecord(const Json &value);

// As JSON.stringify writes it without indentation: no spaces, keys in order, numbers
// as JavaScript writes them, no final line feed.
std::string serializeCompact(const Json &value);

// A number the way JavaScript's JSON.stringify writes it (180, 0.1, 1e+21, null for NaN).
std::string formatJsNumber(double value);

// Nesting deeper than this is no file of ours, and would overflow the stack of every
// recursive step that follows (copying, writing).
inline constexpr int kMaxJsonDepth = 256;

class JsonTooDeep : public std::runtime_error {
public:
    JsonTooDeep() : std::runtime_error("JSON nested too deeply") {}
};

// Parses text that may be damaged: throws nlohmann::json::parse_error, or JsonTooDeep
// beyond kMaxJsonDepth levels. A number too large for a double (1e400) reads as null.
Json parseJson(std::string_view text);

} // namespace corvane
