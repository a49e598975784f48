// listCases against its floor: reading the same files whole and parsing them as JSON
// without building records. Compare the two times at each size (ratio target: 1.5).
#include "data_folder_fixture.h"
#include "storage/data_folder_repository.h"
#include "storage/host_folder_storage.h"

#include <benchmark/benchmark.h>

using namespace corvane;

static void BM_ListCases(benchmark::State &state)
{
    const QString root = bench::generatedFolder(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A folder opened afresh: nothing read before is kept.
        DataFolderRepository repo(std::make_shared<HostFolderStorage>(root));
        auto cases = repo.listCases();
        benchmark::DoNotOptimize(cases.data());
        if (cases.size() != static_cast<size_t>(state.range(0)))
            state.SkipWithError("wrong number of cases");
    }
}

static void BM_ListCasesFloor(benchmark::State &state)
{
    const QString root = bench::generatedFolder(static_cast<int>(state.range(0)));
    HostFolderStorage storage(root);
    for (auto _ : state) {
        size_t parsed = 0;
        for (const QString &folder : storage.listDirs(QStringLiteral("cases"))) {
            const auto bytes = storage.readBytes(QStringLiteral("cases/") + folder + QStringLiteral("/case.json"));
            Json json = parseJson(std::string_view(bytes->constData(), static_cast<size_t>(bytes->size())));
            benchmark::DoNotOptimize(json);
            ++parsed;
        }
        benchmark::DoNotOptimize(parsed);
    }
}

BENCHMARK(BM_ListCasesFloor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ListCases)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2);
