#include "host/main_window.h"
#include "storage/host_folder_storage.h"
#include "store/app_store.h"
#include "support/temp_folder.h"
#include "views/shell/app_shell.h"
#include "views/shell/elements.h"
#include "views/shell/main_frame.h"
#include "views/shell/modal_dialog.h"
#include "views/shell/notice_list.h"
#include "views/shell/theme.h"

#include <QLabel>
#include <QListView>
#include <QTableView>
#include <QVBoxLayout>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::TempFolder;

TEST(Shell, NavigationFollowsTheIndustryAndCountsEveryCase)
{
    struct Row { const char *industry; QStringList labels; };
    const Row rows[] = {
        {"curtain", {"案件 (2)", "快速丈量", "行程", "客戶", "下單資料庫", "設定", "說明"}},
        {"generic", {"案件 (2)", "行程", "客戶", "設定", "說明"}},
        {"", {"案件 (2)", "行程", "客戶", "設定", "說明"}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.industry);
        TempFolder data, prefsDir;
        DataFolderRepository repo(std::make_shared<HostFolderStorage>(data.path()));
        Settings s = repo.initialize("青禾");
        s.industry = r.industry;
        repo.saveSettings(s);
        repo.saveCase(makeCaseRecord({.id = "A-1"}), "", std::nullopt);
        repo.saveCase(changeStatus(makeCaseRecord({.id = "A-2"}), "cancelled"), "", std::nullopt);
        QSettings prefs(prefsDir.file(QStringLiteral("p.ini")), QSettings::IniFormat);
        AppStore store(true, &prefs);
        MainWindow window;
        auto *shell = new ui::AppShell(&store, &prefs, {});
        window.setContent(shell);
        store.openRoot(data.path());
        auto *frame = window.findChild<ui::MainFrame *>(QStringLiteral("mainFrame"));
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->navigationLabels(), r.labels);
        EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("navCompany"))->text(), QStringLiteral("青禾"));
    }
}

TEST(Shell, LoadingThenViewChoiceFromTheCommandLine)
{
    TempFolder prefsDir;
    QSettings prefs(prefsDir.file(QStringLiteral("p.ini")), QSettings::IniFormat);
    AppStore store(false, &prefs);
    MainWindow window;
    auto *shell = new ui::AppShell(&store, &prefs, {QStringLiteral("help"), {}});
    window.setContent(shell);
    window.show();
    EXPECT_EQ(shell->screen(), ui::AppShell::Screen::Loading);
    EXPECT_TRUE(shell->findChild<QLabel *>(QStringLiteral("loadingLine"))->isVisible());
    store.start({true, {}});
    ASSERT_EQ(shell->screen(), ui::AppShell::Screen::Main);
    EXPECT_EQ(shell->view().kind, ui::ViewKind::Help);
    auto *frame = window.findChild<ui::MainFrame *>(QStringLiteral("mainFrame"));
    EXPECT_EQ(frame->currentView()->findChild<ui::EmptyState *>()->text(), QStringLiteral("「說明」畫面尚在建置中。"));

    // Pressing an entry switches at once.
    for (QPushButton *b : frame->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("設定"))
            QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(shell->view().kind, ui::ViewKind::Settings);

    struct Row { const char *view; ui::ViewState state; };
    const Row rows[] = {
        {"measure", {ui::ViewKind::Measure, {}}}, {"help", {ui::ViewKind::Help, {}}},
        {"case", {ui::ViewKind::Case, QStringLiteral("CVC-20260910-0001")}},
        {"board", {ui::ViewKind::Cases, {}}}, {"", {ui::ViewKind::Cases, {}}},
        {"nonsense", {ui::ViewKind::Cases, {}}},
    };
    for (const Row &r : rows)
        EXPECT_EQ(ui::initialView(QString::fromUtf8(r.view)), r.state) << r.view;
}

TEST(Shell, ModalDialogClosesOnlyFromTheCrossOrTheBackdrop)
{
    MainWindow window;
    window.show();
    ui::ModalDialog dialog(&window, QStringLiteral("測試"));
    dialog.body()->addWidget(new QLabel(QStringLiteral("內容")));
    int closes = 0;
    QObject::connect(&dialog, &ui::ModalDialog::closeRequested, [&] { ++closes; });
    dialog.open();
    QWidget *panel = dialog.findChild<QWidget *>(QStringLiteral("modalPanel"));
    ASSERT_NE(panel, nullptr);
    QTest::mouseClick(&dialog, Qt::LeftButton, {}, dialog.mapFromGlobal(panel->mapToGlobal(panel->rect().center())));
    QTest::mouseClick(panel, Qt::LeftButton, {}, panel->rect().center());
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(closes, 0);
    QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(closes, 1);
    auto *cross = dialog.findChild<QPushButton *>(QStringLiteral("modalClose"));
    EXPECT_EQ(cross->accessibleName(), QStringLiteral("關閉"));
    QTest::mouseClick(cross, Qt::LeftButton);
    EXPECT_EQ(closes, 2);
}

