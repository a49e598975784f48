/*
 * Turns JSON values into text as JavaScript would write it, and reads text that may be damaged
 * back into values. Both serializers run through one recursive writer, which sends strings and
 * floating-point numbers to their own formatters and differs between the two only in line breaks
 * and spaces. Reading takes two steps: a scan of the raw text checks nesting and swaps oversized
 * numbers for null, then the library parses the result. The scan has to come first, because it
 * stops deep nesting before any value is built.
 */
#include "model/json.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace corvane {

std::string formatJsNumber(double value)
{
    if (!std::isfinite(value))
        return "null";
    if (value == 0)
        return "0"; // also -0
    // Shortest round-trip digits, then JavaScript's choice between plain and exponent form.
    char buffer[64];
    // Scientific form always has one digit before the point, so digits and exponent can be taken
    // apart the same way for every value: 180 gives "1.8e+02", which becomes digits "18" and
    // exponent 2.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::scientific);
    std::string_view sci(buffer, static_cast<size_t>(result.ptr - buffer));
    std::string out;
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    const size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.')
            digits += c;
    int exponent = 0;
    // from_chars accepts a minus sign but no plus, so a plus is stepped over first.
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                    exponent);
    const int k = static_cast<int>(digits.size());
    // k counts the digits and n is where the decimal point falls among them. 180 has k = 2 and n =
    // 3, so one zero is appended; 12.5 has k = 3 and n = 2, so the point goes after "12".
    const int n = exponent + 1;
    if (k <= n && n <= 21) {
        out += digits;
        out.append(static_cast<size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        out += digits.substr(0, static_cast<size_t>(n));
        out += '.';
        out += digits.substr(static_cast<size_t>(n));
    } else if (-6 < n && n <= 0) {
        // Small values down to 0.000001 stay plain: there n is -5, which puts five zeros before
        // the 1. 1e-7 has n = -6 and takes the exponent form below.
        out += "0.";
        out.append(static_cast<size_t>(-n), '0');
        out += digits;
    } else {
        out += digits[0];
        if (k > 1) {
            out += '.';
            out += digits.substr(1);
        }
        // JavaScript writes the exponent with a sign but without padding, so "1e-07" from to_chars
        // comes out as "1e-7".
        out += 'e';
        out += n - 1 >= 0 ? '+' : '-';
        out += std::to_string(std::abs(n - 1));
    }
    return out;
}

