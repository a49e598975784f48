/*
 * Walks the first-start wizard as a user would, from choosing a data folder to the main screen,
 * and checks the widgets on the way and the files at the end. Each test starts a program that
 * remembers no folder and queues a folder as the answer to the dialog before clicking. An empty
 * folder leads from step 1 to step 2, the next button goes on as far as step 6, and the create
 * button there writes the files and opens the main screen. A folder that is already initialised
 * skips the remaining steps.
 */
#include "storage/host_folder_storage.h"
#include "store/app_store.h"
#include "support/app_fixture.h"
#include "support/temp_folder.h"
#include "support/typing.h"
#include "views/setup/setup_wizard.h"
#include "views/frame/app_shell.h"
#include "views/frame/main_frame.h"
#include "views/kit/notice_list.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::TempFolder;
using corvane::test::typeText;

namespace {

// The program on its first start: nothing remembered, so the setup shows.
struct Program {
    // The fixture has to stay the first member: the three below are bound to parts of it, and
    // members are initialised in the order they are declared.
    corvane::test::AppFixture fixture;
    AppStore &store = fixture.store();
    corvane::test::PreparedServices &services = fixture.services;
    ui::AppShell *shell = fixture.app->shell();

    Program() { fixture.start(); }

    template <typename T = QWidget> T *find(const char *name) const
    {
        return fixture.app->window().findChild<T *>(QString::fromLatin1(name));
    }
    // An ASSERT that fails here leaves just this method, and the calling test carries on. The step
    // checks after the clicks are what show that a press had no effect.
    void click(const char *name)
    {
        auto *button = find<QPushButton>(name);
        ASSERT_NE(button, nullptr) << name;
        // A user could not press a hidden or disabled button, so that counts as a failure here and
        // not as a click without effect.
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        fixture.waitForOpening(); // a chosen folder is read off the window's thread
    }
    // Takes any widget, not just a push button, and presses its middle. It does not wait for an
    // opening, so choosing a folder has to go through click.
    void clickWidget(const char *name) const
    {
        QWidget *w = find(name);
        ASSERT_NE(w, nullptr) << name;
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    // There is no null check, so this may be called only while the wizard is in the window; the
    // same goes for navigation and the main frame.
    int step() const { return find<ui::SetupWizard>("setupWizard")->shownStep(); }
    QStringList navigation() const { return find<ui::MainFrame>("mainFrame")->navigationLabels(); }
};

// Saves a 16 by 16 blue picture in the given folder and returns its path. The name differs from
// logo.png, so the stored logo cannot be mistaken for the source.
QString writePng(const TempFolder &dir)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    const QString path = dir.file(QStringLiteral("logo-source.png"));
    image.save(path);
    return path;
}

} // namespace

