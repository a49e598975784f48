/*
 * Writes quote sheets to PDF with writeQuotePdf and reads them back with poppler's command line
 * tools, so the checks are made on extracted text and not on pixels. sheet() builds one filled-in
 * quote around the lines it is given, run() executes a tool, and pageText() and pageCount() turn
 * its output into something a test can search. The PDF tests write into a temporary folder of
 * their own and require an empty string from writeQuotePdf before they read the file. The signing
 * time test at the end needs no PDF.
 */
#include "model/quotes.h"
#include "model/utf8.h"
#include "support/host_tool.h"
#include "support/temp_folder.h"
#include "views/quotes/quote_sheet.h"

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// The output of a poppler tool; fails the test when the tool cannot run.
QString run(const QString &tool, const QStringList &arguments)
{
    const test::ToolRun process = test::runTool(tool, arguments);
    // ADD_FAILURE is used because an ASSERT cannot stand in a function that returns a value. The
    // test goes on with an empty string, from which pageCount() makes 0.
    if (!process.finished || process.exitCode != 0) {
        ADD_FAILURE() << tool.toStdString() << " failed: " << process.err.toStdString();
        return {};
    }
    return QString::fromUtf8(process.out);
}

QString pageText(const QString &pdf, int page)
{
    // -f and -l name the same page, counted from 1, so a single page is extracted. -layout keeps
    // the columns of a row on one text line, and the last "-" sends the text to standard output,
    // where run() picks it up.
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page),
                                             QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")});
}

int pageCount(const QString &pdf)
{
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

QuoteLine line(const std::string &name, const std::string &spec, double quantity, const std::string &unit, double price)
{
    // lineTotal is not set here: applyQuoteTotals() fills it in once the line is part of a quote.
    QuoteLine l = newQuoteLine();
    l.name = name;
    l.spec = spec;
    l.quantity = quantity;
    l.unit = unit;
    l.unitPrice = price;
    return l;
}

ui::QuoteSheetData sheet(std::vector<QuoteLine> lines)
{
    ui::QuoteSheetData data;
    data.quote.number = "CVC-20260910-0001-Q1";
    data.quote.title = "王宅全室窗簾";
    data.quote.items = std::move(lines);
    data.quote.discount = 1800;
    data.quote.taxRateBasisPoints = 500;
    data.quote.createdAt = "2026-09-03T02:00:00.000Z";
    // The totals follow from the items, the discount and the tax rate, so these must be set first.
    // A test that changes one of them afterwards has to call applyQuoteTotals() again.
    data.quote = applyQuoteTotals(data.quote);
    data.caseRecord.id = "CVC-20260910-0001";
    data.caseRecord.address = "台北市信義區松仁路 100 號 8 樓";
    data.caseRecord.assignedTo = "林師傅";
    data.customerName = QStringLiteral("王小明");
    data.customerPhone = QStringLiteral("0912-345-678");
    data.companyName = QStringLiteral("青禾窗飾設計");
    data.defaults = defaultQuoteDefaults();
    data.defaults.phone = "02-2345-6789";
    data.defaults.taxId = "12345678";
    data.defaults.bankInfo = "玉山銀行 信義分行 0123-456-789012";
    return data;
}

} // namespace

TEST(QuotePdf, TextSurvivesExtractionExactly)
{
    test::TempFolder folder;
    const QString pdf = folder.file(QStringLiteral("quote.pdf"));
    const ui::QuoteSheetData data = sheet({line("W01 客廳 落地窗", "落地窗／布＋紗雙層／420×265cm", 1, "窗", 52800),
                                           line("R711 捲簾", "遮光系列／品號 R711", 23.5, "才", 160),
                                           line("安裝及運費", "含舊簾拆除", 1, "式", 4500)});
    ASSERT_EQ(ui::writeQuotePdf(data, pdf), QString());

    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QStringLiteral("595 x 842 pts (A4)"))) << info.toStdString();

    const QString text = pageText(pdf, 1);
    QStringList wanted{QStringLiteral("青禾窗飾設計"), QStringLiteral("報價單"), QStringLiteral("CVC-20260910-0001-Q1"),
                       QStringLiteral("營業稅 5%"),
                       QStringLiteral("總計"), QStringLiteral("未稅小計"), QStringLiteral("王小明"),
                       QStringLiteral("0912-345-678"), QStringLiteral("0123-456-789012"), QStringLiteral("負責人 林師傅"),
                       QStringLiteral("尺寸、材質與施作內容以最終確認為準。")};
    for (const QuoteLine &l : data.quote.items)
        wanted << qs(l.name) << formatMoney(l.unitPrice) << formatMoney(l.lineTotal);
    // Here 52,800 + 3,760 + 4,500 gives 61,060; less 1,800 that is 59,260, with 2,963 tax and
    // 62,223 in total. The expected texts come from the computed quote, so a failure points to the
    // printing and not to the sums. The discount is preceded by the minus sign U+2212 and a space,
    // not by a hyphen.
    wanted << formatMoney(data.quote.subtotal) << QStringLiteral("\u2212 ") + formatMoney(data.quote.discount)
           << formatMoney(data.quote.taxAmount) << formatMoney(data.quote.total) << QStringLiteral("23.5");
    for (const QString &w : wanted)
        EXPECT_TRUE(text.contains(w)) << w.toStdString() << "\n" << text.toStdString();
    // Joined by an ideographic space, which the extraction gives as spaces.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("電話 02-2345-6789\\s+統編 12345678"))));
}

