/*
 * Drives the case editor through its own widgets and compares three things: what the widgets show,
 * what the view's draft holds and what the repository has stored. Most tests build an Editor, save
 * records through its repository and then open the case, so the data has to be in place before the
 * view looks for it. Typing changes just the draft until a save writes it. Another computer is
 * played by writing to the repository or the data folder behind the view's back; the view learns
 * of it on a refresh, on a pick-up of changes or when its own save is refused.
 */
#include "model/record_codec.h"
#include "store/app_store.h"
#include "store/case_draft.h"
#include "support/app_fixture.h"
#include "support/typing.h"
#include "views/case/case_detail_view.h"
#include "views/items/item_dialog.h"
#include "views/items/items_tab.h"
#include "views/frame/app_shell.h"
#include "views/kit/elements.h"
#include "views/frame/main_frame.h"

#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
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

// A folder with one customer and one case (three curtain windows), the program open on it.
struct Editor : corvane::test::AppFixture {
    // Cases that carry this id show 王小明 in the heading; a case with another id, or none, shows the
    // placeholder for an unknown customer instead.
    std::string customerId;

    // The assignee names decide which widget the editor offers for that field: with names it is a
    // combo box, with an empty list a plain line edit.
    explicit Editor(const std::string &industry = "curtain", std::vector<std::string> assignees = {})
    {
        initialize(industry, std::move(assignees));
        customerId = addCustomer("王小明", "0912-345-678").id;
    }
    // Saves with no earlier version, as for a new record, and returns the record as stored. Its
    // updatedAt is what a test passes to the next saveCase as the version that save builds on.
    CaseRecord addWindowsCase(const char *id = "CVC-1")
    {
        std::vector<WindowItem> windows;
        for (const char *code : {"W01", "W02", "W03"}) {
            WindowItem w = makeWindowItem();
            w.code = code;
            w.room = "客廳";
            w.curtainType = "fabric";
            w.widthCm = 180;
            w.heightCm = 240;
            windows.push_back(w);
        }
        CaseRecord r = makeCaseRecord({.id = id, .customerId = customerId, .title = "王宅", .windows = windows},
                                      "2026-09-01T00:00:00.000Z");
        // The new record comes with order lines made from its windows, three for each fabric
        // window and so nine here. They belong to the curtain template, so the generic one starts
        // with none.
        if (industry() != "curtain")
            r.windowOrderItems.clear();
        return repo.saveCase(r, "王小明", std::nullopt).record;
    }
    std::string industry() { return repo.loadSettings()->industry; }
    // An empty tab name opens the first tab, 基本資料. Pending events are run before returning, so
    // that queued work from opening the page is done when a test starts to look at widgets.
    ui::CaseDetailView *openCase(const char *id = "CVC-1", const char *tab = "")
    {
        ui::CaseDetailView *view = AppFixture::openCase(id, QString::fromUtf8(tab));
        QCoreApplication::processEvents();
        return view;
    }
    // Reads through the repository and not from the view, which lets a test tell saved data from
    // edits that are still in the draft. The case must exist, since the result is dereferenced
    // unchecked.
    CaseRecord stored(const char *id = "CVC-1") { return repo.loadCase(id)->record; }
    // Searches all levels below root by object name and type, and gives null when nothing matches.
    // The object names set in the views are therefore part of what these tests depend on.
    template <typename T = QWidget> T *in(QWidget *root, const char *name)
    {
        return root->findChild<T *>(QString::fromLatin1(name));
    }
};

} // namespace

// The view stays open on a number that has no record yet, and the same view has to switch from the
// notice to the editor once the record turns up.
TEST(CaseDetail, AnUnknownCaseSaysSoUntilAReloadBringsIt)
{
    Editor e;
    ui::CaseDetailView *view = e.openCase("CVC-9");
    ASSERT_NE(view, nullptr);
    auto *missing = e.in<ui::EmptyState>(view, "caseNotFound");
    EXPECT_TRUE(missing->isVisible());
    EXPECT_EQ(missing->text(), QStringLiteral("找不到案件 CVC-9。"));
    // Another computer saves the case; the next reload shows it.
    e.repo.saveCase(makeCaseRecord({.id = "CVC-9", .title = "遲來的案"}, "2026-09-01T00:00:00.000Z"), "", std::nullopt);
    e.store().refresh();
    EXPECT_FALSE(missing->isVisible());
    EXPECT_TRUE(e.in<ui::ElidedLabel>(view, "caseHeading")->fullText().endsWith(QStringLiteral("遲來的案")));
    // The late record was saved without a customer, so the part of the heading before the bar is
    // the placeholder.
    EXPECT_TRUE(e.in<ui::ElidedLabel>(view, "caseHeading")->fullText().startsWith(QStringLiteral("（未知客戶）｜")));

    // "回清單" from the missing state.
    Editor other;
    ui::CaseDetailView *gone = other.openCase("NOPE");
    QTest::mouseClick(other.in<QPushButton>(gone, "backToList"), Qt::LeftButton);
    EXPECT_EQ(other.app->shell()->view().kind, ui::ViewKind::Cases);
}

