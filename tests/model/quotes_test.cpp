/*
 * Checks quotes from arithmetic to storage: totals and their rounding, money text, numbering,
 * lines filled in from a case's windows, and the amount a case takes from its quotes. The
 * functions tested return new values, so the tests assign the results back to the quote or the
 * case before going on. The last test saves a case to a folder held in memory and looks at both
 * the stored JSON and the case loaded from it.
 */
#include "model/quotes.h"
#include "storage/data_folder_repository.h"
#include "storage/memory_folder_storage.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

QuoteLine line(double quantity, double price)
{
    QuoteLine l = newQuoteLine();
    l.quantity = quantity;
    l.unitPrice = price;
    return l;
}

// Sets the total directly, without lines, for tests that only need an amount. The fresh id is what
// makes two quotes distinct.
Quote quoteWith(const char *number, const char *status, double total)
{
    Quote q;
    q.id = createId();
    q.number = number;
    q.status = status;
    q.total = total;
    return q;
}

} // namespace

TEST(Quotes, Totals)
{
    // Each pair in lines is a quantity and a unit price; 500 basis points are 5 %.
    struct Row {
        std::vector<std::pair<double, double>> lines;
        double discount;
        long long basisPoints;
        std::vector<double> lineTotals;
        double subtotal, tax, total;
    };
    // Each line is rounded before the sum. In the first row 3 × 333.5 = 1000.5 becomes 1001, and
    // the subtotal is 4087; less 500 that is 3587, whose 5 % of 179.35 rounds to 179, giving 3766.
    // Halves round upwards, so -2.5 becomes -2. A discount above the subtotal, or a negative
    // subtotal, gives a total of 0. A discount of 0.5 is not rounded away: 999.5 plus 50 tax is
    // 1049.5.
    const Row rows[] = {
        {{{2.5, 1234}, {3, 333.5}, {1, 0.5}}, 500, 500, {3085, 1001, 1}, 4087, 179, 3766},
        {{{1, 1000}}, 5000, 500, {1000}, 1000, 0, 0},
        {{{1, 1000}}, 100, 0, {1000}, 1000, 0, 900},
        {{{1.1, 3}}, 0, 500, {3}, 3, 0, 3},
        {{{1, -2.5}}, 0, 0, {-2}, -2, 0, 0},
        {{{1, 1000}}, 0.5, 500, {1000}, 1000, 50, 1049.5},
        {{}, 0, 500, {}, 0, 0, 0},
    };
    for (const Row &r : rows) {
        std::vector<QuoteLine> lines;
        for (auto [q, p] : r.lines)
            lines.push_back(line(q, p));
        const QuoteTotals t = computeQuoteTotals(lines, r.discount, r.basisPoints);
        EXPECT_EQ(t.lineTotals, r.lineTotals);
        EXPECT_EQ(t.subtotal, r.subtotal);
        EXPECT_EQ(t.discount, r.discount);
        EXPECT_EQ(t.taxAmount, r.tax);
        EXPECT_EQ(t.total, r.total);
    }
    Quote q;
    q.items = {line(2.5, 1234), line(3, 333.5)};
    q.discount = 500;
    // The result is a new quote and has to be assigned. The discount and the tax rate come from
    // the quote itself.
    q = applyQuoteTotals(q);
    EXPECT_EQ(q.items[0].lineTotal, 3085);
    EXPECT_EQ(q.subtotal, 4086);
    EXPECT_EQ(q.taxAmount, 179); // 3586 × 5 % = 179.3
    EXPECT_EQ(q.total, 3765);
    EXPECT_EQ(q.discount, 500);
}