TEST(QuotePdf, NoDiscountNoTaxAndABlankSignatureSpace)
{
    test::TempFolder folder;
    const QString pdf = folder.file(QStringLiteral("plain.pdf"));
    ui::QuoteSheetData data = sheet({line("安裝", "", 1, "式", 3000)});
    data.quote.discount = 0;
    data.quote.taxRateBasisPoints = 0;
    data.quote.paymentTerms = "";
    // sheet() had computed the totals with 1,800 discount and 5 % tax, which makes 1,260. Without
    // this second call the total would not be 3,000 and the count of four below would fail.
    data.quote = applyQuoteTotals(data.quote);
    data.defaults.phone = "";
    // Signed, but the picture is gone: the signer's line stays, the space above is blank.
    data.quote.signature = QuoteSignature{};
    data.quote.signature->signerName = "王小明";
    data.quote.signature->signedAt = "2026-09-10T07:04:05.000Z";
    data.quote.signature->method = "in-person";
    data.quote.signature->imagePath = "attachments/gone.png";
    ASSERT_EQ(ui::writeQuotePdf(data, pdf), QString());
    const QString text = pageText(pdf, 1);
    EXPECT_FALSE(text.contains(QStringLiteral("折扣")));
    EXPECT_FALSE(text.contains(QStringLiteral("營業稅")));
    EXPECT_EQ(text.count(formatMoney(3000)), 4) << text.toStdString(); // price, line, subtotal, total
    EXPECT_TRUE(text.contains(QStringLiteral("統編 12345678"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("電話")));
    EXPECT_TRUE(text.contains(QStringLiteral("付款條件"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("王小明\\s+2026/9/10 下午3:04:05")))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("當面簽署")));
    // What counts is that a signature is set, not that its picture can be loaded, so the caption
    // for signing by hand must not appear.
    EXPECT_FALSE(text.contains(QStringLiteral("簽名／日期")));
}

TEST(QuotePdf, LongQuoteRunsOnWithoutCuttingARow)
{
    test::TempFolder folder;
    const QString pdf = folder.file(QStringLiteral("long.pdf"));
    std::vector<QuoteLine> lines;
    for (int n = 1; n <= 60; ++n) {
        // Two digits keep the marks apart: an unpadded 品項1 would also be found in 品項10 to 品項19.
        // The prices 1,001 to 1,060 give the rows an amount of their own in the same way.
        const std::string id = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')).toStdString();
        // A 規格 text long enough to wrap, ending in a mark of its own.
        lines.push_back(line("品項" + id, "落地窗／布＋紗雙層／420×265cm／含馬達與遙控器安裝及現場調整／尾" + id, 1, "窗",
                             1000 + n));
    }
    const ui::QuoteSheetData data = sheet(lines);
    ASSERT_EQ(ui::writeQuotePdf(data, pdf), QString());
    const int pages = pageCount(pdf);
    ASSERT_GE(pages, 2);
    std::vector<QString> texts;
    for (int p = 1; p <= pages; ++p)
        texts.push_back(pageText(pdf, p));
    for (int n = 1; n <= 60; ++n) {
        const QString id = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        // −1 means not found. Name, end of the wrapped 規格 text and amount must be on one page; a
        // row cut at the foot of a page would have its 尾 mark on a later page than its name.
        int namePage = -1;
        int endPage = -1;
        int amountPage = -1;
        for (int p = 0; p < pages; ++p) {
            if (texts[p].contains(QStringLiteral("品項") + id))
                namePage = p;
            if (texts[p].contains(QStringLiteral("尾") + id))
                endPage = p;
            if (texts[p].contains(formatMoney(1000 + n)))
                amountPage = p;
        }
        EXPECT_GE(namePage, 0) << n;
        EXPECT_EQ(endPage, namePage) << "row " << n << " is cut between pages";
        EXPECT_EQ(amountPage, namePage) << n;
    }
    // Every page the table runs on to carries its heading again.
    for (int p = 1; p < pages; ++p) {
        // A page without rows, holding just the totals or the terms, needs no table heading. The
        // loop starts at index 1, the second page.
        if (texts[p].contains(QRegularExpression(QStringLiteral("品項\\d\\d")))) {
            EXPECT_TRUE(texts[p].contains(QRegularExpression(QStringLiteral("#\\s+品項\\s+規格")))) << p;
        }
    }
    // The total may stand on any page, but its label and its amount must be together on the same
    // one.
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const QString &t) {
        return t.contains(QStringLiteral("總計")) && t.contains(formatMoney(data.quote.total));
    }));
    EXPECT_TRUE(texts.back().contains(QStringLiteral("負責人 林師傅")));
}

TEST(QuotePdf, SigningTimeIsTaiwanTime)
{
    // Taiwan is eight hours ahead of UTC, so 07:04:05 becomes 15:04:05, shown as 下午3:04:05. On the
    // twelve-hour clock midnight and noon both read 12, told apart by 上午 and 下午. Text that is not
    // a time comes back unchanged.
    const struct {
        const char *stored;
        const char *shown;
    } cases[] = {
        {"2026-09-10T07:04:05.000Z", "2026/9/10 下午3:04:05"},
        {"2026-09-09T16:00:00.000Z", "2026/9/10 上午12:00:00"}, // midnight in Taipei, previous day in UTC
        {"2026-09-10T04:30:09.000Z", "2026/9/10 下午12:30:09"},
        {"not a time", "not a time"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ui::signingTimeText(c.stored), QString::fromUtf8(c.shown)) << c.stored;
}
