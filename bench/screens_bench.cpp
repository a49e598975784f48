// Screens against plain Qt widgets doing the same job over the same data, in one run, on a
// folder of 10,000 cases (Arg) and 3,000 customers, every status in use, closed cases shown:
// the case editor opened and walked through its six tabs against a QTabWidget holding six
// plain pages with the same parts and texts; the settings page against a plain page of the
// same parts; list ↔ board and a keystroke in each against a QTableView and one QListView
// per status over QSortFilterProxyModels filtering the same prepared texts; a 1-px resize
// of the whole window against a plain window with a side list, a search field, buttons and
// a table of the same rows; a quote PDF against a bare QPdfWriter drawing the same text
// runs with the same fonts.
#include "plain_peers.h"

#include "app/app_options.h"
#include "app/application.h"
#include "app/desktop_services.h"
#include "model/quotes.h"
#include "model/search_text.h"
#include "model/utf8.h"
#include "model/vocabulary.h"
#include "storage/data_folder_repository.h"
#include "storage/host_folder_storage.h"
#include "storage/platform.h"
#include "store/app_store.h"
#include "views/case/case_detail_view.h"
#include "views/cases/case_board.h"
#include "views/cases/case_filter.h"
#include "views/cases/case_list_view.h"
#include "views/quotes/quote_sheet.h"
#include "views/settings/settings_view.h"
#include "views/kit/case_tab.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListView>
#include <QPageLayout>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextItem>

#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include <benchmark/benchmark.h>

using namespace corvane;

namespace {

// A folder of `count` cases over 3,000 customers, the statuses in turn, each case with
// four windows and a quote made from them, written straight to disk.
const QString &screensFolder(int count)
{
    static std::map<int, std::pair<std::unique_ptr<QTemporaryDir>, QString>> folders;
    auto &slot = folders[count];
    if (slot.first)
        return slot.second;
    slot.first = std::make_unique<QTemporaryDir>();
    slot.second = slot.first->path();
    const QString root = slot.second;
    QDir().mkpath(root + QStringLiteral("/cases"));
    DataFolderRepository repo(std::make_shared<HostFolderStorage>(root));
    repo.initialize("青禾");
    const char *surnames[] = {"王", "林", "陳", "張", "黃", "李", "吳", "劉"};
    std::vector<Customer> customers;
    for (int i = 0; i < 3000; ++i) {
        Customer c = makeCustomer(std::string(surnames[i % 8]) + "客戶" + std::to_string(i), "2026-01-01T00:00:00.000Z");
        c.phone = "09" + std::to_string(10000000 + i * 7);
        c.address = "台北市信義區松仁路 " + std::to_string(i) + " 號";
        customers.push_back(c);
    }
    repo.saveCustomers(customers, repo.loadCustomers().updatedAt);
    const char *curtains[] = {"fabric", "double", "roller", "honeycomb"};
    const QDateTime made(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 1; i <= count; ++i) {
        // Case numbers have four digits a day: 5,000 cases a day.
        const std::string id = "CVC-202601" + std::to_string(101 + (i - 1) / 5000).substr(1) + "-"
                               + std::to_string(10001 + (i - 1) % 5000).substr(1);
        std::vector<WindowItem> windows;
        for (int w = 0; w < 4; ++w) {
            WindowItem item = makeWindowItem();
            item.code = "W0" + std::to_string(w + 1);
            item.name = "客廳落地窗";
            item.room = "客廳";
            item.curtainType = curtains[w];
            item.widthCm = 180.5 + w;
            item.heightCm = 240;
            item.note = "窗框右側有冷氣管線，需避開";
            windows.push_back(item);
        }
        CaseRecord record = makeCaseRecord({.id = id, .customerId = customers[static_cast<size_t>(i % 3000)].id,
                                            .title = "全室窗簾 " + std::to_string(i),
                                            .address = "新北市板橋區文化路 " + std::to_string(i) + " 號",
                                            .assignedTo = i % 3 ? "林師傅" : "王小姐", .windows = windows},
                                           "2026-01-01T00:00:00.000Z");
        record.status = std::string(caseStatuses()[static_cast<size_t>(i % 11)].key);
        record.nextAction = i % 2 ? "回覆布樣" : "";
        record.internalNote = "客人希望週末安裝；樓梯窄，大件需先量電梯。";
        record.quotes = std::vector<Quote>{createQuoteFromItems(record, QuoteDefaults{}, true, made)};
        record.updatedAt = formatTimestamp(made.addSecs(i * 37 % 100000));
        const QString folder = root + QStringLiteral("/cases/") + QString::fromStdString(id) + QStringLiteral("_客戶");
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/case.json"));
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        file.write(QByteArray::fromStdString(serializeRecord(recordToJson(record))));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2100)); // older than the file system's tick
    return slot.second;
}

