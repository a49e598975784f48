/*
 * Follows a price per unit from the catalogue to the quote. A note is read into a BillingRule, the
 * rule and a window's size give a billed quantity with its explanation, and both are filled into a
 * quote line, whose total follows from them. The line keeps the computation, which is how a typed
 * quantity is told from a computed one and how a changed window is noticed. Most tests are tables
 * of rows, and the helpers build rules, windows and items with only the values a row cares about.
 */
#include "catalog/catalog.h"
#include "model/billing.h"
#include "model/quotes.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// An argument left out stays absent in the rule instead of becoming 0, so area() bills the plain
// area. The order is area, height, width.
BillingRule area(std::optional<double> minimum = std::nullopt, std::optional<double> minHeight = std::nullopt,
                 std::optional<double> minWidth = std::nullopt)
{
    BillingRule r;
    r.per = "area";
    r.minimumArea = minimum;
    r.minimumHeightCm = minHeight;
    r.minimumWidthCm = minWidth;
    return r;
}

// The side hem is added once to the width after the fullness is applied; the height hem is added
// to the length of each 幅.
BillingRule fabric(const char *unit, double fabricWidth, double fullness, double sideHem = 0, double heightHem = 0)
{
    BillingRule r;
    r.per = "fabric";
    r.fabricUnit = unit;
    r.fabricWidthCm = fabricWidth;
    r.fullness = fullness;
    r.sideHemCm = sideHem;
    r.heightHemCm = heightHem;
    return r;
}

// Without a rounding of its own, the rule leaves the choice to the rounding passed to
// billedQuantity.
BillingRule length(const char *unit, std::optional<double> minimum, std::optional<std::string> rounding = std::nullopt)
{
    BillingRule r;
    r.per = "length";
    r.lengthUnit = unit;
    r.minimumLength = minimum;
    r.rounding = rounding;
    return r;
}

BillingRule withRounding(BillingRule r, const char *rounding)
{
    r.rounding = rounding;
    return r;
}

} // namespace

TEST(BillingNotes, TheCatalogsFormsAndWhatIsRefused)
{
    struct Row {
        const char *note;
        const char *unit;
        // Whether the note gives a rule at all. A rule without minimums is a different result from
        // no rule.
        bool rule;
        std::optional<double> minimumArea, minimumHeight, minimumWidth;
    };
    // The unit matters as much as the note: "基本15才" gives a rule for 才 and none for 碼. A note
    // whose minimum is only partly understood is refused as a whole, since billing without that
    // minimum would charge too little.
    const Row rows[] = {
        {"來源：2023-APEX捲簾目錄.pdf，PDF第8頁。牌價：160元／才。基本15才；配件與電動升級另計。", "才", true, 15, {}, {}},
        {"來源：2024-APEX柔絲百葉目錄.pdf，PDF第3頁。牌價：420元／才。基本35才，基本高210cm。", "才", true, 35, 210, {}},
        {"來源：2024-APEX風琴簾目錄.pdf，PDF第5頁。牌價：300元／才。基本15才，最小寬度30cm。", "才", true, 15, {}, 30},
        {"基本１５才，基本高２１０ＣＭ", "才", true, 15, 210, {}}, // fullwidth as typed on some keyboards
        {"基本12.5才", "才", true, 12.5, {}, {}},
        {"牌價：160元／才。", "才", true, {}, {}, {}}, // per 才 without a minimum
        // Refused: a minimum in a form not understood, two of them, or a price not per 才.
        {"基本1.5坪", "才", false, {}, {}, {}},
        {"基本15才起，未滿依實際報價", "才", false, {}, {}, {}},
        {"最低消費3000元", "才", false, {}, {}, {}},
        {"基本15才；基本20才", "才", false, {}, {}, {}},
        {"最小寬度30吋", "才", false, {}, {}, {}},
        {"基本15才", "碼", false, {}, {}, {}},
        {"基本15才", "", false, {}, {}, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.note);
        const auto rule = billingRuleFromNote(row.note, row.unit);
        ASSERT_EQ(rule.has_value(), row.rule);
        // A refused note has no rule to look into.
        if (!rule)
            continue;
        EXPECT_EQ(rule->per, "area");
        EXPECT_EQ(rule->minimumArea, row.minimumArea);
        EXPECT_EQ(rule->minimumHeightCm, row.minimumHeight);
        EXPECT_EQ(rule->minimumWidthCm, row.minimumWidth);
        EXPECT_TRUE(billingRuleUsable(*rule));
    }
}

