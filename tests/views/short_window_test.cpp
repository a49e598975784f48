// A window below the usual minimum (1366 × 768 at 150 % leaves about 895 × 472) and the
// smallest usual window with the largest text: every screen stays usable, and no text
// is cut while the row has room for it.
#include "model/record_codec.h"
#include "store/app_store.h"
#include "store/case_draft.h"
#include "support/app_fixture.h"
#include "views/case/case_detail_view.h"
#include "views/cases/case_table.h"
#include "views/customers/customer_list_view.h"
#include "views/folder/folder_banner.h"
#include "views/frame/app_shell.h"
#include "views/frame/main_frame.h"
#include "views/items/items_tab.h"
#include "views/quotes/quote_editor_dialog.h"
#include "views/quotes/quote_tab.h"
#include "views/schedule/schedule_view.h"
#include "views/kit/conflict_panel.h"
#include "views/kit/data_table.h"
#include "views/kit/elements.h"
#include "views/kit/modal_dialog.h"
#include "views/kit/theme.h"

#include <QApplication>
#include <QBuffer>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::AppFixture;

namespace {

// openDemoCase navigates to this id, so the demo data has to hold a case under it, with at least
// one item: the table tests assert that its items model has rows.
const QString kDemoCase = QStringLiteral("CVC-20260910-0001");
// In device-independent pixels: 1366 / 1.5 is about 910 and 768 / 1.5 is 512, so this size is what
// remains of such a screen for the window's content.
const QSize kLaptop150(895, 472);
const QSize kSmallest(960, 640);

// Labels a SCOPED_TRACE, so that a failure inside a loop over sizes names its row, for example
// "895x472 large".
std::string describe(QSize size, const char *scale)
{
    return std::to_string(size.width()) + "x" + std::to_string(size.height()) + " " + scale;
}

AppOptions demoOptions(const char *scale)
{
    AppOptions options;
    options.preview = options.demo = true;
    options.fontScale = QString::fromLatin1(scale);
    return options;
}

// The window as a screen with no room for the usual minimum leaves it (see placeWindow).
void fitWindow(MainWindow &window, QSize size)
{
    // Qt does not resize a widget below its minimum size, so the minimum has to give way first.
    // boundedTo takes the smaller of each dimension: a minimum of 960 × 640 asked to fit 895 × 472
    // becomes 895 × 472, while a larger request such as 1280 × 820 leaves it as it is.
    window.setMinimumSize(window.minimumSize().boundedTo(size));
    window.resize(size);
    // Layout and resize events are posted, not run at once. Without this the widgets would still
    // report their old geometry to whoever measures next.
    QCoreApplication::processEvents();
}

// An app on the demo data, already at the size under test. The window is fitted before start(), so
// what start() builds is laid out in the small window from the beginning, not shrunk into it
// afterwards.
struct Demo : AppFixture {
    Demo(QSize size, const char *scale) : AppFixture(demoOptions(scale))
    {
        fitWindow(window(), size);
        start();
        QCoreApplication::processEvents();
    }
    // Goes to the case the way navigation does, through the shell, then takes whatever page the
    // frame now shows. The cast gives null when that page is not a case view, so callers that use
    // the result assert it first.
    ui::CaseDetailView *openDemoCase(const QString &tab)
    {
        app->shell()->setView({ui::ViewKind::Case, kDemoCase});
        auto *view = qobject_cast<ui::CaseDetailView *>(app->shell()->mainFrame()->currentPage());
        if (view)
            view->showTab(tab);
        // The tab's content gets its final geometry here, so callers may measure as soon as they
        // have the view.
        QCoreApplication::processEvents();
        return view;
    }
};

// The widget's rectangle in the coordinates of `frame`, which must be one of its ancestors for
// mapTo to work. Nothing is clipped: a widget scrolled out of sight comes back with a position
// outside the frame, even a negative one, and that is what wholeIn tests for.
QRect shownIn(const QWidget *widget, const QWidget *frame)
{
    return QRect(widget->mapTo(frame, QPoint(0, 0)), widget->size());
}

// True when no edge of the widget lies outside the visible part of the area; half a button in view
// counts as not shown. Visibility is not considered, because a hidden widget still has a geometry,
// so loops that may meet hidden widgets filter them out themselves.
bool wholeIn(const QWidget *widget, const QAbstractScrollArea *area)
{
    return area->viewport()->rect().contains(shownIn(widget, area->viewport()));
}

// The width each column needs for its widest text in `font` (or `fixed`, for a column
// that draws something else).
struct Needs {
    int column;
    QFont font;
    // 0 means the column is measured from its texts. Any other value is taken as the whole width,
    // padding included, and the font is then not used.
    int fixed = 0;
};

// The header's own measure of its title, as the style draws it; 0 when it is hidden.
int titleNeed(const QTableView *table, int column)
{
    const QHeaderView *header = table->horizontalHeader();
    // An empty title or a hidden header asks for no width, so that column is judged by its cells
    // alone. Otherwise the size hint already holds the style's margins, and callers add no padding
    // to it.
    if (header->isHidden() || table->model()->headerData(column, Qt::Horizontal).toString().isEmpty())
        return 0;
    return header->sectionSizeHint(column);
}

// Where the table is wide enough for every column's widest text, none is cut; where it
// is not, the columns still end at the table's edge. Returns whether all fit.
bool checkColumns(const ui::DataTableView *table, const std::vector<Needs> &columns)
{
    // Two pixels more than the padding: a text's width in whole pixels is rounded.
    const int padding = 2 * ui::em(ui::kCellPadding) + 2;
    // Sums what each listed column wants, the larger of its widest cell and its title. With a
    // widest cell of 98 and a title of 110, the column adds 110 here but keeps 98 in `widest`.
    int needed = 0;
    int drawn = 0;
    // Cell widths without the titles, in the order of `columns`; the last loop pairs the two by
    // index.
    std::vector<int> widest;
    for (const Needs &n : columns) {
        // A fixed width skips the loop over the rows. A measured one starts at 0 and grows to the
        // longest text plus padding, so in an empty table the column needs no more than its title.
        int w = n.fixed;
        const QFontMetrics metrics(n.font);
        for (int row = 0; n.fixed == 0 && row < table->model()->rowCount(); ++row)
            w = std::max(w, metrics.horizontalAdvance(table->model()->index(row, n.column).data().toString()) + padding);
        widest.push_back(w);
        needed += std::max(w, titleNeed(table, n.column)); // titles have their room first
    }
    // Goes through the model's columns, not the listed ones, so a visible column missing from
    // `columns` still counts towards the drawn width.
    for (int c = 0; c < table->model()->columnCount(); ++c)
        drawn += table->isColumnHidden(c) ? 0 : table->columnWidth(c);
    // Checked before the early return, since it must hold in both cases: however short of room the
    // table is, its columns may not run past the viewport and force sideways scrolling.
    EXPECT_LE(drawn, table->viewport()->width());
    // With needs of 300, 400 and 300 in a viewport of 900, some text has to be cut, so the widths
    // of single columns prove nothing and are not checked. The caller compares the result with
    // what it expects for that window.
    if (needed > table->viewport()->width())
        return false;
    for (size_t i = 0; i < columns.size(); ++i)
        EXPECT_GE(table->columnWidth(columns[i].column), widest[i])
            << "column " << table->model()->headerData(columns[i].column, Qt::Horizontal).toString().toStdString()
;
    return true;
}

} // namespace

