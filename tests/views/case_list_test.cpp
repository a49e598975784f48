#include "host/main_window.h"
#include "storage/host_folder_storage.h"
#include "store/app_store.h"
#include "support/failing_storage.h"
#include "support/temp_folder.h"
#include "support/typing.h"
#include "views/cases/case_board.h"
#include "views/cases/case_list_view.h"
#include "views/cases/case_table.h"
#include "views/cases/new_case_dialog.h"
#include "views/customers/customer_list_view.h"
#include "views/shell/elements.h"
#include "views/shell/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::TempFolder;
using corvane::test::typeText;

namespace {

// A data folder with customers and cases, the real store over it, and a window for dialogs.
struct Folder {
    TempFolder data, prefsDir;
    QSettings prefs{prefsDir.file(QStringLiteral("p.ini")), QSettings::IniFormat};
    std::shared_ptr<corvane::test::FailingStorage> storage;
    DataFolderRepository repo{std::make_shared<HostFolderStorage>(data.path())};
    AppStore store{true, &prefs};
    MainWindow window;
    std::vector<Customer> customers;

    explicit Folder(const std::string &industry = "curtain", std::vector<std::string> assignees = {},
                    std::vector<std::string> hidden = {})
    {
        Settings s = repo.initialize("青禾");
        s.industry = industry;
        s.assignees = std::move(assignees);
        s.hiddenStatuses = std::move(hidden);
        repo.saveSettings(s);
        store.setStorageFactory([this](const QString &path) {
            storage = std::make_shared<corvane::test::FailingStorage>(std::make_shared<HostFolderStorage>(path));
            return storage;
        });
        window.show();
    }
    Customer addCustomer(const char *name, const char *phone = "", const char *line = "")
    {
        Customer c = makeCustomer(name);
        c.phone = phone;
        c.lineName = line;
        return repo.upsertCustomer(c);
    }
    void addCase(const char *id, const std::string &customerId, const char *title, const char *status = "new",
                 const char *address = "", const char *stamp = "2026-09-10T00:00:00.000Z")
    {
        CaseRecord r = makeCaseRecord({.id = id, .customerId = customerId, .title = title, .address = address});
        r = changeStatus(r, status);
        repo.saveCase(r, "", std::nullopt, stamp);
    }
    void open() { store.openRoot(data.path()); }
};

std::vector<std::string> shownIds(const ui::CaseListView &view, const AppStore &store)
{
    std::vector<std::string> ids;
    for (size_t i : view.shownCases())
        ids.push_back(store.cases()[i].record.id);
    return ids;
}

template <typename T = QWidget> T *child(const QObject *root, const char *name)
{
    return root->findChild<T *>(QString::fromLatin1(name));
}

} // namespace

