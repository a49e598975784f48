/*
 * Drives the order library page through its real widgets: type into the search field, pick a type,
 * click a button, then compare what is shown and what is stored. Tests that need items of their
 * own write them to the repository before the page is opened, because the fixture's constructor
 * only prepares the data and openLibrary() starts the app. What the view lists are positions in
 * the store's library, where catalog rows and the user's own items sit together, while the
 * repository and order-library.json hold only the user's own.
 */
#include "catalog/catalog.h"
#include "model/utf8.h"
#include "store/app_store.h"
#include "support/app_fixture.h"
#include "support/typing.h"
#include "views/catalog/catalog_browser.h"
#include "views/library/order_library_view.h"
#include "views/frame/app_shell.h"
#include "views/kit/elements.h"
#include "views/frame/main_frame.h"
#include "views/kit/number_field.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::typeText;

namespace {

// Sets just enough for a listable item. Everything else keeps the struct's defaults, so a test
// fills in only the fields it is about.
OrderLibraryItem ownItem(const std::string &id, const std::string &type, const std::string &name)
{
    OrderLibraryItem item;
    item.id = id;
    item.type = type;
    item.productName = name;
    item.createdAt = item.updatedAt = "2026-09-01T00:00:00.000Z";
    return item;
}

// The industry is settled at construction, but the app is not opened yet. That gap lets a test
// save items to the repository first and have the page show them from the start.
struct Library : corvane::test::AppFixture {
    explicit Library(const std::string &industry = "curtain") { initialize(industry); }
    ui::OrderLibraryView *openLibrary()
    {
        open();
        app->shell()->setView({ui::ViewKind::Orders, {}});
        // Gives null when the current page is of another type, so a caller that is unsure of the
        // page asserts on the result before using it.
        return qobject_cast<ui::OrderLibraryView *>(app->shell()->mainFrame()->currentPage());
    }
    void chooseType(ui::OrderLibraryView *view, const char *key)
    {
        auto *type = view->findChild<QComboBox *>(QStringLiteral("libraryType"));
        // Looks the entry up by its data key, not its label or position. An unknown key makes
        // findData return -1, which would leave the combo box with nothing selected.
        type->setCurrentIndex(type->findData(QString::fromLatin1(key)));
    }
    QString emptyText(ui::OrderLibraryView *view)
    {
        auto *empty = view->findChild<ui::EmptyState *>(QStringLiteral("libraryEmpty"));
        // isVisibleTo asks whether the label would show if the view did, so the answer does not
        // depend on the window being on screen. An empty string means that the label is hidden.
        return empty->isVisibleTo(view) ? empty->text() : QString();
    }
};

} // namespace

TEST(OrderLibrary, BrowsesTheCatalogAndSearchesIntoAPagedTable)
{
    Library l;
    ui::OrderLibraryView *view = l.openLibrary();
    ASSERT_NE(view, nullptr);
    auto *browser = view->findChild<ui::CatalogBrowser *>();
    EXPECT_TRUE(browser->isVisibleTo(view));
    const auto pills = browser->findChildren<ui::Pill *>(QStringLiteral("brandPill"));
    ASSERT_EQ(pills.size(), 2);
    // The counts pin the catalog's contents: adding or removing a catalog item for either brand
    // means changing the number here as well.
    EXPECT_EQ(pills[0]->accessibleName(), QStringLiteral("APEX（1633 項）"));
    EXPECT_EQ(pills[1]->accessibleName(), QStringLiteral("海星（10 項）"));

    typeText(view->searchField(), QStringLiteral("R711"));
    // A search swaps the brand browser for the table. R711 matches a single catalog row, hence one
    // listed item and page 1 of 1.
    EXPECT_FALSE(browser->isVisibleTo(view));
    EXPECT_EQ(view->listed().size(), 1u);
    EXPECT_EQ(view->pagerText(), QStringLiteral("符合 1 筆・第 1／1 頁"));

    // 布料 with no search: every catalog row is a system blind.
    view->searchField()->clear();
    // The search must be cleared first, so that the type filter alone empties the list and brings
    // up the empty message.
    l.chooseType(view, "fabric");
    EXPECT_EQ(l.emptyText(view), QStringLiteral("沒有符合條件的品項。"));
}