struct Opened {
    QTemporaryDir prefsDir;
    QSettings prefs{prefsDir.filePath(QStringLiteral("p.ini")), QSettings::IniFormat};
    SystemClock clock;
    AppStore store{false, &prefs, clock};

    explicit Opened(int count)
    {
        store.setStorageFactory([](const QString &path) { return std::make_shared<HostFolderStorage>(path); });
        store.openRoot(screensFolder(count));
    }
    ui::PageContext context() { return {&store, nullptr, &prefs}; }
};

Opened &opened(int count)
{
    static std::map<int, std::unique_ptr<Opened>> stores;
    auto &slot = stores[count];
    if (!slot)
        slot = std::make_unique<Opened>(count);
    return *slot;
}

bool ready(benchmark::State &state, Opened &o, int count)
{
    if (o.store.cases().size() == static_cast<size_t>(count))
        return true;
    state.SkipWithError("the folder did not open");
    return false;
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

const QString kCase = QStringLiteral("CVC-20260101-0012");

// --- the case editor ---

// The editor's six tabs as parts, each read while it is shown; and the header.
struct EditorParts {
    bench::PlainScreen header;
    std::vector<bench::PlainScreen> tabs;
};

const EditorParts &editorParts(Opened &o)
{
    static std::map<const Opened *, EditorParts> read;
    auto it = read.find(&o);
    if (it != read.end())
        return it->second;
    EditorParts parts;
    ui::CaseDetailView view(o.context(), kCase);
    view.resize(1100, 760);
    view.show();
    settle();
    for (const QString &name : ui::CaseDetailView::tabNames()) {
        view.showTab(name);
        settle();
        for (ui::CaseTab *tab : view.findChildren<ui::CaseTab *>())
            if (tab->isVisible())
                parts.tabs.push_back(bench::readScreen(tab));
    }
    if (QWidget *header = view.findChild<QWidget *>(QStringLiteral("tabRow")))
        parts.header = bench::readScreen(header->parentWidget()->parentWidget()->parentWidget());
    return read.emplace(&o, std::move(parts)).first->second;
}

QWidget *plainEditor(const EditorParts &parts, QTabWidget **tabsOut)
{
    auto *window = new QWidget;
    auto *layout = new QVBoxLayout(window);
    auto *header = new QHBoxLayout;
    header->addWidget(new QPushButton(QStringLiteral("← 案件清單"), window));
    auto *titles = new QVBoxLayout;
    titles->addWidget(new QLabel(kCase, window));
    titles->addWidget(new QLabel(QStringLiteral("黃客戶12｜全室窗簾 12"), window));
    header->addLayout(titles, 1);
    auto *status = new QComboBox(window);
    for (const Label &s : caseStatuses())
        status->addItem(qs(std::string(s.text)));
    header->addWidget(status);
    header->addWidget(new QPushButton(QStringLiteral("已儲存"), window));
    layout->addLayout(header);
    auto *tabs = new QTabWidget(window);
    for (size_t i = 0; i < parts.tabs.size(); ++i)
        tabs->addTab(bench::plainScreen(parts.tabs[i]), ui::CaseDetailView::tabNames()[static_cast<int>(i)]);
    layout->addWidget(tabs, 1);
    *tabsOut = tabs;
    return window;
}

void countParts(benchmark::State &state, const EditorParts &parts)
{
    int n = 0;
    for (const bench::PlainScreen &s : parts.tabs)
        n += static_cast<int>(s.parts.size());
    state.counters["tabs"] = static_cast<double>(parts.tabs.size());
    state.counters["parts"] = n;
}

} // namespace

static void BM_ScreenCaseEditorOpen(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    Opened &o = opened(count);
    if (!ready(state, o, count))
        return;
    for (auto _ : state) {
        ui::CaseDetailView view(o.context(), kCase);
        view.resize(1100, 760);
        view.show();
        QCoreApplication::processEvents(); // first layout and paint
    }
}

