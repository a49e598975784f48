// The schedule of a large folder: 10,000 open cases, each with a measurement and an
// installation date. The list is built anew on every change of the store, and the
// screen fills its two tables from it.
#include "views/schedule/schedule_list.h"
#include "views/schedule/schedule_view.h"

#include "views/kit/elements.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace corvane;

namespace {

struct Folder {
    std::vector<CaseEntry> cases;
    std::vector<Customer> customers;
    Folder()
    {
        for (int i = 0; i < 3000; ++i)
            customers.push_back(makeCustomer("客戶" + std::to_string(i), "2026-09-01T00:00:00.000Z"));
        for (int i = 0; i < 10000; ++i) {
            char id[32], measure[16], install[16];
            std::snprintf(id, sizeof id, "CVC-20260910-%04d", i % 10000);
            std::snprintf(measure, sizeof measure, "2026-%02d-%02d", 9 + i % 3, 1 + i % 28);
            std::snprintf(install, sizeof install, "2026-%02d-%02d", 10 + i % 3, 1 + (i * 7) % 28);
            CaseRecord r = makeCaseRecord({.id = id, .customerId = customers[static_cast<size_t>(i % 3000)].id,
                                           .title = "全室窗簾", .address = "台北市信義區松仁路 100 號"}, "2026-09-01T00:00:00.000Z");
            r.status = "measurement-scheduled";
            r.measurementDate = measure;
            r.installationDate = install;
            r.measurementNote = "下午 2:00–4:00";
            cases.push_back({QString::fromUtf8(id), r});
        }
    }
};

const Folder &folder()
{
    static const Folder f;
    return f;
}

} // namespace

static void BM_ScheduleBuild(benchmark::State &state)
{
    const Folder &f = folder();
    const ProgressLabels labels = getIndustryTemplate("curtain").progressLabels;
    for (auto _ : state) {
        ui::Schedule s = ui::buildSchedule(f.cases, f.customers, QStringLiteral("2026-10-15"));
        benchmark::DoNotOptimize(s.upcoming.data());
    }
    state.counters["rows"] = 20000;
}

// The list plus the tables as the screen holds them (tall tables in a scrolling region of
// a 1000 × 700 view): models reset, rows laid out, what is in sight painted.
static void BM_ScheduleTablesFill(benchmark::State &state)
{
    const Folder &f = folder();
    const ProgressLabels labels = getIndustryTemplate("curtain").progressLabels;
    ui::ScrollRegion region;
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    auto *overdue = new ui::ScheduleTable(holder);
    auto *upcoming = new ui::ScheduleTable(holder);
    layout->addWidget(overdue);
    layout->addWidget(upcoming);
    region.setWidget(holder);
    ui::ScheduleModel overdueModel, upcomingModel;
    overdue->setModel(&overdueModel);
    upcoming->setModel(&upcomingModel);
    region.resize(1000, 700);
    region.show();
    ui::Schedule s; // outlives the models' use of it
    for (auto _ : state) {
        s = ui::buildSchedule(f.cases, f.customers, QStringLiteral("2026-10-15"));
        overdueModel.setRows(&s.overdue, &labels);
        upcomingModel.setRows(&s.upcoming, &labels);
        overdue->fitToRows();
        upcoming->fitToRows();
        QCoreApplication::processEvents();
    }
}

BENCHMARK(BM_ScheduleBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScheduleTablesFill)->Unit(benchmark::kMillisecond);
