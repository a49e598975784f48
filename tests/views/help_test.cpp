/*
 * Opens the help page inside the running shell and checks the folder and version it shows, then
 * follows both support contacts. The fixture's services record the addresses instead of opening
 * them, so the test reads them back.
 */
#include "identity.h"
#include "store/app_store.h"
#include "support/app_fixture.h"
#include "views/help/help_view.h"
#include "views/frame/app_shell.h"
#include "views/frame/main_frame.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvane;

TEST(Help, ShowsTheOpenFolderAndReachesSupport)
{
    test::AppFixture f;
    f.initialize();
    f.open();
    f.app->shell()->setView({ui::ViewKind::Help, {}});
    // Null if the shell shows some other kind of page.
    auto *view = qobject_cast<ui::HelpView *>(f.app->shell()->mainFrame()->currentPage());
    ASSERT_NE(view, nullptr);
    auto *folder = view->findChild<QLabel *>(QStringLiteral("helpFolder"));
    EXPECT_EQ(folder->text(), f.data.path());
    // Selectable, so the user can copy the path.
    EXPECT_TRUE(folder->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(view->findChild<QLabel *>(QStringLiteral("helpVersion"))->text(),
              QStringLiteral("案務簿 v") + QString::fromUtf8(identity::version));
    QTest::mouseClick(view->findChild<QPushButton *>(QStringLiteral("contactSupport")), Qt::LeftButton);
    // Stops the test before the list is indexed if nothing was opened.
    ASSERT_EQ(f.services.openedUrls.size(), 1);
    EXPECT_EQ(f.services.openedUrls[0], QUrl(QString::fromUtf8(identity::supportLineUrl)));
    // Emits the label's signal directly, which spares finding the link's position in the text.
    emit view->findChild<QLabel *>(QStringLiteral("supportEmail"))->linkActivated(QStringLiteral("mailto:support@corvane.tw"));
    EXPECT_EQ(f.services.openedUrls.back(), QUrl(QStringLiteral("mailto:support@corvane.tw")));
}
