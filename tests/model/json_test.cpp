/*
 * Checks character for character how numbers and whole records are written as JSON text.
 */
#include "model/json.h"

#include <gtest/gtest.h>

#include <limits>

using namespace corvane;

TEST(Json, NumbersAreWrittenAsJavaScriptWritesThem)
{
    struct Row { double value; const char *text; };
    // The change to exponents is where JavaScript has it: 0.000001 stays plain and 1e-7 does not.
    // Minus zero loses its sign, and NaN and infinity become null because JSON has no way to write
    // them.
    const Row rows[] = {
        {180, "180"},        {180.5, "180.5"},   {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},      {-0.0, "0"},
        {-12.25, "-12.25"},  {1e21, "1e+21"},    {123456789012345680000.0, "123456789012345680000"},
        {1.5e-7, "1.5e-7"},  {0.000001, "0.000001"}, {1e-7, "1e-7"},
        {2.5e300, "2.5e+300"}, {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(formatJsNumber(r.value), r.text);
    }
}

TEST(Json, SerializedFormIndentsByTwoKeepsOrderAndEndsWithALineFeed)
{
    Json value = Json::object();
    // Goes in before alpha and must come out before it, so sorting the keys would fail here.
    value["zeta"] = "窗簾 \"雙層\"\n";
    value["alpha"] = 180.0;
    value["list"] = Json::array({1, 2.5, nullptr, true});
    value["empty"] = Json::array();
    value["map"] = Json::object();
    // Split in two because \x takes every hex digit that follows, and b is one.
    value["control"] = std::string("a\x01" "b\tc");
    EXPECT_EQ(serializeRecord(value),
              "{\n"
              "  \"zeta\": \"窗簾 \\\"雙層\\\"\\n\",\n"
              "  \"alpha\": 180,\n"
              "  \"list\": [\n"
              "    1,\n"
              "    2.5,\n"
              "    null,\n"
              "    true\n"
              "  ],\n"
              "  \"empty\": [],\n"
              "  \"map\": {},\n"
              "  \"control\": \"a\\u0001b\\tc\"\n"
              "}\n");
}
