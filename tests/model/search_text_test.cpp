#include "model/search_text.h"

#include <gtest/gtest.h>

using namespace corvane;

// Each row: a stored text, what is typed into a search box, and whether it is found.
TEST(SearchText, FindsWhatPeopleType)
{
    struct Row { const char *stored; const char *typed; bool found; };
    const Row rows[] = {
        // Phones by their digits, whatever stands between the groups.
        {"0912-345-678", "0912345678", true},
        {"0912 345 678", "0912345678", true},
        {"0912345678", "0912-345-678", true},
        {"0912345678", "0912 345 678", true},
        {"(02)2345-6789", "0223456789", true},
        {"02-2345-6789", "(02) 2345 6789", true},
        {"0912–345–678", "345678", true},          // en dashes from a word processor
        {"0912-345-678", "345-6", true},
        {"0912-345-678", "0912-", true},            // typed so far, separator last
        {"0912-345-678", "０９１２３４５６７８", true}, // full-width digits of an input method
        {"0912-345-678", "0912345679", false},
        {"0912-345-678", "0913", false},
        // Separators only vanish between digits: words stay apart.
        {"林 小姐", "林小姐", false},
        {"CVC-20260910-0001", "cvc-2026", true},
        {"CVC-20260910-0001", "202609100001", true},
        {"CVC-20260910-0001", "cvc2026", false},
        // Variant characters of names and addresses.
        {"台北市信義區", "臺北", true},
        {"臺中市西屯區", "台中", true},
        {"陳建峯", "建峰", true},
        {"巷子裏", "巷子裡", true},
        {"李衞東", "李衛", true},
        {"王羣", "王群", true},
        {"黄小姐", "黃小姐", true},
        {"温先生", "溫", true},
        {"鄕公所", "鄉公所", true},
        {"啓明路", "啟明", true},
        {"會舘", "會館", true},
        {"台北市", "台南", false},
        // Full-width and half-width, upper and lower case.
        {"ＡＢＣ窗簾", "abc", true},
        {"abc窗簾", "ＡＢＣ", true},
        {"Roller Blind", "ROLLER b", true},
        {"LINE：wang_88", "wang_88", true},
        {"松仁路 100 號", "松仁路 100 號", true},
        // Spaces around the query are not part of it; an empty query finds all.
        {"王小明", "  王  ", true},
        {"王小明", "\u3000小明\u3000", true},
        {"王小明", "   ", true},
        {"", "", true},
        {"", "王", false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.stored) + " / " + r.typed);
        EXPECT_EQ(searchFinds(searchText(QString::fromUtf8(r.stored)), searchQuery(QString::fromUtf8(r.typed))),
                  r.found);
    }
}

TEST(SearchText, LinesOfOneTextStayApart)
{
    // A list prepares several texts joined by line breaks: no match may span two of them.
    const QString joined = searchText(QStringLiteral("0912\n345678\n台北"));
    EXPECT_TRUE(searchFinds(joined, searchQuery(QStringLiteral("345678"))));
    EXPECT_FALSE(searchFinds(joined, searchQuery(QStringLiteral("0912345678"))));
    EXPECT_FALSE(searchFinds(joined, searchQuery(QStringLiteral("678台"))));
}
