/*
 * Drives the customer list and its editor with synthetic keys and mouse clicks, over an app whose
 * records live in a data folder. Records go in through the fixture before open(), then a view is
 * built on the fixture's context, and editors are looked up under the main window rather than
 * under the view. Results are checked in the widgets, in the app's store and in the repository
 * that reads the folder. Writes made through a repository after open() play the part of another
 * computer, so their place between opening an editor and saving it matters.
 */
#include "storage/host_folder_storage.h"
#include "store/app_store.h"
#include "support/app_fixture.h"
#include "support/typing.h"
#include "views/customers/customer_list_view.h"
#include "views/kit/elements.h"
#include "views/kit/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::typeText;

namespace {

// The base is constructed before the members, so app exists when the two references bind to its
// store and window. The constructor body runs last and sets up the folder, which lets a test add
// records straight after declaring a Folder.
struct Folder : corvane::test::AppFixture {
    AppStore &store = app->store();
    MainWindow &window = app->window();
    Folder() { initialize(); }
};

// Searches all descendants by object name. The result is null when no widget has both the name and
// the type T, so a renamed widget shows up here first.
template <typename T = QWidget> T *child(const QObject *root, const char *name)
{
    return root->findChild<T *>(QString::fromLatin1(name));
}

} // namespace

TEST(CustomerList, SearchChipsAndEditing)
{
    Folder f;
    const Customer wang = f.addCustomer("王小明", "0912-345-678", "WangLine");
    const Customer lin = f.addCustomer("林", "0922333444", "");
    // Stored with the variant characters 黄 and 峯, and with 臺 in the address. The rows below search
    // for 黃建峰 and 台北市 and still expect this customer.
    Customer huang = makeCustomer("黄建峯", "2026-09-01T00:00:00.000Z");
    huang.phone = "(02) 2345 6789";
    huang.address = "臺北市大安區";
    f.repo.upsertCustomer(huang);
    // The second case is one second newer and is expected first among the chips. The closed case
    // is expected there too.
    f.addCase("CVC-1", wang.id, "王宅客廳", "closed", "", "2026-09-10T00:00:01.000Z");
    f.addCase("CVC-2", wang.id, "王宅主臥", "new", "", "2026-09-10T00:00:02.000Z");
    f.open();
    ui::CustomerListView view(f.context(), &f.window);
    view.resize(1100, 700);
    view.show();
    auto *search = child<QLineEdit>(&view, "customerSearch");
    // The numbers in shown are customer indexes: 0 is 王小明, 1 is 林 and 2 is 黄建峯.
    struct Row { const char *query; std::vector<size_t> shown; };
    // Phone queries match on digits anywhere in the number: 2333 lies inside 0922333444, and
    // 12-345 becomes 12345 inside 0912345678. The last row gives 0912346, which is no part of
    // 0912345678, so nothing is shown. A query of blanks filters nothing.
    const Row rows[] = {
        {"   ", {0, 1, 2}},
        {"2333", {1}},
        {"0912345678", {0}}, // stored as 0912-345-678
        {"0912 345", {0}},
        {"12-345", {0}},
        {"0922-333-444", {1}}, // stored without separators
        {"０９２２", {1}},
        {"0223456789", {2}},
        {"02-2345", {2}},
        {"wangline", {0}},
        {"ＷＡＮＧ", {0}},
        {"黃建峰", {2}},
        {"台北市", {2}},
        {"0912-346", {}},
    };
    for (const Row &r : rows) {
        // One view serves all rows, so the previous query has to go before the next is typed.
        search->clear();
        typeText(search, QString::fromUtf8(r.query));
        EXPECT_EQ(view.shownCustomers(), r.shown) << r.query;
    }
    // setText() emits textChanged but not textEdited, so the filter has to follow text set by the
    // program as well as typed text.
    search->setText(QStringLiteral("nobody"));
    EXPECT_EQ(child<ui::EmptyState>(&view, "customersEmpty")->text(), QStringLiteral("沒有符合的客戶。"));
    // The model rows read below count on the full list, with 王小明 in row 0 and 林 in row 1.
    search->clear();

    auto *table = child<QTableView>(&view, "customerTable");
    const auto *model = table->model();
    EXPECT_EQ(model->index(0, ui::CustomerTableModel::Cases).data(ui::CustomerTableModel::CaseTitlesRole).toStringList(),
              (QStringList{"王宅主臥", "王宅客廳"}));
    EXPECT_TRUE(model->index(1, ui::CustomerTableModel::Cases).data(ui::CustomerTableModel::CaseTitlesRole).toStringList().isEmpty());
    EXPECT_EQ(model->index(1, ui::CustomerTableModel::Line).data().toString(), QStringLiteral("—"));

    // Pressing a chip opens its case.
    QString opened;
    QObject::connect(&view, &ui::CustomerListView::openCase, [&](const QString &id) { opened = id; });
    // Lets pending show and layout events run, since the click position below comes from the
    // table's laid-out cells.
    QCoreApplication::processEvents();
    const QRect cell = table->visualRect(model->index(0, ui::CustomerTableModel::Cases));
    // visualRect() answers in viewport coordinates, so the click goes to the viewport and not to
    // the table. The point lies just inside the cell's left edge to hit the first chip, which is
    // the newer CVC-2; the cell's centre could miss it.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + ui::em(1.2), cell.center().y()));
    EXPECT_EQ(opened, QStringLiteral("CVC-2"));

    // Editing: the title follows the name; only the name is trimmed.
    const QRect edit = table->visualRect(model->index(1, ui::CustomerTableModel::Edit));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, edit.center());
    auto *editor = f.window.findChild<ui::CustomerEditorDialog *>(QStringLiteral("customerEditor"));
    ASSERT_NE(editor, nullptr);
    // Without a name findChild() returns the first label it meets, so this relies on the title
    // being that label.
    EXPECT_EQ(editor->findChild<QLabel *>()->text(), QStringLiteral("編輯客戶"));
    child<QLineEdit>(editor, "name")->setText(QStringLiteral("   "));
    EXPECT_FALSE(child<QPushButton>(editor, "save")->isEnabled());
    child<QLineEdit>(editor, "name")->setText(QStringLiteral(" 林小姐 "));
    child<QLineEdit>(editor, "email")->setText(QStringLiteral(" lin@example.tw "));
    // Copied before the save for the comparison below. Stamps written like
    // 2026-09-01T00:00:00.000Z sort as text in time order, so a plain string comparison shows that
    // the save moved the stamp on.
    const std::string before = f.store.customers()[1].updatedAt;
    QTest::mouseClick(child<QPushButton>(editor, "save"), Qt::LeftButton);
    EXPECT_EQ(f.store.customers()[1].name, "林小姐");
    EXPECT_EQ(f.store.customers()[1].email, " lin@example.tw ");
    EXPECT_GT(f.store.customers()[1].updatedAt, before);
    EXPECT_EQ(f.store.customers()[1].id, lin.id);
    // Without a running event loop, deleteLater() is not carried out by processEvents(), so the
    // deferred deletions are sent by hand. The null receiver means those of all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.window.findChild<ui::CustomerEditorDialog *>(QStringLiteral("customerEditor")), nullptr);
}