TEST(Quotes, MoneyDisplay)
{
    struct Row { double amount; const char *text; };
    // Rounds to whole dollars with halves going up, as the totals do: 999.5 shows as 1,000 and
    // -2.5 as -2.
    const Row rows[] = {{0, "NT$ 0"}, {1234567, "NT$ 1,234,567"}, {999.5, "NT$ 1,000"},
                        {-1234, "NT$ -1,234"}, {-2.5, "NT$ -2"}, {12, "NT$ 12"}};
    for (const Row &r : rows)
        EXPECT_EQ(formatMoney(r.amount), QString::fromUtf8(r.text));
}

TEST(Quotes, Numbering)
{
    CaseRecord record = makeCaseRecord({.id = "CVC-20260910-0001"}, "2026-09-01T00:00:00.000Z");
    EXPECT_EQ(nextQuoteNumber(record), "CVC-20260910-0001-Q1");
    // The next number follows the highest one used, compared as a number, since as text Q9 would
    // come after Q10. A void quote's number is still taken. 手寫-Q99x and Q50 don't have the form of
    // this case's numbers and must not raise the count.
    record.quotes = std::vector<Quote>{quoteWith("CVC-20260910-0001-Q9", "void", 0),
                                       quoteWith("CVC-20260910-0001-Q10", "draft", 0),
                                       quoteWith("手寫-Q99x", "draft", 0), quoteWith("Q50", "draft", 0)};
    EXPECT_EQ(nextQuoteNumber(record), "CVC-20260910-0001-Q11");
}

TEST(Quotes, PrefillFromItems)
{
    WindowItem a = makeWindowItem();
    a.code = "W01";
    a.room = "客廳";
    a.name = "落地窗";
    a.windowType = "floor";
    a.curtainType = "double";
    a.widthCm = 420;
    a.heightCm = 260;
    a.needsMotorControl = true;
    a.quantity = 2;
    WindowItem b = makeWindowItem();
    b.code = "W02";
    b.name = "小窗";
    b.widthCm = 120.5;
    // A quantity of 0 must still give a quote line of 1, or the window would cost nothing.
    b.quantity = 0;
    b.note = "加高";
    CaseRecord record = makeCaseRecord({.id = "CVC-1", .title = "王宅", .windows = {a, b}}, "2026-09-01T00:00:00.000Z");
    QuoteDefaults defaults;
    defaults.validDays = 14;
    // 07:00 in Taiwan is 23:00 UTC of the day before.
    const QDateTime now = QDateTime::fromString("2026-09-09T23:00:00.000Z", Qt::ISODateWithMs);

    // The flag chooses between curtain wording, with type, size and motor in the spec and 窗 as the
    // unit, and the general wording tested further down.
    const Quote curtain = createQuoteFromItems(record, defaults, true, now);
    EXPECT_EQ(curtain.number, "CVC-1-Q1");
    EXPECT_EQ(curtain.title, "王宅");
    EXPECT_EQ(curtain.status, "draft");
    EXPECT_EQ(curtain.validUntil.value(), "2026-09-23");
    EXPECT_EQ(curtain.paymentTerms, "簽約付 50%，安裝完成付 50%。");
    EXPECT_EQ(curtain.taxRateBasisPoints, 500);
    ASSERT_EQ(curtain.items.size(), 2u);
    EXPECT_EQ(curtain.items[0].name, "W01 客廳 落地窗");
    EXPECT_EQ(curtain.items[0].spec, "落地窗／布＋紗雙層／420×260cm／含馬達");
    EXPECT_EQ(curtain.items[0].unit, "窗");
    EXPECT_EQ(curtain.items[0].quantity, 2);
    EXPECT_EQ(curtain.items[0].windowId.value(), a.id);
    EXPECT_EQ(curtain.items[1].name, "W02  小窗"); // empty room: two spaces
    EXPECT_EQ(curtain.items[1].spec, "一般窗"); // no height: no size text
    EXPECT_EQ(curtain.items[1].quantity, 1);
    EXPECT_FALSE(curtain.signature.has_value());

    const Quote generic = createQuoteFromItems(record, defaults, false, now);
    EXPECT_EQ(generic.items[0].spec, "420×260cm");
    EXPECT_EQ(generic.items[0].unit, "式");
    // The second window has no height and so no size text; the general wording then falls back to
    // its note.
    EXPECT_EQ(generic.items[1].spec, "加高");
}

