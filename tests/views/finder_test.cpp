#include "support/app_fixture.h"
#include "support/changed_case.h"
#include "support/typing.h"
#include "views/case/case_detail_view.h"
#include "views/finder/finder_box.h"
#include "views/kit/modal_dialog.h"

#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::AppFixture;

namespace {

// Two cases of two customers; the second with a sent and a draft quote and an order line.
struct Folder {
    AppFixture f;
    Customer wang;
    Customer lin;

    Folder()
    {
        f.initialize("curtain");
        wang = f.addCustomer("王小明", "0912-345-678");
        lin = f.addCustomer("林美華", "0922333444");
        Customer withAddress = wang;
        withAddress.address = "臺北市信義區";
        wang = f.repo.upsertCustomer(withAddress);
        f.addCase("CVC-1", wang.id, "客廳窗簾", "new", "", "2026-09-10T00:00:00.000Z");
        CaseRecord second = makeCaseRecord({.id = "CVC-2", .customerId = lin.id, .title = "主臥", .address = "台北市大安區"}, "2026-09-01T00:00:00.000Z");
        Quote sent;
        sent.id = "q-sent";
        sent.number = "Q-0002-01";
        sent.status = "sent";
        QuoteLine wave;
        wave.name = "蛇形簾";
        sent.items = {wave};
        Quote draft;
        draft.id = "q-draft";
        draft.number = "Q-0002-02";
        QuoteLine roman;
        roman.name = "羅馬簾";
        draft.items = {roman};
        second.quotes = std::vector<Quote>{sent, draft};
        WindowOrderItem line;
        line.id = "o-1";
        line.productCode = "ZQ-9001";
        second.windowOrderItems = {line};
        // The newer case comes first in the store's order.
        f.repo.saveCase(second, "", std::nullopt, "2026-09-11T00:00:00.000Z");
        OrderLibraryItem item;
        item.productCode = "ZQ-7777";
        item.productName = "試作布";
        f.repo.upsertOrderLibraryItem(item);
        f.open();
    }

    ui::FinderDialog *box() { return f.find<ui::FinderDialog>("finderBox"); }
    ui::Page *page() { return f.app->shell()->mainFrame()->currentPage(); }
    ui::ModalDialog *dialogOnTop() { return ui::ModalDialog::openIn(&f.window()); }
};

} // namespace

// Ctrl+K, the text typed, Down as often as the row says, Enter: the right thing opens at
// its place.
TEST(Finder, TheKeyboardOpensEachKindAtItsPlace)
{
    struct Row {
        const char *typed;
        int downs;
        ui::ViewKind view;
        const char *caseId;
        const char *tab;    // the case's tab
        const char *dialog; // the dialog open over the screen after it, if any
        const char *focusedQuote = nullptr; // the quote whose row has the keyboard
    };
    const Row rows[] = {
        {"主臥", 0, ui::ViewKind::Case, "CVC-2", "基本資料", nullptr},
        // Down passes the heading between the groups: the case, then the customer.
        {"台北", 0, ui::ViewKind::Case, "CVC-2", "基本資料", nullptr},
        {"台北", 1, ui::ViewKind::Customers, "", nullptr, "customerEditor"},
        {"0922-333-444", 0, ui::ViewKind::Customers, "", nullptr, "customerEditor"},
        {"zq-9001", 0, ui::ViewKind::Case, "CVC-2", "進度與下單", nullptr},
        // A sent quote on its tab; a draft in its editor.
        {"蛇形簾", 0, ui::ViewKind::Case, "CVC-2", "報價", nullptr, "q-sent"},
        {"羅馬簾", 0, ui::ViewKind::Case, "CVC-2", "報價", "quoteEditor"},
        {"試作布", 0, ui::ViewKind::Orders, "", nullptr, "orderLibraryItemDialog"},
        // Down past the last find stays on it.
        {"客廳", 3, ui::ViewKind::Case, "CVC-1", "基本資料", nullptr},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.typed) + " +" + std::to_string(r.downs));
        Folder folder;
        AppFixture &f = folder.f;
        QTest::keyClick(&f.window(), Qt::Key_K, Qt::ControlModifier);
        ui::FinderDialog *box = folder.box();
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->isVisible());
        ASSERT_TRUE(box->searchField()->hasFocus());
        corvane::test::typeText(box->searchField(), QString::fromUtf8(r.typed));
        for (int n = 0; n < r.downs; ++n)
            QTest::keyClick(box->searchField(), Qt::Key_Down);
        QTest::keyClick(box->searchField(), Qt::Key_Return);
        QCoreApplication::processEvents();

        EXPECT_EQ(f.app->shell()->view().kind, r.view);
        EXPECT_EQ(f.app->shell()->view().caseId, QString::fromUtf8(r.caseId));
        if (r.tab) {
            auto *detail = qobject_cast<ui::CaseDetailView *>(folder.page());
            ASSERT_NE(detail, nullptr);
            EXPECT_EQ(detail->currentTab(), QString::fromUtf8(r.tab));
        }
        if (r.focusedQuote) {
            QWidget *focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            EXPECT_EQ(focused->property("quoteId").toString(), QString::fromLatin1(r.focusedQuote));
        }
        ui::ModalDialog *top = folder.dialogOnTop();
        if (!r.dialog) {
            EXPECT_EQ(top, nullptr);
            continue;
        }
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->objectName(), QString::fromLatin1(r.dialog));
    }
}