TEST(CustomerList, ANewCustomerAndAFailedSaveKeepsTheEditorOpen)
{
    Folder f;
    f.open();
    ui::CustomerListView view(f.context(), &f.window);
    // A list without customers has its own text, different from the one for a search that matches
    // nothing.
    EXPECT_EQ(child<ui::EmptyState>(&view, "customersEmpty")->text(), QStringLiteral("還沒有客戶。"));
    QTest::mouseClick(child<QPushButton>(&view, "newCustomer"), Qt::LeftButton);
    auto *editor = f.window.findChild<ui::CustomerEditorDialog *>(QStringLiteral("customerEditor"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->findChild<QLabel *>()->text(), QStringLiteral("新增客戶"));
    child<QLineEdit>(editor, "name")->setText(QStringLiteral("陳"));
    child<QPlainTextEdit>(editor, "note")->setPlainText(QStringLiteral("喜歡米色"));
    // The failure is used up by the first press: the second press below succeeds with nothing
    // reset in between.
    f.storage->failWrite(1);
    QTest::mouseClick(child<QPushButton>(editor, "save"), Qt::LeftButton);
    QCoreApplication::processEvents();
    // Comparing the pointers shows that this is the same editor and not a new one opened in its
    // place.
    ASSERT_EQ(f.window.findChild<ui::CustomerEditorDialog *>(QStringLiteral("customerEditor")), editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(child<QPlainTextEdit>(editor, "note")->toPlainText(), QStringLiteral("喜歡米色"));
    EXPECT_TRUE(f.store.customers().empty());
    QTest::mouseClick(child<QPushButton>(editor, "save"), Qt::LeftButton); // again, now it works
    // Exactly one customer: the failed attempt must not leave a second record behind.
    EXPECT_EQ(f.store.customers().size(), 1u);
    EXPECT_EQ(f.store.customers()[0].note, "喜歡米色");
}

TEST(CustomerList, ChipsAndEditFromTheKeyboard)
{
    Folder f;
    const Customer wang = f.addCustomer("王小明");
    f.addCustomer("林");
    f.addCase("CVC-1", wang.id, "王宅客廳", "new", "", "2026-09-10T00:00:01.000Z");
    f.addCase("CVC-2", wang.id, "王宅主臥", "new", "", "2026-09-10T00:00:02.000Z");
    f.open();
    ui::CustomerListView view(f.context(), &f.window);
    view.resize(1100, 700);
    view.show();
    QStringList opened;
    QObject::connect(&view, &ui::CustomerListView::openCase, [&](const QString &id) { opened << id; });
    auto *table = child<ui::CustomerTableView>(&view, "customerTable");
    child<QLineEdit>(&view, "customerSearch")->setFocus();
    // Over 匯出… and 新增客戶 to the table.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(table->hasFocus());
    // The first row starts on "編輯"; Left walks back over the chips.
    EXPECT_EQ(table->keyboardTarget(0), ui::CustomerTableView::kEditTarget);
    // The chips stand as CVC-2, CVC-1, newest first. Left from the edit target lands on the last
    // one, CVC-1, which Return opens. The next Left reaches CVC-2, the one after it has nowhere to
    // go, and Space opens CVC-2.
    QTest::keyClick(table, Qt::Key_Left);
    QTest::keyClick(table, Qt::Key_Return);
    QTest::keyClick(table, Qt::Key_Left);
    QTest::keyClick(table, Qt::Key_Left); // stays on the first chip
    QTest::keyClick(table, Qt::Key_Space);
    EXPECT_EQ(opened, (QStringList{"CVC-1", "CVC-2"}));

    // Down to 林, who has no chips: the target falls back to "編輯", and Enter edits.
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(table->keyboardTarget(1), ui::CustomerTableView::kEditTarget);
    QTest::keyClick(table, Qt::Key_Return);
    auto *editor = f.window.findChild<ui::CustomerEditorDialog *>(QStringLiteral("customerEditor"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(child<QLineEdit>(editor, "name")->text(), QStringLiteral("林"));
}

// Another computer saved the customer while the editor was open: the typing is laid over
// its version (nothing of either is lost); a field both changed waits in the panel with
// both values, and nothing is saved until the user saves again.
TEST(CustomerList, AnotherComputersChangeIsMergedNeverOverwritten)
{
    Folder f;
    f.addCustomer("王小明", "0912");
    f.open();
    ui::CustomerListView view(f.context(), &f.window);
    const auto openEditor = [&] {
        // The lookup below goes by object name, so an editor that is closed but not yet deleted
        // could be returned instead of the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the editor closed before
        view.openEditor(f.store.customers()[0], false);
        return f.window.findChild<ui::CustomerEditorDialog *>(QStringLiteral("customerEditor"));
    };
    // Reads the record back from the folder first, so the change builds on its latest version. It
    // has to be called after openEditor(), while the editor still holds the older record.
    const auto saveElsewhere = [&](const std::function<void(Customer &)> &change) {
        Customer theirs = f.repo.loadCustomers().customers[0];
        change(theirs);
        f.repo.upsertCustomer(theirs, std::nullopt, theirs.updatedAt);
    };

    auto *editor = openEditor();
    ASSERT_NE(editor, nullptr);
    // The two sides touch different fields here, phone there and note here, so one save merges
    // both and closes the editor.
    saveElsewhere([](Customer &c) { c.phone = "0988-777-666"; });
    child<QPlainTextEdit>(editor, "note")->setPlainText(QStringLiteral("我的備註"));
    QTest::mouseClick(child<QPushButton>(editor, "save"), Qt::LeftButton);
    EXPECT_EQ(f.store.toasts().back().text, QStringLiteral("客戶 王小明 已被其他裝置修改，已合併你的變更"));
    EXPECT_EQ(f.repo.loadCustomers().customers[0].phone, "0988-777-666");
    EXPECT_EQ(f.repo.loadCustomers().customers[0].note, "我的備註");
    EXPECT_FALSE(editor->isVisible());

    editor = openEditor();
    ASSERT_NE(editor, nullptr);
    // Now both sides change the phone, while the address changes on their side alone. The address
    // is taken into the editor at once, and the conflict label names just the phone.
    saveElsewhere([](Customer &c) {
        c.phone = "02-2345-6789";
        c.address = "台中";
    });
    child<QLineEdit>(editor, "phone")->setText(QStringLiteral("0911-111-111"));
    QTest::mouseClick(child<QPushButton>(editor, "save"), Qt::LeftButton);
    EXPECT_TRUE(editor->isVisible()); // the editor stays with its input
    EXPECT_EQ(f.repo.loadCustomers().customers[0].phone, "02-2345-6789");
    EXPECT_EQ(child<QLineEdit>(editor, "phone")->text(), QStringLiteral("0911-111-111"));
    EXPECT_EQ(child<QLineEdit>(editor, "address")->text(), QStringLiteral("台中"));
    EXPECT_EQ(child<QLabel>(editor, "conflictLabel")->text(), QStringLiteral("電話"));
    // Saving over the listed field asks first; no keeps everything as it is.
    f.services.answerYesNo(false);
    QTest::mouseClick(child<QPushButton>(editor, "save"), Qt::LeftButton);
    EXPECT_EQ(f.services.questions.back(), QStringLiteral("有 1 個欄位另一台電腦也改了，儲存後會以你的值為準。確定要儲存？"));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(f.repo.loadCustomers().customers[0].phone, "02-2345-6789");
    // Taking their value settles the phone, so the longer number typed next is an edit of their
    // version and the save goes through.
    QTest::mouseClick(child<QPushButton>(editor, "takeTheirs"), Qt::LeftButton);
    EXPECT_EQ(child<QLineEdit>(editor, "phone")->text(), QStringLiteral("02-2345-6789"));
    child<QLineEdit>(editor, "phone")->setText(QStringLiteral("02-2345-6789 分機 2"));
    QTest::mouseClick(child<QPushButton>(editor, "save"), Qt::LeftButton);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(f.repo.loadCustomers().customers[0].phone, "02-2345-6789 分機 2");
    EXPECT_EQ(f.repo.loadCustomers().customers[0].address, "台中");
}

// A case saved elsewhere changes a customer's case count: the row shows it, and the
// current row stays where it was rather than the table being shown anew.
TEST(CustomerList, ACaseSavedElsewhereKeepsTheCurrentCustomer)
{
    Folder f;
    f.addCustomer("王小明");
    const Customer lin = f.addCustomer("林美惠");
    f.addCustomer("陳志豪");
    f.open();
    ui::CustomerListView view(f.context(), &f.window);
    view.resize(1100, 700);
    view.show();
    auto *table = child<QTableView>(&view, "customerTable");
    QAbstractItemModel *model = table->model();
    int linRow = -1;
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, 0).data().toString() == QStringLiteral("林美惠"))
            linRow = row;
    ASSERT_GE(linRow, 0);
    table->setCurrentIndex(model->index(linRow, 0));
    // A reset would make the table drop its current index, so the change has to reach the view
    // without one.
    int resets = 0;
    QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++resets; });

    // A second repository with its own storage on the same folder acts as the other computer. The
    // app learns of its write through pickUpChanges().
    DataFolderRepository office(std::make_shared<HostFolderStorage>(f.data.path()));
    office.saveCase(makeCaseRecord({.id = "CVC-9", .customerId = lin.id, .title = "林宅"},
                                   "2026-09-01T00:00:00.000Z"), "林美惠", std::nullopt);
    ASSERT_TRUE(f.store.pickUpChanges());
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(table->currentIndex().row(), linRow);
    EXPECT_EQ(table->currentIndex().data().toString(), QStringLiteral("林美惠"));
    EXPECT_EQ(model->index(linRow, 0).data(ui::CustomerTableModel::CaseTitlesRole).toStringList(),
              QStringList{QStringLiteral("林宅")});
}