// The app opens the case by itself from its options, with no openCase call. A word that is no tab
// name, such as quotes, and an empty one both end on 基本資料.
TEST(CaseDetail, TheTabComesFromTheCommandLine)
{
    struct Row { const char *tab; const char *shown; };
    const Row rows[] = {{"報價", "報價"}, {"項目", "項目"}, {"備註", "備註"}, {"quotes", "基本資料"}, {"", "基本資料"}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.tab);
        AppOptions options;
        options.preview = options.demo = true;
        options.caseId = QStringLiteral("CVC-20260910-0001");
        options.tab = QString::fromUtf8(r.tab);
        // The options are taken at construction, so each row needs a fixture of its own.
        corvane::test::AppFixture f(options);
        f.start();
        // The cast gives null when the page on screen is not a case editor, so the assertion below
        // also proves that the case was opened.
        auto *view = qobject_cast<ui::CaseDetailView *>(f.app->shell()->mainFrame()->currentPage());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->currentTab(), QString::fromUtf8(r.shown));
    }
}

// Whether there is something to save depends on comparing values, not on whether keys were
// pressed: 王宅 becomes 王宅客廳 and, after two deletions, equals the stored title again.
TEST(CaseDetail, TheHeadingFollowsTheTitleAndRestoringItIsNoChange)
{
    Editor e;
    e.addWindowsCase();
    ui::CaseDetailView *view = e.openCase();
    auto *title = e.in<QLineEdit>(view, "title");
    auto *save = e.in<QPushButton>(view, "saveCase");
    EXPECT_EQ(e.in<ui::ElidedLabel>(view, "caseHeading")->fullText(), QStringLiteral("王小明｜王宅"));
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(save->text(), QStringLiteral("已儲存"));
    EXPECT_EQ(save->toolTip(), QStringLiteral("⌘S / Ctrl+S"));
    title->setFocus();
    // Moves the cursor to the end without selecting, so the typed text is appended and two
    // Backspaces take away exactly that.
    title->end(false);
    typeText(title, QStringLiteral("客廳"));
    EXPECT_EQ(e.in<ui::ElidedLabel>(view, "caseHeading")->fullText(), QStringLiteral("王小明｜王宅客廳"));
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(save->text(), QStringLiteral("儲存變更"));
    QTest::keyClick(title, Qt::Key_Backspace);
    QTest::keyClick(title, Qt::Key_Backspace);
    EXPECT_FALSE(save->isEnabled()); // typed back: nothing to save
    EXPECT_EQ(e.stored().title, "王宅");
}

// One choice in the status box also moves the sub-statuses in the draft: with the installation
// scheduled, measuring counts as completed and the factory order as confirmed. The stored record
// stays at new until a save.
TEST(CaseDetail, TheStatusMovesTheSubStatusesAndWritesNothing)
{
    Editor e;
    e.addWindowsCase();
    const std::string before = e.stored().updatedAt;
    ui::CaseDetailView *view = e.openCase();
    auto *status = e.in<QComboBox>(view, "caseStatus");
    EXPECT_EQ(status->count(), 11);
    // Looks the entry up by its stored value, so the test does not depend on the order or the
    // wording of the list.
    const int index = status->findData(QStringLiteral("installation-scheduled"));
    status->setCurrentIndex(index);
    // Qt emits activated when a user picks an entry, not when code sets the index, so the test
    // sends the signal itself.
    emit status->activated(index);
    const CaseRecord &working = view->draft()->working();
    EXPECT_EQ(working.status, "installation-scheduled");
    EXPECT_EQ(working.installationStatus, "scheduled");
    EXPECT_EQ(working.measurementStatus, "completed");
    EXPECT_EQ(working.factoryOrderStatus, "confirmed");
    EXPECT_EQ(working.updatedAt, before); // the version the copy was taken from
    EXPECT_TRUE(view->draft()->isDirty());
    EXPECT_EQ(e.stored().status, "new");
}

