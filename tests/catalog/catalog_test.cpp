/*
 * Follows a catalog row from the built-in data to a quote line. The first tests pin the data
 * itself; the next turn rows into library items and merge them with the user's stored items, which
 * is the library the later tests search, list and quote from. Grouping, price texts and picker
 * labels are checked on small hand-made items, so they do not depend on the data. The exact counts
 * belong to the shipped data: when rows are added or removed, the totals here and the sizes
 * expected after merging move together.
 */
#include "catalog/catalog.h"
#include "model/errors.h"
#include "model/quotes.h"

#include <QCollator>
#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>

using namespace corvane;

TEST(Catalog, MakeUp)
{
    const auto &rows = materialsCatalog();
    ASSERT_EQ(rows.size(), 1643u);
    std::map<std::string, int> brands;
    std::map<std::string, int> categories;
    std::map<size_t, int> segments;
    std::set<std::string> series, ids;
    // Seeds beyond both ends, so the first price met replaces them.
    double low = 1e9, high = 0;
    long long previousRow = 0;
    for (const MaterialEntry &r : rows) {
        ++brands[r.brand];
        const QStringList parts = QString::fromStdString(r.series).split(u'／');
        // The text before the first full-width slash is the category. 「捲簾／遮光系列」 counts under
        // "APEX|捲簾" and, having two parts, under segments[2].
        ++categories[r.brand + "|" + parts.first().toStdString()];
        ++segments[static_cast<size_t>(parts.size())];
        series.insert(r.series);
        ids.insert(r.id);
        EXPECT_TRUE(QString::fromStdString(r.id).contains(QRegularExpression("^material-[0-9a-f]{24}$"))) << r.id;
        // Strictly rising source rows prove two things at once: the catalog keeps the workbook's
        // order, and no row is taken twice.
        EXPECT_GT(r.sourceRow, previousRow);
        // Rows 2 to 1648 are 1647 places; without these four, 1643 remain, which is the catalog's
        // size. So there is no other gap.
        EXPECT_FALSE(r.sourceRow >= 12 && r.sourceRow <= 15);
        previousRow = r.sourceRow;
        EXPECT_FALSE(r.productCode.empty());
        EXPECT_FALSE(r.colorCode.empty());
        EXPECT_EQ(r.sourceWorkbook, "窗材品項資料庫_簡易版_v4.xlsx");
        if (r.brand == "APEX") {
            // Fatal, unlike most checks here, because the next lines read the price.
            ASSERT_TRUE(r.publicListPrice.has_value());
            // Equal to its own floor means a whole number of dollars.
            EXPECT_EQ(*r.publicListPrice, std::floor(*r.publicListPrice));
            low = std::min(low, *r.publicListPrice);
            high = std::max(high, *r.publicListPrice);
            EXPECT_EQ(r.priceUnit.value_or(""), "才");
            EXPECT_EQ(r.sourceNotes.size(), 1u);
            EXPECT_EQ(r.colorCode, r.productCode);
        } else {
            EXPECT_FALSE(r.publicListPrice.has_value());
            EXPECT_FALSE(r.priceUnit.has_value());
            EXPECT_TRUE(r.sourceNotes.empty());
            EXPECT_EQ(r.productCode, "MM35");
        }
    }
    EXPECT_EQ(rows.front().sourceRow, 2);
    EXPECT_EQ(rows.back().sourceRow, 1648);
    // As many distinct ids as rows, so no id repeats. Merging relies on this, since a stored item
    // replaces the catalog row that has its id.
    EXPECT_EQ(ids.size(), 1643u);
    EXPECT_EQ(brands, (std::map<std::string, int>{{"APEX", 1633}, {"海星", 10}}));
    EXPECT_EQ(low, 70);
    EXPECT_EQ(high, 540);
    EXPECT_EQ(series.size(), 94u);
    // The three counts add up to 1643 again, as the brands and the categories do; a changed row
    // has to be moved in each of these tables.
    EXPECT_EQ(segments, (std::map<size_t, int>{{1, 261}, {2, 597}, {3, 785}}));
    EXPECT_EQ(categories, (std::map<std::string, int>{
                              {"APEX|風琴簾38mm", 544}, {"APEX|調光捲簾", 283}, {"APEX|捲簾", 255},
                              {"APEX|木百葉", 196}, {"APEX|鋁百葉25mm", 63}, {"APEX|鋁百葉15mm", 63},
                              {"APEX|鋁百葉50mm", 56}, {"APEX|UNI捲簾", 52}, {"APEX|UNI陽光捲簾", 45},
                              {"APEX|柔絲百葉55mm", 24}, {"APEX|凡賽絲", 20}, {"APEX|水紗簾", 17},
                              {"APEX|樂活絲", 15}, {"海星|實木百葉", 10}}));
    // Lines per category, counted by the distinct series texts.
    std::map<std::string, int> lines;
    // `series` is a set, so a series counts once however many colours it has: 255 捲簾 rows come
    // from just 4 lines.
    for (const std::string &s : series)
        ++lines[QString::fromStdString(s).split(u'／').first().toStdString()];
    EXPECT_EQ(lines["風琴簾38mm"], 36);
    EXPECT_EQ(lines["木百葉"], 30);
    EXPECT_EQ(lines["UNI陽光捲簾"], 6);
    EXPECT_EQ(lines["捲簾"], 4);
    EXPECT_EQ(lines["調光捲簾"], 3);
}

