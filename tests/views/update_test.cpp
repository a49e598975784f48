/*
 * Runs the update banner and the settings page's update button inside the whole application, with
 * a hand-moved clock and scripted services in place of real time, network and installer. Replies
 * are queued before the check that takes them. The banner asks once its delay has passed on the
 * clock, the settings button when it is clicked. Once an install begins, the test plays the
 * installer through installEvents and installDone, and then reads the widgets, the notices and the
 * services' counters.
 */
#include "store/app_store.h"
#include "support/app_fixture.h"
#include "support/manual_clock.h"
#include "views/frame/app_shell.h"
#include "views/frame/main_frame.h"
#include "views/kit/update_banner.h"

#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace corvane;
using Kind = UpdateEvent::Kind;

namespace {

// The program's clock, which the test moves past the banner's delay.
struct WithClock {
    corvane::test::ManualClock clock;
};

// WithClock comes first among the bases because bases are built in the order they are listed: the
// clock must exist before AppFixture receives its address, and it is destroyed only after
// AppFixture is gone.
struct UpdateScreens : WithClock, corvane::test::AppFixture {
    explicit UpdateScreens(AppOptions options = {}) : AppFixture(options, &clock) {}

    // Looked up anew at each call, since opening or closing a folder replaces or removes the main
    // frame and its banner. Gives null while there is none.
    ui::UpdateBanner *banner() { return window().findChild<ui::UpdateBanner *>(); }
    // A null parent gives null, so a missing banner or page can be caught by an assertion on the
    // result.
    template <typename T = QWidget> T *in(QWidget *parent, const char *name)
    {
        return parent ? parent->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    // The banner's delay passes, then its check is answered.
    bool waitForState(ui::UpdateBanner::State state)
    {
        // Lets whatever opening has queued run first, so that the banner's delay is already
        // counting when the clock jumps.
        QApplication::processEvents();
        clock.advance(ui::UpdateBanner::kDelayMs);
        return QTest::qWaitFor([&] { return banner() && banner()->state() == state; }, 5000);
    }
    // Leaves out notices of other kinds, so a test can demand that nothing went wrong without
    // minding plain information.
    QStringList errorNotices()
    {
        QStringList errors;
        for (const Notice &n : store().toasts())
            if (n.kind == u"error")
                errors << n.text;
        return errors;
    }
    // The demonstration folder in a preview, with the main frame shown.
    static AppOptions preview()
    {
        AppOptions options;
        options.demo = options.preview = true;
        return options;
    }
    // Calls start() without initialize() or open(), then waits for the banner as the sign that the
    // main frame is up.
    bool startPreview()
    {
        start();
        return QTest::qWaitFor([&] { return banner() != nullptr; }, 5000);
    }
    // The second member of AvailableUpdate stays empty here. The "system package" reply further
    // down fills it with a text, and for that one the banner offers nothing.
    static ui::UpdateCheckReply found(const char *version)
    {
        return {ui::AvailableUpdate{QString::fromLatin1(version), {}}, false, {}};
    }
};

} // namespace

TEST(UpdateBannerTest, WaitsThreeSecondsThenOffersTheNewVersion)
{
    UpdateScreens s;
    s.initialize();
    s.services.answerUpdateCheck(UpdateScreens::found("1.2.0"));
    s.open();
    ASSERT_TRUE(s.banner());
    // The clock runs what falls due as it is advanced, and a check is counted as it is
    // asked for: nothing is left to wait for.
    s.clock.advance(2999);
    QApplication::processEvents();
    EXPECT_EQ(s.services.updateChecks, 0);
    EXPECT_TRUE(s.banner()->isHidden());
    s.clock.advance(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.banner()->state() == ui::UpdateBanner::State::Offering; }, 5000));
    EXPECT_EQ(s.services.updateChecks, 1);
    // Lets the layout settle before visibility, positions and widths are read.
    QApplication::processEvents();
    EXPECT_TRUE(s.banner()->isVisible());
    EXPECT_EQ(s.in<QLabel>(s.banner(), "updateText")->text(), QStringLiteral("有新版本 <b>v1.2.0</b> 可以更新。"));
    EXPECT_TRUE(s.in<QPushButton>(s.banner(), "installUpdate")->isVisible());
    EXPECT_EQ(s.in<QPushButton>(s.banner(), "installUpdate")->text(), QStringLiteral("立即更新並重新啟動"));
    EXPECT_EQ(s.in<QPushButton>(s.banner(), "updateLater")->text(), QStringLiteral("稍後"));
    // The strip lies across the window, above the navigation.
    const QPoint bannerTop = s.banner()->mapTo(&s.window(), QPoint(0, 0));
    const QWidget *nav = s.window().findChild<QWidget *>(QStringLiteral("navigation"));
    // Both tops are mapped to the window's coordinates, as positions within different parents
    // cannot be compared. The smaller y lies higher.
    EXPECT_LT(bannerTop.y(), nav->mapTo(&s.window(), QPoint(0, 0)).y());
    EXPECT_EQ(s.banner()->width(), s.app->shell()->mainFrame()->width());
}

