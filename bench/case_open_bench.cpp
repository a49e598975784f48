// Opening a case (the editor made, its header and first tab laid out and painted) in a
// folder of 10,000 cases, against the same editor over a folder that holds only that
// case, already read: what the other 9,999 cases add to an opening.
#include "data_folder_fixture.h"
#include "store/app_store.h"
#include "views/case/case_detail_view.h"

#include <QApplication>

#include <benchmark/benchmark.h>

using namespace corvane;

static void BM_CaseOpen(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    bench::OpenedStore opened(count);
    AppStore &store = opened.store;
    // The oldest case, last in the list.
    const QString id = QStringLiteral("CVC-20260910-0001");
    if (store.cases().size() != static_cast<size_t>(count) || !store.findCase(id)) {
        state.SkipWithError("the folder did not open");
        return;
    }
    for (auto _ : state) {
        ui::CaseDetailView view({&store, nullptr, &opened.prefs}, id);
        view.resize(1100, 760);
        view.show();
        QCoreApplication::processEvents(); // first layout and paint
    }
}

BENCHMARK(BM_CaseOpen)->Arg(1)->Arg(10000)->Unit(benchmark::kMillisecond);
