/*
 * Checks how typed sizes and quantities become window data in centimetres, and how item codes and
 * order lines follow from the windows. windowFromForm turns a whole form into one WindowItem by
 * the same rules the parse tests pin down one by one, while formatSize and convertSizeText produce
 * text for the screen unit. For refused input the exact message is compared through failureOf. The
 * order line test is a chain: its steps use the window and the lines left by earlier ones, so they
 * cannot be reordered.
 */
#include "model/industry.h"
#include "model/measurement.h"

#include "support/failure.h"

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::failureOf;

TEST(Measurement, ParseSize)
{
    // A row with an error text expects that failure and its value is not looked at; an empty error
    // means the text must parse.
    struct Row { const char *text; SizeUnit unit; double value; const char *error; };
    // Sizes are rounded to three decimals of a centimetre after the unit is applied. 0.0005 cm
    // becomes 0.001, but 0.0004 cm, or 0.004 mm, would round to zero and is refused as too small.
    // A typed zero gets its own message.
    const Row rows[] = {
        {"１８０", SizeUnit::Cm, 180, ""},
        {"  180  ", SizeUnit::Cm, 180, ""},
        {"\u3000180．5\u3000", SizeUnit::Cm, 180.5, ""},
        {"180.5", SizeUnit::Mm, 18.05, ""},
        {"0.0005", SizeUnit::Cm, 0.001, ""},
        {"123.4567", SizeUnit::Cm, 123.457, ""},
        {"-5", SizeUnit::Cm, 0, "請輸入有效的正數尺寸"},
        {"+5", SizeUnit::Cm, 0, "請輸入有效的正數尺寸"},
        {"1e3", SizeUnit::Cm, 0, "請輸入有效的正數尺寸"},
        {".5", SizeUnit::Cm, 0, "請輸入有效的正數尺寸"},
        {"5.", SizeUnit::Cm, 0, "請輸入有效的正數尺寸"},
        {"1,800", SizeUnit::Cm, 0, "請輸入有效的正數尺寸"},
        {"abc", SizeUnit::Cm, 0, "請輸入有效的正數尺寸"},
        {"", SizeUnit::Cm, 0, "請輸入有效的正數尺寸"},
        {"0", SizeUnit::Cm, 0, "尺寸必須大於零"},
        {"0.000", SizeUnit::Cm, 0, "尺寸必須大於零"},
        {"0.0004", SizeUnit::Cm, 0, "尺寸過小，請確認輸入單位"},
        {"0.004", SizeUnit::Mm, 0, "尺寸過小，請確認輸入單位"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        if (*r.error) {
            EXPECT_EQ(failureOf([&] { parseSize(QString::fromUtf8(r.text), r.unit); }), QString::fromUtf8(r.error));
        } else {
            // Turning millimetres into centimetres may be off in the last bit, so the comparison
            // allows for that.
            EXPECT_DOUBLE_EQ(parseSize(QString::fromUtf8(r.text), r.unit), r.value);
        }
    }
    // An optional size names its field in the message, since a form can hold several of them.
    EXPECT_EQ(failureOf([&] { parseOptionalSize(QStringLiteral("x"), SizeUnit::Cm, QStringLiteral("窗簾盒寬")); }),
              QStringLiteral("窗簾盒寬請輸入有效的正數，或留空"));
    // Blank or absent is no failure here and gives 0, which formatSize in turn shows as empty
    // text.
    EXPECT_EQ(parseOptionalSize(QStringLiteral("  "), SizeUnit::Cm, QStringLiteral("窗簾盒寬")), 0);
    EXPECT_EQ(parseOptionalSize(std::nullopt, SizeUnit::Cm, QStringLiteral("窗簾盒寬")), 0);
}

TEST(Measurement, ParseQuantity)
{
    struct Row { std::optional<QString> text; long long value; };
    // Nothing typed means one piece, while a typed 0 is refused below.
    const Row rows[] = {{std::nullopt, 1}, {QString(), 1}, {QStringLiteral("12"), 12},
                        {QStringLiteral("１２"), 12}, {QStringLiteral(" 3 "), 3}};
    for (const Row &r : rows)
        EXPECT_EQ(parseQuantity(r.text), r.value);
    // The last text is too large for a long long and must be refused, not wrapped or cut.
    for (const char *bad : {"0", "1.5", "-1", "two", "99999999999999999999"})
        EXPECT_EQ(failureOf([&] { parseQuantity(QString::fromUtf8(bad)); }),
                  QStringLiteral("數量請輸入 1 以上的整數")) << bad;
}

TEST(Measurement, WindowFromForm)
{
    MeasurementForm form;
    form.room = QStringLiteral("  ");
    form.width = QStringLiteral("abc");
    // Room and width are both wrong here; the room is reported first.
    EXPECT_EQ(failureOf([&] { windowFromForm(form); }), QStringLiteral("請填寫房間名稱"));

    form.room = QStringLiteral(" 客廳 ");
    form.name = QStringLiteral("   ");
    form.width = QStringLiteral("1800");
    form.height = QStringLiteral("2400");
    form.unit = SizeUnit::Mm;
    // Stays in the form until hasCurtainBox is set further down, when the same text becomes a
    // failure.
    form.boxWidth = QStringLiteral("not a number");
    form.note = QStringLiteral(" 冷氣在右 ");
    WindowItem w = windowFromForm(form);
    EXPECT_EQ(w.room, "客廳");
    // A name of blanks falls back to the standard word, while a room of blanks was refused above.
    EXPECT_EQ(w.name, "窗戶");
    EXPECT_EQ(w.widthCm, 180);
    EXPECT_EQ(w.heightCm, 240);
    EXPECT_EQ(w.boxWidthCm, 0); // box off: typed text ignored
    EXPECT_EQ(w.note, "冷氣在右");
    EXPECT_EQ(w.windowType, "standard");
    EXPECT_EQ(w.operation, "undecided");
    EXPECT_FALSE(w.curtainType.has_value());
    EXPECT_EQ(w.quantity, 1);

    form.hasCurtainBox = true;
    EXPECT_EQ(failureOf([&] { windowFromForm(form); }), QStringLiteral("窗簾盒寬請輸入有效的正數，或留空"));
    form.boxWidth = QString();
    // The box is read in the form's unit as well: 150 mm is stored as 15 cm.
    form.boxDepth = QStringLiteral("150");
    w = windowFromForm(form);
    EXPECT_EQ(w.boxWidthCm, 0);
    EXPECT_EQ(w.boxDepthCm, 15);

    form.height = QStringLiteral("0");
    EXPECT_EQ(failureOf([&] { windowFromForm(form); }), QStringLiteral("尺寸必須大於零"));
}

TEST(Measurement, FormatSize)
{
    EXPECT_EQ(formatSize(0, SizeUnit::Cm), QString());
    EXPECT_EQ(formatSize(0, SizeUnit::Mm), QString());
    EXPECT_EQ(formatSize(std::nullopt, SizeUnit::Cm), QString());
    EXPECT_EQ(formatSize(180, SizeUnit::Cm), QStringLiteral("180"));
    EXPECT_EQ(formatSize(180, SizeUnit::Mm), QStringLiteral("1800"));
    EXPECT_EQ(formatSize(180.25, SizeUnit::Mm), QStringLiteral("1802.5"));
    EXPECT_EQ(formatSize(18.05, SizeUnit::Mm), QStringLiteral("180.5"));
    // The sum is 0.30000000000000004 as a double, and that tail must not reach the screen.
    EXPECT_EQ(formatSize(0.1 + 0.2, SizeUnit::Cm), QStringLiteral("0.3"));
}

namespace {

// Sets just the code; the other fields keep the defaults of WindowItem.
std::vector<WindowItem> items(std::initializer_list<const char *> codes)
{
    std::vector<WindowItem> list;
    for (const char *c : codes) {
        WindowItem w;
        w.code = c;
        list.push_back(w);
    }
    return list;
}

} // namespace

TEST(Measurement, NextItemCode)
{
    EXPECT_EQ(nextItemCode(items({}), "W"), "W01");
    // Counts on from the highest number and leaves the gap at W02 alone.
    EXPECT_EQ(nextItemCode(items({"W01", "W03"}), "W"), "W04");
    EXPECT_EQ(nextItemCode(items({"W01", "W02", "W05"}), "W"), "W06");
    EXPECT_EQ(nextItemCode(items({"I01", "I02"}), "W"), "W01");
    EXPECT_EQ(nextItemCode(items({"W01"}), "I"), "I01");
    // Two digits are the least, not the limit.
    EXPECT_EQ(nextItemCode(items({"W99"}), "W"), "W100");
    // W9 counts as 9 although it is not padded. The other codes are not the prefix followed by
    // digits alone, so the 12 of w12 is not seen and the result is 10.
    EXPECT_EQ(nextItemCode(items({"W9", "W-3", "Wx", "W", "W 7", "w12"}), "W"), "W10");
}

// Quick measurement fills the gap a deleted window left before counting on.
TEST(Measurement, FirstFreeItemCode)
{
    EXPECT_EQ(firstFreeItemCode(items({}), "W"), "W01");
    EXPECT_EQ(firstFreeItemCode(items({"W01", "W02", "W04"}), "W"), "W03");
    EXPECT_EQ(firstFreeItemCode(items({"W01", "W02", "W03", "W04"}), "W"), "W05");
    EXPECT_EQ(firstFreeItemCode(items({"W02"}), "W"), "W01");
    // "W1" is not "W01": only the exact code is taken.
    EXPECT_EQ(firstFreeItemCode(items({"W1", "W02"}), "W"), "W01");
    // Takes W01 to W99 completely, so there is no gap and the count has to go on to three digits.
    std::vector<WindowItem> many(99);
    for (int n = 1; n <= 99; ++n)
        many[n - 1].code = (n < 10 ? "W0" : "W") + std::to_string(n);
    EXPECT_EQ(firstFreeItemCode(many, "W"), "W100");
}

TEST(Measurement, ConvertSizeTextBetweenUnits)
{
    struct Row { const char *text; SizeUnit from, to; const char *result; };
    // Conversion never fails: text that is no finite number, such as 12cm, inf or 1e400, comes
    // back as it was. It accepts more than parseSize does, so 1e2 and -5 are converted. Rounding
    // keeps three decimals, which turns 0.0004 mm into 0.
    const Row rows[] = {
        {"180", SizeUnit::Cm, SizeUnit::Mm, "1800"},
        {"180.5", SizeUnit::Cm, SizeUnit::Mm, "1805"},
        {"1805", SizeUnit::Mm, SizeUnit::Cm, "180.5"},
        {"0.1234", SizeUnit::Cm, SizeUnit::Mm, "1.234"},
        {"1", SizeUnit::Mm, SizeUnit::Cm, "0.1"},
        {"0.0004", SizeUnit::Mm, SizeUnit::Cm, "0"},
        {"１８０", SizeUnit::Cm, SizeUnit::Mm, "1800"},
        {" 24 ", SizeUnit::Cm, SizeUnit::Mm, "240"},
        {"1e2", SizeUnit::Cm, SizeUnit::Mm, "1000"},
        {"-5", SizeUnit::Cm, SizeUnit::Mm, "-50"},
        {"1e400", SizeUnit::Cm, SizeUnit::Mm, "1e400"},
        {"abc", SizeUnit::Cm, SizeUnit::Mm, "abc"},
        {"12cm", SizeUnit::Cm, SizeUnit::Mm, "12cm"},
        {"inf", SizeUnit::Cm, SizeUnit::Mm, "inf"},
        {"", SizeUnit::Cm, SizeUnit::Mm, ""},
        {"180", SizeUnit::Cm, SizeUnit::Cm, "180"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(convertSizeText(QString::fromUtf8(r.text), r.from, r.to), QString::fromUtf8(r.result));
    }
}

TEST(Measurement, SyncOrderItemsKeepsWhatStillApplies)
{
    const OrderExpansion curtain = getIndustryTemplate("curtain").expandOrderItems;
    WindowItem w = makeWindowItem();
    w.code = "W01";
    w.curtainType = "fabric";
    auto lines = syncOrderItems({w}, {}, curtain);
    ASSERT_EQ(lines.size(), 3u);
    // Marks the lines, so that a kept line can be told from a fresh one later on.
    for (auto &l : lines) {
        l.supplierName = "南亞";
        l.ordered = true;
    }
    // Editing only the size keeps every line with its data.
    w.widthCm = 200;
    auto same = syncOrderItems({w}, lines, curtain);
    ASSERT_EQ(same.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(same[i].id, lines[i].id);
        EXPECT_EQ(same[i].supplierName, "南亞");
    }
    // A new name keeps the old label.
    w.name = "新名字";
    EXPECT_EQ(syncOrderItems({w}, lines, curtain)[0].label, lines[0].label);

    // fabric → roller: three lines go, one fresh system line comes.
    w.curtainType = "roller";
    auto roller = syncOrderItems({w}, lines, curtain);
    ASSERT_EQ(roller.size(), 1u);
    EXPECT_EQ(roller[0].type, "system");
    // An empty supplier proves that the line is new and took nothing over from the marked ones.
    EXPECT_EQ(roller[0].supplierName, "");
    // …and back: three fresh, empty lines.
    w.curtainType = "fabric";
    // Starts from the roller line, not from the marked lines, so the earlier order data is gone
    // for good.
    auto back = syncOrderItems({w}, roller, curtain);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_FALSE(back[0].ordered);

    // The motor flag adds and removes one line.
    w.needsMotorControl = true;
    auto motor = syncOrderItems({w}, back, curtain);
    ASSERT_EQ(motor.size(), 4u);
    EXPECT_EQ(motor[3].type, "motor");
    // Adding the motor line must not replace the lines that were there.
    EXPECT_EQ(motor[0].id, back[0].id);
    w.needsMotorControl = false;
    EXPECT_EQ(syncOrderItems({w}, motor, curtain).size(), 3u);

    // Generic template: lines are the user's own.
    EXPECT_EQ(syncOrderItems({}, motor, nullptr).size(), 4u);
}
