// A 1-px change of the window's width, laid out and drawn: the program's window on the
// demonstration case list against a plain Qt window with the same kinds of parts (a side
// list, a search field, buttons and a 6-column table of the same rows).

#include "demo_program.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

using namespace corvane;

namespace {

// One size step and the layout and drawing it causes, as the window system asks for it.
void resizeOnce(QWidget &window, int &step)
{
    window.resize(1200 + (++step % 2), 800);
    QCoreApplication::processEvents();
    window.repaint();
}

} // namespace

static void BM_WindowResize1px(benchmark::State &state)
{
    bench::DemoProgram demo;
    int step = 0;
    for (auto _ : state)
        resizeOnce(demo.program.window(), step);
}

static void BM_WindowResize1pxPlainQt(benchmark::State &state)
{
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *side = new QListWidget(&window);
    side->addItems({"案件 (3)", "快速丈量", "行程", "客戶", "下單資料庫", "設定", "說明"});
    side->setFixedWidth(230);
    layout->addWidget(side);
    auto *page = new QVBoxLayout();
    auto *bar = new QHBoxLayout();
    bar->addWidget(new QLineEdit(&window), 1);
    for (const char *text : {"清單", "看板", "＋ 新增案件"})
        bar->addWidget(new QPushButton(QString::fromUtf8(text), &window));
    page->addLayout(bar);
    auto *table = new QTableWidget(12, 6, &window);
    table->setHorizontalHeaderLabels({"案號", "客戶／案名", "階段", "負責人", "下一步", "更新"});
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (int row = 0; row < 12; ++row)
        for (int column = 0; column < 6; ++column)
            table->setItem(row, column, new QTableWidgetItem(QStringLiteral("王小明｜王宅全室窗簾")));
    page->addWidget(table, 1);
    layout->addLayout(page, 1);
    window.resize(1200, 800);
    window.show();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    int step = 0;
    for (auto _ : state)
        resizeOnce(window, step);
}

BENCHMARK(BM_WindowResize1px)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowResize1pxPlainQt)->Unit(benchmark::kMillisecond);