TEST(Catalog, TheRowsWeKnowExactly)
{
    // Keyed by the workbook's row number, not by position, since the gap at rows 12 to 15 makes
    // the two drift apart. Row 16 stands at index 10.
    std::map<long long, const MaterialEntry *> byRow;
    for (const MaterialEntry &r : materialsCatalog())
        byRow[r.sourceRow] = &r;
    // An empty price means the row must have none; a null note skips the check of the notes.
    struct Row { long long row; const char *id, *brand, *series, *code, *colour; std::optional<double> price; const char *note; };
    const Row known[] = {
        {2, "material-d296ae543c5bb34928e2bbca", "海星", "實木百葉／素面35mm", "MM35", "MM35-51", std::nullopt, nullptr},
        {16, "material-8c63c76a37f03bac3a7345d8", "APEX", "捲簾／遮光系列", "R711", "R711", 160,
         "來源：2023-APEX捲簾目錄.pdf，PDF第8頁與第2頁索引。"},
        {1269, "material-1043b724800cb1294b36f591", "APEX", "調光捲簾", "RH-501", "RH-501", 198, "基本15才"},
        {1648, "material-0910489a5953068bbbc3e2b5", "APEX", "UNI陽光捲簾／STYLE8810／RC45-1", "UR-P37", "UR-P37", 173,
         "來源：2025UN捲簾目錄.pdf，PDF第56頁。牌價：173元／才。基本15才"},
    };
    for (const Row &k : known) {
        SCOPED_TRACE(k.row);
        // Checked before the lookup, because operator[] would add a null pointer for an absent row
        // and the next line would follow it.
        ASSERT_TRUE(byRow.count(k.row));
        const MaterialEntry &r = *byRow[k.row];
        EXPECT_EQ(r.id, k.id);
        EXPECT_EQ(r.brand, k.brand);
        EXPECT_EQ(r.series, k.series);
        EXPECT_EQ(r.productCode, k.code);
        EXPECT_EQ(r.colorCode, k.colour);
        EXPECT_EQ(r.publicListPrice, k.price);
        if (k.note) {
            ASSERT_EQ(r.sourceNotes.size(), 1u);
            EXPECT_NE(r.sourceNotes[0].find(k.note), std::string::npos);
            // The basic-quantity text of row 1269 may stand anywhere in its note, while the other
            // notes must start with the given text. rfind from position 0 can match at the very
            // beginning and nowhere else.
            if (k.row != 1269) {
                EXPECT_EQ(r.sourceNotes[0].rfind(k.note, 0), 0u); // begins with it
            }
        }
    }
}

