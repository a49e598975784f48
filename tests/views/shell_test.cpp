/*
 * Checks the frame around the pages: navigation, notices, dialogs, text sizes, command keys, the
 * folder banner with its conflict copies, and the opening of folders. The tests that use a folder
 * fill it through the fixture's repository or by writing files before it is opened, so the first
 * reading finds everything; others run on the demonstration data. The text size belongs to the
 * whole program and outlives a test, so a test that changes it ends by setting large again. Where
 * a folder is opened in the background, the tests look at the state in between and then wait.
 */
#include "storage/host_folder_storage.h"
#include "storage/platform.h"
#include "store/app_store.h"
#include "support/app_fixture.h"
#include "support/temp_folder.h"
#include "views/frame/app_shell.h"
#include "views/kit/elements.h"
#include "views/frame/main_frame.h"
#include "views/kit/modal_dialog.h"
#include "views/kit/notice_list.h"
#include "views/kit/theme.h"

#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::AppFixture;
using corvane::test::TempFolder;

namespace {

// Options for a run on the demonstration data. The view is the word given on the command line, and
// leaving it empty leads to the case list.
AppOptions demo(const char *view = "")
{
    AppOptions options;
    options.preview = options.demo = true;
    options.view = QString::fromUtf8(view);
    return options;
}

} // namespace

TEST(Shell, NavigationFollowsTheIndustryAndCountsEveryCase)
{
    struct Row { const char *industry; QStringList labels; };
    // 快速丈量 and 下單資料庫 belong to the curtain trade. A folder with no trade set gets the same entries
    // as the generic one.
    const Row rows[] = {
        {"curtain", {"案件 (2)", "快速丈量", "行程", "客戶", "下單資料庫", "設定", "說明"}},
        {"generic", {"案件 (2)", "行程", "客戶", "設定", "說明"}},
        {"", {"案件 (2)", "行程", "客戶", "設定", "說明"}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.industry);
        // A new fixture for each row, so no folder or window is carried over from the trade
        // before.
        AppFixture f;
        f.initialize(r.industry);
        f.repo.saveCase(makeCaseRecord({.id = "A-1"}, "2026-09-01T00:00:00.000Z"), "", std::nullopt);
        // The second case is cancelled and must still be counted, hence the 2 in the expected
        // labels.
        f.repo.saveCase(changeStatus(makeCaseRecord({.id = "A-2"}, "2026-09-01T00:00:00.000Z"), "cancelled",
                                     "2026-09-01T00:00:00.000Z"), "", std::nullopt);
        f.open();
        auto *frame = f.find<ui::MainFrame>("mainFrame");
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->navigationLabels(), r.labels);
        EXPECT_EQ(f.find<ui::ElidedLabel>("navCompany")->fullText(), QStringLiteral("青禾"));
    }
}

TEST(Shell, LoadingThenViewChoiceFromTheCommandLine)
{
    AppFixture f(demo("help"));
    ui::AppShell *shell = f.app->shell();
    // The shell is in the loading state from the moment it is made; start is what moves it on.
    EXPECT_EQ(shell->screen(), ui::AppShell::Screen::Loading);
    EXPECT_TRUE(shell->findChild<QLabel *>(QStringLiteral("loadingLine"))->isVisible());
    f.start();
    ASSERT_EQ(shell->screen(), ui::AppShell::Screen::Main);
    EXPECT_EQ(shell->view().kind, ui::ViewKind::Help);
    auto *frame = f.find<ui::MainFrame>("mainFrame");
    // The line above checks the state the shell keeps, this one the page really on the screen; the
    // two could drift apart.
    EXPECT_EQ(frame->currentView()->objectName(), QStringLiteral("helpView"));

    // Pressing an entry switches at once.
    for (QPushButton *b : frame->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("設定"))
            QTest::mouseClick(b, Qt::LeftButton);
    // No events are processed between the click and this check, so the switch has to happen within
    // the click itself.
    EXPECT_EQ(shell->view().kind, ui::ViewKind::Settings);

    struct Row { const char *view; ui::ViewState state; };
    // An unknown word and an empty one both fall back to the cases, so a typing mistake on the
    // command line still gives a usable screen. The word case leads to one fixed case of the
    // demonstration data.
    const Row rows[] = {
        {"measure", {ui::ViewKind::Measure, {}}}, {"help", {ui::ViewKind::Help, {}}},
        {"case", {ui::ViewKind::Case, QStringLiteral("CVC-20260910-0001")}},
        {"board", {ui::ViewKind::Cases, {}}}, {"", {ui::ViewKind::Cases, {}}},
        {"nonsense", {ui::ViewKind::Cases, {}}},
    };
    for (const Row &r : rows)
        EXPECT_EQ(ui::initialView(QString::fromUtf8(r.view)), r.state) << r.view;
}