TEST(CaseDetail, CtrlSSavesOnlyWhatChanged)
{
    Editor e;
    e.addWindowsCase();
    ui::CaseDetailView *view = e.openCase();
    const std::string before = e.stored().updatedAt;
    // The key goes to the window and not to a field, so this covers the window-wide shortcut.
    QTest::keyClick(&e.window(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(e.stored().updatedAt, before); // no change, no save
    // Counted after the save that did nothing, so the comparison further down shows that the real
    // save adds exactly one notice.
    const size_t notices = e.store().toasts().size();
    auto *next = e.in<QLineEdit>(view, "nextAction");
    typeText(next, QStringLiteral("週三回覆"));
    QTest::keyClick(&e.window(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(e.stored().nextAction, "週三回覆");
    EXPECT_EQ(e.store().toasts().size(), notices + 1);
    EXPECT_EQ(e.store().toasts().back().text, QStringLiteral("已儲存"));
    EXPECT_FALSE(e.in<QPushButton>(view, "saveCase")->isEnabled());
    // The draft must move on to the version it has just written; with the old one, the next save
    // would look like a clash with the user's own save.
    EXPECT_EQ(view->draft()->seenVersion(), e.stored().updatedAt);
}

TEST(CaseDetail, BackAsksAboutUnsavedChanges)
{
    Editor e;
    e.addWindowsCase();
    ui::CaseDetailView *view = e.openCase();
    typeText(e.in<QLineEdit>(view, "address"), QStringLiteral("台北"));
    // The answer has to be set before the click, because the question is asked and answered while
    // the click is being handled.
    e.services.answerYesNo(false);
    QTest::mouseClick(e.in<QPushButton>(view, "back"), Qt::LeftButton);
    EXPECT_EQ(e.services.questions.last(), QStringLiteral("有尚未儲存的變更，確定要離開？"));
    // Answering no leaves both the page and the typed address as they were, so the same view can
    // be used for the second attempt.
    EXPECT_EQ(e.app->shell()->view().kind, ui::ViewKind::Case);
    EXPECT_EQ(view->draft()->working().address, "台北");
    e.services.answerYesNo(true);
    QTest::mouseClick(e.in<QPushButton>(view, "back"), Qt::LeftButton);
    EXPECT_EQ(e.app->shell()->view().kind, ui::ViewKind::Cases);
    EXPECT_EQ(e.stored().address, ""); // dropped
}

// Runs once for each kind of assignee field. The customer id matches no customer, which also
// covers the summary and heading of a case whose customer cannot be found.
TEST(CaseDetail, AmountsAssigneeAndTheSummary)
{
    for (bool list : {false, true}) {
        SCOPED_TRACE(list ? "assignee list" : "free text");
        Editor e("curtain", list ? std::vector<std::string>{"林師傅", "王小姐"} : std::vector<std::string>{});
        CaseRecord r = makeCaseRecord({.id = "CVC-1", .customerId = "nobody", .title = "孤兒"},
                                      "2026-09-01T00:00:00.000Z");
        // Starts with a budget so that clearing the field has something to remove.
        r.budget = 50000;
        e.repo.saveCase(r, "", std::nullopt);
        ui::CaseDetailView *view = e.openCase();
        EXPECT_EQ(e.in<QLabel>(view, "summaryCustomer")->text(), QStringLiteral("客戶："));
        EXPECT_TRUE(e.in<QLabel>(view, "summaryDetails")->text().startsWith(QStringLiteral("未填電話｜建立於 ")));
        EXPECT_TRUE(e.in<ui::ElidedLabel>(view, "caseHeading")->fullText().startsWith(QStringLiteral("（未知客戶）")));
        auto *budget = e.in<QLineEdit>(view, "budget");
        EXPECT_EQ(budget->text(), QStringLiteral("50000"));
        budget->selectAll();
        QTest::keyClick(budget, Qt::Key_Delete);
        typeText(e.in<QLineEdit>(view, "quotedAmount"), QStringLiteral("86500.5"));
        if (list) {
            auto *assignee = e.in<QComboBox>(view, "assignee");
            ASSERT_NE(assignee, nullptr);
            EXPECT_EQ(assignee->currentText(), QStringLiteral("未指定"));
            // Entry 0 is 未指定 and the names follow it, so entry 2 is the second name, 王小姐.
            assignee->setCurrentIndex(2);
            emit assignee->activated(2);
        } else {
            auto *assignee = e.in<QLineEdit>(view, "assignee");
            ASSERT_NE(assignee, nullptr);
            typeText(assignee, QStringLiteral("阿明"));
        }
        ASSERT_TRUE(view->save());
        // Reads the file itself to check the exact JSON, where null and 0 differ. The folder is
        // the bare number because there is no customer name to append to it.
        const Json stored = Json::parse(e.data.read(QStringLiteral("cases/CVC-1/case.json")).toStdString());
        EXPECT_TRUE(stored["budget"].is_null()); // no value, not 0
        EXPECT_EQ(stored["quotedAmount"], 86500.5);
        EXPECT_EQ(stored["assignedTo"], list ? "王小姐" : "阿明");
    }
}

TEST(CaseDetail, TheItemsTableForBothTemplates)
{
    for (const char *industry : {"curtain", "generic"}) {
        SCOPED_TRACE(industry);
        Editor e(industry);
        CaseRecord r = e.addWindowsCase();
        // A width of 0 means not measured, so the table shows a question mark in its place: ? ×
        // 240. The fractional quantity must come out as 2.5, not rounded.
        r.windows[1].widthCm = 0;
        r.windows[1].quantity = 2.5;
        e.repo.saveCase(r, "", r.updatedAt);
        ui::CaseDetailView *view = e.openCase("CVC-1", "項目");
        auto *table = e.in<QTableView>(view, "itemsTable");
        ASSERT_NE(table, nullptr);
        const auto *model = table->model();
        const bool curtain = std::string(industry) == "curtain";
        EXPECT_EQ(model->columnCount(), curtain ? 8 : 6);
        EXPECT_EQ(e.in<QLabel>(view, "itemCount")->text(), curtain ? QStringLiteral("3 面窗") : QStringLiteral("3 個項目"));
        EXPECT_EQ(e.in<QPushButton>(view, "addItem")->text(), curtain ? QStringLiteral("＋ 新增窗戶") : QStringLiteral("＋ 新增項目"));
        // The curtain template has two columns more than the generic one, 8 against 6, and both
        // come before the size. That moves the size from column 2 to column 4, with the quantity
        // right after it.
        const int size = curtain ? 4 : 2;
        EXPECT_EQ(model->index(1, size).data().toString(), QStringLiteral("? × 240"));
        EXPECT_EQ(model->index(1, size + 1).data().toString(), QStringLiteral("2.5"));
        // The fixture sets no name on its windows, so 一般窗 is the default name of a new item.
        EXPECT_EQ(model->index(0, 1).data().toString(), QStringLiteral("客廳｜一般窗"));
        if (curtain) {
            EXPECT_EQ(model->index(0, 3).data().toString(), QStringLiteral("布簾"));
        }
    }
}

// The next code follows the highest one in use and not the number of items: with W01 and W03 left,
// counting would give W03 a second time, so the new item has to be W04.
TEST(CaseDetail, AddingAnItemTakesTheNextCodeAndItsOrderLines)
{
    Editor e;
    CaseRecord r = e.addWindowsCase();
    r.windows.erase(r.windows.begin() + 1); // W01, W03
    // Rebuilds the lines from the two windows that remain, giving six, so that none still points
    // at the erased W02.
    r.windowOrderItems = expandCurtainOrderItems(r.windows);
    e.repo.saveCase(r, "", r.updatedAt);
    ui::CaseDetailView *view = e.openCase("CVC-1", "項目");
    QTest::mouseClick(e.in<QPushButton>(view, "addItem"), Qt::LeftButton);
    // The click returns while the dialog is still open, which is why the test can find it and fill
    // it in.
    auto *dialog = e.find<ui::ItemDialog>("itemDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("modalTitle"))->text(), QStringLiteral("W04 窗戶資料"));
    EXPECT_EQ(dialog->findChild<QLineEdit *>(QStringLiteral("room"))->text(), QStringLiteral("客廳"));
    EXPECT_EQ(dialog->findChild<QLineEdit *>(QStringLiteral("name"))->text(), QStringLiteral("一般窗"));
    auto *curtain = dialog->findChild<QComboBox *>(QStringLiteral("curtainType"));
    EXPECT_EQ(curtain->currentText(), QStringLiteral("未選"));
    curtain->setCurrentIndex(curtain->findData(QStringLiteral("roller")));
    dialog->findChild<QLineEdit *>(QStringLiteral("width"))->setText(QStringLiteral("150.5"));
    dialog->findChild<QLineEdit *>(QStringLiteral("quantity"))->clear();
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("confirmItem")), Qt::LeftButton);
    const CaseRecord &w = view->draft()->working();
    ASSERT_EQ(w.windows.size(), 3u);
    EXPECT_EQ(w.windows[2].code, "W04");
    EXPECT_EQ(w.windows[2].widthCm, 150.5);
    EXPECT_EQ(w.windows[2].quantity, 1); // emptied: 1
    // The arithmetic is 2 fabric windows × 3 lines + 1 roller blind × 1 line = 7.
    EXPECT_EQ(w.windowOrderItems.size(), 7u); // 3 + 3 kept, 1 system line for the roller blind
    EXPECT_EQ(e.stored().windows.size(), 2u); // nothing saved yet
}

TEST(CaseDetail, ChangingTheCurtainTypeReplacesItsLinesWhileASizeEditKeepsThem)
{
    Editor e;
    CaseRecord r = e.addWindowsCase();
    // Order data is filled in on all lines so that a line that was kept can be told from one made
    // anew, whose order number is empty.
    for (WindowOrderItem &line : r.windowOrderItems) {
        line.supplierName = "宏盛";
        line.orderNumber = "PO-1";
        line.ordered = true;
    }
    e.repo.saveCase(r, "", r.updatedAt);
    ui::CaseDetailView *view = e.openCase("CVC-1", "項目");
    auto *tab = view->findChild<ui::ItemsTab *>();
    ASSERT_NE(tab, nullptr);

    // A size-only edit keeps every line with its data.
    tab->openItem(0);
    auto *dialog = e.find<ui::ItemDialog>("itemDialog");
    dialog->findChild<QLineEdit *>(QStringLiteral("height"))->setText(QStringLiteral("260"));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("confirmItem")), Qt::LeftButton);
    EXPECT_EQ(view->draft()->working().windowOrderItems.size(), 9u);
    for (const WindowOrderItem &line : view->draft()->working().windowOrderItems)
        EXPECT_EQ(line.orderNumber, "PO-1");
    // Closing leaves the dialog to be deleted later. Running the deferred deletes now makes sure
    // that the next lookup by name finds the new dialog and not the old one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Fabric to roller: the track, fabric and sewing lines go, one fresh system line comes.
    tab->openItem(0);
    dialog = e.find<ui::ItemDialog>("itemDialog");
    ASSERT_NE(dialog, nullptr);
    auto *curtain = dialog->findChild<QComboBox *>(QStringLiteral("curtainType"));
    curtain->setCurrentIndex(curtain->findData(QStringLiteral("roller")));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("confirmItem")), Qt::LeftButton);
    const CaseRecord &w = view->draft()->working();
    // Of the 9 lines, the window's 3 go and 1 comes: 9 - 3 + 1 = 7.
    ASSERT_EQ(w.windowOrderItems.size(), 7u);
    int fresh = 0;
    for (const WindowOrderItem &line : w.windowOrderItems)
        if (line.windowId == w.windows[0].id) {
            // The window's remaining line must be the new system line, with no order number taken
            // over from the lines it replaces.
            EXPECT_EQ(line.type, "system");
            EXPECT_EQ(line.orderNumber, "");
            ++fresh;
        }
    EXPECT_EQ(fresh, 1);
}