// Counts the entries that lie whole inside the scroll area without scrolling, then gives each one
// the focus in turn and expects it to come into view.
TEST(ShortWindow, EveryNavigationEntryIsReachable)
{
    struct Row { QSize size; const char *scale; bool allShownAtOnce; };
    // The last row joins the shortest window with the largest text. It is the one where the
    // entries must not all fit, so there the focus part has real scrolling to prove.
    const Row rows[] = {{kLaptop150, "large", true}, {kSmallest, "xlarge", true}, {kLaptop150, "xlarge", false}};
    for (const Row &r : rows) {
        SCOPED_TRACE(describe(r.size, r.scale));
        Demo f(r.size, r.scale);
        auto *nav = f.find<QScrollArea>("navScroll");
        ASSERT_NE(nav, nullptr);
        // The navigation ends inside the window, not below its edge.
        EXPECT_LE(shownIn(nav, &f.window()).bottom(), f.window().height());
        const QStringList labels = f.app->shell()->mainFrame()->navigationLabels();
        // The count below is compared with this number, so one label must stand for one button
        // that is not hidden.
        ASSERT_EQ(labels.size(), 7);
        EXPECT_EQ(labels.back(), QStringLiteral("說明"));
        int shownAtOnce = 0;
        for (QPushButton *entry : nav->widget()->findChildren<QPushButton *>()) {
            if (entry->isHidden())
                continue;
            shownAtOnce += wholeIn(entry, nav) ? 1 : 0;
        }
        // Compares two booleans, so the test fails in both directions: when an entry is cut where
        // all should fit, and also when all fit where scrolling was expected.
        EXPECT_EQ(shownAtOnce == labels.size(), r.allShownAtOnce) << shownAtOnce;
        // From the keyboard each one scrolls into sight.
        for (QPushButton *entry : nav->widget()->findChildren<QPushButton *>()) {
            if (entry->isHidden())
                continue;
            // The reason is the one Qt gives for the Tab key, so the entry sees the same focus
            // event as from the keyboard. The scroll position is carried over from one entry to
            // the next, as it is for someone tabbing through, and events are processed before the
            // entry is measured.
            entry->setFocus(Qt::TabFocusReason);
            QCoreApplication::processEvents();
            EXPECT_TRUE(wholeIn(entry, nav)) << entry->text().toStdString();
        }
    }
}

// Measures the same window twice: at the laptop size both scroll bars must have an empty range,
// and at 480 × 200 the content must refuse to shrink further and become scrollable instead.
TEST(ShortWindow, BelowTheContentsMinimumTheWindowScrolls)
{
    Demo f(kLaptop150, "large");
    f.openDemoCase(QStringLiteral("基本資料"));
    auto *scroll = f.find<QScrollArea>("windowScroll");
    ASSERT_NE(scroll, nullptr);
    QWidget *content = scroll->widget();
    // At 895 × 472 the screens fit: nothing to scroll.
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    // Far smaller, the content keeps the least it needs and scrolls to the rest.
    fitWindow(f.window(), QSize(480, 200));
    const QSize least = content->minimumSizeHint();
    // A guard for the checks below: if the content could live with 200 pixels of height, there
    // would be nothing to scroll and they would say nothing about scrolling.
    ASSERT_GT(least.height(), 200);
    EXPECT_GE(content->height(), least.height());
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    auto *save = f.find<QPushButton>("saveCase");
    ASSERT_NE(save, nullptr);
    // Scrolls by code rather than by input. What is proved is that the save button can be brought
    // whole into view, not that it is there at first.
    scroll->ensureWidgetVisible(save);
    QCoreApplication::processEvents();
    EXPECT_TRUE(wholeIn(save, scroll));
}