static void BM_ScreenCaseEditorOpenPlainQt(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    Opened &o = opened(count);
    if (!ready(state, o, count))
        return;
    const EditorParts &parts = editorParts(o);
    countParts(state, parts);
    for (auto _ : state) {
        QTabWidget *tabs = nullptr;
        std::unique_ptr<QWidget> window(plainEditor(parts, &tabs));
        window->resize(1100, 760);
        window->show();
        QCoreApplication::processEvents();
    }
}

// Opened, then each tab shown in turn and the first again, each laid out and painted.
static void BM_ScreenCaseEditorEveryTab(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    Opened &o = opened(count);
    if (!ready(state, o, count))
        return;
    for (auto _ : state) {
        ui::CaseDetailView view(o.context(), kCase);
        view.resize(1100, 760);
        view.show();
        QCoreApplication::processEvents();
        for (const QString &name : ui::CaseDetailView::tabNames()) {
            view.showTab(name);
            QCoreApplication::processEvents();
        }
        view.showTab(ui::CaseDetailView::tabNames().first());
        QCoreApplication::processEvents();
    }
}

static void BM_ScreenCaseEditorEveryTabPlainQt(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    Opened &o = opened(count);
    if (!ready(state, o, count))
        return;
    const EditorParts &parts = editorParts(o);
    countParts(state, parts);
    for (auto _ : state) {
        QTabWidget *tabs = nullptr;
        std::unique_ptr<QWidget> window(plainEditor(parts, &tabs));
        window->resize(1100, 760);
        window->show();
        QCoreApplication::processEvents();
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
        }
        tabs->setCurrentIndex(0);
        QCoreApplication::processEvents();
    }
}

// --- the settings page, in the shell's scrolling region ---

static void BM_ScreenSettingsOpen(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    Opened &o = opened(count);
    if (!ready(state, o, count))
        return;
    for (auto _ : state) {
        QScrollArea scroll;
        scroll.setWidgetResizable(true);
        scroll.setWidget(new ui::SettingsView(o.context()));
        scroll.resize(1100, 760);
        scroll.show();
        QCoreApplication::processEvents();
    }
}

static void BM_ScreenSettingsOpenPlainQt(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    Opened &o = opened(count);
    if (!ready(state, o, count))
        return;
    static const bench::PlainScreen parts = [&] {
        QScrollArea scroll;
        scroll.setWidgetResizable(true);
        auto *view = new ui::SettingsView(o.context());
        scroll.setWidget(view);
        scroll.resize(1100, 760);
        scroll.show();
        settle();
        return bench::readScreen(view);
    }();
    state.counters["parts"] = static_cast<double>(parts.parts.size());
    for (auto _ : state) {
        std::unique_ptr<QWidget> page(bench::plainScreen(parts));
        page->resize(1100, 760);
        page->show();
        QCoreApplication::processEvents();
    }
}

// --- the case list and the board ---

namespace {

const QString kTyped[] = {QStringLiteral("王客戶1"), QStringLiteral("回覆"), QStringLiteral("全室窗簾 12"),
                          QStringLiteral("林")};

struct ProgramList {
    ui::CaseListView view;
    QLineEdit *search;
    ProgramList(Opened &o, bool board) : view(o.context(), board)
    {
        view.setShowClosed(true);
        view.resize(1100, 760);
        view.show();
        settle();
        search = view.searchField();
    }
};

// The table's six texts per shown case and its search text, and the board's card texts,
// as the plain peers hold them.
struct PlainRows {
    std::vector<QStringList> cells;
    std::vector<QString> haystacks;
    std::vector<QString> cards;
    std::vector<std::string> statuses;
};

const PlainRows &plainRows(Opened &o)
{
    static std::map<const Opened *, PlainRows> read;
    auto it = read.find(&o);
    if (it != read.end())
        return it->second;
    PlainRows rows;
    const ui::CaseIndex index(o.store.cases(), o.store.customers());
    const Settings *settings = o.store.settings() ? &*o.store.settings() : nullptr;
    for (size_t i = 0; i < o.store.cases().size(); ++i) {
        const CaseRecord &r = o.store.cases()[i].record;
        const QString name = index.customerName(i);
        rows.cells.push_back({qs(r.id), name + u'\n' + qs(r.title), qs(statusLabel(r.status, settings)),
                              qs(r.assignedTo), qs(r.nextAction), qs(r.updatedAt).left(10)});
        rows.haystacks.push_back(searchText(qs(r.id) + u'\n' + qs(r.title) + u'\n' + qs(r.address) + u'\n' + name
                                            + u'\n' + qs(r.assignedTo)));
        rows.cards.push_back(name + u'\n' + qs(r.title) + u'\n' + qs(r.id) + u'\n' + qs(r.nextAction));
        rows.statuses.push_back(r.status);
    }
    return read.emplace(&o, std::move(rows)).first->second;
}

constexpr int kHaystackRole = Qt::UserRole + 1;

struct PlainList {
    QStackedWidget stack;
    QStandardItemModel tableRows;
    QSortFilterProxyModel tableFilter;
    QTableView *table;
    QScrollArea *board;
    std::vector<std::unique_ptr<QStandardItemModel>> columnRows;
    std::vector<std::unique_ptr<QSortFilterProxyModel>> columnFilters;