TEST(Shell, NoticesStackAboveDialogsAndLetClicksThrough)
{
    AppFixture f;
    auto *notices = f.find<ui::NoticeList>("noticeList");
    ASSERT_NE(notices, nullptr);
    // The dialog gets the same parent as the notices, so which of them is on top depends on their
    // order among the window's children.
    auto *dialog = new ui::ModalDialog(&f.window(), QStringLiteral("測試"));
    f.store().notify(QStringLiteral("甲"), QStringLiteral("error"));
    dialog->open();
    // One notice comes before the dialog opens and one after it, so both orders are covered: the
    // list has to be on top at the end either way.
    f.store().notify(QStringLiteral("乙"));
    EXPECT_TRUE(notices->testAttribute(Qt::WA_TransparentForMouseEvents));
    // For sibling widgets the order of the children is the stacking order, and the last one lies
    // on top.
    EXPECT_EQ(f.window().children().last(), notices); // raised above the dialog
    QCoreApplication::processEvents();
    auto *first = f.find<QLabel>("notice-1");
    auto *second = f.find<QLabel>("notice-2");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->property("kind").toString(), QStringLiteral("error"));
    EXPECT_LT(first->geometry().top(), second->geometry().top()); // newest at the bottom
    // The notices sit at the right: their edge is less than two font heights from the window's.
    EXPECT_GT(notices->geometry().right(), f.window().width() - ui::em(2));
    // A short notice stays on one line.
    EXPECT_LE(second->height(), second->fontMetrics().height() + ui::em(1.5));
}

TEST(Shell, DisplayDatesAndTextSizes)
{
    struct Row { const char *text; const char *shown; };
    // Nothing gives a dash, text that is no date is shown unchanged, and a plain date gets
    // slashes.
    const Row rows[] = {{"", "—"}, {"abc", "abc"}, {"2026-09-19", "2026/09/19"}};
    for (const Row &r : rows)
        EXPECT_EQ(ui::formatDisplayDate(QString::fromUtf8(r.text)), QString::fromUtf8(r.shown));
    const QString stamp = ui::formatDisplayDate(QStringLiteral("2026-09-19T03:00:00.000Z"));
    // The expected text is worked out in local time, because the day depends on the zone: 03:00
    // UTC on the 19th is 22:00 on the 18th where clocks are five hours behind.
    EXPECT_EQ(stamp, QDateTime(QDate(2026, 9, 19), QTime(3, 0), Qt::UTC).toLocalTime().toString("yyyy/MM/dd"));

    TempFolder dir;
    // A settings file of its own in a temporary folder, so the user's real preferences are neither
    // read nor changed.
    QSettings prefs(dir.file(QStringLiteral("p.ini")), QSettings::IniFormat);
    EXPECT_EQ(ui::loadFontScale(&prefs), QStringLiteral("large"));
    prefs.setValue(QLatin1String(ui::kFontScaleKey), QStringLiteral("huge"));
    // A stored value that is not a known size reads as large, the same as when nothing is stored.
    EXPECT_EQ(ui::loadFontScale(&prefs), QStringLiteral("large"));
    ui::applyFontScale(&prefs, QStringLiteral("huge"));
    // Applying an unknown size does not fail either: it gives 18 px, the base of large.
    EXPECT_EQ(ui::basePx(), 18);
    ui::applyFontScale(&prefs, QStringLiteral("xlarge"));
    EXPECT_EQ(ui::basePx(), 20);
    // em multiplies by the base size: 13 times 20 px is 260.
    EXPECT_EQ(ui::em(13), 260);
    // Applying a size also stores it, so the next start would read the same one back.
    EXPECT_EQ(ui::loadFontScale(&prefs), QStringLiteral("xlarge"));
    EXPECT_TRUE(ui::styleSheet().contains(QStringLiteral("font-size: 20px")));
    ui::applyFontScale(&prefs, QStringLiteral("normal"));
    EXPECT_EQ(ui::basePx(), 16);
    EXPECT_EQ(QApplication::font().pixelSize(), 16);
    // Without a settings object there is nowhere to store the choice, so this just puts the
    // running program back to large for the tests that follow.
    ui::applyFontScale(nullptr, QStringLiteral("large"));
}