TEST(CaseList, SearchAndTheClosedToggle)
{
    Folder f;
    const Customer wang = f.addCustomer("王小明");
    f.addCase("CVC-1", wang.id, "HOUSE OF WANG", "new", "台北市", "2026-09-10T00:00:05.000Z");
    f.addCase("CVC-2", "no-such-customer", "孤兒案件", "measured", "", "2026-09-10T00:00:04.000Z");
    f.addCase("CVC-3", wang.id, "已結的案", "closed", "", "2026-09-10T00:00:03.000Z");
    f.addCase("CVC-4", wang.id, "取消的案", "cancelled", "", "2026-09-10T00:00:02.000Z");
    f.open();
    ui::CaseListView view(&f.store, false, &f.window);
    view.resize(1000, 700);
    view.show();
    auto *search = child<QLineEdit>(&view, "caseSearch");
    auto *closed = child<QCheckBox>(&view, "showClosed");

    struct Row { const char *query; bool showClosed; std::vector<std::string> ids; };
    const Row rows[] = {
        {"", false, {"CVC-1", "CVC-2"}},
        {"   ", false, {"CVC-1", "CVC-2"}},
        {"house of", false, {"CVC-1"}},
        {"未知客戶", false, {"CVC-2"}},
        {"ｃｖｃ", false, {}},
        {"王小明", false, {"CVC-1"}},
        {"王小明", true, {"CVC-1", "CVC-3", "CVC-4"}},
        {"台北", false, {"CVC-1"}},
        {" cvc-3 ", true, {"CVC-3"}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.query);
        closed->setChecked(r.showClosed);
        search->setText(QString::fromUtf8(r.query));
        EXPECT_EQ(shownIds(view, f.store), r.ids);
    }

    // The table shows the unknown customer and the title without a trailing bar.
    search->clear();
    closed->setChecked(false);
    auto *table = child<QTableView>(&view, "caseTable");
    ASSERT_TRUE(table->isVisible());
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

TEST(CaseList, TheBoardLeavesHiddenStatusesOut)
{
    Folder f("curtain", {}, {"measured"});
    const Customer c = f.addCustomer("林");
    f.addCase("CVC-1", c.id, "甲", "new");
    f.addCase("CVC-2", c.id, "乙", "measured");
    f.addCase("CVC-3", c.id, "丙", "closed");
    f.open();
    ui::CaseListView view(&f.store, true, &f.window);
    view.resize(1000, 700);
    view.show();
    auto *board = child<ui::CaseBoard>(&view, "caseBoard");
    ASSERT_TRUE(view.boardMode());
    const QStringList headers = board->columnHeaders();
    EXPECT_EQ(headers.size(), 8); // eleven, less measured, closed and cancelled
    EXPECT_EQ(headers.first(), QStringLiteral("新案件 1"));
    EXPECT_FALSE(headers.join(u',').contains(QStringLiteral("已完成丈量")));
    child<QCheckBox>(&view, "showClosed")->setChecked(true);
    EXPECT_EQ(board->columnHeaders().size(), 10);
    EXPECT_EQ(board->columnHeaders()[8], QStringLiteral("已結案 1"));

    // The list still has the hidden status.
    QTest::mouseClick(child<QPushButton>(&view, "listMode"), Qt::LeftButton);
    EXPECT_EQ(shownIds(view, f.store).size(), 3u);

    // Only a hidden-status case matches: the board shows its columns, all at 0.
    QTest::mouseClick(child<QPushButton>(&view, "boardMode"), Qt::LeftButton);
    child<QLineEdit>(&view, "caseSearch")->setText(QStringLiteral("乙"));
    EXPECT_TRUE(board->isVisible());
    for (const QString &h : board->columnHeaders())
        EXPECT_TRUE(h.endsWith(QStringLiteral(" 0"))) << h.toStdString();
}

TEST(CaseList, AnEmptyFolderSaysSoInBothModes)
{
    Folder f;
    f.open();
    for (bool board : {false, true}) {
        ui::CaseListView view(&f.store, board, &f.window);
        EXPECT_EQ(child<ui::EmptyState>(&view, "casesEmpty")->text(),
                  QStringLiteral("還沒有案件。按「新增案件」建立第一筆，或到設定頁匯入舊版資料。"));
        EXPECT_TRUE(child<ui::CaseBoard>(&view, "caseBoard")->columnHeaders().isEmpty());
    }
}

TEST(NewCaseDialog, NewCustomerTrimmedAndTheDefaultTitle)
{
    Folder f;
    f.open();
    ui::CaseListView view(&f.store, false, &f.window);
    QString opened;
    QObject::connect(&view, &ui::CaseListView::openCase, [&](const QString &id) { opened = id; });
    view.openNewCaseDialog();
    auto *dialog = f.window.findChild<ui::NewCaseDialog *>(QStringLiteral("newCaseDialog"));
    ASSERT_NE(dialog, nullptr);
    auto *create = child<QPushButton>(dialog, "createCase");
    EXPECT_FALSE(create->isEnabled());
    typeText(child<QLineEdit>(dialog, "customerName"), QStringLiteral("   "));
    EXPECT_FALSE(create->isEnabled());
    child<QLineEdit>(dialog, "customerName")->setText(QStringLiteral("  陳大文 "));
    typeText(child<QLineEdit>(dialog, "title"), QStringLiteral("   "));
    typeText(child<QLineEdit>(dialog, "assignee"), QStringLiteral(" 阿明 "));
    EXPECT_EQ(child<QLineEdit>(dialog, "assignee")->placeholderText(), QStringLiteral("可在設定頁建立負責人清單"));
    QTest::mouseClick(create, Qt::LeftButton);

    ASSERT_EQ(f.store.cases().size(), 1u);
    const CaseRecord &r = f.store.cases()[0].record;
    EXPECT_EQ(opened, QString::fromStdString(r.id));
    EXPECT_EQ(r.title, "陳大文 窗簾");
    EXPECT_EQ(r.assignedTo, " 阿明 ");
    EXPECT_EQ(f.store.customers().at(0).name, "陳大文");
    EXPECT_EQ(f.store.cases()[0].folder.toStdString(), r.id + "_陳大文");
}

TEST(NewCaseDialog, ExistingCustomerAndAssigneeChoice)
{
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
        ASSERT_NE(assignee, nullptr);
        EXPECT_EQ(assignee->currentText(), QStringLiteral("林師傅"));
        EXPECT_EQ(assignee->itemText(0), QStringLiteral("未指定"));
        customer->setCurrentIndex(1);
        EXPECT_TRUE(child<QPushButton>(&dialog, "createCase")->isEnabled()); // every text empty
        QString created;
        QObject::connect(&dialog, &ui::NewCaseDialog::created, [&](const QString &id) { created = id; });
        QTest::mouseClick(child<QPushButton>(&dialog, "createCase"), Qt::LeftButton);
        ASSERT_FALSE(created.isEmpty());
        EXPECT_EQ(f.store.cases()[0].record.title,
                  std::string(industry) == "generic" ? "王小明 工程" : "王小明 窗簾");
        EXPECT_EQ(f.store.cases()[0].record.assignedTo, "林師傅");
        EXPECT_EQ(f.store.customers().size(), 1u);
    }
}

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
    EXPECT_TRUE(created.isEmpty());
    EXPECT_EQ(child<QLineEdit>(&dialog, "title")->text(), QStringLiteral("陳宅"));
    EXPECT_TRUE(child<QPushButton>(&dialog, "createCase")->isEnabled());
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
    const Row rows[] = {
        {" 王小明 ", "0912", "新地址", true},
        {"王小明", "0999", "", false},
        {"林", "", "", false},
        {"林", "", "x", true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.name) + "|" + r.phone);
        const size_t before = f.store.customers().size();
        ui::QuickCaseForm form(&f.store, "");
        child<QLineEdit>(&form, "customerName")->setText(QString::fromUtf8(r.name));
        child<QLineEdit>(&form, "customerPhone")->setText(QString::fromUtf8(r.phone));
        child<QLineEdit>(&form, "address")->setText(QString::fromUtf8(r.address));
        QString created;
        QObject::connect(&form, &ui::QuickCaseForm::created, [&](const QString &id) { created = id; });
        QTest::mouseClick(child<QPushButton>(&form, "createCase"), Qt::LeftButton);
        ASSERT_FALSE(created.isEmpty());
        EXPECT_EQ(f.store.customers().size(), before + (r.reused ? 0 : 1));
        EXPECT_EQ(f.store.cases().front().record.title, QString::fromUtf8(r.name).trimmed().toStdString() + " 窗簾");
        EXPECT_EQ(f.store.cases().front().record.assignedTo, "");
    }
    EXPECT_EQ(f.store.customers()[0].address, ""); // the reused customer's address untouched
    EXPECT_EQ(f.store.customers()[0].id, first.id);
    ui::QuickCaseForm empty(&f.store, "");
    EXPECT_FALSE(child<QPushButton>(&empty, "createCase")->isEnabled());
}