// Opens a new quote, adds more lines than must be visible, scrolls the first to the top of the
// body and counts the lines whose fields are all whole in the viewport.
TEST(ShortWindow, TheQuoteEditorShowsFiveLinesBetweenItsHeaderAndFooter)
{
    struct Row { QSize size; const char *scale; };
    const Row rows[] = {{kLaptop150, "large"}, {kLaptop150, "xlarge"}, {kSmallest, "xlarge"}};
    for (const Row &r : rows) {
        SCOPED_TRACE(describe(r.size, r.scale));
        Demo f(r.size, r.scale);
        ui::CaseDetailView *view = f.openDemoCase(QStringLiteral("報價"));
        ASSERT_NE(view, nullptr);
        auto *quotes = view->findChild<ui::QuoteTab *>();
        ASSERT_NE(quotes, nullptr);
        // Has to come before editor(): this call opens the dialog that editor() then returns.
        quotes->newQuote();
        ui::QuoteEditorDialog *editor = quotes->editor();
        ASSERT_NE(editor, nullptr);
        QCoreApplication::processEvents();
        auto *panel = editor->findChild<QWidget *>(QStringLiteral("modalPanel"));
        // Found by type alone, so this is the first scroll area that findChild meets in the
        // dialog. Another QScrollArea in there could be taken for the body and change what is
        // measured.
        auto *body = editor->findChild<QScrollArea *>();
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(body, nullptr);
        EXPECT_TRUE(f.window().rect().contains(shownIn(panel, &f.window())));
        // Seven more than a new quote starts with, so there are more lines than the five asked for
        // and a count of five cannot fail merely for want of lines.
        for (int n = 0; n < 7; ++n)
            editor->addLine();
        QCoreApplication::processEvents();
        // The lines scrolled to the top of the body: every field of a line counts, or
        // the line is not shown.
        auto *linesBox = editor->findChild<QWidget *>(QStringLiteral("quoteLines"));
        ASSERT_NE(linesBox, nullptr);
        // The top of the lines box within the scrolled widget is the scroll value that puts it at
        // the top of the viewport. If the content is too short for that, the scroll bar stops at
        // its maximum.
        body->verticalScrollBar()->setValue(linesBox->mapTo(body->widget(), QPoint(0, 0)).y());
        QCoreApplication::processEvents();
        const char *perLine[] = {"lineName", "lineUnit", "lineQuantity", "linePrice", "removeQuoteLine"};
        int shown = 0;
        // Lines come from the edited quote, not from the widgets. A line without a matching field
        // therefore counts as not shown instead of dropping out of the count.
        for (const QuoteLine &line : editor->edited().items) {
            bool whole = true;
            for (const char *name : perLine) {
                QWidget *field = nullptr;
                // The fields of all lines share their object names, so the lineId property tells
                // them apart. With no match `field` stays null, and the check below stops there
                // before using it.
                for (QWidget *w : linesBox->findChildren<QWidget *>(QString::fromLatin1(name)))
                    if (w->property("lineId").toString() == QString::fromStdString(line.id))
                        field = w;
                whole = whole && field && field->isVisible() && wholeIn(field, body);
            }
            shown += whole ? 1 : 0;
        }
        // At least five, not exactly five: a taller body may show more. The message gives the
        // height that was available, which is the first thing to know when this fails.
        EXPECT_GE(shown, 5) << body->viewport()->height() << " px between header and footer";
        auto *save = editor->findChild<QPushButton *>(QStringLiteral("saveQuote"));
        ASSERT_NE(save, nullptr);
        EXPECT_TRUE(f.window().rect().contains(shownIn(save, &f.window())));
    }
}

namespace {

// A case with unsaved edits in `fields` fields, saved meanwhile by another computer with
// other values in the same fields.
struct Conflicting : AppFixture {
    // Set at the end of the constructor, once the case exists and is open. Tests assert it before
    // use.
    ui::CaseDetailView *view = nullptr;
    // The options are built in a lambda because the base class needs them before the body runs. It
    // reads only the `scale` parameter, never a member, as none is initialised yet at that point.
    Conflicting(QSize size, const char *scale) : AppFixture([&] {
        AppOptions options;
        options.fontScale = QString::fromLatin1(scale);
        return options;
    }())
    {
        fitWindow(window(), size);
        initialize();
        const Customer c = addCustomer("王小明", "0912-345-678");
        addCase("CVC-1", c.id, "客廳窗簾");
        view = openCase("CVC-1", QStringLiteral("基本資料"));
        QCoreApplication::processEvents();
    }
    // The first `fields` of six fields changed here and there.
    void changeOnBothSides(int fields)
    {
        // Puts the name of the side before each text, so the two sides never end up equal: the
        // first field becomes "這台的案名…" here and "另一台的案名…" there. The fifth text is empty, which
        // leaves the bare side name as the assignee.
        const auto edit = [fields](CaseRecord &r, const char *who) {
            const std::string w(who);
            // Runs parallel to `what`: the same index picks the field and its text. `fields` may
            // therefore be 6 at most, and a new field needs an entry in both arrays.
            std::string *changed[] = {&r.title, &r.address, &r.nextAction, &r.internalNote, &r.assignedTo, &r.factoryName};
            const char *what[] = {"的案名，比較長一點好看出被切掉", "新北市新店區中央路二段一百號十二樓", "的下一步",
                                  "的備註", "", "工廠"};
            for (int i = 0; i < fields; ++i)
                *changed[i] = w + what[i];
        };
        // The order makes the conflict. The draft is changed but not saved, then the stored record
        // is loaded and changed as the other computer, and the view saves last, from a draft begun
        // before that.
        view->draft()->patch([&](CaseRecord &r) { edit(r, "這台"); });
        CaseRecord theirs = repo.loadCase("CVC-1")->record;
        edit(theirs, "另一台");
        // Passes the updatedAt this record was loaded with, so the other computer's write builds
        // on the version now stored. The open view still holds the one before it.
        repo.saveCase(theirs, "", theirs.updatedAt);
        view->save(); // refused: the other save is taken in, both sides' fields named
        QCoreApplication::processEvents();
    }
};

} // namespace