TEST(OrderLibrary, EachListedFieldIsSearchedAndInactiveItemsWaitForTheToggle)
{
    Library l;
    // Every searched field gets a word that none of the item's other fields contains, so a hit
    // proves that this particular field was searched.
    OrderLibraryItem item = ownItem("own-1", "track", "蛇形軌道");
    item.supplierName = "宏盛工廠";
    item.brand = "北極星";
    item.series = "靜音款";
    item.productCode = "TK-88";
    item.colorCode = "銀灰";
    item.orderSpec = "雙軌加長";
    OrderLibraryItem off = ownItem("own-2", "track", "舊軌道");
    // Shares its supplier with own-1. The search for 宏盛 must therefore give one hit while inactive
    // items are hidden and two once they are shown.
    off.active = false;
    off.supplierName = "宏盛工廠";
    // Stored with full-width letters, variant characters and a space inside the colour code. Plain
    // typing has to reach it all the same: 台 finds 臺, 峰 finds 峯, roll finds ＲＯＬＬ, and both 0215
    // and 02-15 find "02 15".
    OrderLibraryItem written = ownItem("own-3", "track", "ＲＯＬＬ鋁軌");
    written.supplierName = "臺中峯記";
    written.productCode = "ＲＬ－２０";
    written.colorCode = "02 15";
    l.repo.saveOrderLibrary({item, off, written}, l.repo.loadOrderLibrary().updatedAt);
    ui::OrderLibraryView *view = l.openLibrary();
    // Typed as people type, found however it was stored.
    struct Row { const char *typed; const char *id; };
    const Row rows[] = {
        {"宏盛", "own-1"}, {"北極星", "own-1"}, {"靜音", "own-1"}, {"蛇形", "own-1"}, {"tk-88", "own-1"},
        {"ＴＫ－８８", "own-1"}, {"銀灰", "own-1"}, {"加長", "own-1"},
        {"台中峰記", "own-3"}, {"roll", "own-3"}, {"rl-20", "own-3"}, {"0215", "own-3"}, {"02-15", "own-3"},
    };
    for (const Row &r : rows) {
        // Without clearing, the text of one row would run into the next and match nothing.
        view->searchField()->clear();
        typeText(view->searchField(), QString::fromUtf8(r.typed));
        // Has to be an ASSERT: the next line takes listed()[0], which must not be read from an
        // empty list.
        ASSERT_EQ(view->listed().size(), 1u) << r.typed;
        EXPECT_EQ(l.store().orderLibrary()[view->listed()[0]].id, r.id) << r.typed;
    }
    view->searchField()->setText(QStringLiteral("宏盛"));
    view->findChild<QCheckBox *>(QStringLiteral("showInactive"))->setChecked(true);
    EXPECT_EQ(view->listed().size(), 2u);
}

TEST(OrderLibrary, APageBeyondTheShrunkListShowsTheLastOne)
{
    Library l;
    std::vector<OrderLibraryItem> items;
    // 100 fabrics and 20 tracks make 120 matches over three pages. At 50 rows a page the last one
    // holds 120 - 2 × 50 = 20, which the row count further down relies on.
    for (int i = 0; i < 100; ++i)
        items.push_back(ownItem(QStringLiteral("f%1").arg(i).toStdString(), "fabric", "測試布"));
    for (int i = 0; i < 20; ++i)
        items.push_back(ownItem(QStringLiteral("t%1").arg(i).toStdString(), "track", "測試軌"));
    l.repo.saveOrderLibrary(items, l.repo.loadOrderLibrary().updatedAt);
    ui::OrderLibraryView *view = l.openLibrary();
    typeText(view->searchField(), QStringLiteral("測試"));
    EXPECT_EQ(view->pagerText(), QStringLiteral("符合 120 筆・第 1／3 頁"));
    auto *previous = view->findChild<QPushButton *>(QStringLiteral("previousPage"));
    auto *next = view->findChild<QPushButton *>(QStringLiteral("nextPage"));
    EXPECT_FALSE(previous->isEnabled());
    // The pager sits below the table: scrolled down to it, a new page still starts at
    // its own top.
    auto *page = qobject_cast<QScrollArea *>(view->parentWidget()->parentWidget());
    // A scroll area puts its widget inside a viewport, so the area itself is two parents up.
    // Wrapping the view in one more widget would make the cast give null.
    ASSERT_NE(page, nullptr);
    // Lets the layout settle, as scrolling to the button needs its final position.
    QApplication::processEvents();
    page->ensureWidgetVisible(next);
    // The page must really be scrolled down here, or the checks after the click would hold without
    // the view having done anything.
    ASSERT_GT(page->verticalScrollBar()->value(), 0);
    auto *table = view->findChild<QTableView *>(QStringLiteral("libraryTable"));
    QTest::mouseClick(next, Qt::LeftButton);
    QApplication::processEvents();
    // The table's top measured in the page's own coordinates. A scroll value no greater than this
    // means the top has not been pushed out above the visible part; the check on the viewport says
    // the same with one pixel of tolerance.
    const int tableTop = table->mapTo(page->widget(), QPoint(0, 0)).y();
    EXPECT_LE(page->verticalScrollBar()->value(), tableTop);
    EXPECT_GE(table->mapTo(page->viewport(), QPoint(0, 0)).y(), -1); // the first rows in sight
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(view->pagerText(), QStringLiteral("符合 120 筆・第 3／3 頁"));
    EXPECT_FALSE(next->isEnabled());
    EXPECT_EQ(view->findChild<QTableView *>(QStringLiteral("libraryTable"))->model()->rowCount(), 20);
    // The view is on page 3 when the filter leaves 20 matches, which fill one page. It has to fall
    // back to that page instead of showing an empty third one.
    l.chooseType(view, "track");
    EXPECT_EQ(view->pagerText(), QStringLiteral("符合 20 筆・第 1／1 頁"));
    // Typing again returns to the first page.
    l.chooseType(view, "all");
    // Moves to page 2 on purpose. The 100 fabrics still fill two pages, so page 2 would remain
    // valid, and landing on page 1 shows that typing resets the page instead of merely limiting
    // it.
    QTest::mouseClick(next, Qt::LeftButton);
    typeText(view->searchField(), QStringLiteral("布"));
    EXPECT_EQ(view->pagerText(), QStringLiteral("符合 100 筆・第 1／2 頁"));
}

