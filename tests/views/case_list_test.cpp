/*
 * Drives the case list, its board, the two new-case forms, the column-width arithmetic and the
 * banner for recovered typing through real widgets over a temporary data folder. Each test fills
 * the folder through the fixture, opens it, then acts as a user would: it finds widgets by object
 * name, types, clicks or presses keys, and reads the result back from the view, the table or card
 * models, or the store. Cases and journal entries written before open() are there from the start,
 * while a change made to the folder afterwards reaches the store through pickUpChanges(). Expected
 * orders rest on the last time stamp given to each case, newest first.
 */
#include "storage/host_folder_storage.h"
#include "store/app_store.h"
#include "store/case_draft.h"
#include "support/app_fixture.h"
#include "support/manual_clock.h"
#include "support/typing.h"
#include "views/cases/case_board.h"
#include "views/cases/case_list_view.h"
#include "views/cases/case_table.h"
#include "views/cases/new_case_dialog.h"
#include "views/settings/settings_view.h"
#include "views/kit/elements.h"
#include "views/kit/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTableView>
#include <QWheelEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

using namespace corvane;
using corvane::test::TempFolder;
using corvane::test::typeText;

namespace {

// A data folder with customers and cases and the program over it.
struct Folder : corvane::test::AppFixture {
    // Both references are bound from the fixture's app, which the base class has already built by
    // the time these members are initialised.
    AppStore &store = app->store();
    MainWindow &window = app->window();

    explicit Folder(const std::string &industry = "curtain", std::vector<std::string> assignees = {},
                    std::vector<std::string> hidden = {})
    {
        // Runs after the references are bound but does not open the folder. A test adds its
        // customers and cases next and calls open() last, so that the store loads them all at
        // once.
        initialize(industry, std::move(assignees), std::move(hidden));
    }
};

// shownCases() gives positions in store.cases(), not ids, so the answer holds just for the store
// as it is at the time of the call. Look the ids up again after the store has changed.
std::vector<std::string> shownIds(const ui::CaseListView &view, const AppStore &store)
{
    std::vector<std::string> ids;
    for (size_t i : view.shownCases())
        ids.push_back(store.cases()[i].record->id);
    return ids;
}

// Searches the whole tree below root and gives nullptr when no object has both this name and type
// T. Asking for a QComboBox where the form built a QLineEdit therefore fails too, which the
// assignee tests make use of.
template <typename T = QWidget> T *child(const QObject *root, const char *name)
{
    return root->findChild<T *>(QString::fromLatin1(name));
}

} // namespace

// One view serves the whole table of searches, so each row also checks that nothing is left over
// from the row before it.
TEST(CaseList, SearchAndTheClosedToggle)
{
    Folder f;
    const Customer wang = f.addCustomer("王小明");
    // The stamps fall by a second from case to case, which fixes the order: CVC-1 is row 0 and
    // CVC-2 is row 1 in the checks on the table below. CVC-2 names a customer that does not exist.
    f.addCase("CVC-1", wang.id, "HOUSE OF WANG", "new", "台北市", "2026-09-10T00:00:05.000Z");
    f.addCase("CVC-2", "no-such-customer", "孤兒案件", "measured", "", "2026-09-10T00:00:04.000Z");
    f.addCase("CVC-3", wang.id, "已結的案", "closed", "", "2026-09-10T00:00:03.000Z");
    f.addCase("CVC-4", wang.id, "取消的案", "cancelled", "", "2026-09-10T00:00:02.000Z");
    f.open();
    ui::CaseListView view(f.context(), false, &f.window);
    view.resize(1000, 700);
    view.show();
    auto *search = child<QLineEdit>(&view, "caseSearch");
    auto *closed = child<QCheckBox>(&view, "showClosed");

    struct Row { const char *query; bool showClosed; std::vector<std::string> ids; };
    // Matching ignores case, outer spaces and full-width forms, and takes 臺 and 台 as the same
    // character. It looks at the number, the title, the customer's name and the address, and 未知客戶
    // finds a case by the text shown in place of its lost customer.
    const Row rows[] = {
        {"", false, {"CVC-1", "CVC-2"}},
        {"   ", false, {"CVC-1", "CVC-2"}},
        {"house of", false, {"CVC-1"}},
        {"未知客戶", false, {"CVC-2"}},
        {"ｃｖｃ－２", false, {"CVC-2"}}, // as an input method types it
        {"ＨＯＵＳＥ", false, {"CVC-1"}},
        {"王小明", false, {"CVC-1"}},
        {"王小明", true, {"CVC-1", "CVC-3", "CVC-4"}},
        {"台北", false, {"CVC-1"}},
        {"臺北市", false, {"CVC-1"}},
        {"台南", false, {}},
        {" cvc-3 ", true, {"CVC-3"}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.query);
        closed->setChecked(r.showClosed);
        search->clear();
        typeText(search, QString::fromUtf8(r.query));
        // The folding is for matching alone: the field must still hold exactly what was typed,
        // full-width letters and outer spaces included.
        EXPECT_EQ(search->text(), QString::fromUtf8(r.query));
        EXPECT_EQ(shownIds(view, f.store), r.ids);
    }
    // The board's cards are what the same search finds.
    view.setBoardMode(true);
    // The closed switch is still on from the last row of the table, so the closed and cancelled
    // columns are searched as well. CVC-1 is still the sole match for both texts.
    for (const char *typed : {"臺北", "ｈｏｕｓｅ"}) {
        search->clear();
        typeText(search, QString::fromUtf8(typed));
        QStringList cards;
        for (QListView *column : view.findChildren<QListView *>())
            for (int row = 0; row < column->model()->rowCount(); ++row)
                cards << column->model()->index(row, 0).data(ui::CardModel::CaseIdRole).toString();
        EXPECT_EQ(cards, QStringList{QStringLiteral("CVC-1")}) << typed;
    }
    view.setBoardMode(false);

    // The table shows the unknown customer and the title without a trailing bar.
    search->clear();
    // Back to the two open cases, so that rows 0 and 1 below are CVC-1 and CVC-2.
    closed->setChecked(false);
    auto *table = child<QTableView>(&view, "caseTable");
    ASSERT_TRUE(table->isVisible());
    // CVC-2 has no address, so its second line is the title alone. CVC-1 has one, and there the
    // two are joined with ｜.
    const QModelIndex orphan = table->model()->index(1, ui::CaseTableModel::CustomerTitle);
    EXPECT_EQ(orphan.data().toString(), QStringLiteral("（未知客戶）"));
    EXPECT_EQ(orphan.data(ui::CaseTableModel::SecondLineRole).toString(), QStringLiteral("孤兒案件"));
    EXPECT_EQ(table->model()->index(0, ui::CaseTableModel::CustomerTitle).data(ui::CaseTableModel::SecondLineRole).toString(),
              QStringLiteral("HOUSE OF WANG｜台北市"));
    EXPECT_EQ(table->model()->index(0, ui::CaseTableModel::Stage).data().toString(), QStringLiteral("新案件"));
    EXPECT_EQ(table->model()->index(0, ui::CaseTableModel::Assignee).data().toString(), QStringLiteral("—"));

    // Nothing matches.
    search->setText(QStringLiteral("找不到的字"));
    EXPECT_EQ(child<ui::EmptyState>(&view, "casesEmpty")->text(), QStringLiteral("沒有符合的案件。"));
}