// The generic template does not build order lines from its items, so confirming the dialog must
// leave a line added by hand alone. Deleting the item still removes that line, as it would
// otherwise belong to nothing.
TEST(CaseDetail, TheGenericDialogLeavesOrderLinesWhileDeletingRemovesThem)
{
    Editor e("generic");
    CaseRecord r = e.addWindowsCase();
    WindowOrderItem line = makeOrderItem(r.windows[0], "other", "木作");
    r.windowOrderItems = {line};
    e.repo.saveCase(r, "", r.updatedAt);
    ui::CaseDetailView *view = e.openCase("CVC-1", "項目");
    auto *tab = view->findChild<ui::ItemsTab *>();
    tab->openItem(0);
    auto *dialog = e.find<ui::ItemDialog>("itemDialog");
    EXPECT_EQ(dialog->findChild<QComboBox *>(QStringLiteral("curtainType")), nullptr); // no curtain fields
    EXPECT_EQ(dialog->findChild<QLineEdit *>(QStringLiteral("name"))->placeholderText(),
              QStringLiteral("例：鞋櫃、廚房給水配管"));
    dialog->findChild<QLineEdit *>(QStringLiteral("width"))->setText(QStringLiteral("90"));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("confirmItem")), Qt::LeftButton);
    ASSERT_EQ(view->draft()->working().windowOrderItems.size(), 1u);
    // The same id shows that the line was kept and not replaced by an equal one.
    EXPECT_EQ(view->draft()->working().windowOrderItems[0].id, line.id);

    // Delete through the row's button: the item and its lines go, nothing is asked.
    auto *table = e.in<ui::DataTableView>(view, "itemsTable");
    const QModelIndex actions = table->model()->index(0, table->actionColumn());
    // Lets the table finish its layout, because the rectangles read next are positions on screen.
    QCoreApplication::processEvents();
    const QRect remove = table->actionRect(table->visualRect(actions), 1);
    // The row's buttons have no widgets to look up here, so the click is aimed at the middle of
    // action 1, the second one. It goes to the viewport, which is where an item view receives its
    // mouse events.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, remove.center());
    EXPECT_TRUE(e.services.questions.isEmpty());
    EXPECT_EQ(view->draft()->working().windows.size(), 2u);
    EXPECT_TRUE(view->draft()->working().windowOrderItems.empty());
    EXPECT_EQ(e.in<QLabel>(view, "itemCount")->text(), QStringLiteral("2 個項目"));
}