TEST(Shell, ATextSizeChangedWhileRunningResizesWhatIsShown)
{
    AppFixture f(demo());
    const QLabel *loading = f.app->shell()->findChild<QLabel *>(QStringLiteral("loadingLine"));
    // Measured before the change, because the comparison below is relative and not tied to a fixed
    // number of pixels.
    const int loadingAtLarge = loading->fontInfo().pixelSize();
    ui::applyFontScale(nullptr, QStringLiteral("xlarge"));
    EXPECT_GT(loading->fontInfo().pixelSize(), loadingAtLarge); // follows the base size

    f.start();
    QWidget *nav = f.find<QWidget>("navigation");
    EXPECT_EQ(nav->width(), 260); // 13 font heights at 20 px
    ui::applyFontScale(nullptr, QStringLiteral("normal"));
    QCoreApplication::processEvents();
    // The same 13 font heights at 16 px: 13 times 16 is 208. The navigation was already shown, so
    // its width has to be set anew when the size changes.
    EXPECT_EQ(nav->width(), 208);
    EXPECT_EQ(f.find<QLineEdit>("caseSearch")->maximumWidth(), 22 * 16);
    ui::applyFontScale(nullptr, QStringLiteral("large"));
    // 13 times 18 is 234. The check follows the change directly, and large is also the size later
    // tests expect.
    EXPECT_EQ(nav->width(), 234);
}

TEST(Shell, ChoosingARowOrACardOpensTheCase)
{
    // The empty view shows the cases as a table and board shows them as cards; both have to lead
    // to the same kind of screen.
    for (const char *view : {"", "board"}) {
        SCOPED_TRACE(view);
        AppFixture f(demo(view));
        f.start();
        ui::AppShell *shell = f.app->shell();
        QCoreApplication::processEvents();
        // A list view and a table view do not convert to each other, so one side is cast to their
        // common base to give the conditional a type.
        QAbstractItemView *items = *view ? static_cast<QAbstractItemView *>(f.find<QListView>("cards"))
                                         : f.find<QTableView>("caseTable");
        ASSERT_NE(items, nullptr);
        const QModelIndex first = items->model()->index(0, 0);
        // Item views take mouse presses on their viewport, and visualRect is in the viewport's
        // coordinates, so the press is sent there and not to the view itself.
        QTest::mouseClick(items->viewport(), Qt::LeftButton, {}, items->visualRect(first).center());
        EXPECT_EQ(shell->view().kind, ui::ViewKind::Case);
        // The two layouts order the cases differently, so the first card is not the case in the
        // first row.
        EXPECT_EQ(shell->view().caseId, *view ? QStringLiteral("CVC-20260914-0005") : QStringLiteral("CVC-20260915-0006"));
        QCoreApplication::processEvents();
        EXPECT_EQ(f.find<ui::MainFrame>("mainFrame")->navigationLabels().first(), QStringLiteral("案件 (6)"));
    }
}