TEST(Catalog, RowsBecomeLibraryItems)
{
    const MaterialEntry &r711 = *std::find_if(materialsCatalog().begin(), materialsCatalog().end(),
                                              [](const MaterialEntry &r) { return r.sourceRow == 16; });
    const OrderLibraryItem item = catalogRowToLibraryItem(r711);
    EXPECT_EQ(item.id, r711.id);
    EXPECT_EQ(item.type, "system");
    EXPECT_EQ(item.productName, "捲簾／遮光系列 R711");
    EXPECT_EQ(item.unit, "才");
    EXPECT_EQ(item.orderSpec, "捲簾／遮光系列");
    // The source note comes first and the place in the workbook follows on a line of its own. Row
    // 2, which has no source note, gets the place alone with no empty line before it.
    EXPECT_EQ(item.note, r711.sourceNotes[0] + "\n窗材品項資料庫_簡易版_v4.xlsx，第 16 列");
    EXPECT_EQ(item.publicListPrice.value(), 160.0);
    EXPECT_EQ(item.publicListPriceUnit.value(), "才");
    EXPECT_TRUE(item.active);
    EXPECT_EQ(item.createdAt, "2026-10-04T00:00:00.000Z");

    const OrderLibraryItem unpriced = catalogRowToLibraryItem(materialsCatalog().front());
    // The price is an optional inside an optional. The outer one says the item has a price entry,
    // the inner one whether a value is known; an unpriced row has the entry with nothing in it.
    EXPECT_TRUE(unpriced.publicListPrice.has_value());
    EXPECT_FALSE(unpriced.publicListPrice->has_value());
    EXPECT_EQ(unpriced.unit, "");
    EXPECT_EQ(unpriced.note, "窗材品項資料庫_簡易版_v4.xlsx，第 2 列");
}

TEST(Catalog, MergeIntoTheOrderLibrary)
{
    // Left as constructed, which already counts as a curtain business. An empty industry counts
    // the same, while "generic" or no settings at all brings in no catalog rows.
    Settings curtain;
    Settings generic;
    generic.industry = "generic";
    Settings unset;
    unset.industry = "";

    EXPECT_EQ(mergeCatalogIntoLibrary({}, &curtain).size(), 1643u);
    EXPECT_EQ(mergeCatalogIntoLibrary({}, &unset).size(), 1643u);
    EXPECT_TRUE(mergeCatalogIntoLibrary({}, &generic).empty());
    EXPECT_TRUE(mergeCatalogIntoLibrary({}, nullptr).empty());

    // Shares brand, series and both codes with the catalog's R711 but has its own id, so the
    // catalog row is hidden by what it describes.
    OrderLibraryItem own;
    own.id = "mine-1";
    own.brand = "APEX";
    own.series = "捲簾／遮光系列";
    own.productCode = "R711";
    own.colorCode = "R711";
    // The opposite case: the id stays a catalog id while the brand changes, so the row is replaced
    // by id alone. Index 20 is source row 26, well away from R711, so two different rows drop out.
    OrderLibraryItem edited = catalogRowToLibraryItem(materialsCatalog()[20]);
    edited.brand = "改過的品牌";
    edited.active = false;
    const auto library = mergeCatalogIntoLibrary({own, edited}, &curtain);
    EXPECT_EQ(library.size(), 1643u); // two catalog rows replaced or hidden, two stored items
    // Stored items come first, in the order given. Position 2 is therefore where untouched catalog
    // rows begin, which the check of the remaining items below depends on.
    EXPECT_EQ(library[0].id, "mine-1");
    EXPECT_EQ(library[1].brand, "改過的品牌");
    EXPECT_EQ(std::count_if(library.begin(), library.end(),
                            [](const OrderLibraryItem &i) { return i.productCode == "R711"; }), 1);
    EXPECT_EQ(std::count_if(library.begin(), library.end(),
                            [&](const OrderLibraryItem &i) { return i.id == edited.id; }), 1);
    EXPECT_TRUE(std::all_of(library.begin() + 2, library.end(),
                            [](const OrderLibraryItem &i) { return i.active && i.type == "system"; }));
    // Stored items are kept even where the catalog is not used.
    EXPECT_EQ(mergeCatalogIntoLibrary({own}, &generic).size(), 1u);
}