TEST(SetupWizard, FromFolderToMainFrameWithTheGenericTemplate)
{
    Program p;
    TempFolder data;
    // An ASSERT, because the lines below use the wizard's widgets without checking for null.
    ASSERT_EQ(p.shell->screen(), ui::AppShell::Screen::Setup);
    EXPECT_EQ(p.step(), 1);
    EXPECT_EQ(p.find<QPushButton>("chooseFolder")->text(), QStringLiteral("選擇資料夾…"));

    p.services.answerFolder(data.path());
    p.click("chooseFolder");
    EXPECT_EQ(p.step(), 2);
    EXPECT_EQ(p.find<QLabel>("folderPath")->text(), data.path());
    // The company name is the one entry still needed here, so next stays disabled until it holds
    // more than spaces.
    EXPECT_FALSE(p.find<QPushButton>("next")->isEnabled());

    auto *company = p.find<QLineEdit>("companyName");
    typeText(company, QStringLiteral("   "));
    EXPECT_FALSE(p.find<QPushButton>("next")->isEnabled()); // spaces only
    company->clear();
    // The spaces around the name are typed on purpose: the settings checked at the end hold it
    // without them.
    typeText(company, QStringLiteral(" 青禾工程 "));
    EXPECT_TRUE(p.find<QPushButton>("next")->isEnabled());

    auto *prefix = p.find<QLineEdit>("casePrefix");
    prefix->clear();
    QTest::keyClicks(prefix, QStringLiteral("ab-12 c9xyz"));
    // From ab-12 c9xyz the hyphen and the space are dropped and the letters put in capitals,
    // giving AB12C9XYZ, which is cut after six characters.
    EXPECT_EQ(prefix->text(), QStringLiteral("AB12C9"));

    p.services.answerFile(writePng(data));
    p.click("pickLogo");
    EXPECT_FALSE(p.find<QLabel>("logoPreview")->pixmap().isNull());
    EXPECT_TRUE(p.find<QPushButton>("removeLogo")->isVisible());

    p.click("next");
    EXPECT_EQ(p.step(), 3);
    p.clickWidget("industry-generic");
    p.click("next");
    EXPECT_EQ(p.step(), 4);
    // The generic template brings its own names for some stages, such as this one. An empty field,
    // as for the new stage below, means the stage is not renamed.
    EXPECT_EQ(p.find<QLineEdit>("stage-measured")->text(), QStringLiteral("已勘場"));
    EXPECT_EQ(p.find<QLineEdit>("stage-new")->text(), QString());
    p.find<QCheckBox>("hide-cancelled")->setChecked(true);
    p.click("next");
    EXPECT_EQ(p.step(), 5);
    // Of the four lines two are blank and one has spaces around the name, so the summary and the
    // file count two people.
    typeText(p.find<QPlainTextEdit>("staff"), QStringLiteral("  林師傅 \n\n王小姐\n   "));
    p.click("next");
    EXPECT_EQ(p.step(), 6);
    // The eight renamed stages all come from the template, since the test typed none. The one
    // hidden stage is the box ticked on step 4.
    EXPECT_EQ(p.find<QLabel>("summary")->text(),
              QStringLiteral("settings.json（青禾工程、通用（木工、水電、油漆、其他）、logo.png、8 個階段改名、1 個隱藏階段、2 位負責人、0 間工廠）"));

    p.click("create");
    // Lets events posted by the click run before the screen is checked.
    QCoreApplication::processEvents();
    ASSERT_EQ(p.shell->screen(), ui::AppShell::Screen::Main);
    EXPECT_EQ(p.navigation(), (QStringList{"案件 (0)", "行程", "客戶", "設定", "說明"}));

    const Json settings = Json::parse(data.read(QStringLiteral("settings.json")).toStdString());
    EXPECT_EQ(settings["companyName"], "青禾工程");
    EXPECT_EQ(settings["industry"], "generic");
    EXPECT_EQ(settings["caseNumberPrefix"], "AB12C9");
    // The settings hold the name of the copy inside the data folder, not the path of the picture
    // that was picked.
    EXPECT_EQ(settings["logoPath"], "logo.png");
    EXPECT_EQ(settings["statusLabels"].size(), 8u);
    EXPECT_EQ(settings["statusLabels"]["measured"], "已勘場");
    EXPECT_EQ(settings["hiddenStatuses"], Json::array({"cancelled"}));
    EXPECT_EQ(settings["assignees"], Json::array({"林師傅", "王小姐"}));
    EXPECT_EQ(settings["factories"], Json::array());
    EXPECT_TRUE(Json::parse(data.read(QStringLiteral("customers.json")).toStdString())["customers"].empty());
    EXPECT_TRUE(Json::parse(data.read(QStringLiteral("order-library.json")).toStdString())["items"].empty());
    EXPECT_TRUE(data.exists(QStringLiteral("cases")));
    // Decoding the bytes shows that the stored logo is a readable picture; the file merely being
    // there would not.
    EXPECT_FALSE(QImage::fromData(data.read(QStringLiteral("logo.png"))).isNull());
    EXPECT_EQ(p.find<QLabel>("notice-1")->text(), QStringLiteral("資料夾已初始化"));
}

