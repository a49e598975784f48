/*
 * Fixes how tables leave the program: how cells become CSV text, how wide columns get, how a
 * chosen file name selects the format, and how case records are laid out over the five sheets of
 * an export. The CSV tests encode a small sheet and compare the whole decoded text. The export
 * test fills a source with pointers into one fixture, which therefore has to outlive it, and looks
 * cells up by column heading. It exports twice with different zones to tell moments, which shift,
 * from calendar dates, which do not.
 */
#include "model/export_sheets.h"
#include "model/spreadsheet.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Encodes one sheet and returns its text without the byte order mark, so expected strings can
// begin at the header row.
QString csvOf(std::vector<QString> columns, std::vector<std::vector<SheetCell>> rows)
{
    const QByteArray bytes = csvBytes(Sheet{QStringLiteral("s"), std::move(columns), std::move(rows)});
    // Excel recognises UTF-8 in a CSV by these three bytes; without them it may read Chinese text
    // in the local code page.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    return QString::fromUtf8(bytes.mid(3));
}

} // namespace

// RFC 4180: a field is quoted when it holds a comma, a quote or a line break, and a
// quote inside is doubled; every record ends with CRLF, also the last.
TEST(SpreadsheetCsv, QuotesFieldsAndEndsLinesAsExcelExpects)
{
    struct Row { const char *cell; const char *field; };
    // The first character alone does not decide about the apostrophe: "=1+1", a phone number with
    // a plus and a lone minus pass unchanged, while "@SUM(A1)" gets one, and so does "=A1" behind
    // a space. In the HYPERLINK row the apostrophe stands inside the quotes, so it is part of the
    // field's content. Spaces at the ends are kept and do not cause quoting.
    const Row rows[] = {
        {"plain", "plain"},
        {"王小明", "王小明"},
        {"a,b", "\"a,b\""},
        {"說\"要\"快", "\"說\"\"要\"\"快\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
        {" spaced ", " spaced "},
        {"=1+1", "=1+1"},
        {"+886 2 2700-1234", "+886 2 2700-1234"},
        {"-", "-"},
        // Text that Excel would run as a call stays text.
        {"=HYPERLINK(\"http://x\",\"王\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"王\"\")\""},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0"},
        {" =A1", "' =A1"},
        {"", ""},
    };
    for (const Row &r : rows)
        EXPECT_EQ(csvOf({QStringLiteral("h")}, {{SheetCell::textCell(QString::fromUtf8(r.cell))}}),
                  QStringLiteral("h\r\n") + QString::fromUtf8(r.field) + QStringLiteral("\r\n"))
            << r.cell;
}

TEST(SpreadsheetCsv, WritesTypedCellsAndPadsShortRows)
{
    // One full row, one that stops after its first cell, and one with a cell more than there are
    // columns.
    const QString csv = csvOf(
        {QStringLiteral("金額"), QStringLiteral("數量"), QStringLiteral("日期"), QStringLiteral("時間"),
         QStringLiteral("空")},
        {{SheetCell::moneyCell(120000), SheetCell::numberCell(3.5), SheetCell::dateCell(QDate(2027, 1, 1)),
          SheetCell::timeCell(QDateTime(QDate(2027, 1, 2), QTime(9, 2, 3), Qt::UTC)), SheetCell{}},
         {SheetCell::moneyCell(-0.25)},
         {SheetCell::numberCell(1), SheetCell{}, SheetCell{}, SheetCell{}, SheetCell{},
          SheetCell::textCell(QStringLiteral("beyond the columns"))}});
    // Amounts are written as bare numbers, without currency sign or thousands separators, and
    // times stop at the minute: 09:02:03 becomes 09:02. The short row is filled up to five fields
    // with four commas, and the sixth cell of the last row is dropped.
    EXPECT_EQ(csv, QStringLiteral("金額,數量,日期,時間,空\r\n"
                                  "120000,3.5,2027-01-01,2027-01-02 09:02,\r\n"
                                  "-0.25,,,,\r\n"
                                  "1,,,,\r\n"));
}

// Wide characters take two columns of a spreadsheet; a column is as wide as its widest line.
TEST(SpreadsheetWidths, CountWideCharactersTwice)
{
    struct Row { const char *text; int columns; };
    // Of two lines the wider counts: 很長的一行 has five wide characters, so 10. A combining accent
    // adds nothing to its letter. 臺北市 100 號 is 6 + 1 + 3 + 1 + 2 = 13.
    const Row rows[] = {
        {"", 0},          {"abc", 3},      {"王小明", 6},   {"ＡＢＣ", 6},  {"a王", 3},
        {"短\n很長的一行", 10}, {"e\u0301", 1}, {"🙂", 2},   {"ｱｲ", 2}, // half-width katakana
        {"臺北市 100 號", 13},
    };
    for (const Row &r : rows)
        EXPECT_EQ(displayColumns(QString::fromUtf8(r.text)), r.columns) << r.text;

    Sheet sheet{QStringLiteral("s"), {QStringLiteral("地址"), QStringLiteral("ID"), QStringLiteral("金額")}, {}};
    sheet.rows.push_back({SheetCell::textCell(QStringLiteral("臺北市大安區復興南路一段")), SheetCell::textCell(QStringLiteral("ABCDEFGHIJKL")),
                          SheetCell::moneyCell(1234567)});
    // 200 wide characters would need 400 columns, far over the limit of 60. The row has no cells
    // for the other two columns, which must still get their widths from the first row.
    sheet.rows.push_back({SheetCell::textCell(QString(200, u'長'))});
    const std::vector<double> widths = fittedColumnWidths(sheet, 6, 60);
    ASSERT_EQ(widths.size(), 3u);
    EXPECT_EQ(widths[0], 60); // capped
    // Twelve letters give 14: the column is two wider than its text.
    EXPECT_EQ(widths[1], 14);
    // The amount is measured as it is displayed, 13 characters with sign and separators, and not
    // by its seven digits; a narrower column would not have room for it.
    EXPECT_GE(widths[2], QStringLiteral("NT$ 1,234,567").size());
}

TEST(SpreadsheetTarget, TheNameDecidesTheFormat)
{
    struct Row { const char *chosen; const char *path; SpreadsheetFormat format; };
    // Only the ending of the name counts, in either case. An ending that is not a known format is
    // kept and .xlsx is added behind it, so "案件.txt" becomes "案件.txt.xlsx". Dots in a folder's
    // name or in the middle of the file's name have no effect.
    const Row rows[] = {
        {"/d/案件.csv", "/d/案件.csv", SpreadsheetFormat::Csv},
        {"/d/案件.CSV", "/d/案件.CSV", SpreadsheetFormat::Csv},
        {"/d/案件.xlsx", "/d/案件.xlsx", SpreadsheetFormat::Xlsx},
        {"/d/案件", "/d/案件.xlsx", SpreadsheetFormat::Xlsx},
        {"/d/案件.txt", "/d/案件.txt.xlsx", SpreadsheetFormat::Xlsx},
        {"/d.v2/案件.2027.csv", "/d.v2/案件.2027.csv", SpreadsheetFormat::Csv},
    };
    for (const Row &r : rows) {
        const SpreadsheetTarget target = spreadsheetTarget(QString::fromUtf8(r.chosen));
        EXPECT_EQ(target.path, QString::fromUtf8(r.path)) << r.chosen;
        EXPECT_EQ(target.format, r.format) << r.chosen;
    }
}

namespace {

// Data for the export test. The first case carries dates, quotes and order lines, while the second
// leaves them unset, so filled and empty cells can be compared in the same columns.
struct Records {
    std::vector<Customer> customers;
    std::vector<CaseEntry> cases;
    Settings settings;

    Records()
    {
        // The two customers are one millisecond apart on either side of midnight at UTC+8: 16:00
        // UTC is already the first of January there, 15:59:59.999 still the last of December.
        Customer wang = makeCustomer("王小明", "2026-12-31T16:00:00.000Z");
        // A fixed id, so that the cases below can name this customer.
        wang.id = "c-wang";
        customers.push_back(wang);
        Customer lin = makeCustomer("林", "2026-12-31T15:59:59.999Z");
        lin.id = "c-lin";
        customers.push_back(lin);
        settings.statusLabels = {{"measured", "量好了"}};
        // All three cases start with the same customer. The last statement of the constructor
        // moves CVC-2 to an id no customer has, which leaves Wang with two.
        for (const char *id : {"CVC-1", "CVC-2", "CVC-3"}) {
            CaseRecord r = makeCaseRecord({.id = id, .customerId = "c-wang", .title = id}, "2027-01-01T00:00:00.000Z");
            cases.push_back({QString::fromLatin1(id), r});
        }
        // This reference stays valid because no case is added after it; a growing vector could
        // move its entries.
        CaseRecord &first = *cases[0].record;
        first.status = "measured";
        first.measurementDate = "2026-12-31";
        first.installationDate = "明天"; // typed by an older version; kept as it is
        first.budget = 5000;
        Quote a;
        a.number = "Q1";
        a.items = {QuoteLine{.name = "布"}, QuoteLine{.name = "軌道"}};
        a.signature = QuoteSignature{.signerName = "王", .signedAt = "2027-01-02T01:02:03.000Z"};
        // The second quote is void and carries no signature, which gives the export a status to
        // translate and a signing time to leave empty.
        Quote b;
        b.number = "Q2";
        b.status = "void";
        b.items = {QuoteLine{.name = "馬達"}};
        first.quotes = std::vector<Quote>{a, b};
        WindowOrderItem typed{.type = "fabric", .supplierName = "東昇"};
        // The quantity is an optional inside an optional: the outer one tells whether the key is
        // there, the inner one whether it holds a number. The three order lines cover a number, a
        // null and an absent key.
        typed.quantity = std::optional<double>(2.5);
        WindowOrderItem cleared{.type = "motor", .label = "自訂品項"};
        cleared.quantity = std::optional<double>(); // emptied: null
        first.windowOrderItems = {typed, cleared, WindowOrderItem{.type = "track"}};
        (*cases[1].record).customerId = "c-gone";
    }
};

// Finds a cell by its heading, so the tests do not depend on column positions. An unknown heading
// is reported as a failure; a row past the end gives the empty cell without one.
const SheetCell &cellOf(const Sheet &sheet, size_t row, const QString &column)
{
    const auto at = std::find(sheet.columns.begin(), sheet.columns.end(), column);
    EXPECT_NE(at, sheet.columns.end()) << column.toStdString();
    // Static because the function returns a reference, which has to stay valid after the call.
    static const SheetCell none;
    if (row >= sheet.rows.size() || at == sheet.columns.end())
        return none;
    return sheet.rows[row][static_cast<size_t>(at - sheet.columns.begin())];
}

} // namespace

// Only the records given are exported, in their order; stamps are told on Taipei's
// clock, calendar dates stay as typed whatever the zone.
TEST(ExportSheets, HoldTheGivenRecordsTypedAndOnTheShopsClock)
{
    const Records r;
    ExportSource source;
    // Handed over in reverse, so row 0 of the case sheet is CVC-2 and row 1 is CVC-1.
    source.cases = {&*r.cases[1].record, &*r.cases[0].record}; // CVC-3 is filtered out
    source.customers = {&r.customers[0], &r.customers[1]};
    source.allCustomers = &r.customers;
    // Counted over all the cases and not over the two exported ones. Wang gets 2, although CVC-1
    // is his only case in this export.
    source.caseCounts = countCasesByCustomer(r.cases);
    source.settings = &r.settings;
    source.zone = QTimeZone(8 * 3600);
    const std::vector<Sheet> sheets = exportSheets(source);
    ASSERT_EQ(sheets.size(), 5u);
    // The sheets are told apart by position, so their order is part of what is checked.
    const Sheet &customers = sheets[0], &cases = sheets[1], &quotes = sheets[2], &lines = sheets[3], &orders = sheets[4];
    for (const Sheet &sheet : sheets)
        for (const auto &row : sheet.rows)
            EXPECT_EQ(row.size(), sheet.columns.size()) << sheet.name.toStdString();

    // Midnight in Taipei is 16:00 UTC the day before.
    EXPECT_EQ(cellOf(customers, 0, QStringLiteral("建立日期")).date, QDate(2027, 1, 1));
    EXPECT_EQ(cellOf(customers, 1, QStringLiteral("建立日期")).date, QDate(2026, 12, 31));
    // Every case of the customer counts, exported or not.
    EXPECT_EQ(cellOf(customers, 0, QStringLiteral("案件數")).number, 2);
    // A customer without cases still gets a number and not an empty cell.
    EXPECT_EQ(cellOf(customers, 1, QStringLiteral("案件數")).kind, SheetCell::Kind::Number);

    ASSERT_EQ(cases.rows.size(), 2u);
    EXPECT_EQ(cellOf(cases, 0, QStringLiteral("案號")).text, QStringLiteral("CVC-2"));
    // The customer id of this case matches nobody; the row is kept and a placeholder stands in for
    // the name.
    EXPECT_EQ(cellOf(cases, 0, QStringLiteral("客戶")).text, QStringLiteral("（未知客戶）"));
    EXPECT_EQ(cellOf(cases, 0, QStringLiteral("丈量日期")).kind, SheetCell::Kind::Empty);
    EXPECT_EQ(cellOf(cases, 0, QStringLiteral("預算")).kind, SheetCell::Kind::Empty);
    EXPECT_EQ(cellOf(cases, 1, QStringLiteral("階段")).text, QStringLiteral("量好了"));
    EXPECT_EQ(cellOf(cases, 1, QStringLiteral("預算")).kind, SheetCell::Kind::Money);
    EXPECT_EQ(cellOf(cases, 1, QStringLiteral("丈量日期")).date, QDate(2026, 12, 31));
    // Text that is no date goes out as text, so nothing the user typed is lost.
    EXPECT_EQ(cellOf(cases, 1, QStringLiteral("安裝日期")).text, QStringLiteral("明天"));
    // The cell holds the reading of the shop's clock marked as UTC: midnight UTC becomes 08:00,
    // still with Qt::UTC. The expected value has to be built the same way, since QDateTime
    // compares moments.
    EXPECT_EQ(cellOf(cases, 1, QStringLiteral("更新時間")).time,
              QDateTime(QDate(2027, 1, 1), QTime(8, 0), Qt::UTC));

    // Ten hours west of UTC, Wang's 16:00 stamp reads 06:00 on 31 December, so his creation date
    // moves back a day. The measurement date is a plain calendar date and stays.
    source.zone = QTimeZone(-10 * 3600);
    const std::vector<Sheet> west = exportSheets(source);
    EXPECT_EQ(cellOf(west[1], 1, QStringLiteral("丈量日期")).date, QDate(2026, 12, 31));
    EXPECT_EQ(cellOf(west[0], 0, QStringLiteral("建立日期")).date, QDate(2026, 12, 31));

    // A voided quote is listed with its status; lines are numbered within their quote.
    ASSERT_EQ(quotes.rows.size(), 2u);
    EXPECT_EQ(cellOf(quotes, 0, QStringLiteral("簽署時間")).time,
              QDateTime(QDate(2027, 1, 2), QTime(9, 2, 3), Qt::UTC));
    EXPECT_EQ(cellOf(quotes, 1, QStringLiteral("狀態")).text, QStringLiteral("作廢"));
    EXPECT_EQ(cellOf(quotes, 1, QStringLiteral("簽署時間")).kind, SheetCell::Kind::Empty);
    ASSERT_EQ(lines.rows.size(), 3u);
    // The three rows are numbered 1, 2, 1: two lines of Q1, then the count starts over for Q2.
    EXPECT_EQ(cellOf(lines, 1, QStringLiteral("項次")).number, 2);
    EXPECT_EQ(cellOf(lines, 2, QStringLiteral("項次")).number, 1);
    EXPECT_EQ(cellOf(lines, 2, QStringLiteral("報價單號")).text, QStringLiteral("Q2"));

    ASSERT_EQ(orders.rows.size(), 3u);
    EXPECT_EQ(cellOf(orders, 0, QStringLiteral("數量")).number, 2.5);
    EXPECT_EQ(cellOf(orders, 0, QStringLiteral("品項")).text, QStringLiteral("布料"));
    // A null quantity and an absent one look alike in the sheet: both give an empty cell, not a
    // zero.
    EXPECT_EQ(cellOf(orders, 1, QStringLiteral("數量")).kind, SheetCell::Kind::Empty);
    // A line's own label comes before the name of its type; the first line has no label and shows
    // 布料 for "fabric".
    EXPECT_EQ(cellOf(orders, 1, QStringLiteral("品項")).text, QStringLiteral("自訂品項"));
    EXPECT_EQ(cellOf(orders, 2, QStringLiteral("數量")).kind, SheetCell::Kind::Empty);
    EXPECT_EQ(cellOf(orders, 2, QStringLiteral("已下單")).text, QStringLiteral("否"));
}