TEST(BillingNotes, CatalogRowsCarryTheirRule)
{
    const auto &catalog = materialsCatalog();
    // Looks a row up by its product code or, when the code is empty, by the start of its series
    // name; rfind with position 0 matches only at the start.
    const auto find = [&](const std::string &code, const std::string &series) -> const MaterialEntry & {
        const auto it = std::find_if(catalog.begin(), catalog.end(), [&](const MaterialEntry &m) {
            return m.productCode == code || (code.empty() && m.series.rfind(series, 0) == 0);
        });
        EXPECT_NE(it, catalog.end()) << code << series;
        return *it;
    };
    const OrderLibraryItem r711 = catalogRowToLibraryItem(find("R711", ""));
    ASSERT_TRUE(r711.billing);
    EXPECT_EQ(*r711.billing, area(15));

    const OrderLibraryItem silk = catalogRowToLibraryItem(find("", "柔絲百葉55mm"));
    ASSERT_TRUE(silk.billing);
    EXPECT_EQ(*silk.billing, area(35, 210));

    const OrderLibraryItem cellular = catalogRowToLibraryItem(find("", "風琴簾38mm"));
    ASSERT_TRUE(cellular.billing);
    EXPECT_EQ(*cellular.billing, area(15, std::nullopt, 30));

    // No price, no note: nothing to bill by.
    EXPECT_FALSE(catalogRowToLibraryItem(find("MM35", "")).billing);

    const Settings settings;
    size_t ruled = 0;
    // Merging into an empty library leaves just the catalogue's own items to count. The total is
    // tied to the catalogue data, so adding or removing a row with a readable note changes it.
    for (const OrderLibraryItem &item : mergeCatalogIntoLibrary({}, &settings))
        ruled += item.billing.has_value();
    EXPECT_EQ(ruled, 1633u); // every priced row's note is one the reader understands
}