TEST(CustomerList, SearchChipsAndEditing)
{
    Folder f;
    const Customer wang = f.addCustomer("王小明", "0912-345-678", "WangLine");
    const Customer lin = f.addCustomer("林", "0922333444", "");
    f.addCase("CVC-1", wang.id, "王宅客廳", "closed", "", "2026-09-10T00:00:01.000Z");
    f.addCase("CVC-2", wang.id, "王宅主臥", "new", "", "2026-09-10T00:00:02.000Z");
    f.open();
    ui::CustomerListView view(&f.store, &f.window);
    view.resize(1100, 700);
    view.show();
    auto *search = child<QLineEdit>(&view, "customerSearch");
    struct Row { const char *query; std::vector<size_t> shown; };
    const Row rows[] = {{"   ", {0, 1}}, {"2333", {1}}, {"0912345", {}}, {"345-678", {0}},
                        {"wangline", {0}}, {"WANG", {0}}};
    for (const Row &r : rows) {
        search->setText(QString::fromUtf8(r.query));
        EXPECT_EQ(view.shownCustomers(), r.shown) << r.query;
    }
    search->setText(QStringLiteral("nobody"));
    EXPECT_EQ(child<ui::EmptyState>(&view, "customersEmpty")->text(), QStringLiteral("沒有符合的客戶。"));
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
    QCoreApplication::processEvents();
    const QRect cell = table->visualRect(model->index(0, ui::CustomerTableModel::Cases));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + ui::em(1.2), cell.center().y()));
    EXPECT_EQ(opened, QStringLiteral("CVC-2"));

    // Editing: the title follows the name; only the name is trimmed.
    const QRect edit = table->visualRect(model->index(1, ui::CustomerTableModel::Edit));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, edit.center());
    auto *editor = f.window.findChild<ui::CustomerEditorDialog *>(QStringLiteral("customerEditor"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->findChild<QLabel *>()->text(), QStringLiteral("編輯客戶"));
    child<QLineEdit>(editor, "name")->setText(QStringLiteral("   "));
    EXPECT_FALSE(child<QPushButton>(editor, "save")->isEnabled());
    child<QLineEdit>(editor, "name")->setText(QStringLiteral(" 林小姐 "));
    child<QLineEdit>(editor, "email")->setText(QStringLiteral(" lin@example.tw "));
    const std::string before = f.store.customers()[1].updatedAt;
    QTest::mouseClick(child<QPushButton>(editor, "save"), Qt::LeftButton);
    EXPECT_EQ(f.store.customers()[1].name, "林小姐");
    EXPECT_EQ(f.store.customers()[1].email, " lin@example.tw ");
    EXPECT_GT(f.store.customers()[1].updatedAt, before);
    EXPECT_EQ(f.store.customers()[1].id, lin.id);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.window.findChild<ui::CustomerEditorDialog *>(QStringLiteral("customerEditor")), nullptr);
}