TEST(Catalog, GroupingRules)
{
    auto item = [](const char *brand, const char *series, const char *type = "system") {
        OrderLibraryItem i;
        i.brand = brand;
        i.series = series;
        i.type = type;
        return i;
    };
    EXPECT_EQ(splitSeries(item("", "捲簾／遮光系列"), "系統簾"), (SeriesSplit{"捲簾", "遮光系列"}));
    EXPECT_EQ(splitSeries(item("", "調光捲簾"), "系統簾"), (SeriesSplit{"調光捲簾", ""}));
    // Each part is trimmed; the first becomes the category and the rest are joined again without
    // the spaces around the slashes.
    EXPECT_EQ(splitSeries(item("", " 風琴簾38mm ／ 紗 ／ 單繩單軸標準型 "), ""),
              (SeriesSplit{"風琴簾38mm", "紗／單繩單軸標準型"}));
    // Blank parts are dropped, and when nothing is left the second argument serves as the
    // category.
    EXPECT_EQ(splitSeries(item("", " ／ ／"), "布料"), (SeriesSplit{"布料", ""}));
    // Without a series the category comes from the item's type.
    EXPECT_EQ(browserCategory(item("", "", "track")), "軌道");
    EXPECT_EQ(brandKey(item("  ", "")), "未填品牌");
    EXPECT_EQ(brandKey(item(" APEX ", "")), "APEX");

    const std::vector<OrderLibraryItem> list{item("B", "x"), item("A", "y"), item("B", "z")};
    const auto groups = groupByKey<OrderLibraryItem>(list, [](const OrderLibraryItem &i) { return i.brand; });
    ASSERT_EQ(groups.size(), 2u);
    // Groups stand in the order their keys are first met, not sorted: B precedes A because it
    // opens the list. Inside a group the items keep their order too, so "x" comes before "z".
    EXPECT_EQ(groups[0].key, "B");
    EXPECT_EQ(groups[0].items.size(), 2u);
    EXPECT_EQ(groups[0].items[1].series, "z");
}

TEST(Catalog, PriceRangesAndChips)
{
    auto priced = [](std::optional<double> price, const char *unit) {
        OrderLibraryItem i;
        // Wrapped so that the outer optional is set even for an empty price. priced(std::nullopt,
        // …) thus has a price entry without a value, while `missing` below has no entry.
        i.publicListPrice = std::optional<double>(price);
        i.publicListPriceUnit = unit;
        return i;
    };
    OrderLibraryItem missing; // no price key at all
    // The item without a price does not affect the range; it adds the remark that some prices are
    // still to come.
    EXPECT_EQ(priceRangeText({priced(160, "才"), priced(198, "才"), missing}).value(), "160～198 元／才（部分待補）");
    EXPECT_EQ(priceRangeText({priced(160, "才"), priced(300, "碼")}).value(), "160～300 元／才／碼");
    // Equal ends collapse to one number, and an empty unit is spelled out as 待補 instead of leaving
    // a bare slash.
    EXPECT_EQ(priceRangeText({priced(160, "才"), priced(160, "")}).value(), "160 元／才／待補");
    EXPECT_EQ(priceRangeText({priced(12.5, "米")}).value(), "12.5 元／米");
    // With no known price there is no text at all, whether the entry is absent or empty; the
    // caller has to handle that.
    EXPECT_FALSE(priceRangeText({missing, priced(std::nullopt, "才")}).has_value());
    EXPECT_FALSE(priceRangeText({}).has_value());

    auto chip = [](const char *product, const char *colour, const char *name = "品名") {
        OrderLibraryItem i;
        i.productCode = product;
        i.colorCode = colour;
        i.productName = name;
        return colorChipLabel(i);
    };
    EXPECT_EQ(chip("R711", "R711"), "R711");
    // A colour code that already begins with the product code stands alone. Otherwise both are
    // shown, and the product name is used when neither is given.
    EXPECT_EQ(chip("MM35", "MM35-51"), "MM35-51");
    EXPECT_EQ(chip("A100", "米白"), "A100 米白");
    EXPECT_EQ(chip("", "米白"), "米白");
    EXPECT_EQ(chip("", ""), "品名");
    EXPECT_EQ(chip("A100", ""), "A100");
}

