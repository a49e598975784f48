#include "model/finder_index.h"

#include "model/utf8.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace corvane;

namespace {

struct SmallFolder {
    std::vector<Customer> customers;
    std::vector<CaseEntry> cases;
    std::vector<OrderLibraryItem> library;

    SmallFolder()
    {
        Customer wang = makeCustomer("王小明", "2026-09-01T00:00:00.000Z");
        wang.id = "c-wang";
        wang.phone = "0912-345-678";
        wang.lineName = "Wang_88";
        wang.address = "臺北市信義區松仁路 100 號";
        Customer lin = makeCustomer("林美華", "2026-09-01T00:00:00.000Z");
        lin.id = "c-lin";
        lin.phone = "0922333444";
        lin.address = "高雄市";
        customers = {wang, lin};

        CaseRecord first = makeCaseRecord({.id = "CVC-20260910-0001", .customerId = "c-wang", .title = "客廳窗簾",
                                           .address = "台北市大安區", .assignedTo = "林師傅"}, "2026-09-01T00:00:00.000Z");
        first.nextAction = "回覆布樣";
        Quote quote;
        quote.id = "q-1";
        quote.number = "Q-20260910-01";
        quote.title = "客廳報價";
        QuoteLine roller;
        roller.name = "調光捲簾";
        QuoteLine wave;
        wave.name = "蛇形簾";
        quote.items = {roller, wave};
        first.quotes = std::vector<Quote>{quote};
        WindowOrderItem line;
        line.id = "o-1";
        line.productCode = "RB-3001";
        line.colorCode = "W12";
        line.orderNumber = "PO-7788";
        line.supplierName = "晴光窗飾";
        first.windowOrderItems = {line};

        // Points at no customer, and is closed: still found.
        CaseRecord second = makeCaseRecord({.id = "CVC-20260911-0001", .customerId = "c-gone", .title = "主臥",
                                            .address = "臺中市西屯區"}, "2026-09-01T00:00:00.000Z");
        second.status = "closed";
        cases = {{QStringLiteral("CVC-20260910-0001"), first}, {QStringLiteral("CVC-20260911-0001"), second}};

        OrderLibraryItem item;
        item.id = "lib-1";
        item.productCode = "RB-3001";
        item.productName = "調光捲簾";
        item.brand = "晴光";
        library = {item};
    }
};

const char *kindName(FoundKind kind)
{
    static const char *names[] = {"case", "customer", "quote", "line", "library"};
    return names[static_cast<size_t>(kind)];
}

// Every find as "kind:id", with the case it leads to for what lives in a case.
std::set<std::string> finds(const FinderIndex &index, const char *typed)
{
    std::set<std::string> out;
    for (const FinderIndex::Group &g : index.find(QString::fromUtf8(typed), 100))
        for (size_t at : g.shown) {
            const Found &f = index.found(g.kind, at);
            std::string text = std::string(kindName(f.kind)) + ":" + f.id;
            if (f.kind == FoundKind::Quote || f.kind == FoundKind::OrderLine) {
                text += '@';
                text += f.caseId.toStdString();
            }
            out.insert(text);
        }
    return out;
}

} // namespace

// Each row: what is typed, and everything the box finds for it.
TEST(FinderIndex, FindsEachKindByItsFields)
{
    const SmallFolder folder;
    FinderIndex index;
    index.update(folder.cases, folder.customers, folder.library);
    struct Row {
        const char *typed;
        std::set<std::string> found;
    };
    const Row rows[] = {
        // Phones by their digits, typed with or without separators.
        {"0912345678", {"customer:c-wang"}},
        {"0922-333-444", {"customer:c-lin"}},
        {"(0922) 333 444", {"customer:c-lin"}},
        // 臺 and 台 are one character, both ways.
        {"臺北", {"customer:c-wang", "case:CVC-20260910-0001"}},
        {"台中", {"case:CVC-20260911-0001"}},
        {"wang_88", {"customer:c-wang"}},
        // A case by its customer, its next action, its number; a case without a customer
        // by the name it shows.
        {"王小明", {"customer:c-wang", "case:CVC-20260910-0001"}},
        {"回覆布樣", {"case:CVC-20260910-0001"}},
        {"cvc-20260911", {"case:CVC-20260911-0001"}},
        {"未知客戶", {"case:CVC-20260911-0001"}},
        // A quote by a line's name, its number, its title; the case's own texts do not
        // find its quotes.
        {"蛇形簾", {"quote:q-1@CVC-20260910-0001"}},
        {"q-20260910", {"quote:q-1@CVC-20260910-0001"}},
        {"客廳", {"case:CVC-20260910-0001", "quote:q-1@CVC-20260910-0001"}},
        // A product code finds the order line in its case and the library's item.
        {"rb-3001", {"line:o-1@CVC-20260910-0001", "library:lib-1"}},
        {"rb3001", {}}, // the hyphen stays where it is not between two digits
        {"ＲＢ-３００１", {"line:o-1@CVC-20260910-0001", "library:lib-1"}},
        {"po-7788", {"line:o-1@CVC-20260910-0001"}},
        {"調光", {"quote:q-1@CVC-20260910-0001", "library:lib-1"}},
        // Fields outside the box's list, and matches across two fields, find nothing.
        {"林師傅", {}},
        {"0001客廳", {}},
        {"晴光窗飾", {}},
        {"   ", {}},
        {"", {}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.typed);
        EXPECT_EQ(finds(index, r.typed), r.found);
    }
}

