// One case saved through the store, with the reload that follows every change, at 100,
// 1,000 and 10,000 cases; and a listing of 10,000 unchanged cases against reading and
// parsing their files (BM_ListCasesFloor). A save's cost should follow what changed.
#include "data_folder_fixture.h"
#include "storage/data_folder_repository.h"
#include "storage/host_folder_storage.h"
#include "store/app_store.h"

#include <benchmark/benchmark.h>

using namespace corvane;


static void BM_StoreSaveCase(benchmark::State &state)
{
    bench::OpenedStore opened(static_cast<int>(state.range(0)));
    AppStore &store = opened.store;
    if (store.cases().size() != static_cast<size_t>(state.range(0)))
        state.SkipWithError("the folder did not open");
    int n = 0;
    for (auto _ : state) {
        const CaseRecord loaded = store.cases().back().record;
        CaseRecord working = loaded;
        working.internalNote = "第 " + std::to_string(++n) + " 次";
        store.saveCase(loaded, working);
    }
}

// A settled folder listed once, as the store keeps it: the cases shown are handed over
// and kept when nothing changed.
struct ShownCases {
    explicit ShownCases(int count)
        : count(count), repo(std::make_shared<HostFolderStorage>(bench::settledFolder(count)))
    {
        take(repo.relistCases(shown, 0));
    }
    void take(CaseListing listing)
    {
        generation = listing.generation;
        if (!listing.unchanged)
            shown = std::move(listing.cases);
        benchmark::DoNotOptimize(shown.data());
    }
    void check(benchmark::State &state) const
    {
        if (shown.size() != static_cast<size_t>(count))
            state.SkipWithError("cases missing");
    }
    int count;
    DataFolderRepository repo;
    std::vector<CaseEntry> shown;
    quint64 generation = 0;
};

static void BM_ListCasesUnchanged(benchmark::State &state)
{
    ShownCases cases(static_cast<int>(state.range(0)));
    const qint64 parsed = cases.repo.caseFilesParsed();
    for (auto _ : state)
        cases.take(cases.repo.relistCases(cases.shown, cases.generation));
    cases.check(state);
    state.counters["parsed"] = static_cast<double>(cases.repo.caseFilesParsed() - parsed);
}

// The watcher's and the timer's look: the listing and the signatures are taken beside the
// window (BM_ScanCaseFolders); what is left on the window's thread is comparing them with
// what was read last.
static void BM_ListCasesUnchangedAfterScan(benchmark::State &state)
{
    ShownCases cases(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        const CaseFolderScan scan = cases.repo.scanCaseFolders();
        state.ResumeTiming();
        cases.take(cases.repo.relistCases(cases.shown, cases.generation, scan));
    }
    cases.check(state);
}

static void BM_ScanCaseFolders(benchmark::State &state)
{
    const QString root = bench::settledFolder(static_cast<int>(state.range(0)));
    DataFolderRepository repo(std::make_shared<HostFolderStorage>(root));
    for (auto _ : state)
        benchmark::DoNotOptimize(repo.scanCaseFolders().folders.size());
}

BENCHMARK(BM_StoreSaveCase)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ListCasesUnchanged)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ListCasesUnchangedAfterScan)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ScanCaseFolders)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2);