namespace {

void writeString(std::string &out, const std::string &text)
{
    out += '"';
    // Read as unsigned so that the bytes of non-ASCII UTF-8 are 0x80 or more and pass through
    // unchanged; as signed values they would be negative and fall under the control character
    // test.
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

// `depth` is the level of the value itself: members are indented by one step more and the closing
// bracket by `depth`. The caller has already written the indentation before the value. Empty
// objects and arrays stay on one line even in the pretty form.
void writeValue(std::string &out, const Json &value, int depth, bool pretty)
{
    switch (value.type()) {
    case Json::value_t::object: {
        if (value.empty()) {
            out += "{}";
            return;
        }
        out += pretty ? "{\n" : "{";
        bool first = true;
        for (const auto &[key, member] : value.items()) {
            if (!first)
                out += pretty ? ",\n" : ",";
            first = false;
            if (pretty)
                out.append(static_cast<size_t>(2 * (depth + 1)), ' ');
            writeString(out, key);
            out += pretty ? ": " : ":";
            writeValue(out, member, depth + 1, pretty);
        }
        if (pretty) {
            out += '\n';
            out.append(static_cast<size_t>(2 * depth), ' ');
        }
        out += '}';
        return;
    }
    case Json::value_t::array: {
        if (value.empty()) {
            out += "[]";
            return;
        }
        out += pretty ? "[\n" : "[";
        bool first = true;
        for (const auto &element : value) {
            if (!first)
                out += pretty ? ",\n" : ",";
            first = false;
            if (pretty)
                out.append(static_cast<size_t>(2 * (depth + 1)), ' ');
            writeValue(out, element, depth + 1, pretty);
        }
        if (pretty) {
            out += '\n';
            out.append(static_cast<size_t>(2 * depth), ' ');
        }
        out += ']';
        return;
    }
    case Json::value_t::string:
        writeString(out, value.get_ref<const std::string &>());
        return;
    case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
    // Integers skip formatJsNumber, since a double would round those beyond 2^53.
    case Json::value_t::number_integer:
        out += std::to_string(value.get<std::int64_t>());
        return;
    case Json::value_t::number_unsigned:
        out += std::to_string(value.get<std::uint64_t>());
        return;
    case Json::value_t::number_float:
        out += formatJsNumber(value.get<double>());
        return;
    case Json::value_t::null:
    case Json::value_t::discarded:
    case Json::value_t::binary:
        out += "null";
        return;
    }
}

} // namespace

std::string serializeRecord(const Json &value)
{
    std::string out;
    writeValue(out, value, 0, true);
    out += '\n';
    return out;
}

std::string serializeCompact(const Json &value)
{
    std::string out;
    writeValue(out, value, 0, false);
    return out;
}

namespace {

// One pass over the text outside its strings: refuses nesting deeper than kMaxJsonDepth
// and finds numbers too large for a double, which are read as null (a damaged value of
// that one field) rather than making the whole file unreadable.
std::optional<std::string> checkShape(std::string_view text)
{
    // Counts open brackets without matching their kinds; a stray or wrong bracket is left for the
    // parser to reject.
    int depth = 0;
    bool inString = false;
    std::vector<std::pair<size_t, size_t>> overflowing; // start, length
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > kMaxJsonDepth)
                throw JsonTooDeep();
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            // Takes the longest run of number characters without checking its grammar.
            if (c == '-' || (c >= '0' && c <= '9')) {
                size_t end = i + 1;
                bool exponent = false;
                while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.'
                                             || text[end] == 'e' || text[end] == 'E' || text[end] == '+' || text[end] == '-')) {
                    exponent = exponent || text[end] == 'e' || text[end] == 'E';
                    ++end;
                }
                // Only an exponent or more than 300 digits can leave a double's range.
                if (exponent || end - i > 300) {
                    double value = 0;
                    const auto result = std::from_chars(text.data() + i, text.data() + end, value);
                    // Out of range downwards (2e-400) reads as 0 and is harmless.
                    const std::string_view token = text.substr(i, end - i);
                    // from_chars reports the same error for too large and too small, so the sign
                    // of the exponent tells them apart: 1e400 is recorded, 2e-400 is not.
                    const size_t e = token.find_first_of("eE");
                    const bool tiny = e != std::string_view::npos && e + 1 < token.size() && token[e + 1] == '-';
                    if ((result.ec == std::errc::result_out_of_range && !tiny)
                        || (result.ec == std::errc() && !std::isfinite(value)))
                        overflowing.emplace_back(i, end - i);
                }
                // The loop's own ++i then lands on the character after the number, which may be a
                // bracket that has to be counted.
                i = end - 1;
            }
        }
    }
    if (overflowing.empty())
        return std::nullopt;
    // The recorded positions refer to the original text and are in ascending order, so one pass
    // copies the gaps between them: [1e400,2] becomes [null,2].
    std::string patched;
    patched.reserve(text.size());
    size_t from = 0;
    for (const auto &[start, length] : overflowing) {
        patched.append(text.substr(from, start - from));
        patched += "null";
        from = start + length;
    }
    patched.append(text.substr(from));
    return patched;
}

} // namespace

Json parseJson(std::string_view text)
{
    // Text without oversized numbers, the usual case, is parsed directly without a copy.
    if (const std::optional<std::string> patched = checkShape(text))
        return Json::parse(patched->begin(), patched->end());
    return Json::parse(text.begin(), text.end());
}

} // namespace corvane