TEST(FinderIndex, GroupsCountAllAndShowTheFirstInTheStoresOrder)
{
    std::vector<CaseEntry> cases;
    for (int i = 0; i < 10; ++i) {
        CaseRecord r = makeCaseRecord({.id = "CVC-20260910-000" + std::to_string(i), .title = "窗簾"}, "2026-09-01T00:00:00.000Z");
        cases.push_back({qs(r.id), r});
    }
    Customer named = makeCustomer("窗簾王", "2026-09-01T00:00:00.000Z");
    FinderIndex index;
    index.update(cases, {named}, {});
    const auto groups = index.find(QStringLiteral("窗簾"), 3);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].kind, FoundKind::Case);
    EXPECT_EQ(groups[0].count, 10u);
    ASSERT_EQ(groups[0].shown.size(), 3u);
    for (size_t n = 0; n < 3; ++n)
        EXPECT_EQ(index.found(FoundKind::Case, groups[0].shown[n]).caseId, qs(cases[n].record->id));
    EXPECT_EQ(groups[1].kind, FoundKind::Customer);
    EXPECT_EQ(groups[1].count, 1u);
    EXPECT_TRUE(index.find(QStringLiteral("窗簾"), 0).at(0).shown.empty());

    // Two customers of one id (a hand-edited file) are both found, at every update.
    Customer again = named;
    again.phone = "0912345678";
    for (int round = 0; round < 2; ++round) {
        index.update(cases, {named, again}, {});
        EXPECT_EQ(index.find(QStringLiteral("窗簾王"), 3).at(0).count, 2u);
        EXPECT_EQ(index.find(QStringLiteral("0912-345-678"), 3).at(0).count, 1u);
    }
}

// An update folds again what changed and keeps the rest; what it keeps still finds the
// same, and what changed finds by its new texts only.
TEST(FinderIndex, FoldsAgainOnlyWhatChanged)
{
    SmallFolder folder;
    FinderIndex index;
    index.update(folder.cases, folder.customers, folder.library);
    EXPECT_EQ(index.foldedByLastUpdate(), 5u); // two cases, two customers, one item
    index.update(folder.cases, folder.customers, folder.library);
    EXPECT_EQ(index.foldedByLastUpdate(), 0u);
    EXPECT_EQ(finds(index, "臺北"), (std::set<std::string>{"customer:c-wang", "case:CVC-20260910-0001"}));

    struct Step {
        const char *what;
        std::function<void(SmallFolder &)> change;
        size_t folded;
        const char *foundNow;
        std::set<std::string> expected;
        const char *foundBefore; // what the change took away
    };
    const Step steps[] = {
        {"a quote line renamed", [](SmallFolder &f) { (*f.cases[0].record->quotes)[0].items[1].name = "羅馬簾"; }, 1,
         "羅馬簾", {"quote:q-1@CVC-20260910-0001"}, "蛇形簾"},
        {"an order line's code", [](SmallFolder &f) { f.cases[0].record->windowOrderItems[0].productCode = "HC-9"; }, 1,
         "hc-9", {"line:o-1@CVC-20260910-0001"}, nullptr},
        // The customer and the cases showing the name.
        {"a customer renamed", [](SmallFolder &f) { f.customers[0].name = "王大明"; }, 2, "王大明",
         {"customer:c-wang", "case:CVC-20260910-0001"}, "王小明"},
        {"a case moved to the top", [](SmallFolder &f) { std::swap(f.cases[0], f.cases[1]); }, 0, "台中",
         {"case:CVC-20260911-0001"}, nullptr},
        {"a case gone", [](SmallFolder &f) { f.cases.erase(f.cases.begin()); }, 0, "主臥", {}, "主臥"},
        {"a library item's brand", [](SmallFolder &f) { f.library[0].brand = "雲彩"; }, 1, "雲彩", {"library:lib-1"},
         "晴光"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        s.change(folder);
        index.update(folder.cases, folder.customers, folder.library);
        EXPECT_EQ(index.foldedByLastUpdate(), s.folded);
        EXPECT_EQ(finds(index, s.foundNow), s.expected);
        if (s.foundBefore) {
            EXPECT_TRUE(finds(index, s.foundBefore).empty());
        }
    }
    // The order line's old code still finds the library's item.
    EXPECT_EQ(finds(index, "rb-3001"), (std::set<std::string>{"library:lib-1"}));
}