TEST(OrderLibrary, AnEditedCatalogRowBecomesTheUsersOwnItem)
{
    Library l;
    ui::OrderLibraryView *view = l.openLibrary();
    typeText(view->searchField(), QStringLiteral("R711"));
    ASSERT_EQ(view->listed().size(), 1u);
    // Opens the dialog directly with the catalog's row, so this test does not depend on where the
    // edit button is drawn.
    view->openItem(l.store().orderLibrary()[view->listed()[0]]);
    ui::OrderLibraryItemDialog *dialog = view->dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("modalTitle"))->text(), QStringLiteral("編輯下單品項"));
    auto *color = dialog->findChild<QLineEdit *>(QStringLiteral("colorCode"));
    color->setText(QStringLiteral("R711-W"));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("saveItem")), Qt::LeftButton);
    // Gives the event loop a turn so that the dialog is gone before dialog() is expected to be
    // null.
    QTest::qWait(0);
    EXPECT_EQ(view->dialog(), nullptr);
    // Counts the rows with this product code over the whole library. Exactly one means that the
    // user's copy took the catalog row's place instead of being listed beside it. The copy also
    // keeps the catalog's creation time.
    int r711 = 0;
    for (const OrderLibraryItem &item : l.store().orderLibrary())
        if (item.productCode == "R711") {
            ++r711;
            EXPECT_EQ(item.colorCode, "R711-W");
            EXPECT_EQ(item.createdAt, kCatalogItemTimestamp);
        }
    EXPECT_EQ(r711, 1);
    ASSERT_EQ(l.repo.loadOrderLibrary().items.size(), 1u); // stored as the user's own
}