TEST(CaseDetail, DeletingTheCaseRemovesItsFolderAndGoesBack)
{
    Editor e;
    e.addWindowsCase();
    // A file that is not part of the record, to prove that the whole folder goes and not just
    // case.json.
    e.data.write(QStringLiteral("cases/CVC-1_王小明/photos/a.jpg"), "jpeg");
    ui::CaseDetailView *view = e.openCase("CVC-1", "備註");
    QTest::mouseClick(e.in<QPushButton>(view, "deleteCase"), Qt::LeftButton);
    auto *dialog = e.find<ui::ModalDialog>("deleteCaseDialog");
    ASSERT_NE(dialog, nullptr);
    auto *text = dialog->findChild<QLabel *>(QStringLiteral("deleteText"));
    // The dialog names the exact folder that will be removed, and its text can be selected for
    // copying.
    EXPECT_TRUE(text->text().contains(QStringLiteral("CVC-1_王小明")));
    EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(dialog->findChild<QPushButton *>(QStringLiteral("cancel"))->hasFocus()); // the safe answer first

    // A failed delete keeps the dialog and the case.
    e.storage->failWrite(1);
    // The armed failure hits this one attempt. The dialog stays open, so the second click below is
    // a retry from the same dialog.
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("confirmDelete")), Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(e.data.exists(QStringLiteral("cases/CVC-1_王小明/case.json")));

    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("confirmDelete")), Qt::LeftButton);
    EXPECT_FALSE(e.data.exists(QStringLiteral("cases/CVC-1_王小明")));
    EXPECT_EQ(e.app->shell()->view().kind, ui::ViewKind::Cases);
    EXPECT_EQ(e.store().toasts().back().text, QStringLiteral("案件已刪除"));
}