// Each view keeps what it showed while the other is up; it must still show what the
// search, the closed switch and the folder say when it comes back.
TEST(CaseList, ListAndBoardShowTheSameCasesAfterEachSwitch)
{
    Folder f;
    const Customer c = f.addCustomer("林");
    f.addCase("CVC-1", c.id, "甲宅", "new", "", "2026-09-10T00:00:05.000Z");
    f.addCase("CVC-2", c.id, "乙宅", "measured", "", "2026-09-10T00:00:04.000Z");
    f.addCase("CVC-3", c.id, "甲店", "closed", "", "2026-09-10T00:00:03.000Z");
    f.open();
    ui::CaseListView view(f.context(), false, &f.window);
    view.resize(1000, 700);
    view.show();
    auto *search = child<QLineEdit>(&view, "caseSearch");
    auto *closed = child<QCheckBox>(&view, "showClosed");
    auto *table = child<QTableView>(&view, "caseTable");
    auto *board = child<ui::CaseBoard>(&view, "caseBoard");
    // Reads the table's own rows in the order shown, unlike shownIds(), which asks the view. A
    // table that missed an update while hidden differs here even when the view's own list is
    // right.
    const auto tableIds = [&] {
        std::vector<std::string> ids;
        for (int row = 0; row < table->model()->rowCount(); ++row)
            ids.push_back(table->model()->index(row, ui::CaseTableModel::Number).data().toString().toStdString());
        return ids;
    };
    const auto boardIds = [&] {
        std::vector<std::string> ids;
        for (QListView *column : board->findChildren<QListView *>())
            for (int row = 0; row < column->model()->rowCount(); ++row)
                ids.push_back(column->model()->index(row, 0).data(ui::CardModel::CaseIdRole).toString().toStdString());
        // Cards are collected column by column, so their order follows the status and not the
        // time. Sorting by id gives the board steps one fixed order to compare with.
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    // The change runs in the mode the previous step left, and the switch to this step's mode comes
    // after it. An empty change tests the switch alone.
    struct Step {
        const char *what;
        std::function<void()> change;
        bool board;
        std::vector<std::string> ids;
    };
    // Search text and closed switch carry over from step to step. With 甲 typed, CVC-1 shows alone
    // until the switch is turned on, which adds the closed CVC-3 (甲店). Ids in list steps stand
    // newest first, those in board steps by id: after CVC-4 arrives with second 06, the list
    // expects CVC-4, CVC-2 and the board CVC-2, CVC-4.
    const Step steps[] = {
        {"typed in the list", [&] { typeText(search, QStringLiteral("甲")); }, false, {"CVC-1"}},
        {"to the board", [] {}, true, {"CVC-1"}},
        {"back to the list", [] {}, false, {"CVC-1"}},
        {"closed shown on the board", [&] { closed->setChecked(true); }, true, {"CVC-1", "CVC-3"}},
        {"the list after the board's switch", [] {}, false, {"CVC-1", "CVC-3"}},
        {"typed on the board", [&] { search->setText(QStringLiteral("乙")); }, true, {"CVC-2"}},
        {"the list after the board's search", [] {}, false, {"CVC-2"}},
        {"another computer's case while the list is up", [&] {
             f.addCase("CVC-4", c.id, "乙店", "new", "", "2026-09-10T00:00:06.000Z");
             // A fatal assertion may stand here because the lambda returns void, but it leaves the
             // lambda alone: the test goes on with the step's checks.
             ASSERT_TRUE(f.store.pickUpChanges());
         }, false, {"CVC-4", "CVC-2"}},
        {"the board after the folder changed", [] {}, true, {"CVC-2", "CVC-4"}},
        {"nothing found, then the list", [&] { search->setText(QStringLiteral("丙")); }, false, {}},
        {"found again on the board", [&] { search->setText(QStringLiteral("店")); }, true, {"CVC-3", "CVC-4"}},
        {"and in the list", [] {}, false, {"CVC-4", "CVC-3"}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        view.setBoardMode(step.board);
        QCoreApplication::processEvents();
        std::vector<std::string> shown = shownIds(view, f.store), wanted = step.ids;
        // Sorted copies compare which cases are shown. The order is checked further down against
        // step.ids as written, through the table's own rows.
        std::sort(shown.begin(), shown.end());
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(shown, wanted);
        // With no match, the empty-state text takes the place of both the table and the board, so
        // there are no rows or columns left to compare.
        if (step.ids.empty()) {
            EXPECT_TRUE(child<ui::EmptyState>(&view, "casesEmpty")->isVisible());
            continue;
        }
        if (step.board) {
            EXPECT_TRUE(board->isVisible());
            EXPECT_EQ(boardIds(), step.ids);
        } else {
            EXPECT_TRUE(table->isVisible());
            EXPECT_EQ(tableIds(), step.ids);
        }
    }
}

// Hiding a status takes its column off the board but leaves its cases in the list and in the
// search.
TEST(CaseList, TheBoardLeavesHiddenStatusesOut)
{
    Folder f("curtain", {}, {"measured"});
    const Customer c = f.addCustomer("林");
    f.addCase("CVC-1", c.id, "甲", "new");
    f.addCase("CVC-2", c.id, "乙", "measured");
    f.addCase("CVC-3", c.id, "丙", "closed");
    f.open();
    ui::CaseListView view(f.context(), true, &f.window);
    view.resize(1000, 700);
    view.show();
    auto *board = child<ui::CaseBoard>(&view, "caseBoard");
    ASSERT_TRUE(view.boardMode());
    const QStringList headers = board->columnHeaders();
    EXPECT_EQ(headers.size(), 8); // eleven, less measured, closed and cancelled
    EXPECT_EQ(headers.first(), QStringLiteral("新案件 1"));
    EXPECT_FALSE(headers.join(u',').contains(QStringLiteral("已完成丈量")));
    child<QCheckBox>(&view, "showClosed")->setChecked(true);
    // The eight open columns plus closed and cancelled. The hidden measured column does not come
    // back with the switch.
    EXPECT_EQ(board->columnHeaders().size(), 10);
    // Closed columns follow the open ones, so index 8 is the first of them. The number in a header
    // is the count of its cards.
    EXPECT_EQ(board->columnHeaders()[8], QStringLiteral("已結案 1"));

    // The list still has the hidden status.
    QTest::mouseClick(child<QPushButton>(&view, "listMode"), Qt::LeftButton);
    // Three because the closed switch is still on: the new case, the measured one and the closed
    // one.
    EXPECT_EQ(shownIds(view, f.store).size(), 3u);

    // Only a hidden-status case matches: the board shows its columns, all at 0.
    QTest::mouseClick(child<QPushButton>(&view, "boardMode"), Qt::LeftButton);
    child<QLineEdit>(&view, "caseSearch")->setText(QStringLiteral("乙"));
    // The search did find a case, so the board stays up and the empty-state text does not replace
    // it.
    EXPECT_TRUE(board->isVisible());
    for (const QString &h : board->columnHeaders())
        EXPECT_TRUE(h.endsWith(QStringLiteral(" 0"))) << h.toStdString();
}

TEST(CaseList, AnEmptyFolderSaysSoInBothModes)
{
    Folder f;
    f.open();
    for (bool board : {false, true}) {
        ui::CaseListView view(f.context(), board, &f.window);
        EXPECT_EQ(child<ui::EmptyState>(&view, "casesEmpty")->text(),
                  QStringLiteral("還沒有案件。按「新增案件」建立第一筆，或到設定頁匯入舊版資料。"));
        // With no case in the folder the board builds no columns at all, which differs from a
        // search that leaves its columns up with 0 in each header.
        EXPECT_TRUE(child<ui::CaseBoard>(&view, "caseBoard")->columnHeaders().isEmpty());
    }
}

// Follows one creation from the list view's dialog to the store, the name of the case's folder and
// the openCase signal.
TEST(NewCaseDialog, NewCustomerTrimmedAndTheDefaultTitle)
{
    Folder f;
    f.open();
    ui::CaseListView view(f.context(), false, &f.window);
    QString opened;
    QObject::connect(&view, &ui::CaseListView::openCase, [&](const QString &id) { opened = id; });
    view.openNewCaseDialog();
    auto *dialog = f.window.findChild<ui::NewCaseDialog *>(QStringLiteral("newCaseDialog"));
    ASSERT_NE(dialog, nullptr);
    auto *create = child<QPushButton>(dialog, "createCase");
    EXPECT_FALSE(create->isEnabled());
    // A name of spaces counts as no name, so the button stays off until there is real text.
    typeText(child<QLineEdit>(dialog, "customerName"), QStringLiteral("   "));
    EXPECT_FALSE(create->isEnabled());
    child<QLineEdit>(dialog, "customerName")->setText(QStringLiteral("  陳大文 "));
    // A title of spaces counts as empty too, and the case gets the default one: the trimmed
    // customer name, a space and 窗簾.
    typeText(child<QLineEdit>(dialog, "title"), QStringLiteral("   "));
    typeText(child<QLineEdit>(dialog, "assignee"), QStringLiteral(" 阿明 "));
    // Without a list of assignees the field is a free text line whose placeholder points to the
    // settings page. With a list it is a combo box, as the next test shows.
    EXPECT_EQ(child<QLineEdit>(dialog, "assignee")->placeholderText(), QStringLiteral("可在設定頁建立負責人清單"));
    QTest::mouseClick(create, Qt::LeftButton);

    ASSERT_EQ(f.store.cases().size(), 1u);
    const CaseRecord &r = f.store.cases()[0].record;
    // The view passes the new case's id on through openCase, so a case opens as soon as it is
    // created.
    EXPECT_EQ(opened, QString::fromStdString(r.id));
    EXPECT_EQ(r.title, "陳大文 窗簾");
    // The assignee is kept as typed, outer spaces included, while the customer's name loses them.
    EXPECT_EQ(r.assignedTo, " 阿明 ");
    EXPECT_EQ(f.store.customers().at(0).name, "陳大文");
    EXPECT_EQ(f.store.cases()[0].folder.toStdString(), r.id + "_陳大文");
}

TEST(NewCaseDialog, ExistingCustomerAndAssigneeChoice)
{
    // The industry decides the word in the default title: "generic" gives 工程, and both "curtain"
    // and "plumbing" give 窗簾.
    for (const char *industry : {"curtain", "generic", "plumbing"}) {
        SCOPED_TRACE(industry);
        Folder f(industry, {"林師傅", "王小姐"});
        f.addCustomer("王小明", "0912");
        f.open();
        ui::NewCaseDialog dialog(&f.store, &f.window);
        auto *customer = child<QComboBox>(&dialog, "customer");
        EXPECT_EQ(customer->itemText(0), QStringLiteral("＋ 新客戶"));
        EXPECT_EQ(customer->itemText(1), QStringLiteral("王小明（0912）"));
        auto *assignee = child<QComboBox>(&dialog, "assignee");
        // Finding a QComboBox under this name proves that the list of assignees has replaced the
        // plain text line.
        ASSERT_NE(assignee, nullptr);
        // The first person on the list is chosen in advance, although entry 0 stands for nobody,
        // so the box starts at index 1.
        EXPECT_EQ(assignee->currentText(), QStringLiteral("林師傅"));
        EXPECT_EQ(assignee->itemText(0), QStringLiteral("未指定"));
        // Index 0 is the entry for a new customer, so the stored customers start at 1. Choosing
        // one is enough to allow creation, as the name then comes from the store.
        customer->setCurrentIndex(1);
        EXPECT_TRUE(child<QPushButton>(&dialog, "createCase")->isEnabled()); // every text empty
        QString created;
        QObject::connect(&dialog, &ui::NewCaseDialog::created, [&](const QString &id) { created = id; });
        QTest::mouseClick(child<QPushButton>(&dialog, "createCase"), Qt::LeftButton);
        ASSERT_FALSE(created.isEmpty());
        EXPECT_EQ(f.store.cases()[0].record->title,
                  std::string(industry) == "generic" ? "王小明 工程" : "王小明 窗簾");
        EXPECT_EQ(f.store.cases()[0].record->assignedTo, "林師傅");
        // Still one customer: choosing an existing one must not store a second copy.
        EXPECT_EQ(f.store.customers().size(), 1u);
    }
}

// Creating a case for a new customer takes two writes, the customer first. A failure between them
// must leave the dialog ready for another try.
TEST(NewCaseDialog, AFailedCreationKeepsTheInput)
{
    Folder f;
    f.open();
    ui::NewCaseDialog dialog(&f.store, &f.window);
    child<QLineEdit>(&dialog, "customerName")->setText(QStringLiteral("陳"));
    child<QLineEdit>(&dialog, "title")->setText(QStringLiteral("陳宅"));
    f.storage->failWrite(2); // the customer saves, the case does not
    QString created;
    QObject::connect(&dialog, &ui::NewCaseDialog::created, [&](const QString &id) { created = id; });
    QTest::mouseClick(child<QPushButton>(&dialog, "createCase"), Qt::LeftButton);
    // No id is announced, so nothing tries to open a case that was not stored.
    EXPECT_TRUE(created.isEmpty());
    EXPECT_EQ(child<QLineEdit>(&dialog, "title")->text(), QStringLiteral("陳宅"));
    EXPECT_TRUE(child<QPushButton>(&dialog, "createCase")->isEnabled());
    // The first write is not taken back: the customer stays in the store without a case.
    EXPECT_EQ(f.store.customers().size(), 1u);
    EXPECT_TRUE(f.store.cases().empty());
    EXPECT_EQ(f.store.toasts().back().kind, QStringLiteral("error"));
}

TEST(QuickCaseForm, ReusesACustomerOnlyOnEqualNameAndPhone)
{
    Folder f;
    const Customer first = f.addCustomer("王小明", "0912");
    f.open();
    struct Row { const char *name, *phone, *address; bool reused; };
    // Rows run in order against one store and build on each other. The customers go from 1 to 1,
    // 2, 3 and 3: the third row creates 林 without a phone, and the fourth finds that same
    // customer, since two empty phones count as equal. The address plays no part in the match.
    const Row rows[] = {
        {" 王小明 ", "0912", "新地址", true},
        {"王小明", "0999", "", false},
        {"林", "", "", false},
        {"林", "", "x", true},
    };
    for (const Row &r : rows) {
        // Name and phone together tell the rows apart, since two of them share the name 林.
        SCOPED_TRACE(std::string(r.name) + "|" + r.phone);
        const size_t before = f.store.customers().size();
        // A fresh form for each row, so no field keeps text from the row before.
        ui::QuickCaseForm form(&f.store, "");
        child<QLineEdit>(&form, "customerName")->setText(QString::fromUtf8(r.name));
        child<QLineEdit>(&form, "customerPhone")->setText(QString::fromUtf8(r.phone));
        child<QLineEdit>(&form, "address")->setText(QString::fromUtf8(r.address));
        QString created;
        QObject::connect(&form, &ui::QuickCaseForm::created, [&](const QString &id) { created = id; });
        QTest::mouseClick(child<QPushButton>(&form, "createCase"), Qt::LeftButton);
        ASSERT_FALSE(created.isEmpty());
        EXPECT_EQ(f.store.customers().size(), before + (r.reused ? 0 : 1));
        // The case just created is read from the front of the store's list. Its title uses the
        // trimmed name, so the spaces around 王小明 in the first row do not reach it.
        EXPECT_EQ(f.store.cases().front().record->title, QString::fromUtf8(r.name).trimmed().toStdString() + " 窗簾");
        EXPECT_EQ(f.store.cases().front().record->assignedTo, "");
    }
    EXPECT_EQ(f.store.customers()[0].address, ""); // the reused customer's address untouched
    EXPECT_EQ(f.store.customers()[0].id, first.id);
    ui::QuickCaseForm empty(&f.store, "");
    EXPECT_FALSE(child<QPushButton>(&empty, "createCase")->isEnabled());
}


// The same keys are tried in both modes, as the table and the board's columns are separate widgets
// that must behave alike.
TEST(CaseList, RowsAndCardsOpenFromTheKeyboard)
{
    Folder f;
    const Customer c = f.addCustomer("林");
    f.addCase("CVC-1", c.id, "甲", "new", "", "2026-09-10T00:00:03.000Z");
    f.addCase("CVC-2", c.id, "乙", "new", "", "2026-09-10T00:00:02.000Z");
    f.addCase("CVC-3", c.id, "丙", "measured", "", "2026-09-10T00:00:01.000Z");
    f.open();
    for (bool board : {false, true}) {
        SCOPED_TRACE(board ? "board" : "list");
        ui::CaseListView view(f.context(), board, &f.window);
        view.resize(1000, 700);
        view.show();
        QStringList opened;
        QObject::connect(&view, &ui::CaseListView::openCase, [&](const QString &id) { opened << id; });
        // Tab from the search field reaches the rows (or the first column's cards).
        QWidget *search = child<QLineEdit>(&view, "caseSearch");
        search->setFocus();
        // Both branches need one common type, so one is cast to the shared base class and the
        // other converts. On the board this is the first column, which holds CVC-1 and CVC-2.
        QAbstractItemView *items = board ? static_cast<QAbstractItemView *>(child<QListView>(&view, "cards"))
                                         : child<QTableView>(&view, "caseTable");
        // Each Tab goes to whatever has the focus now, because the focus moves on with every
        // press. The limit of ten ends the loop when the rows cannot be reached, and the assertion
        // after it reports that.
        for (int i = 0; i < 10 && !items->hasFocus(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(items->hasFocus());
        // Down followed by Return opens the second case, so the first must already be current when
        // the focus arrives. Up and Space then open the first, which shows that both keys work.
        QTest::keyClick(items, Qt::Key_Down);
        QTest::keyClick(items, Qt::Key_Return);
        QTest::keyClick(items, Qt::Key_Up);
        QTest::keyClick(items, Qt::Key_Space);
        // The outer parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        EXPECT_EQ(opened, (QStringList{"CVC-2", "CVC-1"}));
        if (!board) {
            QTest::keyClick(items, Qt::Key_End);
            QTest::keyClick(items, Qt::Key_Return);
            QTest::keyClick(items, Qt::Key_Home);
            QTest::keyClick(items, Qt::Key_Return);
            EXPECT_EQ(opened.mid(2), (QStringList{"CVC-3", "CVC-1"}));
        } else {
            // Right goes to the next column with cards (已完成丈量), past the empty ones.
            QTest::keyClick(items, Qt::Key_Right);
            auto *focused = qobject_cast<QListView *>(QApplication::focusWidget());
            ASSERT_NE(focused, nullptr);
            EXPECT_EQ(focused->accessibleName(), QStringLiteral("已完成丈量"));
            QTest::keyClick(focused, Qt::Key_Return);
            // Left has to come back over the same empty columns to the column the keys started in.
            QTest::keyClick(focused, Qt::Key_Left);
            EXPECT_EQ(QApplication::focusWidget(), items);
            EXPECT_EQ(opened.last(), QStringLiteral("CVC-3"));
        }
    }
}

// Starts a whole program for each pairing of window size and text size, since the widths come from
// the real window and real font metrics.
TEST(CaseList, EveryColumnFitsTheSmallestWindow)
{
    // At the smallest window with the largest text the next step and the assignee give
    // way rather than every text being cut.
    struct Row { QSize window; const char *scale; bool everyColumn; };
    const Row rows[] = {{{960, 640}, "large", true}, {{960, 640}, "normal", true},
                        {{1280, 820}, "xlarge", true}, {{960, 640}, "xlarge", false}};
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.scale) + " " + std::to_string(r.window.width()));
        AppOptions options;
        options.preview = options.demo = true;
        options.fontScale = QString::fromLatin1(r.scale);
        corvane::test::AppFixture f(options);
        f.window().resize(r.window);
        f.start();
        QCoreApplication::processEvents();
        auto *table = f.find<QTableView>("caseTable");
        ASSERT_NE(table, nullptr);
        int total = 0;
        for (int c = 0; c < ui::CaseTableModel::ColumnCount; ++c) {
            // Where everyColumn is false, the next step and the assignee may be hidden but need
            // not be. The other columns must show in every row.
            if ((c != ui::CaseTableModel::Next && c != ui::CaseTableModel::Assignee) || r.everyColumn) {
                EXPECT_FALSE(table->isColumnHidden(c)) << "column " << c;
            }
            if (!table->isColumnHidden(c))
                total += table->columnWidth(c);
        }
        EXPECT_EQ(total, table->viewport()->width()); // no sideways scrolling, no gap
        // The case number and the date are never cut at these sizes.
        const QModelIndex number = table->model()->index(0, ui::CaseTableModel::Number);
        // The font is built as the cell needs it, at 0.8 of the table's size and fixed-width,
        // since measuring with the table's own font would give another width. The padding counts
        // twice, once for each side.
        const QFontMetrics mono(ui::scaledFont(table->font(), 0.8, false, true));
        EXPECT_GE(table->columnWidth(ui::CaseTableModel::Number),
                  mono.horizontalAdvance(number.data().toString()) + 2 * ui::em(ui::kCellPadding));
        const QModelIndex updated = table->model()->index(0, ui::CaseTableModel::Updated);
        EXPECT_GE(table->columnWidth(ui::CaseTableModel::Updated),
                  QFontMetrics(ui::scaledFont(table->font(), 0.8)).horizontalAdvance(updated.data().toString()) + 2 * ui::em(ui::kCellPadding));
        // Nothing in the toolbar is pushed out of the window.
        auto *add = f.find<QPushButton>("newCase");
        // The button's right edge is mapped to window coordinates, so the check holds however
        // deeply the toolbar is nested.
        EXPECT_LE(add->mapTo(&f.window(), QPoint(add->width(), 0)).x(), f.window().width());
    }
}

// Here each column gives just its preferred width, its minimum and its stretch. The next test adds
// the widths of its texts.
TEST(CaseList, ColumnWidthsShareTheSpareAndTheWidestGiveWayFirst)
{
    const std::vector<ui::ColumnWidth> columns{{100, 80, 0}, {200, 100, 3}, {100, 50, 1}};
    // The preferred widths add up to exactly 400, so nothing changes. At 480 the spare 80 is split
    // 3 to 1 by stretch: 60 goes to the second column, 20 to the third and none to the first.
    EXPECT_EQ(ui::shareWidths(columns, 400), (std::vector<int>{100, 200, 100}));
    EXPECT_EQ(ui::shareWidths(columns, 480), (std::vector<int>{100, 260, 120}));
    // Short of room, the widest give way first, down to every minimum.
    EXPECT_EQ(ui::shareWidths(columns, 230), (std::vector<int>{80, 100, 50}));
    // 70 short of the preferred 400. The 200 column gives all of it and ends at 130, still wider
    // than the two at 100, so they are not touched.
    EXPECT_EQ(ui::shareWidths(columns, 330), (std::vector<int>{100, 130, 100}));
    // Below every minimum the widths still add up to the space there is; a column that
    // does not stretch (a phone number) keeps its minimum while the others give way.
    EXPECT_EQ(ui::shareWidths(columns, 115), (std::vector<int>{80, 24, 11}));
    const auto squeezed = ui::shareWidths(columns, 60);
    // 60 is less than the first column's minimum alone, so even that one must shrink. The sum
    // still has to match exactly, while the split is left open.
    EXPECT_EQ(squeezed[0] + squeezed[1] + squeezed[2], 60);
    EXPECT_LT(squeezed[0], 80);
    EXPECT_TRUE(ui::shareWidths({}, 100).empty());
}

// {preferred, minimum, stretch, whole text, title}: a column's room beyond its text goes
// before any text is cut, the longest texts are cut first, and titles go last.
TEST(CaseList, ColumnWidthsFollowTheirTexts)
{
    using W = ui::ColumnWidth;
    struct Row { const char *what; std::vector<W> columns; int available; std::vector<int> expected; };
    // Row two is 70 short, with 70 and 20 of room beyond the texts: the first column gives 50
    // until both have 20 left, then each gives 10, ending at 90 and 110. In row four 200 comes
    // down to 120, then both give 20 and meet at 100. In row five the first column stops at its
    // title's 90, so the other goes on down to 60. In row six the 40 minimum yields as well, down
    // to the title's 30.
    const Row rows[] = {
        {"room for all: the spare by stretch", {{100, 40, 1, 80, 30}, {60, 60, 0, 60, 50}}, 200, {140, 60}},
        {"room beyond a text goes first, from the one with the most",
         {{150, 40, 1, 80, 30}, {120, 40, 1, 100, 30}, {60, 60, 0, 60, 50}}, 260, {90, 110, 60}},
        {"then the longest text is cut, alone while it is the longest",
         {{80, 40, 1, 80, 30}, {200, 40, 1, 200, 30}, {60, 60, 0, 60, 50}}, 300, {80, 160, 60}},
        {"cut texts end alike", {{120, 40, 1, 120, 30}, {200, 40, 1, 200, 30}, {60, 60, 0, 60, 50}}, 260,
         {100, 100, 60}},
        {"a title stays whole while a text can give", {{100, 30, 1, 100, 90}, {200, 30, 1, 200, 30}}, 150,
         {90, 60}},
        {"a whole value keeps its width while a text gives its few characters",
         {{100, 40, 1, 100, 30}, {60, 60, 0, 60, 50}}, 90, {30, 60}},
        {"the longest title is cut first", {{100, 40, 1, 100, 90}, {100, 40, 1, 100, 50}}, 120, {70, 50}},
        {"widths add up to the room there is, odd pixels too",
         {{100, 40, 1, 100, 30}, {100, 40, 1, 100, 30}, {100, 40, 1, 100, 30}}, 200, {67, 67, 66}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(ui::shareWidths(r.columns, r.available), r.expected);
    }
}

// Columns stand side by side and scroll up and down themselves, so the board must take the wheel
// turns that a column has no use for.
TEST(CaseList, TheBoardScrollsSidewaysWithTheWheel)
{
    Folder f;
    const Customer c = f.addCustomer("林");
    f.addCase("CVC-1", c.id, "甲", "new");
    f.open();
    ui::CaseListView view(f.context(), true, &f.window);
    view.resize(700, 600); // eight columns do not fit
    view.show();
    // Lets the layout settle first, since the scroll bar has no range until the columns have their
    // sizes.
    QCoreApplication::processEvents();
    auto *board = child<ui::CaseBoard>(&view, "caseBoard");
    QScrollBar *bar = board->horizontalScrollBar();
    // Without room to scroll, the checks below could not tell a working wheel from a dead one.
    ASSERT_GT(bar->maximum(), 0);
    auto wheel = [](QWidget *target, bool shift) {
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        // One notch down, given as an angle of -120 with no pixel distance, as from an ordinary
        // mouse. The event may live on the stack because sendEvent delivers it before returning.
        QWheelEvent event(at, target->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton,
                          shift ? Qt::ShiftModifier : Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    };
    // Over a column whose cards all fit, the plain wheel moves the board sideways.
    QListView *cards = child<QListView>(&view, "cards");
    // A scroll area gets its wheel events through its viewport, so the event is sent there and not
    // to the list itself.
    wheel(cards->viewport(), false);
    const int afterWheel = bar->value();
    EXPECT_GT(afterWheel, 0);
    // Shift+wheel too.
    wheel(cards->viewport(), true);
    EXPECT_GT(bar->value(), afterWheel);
}

// Another computer changes, adds and deletes cases while the user has a row current far
// down the list: rows are removed, moved and inserted, never all shown again, so the
// current row stays on its case and the list does not jump back to the top.
TEST(CaseList, RowsChangedElsewhereKeepTheCurrentRowAndTheScroll)
{
    Folder f;
    for (int n = 1; n <= 60; ++n) {
        char id[32], stamp[40];
        // Number and minute rise together, so the newest case comes first: row 0 is CVC-60 and row
        // r is CVC-(60 - r), which puts CVC-20 at row 40.
        std::snprintf(id, sizeof id, "CVC-%02d", n);
        std::snprintf(stamp, sizeof stamp, "2026-09-10T00:%02d:00.000Z", n);
        f.addCase(id, "c1", "王宅", "new", "", stamp);
    }
    f.open();
    auto *table = f.find<QTableView>("caseTable");
    ASSERT_NE(table, nullptr);
    QAbstractItemModel *model = table->model();
    const auto idAt = [&](int row) { return model->index(row, 0).data(ui::CaseTableModel::CaseIdRole).toString(); };
    ASSERT_EQ(model->rowCount(), 60);
    table->setCurrentIndex(model->index(40, 0));
    ASSERT_EQ(idAt(40), QStringLiteral("CVC-20"));
    table->scrollTo(model->index(40, 0), QAbstractItemView::PositionAtTop);
    const int scrolled = table->verticalScrollBar()->value();
    // The list must really be scrolled, or a jump back to the top would go unnoticed.
    ASSERT_GT(scrolled, 0);
    int resets = 0;
    // A model reset clears the view's current row. Rows inserted, removed and moved one by one let
    // Qt carry the current index along with its case.
    QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++resets; });

    // A second repository over the same folder plays the other computer. The open store learns
    // nothing of its writes until pickUpChanges().
    DataFolderRepository office(std::make_shared<HostFolderStorage>(f.data.path()));
    CaseRecord moved = office.loadCase("CVC-05")->record;
    moved.title = "王宅改";
    // The third argument is the stamp the record was loaded with, and a case not stored before
    // passes nullopt instead. The last one is the new stamp, which decides the place in the list.
    office.saveCase(moved, "", moved.updatedAt, "2026-09-11T00:00:00.000Z"); // goes to the top
    office.deleteCase("CVC-50");
    office.saveCase(makeCaseRecord({.id = "CVC-61", .customerId = "c1", .title = "新案"},
                                   "2026-09-01T00:00:00.000Z"), "", std::nullopt,
                    "2026-09-12T00:00:00.000Z");
    CaseRecord edited = office.loadCase("CVC-20")->record;
    edited.nextAction = "週三回覆";
    // Half a second past minute 20 is still before CVC-21's minute 21, so the case changes its
    // text without changing its place.
    office.saveCase(edited, "", edited.updatedAt, "2026-09-10T00:20:00.500Z"); // same place, new text
    ASSERT_TRUE(f.store.pickUpChanges());

    EXPECT_EQ(resets, 0);
    // Still 60 rows: CVC-50 went and CVC-61 came.
    ASSERT_EQ(model->rowCount(), 60);
    EXPECT_EQ(idAt(0), QStringLiteral("CVC-61"));
    EXPECT_EQ(idAt(1), QStringLiteral("CVC-05"));
    EXPECT_EQ(model->index(1, ui::CaseTableModel::CustomerTitle).data(ui::CaseTableModel::SecondLineRole).toString(),
              QStringLiteral("王宅改"));
    // The row number has to be asked for again. CVC-61 and CVC-05 now stand above the case and
    // CVC-50 is gone, so it moves from 40 to 41.
    const QModelIndex current = table->currentIndex();
    EXPECT_EQ(current.data(ui::CaseTableModel::CaseIdRole).toString(), QStringLiteral("CVC-20"));
    EXPECT_EQ(model->index(current.row(), ui::CaseTableModel::Next).data().toString(), QStringLiteral("週三回覆"));
    // One row came above it and one went above it: the view stays where it was.
    EXPECT_EQ(table->verticalScrollBar()->value(), scrolled);
    for (int row = 0; row < model->rowCount(); ++row)
        EXPECT_NE(idAt(row), QStringLiteral("CVC-50"));
}

// Typing a run left unsaved is said above every screen until the user decides: 捨棄 asks,
// 還原 opens the editor with it, and deciding in the editor counts too. The case list and
// the board mark the cases whose typing waits.
TEST(CaseList, RecoveredTypingStaysSaidAndMarkedUntilDecided)
{
    corvane::test::ManualClock clock;
    // The clock starts on the morning after the journal's entries, so they belong to an earlier
    // run.
    clock.set(QDateTime(QDate(2027, 1, 4), QTime(9, 0), Qt::UTC));
    corvane::test::AppFixture f({}, &clock);
    f.initialize();
    const Customer wang = f.addCustomer("王小明");
    f.addCase("CVC-1", wang.id, "王宅", "new", "台北市", "2026-09-10T00:00:03.000Z");
    f.addCase("CVC-2", wang.id, "王宅二", "new", "", "2026-09-10T00:00:02.000Z");
    // Gets no journal entry, so its mark must stay off all the way through.
    f.addCase("CVC-3", wang.id, "沒打字的", "new", "", "2026-09-10T00:00:01.000Z");
    TempFolder journalFolder;
    EditJournal &journal = f.store().journal();
    // Both folders are set before the first write, and the entries are written before open(), so
    // that opening the data folder finds them.
    journal.setFolder(journalFolder.path());
    journal.setDataFolder(f.data.path());
    const QDateTime when(QDate(2027, 1, 3), QTime(17, 45), Qt::UTC);
    for (const char *id : {"CVC-1", "CVC-2"}) {
        const CaseRecord stored = f.repo.loadCase(id)->record;
        CaseRecord typed = stored;
        typed.nextAction = std::string("上次打到一半 ") + id;
        // An entry holds the stored record as well as the typed one, under the key "case:" plus
        // the id, or "settings" for the settings.
        journal.write(std::string("case:") + id, recordToJson(stored), recordToJson(typed), when);
    }
    Settings settings = *f.repo.loadSettings();
    Settings typedSettings = settings;
    typedSettings.companyName = "青禾窗簾";
    journal.write("settings", recordToJson(settings), recordToJson(typedSettings), when);
    f.open();

    auto *banner = f.find<QWidget>("recoveryBanner");
    ASSERT_NE(banner, nullptr);
    // Rows that are hidden but not yet deleted are left out. isHidden() looks at the row's own
    // state, so it works even when the banner around it is not showing. Sorting leaves the order
    // of the rows untested.
    const auto rowTexts = [&] {
        QStringList texts;
        for (QLabel *text : banner->findChildren<QLabel *>(QStringLiteral("recoveredText")))
            if (!text->parentWidget()->isHidden())
                texts << text->text();
        texts.sort();
        return texts;
    };
    // Every row has the same kinds of button, so the accessible name, which includes the case, is
    // what tells them apart. The return type is spelled out because a button pointer and nullptr
    // would not deduce to one type.
    const auto rowButton = [&](const QString &accessibleName) -> QPushButton * {
        for (auto *b : banner->findChildren<QPushButton *>())
            if (b->accessibleName() == accessibleName && !b->parentWidget()->isHidden())
                return b;
        return nullptr;
    };
    // The banner shows local time, so the expected text is converted in the same way and holds in
    // any time zone.
    const QString at = when.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm"));
    EXPECT_EQ(rowTexts(), (QStringList{QStringLiteral("上次未儲存的變更（%1）已找回：案件 CVC-1（王小明｜王宅）").arg(at),
                                       QStringLiteral("上次未儲存的變更（%1）已找回：案件 CVC-2（王小明｜王宅二）").arg(at),
                                       QStringLiteral("上次未儲存的變更（%1）已找回：設定").arg(at)}));
    EXPECT_TRUE(f.store().toasts().empty());
    clock.advance(60 * 1000); // no 3-s notice: it is still there a minute later
    QCoreApplication::processEvents();
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(rowTexts().size(), 3);

    // The list marks the cases with typing waiting, in both modes.
    auto *list = qobject_cast<ui::CaseListView *>(f.app->shell()->mainFrame()->currentPage());
    ASSERT_NE(list, nullptr);
    // Captures the list pointer by reference, so after the pointer is set to a new page further
    // down, the same lambda reads that page.
    const auto marks = [&] {
        std::map<QString, bool> marked;
        const auto *model = child<QTableView>(list, "caseTable")->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex cell = model->index(row, ui::CaseTableModel::CustomerTitle);
            marked[cell.data(ui::CaseTableModel::CaseIdRole).toString()] =
                cell.data(ui::CaseTableModel::RecoveredRole).toBool();
        }
        return marked;
    };
    EXPECT_EQ(marks(), (std::map<QString, bool>{{"CVC-1", true}, {"CVC-2", true}, {"CVC-3", false}}));
    const QModelIndex first = child<QTableView>(list, "caseTable")->model()->index(0, ui::CaseTableModel::CustomerTitle);
    // Both lines whole on hover and read out, with what the mark means.
    EXPECT_EQ(first.data(Qt::ToolTipRole).toString(),
              QStringLiteral("王小明\n王宅｜台北市\n上次未儲存的變更已找回，開啟案件即可還原或捨棄"));
    EXPECT_EQ(first.data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("CVC-1 客戶／案名：王小明，王宅｜台北市，上次未儲存的變更已找回"));
    list->setBoardMode(true);
    std::map<QString, bool> cards;
    for (QListView *column : list->findChildren<QListView *>())
        for (int row = 0; row < column->model()->rowCount(); ++row) {
            const QModelIndex card = column->model()->index(row, 0);
            cards[card.data(ui::CardModel::CaseIdRole).toString()] = card.data(ui::CardModel::RecoveredRole).toBool();
        }
    EXPECT_EQ(cards, (std::map<QString, bool>{{"CVC-1", true}, {"CVC-2", true}, {"CVC-3", false}}));
    list->setBoardMode(false);

    // 捨棄 asks; kept when the answer is no. Once gone, the keyboard waits on the next
    // row's 還原, never on a 捨棄.
    QPushButton *discardSettings = rowButton(QStringLiteral("捨棄 設定 上次未儲存的變更"));
    ASSERT_NE(discardSettings, nullptr);
    f.services.answerYesNo(false);
    discardSettings->setFocus();
    QTest::keyClick(discardSettings, Qt::Key_Space);
    EXPECT_EQ(f.services.questions.back(), QStringLiteral("要捨棄設定上次未儲存的變更嗎？捨棄後無法再找回。"));
    // Answering no must leave the entry in the journal. The row stays too, so the same button can
    // be pressed again for the yes.
    EXPECT_TRUE(journal.find("settings"));
    f.services.answerYesNo(true);
    QTest::keyClick(discardSettings, Qt::Key_Space);
    EXPECT_FALSE(journal.find("settings"));
    EXPECT_EQ(rowTexts().size(), 2);
    auto *focused = qobject_cast<QPushButton *>(QApplication::focusWidget());
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->accessibleName(), QStringLiteral("還原 案件 CVC-1（王小明｜王宅） 上次未儲存的變更"));

    // 還原 opens the case with the typing laid over it, unsaved; the row and the mark go.
    rowButton(QStringLiteral("還原 案件 CVC-1（王小明｜王宅） 上次未儲存的變更"))->click();
    // Deletes the widgets waiting on deleteLater() now, since plain event processing in a test may
    // leave them in place. From here on the list pointer is not used until it is fetched again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto *editor = qobject_cast<ui::CaseDetailView *>(f.app->shell()->mainFrame()->currentPage());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->draft()->caseId(), QStringLiteral("CVC-1"));
    EXPECT_EQ(editor->draft()->working().nextAction, "上次打到一半 CVC-1");
    // Restoring turns the typing into ordinary unsaved changes: the draft is dirty, but no longer
    // counts as recovered and waiting for a decision.
    EXPECT_TRUE(editor->draft()->isDirty());
    EXPECT_FALSE(editor->draft()->recovered());
    EXPECT_EQ(rowTexts(), QStringList{QStringLiteral("上次未儲存的變更（%1）已找回：案件 CVC-2（王小明｜王宅二）").arg(at)});
    // Saved so that the draft has no unsaved changes left when the shell moves on to the next
    // case.
    ASSERT_TRUE(editor->draft()->save());

    // Decided in its own editor: 捨棄 there takes the row away too.
    f.app->shell()->setView({ui::ViewKind::Case, QStringLiteral("CVC-2")});
    editor = qobject_cast<ui::CaseDetailView *>(f.app->shell()->mainFrame()->currentPage());
    ASSERT_NE(editor, nullptr);
    auto *strip = child<QFrame>(editor, "recoveryStrip");
    // Asks whether the strip would show inside its editor, whatever the state of the windows
    // around it.
    ASSERT_TRUE(strip->isVisibleTo(editor));
    child<QPushButton>(strip, "discardRecovered")->click();
    EXPECT_TRUE(rowTexts().isEmpty());
    EXPECT_FALSE(banner->isVisible());
    // Discarding goes back to the stored record, whose next step was empty.
    EXPECT_EQ(editor->draft()->working().nextAction, "");

    f.app->shell()->setView({ui::ViewKind::Cases, {}});
    // The shell has shown other pages since, so the current page is asked for anew. Setting the
    // variable also points marks() at it.
    list = qobject_cast<ui::CaseListView *>(f.app->shell()->mainFrame()->currentPage());
    ASSERT_NE(list, nullptr);
    // Neither way of deciding leaves a mark behind: CVC-1 was restored and saved, CVC-2 discarded.
    EXPECT_EQ(marks(), (std::map<QString, bool>{{"CVC-1", false}, {"CVC-2", false}, {"CVC-3", false}}));
}