TEST(OrderLibrary, ANewItemNeedsANameAndAnEmptiedPriceIsNone)
{
    Library l;
    ui::OrderLibraryView *view = l.openLibrary();
    QTest::mouseClick(view->findChild<QPushButton *>(QStringLiteral("newLibraryItem")), Qt::LeftButton);
    ui::OrderLibraryItemDialog *dialog = view->dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("modalTitle"))->text(), QStringLiteral("新增下單品項"));
    auto *save = dialog->findChild<QPushButton *>(QStringLiteral("saveItem"));
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("productName"));
    EXPECT_TRUE(name->hasFocus());
    typeText(name, QStringLiteral("   "));
    // A name of spaces only counts as no name, so saving stays blocked.
    EXPECT_FALSE(save->isEnabled());
    // The stored name is expected without the spaces around it, although they were typed.
    typeText(name, QStringLiteral("遮光布 "));
    auto *price = dialog->findChild<ui::NumberField *>(QStringLiteral("publicListPrice"));
    typeText(price, QStringLiteral("120"));
    // The price is an optional inside an optional: the outer one says whether the member is there
    // at all, the inner one whether it holds a number or null.
    EXPECT_EQ(dialog->edited().publicListPrice, std::optional<std::optional<double>>(120));
    price->selectAll();
    QTest::keyClick(price, Qt::Key_Backspace);
    QTest::mouseClick(save, Qt::LeftButton);
    const auto stored = l.repo.loadOrderLibrary().items;
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].productName, "遮光布");
    // No type was chosen in the dialog, so this is the one a new item starts with.
    EXPECT_EQ(stored[0].type, "fabric");
    // An emptied price is stored as present but null, which is not the same as a price member that
    // is missing. The file is read as well, to see that the null reaches it.
    ASSERT_TRUE(stored[0].publicListPrice.has_value());
    EXPECT_FALSE(stored[0].publicListPrice->has_value()); // null
    const Json file = Json::parse(l.data.read(QStringLiteral("order-library.json")).toStdString());
    EXPECT_TRUE(file["items"][0]["publicListPrice"].is_null());
    typeText(view->searchField(), QStringLiteral("遮光布"));
    auto *table = view->findChild<QTableView *>(QStringLiteral("libraryTable"));
    ASSERT_GE(table->model()->rowCount(), 1);
    bool found = false;
    for (int r = 0; r < table->model()->rowCount(); ++r)
        if (table->model()->index(r, ui::LibraryTableModel::Name).data().toString() == QStringLiteral("遮光布")) {
            found = true;
            // The emptied price and the supplier that was never filled in both show the same
            // placeholder.
            EXPECT_EQ(table->model()->index(r, ui::LibraryTableModel::Price).data().toString(), QStringLiteral("待補"));
            EXPECT_EQ(table->model()->index(r, ui::LibraryTableModel::Supplier).data().toString(), QStringLiteral("待補"));
        }
    EXPECT_TRUE(found);
}

// Under another industry the page is still an OrderLibraryView, but it shows a notice naming the
// template the library belongs to.
TEST(OrderLibrary, TheGenericTemplateHasNone)
{
    Library l("generic");
    ui::OrderLibraryView *view = l.openLibrary();
    ASSERT_NE(view, nullptr);
    auto *empty = view->findChild<ui::EmptyState *>(QStringLiteral("libraryNotForTemplate"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), QStringLiteral("下單資料庫目前提供給「窗簾」行業模板使用。"));
}

TEST(OrderLibrary, ClickingARowsEditOpensThatRowEvenWhenTheTableTakesTheFocus)
{
    Library l;
    ui::OrderLibraryView *view = l.openLibrary();
    typeText(view->searchField(), QStringLiteral("R7"));
    // The cell rectangles used below are only meaningful once the table has been laid out.
    QTest::qWait(50); // laid out
    auto *table = view->findChild<ui::LibraryTable *>(QStringLiteral("libraryTable"));
    auto *model = static_cast<ui::LibraryTableModel *>(table->model());
    const int last = model->rowCount() - 1;
    // Enough rows to make the page taller than its visible part, so that reaching the last row
    // needs scrolling.
    ASSERT_GT(last, 20);
    // Scrolled down to the last row, the table not focused yet.
    QScrollArea *page = nullptr;
    for (QWidget *w = view->parentWidget(); w && !page; w = w->parentWidget())
        page = qobject_cast<QScrollArea *>(w);
    ASSERT_NE(page, nullptr);
    const QRect cell = table->visualRect(model->index(last, ui::LibraryTableModel::Edit));
    // Brings the cell's centre into sight with a vertical margin of 100 pixels. The point is first
    // mapped from the table's viewport to the page's content, which is what the scroll area
    // measures in.
    page->ensureVisible(0, table->viewport()->mapTo(page->widget(), cell.center()).y(), 0, 100);
    QApplication::processEvents();
    const int scrolled = page->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    const QPoint at = table->actionRect(cell, 0).center();
    // Press and release are sent separately because the press is what gives the table the focus.
    // Had the page scrolled in between, the same point on screen would belong to another row at
    // release.
    QTest::mousePress(table->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(page->verticalScrollBar()->value(), scrolled); // focusing the table moved nothing
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, at);
    ASSERT_NE(view->dialog(), nullptr);
    EXPECT_EQ(view->dialog()->edited().id, model->item(last)->id);
}

