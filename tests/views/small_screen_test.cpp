// The smallest window (960 × 640) with the largest text: what must still be whole.
#include "store/app_store.h"
#include "store/case_draft.h"
#include "support/app_fixture.h"
#include "views/case/case_detail_view.h"
#include "views/customers/customer_list_view.h"
#include "views/frame/app_shell.h"
#include "views/frame/main_frame.h"
#include "views/progress/order_lines.h"
#include "views/progress/progress_tab.h"
#include "views/quotes/catalog_picker.h"
#include "views/quotes/quote_editor_dialog.h"
#include "views/quotes/quote_tab.h"
#include "views/kit/date_field.h"
#include "views/kit/elements.h"
#include "views/kit/theme.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

const QString kDemoCase = QStringLiteral("CVC-20260910-0001");

// Starts the app on demo data at a chosen text scale and window size. The options are built in a
// lambda because the base class needs them before this constructor's body runs.
struct SmallScreen : corvane::test::AppFixture {
    explicit SmallScreen(const char *scale = "xlarge", QSize size = {960, 640})
        : AppFixture([&] {
              AppOptions options;
              options.preview = options.demo = true;
              options.fontScale = QString::fromLatin1(scale);
              return options;
          }())
    {
        // The size is set before start(), and the events are processed after it, so that tests
        // measure widgets already laid out for this window.
        window().resize(size);
        start();
        QCoreApplication::processEvents();
    }
    // Returns null when the page shown is not a case view, so callers assert on the result before
    // using it.
    ui::CaseDetailView *openDemoCase(const QString &tab)
    {
        app->shell()->setView({ui::ViewKind::Case, kDemoCase});
        auto *view = qobject_cast<ui::CaseDetailView *>(app->shell()->mainFrame()->currentPage());
        if (view)
            view->showTab(tab);
        QCoreApplication::processEvents();
        return view;
    }
};

// Whether `widget` shows whole inside the viewport of the scroll area around it.
bool wholeIn(const QWidget *widget, const QAbstractScrollArea *area)
{
    // Both rectangles are in viewport coordinates, so scrolling counts. In a viewport 400 high, a
    // row 40 high at y 380 would end at 420 and not be whole. Visibility is not checked here; a
    // hidden widget can still pass.
    const QRect shown(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size());
    return area->viewport()->rect().contains(shown);
}

} // namespace

TEST(SmallScreen, ThePhoneColumnHoldsAWholeNumber)
{
    SmallScreen f;
    f.app->shell()->setView({ui::ViewKind::Customers, {}});
    QCoreApplication::processEvents();
    auto *table = f.find<QTableView>("customerTable");
    ASSERT_NE(table, nullptr);
    // Without a row the loop below would check nothing and the test would pass.
    ASSERT_GT(table->model()->rowCount(), 0);
    const QFontMetrics metrics(ui::scaledFont(table->font(), 0.875));
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        // The column must hold the text as measured in the reduced font plus the cell padding on
        // both sides, for each customer and not just the first.
        const QString phone = table->model()->index(row, ui::CustomerTableModel::Phone).data().toString();
        EXPECT_GE(table->columnWidth(ui::CustomerTableModel::Phone),
                  metrics.horizontalAdvance(phone) + 2 * ui::em(ui::kCellPadding))
            << phone.toStdString();
    }
}

TEST(SmallScreen, TheProgressCardsStackAndDatesKeepTheirYear)
{
    // Stacking is expected for the small window with the largest text, and not at 1280 wide with
    // normal or large text. The two wide rows catch a layout that stacks too eagerly.
    struct Row { const char *scale; QSize window; bool stacked; };
    const Row rows[] = {{"xlarge", {960, 640}, true}, {"normal", {1280, 820}, false}, {"large", {1280, 820}, false}};
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.scale) + " " + std::to_string(r.window.width()));
        // Built inside the loop, so each row gets a fresh app that is gone before the next one
        // starts.
        SmallScreen f(r.scale, r.window);
        ui::CaseDetailView *view = f.openDemoCase(QStringLiteral("進度與下單"));
        ASSERT_NE(view, nullptr);
        auto *tab = view->findChild<ui::ProgressTab *>();
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->cardsStacked(), r.stacked);
        auto *date = view->findChild<ui::DateField *>(QStringLiteral("measurementDate"));
        ASSERT_NE(date, nullptr);
        // An empty field would measure 0 wide and pass the width check whatever the layout.
        ASSERT_FALSE(date->edit()->text().isEmpty());
        const int text = date->edit()->fontMetrics().horizontalAdvance(date->edit()->text());
        EXPECT_GE(date->edit()->contentsRect().width(), text) << date->edit()->text().toStdString();
    }
}