// The settings' typing is restored from the strip too: the settings page opens with it.
TEST(CaseList, RecoveredSettingsOpenTheSettingsPageWithTheTyping)
{
    corvane::test::ManualClock clock;
    clock.set(QDateTime(QDate(2027, 1, 4), QTime(9, 0), Qt::UTC));
    corvane::test::AppFixture f({}, &clock);
    f.initialize();
    TempFolder journalFolder;
    EditJournal &journal = f.store().journal();
    journal.setFolder(journalFolder.path());
    journal.setDataFolder(f.data.path());
    const Settings stored = *f.repo.loadSettings();
    Settings typed = stored;
    typed.companyName = "青禾窗簾";
    // Just one entry is written, so the banner has a single row to restore.
    journal.write("settings", recordToJson(stored), recordToJson(typed), clock.now());
    f.open();
    auto *banner = f.find<QWidget>("recoveryBanner");
    ASSERT_TRUE(banner->isVisible());
    QPushButton *restore = nullptr;
    // Keeps the last match. With one entry waiting that is the settings' button, which the check
    // of its accessible name confirms.
    for (auto *b : banner->findChildren<QPushButton *>(QStringLiteral("restoreFound")))
        restore = b;
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(restore->accessibleName(), QStringLiteral("還原 設定 上次未儲存的變更"));
    restore->click();
    auto *settings = qobject_cast<ui::SettingsView *>(f.app->shell()->mainFrame()->currentPage());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->working().companyName, "青禾窗簾");
    EXPECT_EQ(child<QLineEdit>(settings, "companyName")->text(), QStringLiteral("青禾窗簾"));
    // Restoring counts as the decision, so nothing is left waiting and the banner goes, even
    // though the settings are not saved yet.
    EXPECT_TRUE(f.store().recoveredEdits().waiting().empty());
    EXPECT_FALSE(banner->isVisible());
    // Read from the folder and not from the page: the file keeps its old name until the user
    // saves.
    EXPECT_EQ(f.repo.loadSettings()->companyName, "青禾"); // restored, not saved
}
