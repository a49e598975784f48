// Importing an export of the earlier browser version into a real folder, every file
// written with fsync as the program writes it. The import must grow with the number of
// records, not with its square.
#include "storage/data_folder_repository.h"
#include "storage/host_folder_storage.h"
#include "storage/legacy_import.h"

#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace corvane;

namespace {

std::string exportOf(int count)
{
    QString text = QStringLiteral(R"({"version": 1, "records": [)");
    for (int i = 1; i <= count; ++i)
        text += QStringLiteral(R"(%1{"id": "CVC-20250101-%2", "status": "measured",
            "estimate": {"customer": {"name": "客戶%3", "phone": "09%4"},
                         "rooms": [{"name": "客廳", "windows": [{"id": "w1", "curtainType": "double", "widthCm": 180, "heightCm": 240}]}]}})")
                    .arg(i > 1 ? QStringLiteral(",") : QString())
                    .arg(i, 4, 10, QLatin1Char('0'))
                    .arg(i % 700)
                    .arg(10000000 + i % 700);
    return (text + QStringLiteral("]}")).toStdString();
}

void BM_LegacyImport(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    const std::string text = exportOf(count);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        DataFolderRepository repo(std::make_shared<HostFolderStorage>(dir.path()));
        repo.initialize("青禾");
        state.ResumeTiming();
        const LegacyImportResult result = importLegacyRecords(repo, text);
        benchmark::DoNotOptimize(result.casesCreated);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_LegacyImport)->Arg(500)->Arg(1000)->Arg(2000)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