TEST(Finder, OpensTheCustomerFoundAndNotTheFirst)
{
    Folder folder;
    AppFixture &f = folder.f;
    QTest::mouseClick(f.find<QPushButton>("finderButton"), Qt::LeftButton);
    ui::FinderDialog *box = folder.box();
    ASSERT_NE(box, nullptr);
    corvane::test::typeText(box->searchField(), QStringLiteral("林美華"));
    // Her case's heading and row, then the customers' heading and hers, chosen by the mouse.
    QListView *list = box->results();
    ASSERT_EQ(list->model()->rowCount(), 4);
    EXPECT_EQ(list->model()->index(2, 0).data().toString(), QStringLiteral("客戶（1）"));
    const QRect row = list->visualRect(list->model()->index(3, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QCoreApplication::processEvents();
    EXPECT_EQ(f.app->shell()->view().kind, ui::ViewKind::Customers);
    ui::ModalDialog *editor = folder.dialogOnTop();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->findChild<QLineEdit *>(QStringLiteral("name"))->text(), QStringLiteral("林美華"));
}

TEST(Finder, EscClosesAndNothingFoundSaysSo)
{
    Folder folder;
    AppFixture &f = folder.f;
    const ui::ViewState before = f.app->shell()->view();
    QTest::keyClick(&f.window(), Qt::Key_K, Qt::ControlModifier);
    ui::FinderDialog *box = folder.box();
    ASSERT_NE(box, nullptr);
    auto *empty = box->findChild<ui::EmptyState *>(QStringLiteral("finderEmpty"));
    EXPECT_TRUE(empty->isVisibleTo(box));
    EXPECT_EQ(empty->text(), QStringLiteral("輸入文字，一次找遍案件、客戶、報價單、下單項目與下單資料庫。"));
    corvane::test::typeText(box->searchField(), QStringLiteral("沒有這個"));
    EXPECT_EQ(empty->text(), QStringLiteral("找不到符合「沒有這個」的資料。"));
    EXPECT_FALSE(box->results()->isVisibleTo(box));
    // Enter with nothing found opens nothing.
    QTest::keyClick(box->searchField(), Qt::Key_Return);
    EXPECT_TRUE(box->isVisible());
    QTest::keyClick(box->searchField(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(folder.dialogOnTop(), nullptr);
    EXPECT_EQ(f.app->shell()->view(), before);
}

// The open box follows the store: a case saved meanwhile is found by its new title, and
// the index folds that case alone.
TEST(Finder, FollowsAChangeWhileOpen)
{
    Folder folder;
    AppFixture &f = folder.f;
    auto *button = f.find<ui::FinderButton>("finderButton");
    ui::FinderDialog *box = button->openBox(QStringLiteral("書房"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->results()->model()->rowCount(), 0);
    const CaseEntry *first = f.store().findCase(QStringLiteral("CVC-1"));
    ASSERT_NE(first, nullptr);
    f.store().saveCase(first->record, test::changedCase(first->record, [](CaseRecord &r) { r.title = "書房捲簾"; }));
    EXPECT_EQ(button->index().foldedByLastUpdate(), 1u);
    ASSERT_EQ(box->results()->model()->rowCount(), 2); // heading and the case
    EXPECT_EQ(box->results()->model()->index(1, 0).data().toString(), QStringLiteral("王小明｜書房捲簾"));
}

// Without the order library in the navigation (the generic template) its items are not
// offered.
TEST(Finder, LeavesOutTheLibraryWhereItsScreenIsNot)
{
    AppFixture f;
    f.initialize("generic");
    OrderLibraryItem item;
    item.productCode = "ZQ-7777";
    f.repo.upsertOrderLibraryItem(item);
    f.open();
    ui::FinderDialog *box = f.find<ui::FinderButton>("finderButton")->openBox(QStringLiteral("zq-7777"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->results()->model()->rowCount(), 0);
    EXPECT_EQ(box->findChild<ui::EmptyState *>(QStringLiteral("finderEmpty"))->text(),
              QStringLiteral("找不到符合「zq-7777」的資料。"));
}

// The entry is on the navigation's Tab path, just before the screens' entries, and Enter
// on it opens the box.
TEST(Finder, TheEntryIsReachedByTab)
{
    Folder folder;
    AppFixture &f = folder.f;
    auto *entry = f.find<ui::FinderButton>("finderButton");
    QPushButton *cases = nullptr;
    for (QPushButton *b : f.find<QWidget>("navigation")->findChildren<QPushButton *>())
        if (b->text().startsWith(QStringLiteral("案件")))
            cases = b;
    ASSERT_NE(cases, nullptr);
    cases->setFocus(Qt::TabFocusReason);
    QTest::keyClick(cases, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), entry);
    QTest::keyClick(entry, Qt::Key_Return);
    ASSERT_NE(folder.box(), nullptr);
    EXPECT_TRUE(folder.box()->searchField()->hasFocus());
}