TEST(Shell, CommandKeysReachTheScreenButNotPastADialog)
{
    AppFixture f(demo());
    f.start();
    auto *search = f.find<QLineEdit>("caseSearch");
    auto *add = f.find<QPushButton>("newCase");
    // The focus starts on another widget, so finding it in the search box afterwards proves that
    // the shortcut moved it.
    add->setFocus();
    // The key goes to the window and not to the search box, because a shortcut has to work from
    // wherever the user is.
    QTest::keyClick(&f.window(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(search->hasFocus());

    QTest::keyClick(&f.window(), Qt::Key_N, Qt::ControlModifier);
    auto *dialog = f.find<ui::ModalDialog>("newCaseDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(f.find<QLineEdit>("customerName")->hasFocus()); // the first field

    // With the dialog open, Ctrl+F leaves the focus where it is.
    QTest::keyClick(&f.window(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(search->hasFocus());
    // Says where the focus is, not just where it is not: focus lost altogether would pass the line
    // above.
    EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()));
}

TEST(Shell, ALongCompanyNameEndsInAnEllipsis)
{
    AppFixture f;
    Settings s = f.initialize();
    // The long name is saved before the folder is opened, so the navigation is built with it.
    s.companyName = "青禾窗簾窗飾設計工程有限公司台北旗艦展示中心";
    f.repo.saveSettings(s);
    f.open();
    QCoreApplication::processEvents();
    auto *company = f.find<ui::ElidedLabel>("navCompany");
    // text() is the shortened form on the screen; the whole name stays in the label and is offered
    // as the tooltip.
    EXPECT_TRUE(company->text().endsWith(QStringLiteral("…"))) << company->text().toStdString();
    // The shortened text must also fit the label. An ellipsis put after a text that is still too
    // wide would pass the check above.
    EXPECT_LE(company->fontMetrics().horizontalAdvance(company->text()), company->contentsRect().width());
    EXPECT_EQ(company->toolTip(), QString::fromStdString(s.companyName)); // the whole name on hover
}

TEST(Shell, TheFolderBannerNamesDamagedCasesAndComparesConflictCopies)
{
    AppFixture f;
    f.initialize();
    // The text breaks off after the opening brace, so this case cannot be read; it has to be
    // reported while the rest of the folder still opens.
    f.data.write(QStringLiteral("cases/CVC-20260910-0002_林/case.json"), "{ half");
    // Not readable as a record: the two texts side by side.
    f.data.write(QStringLiteral("customers (1).json"), R"({"customers": [{"id": "c9", "name": "另一台的客戶"})");
    f.open();
    // The check is asked for here, so that the banner is there when its widgets are looked up
    // below.
    f.store().checkFolder();
    auto *damaged = f.find<QLabel>("damagedCases");
    ASSERT_NE(damaged, nullptr);
    // The message names the case folder, the file and the reason, so the user can find the damaged
    // file on the disk.
    EXPECT_TRUE(damaged->text().contains(QStringLiteral("CVC-20260910-0002_林：CVC-20260910-0002_林/case.json 不是合法的 JSON")));
    auto *compare = f.find<QPushButton>("compareConflict");
    ASSERT_NE(compare, nullptr);
    QTest::mouseClick(compare, Qt::LeftButton);
    auto *dialog = f.find<ui::ModalDialog>("conflictDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->findChild<QPlainTextEdit *>(QStringLiteral("copyVersion"))->toPlainText().contains(QStringLiteral("另一台的客戶")));
    EXPECT_TRUE(dialog->findChild<QPlainTextEdit *>(QStringLiteral("currentVersion"))->toPlainText().contains(QStringLiteral("customers")));
    // Keeping the current version settles the conflict: the copy leaves its place, the banner
    // loses its button, and the customer in the copy is not taken over.
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("keepCurrent")), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(f.find<QPushButton>("compareConflict"), nullptr);
    EXPECT_TRUE(f.store().customers().empty());
    EXPECT_FALSE(f.data.exists(QStringLiteral("customers (1).json")));
}

// The customer list's copy merges customer by customer: the other computer's new
// customer is kept, a customer changed on both sides is named by its name.
TEST(Shell, ACustomerListsConflictCopyIsMergedCustomerByCustomer)
{
    AppFixture f;
    f.initialize();
    Customer wang = makeCustomer("王小明", "2026-09-01T00:00:00.000Z");
    wang.phone = "0912";
    // The saved record replaces the local one, so the copy made from it next differs in the phone
    // number and not in something the saving filled in.
    wang = f.repo.upsertCustomer(wang);
    Customer theirWang = wang;
    theirWang.phone = "0933";
    Customer lin = makeCustomer("林美華", "2026-09-01T00:00:00.000Z");
    CustomerEnvelope copy;
    copy.customers = {theirWang, lin};
    // The copy is written with the program's own serialiser, so it can be read as a customer list.
    // That is what leads to merging instead of two plain texts side by side.
    f.data.write(QStringLiteral("customers (1).json"), QByteArray::fromStdString(serializeRecord(recordToJson(copy))));
    f.open();
    f.store().checkFolder();

    QTest::mouseClick(f.find<QPushButton>("compareConflict"), Qt::LeftButton);
    auto *dialog = f.find<ui::ModalDialog>("conflictDialog");
    ASSERT_NE(dialog, nullptr);
    // The text panes belong to the dialog for unreadable copies; their absence shows that this one
    // merges.
    EXPECT_EQ(dialog->findChild<QPlainTextEdit *>(QStringLiteral("copyVersion")), nullptr);
    QStringList labels;
    for (auto *label : dialog->findChildren<QLabel *>(QStringLiteral("conflictLabel")))
        labels << label->text();
    // One question is asked, about the phone number. 林美華 is in one version only, so there is
    // nothing to decide about her.
    EXPECT_EQ(labels, QStringList{QStringLiteral("客戶 王小明 電話")});
    // Choosing a value settles the field within the dialog; the files change with the press of
    // saveMerged that follows.
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("takeTheirs")), Qt::LeftButton);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("saveMerged")), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(f.find<QPushButton>("compareConflict"), nullptr);
    const std::vector<Customer> &customers = f.store().customers();
    // Two customers and not three: 王小明 is matched across both versions instead of being added a
    // second time.
    ASSERT_EQ(customers.size(), 2u);
    EXPECT_EQ(customers[0].phone, "0933");
    EXPECT_EQ(customers[1].name, "林美華");
    EXPECT_FALSE(f.data.exists(QStringLiteral("customers (1).json")));
}