    explicit PlainList(Opened &o)
    {
        const PlainRows &rows = plainRows(o);
        tableRows.setColumnCount(6);
        tableRows.setHorizontalHeaderLabels({"案號", "客戶／案名", "階段", "負責人", "下一步", "更新"});
        for (size_t i = 0; i < rows.cells.size(); ++i) {
            QList<QStandardItem *> row;
            for (const QString &cell : rows.cells[i])
                row << new QStandardItem(cell);
            row.front()->setData(rows.haystacks[i], kHaystackRole);
            tableRows.appendRow(row);
        }
        use(tableFilter, tableRows);
        table = new QTableView(&stack);
        table->setModel(&tableFilter);
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        stack.addWidget(table);
        board = new QScrollArea(&stack);
        board->setWidgetResizable(true);
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        for (const Label &status : caseStatuses()) {
            auto model = std::make_unique<QStandardItemModel>();
            for (size_t i = 0; i < rows.cards.size(); ++i)
                if (rows.statuses[i] == status.key) {
                    auto *item = new QStandardItem(rows.cards[i]);
                    item->setData(rows.haystacks[i], kHaystackRole);
                    model->appendRow(item);
                }
            auto filter = std::make_unique<QSortFilterProxyModel>();
            use(*filter, *model);
            auto *column = new QVBoxLayout;
            column->addWidget(new QLabel(qs(std::string(status.text)), row));
            auto *list = new QListView(row);
            list->setMinimumWidth(160);
            list->setUniformItemSizes(true); // every card has its four lines
            list->setModel(filter.get());
            column->addWidget(list, 1);
            layout->addLayout(column);
            columnRows.push_back(std::move(model));
            columnFilters.push_back(std::move(filter));
        }
        board->setWidget(row);
        stack.addWidget(board);
        stack.resize(1100, 700);
        stack.show();
        settle();
    }
    static void use(QSortFilterProxyModel &filter, QStandardItemModel &rows)
    {
        filter.setSourceModel(&rows);
        filter.setFilterRole(kHaystackRole);
        filter.setFilterCaseSensitivity(Qt::CaseSensitive); // the texts are folded already
        filter.setFilterKeyColumn(0);
    }
    void type(const QString &typed)
    {
        const QString query = searchQuery(typed);
        if (stack.currentIndex() == 0)
            tableFilter.setFilterFixedString(query);
        else
            for (auto &filter : columnFilters)
                filter->setFilterFixedString(query);
    }
};

} // namespace

static void BM_ScreenListBoardSwitch(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    Opened &o = opened(count);
    if (!ready(state, o, count))
        return;
    ProgramList list(o, false);
    bool board = false;
    for (auto _ : state) {
        board = !board;
        list.view.setBoardMode(board);
        QCoreApplication::processEvents();
        list.view.repaint();
    }
}

static void BM_ScreenListBoardSwitchPlainQt(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    Opened &o = opened(count);
    if (!ready(state, o, count))
        return;
    PlainList list(o);
    bool board = false;
    for (auto _ : state) {
        board = !board;
        list.stack.setCurrentIndex(board ? 1 : 0);
        QCoreApplication::processEvents();
        list.stack.repaint();
    }
}

