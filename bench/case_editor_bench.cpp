// The case editor on a large case: 200 windows and 600 order lines. Opening it (the
// working copy, the header and the tab, first layout and paint) and one keystroke in the
// title (the patch, the dirty check by serialised comparison, the header). One keystroke
// in an order line's library choice, over the whole library with the built-in catalog,
// against a plain completer over the same texts.
#include "storage/data_folder_repository.h"
#include "storage/memory_folder_storage.h"
#include "store/app_store.h"
#include "store/case_draft.h"
#include "catalog/catalog.h"
#include "views/case/case_detail_view.h"
#include "views/progress/order_lines.h"
#include "views/progress/progress_tab.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSettings>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

#include <benchmark/benchmark.h>

using namespace corvane;

namespace {

// The one large case that the benchmarks here open. The members depend on their order: the store
// is given the address of prefs and also takes the clock, and prefs writes into prefsDir, so each
// is built before what uses it and destroyed after it.
struct LargeCase {
    QTemporaryDir prefsDir;
    QSettings prefs{prefsDir.filePath(QStringLiteral("p.ini")), QSettings::IniFormat};
    SystemClock clock;
    AppStore store{false, &prefs, clock};

    LargeCase()
    {
        // The repository that writes the case and the store that opens it share this one storage
        // object. The factory ignores the path it is given, so the text passed to openRoot below
        // only has to be some name.
        auto storage = std::make_shared<MemoryFolderStorage>();
        store.setStorageFactory([storage](const QString &) { return storage; });
        DataFolderRepository repo(storage);
        repo.initialize("青禾");
        std::vector<WindowItem> windows;
        const char *types[] = {"fabric", "double", "sheer"}; // three lines each: track, fabric, sewing
        for (int i = 0; i < 200; ++i) {
            WindowItem w = makeWindowItem();
            char code[8];
            // Codes run from W01 to W200. The width of two is a minimum, so the longest takes five
            // bytes with its terminator and fits the eight.
            std::snprintf(code, sizeof code, "W%02d", i + 1);
            w.code = code;
            w.room = "客廳";
            w.curtainType = types[i % 3];
            w.widthCm = 180 + i;
            w.heightCm = 240;
            windows.push_back(w);
        }
        CaseRecord r = makeCaseRecord({.id = "CVC-1", .title = "大案", .windows = windows}, "2026-09-01T00:00:00.000Z");
        // Saving comes before openRoot, so that the store finds the case in the storage when it
        // opens.
        repo.saveCase(r, "", std::nullopt);
        store.openRoot(QStringLiteral("大案"));
    }
};

// Built on the first call and kept for the run. Each benchmark calls it ahead of its timed loop,
// so making the case is not measured.
LargeCase &largeCase()
{
    static LargeCase c;
    return c;
}

} // namespace

// The view is made and destroyed inside the loop, so closing the editor counts towards the time as
// well.
static void BM_CaseEditorOpen(benchmark::State &state)
{
    LargeCase &c = largeCase();
    const QString tab = state.range(0) ? QStringLiteral("項目") : QStringLiteral("基本資料");
    state.counters["orderLines"] = static_cast<double>(c.store.cases()[0].record->windowOrderItems.size());
    for (auto _ : state) {
        ui::CaseDetailView view({&c.store, nullptr, &c.prefs}, QStringLiteral("CVC-1"));
        view.showTab(tab);
        view.resize(1100, 760);
        view.show();
        QCoreApplication::processEvents(); // first layout and paint
    }
}

// One view serves all iterations, so the edit made in one is the starting point of the next.
static void BM_CaseEditorTitleKeystroke(benchmark::State &state)
{
    LargeCase &c = largeCase();
    ui::CaseDetailView view({&c.store, nullptr, &c.prefs}, QStringLiteral("CVC-1"));
    view.resize(1100, 760);
    view.show();
    QCoreApplication::processEvents();
    auto *title = view.findChild<QLineEdit *>(QStringLiteral("title"));
    bool add = true;
    for (auto _ : state) {
        // One character in, the next time one out: the copy goes dirty and clean again.
        QKeyEvent key(QEvent::KeyPress, add ? Qt::Key_unknown : Qt::Key_Backspace, Qt::NoModifier,
                      add ? QStringLiteral("窗") : QString());
        // Sent straight to the field, the key is handled before the call returns and needs no
        // keyboard focus. The field inserts the event's text, whatever the key code; Backspace
        // then takes out the character before the cursor, the one just inserted.
        QApplication::sendEvent(title, &key);
        add = !add;
        QCoreApplication::processEvents();
    }
    // Shows where the alternation stopped: 1 after an odd number of keystrokes, 0 after an even
    // number.
    state.counters["dirty"] = view.draft()->isDirty();
}

