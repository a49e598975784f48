#include "model/utf8.h"

#include <gtest/gtest.h>

using namespace corvane;

TEST(Utf8, StrictValidation)
{
    struct Row { std::string bytes; bool valid; };
    const Row rows[] = {
        {"", true}, {"plain", true}, {"窗簾 😀", true}, {"\xef\xbb\xbf{}", true},
        {"\xff", false},                 // never in UTF-8
        {"\xc0\xaf", false},             // overlong slash
        {"\xe0\x80\xaf", false},         // overlong, three bytes
        {"\xed\xa0\x80", false},         // a surrogate
        {"\xf4\x90\x80\x80", false},     // above U+10FFFF
        {"\xe7\xaa", false},             // cut short
        {"\xe7\xaa\x97\x80", false},     // stray continuation
        {std::string("a\0b", 3), true},  // NUL is a character like any other
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.bytes);
        EXPECT_EQ(isValidUtf8(r.bytes), r.valid);
    }
}