TEST(CaseDetail, AnotherComputersSaveWinsAndAFailedWriteKeepsTheEdits)
{
    Editor e;
    e.addWindowsCase();
    ui::CaseDetailView *view = e.openCase();
    typeText(e.in<QLineEdit>(view, "nextAction"), QStringLiteral("我的下一步"));

    // A failed write that is no conflict: the edits stay, and the next save works.
    e.storage->failWrite(1);
    // A refused save has to report false and leave the draft dirty, otherwise the user would take
    // the edits for stored.
    EXPECT_FALSE(view->save());
    EXPECT_EQ(view->draft()->working().nextAction, "我的下一步");
    EXPECT_TRUE(e.in<QPushButton>(view, "saveCase")->isEnabled());
    EXPECT_TRUE(view->save());
    EXPECT_EQ(e.stored().nextAction, "我的下一步");

    // Another computer saves meanwhile.
    typeText(e.in<QLineEdit>(view, "title"), QStringLiteral("（我改的）"));
    // Copied after the successful save, so it already has the user's next step and differs in the
    // title alone. That makes exactly one field in conflict.
    CaseRecord theirs = e.stored();
    theirs.title = "別台電腦改的";
    // Passing the current version makes this an ordinary save, which moves the stored version past
    // the one the draft has seen.
    e.repo.saveCase(theirs, "", theirs.updatedAt);
    // Taken from the widget, so the checks below hold wherever in the title the typed text went.
    const QString mine = e.in<QLineEdit>(view, "title")->text();
    // The first save after the other computer's finds the newer version, writes nothing and brings
    // up the strip. Once the conflict is known, the next attempt asks a question instead.
    EXPECT_FALSE(view->save());
    EXPECT_EQ(e.store().toasts().back().text,
              QStringLiteral("案件 CVC-1 已被其他裝置修改，有 1 個欄位兩邊都改了，請逐項確認後儲存"));
    EXPECT_EQ(e.in<QLineEdit>(view, "title")->text(), mine);
    EXPECT_TRUE(view->draft()->isDirty());
    auto *panel = e.in<QWidget>(view, "conflictPanel");
    ASSERT_NE(panel, nullptr);
    // Asks for visibility relative to the view, which does not depend on the window itself being
    // shown.
    EXPECT_TRUE(panel->isVisibleTo(view));
    EXPECT_EQ(e.in<QLabel>(panel, "conflictLabel")->text(), QStringLiteral("案名"));
    EXPECT_EQ(e.in<ui::ElidedLabel>(panel, "conflictTheirs")->fullText(), QStringLiteral("另一台：別台電腦改的"));
    EXPECT_EQ(e.in<ui::ElidedLabel>(panel, "conflictMine")->fullText(), QStringLiteral("你的：") + mine);

    // Tab goes from the header's save button to the strip's button, as they are seen.
    QWidget *next = e.in<QPushButton>(view, "saveCase")->nextInFocusChain();
    // The focus chain also holds widgets that are hidden or that Tab skips, so the loop steps over
    // them to the one a user would land on.
    while (next && !((next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(view)))
        next = next->nextInFocusChain();
    EXPECT_EQ(next, e.in<QPushButton>(panel, "takeTheirs"));

    // A save asks first whether the user's value is to win; no keeps both as they are.
    e.services.answerYesNo(false);
    EXPECT_FALSE(view->save());
    EXPECT_EQ(e.services.questions.back(), QStringLiteral("有 1 個欄位另一台電腦也改了，儲存後會以你的值為準。確定要儲存？"));
    EXPECT_EQ(e.stored().title, "別台電腦改的");

    // Taking the other computer's value: nothing is left to save, and the focus stays in
    // the strip rather than falling to the window.
    e.in<QPushButton>(panel, "takeTheirs")->click();
    EXPECT_EQ(e.in<QLineEdit>(view, "title")->text(), QStringLiteral("別台電腦改的"));
    EXPECT_FALSE(view->draft()->isDirty());
    // With its last conflict settled, the strip has no reason to stay.
    EXPECT_TRUE(e.in<QFrame>(view, "caseOutdated")->isHidden());
}

// Another computer's save picked up while the user types: typing in other fields is laid
// over the new version and the editor says so; a field changed on both sides keeps the
// typing and shows the strip at once; without unsaved edits the new version simply shows.
TEST(CaseDetail, AChangeFromAnotherComputerKeepsUnsavedTypingAndSaysSo)
{
    Editor e;
    e.addWindowsCase();
    ui::CaseDetailView *view = e.openCase();
    auto *banner = e.in<QFrame>(view, "caseOutdated");
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isHidden());

    typeText(e.in<QLineEdit>(view, "nextAction"), QStringLiteral("我的下一步"));
    // The stored record still has an empty next step, so this save changes just the title. The two
    // sides touch different fields and can be merged without asking.
    CaseRecord theirs = e.stored();
    theirs.title = "別台電腦改的";
    e.repo.saveCase(theirs, "", theirs.updatedAt);
    ASSERT_TRUE(e.store().pickUpChanges());
    EXPECT_EQ(view->draft()->working().nextAction, "我的下一步");
    EXPECT_EQ(e.in<QLineEdit>(view, "nextAction")->text(), QStringLiteral("我的下一步"));
    EXPECT_EQ(e.in<QLineEdit>(view, "title")->text(), QStringLiteral("別台電腦改的"));
    EXPECT_TRUE(view->draft()->isDirty());
    EXPECT_FALSE(view->draft()->outdated());
    // A clean merge is announced by a notice alone; the strip is kept for fields that need a
    // decision.
    EXPECT_TRUE(banner->isHidden());
    EXPECT_EQ(e.store().toasts().back().text, QStringLiteral("案件 CVC-1 已被其他裝置修改，已合併你的變更，請確認後儲存"));

    // Second round: now the other side changes the very field that has unsaved typing.
    theirs = e.stored();
    theirs.nextAction = "別台的下一步";
    e.repo.saveCase(theirs, "", theirs.updatedAt);
    ASSERT_TRUE(e.store().pickUpChanges());
    EXPECT_EQ(e.in<QLineEdit>(view, "nextAction")->text(), QStringLiteral("我的下一步"));
    EXPECT_EQ(view->draft()->conflicts().size(), 1u);
    EXPECT_FALSE(banner->isHidden());
    const auto *line = banner->findChild<QLabel *>();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QStringLiteral("此案件已被其他裝置修改"));
    EXPECT_EQ(e.in<QLabel>(banner, "conflictLabel")->text(), QStringLiteral("下一步"));

    // Typing the other computer's value settles it: nothing is left to keep.
    QLineEdit *next = e.in<QLineEdit>(view, "nextAction");
    // Selects the whole text first, so the typing replaces the old value.
    QTest::keyClick(next, Qt::Key_A, Qt::ControlModifier);
    typeText(next, QStringLiteral("別台的下一步"));
    // The draft now equals the stored record in all fields, so both the unsaved state and the
    // conflict end without a button being pressed.
    EXPECT_FALSE(view->draft()->isDirty());
    EXPECT_TRUE(view->draft()->conflicts().empty());
    EXPECT_EQ(e.in<QLineEdit>(view, "nextAction")->text(), QStringLiteral("別台的下一步"));
    EXPECT_EQ(e.in<QLineEdit>(view, "title")->text(), QStringLiteral("別台電腦改的"));
    EXPECT_TRUE(banner->isHidden());
    // Third round: the draft is clean, so the new title is taken over without a merge or a strip.
    theirs = e.stored();
    theirs.title = "又改了一次";
    e.repo.saveCase(theirs, "", theirs.updatedAt);
    ASSERT_TRUE(e.store().pickUpChanges());
    EXPECT_EQ(view->draft()->working().title, "又改了一次");
    EXPECT_EQ(e.in<QLineEdit>(view, "title")->text(), QStringLiteral("又改了一次"));
    EXPECT_FALSE(view->draft()->outdated());
    EXPECT_TRUE(banner->isHidden());
}