namespace {

// Takes the first match and returns a reference into `items`, so the vector must outlive the
// result.
const OrderLibraryItem &catalogItem(const std::vector<OrderLibraryItem> &items, const std::string &code)
{
    const auto it = std::find_if(items.begin(), items.end(), [&](const OrderLibraryItem &i) { return i.productCode == code; });
    EXPECT_NE(it, items.end()) << code;
    return *it;
}

} // namespace

// The worked example of a prefilled line: a prefilled curtain window filled from R711,
// then filled again from another colour.
TEST(QuoteLines, FilledFromTheCatalog)
{
    Settings settings;
    const auto library = mergeCatalogIntoLibrary({}, &settings);
    QuoteLine window = newQuoteLine();
    window.windowId = "w1";
    window.name = "W01 客廳 落地窗";
    window.spec = "落地窗／布＋紗雙層／420×260cm／含馬達";
    window.unit = "窗";
    window.quantity = 1;
    const QuoteLine filled = quoteLineFromLibraryItem(catalogItem(library, "R711"), window);
    EXPECT_EQ(filled.id, window.id);
    EXPECT_EQ(filled.windowId, "w1");
    EXPECT_EQ(filled.name, "APEX／捲簾／遮光系列 R711");
    EXPECT_EQ(filled.spec, "落地窗／布＋紗雙層／420×260cm／含馬達／捲簾／遮光系列／品號 R711／色號 R711");
    EXPECT_EQ(filled.unit, "才");
    // The quantity falls back to 0 because the unit changed from 窗 to 才: one window is not one 才,
    // and keeping the 1 would bill a wrong amount.
    EXPECT_EQ(filled.quantity, 0);
    EXPECT_EQ(filled.unitPrice, 160);
    // The text from before the first fill is kept on the line. The second fill below starts from
    // it; appending to the filled text would leave R711 standing beside the new colour.
    EXPECT_EQ(filled.libraryOriginalSpec, window.spec);
    EXPECT_EQ(filled.libraryPricePending, false);
    EXPECT_TRUE(quoteLineBlocks(filled)); // until a quantity is entered
    EXPECT_FALSE(filled.librarySourceNote->empty());

    // Another colour of the same series: the 規格 text is rebuilt from the original; the unit
    // is the same, so the quantity typed meanwhile stays.
    QuoteLine typed = filled;
    typed.quantity = 18;
    // The series stays the same, so the code and colour are the parts of the text that may differ
    // afterwards.
    const auto other = std::find_if(library.begin(), library.end(), [&](const OrderLibraryItem &i) {
        return i.brand == "APEX" && i.series == "捲簾／遮光系列" && i.productCode != "R711";
    });
    ASSERT_NE(other, library.end());
    const QuoteLine again = quoteLineFromLibraryItem(*other, typed);
    EXPECT_EQ(again.spec, "落地窗／布＋紗雙層／420×260cm／含馬達／捲簾／遮光系列／品號 " + other->productCode + "／色號 "
                              + other->colorCode);
    EXPECT_EQ(again.quantity, 18);
    // A quantity and a known price are both there now, so the line can be billed.
    EXPECT_FALSE(quoteLineBlocks(again));

    // A new line has its own id and no window; an item without price or codes says so.
    OrderLibraryItem own;
    own.id = "own-1";
    own.brand = "";
    own.productName = "軌道";
    own.unit = "尺";
    const QuoteLine fresh = quoteLineFromLibraryItem(own);
    EXPECT_FALSE(fresh.windowId.has_value());
    EXPECT_EQ(fresh.name, "軌道");
    // An empty series is left out, but missing codes are named as still to be supplied.
    EXPECT_EQ(fresh.spec, "品號 待補／色號 待補");
    EXPECT_EQ(fresh.unit, "尺");
    EXPECT_EQ(fresh.libraryPricePending, true);
    EXPECT_EQ(listPriceText(own), "牌價待補");
    EXPECT_EQ(listPriceText(catalogItem(library, "R711")), "160 元／才");

    own.active = false;
    // An item switched off may remain in the library, yet filling a line from it is refused.
    EXPECT_THROW(quoteLineFromLibraryItem(own), AppError);
}

