// The quote editor's catalog picker over the built-in catalog plus 500 items of the
// user's own: opening it in browse mode (the active candidates sorted by the Taiwan
// collation, the grouping, the first category's chips, first layout and paint) and one
// keystroke in its search (matching and the first 30 rows). Each against plain Qt widgets
// doing the same job over the same items: a frame whose items are sorted by a QCollator
// at opening, with a button per brand, per category and per colour code shown; a
// QListWidget of every item hiding the rows that do not contain the text.
#include "catalog/catalog.h"
#include "model/quotes.h"
#include "model/utf8.h"
#include "views/quotes/catalog_picker.h"
#include "views/kit/elements.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCollator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <map>
#include <set>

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

static void BM_CatalogPickerOpenPlainQt(benchmark::State &state)
{
    const std::vector<OrderLibraryItem> &items = library();
    for (auto _ : state) {
        QFrame picker;
        auto *layout = new QVBoxLayout(&picker);
        layout->addWidget(new QLabel(QStringLiteral("從窗材資料庫帶入報價")));
        layout->addWidget(new QLineEdit);
        layout->addWidget(new QLabel(QStringLiteral("選品牌、類型後點色號即可帶入。")));
        QCollator collator(QLocale(QLocale::Chinese, QLocale::Taiwan));
        std::vector<QString> keys(items.size());
        std::vector<size_t> order;
        for (size_t i = 0; i < items.size(); ++i) {
            if (!items[i].active)
                continue;
            const OrderLibraryItem &item = items[i];
            keys[i] = qs(item.brand + "|" + item.series + "|" + item.productCode + "|" + item.colorCode);
            order.push_back(i);
        }
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return collator.compare(keys[a], keys[b]) < 0; });
        // A button per brand and per category, and per line of the first category a
        // button for each of its first 30 colour codes, as the picker shows them.
        auto *brands = new QHBoxLayout;
        auto *categories = new QHBoxLayout;
        auto *chips = new QGridLayout;
        std::set<std::string> brandSeen, categorySeen;
        std::map<std::string, int> chipsPerLine;
        const std::string firstBrand = order.empty() ? std::string() : brandKey(items[order[0]]);
        const std::string firstCategory = order.empty() ? std::string() : browserCategory(items[order[0]]);
        for (size_t i : order) {
            const OrderLibraryItem &item = items[i];
            const std::string brand = brandKey(item);
            if (brandSeen.insert(brand).second)
                brands->addWidget(new QPushButton(qs(brand)));
            if (brand != firstBrand)
                continue;
            const std::string category = browserCategory(item);
            if (categorySeen.insert(category).second)
                categories->addWidget(new QPushButton(qs(category)));
            if (category != firstCategory)
                continue;
            const std::string line = browserLine(item);
            int &shown = chipsPerLine[line];
            if (shown == 0)
                chips->addWidget(new QLabel(qs(line)), chips->rowCount(), 0, 1, 6);
            if (shown < 30) {
                chips->addWidget(new QPushButton(qs(item.colorCode)), chips->rowCount() - (shown % 6 ? 1 : 0),
                                 shown % 6);
                ++shown;
            }
        }
        layout->addLayout(brands);
        layout->addLayout(categories);
        layout->addLayout(chips);
        picker.resize(1000, 700);
        picker.show();
        QCoreApplication::processEvents();
    }
}

static void BM_CatalogPickerSearchKeystrokePlainQt(benchmark::State &state)
{
    const std::vector<OrderLibraryItem> &items = library();
    QFrame picker;
    auto *layout = new QVBoxLayout(&picker);
    auto *list = new QListWidget;
    for (const OrderLibraryItem &item : items)
        if (item.active)
            list->addItem(qs(pickerTitle(item)) + u'\n' + qs(pickerDetail(item)));
    layout->addWidget(list);
    picker.resize(1000, 700);
    picker.show();
    QCoreApplication::processEvents();
    bool odd = false;
    for (auto _ : state) {
        odd = !odd;
        const QString typed = odd ? QStringLiteral("r7") : QStringLiteral("r");
        for (int row = 0; row < list->count(); ++row)
            list->item(row)->setHidden(!list->item(row)->text().contains(typed, Qt::CaseInsensitive));
        QCoreApplication::processEvents();
    }
}

BENCHMARK(BM_CatalogPickerOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogPickerSearchKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogPickerOpenPlainQt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogPickerSearchKeystrokePlainQt)->Unit(benchmark::kMillisecond);