// Another computer gave this case's number to a case it made earlier the same day: the
// editor follows this case to its new number with the typing kept, and saves it there.
TEST(CaseDetail, AnEditorOnARenumberedCaseKeepsTheTypingAndSavesUnderTheNewNumber)
{
    Editor e;
    // The open case is made at 01:00 and the other one at 00:30. The earlier case keeps the
    // number, so it is the open one that has to move to 0002.
    const std::string made = "2026-09-10T01:00:00.000Z";
    e.repo.saveCase(makeCaseRecord({.id = "CVC-20260910-0001", .customerId = e.customerId, .title = "王宅"}, made),
                    "王小明", std::nullopt, made);
    ui::CaseDetailView *view = e.openCase("CVC-20260910-0001");
    ASSERT_NE(view, nullptr);
    typeText(e.in<QLineEdit>(view, "nextAction"), QStringLiteral("我的下一步"));

    const CaseRecord theirs = makeCaseRecord({.id = "CVC-20260910-0001", .customerId = "c9", .title = "陳宅"},
                                             "2026-09-10T00:30:00.000Z");
    const QString theirFile = QStringLiteral("cases/CVC-20260910-0001_陳美玲/case.json");
    const QByteArray theirBytes = QByteArray::fromStdString(serializeRecord(recordToJson(theirs)));
    // Written straight into the data folder, so two folders now carry the same number and differ
    // in the customer name after it.
    e.data.write(theirFile, theirBytes); // as the cloud drive brings it
    ASSERT_TRUE(e.store().pickUpChanges());

    // The view that is already open changes its number in place, which is what keeps the typing.
    EXPECT_EQ(view->draft()->caseId(), QStringLiteral("CVC-20260910-0002"));
    EXPECT_EQ(e.in<QLabel>(view, "caseNumber")->text(), QStringLiteral("CVC-20260910-0002"));
    EXPECT_EQ(e.in<QLineEdit>(view, "nextAction")->text(), QStringLiteral("我的下一步"));
    EXPECT_EQ(e.in<QLineEdit>(view, "title")->text(), QStringLiteral("王宅"));
    EXPECT_TRUE(view->draft()->isDirty());
    // Searches all notices rather than the last one, since others may follow, and expects the
    // renumbering to be told once.
    QStringList texts;
    for (const Notice &n : e.store().toasts())
        texts << n.text;
    EXPECT_EQ(texts.count(QStringLiteral("案件編號重複，已將 CVC-20260910-0001 改為 CVC-20260910-0002")), 1);

    QTest::keyClick(&e.window(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(e.stored("CVC-20260910-0002").nextAction, "我的下一步");
    // The folder is renamed along with the number and keeps the customer name.
    EXPECT_EQ(e.repo.loadCase("CVC-20260910-0002")->folder, QStringLiteral("CVC-20260910-0002_王小明"));
    // The other case must come through byte for byte, both from the renumbering and from the save
    // that follows.
    EXPECT_EQ(e.data.read(theirFile), theirBytes);
    EXPECT_FALSE(view->draft()->isDirty());
}

// Edits kept from a run that ended without saving are offered above the tabs; 還原 lays
// them over the case and leaves them unsaved.
TEST(CaseDetail, EditsKeptFromLastTimeAreOfferedAndRestored)
{
    Editor e;
    const CaseRecord stored = e.addWindowsCase();
    // The journal gets a folder of its own, apart from the data folder that holds the cases.
    corvane::test::TempFolder journalFolder;
    e.store().journal().setFolder(journalFolder.path());
    e.store().journal().setDataFolder(e.data.path());
    CaseRecord typed = stored;
    typed.nextAction = "上次打到一半";
    const QDateTime when(QDate(2026, 12, 17), QTime(9, 30), Qt::UTC);
    // The entry holds the record as it was and as it was typed, here differing in the next step
    // alone. It is written before the case is opened, as it would be after a run that ended early.
    e.store().journal().write("case:CVC-1", recordToJson(stored), recordToJson(typed), when);

    ui::CaseDetailView *view = e.openCase();
    auto *strip = e.in<QFrame>(view, "recoveryStrip");
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->isVisibleTo(view));
    // The entry's time is in UTC and the strip shows local time. Converting the expected text the
    // same way lets the test pass in any time zone.
    EXPECT_EQ(e.in<QLabel>(strip, "recoveryText")->text(),
              QStringLiteral("上次未儲存的變更（%1）已找回").arg(when.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm"))));
    // The kept edit is just offered at this point; the field shows the stored, empty value until
    // the user restores it.
    EXPECT_EQ(e.in<QLineEdit>(view, "nextAction")->text(), QString());

    e.in<QPushButton>(strip, "restoreRecovered")->click();
    EXPECT_FALSE(strip->isVisibleTo(view));
    EXPECT_EQ(e.in<QLineEdit>(view, "nextAction")->text(), QStringLiteral("上次打到一半"));
    EXPECT_TRUE(view->draft()->isDirty());
    EXPECT_TRUE(e.in<QPushButton>(view, "saveCase")->isEnabled());
}

// A window added takes the keyboard on its row; after one is deleted from the keyboard it
// goes on to the next row, on the row and not on its 刪除, and to the add button when no
// row is left.
TEST(CaseDetail, TheKeyboardFollowsAddedAndDeletedWindows)
{
    Editor e;
    e.addWindowsCase();
    ui::CaseDetailView *view = e.openCase("CVC-1", "項目");
    auto *table = e.in<ui::DataTableView>(view, "itemsTable");
    auto *add = e.in<QPushButton>(view, "addItem");
    ASSERT_NE(table, nullptr);
    add->setFocus();
    // Space presses the focused button, so the add starts from the keyboard too. Confirming the
    // dialog unchanged is enough to add a window.
    QTest::keyClick(add, Qt::Key_Space);
    auto *dialog = e.find<ui::ItemDialog>("itemDialog");
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("confirmItem")), Qt::LeftButton);
    ASSERT_EQ(view->draft()->working().windows.size(), 4u);
    EXPECT_EQ(QApplication::focusWidget(), table);
    EXPECT_EQ(table->currentIndex().row(), 3);
    EXPECT_EQ(table->currentIndex().data().toString(), QStringLiteral("W04"));

    // 刪除 is the second action: Right from the row's first, then Space.
    struct Row { int deleted; size_t left; int current; };
    // Each row starts from what the last one left. Deleting row 1 of 4 stays on row 1, where the
    // next window has moved up; deleting the last row, 2 of 3 or 1 of 2, steps back to the row
    // before; deleting the only row leaves none, marked -1.
    const Row rows[] = {{1, 3, 1}, {2, 2, 1}, {1, 1, 0}, {0, 0, -1}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.deleted);
        table->setFocus();
        table->setCurrentIndex(table->model()->index(r.deleted, 0));
        // Puts the keyboard back on the row's first action, so a single Right reaches 刪除 whatever
        // the round before left behind.
        table->resetKeyboardAction();
        QTest::keyClick(table, Qt::Key_Right);
        // Stops here if Right did not reach the delete action, because Space would then trigger
        // another one.
        ASSERT_EQ(table->keyboardAction(r.deleted), 1);
        QTest::keyClick(table, Qt::Key_Space);
        ASSERT_EQ(view->draft()->working().windows.size(), r.left);
        if (r.current < 0) {
            EXPECT_EQ(QApplication::focusWidget(), add);
            continue;
        }
        EXPECT_EQ(QApplication::focusWidget(), table);
        EXPECT_EQ(table->currentIndex().row(), r.current);
        // If 刪除 stayed chosen on the new row, pressing Space once more would delete a second
        // window by accident.
        EXPECT_NE(table->keyboardAction(r.current), 1);
    }
}