// A case's conflict copy compares field by field in the screens' words: what only one
// version has is kept, each differing field can take the copy's value, and both files
// stay as hidden backups.
TEST(Shell, ACasesConflictCopyIsMergedFieldByField)
{
    AppFixture f;
    f.initialize();
    CaseRecord mine = makeCaseRecord({.id = "CVC-1", .customerId = "", .title = "王宅"}, "2026-09-01T00:00:00.000Z");
    WindowItem w1 = makeWindowItem();
    w1.code = "W01";
    w1.widthCm = 180;
    mine.windows = {w1};
    // The stored record is the starting point for the other version, so the two differ in what is
    // changed below: the title, one width and an added window.
    mine = f.repo.saveCase(mine, "王", std::nullopt).record;
    CaseRecord theirs = mine;
    theirs.title = "王宅（副本）";
    theirs.windows[0].widthCm = 182;
    WindowItem w2 = makeWindowItem();
    w2.code = "W02";
    theirs.windows.push_back(w2);
    QString caseFile;
    // The repository picks the name of the case's folder, so the file is found by its ending and
    // not by a path spelled out here.
    for (const auto &[path, bytes] : f.data.snapshot())
        if (path.endsWith(QStringLiteral("/case.json")))
            caseFile = path;
    ASSERT_FALSE(caseFile.isEmpty());
    // chopped(5) takes off .json, so case.json becomes case (1).json in the same folder.
    const QString copyFile = caseFile.chopped(5) + QStringLiteral(" (1).json");
    f.data.write(copyFile, QByteArray::fromStdString(serializeRecord(recordToJson(theirs))));
    f.open();
    f.store().checkFolder();

    QTest::mouseClick(f.find<QPushButton>("compareConflict"), Qt::LeftButton);
    auto *dialog = f.find<ui::ModalDialog>("conflictDialog");
    ASSERT_NE(dialog, nullptr);
    QStringList labels;
    for (auto *label : dialog->findChildren<QLabel *>(QStringLiteral("conflictLabel")))
        labels << label->text();
    // Two questions for three differences: the window W02 exists in the copy alone and is kept
    // without asking.
    EXPECT_EQ(labels, (QStringList{QStringLiteral("案名"), QStringLiteral("W01 寬")}));
    // Taking the copy's title; the width stays as it is now.
    QTest::mouseClick(dialog->findChildren<QPushButton *>(QStringLiteral("takeTheirs")).front(), Qt::LeftButton);
    // Taking a value removes its row at once. The front button was the one for the title, in the
    // same order as the labels.
    EXPECT_EQ(dialog->findChildren<QLabel *>(QStringLiteral("conflictLabel")).size(), 1);
    // The width is still undecided when this is pressed. That does not block saving: the current
    // 180 stays and the copy's 182 is dropped.
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("saveMerged")), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(f.find<QPushButton>("compareConflict"), nullptr);

    const CaseEntry *merged = f.store().findCase(QStringLiteral("CVC-1"));
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->record->title, "王宅（副本）");
    ASSERT_EQ(merged->record->windows.size(), 2u);
    EXPECT_EQ(merged->record->windows[0].widthCm, 180);
    EXPECT_EQ(merged->record->windows[1].code, "W02");
    EXPECT_FALSE(f.data.exists(copyFile));
    int backups = 0;
    // contains gives true or false, which adds 1 or 0, so this counts the files with a backup
    // name.
    for (const auto &[path, bytes] : f.data.snapshot())
        backups += path.contains(QStringLiteral(".backup-"));
    EXPECT_EQ(backups, 2);
}