TEST(SmallScreen, ThePickerShowsFiveResultsUnderItsSearchField)
{
    SmallScreen f;
    ui::CaseDetailView *view = f.openDemoCase(QStringLiteral("報價"));
    ASSERT_NE(view, nullptr);
    auto *quotes = view->findChild<ui::QuoteTab *>();
    ASSERT_NE(quotes, nullptr);
    quotes->newQuote();
    ui::QuoteEditorDialog *editor = quotes->editor();
    ASSERT_NE(editor, nullptr);
    editor->openPicker();
    ui::CatalogPicker *picker = editor->picker();
    ASSERT_NE(picker, nullptr);
    picker->searchField()->setText(QStringLiteral("百葉"));
    // The count is exact: a change in how many rows this search shows stops the test here, before
    // any row is measured.
    ASSERT_EQ(picker->shownRows(), 30);
    QScrollArea *body = nullptr;
    // Climbs from the picker to the nearest scroll area around it, since that viewport decides
    // what the user can see.
    for (QWidget *w = picker->parentWidget(); w && !body; w = w->parentWidget())
        body = qobject_cast<QScrollArea *>(w);
    ASSERT_NE(body, nullptr);
    const auto wholeRows = [&] {
        int whole = 0;
        // findChildren also returns hidden rows, so visibility is tested along with position. The
        // sum reads as (visible && whole) ? 1 : 0.
        for (QWidget *row : picker->findChildren<QWidget *>(QStringLiteral("pickerRow")))
            whole += row->isVisible() && wholeIn(row, body) ? 1 : 0;
        return whole;
    };
    // Polls for up to three seconds, as the rows may reach their final place only after further
    // events.
    EXPECT_TRUE(QTest::qWaitFor([&] { return wholeRows() >= 5; }, 3000)) << wholeRows() << " rows in view";
    // Checked at the same scroll position as the rows: scrolling the field away to make room for
    // five results would fail.
    EXPECT_TRUE(wholeIn(picker->searchField(), body));

}

TEST(SmallScreen, TheWindowColumnStaysWhenTheOrderLinesScrollSideways)
{
    SmallScreen f;
    ui::CaseDetailView *view = f.openDemoCase(QStringLiteral("進度與下單"));
    ASSERT_NE(view, nullptr);
    auto *table = view->findChild<ui::OrderLinesTable *>();
    ASSERT_NE(table, nullptr);
    QTableView *frozen = table->frozenColumn();
    EXPECT_FALSE(frozen->isVisible()); // nothing to keep while the column is in its place
    QScrollBar *sideways = table->horizontalScrollBar();
    // A maximum of 0 would mean all columns fit, and there would be no sideways scrolling to test.
    ASSERT_GT(sideways->maximum(), 0);
    sideways->setValue(sideways->maximum());
    QCoreApplication::processEvents();
    ASSERT_TRUE(frozen->isVisible());
    EXPECT_EQ(frozen->columnWidth(0), table->columnWidth(0));
    // The frozen view has to start just inside the table's frame, with the same width as the real
    // column, so that it covers exactly the place that column had.
    EXPECT_EQ(frozen->geometry().left(), table->frameWidth());
    EXPECT_EQ(frozen->model()->index(0, 0).data().toString(), table->model()->index(0, 0).data().toString());
    // The frozen view numbers its columns as the table does, so everything from column 1 on must
    // be hidden for only the window column to show.
    for (int c = 1; c < table->model()->columnCount(); ++c)
        EXPECT_TRUE(frozen->isColumnHidden(c)) << c;
    // A field the keyboard goes to does not hide under it.
    table->scrollTo(table->model()->index(0, 1));
    // The table is scrolled fully right, so column 1 has to be brought back from the left. With a
    // first column 120 wide, stopping at x 0 would bring it into the viewport but under the frozen
    // column; its left edge must be at 120 or more.
    EXPECT_GE(table->visualRect(table->model()->index(0, 1)).left(), table->columnWidth(0));
    sideways->setValue(0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(frozen->isVisible());
}

TEST(SmallScreen, ALongCaseTitleEndsInAnEllipsisAndShowsWholeInItsTooltip)
{
    SmallScreen f;
    ui::CaseDetailView *view = f.openDemoCase(QStringLiteral("基本資料"));
    ASSERT_NE(view, nullptr);
    auto *heading = view->findChild<ui::ElidedLabel *>(QStringLiteral("caseHeading"));
    ASSERT_NE(heading, nullptr);
    // The title is changed through the draft, not on the label, so the test also covers the
    // heading following an edit.
    view->draft()->patch([](CaseRecord &r) { r.title = "新店區中央路二段全室窗簾、客廳電動捲簾與主臥遮光布簾更換"; });
    QCoreApplication::processEvents();
    // The full text must keep the title's last words while the displayed text ends in the
    // ellipsis; together they show that only the display is shortened.
    EXPECT_TRUE(heading->fullText().endsWith(QStringLiteral("遮光布簾更換")));
    EXPECT_EQ(heading->toolTip(), heading->fullText());
    EXPECT_TRUE(heading->text().endsWith(QStringLiteral("…")));
    EXPECT_LE(heading->fontMetrics().horizontalAdvance(heading->text()), heading->contentsRect().width());
    // The status and the save button keep their room beside it.
    auto *save = view->findChild<QPushButton *>(QStringLiteral("saveCase"));
    // Both edges are mapped into the case view, because positions relative to different parents
    // cannot be compared. The heading's right edge may touch the button's left edge but not pass
    // it.
    EXPECT_LE(heading->mapTo(view, QPoint(heading->width(), 0)).x(), save->mapTo(view, QPoint(0, 0)).x());
    EXPECT_LE(save->mapTo(&f.window(), QPoint(save->width(), 0)).x(), f.window().width());
}
