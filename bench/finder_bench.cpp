// The navigation's search box over a large folder: 10,000 cases (each with a quote of
// three lines and two order lines), 3,000 customers and 500 library items. A keystroke
// (the typed text folded, every prepared text searched, the finds counted per kind and the
// first of each kept) against a plain loop over the same prepared texts counting those
// that contain the folded text; and what keeping the index costs.
#include "model/finder_index.h"
#include "model/search_text.h"
#include "model/vocabulary.h"
#include "views/finder/finder_box.h"

#include <QCoreApplication>
#include <QListView>
#include <QWidget>

#include <benchmark/benchmark.h>

using namespace corvane;

namespace {

struct LargeFolder {
    std::vector<Customer> customers;
    std::vector<CaseEntry> cases;
    std::vector<OrderLibraryItem> library;

    LargeFolder()
    {
        const char *surnames[] = {"王", "林", "陳", "張", "黃", "李", "吳", "劉"};
        for (int i = 0; i < 3000; ++i) {
            Customer c = makeCustomer(std::string(surnames[i % 8]) + "客戶" + std::to_string(i), "2026-09-01T00:00:00.000Z");
            c.phone = "09" + std::to_string(10000000 + i * 7);
            c.lineName = "line_" + std::to_string(i);
            c.address = "臺北市信義區松仁路 " + std::to_string(i) + " 號";
            customers.push_back(c);
        }
        const char *lines[] = {"調光捲簾", "蛇形簾", "羅馬簾", "百葉窗", "紗簾"};
        for (int i = 0; i < 10000; ++i) {
            CaseRecord r = makeCaseRecord({.id = "CVC-20260910-" + std::to_string(10000 + i).substr(1),
                                           .customerId = customers[static_cast<size_t>(i % 3000)].id,
                                           .title = "全室窗簾 " + std::to_string(i),
                                           .address = "新北市板橋區文化路 " + std::to_string(i) + " 號"}, "2026-09-01T00:00:00.000Z");
            r.status = std::string(caseStatuses()[static_cast<size_t>(i % 11)].key);
            r.nextAction = i % 2 ? "回覆布樣" : "";
            Quote q;
            q.id = "q" + std::to_string(i);
            q.number = "Q-" + std::to_string(100000 + i);
            q.title = "報價 " + std::to_string(i);
            for (int n = 0; n < 3; ++n) {
                QuoteLine line;
                line.name = lines[(i + n) % 5];
                q.items.push_back(line);
            }
            r.quotes = std::vector<Quote>{q};
            for (int n = 0; n < 2; ++n) {
                WindowOrderItem o;
                o.id = "o" + std::to_string(i) + "-" + std::to_string(n);
                o.productCode = "RB-" + std::to_string(1000 + (i * 2 + n) % 700);
                o.colorCode = "W" + std::to_string(n);
                o.supplierName = "晴光窗飾";
                r.windowOrderItems.push_back(o);
            }
            cases.push_back({QString::fromStdString(r.id), r});
        }
        for (int i = 0; i < 500; ++i) {
            OrderLibraryItem item;
            item.id = "lib" + std::to_string(i);
            item.productCode = "RB-" + std::to_string(1000 + i);
            item.productName = lines[i % 5];
            item.brand = "晴光";
            item.series = "系列 " + std::to_string(i % 20);
            library.push_back(item);
        }
    }
};

const LargeFolder &folder()
{
    static const LargeFolder f;
    return f;
}

// Alternating texts: few finds, many in one kind, some in every kind, a phone typed with
// dashes.
const QString kTyped[] = {QStringLiteral("王客戶12"), QStringLiteral("回覆"), QStringLiteral("rb-10"),
                          QStringLiteral("0910-000")};

const FinderIndex &builtIndex()
{
    static const FinderIndex index = [] {
        FinderIndex i;
        i.update(folder().cases, folder().customers, folder().library);
        return i;
    }();
    return index;
}

} // namespace

static void BM_FinderKeystroke(benchmark::State &state)
{
    const FinderIndex &index = builtIndex();
    size_t n = 0;
    for (auto _ : state) {
        auto groups = index.find(kTyped[n++ % std::size(kTyped)], ui::FinderDialog::kShownPerGroup);
        benchmark::DoNotOptimize(groups.data());
    }
    state.counters["texts"] = static_cast<double>(index.size());
}

// The peer: the same prepared texts, the query already folded, a count and nothing else.
static void BM_FinderKeystrokePlainLoop(benchmark::State &state)
{
    const FinderIndex &index = builtIndex();
    std::vector<QString> queries;
    for (const QString &typed : kTyped)
        queries.push_back(searchQuery(typed));
    size_t n = 0;
    for (auto _ : state) {
        const QString &query = queries[n++ % queries.size()];
        size_t found = 0;
        for (size_t k = 0; k < kFoundKinds; ++k)
            for (const QString &text : index.texts(static_cast<FoundKind>(k)))
                found += text.contains(query);
        benchmark::DoNotOptimize(found);
    }
    state.counters["texts"] = static_cast<double>(index.size());
}

// Folding everything, as at the first opening of the box.
static void BM_FinderIndexBuild(benchmark::State &state)
{
    const auto &f = folder();
    for (auto _ : state) {
        FinderIndex index;
        index.update(f.cases, f.customers, f.library);
        benchmark::DoNotOptimize(index);
    }
}

// After one case is saved: every record compared, that case folded again.
static void BM_FinderIndexUpdateOneCase(benchmark::State &state)
{
    std::vector<CaseEntry> cases = folder().cases;
    FinderIndex index;
    index.update(cases, folder().customers, folder().library);
    size_t n = 0;
    for (auto _ : state) {
        cases[n % cases.size()].record->title = "改過的案名 " + std::to_string(n);
        ++n;
        index.update(cases, folder().customers, folder().library);
        benchmark::DoNotOptimize(index);
    }
    state.counters["folded"] = static_cast<double>(index.foldedByLastUpdate());
}

// The box on screen: the keystroke, its rows made and the panel drawn.
static void BM_FinderBoxKeystroke(benchmark::State &state)
{
    QWidget window;
    window.resize(1280, 820);
    auto *opener = new QWidget(&window);
    window.show();
    auto *box = new ui::FinderDialog(opener, &builtIndex(), true);
    box->open();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    size_t n = 0;
    for (auto _ : state) {
        box->searchField()->setText(kTyped[n++ % std::size(kTyped)]);
        QCoreApplication::processEvents();
        window.repaint();
    }
    state.counters["rows"] = static_cast<double>(box->results()->model()->rowCount());
}

BENCHMARK(BM_FinderKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FinderKeystrokePlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FinderIndexBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FinderIndexUpdateOneCase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FinderBoxKeystroke)->Unit(benchmark::kMillisecond);