// Creates real conflicts of different sizes and checks the strip folded, opened and folded again,
// each time against a share of the window's height.
TEST(ShortWindow, TheTwoComputerStripTakesAtMostAQuarterOfTheHeight)
{
    struct Row { QSize size; const char *scale; int fields; bool folded; };
    // Folding follows the room, not just the number of fields: a single conflict folds in the
    // short window, two stay open at 1280 × 820 with normal text, and six fold there with large
    // text.
    const Row rows[] = {{kLaptop150, "large", 6, true},
                        {kSmallest, "xlarge", 6, true},
                        {kLaptop150, "large", 1, true},
                        {QSize(1280, 820), "normal", 2, false},
                        {QSize(1280, 820), "large", 6, true}};
    for (const Row &r : rows) {
        SCOPED_TRACE(describe(r.size, r.scale) + " " + std::to_string(r.fields) + " fields");
        Conflicting f(r.size, r.scale);
        ASSERT_NE(f.view, nullptr);
        f.changeOnBothSides(r.fields);
        auto *strip = f.view->findChild<QFrame *>(QStringLiteral("caseOutdated"));
        auto *panel = f.view->findChild<ui::ConflictPanel *>();
        ASSERT_NE(strip, nullptr);
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(strip->isVisible());
        // Each field changed on both sides must give one row. Without this a strip that lost some
        // conflicts could pass the height check for the wrong reason.
        ASSERT_EQ(panel->rowCount(), r.fields);
        EXPECT_EQ(panel->folded(), r.folded);
        // Whole-number division: 472 allows 118 pixels, 640 allows 160 and 820 allows 205.
        EXPECT_LE(strip->height(), f.window().height() / 4);
        auto *unfold = panel->findChild<QPushButton *>(QStringLiteral("unfoldConflicts"));
        ASSERT_NE(unfold, nullptr);
        auto *take = panel->findChild<QPushButton *>(QStringLiteral("takeTheirs"));
        ASSERT_NE(take, nullptr);
        // An open strip has its choices in view and offers nothing to unfold, so the rest of the
        // loop, which is about opening it, does not apply.
        if (!r.folded) {
            EXPECT_FALSE(unfold->isVisible());
            EXPECT_TRUE(take->isVisible());
            continue;
        }
        auto *summary = panel->findChild<ui::ElidedLabel *>(QStringLiteral("conflictSummary"));
        ASSERT_NE(summary, nullptr);
        EXPECT_TRUE(summary->isVisible());
        // Checked on the full text, because the label may show it elided. With six conflicts it
        // must contain "6 個欄位".
        EXPECT_TRUE(summary->fullText().contains(QStringLiteral("%1 個欄位").arg(r.fields)));
        EXPECT_EQ(summary->toolTip(), summary->fullText());
        EXPECT_FALSE(take->isVisible());
        // Opened on request: the rows scroll inside it, the tab's content keeps its room.
        QTest::mouseClick(unfold, Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_TRUE(take->isVisible());
        // Opened by hand the strip may take a third instead of a quarter, 157 pixels of 472, and
        // the tab's content below must still keep a quarter.
        EXPECT_LE(strip->height(), f.window().height() / 3);
        auto *content = f.view->findChild<QScrollArea *>(QStringLiteral("tabContent"));
        ASSERT_NE(content, nullptr);
        EXPECT_GE(content->viewport()->height(), f.window().height() / 4);
        // The same button folds the strip again, so opening it is not a one-way step.
        QTest::mouseClick(unfold, Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_TRUE(panel->folded());
    }
}

// Sets up one conflict in the address, with a short value here and a long one there, and compares
// what each label shows with its full text.
TEST(ShortWindow, TheStripsTwoValuesShareTheWidthByTheirLength)
{
    // One short value beside a long one: the long one takes the room the short one leaves,
    // and where even that is too little, only the long one is cut.
    struct Row { QSize size; const char *scale; const char *theirs; bool theirsWhole; };
    // The second row has both a narrower window and a longer text, so that even with the room left
    // over by the short value the long one cannot be whole.
    const Row rows[] = {
        {QSize(1280, 820), "large", "新北市新店區中央路二段一百號十二樓之三（管理室代收）", true},
        {kLaptop150, "large", "新北市新店區中央路二段一百號十二樓之三（管理室代收，平日下午兩點後才有人在）", false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(describe(r.size, r.scale));
        Conflicting f(r.size, r.scale);
        ASSERT_NE(f.view, nullptr);
        f.view->draft()->patch([](CaseRecord &c) { c.address = "新店區中央路"; });
        CaseRecord theirs = f.repo.loadCase("CVC-1")->record;
        theirs.address = r.theirs;
        f.repo.saveCase(theirs, "", theirs.updatedAt);
        f.view->save();
        QCoreApplication::processEvents();
        auto *panel = f.view->findChild<ui::ConflictPanel *>();
        ASSERT_NE(panel, nullptr);
        ASSERT_EQ(panel->rowCount(), 1);
        // Whether the strip starts folded depends on the window. Both rows need it open, since the
        // labels have to be visible and laid out before their widths mean anything.
        if (panel->folded()) {
            QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("unfoldConflicts")), Qt::LeftButton);
            QCoreApplication::processEvents();
        }
        auto *mine = panel->findChild<ui::ElidedLabel *>(QStringLiteral("conflictMine"));
        auto *other = panel->findChild<ui::ElidedLabel *>(QStringLiteral("conflictTheirs"));
        ASSERT_NE(mine, nullptr);
        ASSERT_NE(other, nullptr);
        ASSERT_TRUE(other->isVisible());
        EXPECT_EQ(mine->text(), mine->fullText());
        // Looks at the pixels as well as the text: a label could hold its full text, unelided, and
        // still be too narrow to draw it.
        EXPECT_GE(mine->contentsRect().width(), mine->fontMetrics().horizontalAdvance(mine->fullText()));
        // Holds in both directions, so in the narrow window the test also fails if the long value
        // is reported whole.
        EXPECT_EQ(other->text() == other->fullText(), r.theirsWhole) << other->text().toStdString();
        // Cut or not, the whole value is on hover and read out.
        EXPECT_EQ(other->toolTip(), other->fullText());
        // Asks for the value within the name rather than for equality, so the name may carry other
        // words beside it.
        EXPECT_TRUE(other->accessibleName().contains(QString::fromUtf8(r.theirs)));
    }
}

// Checks the items table and the customer table of one running app, each against its own
// expectation of whether all texts fit in that window.
TEST(ShortWindow, TableColumnsShareTheWidthByTheirTexts)
{
    // fits: whether the window leaves room for every text of the demo's tables.
    struct Row { QSize size; const char *scale; bool itemsFit; bool customersFit; };
    const Row rows[] = {{kSmallest, "xlarge", false, false},
                        {kLaptop150, "large", false, false},
                        {kSmallest, "normal", true, false}, // the titles take their room too
                        {QSize(1280, 820), "xlarge", true, true}};
    for (const Row &r : rows) {
        SCOPED_TRACE(describe(r.size, r.scale));
        Demo f(r.size, r.scale);
        ui::CaseDetailView *view = f.openDemoCase(QStringLiteral("項目"));
        ASSERT_NE(view, nullptr);
        auto *items = view->findChild<ui::ItemsTable *>();
        ASSERT_NE(items, nullptr);
        ASSERT_GT(items->model()->rowCount(), 0);
        // These fonts repeat the sizes the cells are drawn in, derived from the table's own font
        // so that they follow the text scale. If the drawing changes its factor, this has to
        // change too, or the needs are measured in the wrong font.
        const QFont cell = ui::scaledFont(items->font(), 0.875);
        const QFont code = ui::scaledFont(items->font(), 0.8, false, true);
        using M = ui::ItemsModel;
        // The column of the action buttons has no text to measure, so its entry below gives the
        // table's own width for it as `fixed`.
        const int actions = items->actionColumn();
        EXPECT_EQ(checkColumns(items, {{M::Code, code}, {M::RoomName, cell}, {M::WindowType, cell},
                                       {M::CurtainType, cell}, {M::Size, cell}, {M::Quantity, cell},
                                       {M::Photos, cell}, {actions, cell, items->actionColumnWidth()}}),
                  r.itemsFit);
        // Both actions whole inside the table, whatever the texts beside them give up.
        for (int row = 0; row < items->model()->rowCount(); ++row) {
            // visualRect answers in viewport coordinates, so the button rectangles derived from it
            // can be compared with the viewport directly. The comparison covers height as well as
            // width: each row has to lie in view without scrolling.
            const QRect cellRect = items->visualRect(items->model()->index(row, actions));
            for (int a = 0; a < 2; ++a)
                EXPECT_TRUE(items->viewport()->rect().contains(items->actionRect(cellRect, a))) << row << " " << a;
        }

        f.app->shell()->setView({ui::ViewKind::Customers, {}});
        QCoreApplication::processEvents();
        auto *customers = f.find<ui::DataTableView>("customerTable");
        ASSERT_NE(customers, nullptr);
        using C = ui::CustomerTableModel;
        const QFont text = ui::scaledFont(customers->font(), 0.875);
        // The edit column is given its current width as its need. It takes its share of the sum
        // that way, while its own check compares the width with itself.
        EXPECT_EQ(checkColumns(customers, {{C::Name, ui::scaledFont(customers->font(), 0.875, true)},
                                           {C::Phone, text}, {C::Line, text}, {C::Address, text},
                                           {C::Cases, text, ui::em(7)}, // its chips wrap
                                           {C::Created, ui::scaledFont(customers->font(), 0.75)},
                                           {C::Edit, text, customers->columnWidth(C::Edit)}}),
                  r.customersFit);

    }
}

namespace {

// What a column's content needs whole: the widest of its cells, each cell the widest of
// its lines in the fonts the delegate draws them with (or `fixed`, for chips or buttons).
struct Content {
    int column;
    // Each pair is one line of text in the cell, measured in its own font from its own role. Left
    // empty where `fixed` is given.
    std::vector<std::pair<QFont, int>> lines; // font and role
    int fixed = 0;
    int extra = 0; // drawn beside the text (a badge's padding)
    bool keepsValue = false; // a value read whole or not at all (a size, a count, a date)
};

// Returns `fixed` untouched, as it already is a whole width. Otherwise the widest line over all
// rows gets the extra, the padding of both sides and two pixels for rounding; an empty model
// yields just that addition.
int cellsNeed(const QAbstractItemModel *model, const Content &c)
{
    if (c.fixed)
        return c.fixed;
    int widest = 0;
    for (int row = 0; row < model->rowCount(); ++row)
        for (const auto &[font, role] : c.lines)
            widest = std::max(widest, QFontMetrics(font).horizontalAdvance(model->index(row, c.column).data(role).toString()));
    return widest + c.extra + 2 * ui::em(ui::kCellPadding) + 2;
}

// No title is cut, and no cell is cut while another column has room beyond its own
// widest text (a pixel or two of rounding aside). Returns whether a cell was cut.
bool checkFair(const QTableView *table, const std::vector<Content> &columns)
{
    // Both lists follow the order of `columns`. `cells` decides whether a value is cut; `needs`
    // also counts the title and decides whether a column has room to spare.
    std::vector<int> cells;
    std::vector<int> needs;
    for (const Content &c : columns) {
        cells.push_back(cellsNeed(table->model(), c));
        needs.push_back(std::max(cells.back(), titleNeed(table, c.column)));
    }
    int drawn = 0;
    for (int c = 0; c < table->model()->columnCount(); ++c)
        drawn += table->isColumnHidden(c) ? 0 : table->columnWidth(c);
    EXPECT_LE(drawn, table->viewport()->width());
    bool cut = false;
    // Titles whole wherever the table has room for them beside the values that stay whole.
    long titleRoom = 0;
    // The least each column should have before any title is cut. The condition reads as
    // (keepsValue or fixed) ? cell width : 0. With a title of 60, a free text of 200 adds 60,
    // since it may be shortened, while a date of 90 adds 90.
    for (size_t i = 0; i < columns.size(); ++i)
        if (!table->isColumnHidden(columns[i].column))
            titleRoom += std::max(titleNeed(table, columns[i].column), columns[i].keepsValue || columns[i].fixed ? cells[i] : 0);
    for (size_t i = 0; i < columns.size(); ++i) {
        const int column = columns[i].column;
        if (table->isColumnHidden(column))
            continue;
        const std::string name = table->model()->headerData(column, Qt::Horizontal).toString().toStdString();
        // A cut title is accepted only when those least widths together exceed the viewport. Even
        // then no column may hold more than its own least width plus two pixels, or the title
        // could have had that room.
        if (table->columnWidth(column) < titleNeed(table, column)) {
            EXPECT_GT(titleRoom, table->viewport()->width()) << "title of " << name << " cut while there is room";
            // Short even of that, no column keeps more than its title or its whole value.
            for (size_t j = 0; j < columns.size(); ++j) {
                if (!table->isColumnHidden(columns[j].column)) {
                    EXPECT_LE(table->columnWidth(columns[j].column),
                              std::max(titleNeed(table, columns[j].column),
                                       columns[j].keepsValue || columns[j].fixed ? cells[j] : 0) + 2)
                        << "title of " << name << " cut while column " << columns[j].column << " has room";
                }
            }
        }
        // Wide enough for its widest cell, so nothing in this column is cut and the others owe it
        // nothing.
        if (table->columnWidth(column) >= cells[i])
            continue;
        cut = true;
        // Say this column has 120 of the 150 it needs. Another one 180 wide that needs 175 passes,
        // being within the two pixels; at 178 it would fail, because the surplus belongs to the
        // cut column.
        for (size_t j = 0; j < columns.size(); ++j) {
            if (j != i && !table->isColumnHidden(columns[j].column)) {
                EXPECT_LE(table->columnWidth(columns[j].column), needs[j] + 2)
                    << "column " << column << " (" << name << ") cut to " << table->columnWidth(column) << " of "
                    << cells[i] << " while column " << columns[j].column << " has room beyond its text";
            }
        }
    }
    return cut;
}

} // namespace

// Runs checkFair over the four kinds of table in one app per window size. Unlike the test above it
// does not say which windows fit, only that any shortage is shared fairly.
TEST(ShortWindow, NoTextIsCutWhileAnotherColumnHasRoom)
{
    struct Row { QSize size; const char *scale; };
    const Row rows[] = {{kLaptop150, "large"}, {kLaptop150, "xlarge"}, {kSmallest, "xlarge"}};
    for (const Row &r : rows) {
        SCOPED_TRACE(describe(r.size, r.scale));
        Demo f(r.size, r.scale);
        // The badge is measured in the weight it is drawn with. Measured in the normal weight, its
        // text would come out narrower than it is, and a cut badge could pass.
        QFont badge = ui::scaledFont(f.window().font(), 0.75);
        badge.setWeight(QFont::DemiBold);
        const int badgePadding = 2 * ui::em(0.5);

        // The case list: two lines under 客戶／案名.
        auto *cases = f.find<ui::CaseTableView>("caseTable");
        ASSERT_NE(cases, nullptr);
        ASSERT_GT(cases->model()->rowCount(), 0);
        {
            SCOPED_TRACE("case list");
            using M = ui::CaseTableModel;
            const QFont font = cases->font();
            // The values after the lines are fixed, extra and keepsValue, in that order. Number,
            // stage and date are read whole or not at all, so they count in full when room for the
            // titles is worked out; names and next steps may be shortened.
            checkFair(cases, {{M::Number, {{ui::scaledFont(font, 0.8, false, true), Qt::DisplayRole}}, 0, 0, true},
                              {M::CustomerTitle, {{ui::scaledFont(font, 1, true), Qt::DisplayRole},
                                                  {ui::scaledFont(font, 0.8), M::SecondLineRole}}},
                              {M::Stage, {{badge, Qt::DisplayRole}}, 0, badgePadding, true},
                              {M::Assignee, {{ui::scaledFont(font, 0.875), Qt::DisplayRole}}},
                              {M::Next, {{ui::scaledFont(font, 0.875), Qt::DisplayRole}}},
                              {M::Updated, {{ui::scaledFont(font, 0.8), Qt::DisplayRole}}, 0, 0, true}});
            // Both lines of a case whole on hover, cut or not.
            const QModelIndex first = cases->model()->index(0, M::CustomerTitle);
            EXPECT_TRUE(first.data(Qt::ToolTipRole).toString().contains(first.data(M::SecondLineRole).toString()));
            EXPECT_TRUE(first.data(Qt::AccessibleTextRole).toString().contains(first.data(M::SecondLineRole).toString()));
        }

        // The windows table of the demo case.
        ui::CaseDetailView *view = f.openDemoCase(QStringLiteral("項目"));
        ASSERT_NE(view, nullptr);
        auto *items = view->findChild<ui::ItemsTable *>();
        ASSERT_NE(items, nullptr);
        ASSERT_GT(items->model()->rowCount(), 0);
        {
            SCOPED_TRACE("windows table");
            using M = ui::ItemsModel;
            const QFont cell = ui::scaledFont(items->font(), 0.875);
            const std::pair<QFont, int> text{cell, Qt::DisplayRole};
            checkFair(items, {{M::Code, {{ui::scaledFont(items->font(), 0.8, false, true), Qt::DisplayRole}}, 0, 0, true},
                              {M::RoomName, {text}}, {M::WindowType, {text}}, {M::CurtainType, {text}},
                              {M::Size, {text}, 0, 0, true}, {M::Quantity, {text}, 0, 0, true},
                              {M::Photos, {text}, 0, 0, true},
                              {items->actionColumn(), {}, items->actionColumnWidth()}});
        }

        f.app->shell()->setView({ui::ViewKind::Customers, {}});
        QCoreApplication::processEvents();
        auto *customers = f.find<ui::DataTableView>("customerTable");
        ASSERT_NE(customers, nullptr);
        ASSERT_GT(customers->model()->rowCount(), 0);
        {
            SCOPED_TRACE("customer list");
            using C = ui::CustomerTableModel;
            const std::pair<QFont, int> text{ui::scaledFont(customers->font(), 0.875), Qt::DisplayRole};
            checkFair(customers, {{C::Name, {{ui::scaledFont(customers->font(), 0.875, true), Qt::DisplayRole}}},
                                  {C::Phone, {text}, 0, 0, true}, {C::Line, {text}}, {C::Address, {text}},
                                  {C::Cases, {}, ui::em(7)}, // its chips wrap
                                  {C::Created, {{ui::scaledFont(customers->font(), 0.75), Qt::DisplayRole}}, 0, 0, true},
                                  {C::Edit, {}, customers->columnWidth(C::Edit)}});
        }

        f.app->shell()->setView({ui::ViewKind::Schedule, {}});
        QCoreApplication::processEvents();
        int schedules = 0;
        // The page can hold more than one schedule table. Hidden and empty ones are passed over,
        // as they have no widths or texts worth judging, and the count afterwards makes sure at
        // least one was really checked.
        for (const ui::ScheduleTable *table : f.app->shell()->mainFrame()->currentPage()->findChildren<ui::ScheduleTable *>()) {
            if (!table->isVisible() || table->model()->rowCount() == 0)
                continue;
            SCOPED_TRACE("schedule");
            ++schedules;
            using S = ui::ScheduleModel;
            const QFont font = table->font();
            const std::pair<QFont, int> second{ui::scaledFont(font, 0.8), S::SecondLineRole};
            // Date and case cells have two lines in different fonts and roles, and the wider line
            // sets the need. The calendar column holds buttons and has no lines to measure.
            checkFair(table, {{S::Date, {{ui::scaledFont(font, 0.9, true), Qt::DisplayRole}, second}},
                              {S::Kind, {{badge, Qt::DisplayRole}}, 0, badgePadding, true},
                              {S::Case, {{ui::scaledFont(font, 0.95, true), Qt::DisplayRole}, second}},
                              {S::Calendar, {}, table->actionColumnWidth()}});
        }
        EXPECT_GT(schedules, 0) << "the demo has appointments to show";
    }
}

// Writes four appointments with known times, opens the schedule and requires the three ordinary
// times to fit whole, while the long note may be cut as long as hover and accessible text carry
// it.
TEST(ShortWindow, TheScheduleShowsWholeTimesAndTheRestOnHover)
{
    // The times people write, and a note too long for any column.
    const char *const long_note = "下午 2:00-4:00，先打電話給管理室，車停在地下二樓訪客車位，帶梯子";
    struct Row { QSize size; const char *scale; };
    const Row rows[] = {{kSmallest, "xlarge"}, {kLaptop150, "large"}};
    for (const Row &r : rows) {
        SCOPED_TRACE(describe(r.size, r.scale));
        AppFixture f([&] {
            AppOptions options;
            options.fontScale = QString::fromLatin1(r.scale);
            return options;
        }());
        fitWindow(f.window(), r.size);
        f.initialize();
        const Customer c = f.addCustomer("王小明");
        const char *const times[] = {"下午 2:00-4:00", "上午 9:00–12:00", "2:00 PM", long_note};
        int n = 0;
        for (const char *time : times) {
            // n is raised here and used again for the day of the installation, so each case has
            // its own id and its own day. The day is written with a fixed leading zero, which
            // works for fewer than ten times.
            const std::string id = "CVC-" + std::to_string(++n);
            CaseRecord record = makeCaseRecord({.id = id, .customerId = c.id, .title = "客廳窗簾", .address = "新北市新店區中央路二段一百號"},
                                               "2026-09-01T00:00:00.000Z");
            record.status = "installation-scheduled";
            record.installationDate = "2026-10-0" + std::to_string(n);
            record.installationStatus = "scheduled";
            record.installationTime = time;
            // There is no earlier version of these records to build on, hence nullopt where the
            // other tests pass an updatedAt.
            f.repo.saveCase(record, "", std::nullopt, "2026-09-10T00:00:00.000Z");
        }
        // Opened after the records are written, so the schedule has them from the start.
        f.open();
        f.app->shell()->setView({ui::ViewKind::Schedule, {}});
        QCoreApplication::processEvents();
        const auto tables = f.app->shell()->mainFrame()->currentPage()->findChildren<ui::ScheduleTable *>();
        QStringList seen;
        for (const ui::ScheduleTable *table : tables) {
            if (!table->isVisible())
                continue;
            const QFontMetrics second(ui::scaledFont(table->font(), 0.8));
            const int padding = 2 * ui::em(ui::kCellPadding);
            for (int row = 0; row < table->model()->rowCount(); ++row) {
                const QModelIndex date = table->model()->index(row, ui::ScheduleModel::Date);
                const QString time = date.data(ui::ScheduleModel::SecondLineRole).toString();
                seen << time;
                EXPECT_TRUE(date.data(Qt::ToolTipRole).toString().contains(time));
                EXPECT_TRUE(date.data(Qt::AccessibleTextRole).toString().contains(time));
                // The tooltip and the accessible text were checked above for this note too; only
                // the width check is left out for it.
                if (time == QString::fromUtf8(long_note))
                    continue; // cut, and whole on hover
                EXPECT_GE(table->columnWidth(ui::ScheduleModel::Date), second.horizontalAdvance(time) + padding)
                    << time.toStdString();
            }
            // The case beside them keeps room to be read.
            EXPECT_GE(table->columnWidth(ui::ScheduleModel::Case), ui::em(10));
        }
        // The width checks run inside loops and would pass unnoticed over no rows at all. Four
        // times seen shows that the appointments reached a visible table.
        EXPECT_EQ(seen.size(), 4);
    }
}

// Stores a plain picture of a given shape as the logo and compares the proportions of what the
// navigation shows with those of the original.
TEST(ShortWindow, TheLogoKeepsItsShape)
{
    struct Row { QSize logo; };
    // One wide, one tall and one square, with ratios of 1.5, 0.4 and 1, so that both the width and
    // the height are the limiting side once.
    const Row rows[] = {{{600, 400}}, {{200, 500}}, {{300, 300}}};
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.logo.width()) + "x" + std::to_string(r.logo.height()));
        AppFixture f;
        Settings s = f.initialize();
        QImage image(r.logo, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QByteArray png;
        QBuffer buffer(&png);
        // The buffer has to be open for writing before the image is encoded into it. It fills
        // `png`, which then goes into the data folder under the name the settings refer to.
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        f.data.write(QStringLiteral("logo.png"), png);
        s.logoPath = "logo.png";
        // Settings and file are both in place before open(), so the app finds the logo as it would
        // on an ordinary start.
        f.repo.saveSettings(s);
        f.open();
        QCoreApplication::processEvents();
        auto *logo = f.find<QLabel>("navLogo");
        ASSERT_NE(logo, nullptr);
        ASSERT_TRUE(logo->isVisible());
        const QPixmap shown = logo->pixmap();
        ASSERT_FALSE(shown.isNull());
        // Divides out the device pixel ratio. On a scaled screen the pixmap has more pixels than
        // the label has units, and the comparisons with the label's size would be wrong without
        // this.
        const QSizeF drawn = shown.deviceIndependentSize();
        // The tolerance covers rounding to whole pixels: 600 × 400 drawn 40 wide is 27 high, not
        // 26.67, which gives 1.48 instead of 1.5.
        EXPECT_NEAR(drawn.width() / drawn.height(), double(r.logo.width()) / r.logo.height(), 0.05);
        EXPECT_LE(drawn.width(), logo->width());
        EXPECT_LE(drawn.height(), logo->height());
        EXPECT_GE(std::max(drawn.width(), drawn.height()), logo->width() - 1); // as large as its square allows
    }
}