// An area is width × height ÷ 918.09, the square of 30.3 cm. First the sides are raised to their
// minimums, then the area is rounded, then the minimum area applies, and the count multiplies
// last. So 100×150 with 35 才 and 210 cm becomes 100×210, which is 22.87, rounds to 22.9 and is
// billed as 35. Two windows of 60×90 with a minimum of 15 are 5.9 each, raised to 15 each, so 30
// in all.
TEST(BilledQuantity, FromTheWindow)
{
    struct Row {
        const char *what;
        BillingRule rule;
        double width, height, count;
        // The rounding used when the rule has none of its own.
        const char *rounding;
        // Absent where the size needed is missing: an area needs both sides, a 幅 only the width.
        std::optional<double> quantity;
        const char *explanation;
    };
    // For fabric the number of 幅 is always rounded up: 280 × 2 + 40 = 600 is exactly 4 widths of
    // 150, while 601 needs 5. In 碼 those 4 are multiplied by the height with its hem, 4 × 290 =
    // 1160 cm, and divided by 91.44 to give 12.7. A length in 尺 is the width ÷ 30.3, and one in cm
    // goes up to the whole centimetre, so 123.4 becomes 124 although the row asks for tenths.
    const Row rows[] = {
        {"example window", area(), 420, 260, 1, kRoundTenth, 118.9, "420×260cm → 118.9才"},
        {"small window at its minimum", area(15), 60, 90, 1, kRoundTenth, 15, "60×90cm → 5.9才，以基本 15 才計"},
        {"35 才 with 210 cm height: both applied", area(35, 210), 100, 150, 1, kRoundTenth, 35,
         "100×150cm（以 100×210cm 計） → 22.9才，以基本 35 才計"},
        {"35 才 with 210 cm height: only the height", area(35, 210), 200, 180, 1, kRoundTenth, 45.7,
         "200×180cm（以 200×210cm 計） → 45.7才"},
        {"tall enough window keeps its height", area(35, 210), 200, 250, 1, kRoundTenth, 54.5, "200×250cm → 54.5才"},
        {"minimum width", area(std::nullopt, std::nullopt, 30), 20, 100, 1, kRoundTenth, 3.3,
         "20×100cm（以 30×100cm 計） → 3.3才"},
        {"two windows", area(15), 420, 260, 2, kRoundTenth, 237.8, "420×260cm → 118.9才；2 窗共 237.8才"},
        {"three windows, no float noise", area(), 420, 260, 3, kRoundTenth, 356.7, "420×260cm → 118.9才；3 窗共 356.7才"},
        {"count 0 is one window", area(), 420, 260, 0, kRoundTenth, 118.9, "420×260cm → 118.9才"},
        {"minimum applies per window", area(15), 60, 90, 2, kRoundTenth, 30,
         "60×90cm → 5.9才，以基本 15 才計；2 窗共 30才"},
        // 100×120 is 13.0706 才, 120×150 is 19.6059 才.
        {"nearest tenth", area(), 100, 120, 1, kRoundTenth, 13.1, "100×120cm → 13.1才"},
        {"up to a tenth", area(), 120, 150, 1, kRoundUpTenth, 19.7, "120×150cm → 19.7才"},
        {"up to a half", area(), 100, 120, 1, kRoundUpHalf, 13.5, "100×120cm → 13.5才"},
        {"up to a whole", area(), 100, 120, 1, kRoundUpWhole, 14, "100×120cm → 14才"},
        {"exactly one 才 stays one", area(), 30.3, 30.3, 1, kRoundUpWhole, 1, "30.3×30.3cm → 1才"},
        {"exactly a half stays", area(), 30.3, 45.45, 1, kRoundUpHalf, 1.5, "30.3×45.45cm → 1.5才"},
        {"the rule's own rounding wins", withRounding(area(), kRoundUpWhole), 100, 120, 1, kRoundTenth, 14,
         "100×120cm → 14才"},
        {"no height, no area", area(15), 420, 0, 1, kRoundTenth, std::nullopt, ""},
        {"fabric in 幅", fabric("幅", 150, 2), 280, 260, 1, kRoundTenth, 4, "寬 280cm × 2 倍 ÷ 布寬 150cm → 4幅"},
        {"幅 exactly full", fabric("幅", 150, 2, 40), 280, 260, 1, kRoundTenth, 4,
         "寬 280cm × 2 倍 + 40cm ÷ 布寬 150cm → 4幅"},
        {"幅 a centimetre over", fabric("幅", 150, 2, 41), 280, 260, 1, kRoundTenth, 5,
         "寬 280cm × 2 倍 + 41cm ÷ 布寬 150cm → 5幅"},
        {"幅 needs no height", fabric("幅", 150, 2.5), 100, 0, 1, kRoundTenth, 2,
         "寬 100cm × 2.5 倍 ÷ 布寬 150cm → 2幅"},
        {"fabric in 碼", fabric("碼", 150, 2, 0, 30), 280, 260, 1, kRoundTenth, 12.7,
         "寬 280cm × 2 倍 ÷ 布寬 150cm → 4幅 × 每幅 290cm → 12.7碼"},
        {"碼 needs a height", fabric("碼", 150, 2), 280, 0, 1, kRoundTenth, std::nullopt, ""},
        {"track below its minimum", length("尺", 5), 90, 200, 1, kRoundTenth, 5, "寬 90cm → 3尺，以最短 5 尺計"},
        {"track in 尺", length("尺", 5), 300, 200, 1, kRoundTenth, 9.9, "寬 300cm → 9.9尺"},
        {"track in whole 尺", length("尺", 5, kRoundUpWhole), 300, 200, 1, kRoundTenth, 10, "寬 300cm → 10尺"},
        {"track in cm", length("cm", 100), 123.4, 0, 2, kRoundTenth, 248, "寬 123.4cm → 124cm；2 窗共 248cm"},
        {"no width, no track", length("尺", 5), 0, 200, 1, kRoundTenth, std::nullopt, ""},
        {"per piece", [] { BillingRule r; r.per = "piece"; return r; }(), 0, 0, 3, kRoundTenth, 3, "3 窗"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const auto billed = billedQuantity(row.rule, row.width, row.height, row.count, row.rounding);
        // Stops the test before a missing result is read.
        ASSERT_EQ(billed.has_value(), row.quantity.has_value());
        if (!billed)
            continue;
        // This comparison allows a few units in the last place and the next one allows none. A
        // plain 3 × 118.9 can miss 356.7 in its last bits, so the product must be rounded again.
        EXPECT_DOUBLE_EQ(billed->quantity, *row.quantity);
        EXPECT_EQ(billed->quantity, *row.quantity); // exactly, as it is stored and multiplied
        EXPECT_EQ(billed->explanation, row.explanation);
    }
}

// The window used here is large enough to give a quantity under a valid rule, so an empty result
// is due to the rule alone.
TEST(BilledQuantity, RulesTheArithmeticCannotUseGiveNothing)
{
    BillingRule hourly;
    hourly.per = "hour";
    BillingRule noFabricWidth = fabric("幅", 150, 2);
    // An absent width is a different case from the width of 0 below, which would be a division by
    // zero.
    noFabricWidth.fabricWidthCm.reset();
    // The rest of each rule is valid, so each row tests one cause. NaN needs its own row because
    // every ordered comparison with it is false, and a check for negative values alone would let
    // it through.
    const BillingRule rules[] = {
        hourly,
        noFabricWidth,
        fabric("幅", 0, 2),
        fabric("幅", 150, 0),
        fabric("米", 150, 2),
        length("吋", 5),
        area(-15),
        area(std::numeric_limits<double>::quiet_NaN()),
        withRounding(area(15), "up-quarter"),
    };
    for (const BillingRule &rule : rules) {
        SCOPED_TRACE(recordToJson(rule).dump());
        // The check and the arithmetic must agree, so that a rule called unusable is not billed
        // all the same.
        EXPECT_FALSE(billingRuleUsable(rule));
        EXPECT_FALSE(billedQuantity(rule, 420, 260, 1, kRoundTenth));
    }
}

TEST(BillingRules, StoredOnlyWhenSetAndUnknownKeysSurvive)
{
    OrderLibraryItem plain;
    plain.id = "own-1";
    // No rule means no key at all, not a key holding null.
    EXPECT_FALSE(recordToJson(plain).contains("billing"));

    // Unknown keys are placed at both levels, "pleat" inside the rule and "shelf" on the item, as
    // each level has to carry its own through.
    Json stored = recordToJson(plain);
    stored["billing"] = {{"per", "fabric"}, {"fabricUnit", "碼"}, {"fabricWidthCm", 280}, {"fullness", 2.5},
                         {"pleat", "蛇形"}};
    stored["shelf"] = "B2";
    // Reads from a copy, because the original is compared with the written form below.
    const OrderLibraryItem read = recordFromJson<OrderLibraryItem>(Json(stored));
    ASSERT_TRUE(read.billing);
    EXPECT_EQ(read.billing->fabricUnit, "碼");
    EXPECT_EQ(read.billing->fabricWidthCm, 280);
    // A member missing from the file stays absent and does not turn into 0.
    EXPECT_FALSE(read.billing->sideHemCm);
    const Json written = recordToJson(read);
    // The loop below only finds keys that were lost or changed; the size also catches keys that
    // writing added.
    EXPECT_EQ(written.size(), stored.size());
    for (const auto &[key, value] : stored.items())
        EXPECT_EQ(written.value(key, Json()), value) << key;

    // A member of the wrong type leaves no rule rather than a half-read one.
    Json wrong = recordToJson(plain);
    wrong["billing"] = "基本15才";
    EXPECT_FALSE(recordFromJson<OrderLibraryItem>(std::move(wrong)).billing);
}

namespace {

// Starts from makeWindowItem, so fields not set here have the values of a new window.
WindowItem window(const char *id, double width, double height, double quantity = 1)
{
    WindowItem w = makeWindowItem();
    w.id = id;
    w.widthCm = width;
    w.heightCm = height;
    w.quantity = quantity;
    return w;
}

// Items made here differ only in id, colour and rule, so two of them count as colours of one
// product. The price is 160 per 才.
OrderLibraryItem pricedPerCai(const char *id, const char *color, std::optional<BillingRule> rule)
{
    OrderLibraryItem item;
    item.id = id;
    item.brand = "APEX";
    item.series = "捲簾／遮光系列";
    item.productName = "捲簾／遮光系列 R711";
    item.productCode = "R711";
    item.colorCode = color;
    item.unit = "才";
    item.publicListPrice = std::optional<double>(160);
    item.publicListPriceUnit = "才";
    item.billing = rule;
    return item;
}

// A line as it is before any fill. Its 1 is counted in 窗, not in the item's 才, so a fill replaces
// it and does not take it for a typed quantity.
QuoteLine windowLine(const char *windowId)
{
    QuoteLine line = newQuoteLine();
    line.windowId = windowId;
    line.unit = "窗";
    line.quantity = 1;
    return line;
}

} // namespace

TEST(BilledQuoteLines, FilledWhereTheLineKnowsItsWindow)
{
    // The second window has a count of 2, and the third has no size, so nothing can be computed
    // from it.
    const std::vector<WindowItem> windows{window("w1", 420, 260), window("w2", 60, 90, 2), window("w3", 0, 0)};
    const OrderLibraryItem r711 = pricedPerCai("r711", "R711", area(15));
    const OrderLibraryItem typedOnly = pricedPerCai("r712", "R712", std::nullopt);

    struct Row {
        const char *what;
        // Absent when the item is added as a new line instead of filling an existing one.
        std::optional<QuoteLine> target;
        const OrderLibraryItem *item;
        double quantity;
        bool billed;
        bool blocks;
        double lineTotal;
        bool typed = false;
    };
    // Already in the item's unit, so the 12 is taken as the user's own and survives the fill.
    QuoteLine typedInCai = windowLine("w1");
    typedInCai.unit = "才";
    typedInCai.quantity = 12;
    QuoteLine zeroInCai = typedInCai;
    zeroInCai.quantity = 0;
    // The totals are quantity × 160: 118.9 gives 19024, 30 gives 4800 and 12 gives 1920. Where
    // nothing can be computed the quantity is 0, which blocks the quote until someone enters one.
    const Row rows[] = {
        {"big window", windowLine("w1"), &r711, 118.9, true, false, 19024},
        {"two small windows at the minimum", windowLine("w2"), &r711, 30, true, false, 4800},
        {"a quantity typed in 才 before stays", typedInCai, &r711, 12, true, false, 1920, true},
        {"a 0 in 才 is no quantity", zeroInCai, &r711, 118.9, true, false, 19024},
        {"window without a size", windowLine("w3"), &r711, 0, false, true, 0},
        {"window no longer in the case", windowLine("gone"), &r711, 0, false, true, 0},
        {"a new line has no window", std::nullopt, &r711, 0, false, true, 0},
        {"an item without a rule", windowLine("w1"), &typedOnly, 0, false, true, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Quote quote;
        quote.items = {quoteLineFromLibraryItem(*row.item, row.target, windows, kRoundTenth)};
        // The fill sets the quantity, and the totals are computed here, so lineTotal may only be
        // read afterwards.
        quote = applyQuoteTotals(quote);
        const QuoteLine &line = quote.items[0];
        EXPECT_EQ(line.quantity, row.quantity);
        EXPECT_EQ(line.unit, "才");
        // A typed quantity keeps the computation beside it, which is what lets it be recognised as
        // typed.
        EXPECT_EQ(line.billing.has_value(), row.billed);
        EXPECT_EQ(quantityTyped(line), row.typed);
        EXPECT_EQ(quoteBlocked(quote), row.blocks);
        EXPECT_EQ(line.lineTotal, row.lineTotal);
    }
}

TEST(BilledQuoteLines, TypedQuantityIsKeptAndAResizeOffersToRecompute)
{
    std::vector<WindowItem> windows{window("w1", 420, 260)};
    const OrderLibraryItem r711 = pricedPerCai("r711", "R711", area(15));
    QuoteLine line = quoteLineFromLibraryItem(r711, windowLine("w1"), windows, kRoundTenth);
    ASSERT_TRUE(line.billing);
    EXPECT_EQ(line.billing->explanation, "420×260cm → 118.9才");
    // Nothing has changed since the line was filled, so there is nothing to offer.
    EXPECT_FALSE(billingRecompute(line, windows, kRoundTenth));

    // Only the number changes, as when the user types in the field; the mark comes from its
    // difference to the kept computation.
    line.quantity = 120;
    EXPECT_TRUE(quantityTyped(line));
    // Another colour of the same product keeps what the user typed, still marked typed.
    const QuoteLine recoloured =
        quoteLineFromLibraryItem(pricedPerCai("r713", "R713", area(15)), line, windows, kRoundTenth);
    EXPECT_EQ(recoloured.quantity, 120);
    EXPECT_TRUE(quantityTyped(recoloured));
    EXPECT_EQ(recoloured.libraryItemId, "r713");

    windows[0].heightCm = 200;
    // The offer follows the window's size, not the typed number: the line still says 120 until it
    // is rebilled.
    const auto offer = billingRecompute(recoloured, windows, kRoundTenth);
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->quantity, 91.5); // 420 × 200 / 918.09 = 91.49…
    // Rebilling is the step that gives up the typed 120. The line then matches its computation, so
    // it is no longer marked and no further offer follows.
    const QuoteLine rebilled = rebillQuoteLine(recoloured, windows, kRoundTenth);
    EXPECT_EQ(rebilled.quantity, 91.5);
    EXPECT_FALSE(quantityTyped(rebilled));
    EXPECT_FALSE(billingRecompute(rebilled, windows, kRoundTenth));

    // A change of count offers as well; a window gone from the case offers nothing.
    windows[0].quantity = 2;
    // One window is 91.5, so two are 183; the size is the same as before.
    EXPECT_EQ(billingRecompute(rebilled, windows, kRoundTenth)->quantity, 183);
    EXPECT_FALSE(billingRecompute(rebilled, {}, kRoundTenth));

    // Filling from an item without a rule drops the old computation.
    const QuoteLine plain = quoteLineFromLibraryItem(pricedPerCai("r714", "R714", std::nullopt), rebilled, windows,
                                                     kRoundTenth);
    // A kept computation would describe a rule that the new item does not have.
    EXPECT_FALSE(plain.billing);
    EXPECT_EQ(plain.quantity, 91.5); // same unit: the quantity stays, as for any fill
}

TEST(BilledQuoteLines, RoundingComesFromTheQuoteDefaults)
{
    QuoteDefaults defaults;
    // The default applies without being stored: the settings hold a rounding only once one is
    // chosen.
    EXPECT_EQ(billingRounding(defaults), kRoundTenth);
    EXPECT_FALSE(recordToJson(defaults).contains("billingRounding"));
    defaults.billingRounding = kRoundUpHalf;
    // Goes through JSON, so the choice is shown to survive saving and loading.
    const QuoteDefaults read = recordFromJson<QuoteDefaults>(recordToJson(defaults));
    EXPECT_EQ(billingRounding(read), kRoundUpHalf);

    const std::vector<WindowItem> windows{window("w1", 420, 260)};
    const QuoteLine line =
        quoteLineFromLibraryItem(pricedPerCai("r711", "R711", area(15)), windowLine("w1"), windows, billingRounding(read));
    // 420 × 260 ÷ 918.09 is 118.94, which goes up to the next half, 119; rounding to a tenth would
    // give 118.9.
    EXPECT_EQ(line.quantity, 119);

    // The computation travels with the line in the case file.
    const QuoteLine back = recordFromJson<QuoteLine>(recordToJson(line));
    ASSERT_TRUE(back.billing);
    EXPECT_EQ(back.billing->quantity, 119);
    // The rule is kept with the result, so the line can be computed again after loading.
    EXPECT_EQ(back.billing->rule, area(15));
    // Writing the line again gives the same JSON, so reading loses nothing that was written.
    EXPECT_EQ(recordToJson(back), recordToJson(line));
}