TEST(SetupWizard, TheCurtainTemplateWithoutLogoAndTheWayBack)
{
    Program p;
    // The wizard is first pointed at other and later moved to data, so the end of the test can
    // tell which of the two was written to.
    TempFolder data, other;
    p.services.answerFolder(other.path());
    p.click("chooseFolder");
    typeText(p.find<QLineEdit>("companyName"), QStringLiteral("青禾窗簾"));
    p.click("next");
    p.clickWidget("industry-generic");
    p.click("next");
    typeText(p.find<QLineEdit>("stage-new"), QStringLiteral("剛詢問"));
    p.click("back");
    p.clickWidget("industry-curtain"); // discards the labels typed on step 4
    p.click("next");
    // The label typed for the generic trade is gone, and the curtain template renames no stage, so
    // both fields are empty.
    EXPECT_EQ(p.find<QLineEdit>("stage-new")->text(), QString());
    EXPECT_EQ(p.find<QLineEdit>("stage-measured")->text(), QString());

    // Another folder: back to step 1 with the entries kept.
    p.click("changeFolder");
    EXPECT_EQ(p.step(), 1);
    // Going back also closes the folder in the store; until another one is chosen there is no
    // root.
    EXPECT_FALSE(p.store.root().has_value());
    p.services.answerFolder(data.path());
    p.click("chooseFolder");
    EXPECT_EQ(p.step(), 2); // the step row starts again
    EXPECT_EQ(p.find<QLineEdit>("companyName")->text(), QStringLiteral("青禾窗簾"));
    // The prefix is left empty on purpose: the file then gets CVC, as checked below.
    p.find<QLineEdit>("casePrefix")->clear();
    // Four presses lead from step 2 to step 6. None is held up, because the company name and the
    // trade were kept when the folder changed.
    for (int i = 0; i < 4; ++i)
        p.click("next");
    EXPECT_EQ(p.step(), 6);
    // No logo was picked, so the summary leaves it out instead of listing it as missing.
    EXPECT_EQ(p.find<QLabel>("summary")->text(),
              QStringLiteral("settings.json（青禾窗簾、窗簾、0 個階段改名、0 個隱藏階段、0 位負責人、0 間工廠）"));
    p.click("create");
    QCoreApplication::processEvents();
    ASSERT_EQ(p.shell->screen(), ui::AppShell::Screen::Main);
    EXPECT_EQ(p.navigation(), (QStringList{"案件 (0)", "快速丈量", "行程", "客戶", "下單資料庫", "設定", "說明"}));
    EXPECT_FALSE(data.exists(QStringLiteral("logo.png")));
    EXPECT_EQ(Json::parse(data.read(QStringLiteral("settings.json")).toStdString())["caseNumberPrefix"], "CVC");
    // The folder given up earlier has no settings file: entering a name and a trade there wrote
    // none.
    EXPECT_FALSE(other.exists(QStringLiteral("settings.json")));
}

TEST(SetupWizard, AnInitialisedFolderOpensStraightAway)
{
    Program p;
    TempFolder data;
    // The repository is a temporary and is gone at the end of this statement, before the program
    // opens the same folder.
    DataFolderRepository(std::make_shared<HostFolderStorage>(data.path())).initialize("已經有了");
    p.services.answerFolder(data.path());
    p.click("chooseFolder");
    QCoreApplication::processEvents();
    EXPECT_EQ(p.shell->screen(), ui::AppShell::Screen::Main);
}

TEST(SetupWizard, TheButtonsStayPutFromStepToStep)
{
    Program p;
    TempFolder data;
    p.services.answerFolder(data.path());
    p.click("chooseFolder");
    // Without a name the next button would stay disabled and the loop below could not move on.
    typeText(p.find<QLineEdit>("companyName"), QStringLiteral("青禾"));
    QWidget *window = &p.fixture.window();
    // Gives the button's top left corner in window coordinates, so positions can be compared
    // whatever parent the button has. Pending events run first, since the layout of a step just
    // shown may still be waiting among them.
    const auto nextAt = [&] {
        QCoreApplication::processEvents();
        return p.find<QPushButton>("next")->mapTo(window, QPoint(0, 0));
    };
    const QPoint first = nextAt();
    // The loop stops at step 5 because step 6 has the create button in place of next. The position
    // measured on step 2 is the one the others must match.
    for (int step = 3; step <= 5; ++step) {
        p.click("next");
        ASSERT_EQ(p.step(), step);
        EXPECT_EQ(nextAt(), first) << "step " << step;
    }
}

TEST(SetupWizard, EnterCarriesOnToTheLastStep)
{
    Program p;
    TempFolder data;
    p.services.answerFolder(data.path());
    p.click("chooseFolder");
    typeText(p.find<QLineEdit>("companyName"), QStringLiteral("青禾"));
    auto *next = p.find<QPushButton>("next");
    next->setFocus();
    for (int step = 3; step <= 6; ++step) {
        // The key goes to whatever has the focus, not to the next button by name. If a change of
        // step lost the focus, the following press would go astray and the step check would fail.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
        ASSERT_EQ(p.step(), step);
    }
    // 下一步 went with step 5; the focus went on to 建立並開始使用.
    EXPECT_TRUE(p.find<QPushButton>("create")->hasFocus());
    // The test sets the focus once, before the loop; this last press works because the wizard
    // moved it to the create button by itself.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(p.shell->screen(), ui::AppShell::Screen::Main);
}