TEST(UpdateBannerTest, DownloadShowsPercentsThenRestartsOrSilentlyOffersAgain)
{
    UpdateScreens s;
    s.initialize();
    s.services.answerUpdateCheck(UpdateScreens::found("1.2.0"));
    s.open();
    ASSERT_TRUE(s.waitForState(ui::UpdateBanner::State::Offering));
    // These pointers serve for the whole test, because the banner hides and shows the same widgets
    // instead of building new ones.
    auto *install = s.in<QPushButton>(s.banner(), "installUpdate");
    auto *progress = s.in<QLabel>(s.banner(), "updateProgress");
    // The strip's buttons are on the keyboard's way: Tab from the screen reaches them.
    QSet<QWidget *> reached;
    // Sixty presses bound the search, so a button left out of the tab order fails the assertion
    // below instead of looping forever.
    for (int i = 0; i < 60 && !reached.contains(install); ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &s.window(), Qt::Key_Tab);
        reached << QApplication::focusWidget();
    }
    ASSERT_TRUE(reached.contains(install));
    QTest::keyClick(install, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), s.in<QPushButton>(s.banner(), "updateLater"));

    struct Case {
        std::optional<qint64> length;
        std::vector<qint64> pieces;
        QStringList shown; // after Started, after each piece, after Finished
    };
    // Pieces are increments, not totals, and percents are rounded to the nearest: 333 of 1000
    // reads 33%, 666 reads 67%, 1000 reads 100%. With no known length there is nothing to divide
    // by, so the text stays at 0% until Finished sets 100%.
    const Case cases[] = {
        {1000, {333, 333, 334}, {"下載中… 0%", "下載中… 33%", "下載中… 67%", "下載中… 100%", "下載中… 100%"}},
        {std::nullopt, {400, 600}, {"下載中… 0%", "下載中… 0%", "下載中… 0%", "下載中… 100%"}},
    };
    for (const Case &c : cases) {
        // From the keyboard; the focus stays in the strip while the buttons give way.
        install->setFocus(Qt::TabFocusReason);
        QTest::keyClick(install, Qt::Key_Space);
        ASSERT_EQ(s.banner()->state(), ui::UpdateBanner::State::Downloading);
        // Hiding the focused button would make Qt pass the focus on to some other widget; the
        // banner gives it to the progress label instead.
        EXPECT_EQ(QApplication::focusWidget(), progress);
        EXPECT_TRUE(install->isHidden());
        EXPECT_TRUE(s.in<QPushButton>(s.banner(), "updateLater")->isHidden());
        ASSERT_TRUE(s.services.installEvents);
        QStringList shown;
        s.services.installEvents({Kind::Started, c.length});
        shown << progress->text();
        for (qint64 piece : c.pieces) {
            s.services.installEvents({Kind::Progress, std::nullopt, piece});
            shown << progress->text();
        }
        s.services.installEvents({Kind::Finished});
        shown << progress->text();
        EXPECT_EQ(shown, c.shown);
        // A failed install: the buttons return, nothing is said.
        s.services.installDone(QStringLiteral("更新檔的簽章不符"));
        EXPECT_EQ(s.banner()->state(), ui::UpdateBanner::State::Offering);
        EXPECT_TRUE(progress->isHidden());
        EXPECT_FALSE(install->isHidden());
        EXPECT_EQ(QApplication::focusWidget(), install);
        EXPECT_TRUE(s.errorNotices().isEmpty());
    }
    EXPECT_EQ(s.services.restarts, 0);
    // Installed but the new version would not start: this run stays and says so.
    s.services.restartSucceeds = false;
    QTest::mouseClick(install, Qt::LeftButton);
    s.services.installDone(std::nullopt);
    EXPECT_EQ(s.services.restarts, 1);
    // The list holds this one text alone, which also shows that the two failed installs before it
    // left no error notice.
    EXPECT_EQ(s.errorNotices(), QStringList{"新版本已安裝，但無法自動重新啟動；請關閉程式後再開啟"});
    EXPECT_EQ(s.banner()->state(), ui::UpdateBanner::State::Offering);
    s.services.restartSucceeds = true;
    QTest::mouseClick(install, Qt::LeftButton);
    s.services.installDone(std::nullopt);
    EXPECT_EQ(s.services.restarts, 2);
    // Four installs were asked for: two failed ones in the loop, one whose restart failed and one
    // that restarted.
    EXPECT_EQ(s.services.installedVersions, (QStringList{"1.2.0", "1.2.0", "1.2.0", "1.2.0"}));
}