namespace {

// One character in, the next time one out: the list goes from all items to the found ones
// and back.
void typeOrErase(QLineEdit *edit, bool add)
{
    QKeyEvent key(QEvent::KeyPress, add ? Qt::Key_unknown : Qt::Key_Backspace, Qt::NoModifier,
                  add ? QStringLiteral("軌") : QString());
    // Goes to the line edit directly, also while a completion popup is open.
    QApplication::sendEvent(edit, &key);
    QCoreApplication::processEvents();
}

} // namespace

// Asks the table's delegate for an editor and fills it by hand, without starting an edit through
// the table, so that only the typing falls inside the loop.
static void BM_OrderLineChoiceKeystroke(benchmark::State &state)
{
    LargeCase &c = largeCase();
    ui::CaseDetailView view({&c.store, nullptr, &c.prefs}, QStringLiteral("CVC-1"));
    view.showTab(QStringLiteral("進度與下單"));
    view.resize(1100, 760);
    view.show();
    QCoreApplication::processEvents();
    auto *tab = view.findChild<ui::ProgressTab *>();
    auto *table = tab ? tab->findChild<ui::OrderLinesTable *>() : nullptr;
    // Covers a missing tab too, since table is then null. The return matters because the lines
    // below use both pointers.
    if (!table) {
        state.SkipWithError("no order lines");
        return;
    }
    // Rows count from 0: in the order track, fabric, sewing, row 1 is the first window's fabric
    // line.
    const QModelIndex fabric = tab->lines()->index(1, 2);
    // The viewport is the editor's parent, but the pointer is declared after the view and so
    // deletes the editor first, which takes it off the parent's list of children.
    std::unique_ptr<QWidget> editor(table->itemDelegate()->createEditor(table->viewport(), QStyleOptionViewItem(), fabric));
    table->itemDelegate()->setEditorData(editor.get(), fabric);
    editor->show();
    auto *choice = editor->findChild<QComboBox *>();
    choice->lineEdit()->clear();
    bool add = true;
    for (auto _ : state) {
        typeOrErase(choice->lineEdit(), add);
        add = !add;
    }
    state.counters["items"] = choice->count();
}

static void BM_OrderLineChoiceKeystrokePlainQt(benchmark::State &state)
{
    LargeCase &c = largeCase();
    QWidget window;
    window.resize(400, 100);
    auto *choice = new QComboBox(&window);
    auto *items = new QStandardItemModel(choice);
    for (const OrderLibraryItem &item : c.store.orderLibrary())
        items->appendRow(new QStandardItem(librarySearchTexts(item).join(QStringLiteral("｜"))));
    choice->setModel(items);
    // The combo box creates its line edit and completer only on becoming editable, so the
    // completer settings have to follow this call.
    choice->setEditable(true);
    choice->setInsertPolicy(QComboBox::NoInsert);
    // A combo box's own completer starts out completing inline, inside the field. The popup with
    // MatchContains lists the items that hold the text anywhere.
    choice->completer()->setCompletionMode(QCompleter::PopupCompletion);
    choice->completer()->setFilterMode(Qt::MatchContains);
    choice->completer()->setMaxVisibleItems(10);
    window.show();
    QCoreApplication::processEvents();
    // Filling the combo box selected its first item, whose text would otherwise stay in the field
    // and be part of the search.
    choice->lineEdit()->clear();
    bool add = true;
    for (auto _ : state) {
        typeOrErase(choice->lineEdit(), add);
        add = !add;
    }
    // The completer filters a view of its own, so this stays the number of all library items.
    state.counters["items"] = choice->count();
}

// Argument 0 opens the 基本資料 tab and 1 the 項目 tab.
BENCHMARK(BM_CaseEditorOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaseEditorTitleKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderLineChoiceKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderLineChoiceKeystrokePlainQt)->Unit(benchmark::kMillisecond);