TEST(QuoteLines, OnlyLibraryLinesThatCannotBeBilledBlock)
{
    struct Row { bool library; bool pending; const char *unit; double quantity; double price; bool blocks; };
    // The second and eighth rows differ just in the pending mark: a price of 0 is valid when it is
    // a real price and blocks while the price is still awaited. A blank unit, a quantity of zero
    // or less or not a number, and a negative price block as well.
    const Row rows[] = {
        {true, false, "才", 1, 160, false},
        {true, true, "才", 1, 0, true},
        {true, false, "  ", 1, 160, true},
        {true, false, "才", 0, 160, true},
        {true, false, "才", -1, 160, true},
        {true, false, "才", std::nan(""), 160, true},
        {true, false, "才", 1, -5, true},
        {true, false, "才", 1, 0, false},
        {false, true, "", -3, -5, false},
    };
    for (const Row &r : rows) {
        QuoteLine line = newQuoteLine();
        // This id makes it a library line. The last row leaves it unset, and even its negative
        // quantity and price do not block.
        if (r.library)
            line.libraryItemId = "x";
        line.libraryPricePending = r.pending;
        line.unit = r.unit;
        line.quantity = r.quantity;
        line.unitPrice = r.price;
        EXPECT_EQ(quoteLineBlocks(line), r.blocks) << r.unit << " " << r.quantity << " " << r.price;
    }
}

TEST(CatalogPicker, CandidatesAreActiveAndSortedAndSearchNormalises)
{
    Settings settings;
    std::vector<OrderLibraryItem> stored(2);
    stored[0].id = "off";
    stored[0].brand = "AAA";
    stored[0].productCode = "R711X";
    stored[0].active = false;
    stored[1].id = "mine";
    stored[1].brand = "APEX";
    stored[1].series = "捲簾／遮光系列";
    stored[1].productCode = "R711";
    // Differs from the catalog's R711 in the colour code alone. That is enough for both to stay in
    // the library, which the search below counts on.
    stored[1].colorCode = "R711-B";
    const auto candidates = pickerCandidates(mergeCatalogIntoLibrary(stored, &settings));
    // 1643 catalog rows and two stored items make 1645; leaving out the inactive one gives 1644.
    EXPECT_EQ(candidates.size(), 1644u); // the inactive item is not offered
    QCollator zhTW(QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan));
    const auto key = [](const OrderLibraryItem &i) {
        return QString::fromStdString(i.brand + "|" + i.series + "|" + i.productCode + "|" + i.colorCode);
    };
    // Neighbours may compare equal, so "not greater" is the rule. Fatal, so one break in the order
    // does not report for hundreds of pairs.
    for (size_t i = 1; i < candidates.size(); ++i)
        ASSERT_LE(zhTW.compare(key(candidates[i - 1]), key(candidates[i])), 0) << i;
    // Each brand's items stand together (which script comes first is the system's
    // collation: Han by strokes before Latin with ICU).
    std::set<std::string> brandsSeen;
    for (size_t i = 0; i < candidates.size(); ++i) {
        // Looks at the first item of each run of one brand. A brand whose insert fails has
        // appeared before, so its items were split by another brand.
        if (i == 0 || candidates[i].brand != candidates[i - 1].brand) {
            EXPECT_TRUE(brandsSeen.insert(candidates[i].brand).second) << candidates[i].brand;
        }
    }

    // Case, full-width letters and surrounding spaces make no difference. The two hits are the
    // catalog's R711 and the stored R711-B; the inactive R711X contains the text as well and would
    // make three.
    for (const char *text : {"r711", "Ｒ７１１", "  R711 "}) {
        const PickerMatches m = searchCandidates(candidates, normalizedSearch(QString::fromUtf8(text)));
        ASSERT_EQ(m.count, 2u) << text;
        EXPECT_EQ(candidates[m.shown[0]].productCode, "R711");
    }
    // Brand, series and product name are searched too, joined by spaces.
    EXPECT_GT(searchCandidates(candidates, normalizedSearch(QStringLiteral("apex 捲簾"))).count, 0u);
    // An empty search finds nothing here, unlike the library listing, where it lets items through.
    EXPECT_EQ(searchCandidates(candidates, QString()).count, 0u);

    const PickerMatches many = searchCandidates(candidates, normalizedSearch(QStringLiteral("apex")));
    EXPECT_GT(many.count, 30u);
    // `count` is the full number of hits while `shown` stops at 30. Code that needs the total must
    // not use the size of `shown`.
    EXPECT_EQ(many.shown.size(), 30u);
    // `shown` holds positions in the candidates, so rising positions keep their sorted order.
    EXPECT_TRUE(std::is_sorted(many.shown.begin(), many.shown.end()));
}