namespace {

// A folder where a cloud drive left a conflict copy of each of `count` cases.
struct ManyCopies : AppFixture {
    ManyCopies(QSize size, const char *scale, int count) : AppFixture([&] {
        AppOptions options;
        options.fontScale = QString::fromLatin1(scale);
        return options;
    }())
    {
        fitWindow(window(), size);
        initialize();
        const Customer c = addCustomer("王小明");
        for (int i = 1; i <= count; ++i) {
            // Pads the number to four digits, 4 to "0004" and 10 to "0010", which holds up to 99
            // cases.
            const std::string id = "CVC-20260910-" + std::string(i < 10 ? "000" : "00") + std::to_string(i);
            addCase(id.c_str(), c.id, "窗簾");
            // Has to spell the folder of the case exactly, id and customer name included, since
            // the copy must land beside that case's own file.
            const QString folder = QStringLiteral("cases/%1_王小明/").arg(QString::fromStdString(id));
            // Starts from the stored record and changes just the title, so the copy is a valid
            // version of the same case that differs in one field.
            CaseRecord theirs = repo.loadCase(id)->record;
            theirs.title = "另一台改的案名";
            data.write(folder + QStringLiteral("case (1).json"),
                       QByteArray::fromStdString(serializeRecord(recordToJson(theirs))));
        }
        open();
        // The copies were written straight into the folder, not through the store, so the store is
        // told to look. The strip is measured after that.
        store().checkFolder();
        QCoreApplication::processEvents();
    }
};

} // namespace

