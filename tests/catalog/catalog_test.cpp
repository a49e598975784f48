#include "catalog/catalog.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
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
    double low = 1e9, high = 0;
    long long previousRow = 0;
    for (const MaterialEntry &r : rows) {
        ++brands[r.brand];
        const QStringList parts = QString::fromStdString(r.series).split(u'／');
        ++categories[r.brand + "|" + parts.first().toStdString()];
        ++segments[static_cast<size_t>(parts.size())];
        series.insert(r.series);
        ids.insert(r.id);
        EXPECT_TRUE(QString::fromStdString(r.id).contains(QRegularExpression("^material-[0-9a-f]{24}$"))) << r.id;
        EXPECT_GT(r.sourceRow, previousRow);
        EXPECT_FALSE(r.sourceRow >= 12 && r.sourceRow <= 15);
        previousRow = r.sourceRow;
        EXPECT_FALSE(r.productCode.empty());
        EXPECT_FALSE(r.colorCode.empty());
        EXPECT_EQ(r.sourceWorkbook, "窗材品項資料庫_簡易版_v4.xlsx");
        if (r.brand == "APEX") {
            ASSERT_TRUE(r.publicListPrice.has_value());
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
    EXPECT_EQ(ids.size(), 1643u);
    EXPECT_EQ(brands, (std::map<std::string, int>{{"APEX", 1633}, {"海星", 10}}));
    EXPECT_EQ(low, 70);
    EXPECT_EQ(high, 540);
    EXPECT_EQ(series.size(), 94u);
    EXPECT_EQ(segments, (std::map<size_t, int>{{1, 261}, {2, 597}, {3, 785}}));
    EXPECT_EQ(categories, (std::map<std::string, int>{
                              {"APEX|風琴簾38mm", 544}, {"APEX|調光捲簾", 283}, {"APEX|捲簾", 255},
                              {"APEX|木百葉", 196}, {"APEX|鋁百葉25mm", 63}, {"APEX|鋁百葉15mm", 63},
                              {"APEX|鋁百葉50mm", 56}, {"APEX|UNI捲簾", 52}, {"APEX|UNI陽光捲簾", 45},
                              {"APEX|柔絲百葉55mm", 24}, {"APEX|凡賽絲", 20}, {"APEX|水紗簾", 17},
                              {"APEX|樂活絲", 15}, {"海星|實木百葉", 10}}));
    // Lines per category, counted by the distinct series texts.
    std::map<std::string, int> lines;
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
    std::map<long long, const MaterialEntry *> byRow;
    for (const MaterialEntry &r : materialsCatalog())
        byRow[r.sourceRow] = &r;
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
    EXPECT_EQ(item.note, r711.sourceNotes[0] + "\n窗材品項資料庫_簡易版_v4.xlsx，第 16 列");
    EXPECT_EQ(item.publicListPrice.value(), 160.0);
    EXPECT_EQ(item.publicListPriceUnit.value(), "才");
    EXPECT_TRUE(item.active);
    EXPECT_EQ(item.createdAt, "2026-10-04T00:00:00.000Z");

    const OrderLibraryItem unpriced = catalogRowToLibraryItem(materialsCatalog().front());
    EXPECT_TRUE(unpriced.publicListPrice.has_value());
    EXPECT_FALSE(unpriced.publicListPrice->has_value());
    EXPECT_EQ(unpriced.unit, "");
    EXPECT_EQ(unpriced.note, "窗材品項資料庫_簡易版_v4.xlsx，第 2 列");
}

TEST(Catalog, MergeIntoTheOrderLibrary)
{
    Settings curtain;
    Settings generic;
    generic.industry = "generic";
    Settings unset;
    unset.industry = "";

    EXPECT_EQ(mergeCatalogIntoLibrary({}, &curtain).size(), 1643u);
    EXPECT_EQ(mergeCatalogIntoLibrary({}, &unset).size(), 1643u);
    EXPECT_TRUE(mergeCatalogIntoLibrary({}, &generic).empty());
    EXPECT_TRUE(mergeCatalogIntoLibrary({}, nullptr).empty());

    OrderLibraryItem own;
    own.id = "mine-1";
    own.brand = "APEX";
    own.series = "捲簾／遮光系列";
    own.productCode = "R711";
    own.colorCode = "R711";
    OrderLibraryItem edited = catalogRowToLibraryItem(materialsCatalog()[20]);
    edited.brand = "改過的品牌";
    edited.active = false;
    const auto library = mergeCatalogIntoLibrary({own, edited}, &curtain);
    EXPECT_EQ(library.size(), 1643u); // two catalog rows replaced or hidden, two stored items
    EXPECT_EQ(library[0].id, "mine-1");
    EXPECT_EQ(library[1].brand, "改過的品牌");
    EXPECT_EQ(std::count_if(library.begin(), library.end(),
                            [](const OrderLibraryItem &i) { return i.productCode == "R711"; }), 1);
    EXPECT_EQ(std::count_if(library.begin(), library.end(),
                            [&](const OrderLibraryItem &i) { return i.id == edited.id; }), 1);
    EXPECT_TRUE(std::all_of(library.begin() + 2, library.end(),
                            [](const OrderLibraryItem &i) { return i.active && i.type == "system"; }));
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
    EXPECT_EQ(splitSeries(item("", " 風琴簾38mm ／ 紗 ／ 單繩單軸標準型 "), ""),
              (SeriesSplit{"風琴簾38mm", "紗／單繩單軸標準型"}));
    EXPECT_EQ(splitSeries(item("", " ／ ／"), "布料"), (SeriesSplit{"布料", ""}));
    EXPECT_EQ(browserCategory(item("", "", "track")), "軌道");
    EXPECT_EQ(brandKey(item("  ", "")), "未填品牌");
    EXPECT_EQ(brandKey(item(" APEX ", "")), "APEX");

    const std::vector<OrderLibraryItem> list{item("B", "x"), item("A", "y"), item("B", "z")};
    const auto groups = groupByKey<OrderLibraryItem>(list, [](const OrderLibraryItem &i) { return i.brand; });
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].key, "B");
    EXPECT_EQ(groups[0].items.size(), 2u);
    EXPECT_EQ(groups[0].items[1].series, "z");
}

TEST(Catalog, PriceRangesAndChips)
{
    auto priced = [](std::optional<double> price, const char *unit) {
        OrderLibraryItem i;
        i.publicListPrice = std::optional<double>(price);
        i.publicListPriceUnit = unit;
        return i;
    };
    OrderLibraryItem missing; // no price key at all
    EXPECT_EQ(priceRangeText({priced(160, "才"), priced(198, "才"), missing}).value(), "160～198 元／才（部分待補）");
    EXPECT_EQ(priceRangeText({priced(160, "才"), priced(300, "碼")}).value(), "160～300 元／才／碼");
    EXPECT_EQ(priceRangeText({priced(160, "才"), priced(160, "")}).value(), "160 元／才／待補");
    EXPECT_EQ(priceRangeText({priced(12.5, "米")}).value(), "12.5 元／米");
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
    EXPECT_EQ(chip("MM35", "MM35-51"), "MM35-51");
    EXPECT_EQ(chip("A100", "米白"), "A100 米白");
    EXPECT_EQ(chip("", "米白"), "米白");
    EXPECT_EQ(chip("", ""), "品名");
    EXPECT_EQ(chip("A100", ""), "A100");
}