TEST(CatalogPickerText, OwnItemsShowTheirNameAndNoEmptyParts)
{
    struct Row {
        const char *brand, *series, *name, *code, *color;
        std::optional<double> price;
        const char *title, *detail;
    };
    // The title uses brand and series, whichever are given; failing both, the product name, and
    // then the code. In the fourth row the brand alone is enough to keep the name out. The last
    // row shows that fields of nothing but spaces count as empty, in the title and in the detail.
    const Row rows[] = {
        {"甲牌", "捲簾／遮光", "", "R711", "R711-02", 160, "甲牌／捲簾／遮光", "品號 R711・色號 R711-02・160 元／碼"},
        {"", "", "自家軌道", "T-01", "", 350, "自家軌道", "品號 T-01・350 元／碼"},
        {"", "", "自家軌道", "", "", std::nullopt, "自家軌道", "牌價待補"},
        {"甲牌", "", "自家軌道", "", "白", 90, "甲牌", "色號 白・90 元／碼"},
        {"", "木百葉", "", "", "", 90, "木百葉", "90 元／碼"},
        {" ", " ", "  ", "T-02", " ", 90, "T-02", "品號 T-02・90 元／碼"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.title);
        OrderLibraryItem item;
        item.brand = r.brand;
        item.series = r.series;
        item.productName = r.name;
        item.productCode = r.code;
        item.colorCode = r.color;
        item.unit = "碼";
        item.publicListPrice = r.price;
        EXPECT_EQ(pickerTitle(item), r.title);
        EXPECT_EQ(pickerDetail(item), r.detail);
    }
}

// The library screen lists from an index made once per library; every keystroke's
// listing is the one made from scratch, inactive and own items included.
TEST(Catalog, TheListingIndexListsAsAListingFromScratch)
{
    Settings curtain;
    OrderLibraryItem own;
    own.id = "mine-1";
    own.type = "track";
    own.supplierName = "青禾軌道";
    own.productName = "鋁軌 A";
    OrderLibraryItem idle;
    // Both stored items have a type other than the catalog rows' "system", so filtering by type
    // singles them out.
    idle.id = "mine-2";
    idle.type = "fabric";
    idle.brand = "APEX";
    idle.productName = "停用布";
    idle.active = false;
    const auto library = mergeCatalogIntoLibrary({own, idle}, &curtain);
    // One index serves the whole table, so a listing that altered it would show up as a difference
    // in a later row.
    const LibraryListingIndex index(library);
    struct Row {
        const char *typed;
        const char *type;
        bool inactive;
        bool found;
    };
    // "apex" with type fabric finds nothing because the one APEX fabric is inactive and inactive
    // items are left out in that row. "停用" reaches the same item once they are let in.
    for (const Row &r : std::initializer_list<Row>{{"", "all", false, true},
                                                   {"", "all", true, true},
                                                   {"軌", "all", false, true},
                                                   {"ＡＰＥＸ", "all", true, true},
                                                   {"apex", "fabric", false, false},
                                                   {"停用", "fabric", true, true},
                                                   {"鋁軌", "track", true, true},
                                                   {"找不到的字", "all", true, false},
                                                   {"", "system", false, true}}) {
        SCOPED_TRACE(std::string(r.typed) + " " + r.type);
        const QString search = normalizedSearch(QString::fromUtf8(r.typed));
        const std::vector<size_t> fromScratch = libraryListing(library, search, r.type, r.inactive);
        EXPECT_EQ(index.listing(search, r.type, r.inactive), fromScratch);
        // Equality alone would also hold if both listings were wrongly empty; `found` rules that
        // out.
        EXPECT_EQ(!fromScratch.empty(), r.found);
    }
}
