// The case list on a large folder: 10,000 cases and 3,000 customers. One keystroke in
// the search filters the prepared index; the board builds its columns and their views. A
// keystroke on the board, closed cases shown, against plain list widgets, one per status,
// holding the same card texts and hiding the rows that do not contain the text.
#include "model/utf8.h"
#include "model/vocabulary.h"
#include "views/cases/case_board.h"
#include "views/cases/case_filter.h"
#include "views/customers/customer_list_view.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QScrollArea>

#include <benchmark/benchmark.h>

using namespace corvane;

namespace {

// Made-up but repeatable data: every field that the searches below rely on follows from the
// running number. Customers come first because the cases take their ids. With 10,000 cases over
// 3,000 customers, the first 1,000 customers have four cases each and the others three.
struct LargeFolder {
    std::vector<Customer> customers;
    std::vector<CaseEntry> cases;
    Settings settings;

    LargeFolder()
    {
        const char *surnames[] = {"王", "林", "陳", "張", "黃", "李", "吳", "劉"};
        for (int i = 0; i < 3000; ++i) {
            // The surname follows the number modulo 8, so customer 9 is 林客戶9.
            Customer c = makeCustomer(std::string(surnames[i % 8]) + "客戶" + std::to_string(i),
                                      "2026-09-01T00:00:00.000Z");
            // The number added stays between 10000000 and 10020993, always eight digits, so every
            // phone has ten digits and begins with 0910.
            c.phone = "09" + std::to_string(10000000 + i * 7);
            c.address = "台北市信義區松仁路 " + std::to_string(i) + " 號";
            customers.push_back(c);
        }
        for (int i = 0; i < 10000; ++i) {
            // Adding 10000 and dropping the first digit pads to four places: 7 becomes 10007 and
            // then 0007. The last, 9999, still fits, so the ids are unique.
            CaseRecord r = makeCaseRecord({.id = "CVC-20260910-" + std::to_string(10000 + i).substr(1),
                                           .customerId = customers[static_cast<size_t>(i % 3000)].id,
                                           .title = "全室窗簾 " + std::to_string(i),
                                           .address = "新北市板橋區文化路 " + std::to_string(i) + " 號",
                                           .assignedTo = i % 3 ? "林師傅" : "王小姐"}, "2026-09-01T00:00:00.000Z");
            // Needs at least 11 entries in caseStatuses(). The first status gets 910 cases and the
            // next ten 909 each.
            r.status = std::string(caseStatuses()[static_cast<size_t>(i % 11)].key);
            r.nextAction = i % 2 ? "回覆布樣" : "";
            cases.push_back({QString::fromStdString(r.id), r});
        }
    }
};

// Built once, on the first call, which each benchmark makes before its timed loop.
const LargeFolder &folder()
{
    static const LargeFolder f;
    return f;
}

// Alternating texts, so that each keystroke changes what the columns hold.
const QString kTyped[] = {QStringLiteral("王客戶1"), QStringLiteral("回覆"), QStringLiteral("全室窗簾 12"),
                          QStringLiteral("林")};

} // namespace

static void BM_CaseIndexBuild(benchmark::State &state)
{
    const auto &f = folder();
    for (auto _ : state) {
        ui::CaseIndex index(f.cases, f.customers);
        benchmark::DoNotOptimize(index);
    }
}

static void BM_CaseSearchKeystroke(benchmark::State &state)
{
    const auto &f = folder();
    const ui::CaseIndex index(f.cases, f.customers);
    for (auto _ : state) {
        // The text is in the names of 15 customers: numbers 120 and 128, and every eighth from
        // 1200 to 1296. They have 47 cases between them.
        auto shown = index.filter(QStringLiteral("王客戶12"), false);
        benchmark::DoNotOptimize(shown.data());
    }
}

// The filtering is done once, outside the loop; grouping into columns and handing them to the
// board are timed.
static void BM_CaseBoardBuild(benchmark::State &state)
{
    const auto &f = folder();
    const ui::CaseIndex index(f.cases, f.customers);
    const auto shown = index.filter(QString(), true);
    ui::CaseBoard board;
    board.resize(1200, 700);
    board.show();
    for (auto _ : state) {
        // The board gets the addresses of the cases and the index. Both exist before the board and
        // outlive it.
        board.setColumns(&f.cases, &index, ui::boardColumns(shown, f.cases, &f.settings, true));
        QCoreApplication::processEvents(); // lay out and paint what is in sight
    }
}