TEST(OrderLibrary, TheItemDialogShowsAndEditsHowTheItemIsBilled)
{
    Library l;
    ui::OrderLibraryView *view = l.openLibrary();
    typeText(view->searchField(), QStringLiteral("R711"));
    ASSERT_EQ(view->listed().size(), 1u);
    view->openItem(l.store().orderLibrary()[view->listed()[0]]);
    ui::OrderLibraryItemDialog *dialog = view->dialog();
    ASSERT_NE(dialog, nullptr);
    auto *per = dialog->findChild<QComboBox *>(QStringLiteral("billingPer"));
    auto *text = dialog->findChild<QLabel *>(QStringLiteral("billingText"));
    auto *minimumArea = dialog->findChild<ui::NumberField *>(QStringLiteral("minimumArea"));
    auto *fabricWidth = dialog->findChild<ui::NumberField *>(QStringLiteral("fabricWidthCm"));
    auto *save = dialog->findChild<QPushButton *>(QStringLiteral("saveItem"));
    EXPECT_EQ(per->currentData().toString(), QStringLiteral("area"));
    EXPECT_EQ(minimumArea->text(), QStringLiteral("15"));
    EXPECT_TRUE(minimumArea->isVisibleTo(dialog));
    // Only the fields of the chosen billing rule are shown: a minimum area when billing by area, a
    // fabric width when billing by fabric.
    EXPECT_FALSE(fabricWidth->isVisibleTo(dialog));
    EXPECT_EQ(text->text(), QStringLiteral("報價時自動計算：每才計價，基本 15 才。"));

    // The shop bills its copy in whole 才 from 20 才 up.
    minimumArea->selectAll();
    typeText(minimumArea, QStringLiteral("20"));
    auto *rounding = dialog->findChild<QComboBox *>(QStringLiteral("billingRounding"));
    rounding->setCurrentIndex(rounding->findData(QString::fromLatin1(kRoundUpWhole)));
    EXPECT_EQ(text->text(), QStringLiteral("報價時自動計算：每才計價，基本 20 才，無條件進位至整數。"));
    QTest::mouseClick(save, Qt::LeftButton);
    QTest::qWait(0);
    const Json file = Json::parse(l.data.read(QStringLiteral("order-library.json")).toStdString());
    // Compares the whole object, so a leftover member from another rule, such as a fabric width,
    // would fail here too.
    EXPECT_EQ(file["items"][0]["billing"], Json({{"per", "area"}, {"minimumArea", 20}, {"rounding", kRoundUpWhole}}));

    // Fabric needs its width before the item can be saved.
    view->openItem(l.repo.loadOrderLibrary().items[0]);
    dialog = view->dialog();
    ASSERT_NE(dialog, nullptr);
    // Opening the item again makes a new dialog, so the widgets are looked up afresh; the earlier
    // pointers belonged to the closed one.
    per = dialog->findChild<QComboBox *>(QStringLiteral("billingPer"));
    text = dialog->findChild<QLabel *>(QStringLiteral("billingText"));
    save = dialog->findChild<QPushButton *>(QStringLiteral("saveItem"));
    fabricWidth = dialog->findChild<ui::NumberField *>(QStringLiteral("fabricWidthCm"));
    per->setCurrentIndex(per->findData(QStringLiteral("fabric")));
    EXPECT_TRUE(fabricWidth->isVisibleTo(dialog));
    EXPECT_FALSE(dialog->findChild<ui::NumberField *>(QStringLiteral("minimumArea"))->isVisibleTo(dialog));
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(text->text(), QStringLiteral("請填寫布寬，才能依布料算出數量。"));
    typeText(fabricWidth, QStringLiteral("150"));
    EXPECT_TRUE(save->isEnabled());
    ASSERT_TRUE(dialog->edited().billing);
    EXPECT_EQ(dialog->edited().billing->fabricWidthCm, 150);
    // The fullness was not entered: 2 is what the dialog supplies when the rule changes to fabric.
    EXPECT_EQ(dialog->edited().billing->fullness, 2);
    EXPECT_EQ(dialog->edited().billing->rounding, kRoundUpWhole); // kept from before

    // No rule at all: the member leaves the file.
    per->setCurrentIndex(per->findData(QString()));
    EXPECT_EQ(text->text(), QStringLiteral("報價時請自行輸入計價數量。"));
    QTest::mouseClick(save, Qt::LeftButton);
    QTest::qWait(0);
    EXPECT_EQ(view->dialog(), nullptr);
    const Json after = Json::parse(l.data.read(QStringLiteral("order-library.json")).toStdString());
    // The member has to be absent, not null, which is why contains() is asked instead of the
    // value.
    EXPECT_FALSE(after["items"][0].contains("billing"));
}