// Follows the strip from its closed summary through the open list to one settled conflict,
// checking at each step that it stays one strip and leaves the case list its room.
TEST(ShortWindow, TenConflictCopiesShareOneStrip)
{
    struct Row { QSize size; const char *scale; };
    const Row rows[] = {{QSize(1280, 820), "large"}, {kSmallest, "xlarge"}, {kLaptop150, "large"}};
    for (const Row &r : rows) {
        SCOPED_TRACE(describe(r.size, r.scale));
        ManyCopies f(r.size, r.scale, 10);
        ASSERT_EQ(f.store().conflictFiles().size(), 10u);
        const auto strips = f.window().findChildren<QFrame *>(QStringLiteral("conflictNotice"));
        ASSERT_EQ(strips.size(), 1);
        auto *banner = f.window().findChild<ui::FolderBanner *>();
        ASSERT_NE(banner, nullptr);
        auto *summary = strips[0]->findChild<ui::ElidedLabel *>(QStringLiteral("conflictSummary"));
        ASSERT_NE(summary, nullptr);
        EXPECT_EQ(summary->fullText(), QStringLiteral("10 個檔案有其他電腦的版本，需要你確認"));
        EXPECT_LE(banner->height(), f.window().height() / 4);
        auto *cases = f.find<QAbstractScrollArea>("caseTable");
        ASSERT_NE(cases, nullptr);
        // Taken while the list is still closed, to measure later how much height opening it costs
        // the case list.
        const int caseRoom = cases->viewport()->height();

        // The list opens in the strip: each file with its own comparison, scrolling within
        // the strip's quarter, the case list still in view below.
        auto *toggle = strips[0]->findChild<QPushButton *>(QStringLiteral("toggleConflictList"));
        ASSERT_NE(toggle, nullptr);
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCoreApplication::processEvents();
        const auto compares = strips[0]->findChildren<QPushButton *>(QStringLiteral("compareConflict"));
        ASSERT_EQ(compares.size(), 10);
        EXPECT_TRUE(compares.front()->isVisible());
        // Open, the banner may exceed its quarter by the height of one button, but no more: the
        // ten files have to scroll inside it.
        EXPECT_LE(banner->height(), f.window().height() / 4 + compares.front()->height());
        EXPECT_GT(cases->viewport()->height(), 0);
        EXPECT_LE(caseRoom - cases->viewport()->height(), f.window().height() / 4);
        QStringList named;
        // Read in the same order as the compare buttons, so index 3 means the fourth file in both
        // lists. The click below and the name checked in the dialog's title depend on that.
        for (auto *file : strips[0]->findChildren<ui::ElidedLabel *>(QStringLiteral("conflictFile")))
            named << file->fullText();
        ASSERT_EQ(named.size(), 10);
        EXPECT_TRUE(named[3].startsWith(QStringLiteral("cases/CVC-20260910-0004_王小明/case.json")))
            << named[3].toStdString();

        // The fourth opens the field-by-field choice of that file.
        QTest::mouseClick(compares[3], Qt::LeftButton);
        auto *dialog = f.find<ui::ModalDialog>("conflictDialog");
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->isVisible());
        auto *title = dialog->findChild<QLabel *>(QStringLiteral("modalTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_TRUE(title->text().contains(QStringLiteral("CVC-20260910-0004"))) << title->text().toStdString();
        // Keeping the current version settles this one file, so the store must go from ten
        // conflicts to nine and the strip's summary must follow.
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("keepCurrent")), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(f.store().conflictFiles().size(), 9u);
        // Looked up again instead of reusing `strips`: the notice may have been rebuilt when the
        // conflict was settled, and the old pointers would then be dangling.
        const auto after = f.window().findChildren<QFrame *>(QStringLiteral("conflictNotice"));
        ASSERT_EQ(after.size(), 1);
        EXPECT_EQ(after[0]->findChild<ui::ElidedLabel *>(QStringLiteral("conflictSummary"))->fullText(),
                  QStringLiteral("9 個檔案有其他電腦的版本，需要你確認"));
        // The list stays open for the next one.
        EXPECT_TRUE(after[0]->findChildren<QPushButton *>(QStringLiteral("compareConflict")).front()->isVisible());
    }
}