static void BM_CaseBoardKeystroke(benchmark::State &state)
{
    const auto &f = folder();
    const ui::CaseIndex index(f.cases, f.customers);
    ui::CaseBoard board;
    board.resize(1200, 700);
    // Filled and laid out with all cases first, so the first timed keystroke starts from a full
    // board.
    board.setColumns(&f.cases, &index, ui::boardColumns(index.filter(QString(), true), f.cases, &f.settings, true));
    board.show();
    QCoreApplication::processEvents();
    size_t n = 0;
    for (auto _ : state) {
        // The counter goes round the four texts, the fifth keystroke using the first again.
        const auto shown = index.filter(kTyped[n++ % std::size(kTyped)], true);
        board.setColumns(&f.cases, &index, ui::boardColumns(shown, f.cases, &f.settings, true));
        QCoreApplication::processEvents();
        // Paints at once, so each iteration includes a paint even if no update was pending.
        board.repaint();
    }
}

static void BM_CaseBoardKeystrokePlainQt(benchmark::State &state)
{
    const auto &f = folder();
    const ui::CaseIndex index(f.cases, f.customers);
    QScrollArea board;
    board.resize(1200, 700);
    // The row is stretched to the area but not below its minimum, so once the lists at 160 pixels
    // each no longer fit, the board scrolls sideways.
    board.setWidgetResizable(true);
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    std::vector<QListWidget *> lists;
    for (const ui::BoardColumn &column : ui::boardColumns(index.filter(QString(), true), f.cases, &f.settings, true)) {
        auto *list = new QListWidget(row);
        list->setMinimumWidth(160);
        // These are positions in f.cases, and the index takes the same ones, so it must be built
        // from that same vector.
        for (size_t position : column.cases) {
            const CaseRecord &r = f.cases[position].record;
            list->addItem(index.customerName(position) + u'\n' + qs(r.title) + u'\n' + qs(r.id) + u'\n' +
                          qs(r.nextAction));
        }
        layout->addWidget(list);
        lists.push_back(list);
    }
    // The scroll area takes ownership of the row and, through it, of the lists.
    board.setWidget(row);
    board.show();
    QCoreApplication::processEvents();
    size_t n = 0;
    for (auto _ : state) {
        const QString typed = kTyped[n++ % std::size(kTyped)];
        // Every row is tested and set on each keystroke, hidden ones too, since a row hidden by
        // the last text may match this one.
        for (QListWidget *list : lists)
            for (int i = 0; i < list->count(); ++i)
                list->item(i)->setHidden(!list->item(i)->text().contains(typed, Qt::CaseInsensitive));
        QCoreApplication::processEvents();
        board.repaint();
    }
}

// Each index is also destroyed within the iteration, so that cost is included.
static void BM_CustomerIndexBuild(benchmark::State &state)
{
    const auto &f = folder();
    for (auto _ : state) {
        ui::CustomerIndex index(f.customers);
        benchmark::DoNotOptimize(index);
    }
}

static void BM_CustomerSearchKeystroke(benchmark::State &state)
{
    const auto &f = folder();
    const ui::CustomerIndex index(f.customers);
    for (auto _ : state) {
        // Every customer's phone begins with this text.
        auto shown = index.filter(QStringLiteral("0910"));
        benchmark::DoNotOptimize(shown.data());
    }
}

// A keystroke in the customer search: filter, reset the table, lay out the rows in sight.
static void BM_CustomerTableRefresh(benchmark::State &state)
{
    const auto &f = folder();
    ui::CustomerTableView table;
    ui::CustomerTableModel model;
    table.setModel(&model);
    table.resize(1100, 700);
    table.show();
    model.setCases(&f.cases);
    const ui::CustomerIndex index(f.customers);
    for (auto _ : state) {
        // The names holding this text are those whose number starts with 1: 1 + 10 + 100 + 1,000 =
        // 1,111 customers. The filtering is timed along with the reset.
        model.setRows(&f.customers, index.filter(QStringLiteral("客戶1")));
        QCoreApplication::processEvents();
    }
}

// Benchmarks run in the order they are registered, so in a full run this one comes first and its
// setup builds the shared folder.
BENCHMARK(BM_CustomerTableRefresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaseIndexBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaseSearchKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaseBoardBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaseBoardKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaseBoardKeystrokePlainQt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerIndexBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerSearchKeystroke)->Unit(benchmark::kMillisecond);