TEST(Shell, NoticesStackAboveDialogsAndLetClicksThrough)
{
    TempFolder prefsDir;
    QSettings prefs(prefsDir.file(QStringLiteral("p.ini")), QSettings::IniFormat);
    AppStore store(false, &prefs);
    MainWindow window;
    auto *notices = new ui::NoticeList(&store, &window);
    window.show();
    ui::ModalDialog dialog(&window, QStringLiteral("測試"));
    store.notify(QStringLiteral("甲"), QStringLiteral("error"));
    dialog.open();
    store.notify(QStringLiteral("乙"));
    EXPECT_TRUE(notices->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(window.children().last(), notices); // raised above the dialog
    QCoreApplication::processEvents();
    auto *first = window.findChild<QLabel *>(QStringLiteral("notice-1"));
    auto *second = window.findChild<QLabel *>(QStringLiteral("notice-2"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->property("kind").toString(), QStringLiteral("error"));
    EXPECT_LT(first->geometry().top(), second->geometry().top()); // newest at the bottom
    EXPECT_GT(notices->geometry().right(), window.width() - ui::em(2));
}

TEST(Shell, DisplayDatesAndTextSizes)
{
    struct Row { const char *text; const char *shown; };
    const Row rows[] = {{"", "—"}, {"abc", "abc"}, {"2026-09-19", "2026/09/19"}};
    for (const Row &r : rows)
        EXPECT_EQ(ui::formatDisplayDate(QString::fromUtf8(r.text)), QString::fromUtf8(r.shown));
    const QString stamp = ui::formatDisplayDate(QStringLiteral("2026-09-19T03:00:00.000Z"));
    EXPECT_EQ(stamp, QDateTime(QDate(2026, 9, 19), QTime(3, 0), Qt::UTC).toLocalTime().toString("yyyy/MM/dd"));

    TempFolder dir;
    QSettings prefs(dir.file(QStringLiteral("p.ini")), QSettings::IniFormat);
    EXPECT_EQ(ui::loadFontScale(&prefs), QStringLiteral("large"));
    prefs.setValue(QLatin1String(ui::kFontScaleKey), QStringLiteral("huge"));
    EXPECT_EQ(ui::loadFontScale(&prefs), QStringLiteral("large"));
    ui::applyFontScale(&prefs, QStringLiteral("huge"));
    EXPECT_EQ(ui::basePx(), 18);
    ui::applyFontScale(&prefs, QStringLiteral("xlarge"));
    EXPECT_EQ(ui::basePx(), 20);
    EXPECT_EQ(ui::em(13), 260);
    EXPECT_EQ(ui::loadFontScale(&prefs), QStringLiteral("xlarge"));
    EXPECT_TRUE(ui::styleSheet().contains(QStringLiteral("font-size: 20px")));
    ui::applyFontScale(&prefs, QStringLiteral("normal"));
    EXPECT_EQ(ui::basePx(), 16);
    EXPECT_EQ(QApplication::font().pixelSize(), 16);
    ui::applyFontScale(nullptr, QStringLiteral("large"));
}

TEST(Shell, ChoosingARowOrACardOpensTheCase)
{
    for (const char *view : {"", "board"}) {
        SCOPED_TRACE(view);
        TempFolder prefsDir;
        QSettings prefs(prefsDir.file(QStringLiteral("p.ini")), QSettings::IniFormat);
        AppStore store(false, &prefs);
        MainWindow window;
        auto *shell = new ui::AppShell(&store, &prefs, {QString::fromUtf8(view), {}});
        window.setContent(shell);
        window.show();
        store.start({true, {}});
        QCoreApplication::processEvents();
        QAbstractItemView *items = *view ? static_cast<QAbstractItemView *>(window.findChild<QListView *>(QStringLiteral("cards")))
                                         : window.findChild<QTableView *>(QStringLiteral("caseTable"));
        ASSERT_NE(items, nullptr);
        const QModelIndex first = items->model()->index(0, 0);
        QTest::mouseClick(items->viewport(), Qt::LeftButton, {}, items->visualRect(first).center());
        EXPECT_EQ(shell->view().kind, ui::ViewKind::Case);
        EXPECT_EQ(shell->view().caseId, *view ? QStringLiteral("CVC-20260914-0005") : QStringLiteral("CVC-20260915-0006"));
        QCoreApplication::processEvents();
        EXPECT_EQ(window.findChild<ui::MainFrame *>(QStringLiteral("mainFrame"))->navigationLabels().first(),
                  QStringLiteral("案件 (6)"));
    }
}