TEST(UpdateBannerTest, StaysAwayWhenNothingIsFoundTheCheckFailsOrTheUserSaysLater)
{
    struct Case {
        const char *what;
        ui::UpdateCheckReply reply;
    };
    // A failed check is silent here, since the user did not ask for it; the settings button
    // reports the same kind of reply as an error.
    const Case cases[] = {
        {"nothing newer", {}},
        {"check failed", {std::nullopt, true, QStringLiteral("無法連線到更新伺服器，請確認網路")}},
        {"system package", {ui::AvailableUpdate{QStringLiteral("1.2.0"), QStringLiteral("請用系統的軟體更新")}, false, {}}},
    };
    for (const Case &c : cases) {
        UpdateScreens s;
        s.initialize();
        s.services.answerUpdateCheck(c.reply);
        s.open();
        ASSERT_TRUE(s.waitForState(ui::UpdateBanner::State::Hidden)) << c.what;
        EXPECT_TRUE(s.banner()->isHidden()) << c.what;
        EXPECT_TRUE(s.errorNotices().isEmpty()) << c.what;
    }

    // 稍後 hides it until the main frame shows anew: here another folder and back.
    UpdateScreens s;
    s.initialize();
    corvane::test::TempFolder second;
    DataFolderRepository(std::make_shared<HostFolderStorage>(second.path())).initialize("第二家");
    // One reply for each check expected: the first opening and the return to the first folder. The
    // clock stands still while the second folder is open, so the banner there never gets to ask.
    s.services.answerUpdateCheck(UpdateScreens::found("1.2.0"));
    s.services.answerUpdateCheck(UpdateScreens::found("1.2.0"));
    s.open();
    ASSERT_TRUE(s.waitForState(ui::UpdateBanner::State::Offering));
    QTest::mouseClick(s.in<QPushButton>(s.banner(), "updateLater"), Qt::LeftButton);
    EXPECT_EQ(s.banner()->state(), ui::UpdateBanner::State::Hidden);
    EXPECT_TRUE(s.banner()->isHidden());
    QApplication::processEvents();
    EXPECT_EQ(s.services.updateChecks, 1);
    // A timer still pending here could bring the banner back after the user put it off.
    EXPECT_EQ(s.clock.pendingCount(), 0u); // and no later check waiting
    s.store().openRoot(second.path());
    s.waitForOpening();
    s.store().openRoot(s.data.path());
    s.waitForOpening();
    ASSERT_TRUE(s.waitForState(ui::UpdateBanner::State::Offering));
    EXPECT_EQ(s.services.updateChecks, 2);
}

