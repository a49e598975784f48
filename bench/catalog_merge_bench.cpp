// The catalog merge runs at every reload: its cost alone, and a whole reload of a
// 1,000-case folder with 500 stored library items, to see its share.
#include "catalog/catalog.h"
#include "data_folder_fixture.h"
#include "storage/data_folder_repository.h"
#include "storage/host_folder_storage.h"

#include <benchmark/benchmark.h>

using namespace corvane;

namespace {

std::vector<OrderLibraryItem> storedItems(int count)
{
    std::vector<OrderLibraryItem> items;
    for (int i = 0; i < count; ++i) {
        OrderLibraryItem item;
        item.id = createId();
        item.type = "fabric";
        item.brand = "自家布行";
        item.series = "窗簾布／素色";
        item.productName = "素色布 " + std::to_string(i);
        item.productCode = "F" + std::to_string(1000 + i);
        item.colorCode = item.productCode;
        item.unit = "碼";
        items.push_back(item);
    }
    // A few stored copies of catalog rows, as users edit them.
    for (int i = 0; i < 20; ++i)
        items[static_cast<size_t>(i)].id = materialsCatalog()[static_cast<size_t>(i * 50)].id;
    return items;
}

} // namespace

static void BM_MergeCatalog(benchmark::State &state)
{
    const auto stored = storedItems(500);
    const Settings settings;
    materialsCatalog(); // parsed once per run, not per reload
    for (auto _ : state) {
        auto library = mergeCatalogIntoLibrary(stored, &settings);
        benchmark::DoNotOptimize(library.data());
    }
}

// What a reload reads: settings, customers, every case, the order library, then the merge.
static void BM_Reload1000Cases(benchmark::State &state)
{
    const QString root = bench::generatedFolder(1000);
    auto storage = std::make_shared<HostFolderStorage>(root);
    DataFolderRepository repo(storage);
    if (!repo.isInitialized()) {
        repo.initialize("青禾窗簾");
        std::vector<Customer> customers;
        for (int i = 0; i < 1000; ++i)
            customers.push_back(makeCustomer("客戶" + std::to_string(i), "2026-09-01T00:00:00.000Z"));
        repo.saveCustomers(customers, repo.loadCustomers().updatedAt);
        repo.saveOrderLibrary(storedItems(500), repo.loadOrderLibrary().updatedAt);
    }
    materialsCatalog();
    for (auto _ : state) {
        const auto settings = repo.loadSettings();
        auto customers = repo.loadCustomers();
        auto cases = repo.listCases();
        auto library = mergeCatalogIntoLibrary(repo.loadOrderLibrary().items,
                                               settings ? &*settings : nullptr);
        benchmark::DoNotOptimize(customers);
        benchmark::DoNotOptimize(cases.data());
        benchmark::DoNotOptimize(library.data());
    }
}

BENCHMARK(BM_MergeCatalog)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_Reload1000Cases)->Unit(benchmark::kMillisecond)->MinTime(2);
