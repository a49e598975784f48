/*
 * Builds order sheets from cases and checks how lines are grouped, worded and later marked.
 * buildOrderSheets takes pointers to cases with a customer name beside each, puts the open lines
 * on one sheet per factory with a block per case, and sets aside lines that have no factory.
 * markLinesOrdered then takes the ids of lines and writes the order back into the case, after
 * which those lines no longer count as open. Most tests start from a fresh TwoCases, whose lines
 * are chosen so that each follows a different rule.
 */
#include "model/order_sheet.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// The fixed codes roller, cord and inside are what the line text test expects back as 捲簾, 拉繩 and
// 窗框內.
WindowItem window(const char *id, const char *code, const char *room, double width, double height)
{
    WindowItem w;
    w.id = id;
    w.code = code;
    w.room = room;
    w.widthCm = width;
    w.heightCm = height;
    w.curtainType = "roller";
    w.operation = "cord";
    w.installMethod = "inside";
    return w;
}

// The quantity is not set here, which a sheet shows as 待補. An empty supplier leaves the choice of
// factory to the case.
WindowOrderItem line(const char *id, const char *windowId, const char *type, const char *supplier)
{
    WindowOrderItem l;
    l.id = id;
    l.windowId = windowId;
    l.type = type;
    l.supplierName = supplier;
    return l;
}

// Two cases: the first orders from two factories and the case's own, with a line done
// and a line that names no factory; the second from one of the same factories.
struct TwoCases {
    CaseRecord first;
    CaseRecord second;
    TwoCases()
    {
        first.id = "CVC-20270104-0001";
        first.address = "台中市西區民生路 10 號";
        // Only spaces, which must count as blank: line c names no supplier and finds no factory
        // here either.
        first.factoryName = "  ";
        first.windows = {window("w1", "W1", "客廳", 420, 260), window("w2", "W2", "主臥", 60, 90)};
        // Two windows of this size, which must show in the size text as "× 2".
        first.windows[1].quantity = 2;
        WindowOrderItem roller = line("a", "w1", "system", "晨光窗飾");
        roller.brand = "APEX";
        roller.series = "遮光捲簾";
        roller.productCode = "R711";
        roller.colorCode = "C03";
        roller.quantity = std::optional<double>(118.9);
        roller.unit = "才";
        roller.supplierNote = "鋁底桿";
        // Line a goes to 晨光窗飾, b to 大同軌道, c has no factory at all, and d is ticked as ordered just
        // below.
        first.windowOrderItems = {roller, line("b", "w2", "track", "大同軌道"), line("c", "w2", "fabric", ""),
                                  line("d", "w1", "sewing", "晨光窗飾")};
        first.windowOrderItems[3].ordered = true;
        first.windowOrderItems[3].orderedAt = "2027-01-01T01:00:00.000Z";

        second.id = "CVC-20270104-0002";
        second.factoryName = "晨光窗飾";
        second.windows = {window("x1", "W1", "書房", 150, 180)};
        // Line e takes the case's factory. Line f names a factory of its own but a window id the
        // case doesn't have.
        second.windowOrderItems = {line("e", "x1", "system", ""), line("f", "gone", "motor", "大同軌道")};
    }
};