TEST(UpdateBannerTest, NoCheckInAPreviewOrAfterTheMainFrameWentAway)
{
    UpdateScreens preview(UpdateScreens::preview());
    ASSERT_TRUE(preview.startPreview());
    ASSERT_TRUE(preview.waitForState(ui::UpdateBanner::State::Hidden));
    EXPECT_EQ(preview.services.updateChecks, 0);
    EXPECT_TRUE(preview.banner()->isHidden());

    // The folder closes before the delay is over: the main frame and its check go, whether
    // the delay ends while the frame, hidden at once, still waits for its deferred deletion
    // or after it.
    for (const bool deletedFirst : {false, true}) {
        SCOPED_TRACE(deletedFirst ? "the delay ends after the deletion" : "the delay ends before the deletion");
        UpdateScreens s;
        s.initialize();
        s.open();
        ASSERT_TRUE(s.banner());
        s.store().closeRoot();
        if (deletedFirst) {
            // processEvents() leaves DeferredDelete events alone, so they are sent by name. In
            // this round the frame is gone before the delay ends; in the other it is deleted only
            // after the clock has moved.
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        s.clock.advance(ui::UpdateBanner::kDelayMs);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(s.banner());
        EXPECT_EQ(s.services.updateChecks, 0);
    }
}

TEST(SettingsUpdateTest, ManualCheckAnswersAsksAndInstalls)
{
    UpdateScreens s;
    s.initialize();
    s.open();
    s.app->shell()->setView({ui::ViewKind::Settings, {}});
    QWidget *page = s.app->shell()->mainFrame()->currentPage();
    auto *button = s.in<QPushButton>(page, "checkUpdate");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("檢查更新"));
    // The click must change the button at once, before any reply is handled; being disabled keeps
    // a second check from starting meanwhile. The clock is never advanced in this test, so the
    // banner's own check cannot take a reply queued for the button.
    const auto press = [&] {
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(button->text(), QStringLiteral("檢查中…"));
        EXPECT_FALSE(button->isEnabled());
    };
    const auto lastNotice = [&] { return s.store().toasts().empty() ? QString() : s.store().toasts().back().text; };
    // The button is enabled again only when the whole round is over, including the question and an
    // install, so this serves as the sign of completion.
    const auto settle = [&] { return QTest::qWaitFor([&] { return button->isEnabled(); }, 5000); };

    struct Case {
        const char *what;
        ui::UpdateCheckReply reply;
        const char *notice;
        const char *kind;
    };
    // The colon and the reason appear only when the reply carries a message.
    const Case cases[] = {
        {"nothing newer", {}, "已是最新版本", "info"},
        {"failure with a message", {std::nullopt, true, QStringLiteral("更新伺服器沒有回應，請稍後再試")},
         "檢查更新失敗：更新伺服器沒有回應，請稍後再試", "error"},
        {"failure without one", {std::nullopt, true, {}}, "檢查更新失敗", "error"},
    };
    for (const Case &c : cases) {
        s.services.answerUpdateCheck(c.reply);
        press();
        ASSERT_TRUE(settle()) << c.what;
        EXPECT_EQ(lastNotice(), QString::fromUtf8(c.notice)) << c.what;
        EXPECT_EQ(s.store().toasts().back().kind, QString::fromLatin1(c.kind)) << c.what;
        EXPECT_EQ(button->text(), QStringLiteral("檢查更新")) << c.what;
    }

    // An update: asked first; no does nothing.
    s.services.answerUpdateCheck(UpdateScreens::found("1.2.0"));
    s.services.answerYesNo(false);
    press();
    ASSERT_TRUE(settle());
    EXPECT_EQ(s.services.questions.back(), QStringLiteral("有新版本 v1.2.0，要現在更新並重新啟動嗎？"));
    EXPECT_TRUE(s.services.installedVersions.isEmpty());

    // Yes installs while the button keeps reading 檢查中…; a failed install says so.
    s.services.answerUpdateCheck(UpdateScreens::found("1.2.0"));
    s.services.answerYesNo(true);
    press();
    // settle() would time out here, as the button stays disabled until installDone is called. The
    // recorded version shows that the install has begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.services.installedVersions.isEmpty(); }, 5000));
    EXPECT_EQ(button->text(), QStringLiteral("檢查中…"));
    s.services.installEvents({Kind::Started, 10});
    s.services.installDone(QStringLiteral("更新檔的簽章不符，可能已損壞或遭竄改，已停止更新"));
    EXPECT_EQ(lastNotice(), QStringLiteral("檢查更新失敗：更新檔的簽章不符，可能已損壞或遭竄改，已停止更新"));
    EXPECT_EQ(button->text(), QStringLiteral("檢查更新"));
    EXPECT_TRUE(button->isEnabled());

    s.services.answerUpdateCheck(UpdateScreens::found("1.2.0"));
    s.services.answerYesNo(true);
    press();
    // The failed install above was recorded too, so this one is the second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.services.installedVersions.size() == 2; }, 5000));
    s.services.installDone(std::nullopt);
    EXPECT_EQ(s.services.restarts, 1);
}

TEST(SettingsUpdateTest, APreviewIsAlwaysUpToDateWithoutAsking)
{
    UpdateScreens s(UpdateScreens::preview());
    ASSERT_TRUE(s.startPreview());
    s.app->shell()->setView({ui::ViewKind::Settings, {}});
    auto *button = s.in<QPushButton>(s.app->shell()->mainFrame()->currentPage(), "checkUpdate");
    ASSERT_TRUE(button);
    // No reply is queued: the preview has to answer without asking the services, which the count
    // of 0 confirms.
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isEnabled(); }, 5000));
    EXPECT_EQ(s.store().toasts().back().text, QStringLiteral("已是最新版本"));
    EXPECT_EQ(s.services.updateChecks, 0);
}