static void keystrokes(benchmark::State &state, bool board)
{
    const int count = static_cast<int>(state.range(0));
    Opened &o = opened(count);
    if (!ready(state, o, count))
        return;
    ProgramList list(o, board);
    size_t n = 0;
    for (auto _ : state) {
        list.search->setText(kTyped[n++ % std::size(kTyped)]);
        QCoreApplication::processEvents();
        list.view.repaint();
    }
    state.counters["shown"] = static_cast<double>(list.view.shownCases().size());
}

static void plainKeystrokes(benchmark::State &state, bool board)
{
    const int count = static_cast<int>(state.range(0));
    Opened &o = opened(count);
    if (!ready(state, o, count))
        return;
    PlainList list(o);
    list.stack.setCurrentIndex(board ? 1 : 0);
    settle();
    size_t n = 0;
    for (auto _ : state) {
        list.type(kTyped[n++ % std::size(kTyped)]);
        QCoreApplication::processEvents();
        list.stack.repaint();
    }
    int shown = list.tableFilter.rowCount();
    if (board) {
        shown = 0;
        for (auto &filter : list.columnFilters)
            shown += filter->rowCount();
    }
    state.counters["shown"] = shown;
}

static void BM_ScreenCaseListKeystroke(benchmark::State &state) { keystrokes(state, false); }
static void BM_ScreenCaseListKeystrokePlainQt(benchmark::State &state) { plainKeystrokes(state, false); }
static void BM_ScreenBoardKeystroke(benchmark::State &state) { keystrokes(state, true); }
static void BM_ScreenBoardKeystrokePlainQt(benchmark::State &state) { plainKeystrokes(state, true); }

// --- a 1-px resize of the whole window on the case list ---

namespace {

void resizeOnce(QWidget &window, int &step)
{
    window.resize(1200 + (++step % 2), 800);
    QCoreApplication::processEvents();
    window.repaint();
}

} // namespace

static void BM_ScreenResize1px(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    QTemporaryDir prefsDir;
    QSettings prefs(prefsDir.filePath(QStringLiteral("p.ini")), QSettings::IniFormat);
    prefs.setValue(QString::fromLatin1(kRootSettingKey), screensFolder(count));
    DesktopServices services;
    Application program(*parseAppOptions({QStringLiteral("corvane-case-manager")}).options, &prefs, &services);
    program.window().resize(1200, 800);
    program.window().show();
    program.start();
    QElapsedTimer waited;
    waited.start();
    while ((program.store().opening() || program.store().cases().size() != static_cast<size_t>(count))
           && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (program.store().cases().size() != static_cast<size_t>(count)) {
        state.SkipWithError("the folder did not open");
        return;
    }
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    int step = 0;
    for (auto _ : state)
        resizeOnce(program.window(), step);
}

static void BM_ScreenResize1pxPlainQt(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    Opened &o = opened(count);
    if (!ready(state, o, count))
        return;
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *side = new QListWidget(&window);
    side->addItems({"案件", "快速丈量", "行程", "客戶", "下單資料庫", "設定", "說明"});
    side->setFixedWidth(230);
    layout->addWidget(side);
    auto *page = new QVBoxLayout();
    auto *bar = new QHBoxLayout();
    bar->addWidget(new QLineEdit(&window), 1);
    bar->addWidget(new QCheckBox(QStringLiteral("顯示已結案／取消"), &window));
    for (const char *text : {"清單", "看板", "工廠下單單…", "＋ 新增案件"})
        bar->addWidget(new QPushButton(QString::fromUtf8(text), &window));
    page->addLayout(bar);
    QStandardItemModel rows(0, 6);
    for (const QStringList &cells : plainRows(o).cells) {
        QList<QStandardItem *> row;
        for (const QString &cell : cells)
            row << new QStandardItem(cell);
        rows.appendRow(row);
    }
    auto *table = new QTableView(&window);
    table->setModel(&rows);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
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

// --- a quote as a PDF ---

namespace {

// What a document draws, as the paint engine sees it: text runs with their fonts and
// places, filled rectangles and pictures, in device pixels.
class RecordingEngine : public QPaintEngine {
public:
    struct Run {
        QPointF at;
        QString text;
        QFont font;
        QColor colour;
    };
    struct Fill {
        QRectF rect;
        QColor colour;
    };
    std::vector<Run> runs;
    std::vector<Fill> fills;
    std::vector<std::pair<QRectF, QImage>> images;

    RecordingEngine() : QPaintEngine(AllFeatures) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &s) override
    {
        if (s.state() & DirtyPen)
            m_pen = s.pen().color();
        if (s.state() & DirtyBrush)
            m_brush = s.brush().color();
        if (s.state() & DirtyTransform)
            m_transform = s.transform();
    }
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        runs.push_back({m_transform.map(p), item.text(), item.font(), m_pen});
    }
    void drawRects(const QRectF *rects, int n) override
    {
        for (int i = 0; i < n; ++i)
            fills.push_back({m_transform.mapRect(rects[i]), m_brush});
    }
    void drawPixmap(const QRectF &r, const QPixmap &pm, const QRectF &) override
    {
        images.emplace_back(m_transform.mapRect(r), pm.toImage());
    }
    void drawImage(const QRectF &r, const QImage &image, const QRectF &, Qt::ImageConversionFlags) override
    {
        images.emplace_back(m_transform.mapRect(r), image);
    }
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    Type type() const override { return User; }

private:
    QColor m_pen, m_brush;
    QTransform m_transform;
};

// A4 at 300 dpi, as the program's PDF writer is set.
class RecordingDevice : public QPaintDevice {
public:
    RecordingEngine engine;
    QPaintEngine *paintEngine() const override { return const_cast<RecordingEngine *>(&engine); }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return qRound(210 / 25.4 * 300);
        case PdmHeight: return qRound(297 / 25.4 * 300);
        case PdmWidthMM: return 210;
        case PdmHeightMM: return 297;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 300;
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        default: return 0;
        }
    }
};

