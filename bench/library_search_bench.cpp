// One keystroke in the order library's search, over the demonstration folder's library
// (the built-in catalog with the shop's own items): the program's screen, its list made
// and drawn, against a plain QListWidget of the same items hiding the rows that do not
// contain the text.
#include "catalog/catalog.h"
#include "demo_program.h"
#include "store/app_store.h"
#include "views/frame/app_shell.h"
#include "views/kit/main_window.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace corvane;

namespace {

// Alternating texts, so that each keystroke changes what is listed.
const QString kTyped[] = {QStringLiteral("軌"), QStringLiteral("捲"), QStringLiteral("ni"), QStringLiteral("調光")};

} // namespace

static void BM_LibraryKeystroke(benchmark::State &state)
{
    bench::DemoProgram demo;
    Application &program = demo.program;
    program.shell()->setView({ui::ViewKind::Orders, {}});
    demo.settle();
    auto *search = program.window().findChild<QLineEdit *>(QStringLiteral("librarySearch"));
    if (!search) {
        state.SkipWithError("no search field");
        return;
    }
    size_t n = 0;
    for (auto _ : state) {
        search->setText(kTyped[n++ % std::size(kTyped)]);
        QCoreApplication::processEvents();
        program.window().repaint();
    }
    state.counters["items"] = static_cast<double>(program.store().orderLibrary().size());
}

static void BM_LibraryKeystrokePlainQt(benchmark::State &state)
{
    // The same items as the program lists them, from the demonstration folder.
    QTemporaryDir prefsDir;
    QSettings prefs(prefsDir.filePath(QStringLiteral("p.ini")), QSettings::IniFormat);
    SystemClock clock;
    AppStore store(false, &prefs, clock);
    store.start({.demo = true});
    QWidget window;
    window.resize(1200, 800);
    auto *list = new QListWidget(&window);
    list->resize(1150, 750);
    for (const OrderLibraryItem &item : store.orderLibrary())
        list->addItem(librarySearchTexts(item).join(QStringLiteral("｜")));
    window.show();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    size_t n = 0;
    for (auto _ : state) {
        const QString typed = kTyped[n++ % std::size(kTyped)];
        for (int row = 0; row < list->count(); ++row)
            list->item(row)->setHidden(!list->item(row)->text().contains(typed, Qt::CaseInsensitive));
        QCoreApplication::processEvents();
        window.repaint();
    }
    state.counters["items"] = static_cast<double>(list->count());
}

BENCHMARK(BM_LibraryKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryKeystrokePlainQt)->Unit(benchmark::kMillisecond);