TEST(Quotes, UpsertKeepsTheCaseAmountInStep)
{
    CaseRecord record = makeCaseRecord({.id = "CVC-1"}, "2026-09-01T00:00:00.000Z");
    // The amount typed by hand gives way as soon as a quote is saved.
    record.quotedAmount = 99999; // typed by hand
    Quote first = quoteWith("CVC-1-Q1", "draft", 1000);
    QuoteUpsert up = upsertQuote(record, first);
    EXPECT_EQ(up.quotedAmount.value(), 1000);
    // upsertQuote hands back the list and the amount without storing them, so each step puts the
    // list into the case before the next one.
    record.quotes = up.quotes;
    Quote second = quoteWith("CVC-1-Q2", "sent", 2000);
    up = upsertQuote(record, second);
    EXPECT_EQ(up.quotedAmount.value(), 2000);
    record.quotes = up.quotes;
    // The id is unchanged, so the quote is replaced and not added again. Being void it no longer
    // counts, and the amount returns to the first quote's 1000. Once that is void too, there is no
    // amount.
    second.status = "void";
    up = upsertQuote(record, second);
    ASSERT_EQ(up.quotes.size(), 2u);
    EXPECT_EQ(up.quotes[1].status, "void"); // replaced in place
    EXPECT_EQ(up.quotedAmount.value(), 1000);
    record.quotes = up.quotes;
    first.status = "void";
    EXPECT_FALSE(upsertQuote(record, first).quotedAmount.has_value());
}

TEST(Quotes, StoredInsideTheCaseWithUnknownKeysKept)
{
    auto storage = std::make_shared<MemoryFolderStorage>();
    DataFolderRepository repo(storage);
    repo.initialize("青禾");
    CaseRecord record = makeCaseRecord({.id = "CVC-1", .title = "王宅"}, "2026-09-01T00:00:00.000Z");
    Quote q = createQuoteFromItems(record, defaultQuoteDefaults(), true, QDateTime::currentDateTimeUtc());
    q.extra["printedBy"] = "小林";
    // The case has no windows and the new quote therefore no lines, which makes this one items[0]
    // in the stored file.
    q.items.push_back(newQuoteLine());
    q.items.back().extra["discountReason"] = "老客戶";
    record.quotes = upsertQuote(record, q).quotes;
    repo.saveCase(record, "", std::nullopt);
    // Reads the file's text directly, so that the check doesn't depend on the repository's own
    // loading.
    const Json stored = Json::parse(*storage->readText("cases/CVC-1/case.json"));
    EXPECT_EQ(stored["quotes"][0]["printedBy"], "小林");
    EXPECT_EQ(stored["quotes"][0]["items"][0]["discountReason"], "老客戶");
    // A missing signature is written as null, whereas the two keys checked next are left out
    // altogether when they have no value.
    EXPECT_TRUE(stored["quotes"][0]["signature"].is_null());
    EXPECT_FALSE(stored["quotes"][0].contains("signRequest"));
    EXPECT_FALSE(stored["quotes"][0]["items"][0].contains("libraryItemId"));

    const CaseRecord loaded = repo.loadCase("CVC-1")->record;
    ASSERT_TRUE(loaded.quotes.has_value());
    EXPECT_EQ(loaded.quotes->front().number, q.number);
    EXPECT_EQ(loaded.quotes->front().validUntil, q.validUntil);
    EXPECT_EQ(quoteStatusLabel("accepted"), "已簽認");
    EXPECT_EQ(quoteStatusTone("void"), "red");
    EXPECT_EQ(quoteAcknowledgements()[1], "我同意本報價單所載之付款條件");
}