TEST(CustomerList, ANewCustomerAndAFailedSaveKeepsTheEditorOpen)
{
    Folder f;
    f.open();
    ui::CustomerListView view(&f.store, &f.window);
    EXPECT_EQ(child<ui::EmptyState>(&view, "customersEmpty")->text(), QStringLiteral("還沒有客戶。"));
    QTest::mouseClick(child<QPushButton>(&view, "newCustomer"), Qt::LeftButton);
    auto *editor = f.window.findChild<ui::CustomerEditorDialog *>(QStringLiteral("customerEditor"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->findChild<QLabel *>()->text(), QStringLiteral("新增客戶"));
    child<QLineEdit>(editor, "name")->setText(QStringLiteral("陳"));
    child<QPlainTextEdit>(editor, "note")->setPlainText(QStringLiteral("喜歡米色"));
    f.storage->failWrite(1);
    QTest::mouseClick(child<QPushButton>(editor, "save"), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(f.window.findChild<ui::CustomerEditorDialog *>(QStringLiteral("customerEditor")), editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(child<QPlainTextEdit>(editor, "note")->toPlainText(), QStringLiteral("喜歡米色"));
    EXPECT_TRUE(f.store.customers().empty());
    QTest::mouseClick(child<QPushButton>(editor, "save"), Qt::LeftButton); // again, now it works
    EXPECT_EQ(f.store.customers().size(), 1u);
    EXPECT_EQ(f.store.customers()[0].note, "喜歡米色");
}
