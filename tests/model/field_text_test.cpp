/*
 * Runs tables of typed texts through the parsers for numbers, sizes, size pairs, dates and times.
 * In most tables a row holds either the expected result or the exact message of the failure, and
 * an empty message means the call must return normally. An empty result without a message is a
 * third outcome: nothing usable was typed, but nothing was wrong either. Sizes come back in
 * centimetres whatever unit was typed or set for the field. The time table has no message column,
 * since parseTimeRange answers an unreadable text with an empty optional.
 */
#include "model/calendar.h"
#include "model/field_text.h"
#include "model/measurement.h"

#include "support/failure.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace corvane;
using corvane::test::failureOf;

namespace {

// Compared in full with the text of the failure, so a change of wording in the parsers has to be
// made here too.
const char *const kNotANumber = "請輸入數字，例如 1,234.5";
const char *const kBadGrouping = "千分位逗號的位置不對；小數請用小數點，例如 180.5";
const char *const kNotASize = "請輸入有效的正數尺寸";
const char *const kNotADate = "請輸入日期，例如 2027-01-08、20270108 或 1/8";
const char *const kNoSuchDay = "日期不存在，請確認月與日";

} // namespace

// What the fields read from the texts people type, and what they refuse.
TEST(FieldText, Numbers)
{
    // The error must not be null, since the loop reads its first character to choose the check. In
    // a row with an error the value is not looked at.
    struct Row { const char *text; std::optional<double> value; const char *error; };
    // Full-width digits and signs read like the plain ones, and currency marks are dropped. Commas
    // are accepted only as correct thousands separators: 180,5 could mean 180.5 or 1805, so it is
    // refused and not guessed. Forms that general number parsers take, such as 1e3 and inf, are
    // refused too. The upper limit is on the value, not on the digits typed: 999999999999 passes,
    // one more fails, and leading zeros do not count.
    const Row rows[] = {
        {"220", 220, ""},
        {"２２０", 220, ""},
        {"１５０００", 15000, ""},
        {"15,000", 15000, ""},
        {"１５，０００", 15000, ""},
        {"1,234,567.5", 1234567.5, ""},
        {" 12.5 ", 12.5, ""},
        {"１２．５", 12.5, ""},
        {".5", 0.5, ""},
        {"12.", 12, ""},
        {"NT$15,000", 15000, ""},
        {"$ 300", 300, ""},
        {"15000元", 15000, ""},
        {"0", 0, ""},
        {"999999999999", 999999999999, ""},
        {"000000000000001", 1, ""},
        {"", std::nullopt, ""},
        {"\u3000 ", std::nullopt, ""},
        {"180,5", std::nullopt, kBadGrouping},
        {"1,80", std::nullopt, kBadGrouping},
        {"15000,", std::nullopt, kBadGrouping},
        {"12,34,567", std::nullopt, kBadGrouping},
        {"-5", std::nullopt, "請輸入 0 以上的數字"},
        {"－５", std::nullopt, "請輸入 0 以上的數字"},
        {"1e3", std::nullopt, kNotANumber},
        {"1.2.3", std::nullopt, kNotANumber},
        {".", std::nullopt, kNotANumber},
        {"元", std::nullopt, kNotANumber},
        {"abc", std::nullopt, kNotANumber},
        {"inf", std::nullopt, kNotANumber},
        {"1000000000000", std::nullopt, "數字太大，請確認輸入"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        const QString text = QString::fromUtf8(r.text);
        if (*r.error) {
            EXPECT_EQ(failureOf([&] { parseNumber(text); }), QString::fromUtf8(r.error));
        } else {
            // Compares optionals, so a blank text has to give an empty one and not zero.
            EXPECT_EQ(parseNumber(text), r.value);
        }
    }
    // Far beyond a double: refused, never infinity.
    EXPECT_EQ(failureOf([] { parseNumber(QString(400, u'9')); }), QStringLiteral("數字太大，請確認輸入"));
}

TEST(FieldText, Sizes)
{
    // The unit is the field's setting and applies only when the text names none. The value is in
    // centimetres.
    struct Row { const char *text; SizeUnit unit; double value; const char *error; };
    // A unit in the text wins over the field's: 1.8 M in a millimetre field is still 180 cm. The
    // limit of 100 metres is itself allowed and is checked after conversion, so 100001 in a
    // millimetre field is 10000.1 cm and too large. Even 10000.0004 is refused, so the excess must
    // not be rounded away before the check.
    const Row rows[] = {
        {"1.8m", SizeUnit::Cm, 180, ""},
        {"1.8 M", SizeUnit::Mm, 180, ""},
        {"1800mm", SizeUnit::Cm, 180, ""},
        {"１８００ｍｍ", SizeUnit::Cm, 180, ""},
        {"180公分", SizeUnit::Mm, 180, ""},
        {"180 cm", SizeUnit::Mm, 180, ""},
        {"1805毫米", SizeUnit::Cm, 180.5, ""},
        {"2公尺", SizeUnit::Cm, 200, ""},
        {"10000", SizeUnit::Cm, 10000, ""},
        {"100m", SizeUnit::Cm, 10000, ""},
        {"0.035m", SizeUnit::Cm, 3.5, ""},
        {"1.23456m", SizeUnit::Cm, 123.456, ""},
        {"10000.0004", SizeUnit::Cm, 0, "尺寸超過 100 公尺，請確認輸入單位"},
        {"100001", SizeUnit::Mm, 0, "尺寸超過 100 公尺，請確認輸入單位"},
        {"101m", SizeUnit::Cm, 0, "尺寸超過 100 公尺，請確認輸入單位"},
        {"180,5", SizeUnit::Cm, 0, kNotASize},
        {"180km", SizeUnit::Cm, 0, kNotASize},
        {"m", SizeUnit::Cm, 0, kNotASize},
        {"180x220", SizeUnit::Cm, 0, "這一格只填一個尺寸"},
        {"180×220", SizeUnit::Cm, 0, "這一格只填一個尺寸"},
        {"0m", SizeUnit::Cm, 0, "尺寸必須大於零"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        const QString text = QString::fromUtf8(r.text);
        if (*r.error) {
            EXPECT_EQ(failureOf([&] { parseSize(text, r.unit); }), QString::fromUtf8(r.error));
        } else {
            // Converting units can leave a tiny rounding error, as with 0.035 m to 3.5 cm, so the
            // comparison allows for a few units in the last place.
            EXPECT_DOUBLE_EQ(parseSize(text, r.unit), r.value);
        }
    }
    // The fuzz finding: so many digits that the size rounded to infinity and was taken.
    for (const int digits : {300, 306, 309, 400}) {
        SCOPED_TRACE(digits);
        EXPECT_EQ(failureOf([&] { parseSize(QString(digits, u'9'), SizeUnit::Cm); }),
                  QStringLiteral("尺寸超過 100 公尺，請確認輸入單位"));
    }
}

TEST(FieldText, TwoSizesInOneText)
{
    // Empty sizes without an error mean that the text is not a pair, which is different from a
    // pair with a bad half.
    struct Row { const char *text; SizeUnit unit; std::optional<std::pair<double, double>> sizes; const char *error; };
    // Each half is read as a size of its own: in 1.8m x 220 the first is converted from metres and
    // the second takes the field's centimetres. A single size or an unfinished 180x gives no pair
    // and no failure, but once both halves are there, a zero, unreadable or oversized one is
    // refused.
    const Row rows[] = {
        {"180x220", SizeUnit::Cm, std::pair{180.0, 220.0}, ""},
        {"180 X 220", SizeUnit::Cm, std::pair{180.0, 220.0}, ""},
        {"180×220", SizeUnit::Cm, std::pair{180.0, 220.0}, ""},
        {"180*220", SizeUnit::Cm, std::pair{180.0, 220.0}, ""},
        {"１８０＊２２０", SizeUnit::Cm, std::pair{180.0, 220.0}, ""},
        {"１８０ｘ２２０", SizeUnit::Cm, std::pair{180.0, 220.0}, ""},
        {"1800x2200", SizeUnit::Mm, std::pair{180.0, 220.0}, ""},
        {"1.8m x 220", SizeUnit::Cm, std::pair{180.0, 220.0}, ""},
        {"180", SizeUnit::Cm, std::nullopt, ""},
        {"", SizeUnit::Cm, std::nullopt, ""},
        {"180x", SizeUnit::Cm, std::nullopt, ""},
        {"180x0", SizeUnit::Cm, std::nullopt, "尺寸必須大於零"},
        {"180xabc", SizeUnit::Cm, std::nullopt, kNotASize},
        {"180x220x30", SizeUnit::Cm, std::nullopt, "這一格只填一個尺寸"},
        {"180x20000", SizeUnit::Cm, std::nullopt, "尺寸超過 100 公尺，請確認輸入單位"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        const QString text = QString::fromUtf8(r.text);
        if (*r.error) {
            EXPECT_EQ(failureOf([&] { parseSizePair(text, r.unit); }), QString::fromUtf8(r.error));
            // The call below would throw for this row, so it must not be reached.
            continue;
        }
        const auto pair = parseSizePair(text, r.unit);
        // Stops the test on a mismatch, because the lines below read r.sizes whenever a pair came
        // back.
        ASSERT_EQ(pair.has_value(), r.sizes.has_value());
        if (pair) {
            EXPECT_DOUBLE_EQ(pair->width, r.sizes->first);
            EXPECT_DOUBLE_EQ(pair->height, r.sizes->second);
        }
    }
}

TEST(FieldText, Dates)
{
    // Passed in place of the real date, so texts without a year give the same result whenever the
    // test runs.
    const QDate today(2027, 1, 4);
    struct Row { const char *text; std::optional<QString> date; const char *error; };
    // A three-digit year counts from the Republic of China calendar: 116 + 1911 = 2027. Without a
    // year the one from today is used, which is why 2/29 fails here: 2027 is no leap year. A text
    // of the right shape but with an impossible day or month, such as 20271301, gets the message
    // about the day; a wrong shape, such as seven digits or the year at the end, gets the one
    // about the format.
    const Row rows[] = {
        {"2027-01-08", QStringLiteral("2027-01-08"), ""},
        {"2027/1/8", QStringLiteral("2027-01-08"), ""},
        {"2027.1.8", QStringLiteral("2027-01-08"), ""},
        {"20270108", QStringLiteral("2027-01-08"), ""},
        {"２０２７０１０８", QStringLiteral("2027-01-08"), ""},
        {"２０２７／１／８", QStringLiteral("2027-01-08"), ""},
        {"2027年1月8日", QStringLiteral("2027-01-08"), ""},
        {"116/1/8", QStringLiteral("2027-01-08"), ""},
        {"1/8", QStringLiteral("2027-01-08"), ""},
        {"１/８", QStringLiteral("2027-01-08"), ""},
        {"12/31", QStringLiteral("2027-12-31"), ""},
        {"1月8日", QStringLiteral("2027-01-08"), ""},
        {" 2028-2-29 ", QStringLiteral("2028-02-29"), ""},
        {"", std::nullopt, ""},
        {"2/29", std::nullopt, kNoSuchDay},
        {"2027-02-30", std::nullopt, kNoSuchDay},
        {"20271301", std::nullopt, kNoSuchDay},
        {"13/1", std::nullopt, kNoSuchDay},
        {"2027-1", std::nullopt, kNotADate},
        {"2027010", std::nullopt, kNotADate},
        {"明天", std::nullopt, kNotADate},
        {"1/8/2027", std::nullopt, kNotADate},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        const QString text = QString::fromUtf8(r.text);
        if (*r.error) {
            EXPECT_EQ(failureOf([&] { parseDate(text, today); }), QString::fromUtf8(r.error));
        } else {
            EXPECT_EQ(parseDate(text, today), r.date);
        }
    }
    // A month and day belong to the year of the program's clock, not of the machine's.
    EXPECT_EQ(parseDate(QStringLiteral("2/29"), QDate(2028, 6, 1)), QStringLiteral("2028-02-29"));
}

// English forms beside the Chinese ones, which keep reading as before.
TEST(FieldText, Times)
{
    struct Row { const char *text; std::optional<TimeRange> range; };
    // The mark may stand before or after the time. One at the end also covers the start when that
    // fits, so 2-4pm is 14:00 to 16:00. In 10-2pm it does not fit, since 22:00 would lie after
    // 14:00, and the start stays at 10:00. 12am is hour 0 and 12pm is hour 12. A mark without an
    // hour gives no range.
    const Row rows[] = {
        {"PM 2:00", TimeRange{{14, 0}, {16, 0}}},
        {"pm 2:00", TimeRange{{14, 0}, {16, 0}}},
        {"2pm", TimeRange{{14, 0}, {16, 0}}},
        {"2 PM", TimeRange{{14, 0}, {16, 0}}},
        {"2:00 PM", TimeRange{{14, 0}, {16, 0}}},
        {"2:30 p.m.", TimeRange{{14, 30}, {16, 30}}},
        {"14:00", TimeRange{{14, 0}, {16, 0}}},
        {"１４：００", TimeRange{{14, 0}, {16, 0}}},
        {"9am", TimeRange{{9, 0}, {11, 0}}},
        {"AM 9:00", TimeRange{{9, 0}, {11, 0}}},
        {"12pm", TimeRange{{12, 0}, {14, 0}}},
        {"12am", TimeRange{{0, 0}, {2, 0}}},
        {"2-4pm", TimeRange{{14, 0}, {16, 0}}},
        {"10-2pm", TimeRange{{10, 0}, {14, 0}}},
        {"10am-2pm", TimeRange{{10, 0}, {14, 0}}},
        {"PM 2:00-4:00", TimeRange{{14, 0}, {16, 0}}},
        {"PM 2:00 - PM 4:00", TimeRange{{14, 0}, {16, 0}}},
        {"下午 2:00", TimeRange{{14, 0}, {16, 0}}},
        {"下午２點", TimeRange{{14, 0}, {16, 0}}},
        {"下午 2:00–4:00", TimeRange{{14, 0}, {16, 0}}},
        {"Sam 2點", TimeRange{{2, 0}, {4, 0}}},
        {"pm", std::nullopt},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(parseTimeRange(QString::fromUtf8(r.text)), r.range);
    }
}