TEST(OrderSheets, OneSheetPerFactoryWithEachCaseUnderItsHeading)
{
    const TwoCases cases;
    // The empty options mean all factories and the customer shown. The sheets come in the order
    // the lines first name a factory: a before b.
    const OrderSheets sheets = buildOrderSheets({{&cases.first, "王小明"}, {&cases.second, "Amy Lin"}}, {});
    ASSERT_EQ(sheets.sheets.size(), 2u);
    EXPECT_EQ(sheets.sheets[0].factory, "晨光窗飾");
    EXPECT_EQ(sheets.sheets[1].factory, "大同軌道");
    // The line already ordered is on no sheet; the second case's unnamed line goes to the
    // case's factory.
    const OrderSheet &morning = sheets.sheets[0];
    ASSERT_EQ(morning.cases.size(), 2u);
    EXPECT_EQ(morning.cases[0].caseId, "CVC-20270104-0001");
    ASSERT_EQ(morning.cases[0].lines.size(), 1u);
    EXPECT_EQ(morning.cases[0].lines[0].lineId, "a");
    // The sheet gives the factory the surname only, while the address below it is printed in full.
    EXPECT_EQ(morning.cases[0].customer, "王○○");
    EXPECT_EQ(morning.cases[0].address, "台中市西區民生路 10 號");
    EXPECT_EQ(morning.cases[1].customer, "Amy");
    ASSERT_EQ(morning.cases[1].lines.size(), 1u);
    EXPECT_EQ(morning.cases[1].lines[0].lineId, "e");
    // A line without a factory, even where the case's factory is blank, is told, not dropped.
    ASSERT_EQ(sheets.withoutFactory.size(), 1u);
    EXPECT_EQ(sheets.withoutFactory[0].lineId, "c");
    EXPECT_EQ(sheets.withoutFactory[0].description, "W2 布料");

    // Gathers a case's line ids across the sheets: a is on the first and b on the second. c and d
    // are missing because they are on no sheet, so marking by this list can't tick them.
    const auto byCase = sheets.linesByCase();
    ASSERT_EQ(byCase.size(), 2u);
    EXPECT_EQ(byCase[0].second, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(byCase[1].second, (std::vector<std::string>{"e", "f"}));
}

TEST(OrderSheets, LineTextsComeFromTheLineAndItsWindow)
{
    const TwoCases cases;
    // The names are empty because only the line texts are checked. The indexes below rely on the
    // grouping: sheet 0 is 晨光窗飾, sheet 1 is 大同軌道.
    const OrderSheets sheets = buildOrderSheets({{&cases.first, ""}, {&cases.second, ""}}, {});
    const OrderSheetLine &roller = sheets.sheets[0].cases[0].lines[0];
    EXPECT_EQ(roller.windowCode, "W1");
    EXPECT_EQ(roller.room, "客廳");
    EXPECT_EQ(roller.typeLabel, "系統簾");
    EXPECT_EQ(roller.product, "APEX｜遮光捲簾");
    EXPECT_EQ(roller.productCode, "R711");
    EXPECT_EQ(roller.colorCode, "C03");
    EXPECT_EQ(roller.size, "420 × 260 cm");
    EXPECT_EQ(roller.quantity, "118.9 才");
    EXPECT_EQ(roller.operation, "拉繩");
    EXPECT_EQ(roller.installation, "窗框內");
    EXPECT_EQ(roller.curtainType, "捲簾");
    EXPECT_EQ(roller.notes, "鋁底桿");
    const OrderSheetLine &track = sheets.sheets[1].cases[0].lines[0];
    EXPECT_EQ(track.size, "60 × 90 cm × 2");
    EXPECT_EQ(track.quantity, "待補");
    const OrderSheetLine &motor = sheets.sheets[1].cases[1].lines[0];
    EXPECT_EQ(motor.typeLabel, "馬達") << "the window's code and name have their own columns";

    // Line f's window is not in the case. The line must still be printed, with a question mark for
    // the code and no size.
    EXPECT_EQ(motor.windowCode, "?");
    EXPECT_EQ(motor.size, "");
}

TEST(OrderSheets, ItemColumnAndCodesSayEachThingOnce)
{
    struct Case {
        const char *type, *label, *productCode, *colorCode, *item, *color;
    };
    // The part of a label before ｜ repeats the window and is dropped. "W01 一般窗｜系統簾" leaves 系統簾,
    // which equals the type's name and so appears once, whereas 待確認品項 is added after it. A label
    // without ｜ is kept whole. An unknown type has no name, so the rest of the label stands alone.
    // A colour code equal to the product code is left blank.
    const Case table[] = {
        {"system", "W01 一般窗｜系統簾", "R711", "R711", "系統簾", ""},
        {"system", "W02 凸窗｜待確認品項", "", "", "系統簾 待確認品項", ""},
        {"fabric", "遮光布 加工", "F1", "C03", "布料 遮光布 加工", "C03"},
        {"track", "", "T2", "", "軌道", ""},
        {"unknown-kind", "W03 門｜特殊品", "", "", "特殊品", ""},
    };
    for (const Case &c : table) {
        CaseRecord record;
        record.id = "CVC-1";
        // The line names no supplier, so without this it would land in withoutFactory and there
        // would be no sheet to look at.
        record.factoryName = "晨光窗飾";
        WindowOrderItem item;
        item.id = "line-1";
        item.type = c.type;
        item.label = c.label;
        item.productCode = c.productCode;
        item.colorCode = c.colorCode;
        record.windowOrderItems = {item};
        const OrderSheets sheets = buildOrderSheets({{&record, ""}}, {});
        ASSERT_EQ(sheets.sheets.size(), 1u) << c.label;
        const OrderSheetLine &out = sheets.sheets[0].cases[0].lines[0];
        EXPECT_EQ(out.typeLabel, c.item) << c.label;
        EXPECT_EQ(out.productCode, c.productCode) << c.label;
        EXPECT_EQ(out.colorCode, c.color) << c.label;
    }
}

TEST(OrderSheets, HiddenCustomerLeavesNameAndAddressOut)
{
    const TwoCases cases;
    // The first option hides the customer; the second, left empty, doesn't limit the factory. The
    // case's id must stay, as it is then what identifies the block.
    const OrderSheets sheets = buildOrderSheets({{&cases.first, "王小明"}}, {false, {}});
    for (const OrderSheet &sheet : sheets.sheets)
        for (const OrderSheetCase &c : sheet.cases) {
            EXPECT_EQ(c.customer, "");
            EXPECT_EQ(c.address, "");
            EXPECT_EQ(c.caseId, "CVC-20270104-0001");
        }
    Settings settings;
    // Having no settings counts as showing the customer, the same as settings nobody has changed.
    EXPECT_TRUE(orderSheetShowsCustomer(nullptr));
    EXPECT_TRUE(orderSheetShowsCustomer(&settings));
    settings.orderSheetShowsCustomer = false;
    EXPECT_FALSE(orderSheetShowsCustomer(&settings));
}

TEST(OrderSheets, OneFactoryOnly)
{
    const TwoCases cases;
    const OrderSheets sheets = buildOrderSheets({{&cases.first, ""}, {&cases.second, ""}}, {true, "大同軌道"});
    ASSERT_EQ(sheets.sheets.size(), 1u);
    EXPECT_EQ(sheets.sheets[0].factory, "大同軌道");
    // Lines without a factory belong to no one factory's order.
    EXPECT_TRUE(sheets.withoutFactory.empty());
    // Each factory is listed once and only for open lines: c has none to give, and d is already
    // ordered.
    EXPECT_EQ(openLineFactories(cases.first), (std::vector<std::string>{"晨光窗飾", "大同軌道"}));
}

TEST(OrderSheets, Surnames)
{
    // The first character is kept and each further one becomes ○, with at least one ○ even for the
    // single 陳. A Latin name gives its first word. Outer spaces are trimmed first, so a blank name
    // gives an empty text and no ○.
    const struct {
        const char *name;
        const char *surname;
    } rows[] = {
        {"王小明", "王○○"}, {"林美", "林○"}, {"  李四  ", "李○"}, {"陳", "陳○"},
        {"Amy Lin", "Amy"},  {"", ""},         {"   ", ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(customerSurname(row.name), row.surname);
    }
}

TEST(OrderSheets, MarkingTicksOnlyThePrintedOpenLines)
{
    TwoCases cases;
    CaseRecord &r = cases.first;
    // Of the three ids only a is an open line: d was ordered before and "unknown" matches nothing.
    // One ticked line is enough for true.
    ASSERT_TRUE(markLinesOrdered(r, {"a", "d", "unknown"}, "2027-01-04T02:00:00.000Z", "2027-01-04"));
    EXPECT_TRUE(r.windowOrderItems[0].ordered);
    EXPECT_EQ(r.windowOrderItems[0].orderedAt, "2027-01-04T02:00:00.000Z");
    EXPECT_FALSE(r.windowOrderItems[1].ordered);
    EXPECT_EQ(r.windowOrderItems[1].orderedAt, std::nullopt);
    // Ordered before: its moment stays.
    EXPECT_EQ(r.windowOrderItems[3].orderedAt, "2027-01-01T01:00:00.000Z");
    // The case counts as ordered although b and c are still open.
    EXPECT_EQ(r.factoryOrderStatus, "ordered");
    EXPECT_EQ(r.factoryOrderDate, "2027-01-04");

    // A confirmed order stays confirmed when more lines go out; the date is the newest order's.
    CaseRecord confirmed = cases.second;
    confirmed.factoryOrderStatus = "confirmed";
    ASSERT_TRUE(markLinesOrdered(confirmed, {"e"}, "2027-01-06T02:00:00.000Z", "2027-01-06"));
    EXPECT_EQ(confirmed.factoryOrderStatus, "confirmed");
    EXPECT_EQ(confirmed.factoryOrderDate, "2027-01-06");

    // Nothing open among them: nothing changes.
    CaseRecord again = cases.second;
    // The only id passed below is that of a line already ticked. Line f is still open but isn't
    // named, so the call must return false and leave the status and date alone.
    again.windowOrderItems[0].ordered = true;
    const CaseRecord before = again;
    EXPECT_FALSE(markLinesOrdered(again, {"e"}, "2027-01-05T02:00:00.000Z", "2027-01-05"));
    EXPECT_EQ(again.factoryOrderStatus, before.factoryOrderStatus);
    EXPECT_EQ(again.factoryOrderDate, before.factoryOrderDate);
}

} // namespace
