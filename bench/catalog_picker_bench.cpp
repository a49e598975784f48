// The quote editor's catalog picker over the built-in catalog plus 500 items of the
// user's own: opening it in browse mode (the active candidates sorted by the Taiwan
// collation, the grouping, the first category's chips, first layout and paint) and one
// keystroke in its search (matching and the first 30 rows).
#include "catalog/catalog.h"
#include "views/quotes/catalog_picker.h"
#include "views/shell/elements.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

using namespace corvane;

namespace {

const std::vector<OrderLibraryItem> &library()
{
    static const std::vector<OrderLibraryItem> items = [] {
        std::vector<OrderLibraryItem> own;
        for (int i = 0; i < 500; ++i) {
            OrderLibraryItem item;
            item.id = QStringLiteral("own-%1").arg(i).toStdString();
            item.brand = i % 2 ? "自家" : "合作廠";
            item.series = i % 3 ? "捲簾／遮光" : "百葉／鋁百葉";
            item.productCode = QStringLiteral("Z%1").arg(i / 10).toStdString();
            item.colorCode = QStringLiteral("Z%1-%2").arg(i / 10).arg(i % 10).toStdString();
            item.publicListPrice = std::optional<double>(100 + i % 50);
            item.publicListPriceUnit = "才";
            own.push_back(item);
        }
        Settings settings;
        settings.industry = "curtain";
        return mergeCatalogIntoLibrary(own, &settings);
    }();
    return items;
}

} // namespace

static void BM_CatalogPickerOpen(benchmark::State &state)
{
    const std::vector<OrderLibraryItem> &items = library();
    state.counters["items"] = static_cast<double>(items.size());
    for (auto _ : state) {
        ui::CatalogPicker picker(items);
        picker.resize(1000, 700);
        picker.show();
        QCoreApplication::processEvents(); // first layout and paint
    }
}

static void BM_CatalogPickerSearchKeystroke(benchmark::State &state)
{
    ui::CatalogPicker picker(library());
    picker.resize(1000, 700);
    picker.show();
    QCoreApplication::processEvents();
    ui::TextInput *search = picker.searchField();
    search->setFocus();
    search->setText(QStringLiteral("r"));
    QCoreApplication::processEvents();
    bool odd = false;
    for (auto _ : state) {
        // "r7", then back to "r": every keystroke searches the whole list.
        odd = !odd;
        if (odd) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("7"));
            QApplication::sendEvent(search, &key);
        } else {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
            QApplication::sendEvent(search, &key);
        }
        QCoreApplication::processEvents();
    }
}

BENCHMARK(BM_CatalogPickerOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogPickerSearchKeystroke)->Unit(benchmark::kMillisecond);