ui::QuoteSheetData quoteData(Opened &o)
{
    const CaseEntry *entry = o.store.findCase(kCase);
    const CaseRecord &record = entry->record;
    return ui::quoteSheetData(o.store, record, record.quotes->front());
}

} // namespace

static void BM_ScreenQuotePdf(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    Opened &o = opened(count);
    if (!ready(state, o, count))
        return;
    const ui::QuoteSheetData data = quoteData(o);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("q.pdf"));
    for (auto _ : state) {
        const QString error = ui::writeQuotePdf(data, path);
        if (!error.isEmpty())
            state.SkipWithError("no PDF");
    }
    state.counters["bytes"] = static_cast<double>(QFileInfo(path).size());
}

static void BM_ScreenQuotePdfPlainQt(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    Opened &o = opened(count);
    if (!ready(state, o, count))
        return;
    const ui::QuoteSheetData data = quoteData(o);
    RecordingDevice recorded;
    {
        QPainter painter(&recorded);
        ui::QuoteDocument(data, &recorded).paintPage(painter, 0);
    }
    const RecordingEngine &drawn = recorded.engine;
    state.counters["runs"] = static_cast<double>(drawn.runs.size());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("q.pdf"));
    for (auto _ : state) {
        QPdfWriter writer(path);
        writer.setResolution(300);
        writer.setCreator(QStringLiteral("案務簿"));
        writer.setTitle(QStringLiteral("報價單 ") + qs(data.quote.number));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        QPainter painter(&writer);
        for (const auto &fill : drawn.fills)
            painter.fillRect(fill.rect, fill.colour);
        for (const auto &[rect, image] : drawn.images)
            painter.drawImage(rect, image);
        for (const auto &run : drawn.runs) {
            painter.setFont(run.font);
            painter.setPen(run.colour);
            painter.drawText(run.at, run.text);
        }
        painter.end();
    }
    state.counters["bytes"] = static_cast<double>(QFileInfo(path).size());
}

#define SCREEN_PAIR(name) \
    BENCHMARK(BM_Screen##name)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond); \
    BENCHMARK(BM_Screen##name##PlainQt)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)

SCREEN_PAIR(CaseEditorOpen);
SCREEN_PAIR(CaseEditorEveryTab);
SCREEN_PAIR(SettingsOpen);
SCREEN_PAIR(ListBoardSwitch);
SCREEN_PAIR(CaseListKeystroke);
SCREEN_PAIR(BoardKeystroke);
SCREEN_PAIR(Resize1px);
SCREEN_PAIR(QuotePdf);