// The demonstration folder is filled beside the window too, photos and all; opened again
// it has them without drawing them again.
TEST(Shell, TheDemonstrationFolderIsFilledBesideTheWindow)
{
    AppFixture f(demo());
    f.store().setOpensInBackground(true);
    f.store().setStorageFactory({});
    // Counts the photos over all windows of all cases in the store, so it can be asked again after
    // the second opening.
    const auto photos = [&] {
        size_t n = 0;
        for (const CaseEntry &entry : f.store().cases())
            for (const WindowItem &w : entry.record->windows)
                n += w.photos.size();
        return n;
    };
    // The app is started directly and the wait is a step of its own, so the loading state in
    // between can be looked at.
    f.app->start();
    EXPECT_EQ(f.app->shell()->screen(), ui::AppShell::Screen::Loading);
    EXPECT_TRUE(f.store().cases().empty());
    f.waitForOpening();
    ASSERT_EQ(f.app->shell()->screen(), ui::AppShell::Screen::Main);
    EXPECT_EQ(f.store().cases().size(), 6u);
    // The number itself does not matter, just that there are some. It is kept to compare with the
    // second opening.
    const size_t drawn = photos();
    EXPECT_GT(drawn, 0u);
    f.store().openRoot(QStringLiteral("示範資料（記憶體）"));
    f.waitForOpening();
    EXPECT_EQ(f.store().cases().size(), 6u);
    // An equal count shows that opening the folder again neither lost photos nor added them twice.
    EXPECT_EQ(photos(), drawn);
}

// A remembered folder is read beside the window: the loading line shows at once, the
// screens come when every file is read; a second folder chosen meanwhile shows the first
// one's cases until it is read whole, and an opening overtaken by another shows nothing.
TEST(Shell, ARememberedFolderIsReadBesideTheWindow)
{
    AppFixture f;
    f.initialize();
    f.addCase("CVC-1", "c1", "王宅");
    // The folder must be remembered before the start, because the start is when the program looks
    // it up.
    rememberDataRoot(f.prefs, f.data.path());
    f.store().setOpensInBackground(true);
    f.store().setStorageFactory({}); // the fixture's records the last storage made: one thread only
    ui::AppShell *shell = f.app->shell();
    f.app->start();
    EXPECT_EQ(shell->screen(), ui::AppShell::Screen::Loading);
    EXPECT_TRUE(f.store().opening());
    EXPECT_TRUE(f.store().cases().empty());
    f.waitForOpening();
    ASSERT_EQ(shell->screen(), ui::AppShell::Screen::Main);
    // An ASSERT, since later lines take the first case with at(0).
    ASSERT_EQ(f.store().cases().size(), 1u);

    corvane::test::TempFolder second, third;
    for (const auto *folder : {&second, &third}) {
        // The repository lives for one turn of the loop, so it is gone before the store opens the
        // folder it has filled.
        DataFolderRepository repo(std::make_shared<HostFolderStorage>(folder->path()));
        repo.initialize("青禾");
        repo.saveCase(makeCaseRecord({.id = folder == &second ? "CVC-2" : "CVC-3", .title = "林宅"},
                                     "2026-09-01T00:00:00.000Z"), "", std::nullopt);
    }
    int shown = 0;
    // Connected after the first opening is over, so the count covers just the two openings that
    // follow.
    QObject::connect(&f.store(), &AppStore::changed, [&] { ++shown; });
    f.store().openRoot(second.path());
    EXPECT_EQ(f.store().cases().at(0).record->id, "CVC-1"); // still the open folder's
    // No events have been processed since the opening before, so its result cannot have been shown
    // yet when this one overtakes it.
    f.store().openRoot(third.path());
    f.waitForOpening();
    // Two openings, one change: the result for the second folder is dropped, so its case never
    // reaches the screens.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(f.store().root(), third.path());
    ASSERT_EQ(f.store().cases().size(), 1u);
    EXPECT_EQ(f.store().cases().at(0).record->id, "CVC-3");
    EXPECT_EQ(shell->screen(), ui::AppShell::Screen::Main);
}
