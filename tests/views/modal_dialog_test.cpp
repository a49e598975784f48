/*
 * Drives modal dialogs with real clicks and key presses, first on a bare window and then over the
 * customers screen. Together the tests fix what may close a dialog, where the keyboard focus may
 * go while it is open, and what becomes of it when its screen is replaced. Closing hides a dialog
 * at once but deletes it later, so the tests deliver the deferred deletions themselves before
 * looking for it again.
 */
#include "support/app_fixture.h"
#include "views/customers/customer_list_view.h"
#include "views/frame/app_shell.h"
#include "views/frame/main_frame.h"
#include "views/kit/modal_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::AppFixture;

namespace {

AppOptions demo(const char *view)
{
    AppOptions options;
    options.preview = options.demo = true;
    options.view = QString::fromUtf8(view);
    return options;
}

// Sends the key to whichever widget has the focus now, so repeated calls walk along the tab chain.
void pressTab(bool back = false)
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
}

} // namespace

TEST(ModalDialog, ClosesOnlyFromTheCrossOrTheBackdrop)
{
    AppFixture f;
    auto *dialog = new ui::ModalDialog(&f.window(), QStringLiteral("測試"));
    // With this off, a close request only emits closeRequested, so one dialog can be asked twice
    // and the requests counted.
    dialog->setDismissOnRequest(false);
    dialog->body()->addWidget(new QLabel(QStringLiteral("內容")));
    int closes = 0;
    QObject::connect(dialog, &ui::ModalDialog::closeRequested, [&] { ++closes; });
    dialog->open();
    QWidget *panel = dialog->panel();
    // The click goes to the dialog itself but at the panel's centre: the position must decide what
    // counts as backdrop, not merely which widget got the event.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, dialog->mapFromGlobal(panel->mapToGlobal(panel->rect().center())));
    QTest::mouseClick(panel, Qt::LeftButton, {}, panel->rect().center());
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_EQ(closes, 0);
    // Five pixels in from the corner lies outside the panel, so this one is a backdrop click.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(closes, 1);
    auto *cross = dialog->findChild<QPushButton *>(QStringLiteral("modalClose"));
    EXPECT_EQ(cross->accessibleName(), QStringLiteral("關閉"));
    QTest::mouseClick(cross, Qt::LeftButton);
    EXPECT_EQ(closes, 2);
    EXPECT_TRUE(dialog->isVisible()); // this owner decides itself
    dialog->dismiss();
    EXPECT_FALSE(dialog->isVisible());
}

TEST(ModalDialog, TheFocusStaysInsideAndComesBack)
{
    AppFixture f(demo("customers"));
    f.start();
    auto *add = f.find<QPushButton>("newCustomer");
    // The button must hold the focus before the dialog opens, since that is where the last check
    // expects it back.
    add->setFocus();
    QTest::keyClick(add, Qt::Key_Space); // the keyboard opens it
    auto *editor = f.find<ui::ModalDialog>("customerEditor");
    ASSERT_NE(editor, nullptr);
    auto *name = editor->findChild<QLineEdit *>(QStringLiteral("name"));
    EXPECT_TRUE(name->hasFocus());

    // Forty presses of Tab and of Shift+Tab never leave the panel.
    for (bool back : {false, true})
        for (int i = 0; i < 40; ++i) {
            pressTab(back);
            ASSERT_TRUE(editor->panel()->isAncestorOf(QApplication::focusWidget()))
                << (back ? "Shift+Tab " : "Tab ") << i << " reached "
                << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
        }

    // The focus cannot be moved behind the backdrop either.
    f.find<QLineEdit>("customerSearch")->setFocus();
    // setFocus() was called on a field outside the panel, yet the focus must still be inside.
    EXPECT_TRUE(editor->panel()->isAncestorOf(QApplication::focusWidget()));

    QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("cancel")), Qt::LeftButton);
    // A deferred deletion otherwise waits for the event loop; without this the lookup could still
    // find the closed dialog.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.find<ui::ModalDialog>("customerEditor"), nullptr);
    EXPECT_TRUE(add->hasFocus());
}

TEST(ModalDialog, ADialogGoesWithTheScreenThatOpenedIt)
{
    AppFixture f(demo("customers"));
    f.start();
    QTest::mouseClick(f.find<QPushButton>("newCustomer"), Qt::LeftButton);
    auto *editor = f.find<ui::ModalDialog>("customerEditor");
    ASSERT_NE(editor, nullptr);

    // The screen is replaced (here through the shell, as a navigation press would).
    f.app->shell()->setView({ui::ViewKind::Cases, {}});
    // Checked before the deletions are delivered, because the pointer dangles afterwards.
    EXPECT_FALSE(editor->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.find<ui::ModalDialog>("customerEditor"), nullptr);
    // The window must also have no dialog registered as open, or the next screen could be held up
    // by one that is gone.
    EXPECT_EQ(ui::ModalDialog::openIn(&f.window()), nullptr);
    // The new screen works: its own dialog opens and closes.
    QTest::mouseClick(f.find<QPushButton>("newCase"), Qt::LeftButton);
    auto *newCase = f.find<ui::ModalDialog>("newCaseDialog");
    ASSERT_NE(newCase, nullptr);
    EXPECT_TRUE(newCase->isVisible());
    QTest::mouseClick(newCase->findChild<QPushButton *>(QStringLiteral("modalClose")), Qt::LeftButton);
    EXPECT_FALSE(newCase->isVisible());
}
