// Nothing the user typed or chose is changed or thrown away behind their back: a wheel
// passing over a field, the focus landing on a delete button, a file deleted without a
// question, a way out that drops unsaved edits, rows that move under the pointer.
#include "store/app_store.h"
#include "store/case_draft.h"
#include "support/app_fixture.h"
#include "support/manual_clock.h"
#include "support/pictures.h"
#include "support/typing.h"
#include "views/attachments/attachments_tab.h"
#include "views/case/case_detail_view.h"
#include "views/items/items_tab.h"
#include "views/quotes/quote_editor_dialog.h"
#include "views/quotes/quote_tab.h"
#include "views/kit/modal_dialog.h"
#include "views/kit/update_banner.h"
#include "views/frame/navigation.h"
#include "views/frame/app_shell.h"
#include "views/frame/main_frame.h"
#include "views/kit/elements.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QMouseEvent>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// One notch of the wheel, downwards, over the middle of `widget`.
void rollWheelOver(QWidget *widget)
{
    const QPointF local(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent wheel(local, widget->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

QScrollArea *scrollingAncestor(QWidget *widget)
{
    for (QWidget *w = widget->parentWidget(); w; w = w->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(w); area && area->verticalScrollBar()->maximum() > 0)
            return area;
    return nullptr;
}

} // namespace

// The wheel over a choice field scrolls the page unless the field has the keyboard focus.
TEST(InputSafety, TheWheelChangesAChoiceOnlyWhenItHasTheFocus)
{
    AppOptions options;
    options.windowSize = QSize(960, 640);
    corvane::test::AppFixture f(options);
    Settings s = f.initialize();
    s.factories = {"宏盛窗簾工廠", "青禾布藝加工廠"};
    f.repo.saveSettings(s);
    f.repo.saveCase(makeCaseRecord({.id = "CVC-1", .title = "王宅"}, "2026-09-01T00:00:00.000Z"), "", std::nullopt);
    struct Case {
        const char *what;
        std::function<void()> open;
        const char *field;
    };
    const Case cases[] = {
        {"窗簾種類 on 快速丈量",
         [&] {
             f.open();
             f.app->shell()->setView({ui::ViewKind::Measure, QStringLiteral("CVC-1")});
         },
         "measureCurtainType"},
        {"工廠 on 進度與下單", [&] { f.openCase("CVC-1", QStringLiteral("進度與下單")); }, "factoryName"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.open();
        QApplication::processEvents();
        auto *choice = f.find<QComboBox>(c.field);
        ASSERT_NE(choice, nullptr);
        QScrollArea *page = scrollingAncestor(choice);
        ASSERT_NE(page, nullptr) << "the page should scroll at 960 × 640";
        page->ensureWidgetVisible(choice);
        QApplication::processEvents();
        const int index = choice->currentIndex();
        const int scrolled = page->verticalScrollBar()->value();
        f.window().setFocus();
        ASSERT_FALSE(choice->hasFocus());

        rollWheelOver(choice);
        EXPECT_EQ(choice->currentIndex(), index);
        EXPECT_FALSE(choice->hasFocus()); // the wheel gives no focus either
        EXPECT_NE(page->verticalScrollBar()->value(), scrolled); // the page scrolled instead

        choice->setFocus();
        rollWheelOver(choice);
        EXPECT_NE(choice->currentIndex(), index); // with the focus, the wheel chooses
    }
}

namespace {

bool destructive(const QWidget *w)
{
    return w && w->property("variant").toString() == u"danger";
}

// Presses the focused control as the keyboard does.
void pressFocused()
{
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, Qt::Key_Space);
}

} // namespace

// After a chooser, a dialog or a rebuilt list the keyboard is back where the action
// started, or on the new item; never on a delete button, where the next Space would delete.
TEST(InputSafety, TheFocusReturnsToWhereTheActionStartedNeverToADeleteButton)
{
    corvane::test::AppFixture f;
    f.initialize();
    corvane::test::TempFolder picked;
    picked.write(QStringLiteral("a.jpg"), corvane::test::jpeg(corvane::test::halves(8, 6)));
    picked.write(QStringLiteral("b.pdf"), "%PDF-1.4");
    WindowItem w = makeWindowItem();
    w.code = "W01";
    f.repo.saveCase(makeCaseRecord({.id = "CVC-1", .title = "王宅", .windows = {w}},
                                   "2026-09-01T00:00:00.000Z"), "", std::nullopt);
    ui::CaseDetailView *view = f.openCase("CVC-1", QStringLiteral("照片與附件"));
    ASSERT_NE(view, nullptr);
    const auto tab = [&] { return f.window().findChild<ui::AttachmentsTab *>(); };

    struct Step {
        const char *what;
        const char *start; // the control the keyboard presses
        std::function<void()> answer;
        const char *expected; // where the keyboard must be afterwards
    };
    const Step steps[] = {
        {"add a photo (one exists after it, with its 刪除)", "addPhotos",
         [&] { f.services.answerFiles({picked.file(QStringLiteral("a.jpg"))}); }, "addPhotos"},
        {"add another photo", "addPhotos", [&] { f.services.answerFiles({picked.file(QStringLiteral("a.jpg"))}); },
         "addPhotos"},
        // The attachment made takes it, on its row (its path, the row's one control).
        {"attach a file", "addAttachments", [&] { f.services.answerFiles({picked.file(QStringLiteral("b.pdf"))}); },
         "attachmentPath"},
        {"delete a photo", "removePhoto", [&] { f.services.answerYesNo(true); }, "addPhotos"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        auto *start = f.find<QPushButton>(step.start);
        ASSERT_NE(start, nullptr);
        start->setFocus();
        step.answer();
        pressFocused();
        ASSERT_TRUE(QTest::qWaitFor([&] { return tab() && !tab()->adding(); }, 10000));
        QApplication::processEvents();
        // The window's own focus: on a loaded machine the offscreen window may be between
        // activations, when the application reports none.
        QWidget *focused = f.window().focusWidget();
        EXPECT_FALSE(destructive(focused)) << (focused ? focused->objectName().toStdString() : "");
        EXPECT_EQ(focused, f.find<QWidget>(step.expected)) << (focused ? focused->objectName().toStdString() : "none");
    }

    // A new window: the keyboard is on its row in the table.
    view->showTab(QStringLiteral("項目"));
    QApplication::processEvents();
    auto *addItem = f.find<QPushButton>("addItem");
    addItem->setFocus();
    pressFocused();
    auto *dialog = f.window().findChild<ui::ModalDialog *>(QStringLiteral("itemDialog"));
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("confirmItem")), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(view->draft()->working().windows.size(), 2u);
    auto *items = f.find<QTableView>("itemsTable");
    EXPECT_EQ(QApplication::focusWidget(), items);
    EXPECT_EQ(items->currentIndex().row(), 1);

    // A new quote line: the keyboard goes to its name; a removed line hands it on to the
    // next line's name, or to "＋ 新增一行".
    view->showTab(QStringLiteral("報價"));
    QApplication::processEvents();
    auto *quotes = f.window().findChild<ui::QuoteTab *>();
    quotes->newQuote();
    ui::QuoteEditorDialog *editor = quotes->editor();
    ASSERT_NE(editor, nullptr);
    auto *addLine = editor->findChild<QPushButton *>(QStringLiteral("addQuoteLine"));
    for (int i = 0; i < 2; ++i) {
        addLine->setFocus();
        pressFocused();
        QApplication::processEvents();
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->objectName(), QStringLiteral("lineName"));
    }
    const int lines = static_cast<int>(editor->edited().items.size());
    for (int i = 0; i < lines; ++i) {
        auto removes = editor->findChildren<QPushButton *>(QStringLiteral("removeQuoteLine"));
        ASSERT_FALSE(removes.isEmpty());
        removes.front()->setFocus();
        pressFocused();
        QApplication::processEvents();
        QWidget *focused = QApplication::focusWidget();
        EXPECT_FALSE(destructive(focused)) << (focused ? focused->objectName().toStdString() : "");
        EXPECT_TRUE(focused && (focused->objectName() == u"lineName" || focused == addLine))
            << (focused ? focused->objectName().toStdString() : "none");
    }
}

namespace {

struct WithClock {
    corvane::test::ManualClock clock;
};

// A folder with one case; the program opened on it, its clock still.
struct Leaving : WithClock, corvane::test::AppFixture {
    Leaving() : AppFixture({}, &clock)
    {
        initialize();
        repo.saveCase(makeCaseRecord({.id = "CVC-1", .title = "王宅"}, "2026-09-01T00:00:00.000Z"), "", std::nullopt);
    }
    ui::Page *page() { return app->shell()->mainFrame() ? app->shell()->mainFrame()->currentPage() : nullptr; }
    QPushButton *navigationEntry(const QString &label)
    {
        for (QPushButton *b : find<QWidget>("navigation")->findChildren<QPushButton *>())
            if (b->text() == label)
                return b;
        ADD_FAILURE() << "no navigation entry " << label.toStdString();
        return nullptr;
    }
    // The case editor with an unsaved edit.
    void editCase()
    {
        ui::CaseDetailView *view = openCase("CVC-1");
        view->draft()->patch([](CaseRecord &r) { r.title = "王宅（未存）"; });
    }
    // The settings page with an unsaved edit typed in.
    void editSettings()
    {
        open();
        app->shell()->setView({ui::ViewKind::Settings, {}});
        QApplication::processEvents();
        auto *company = find<QLineEdit>("companyName");
        corvane::test::typeText(company, QStringLiteral("窗簾"));
    }
};

const QString kLeave = QStringLiteral("有尚未儲存的變更，確定要離開？");

} // namespace

// Every way out of the case editor or the settings page with unsaved edits asks; 取消
// stays with the edits, 確定 goes.
TEST(InputSafety, EveryWayOutOfUnsavedEditsAsks)
{
    struct Way {
        const char *what;
        bool settings; // on the settings page, else the case editor
        std::function<void(Leaving &)> leave;
        std::function<bool(Leaving &)> left; // whether it went
    };
    const auto onScreen = [](ui::ViewKind kind) {
        return [kind](Leaving &l) { return l.app->shell()->view().kind != kind; };
    };
    const Way ways[] = {
        {"the navigation column", false,
         [](Leaving &l) { QTest::mouseClick(l.navigationEntry(QStringLiteral("客戶")), Qt::LeftButton); },
         onScreen(ui::ViewKind::Case)},
        {"the case editor's back button", false,
         [](Leaving &l) { QTest::mouseClick(l.page()->findChild<QPushButton *>(QStringLiteral("back")), Qt::LeftButton); },
         onScreen(ui::ViewKind::Case)},
        {"closing the window", false, [](Leaving &l) { l.window().close(); },
         [](Leaving &l) { return !l.window().isVisible(); }},
        {"the navigation column, from the settings", true,
         [](Leaving &l) { l.app->shell()->navigation()->go({ui::ViewKind::Customers, {}}); },
         onScreen(ui::ViewKind::Settings)},
        {"更換資料夾…", true, [](Leaving &l) { QTest::mouseClick(l.find<QPushButton>("changeFolder"), Qt::LeftButton); },
         [](Leaving &l) { return !l.store().root().has_value(); }},
        {"closing the window, from the settings", true, [](Leaving &l) { l.window().close(); },
         [](Leaving &l) { return !l.window().isVisible(); }},
    };
    for (const Way &way : ways) {
        for (const bool go : {false, true}) {
            SCOPED_TRACE(std::string(way.what) + (go ? ": 確定" : ": 取消"));
            Leaving l;
            way.settings ? l.editSettings() : l.editCase();
            ui::Page *page = l.page();
            ASSERT_TRUE(page && page->hasUnsavedChanges());
            l.services.answerYesNo(go);
            way.leave(l);
            QApplication::processEvents();
            ASSERT_FALSE(l.services.questions.isEmpty());
            EXPECT_EQ(l.services.questions.back(), kLeave);
            EXPECT_EQ(way.left(l), go);
            if (!go) {
                EXPECT_EQ(l.page(), page); // the same screen, its edits still there
                EXPECT_TRUE(page->hasUnsavedChanges());
            }
        }
    }
    // Without unsaved edits nothing is asked.
    Leaving quiet;
    quiet.openCase("CVC-1");
    quiet.app->shell()->navigation()->go({ui::ViewKind::Customers, {}});
    EXPECT_TRUE(quiet.services.questions.isEmpty());
    EXPECT_EQ(quiet.app->shell()->view().kind, ui::ViewKind::Customers);
}

// The update restarts the program: asked before it starts, and again before the restart
// when edits were made during the download.
TEST(InputSafety, AnUpdateAsksBeforeItRestartsOverUnsavedEdits)
{
    Leaving l;
    l.services.answerUpdateCheck({ui::AvailableUpdate{QStringLiteral("9.0.0"), {}}, false, {}});
    l.editCase();
    l.clock.advance(ui::UpdateBanner::kDelayMs);
    auto *banner = l.window().findChild<ui::UpdateBanner *>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return banner->state() == ui::UpdateBanner::State::Offering; }, 5000));
    l.services.answerYesNo(false);
    QTest::mouseClick(banner->findChild<QPushButton *>(QStringLiteral("installUpdate")), Qt::LeftButton);
    EXPECT_EQ(l.services.questions.back(), kLeave);
    EXPECT_TRUE(l.services.installedVersions.isEmpty());
    EXPECT_EQ(banner->state(), ui::UpdateBanner::State::Offering);

    // Saved, then edited again while it downloads: the restart asks; 取消 keeps the edits.
    ASSERT_TRUE(qobject_cast<ui::CaseDetailView *>(l.page())->save());
    QTest::mouseClick(banner->findChild<QPushButton *>(QStringLiteral("installUpdate")), Qt::LeftButton);
    ASSERT_EQ(l.services.installedVersions.size(), 1);
    qobject_cast<ui::CaseDetailView *>(l.page())->draft()->patch([](CaseRecord &r) { r.nextAction = "打電話"; });
    l.services.answerYesNo(false);
    l.services.installDone(std::nullopt);
    EXPECT_EQ(l.services.restarts, 0);
    EXPECT_EQ(l.services.questions.back(), kLeave);
    EXPECT_TRUE(l.page()->hasUnsavedChanges());
    EXPECT_EQ(l.store().toasts().back().text, QStringLiteral("新版本已安裝，下次開啟程式時生效"));
}

// A logo chosen or removed is stored at once; the page's other unsaved edits stay.
TEST(InputSafety, ALogoChangeKeepsThePagesOtherEdits)
{
    Leaving l;
    corvane::test::TempFolder picked;
    QImage logo(8, 8, QImage::Format_ARGB32);
    logo.fill(Qt::blue);
    logo.save(picked.file(QStringLiteral("logo.png")));
    l.editSettings();
    for (const bool choose : {true, false}) {
        SCOPED_TRACE(choose ? "choose" : "remove");
        if (choose) {
            l.services.answerFile(picked.file(QStringLiteral("logo.png")));
            QTest::mouseClick(l.find<QPushButton>("chooseLogo"), Qt::LeftButton);
        } else {
            QTest::mouseClick(l.find<QPushButton>("removeLogo"), Qt::LeftButton);
        }
        QApplication::processEvents();
        EXPECT_EQ(l.repo.loadSettings()->logoPath.has_value(), choose);
        EXPECT_EQ(l.find<QLineEdit>("companyName")->text(), QStringLiteral("青禾窗簾"));
        EXPECT_TRUE(l.page()->hasUnsavedChanges());
        EXPECT_EQ(l.repo.loadSettings()->companyName, "青禾"); // not saved behind the user's back
    }
    QTest::mouseClick(l.find<QPushButton>("saveSettings"), Qt::LeftButton);
    EXPECT_EQ(l.repo.loadSettings()->companyName, "青禾窗簾");
}

// A dialog opens on its first field, the way the eye reads it.
TEST(InputSafety, TheItemDialogOpensOnItsFirstField)
{
    for (const char *industry : {"curtain", "generic"}) {
        SCOPED_TRACE(industry);
        corvane::test::AppFixture f;
        f.initialize(industry);
        WindowItem w = makeWindowItem();
        w.code = "W01";
        f.repo.saveCase(makeCaseRecord({.id = "CVC-1", .title = "王宅", .windows = {w}},
                                       "2026-09-01T00:00:00.000Z"), "", std::nullopt);
        ui::CaseDetailView *view = f.openCase("CVC-1", QStringLiteral("項目"));
        for (const bool existing : {false, true}) {
            auto *tab = view->findChild<ui::ItemsTab *>();
            existing ? tab->openItem(0) : tab->openNew();
            QApplication::processEvents();
            auto *dialog = f.window().findChild<ui::ModalDialog *>(QStringLiteral("itemDialog"));
            ASSERT_NE(dialog, nullptr);
            QWidget *focused = f.window().focusWidget();
            EXPECT_EQ(focused ? focused->objectName() : QString(), QStringLiteral("room"));
            dialog->dismiss();
            QApplication::processEvents();
        }
    }
}

// Small things the walk met: each is where the user looks, or keeps what the user meant.
TEST(InputSafety, SmallThingsTheWalkMet)
{
    corvane::test::AppFixture f;
    f.initialize();
    f.repo.saveCase(makeCaseRecord({.id = "CVC-1", .title = "王宅"}, "2026-09-01T00:00:00.000Z"), "", std::nullopt);
    f.open();
    f.app->shell()->setView({ui::ViewKind::Measure, QStringLiteral("CVC-1")});
    QApplication::processEvents();

    // A click outside the 房間 suggestions reaches what was clicked: the name is typed
    // into 窗戶名稱, not into 房間.
    auto *room = f.find<QLineEdit>("measureRoom");
    auto *name = f.find<QLineEdit>("measureName");
    room->clear();
    room->setFocus();
    corvane::test::typeText(room, QStringLiteral("客"));
    QWidget *popup = room->completer()->popup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, 2000));
    const QPointF onName = name->mapToGlobal(QPointF(name->width() / 2.0, name->height() / 2.0));
    QMouseEvent press(QEvent::MouseButtonPress, popup->mapFromGlobal(onName), onName, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(popup, &press);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(name->hasFocus());
    corvane::test::typeText(QApplication::focusWidget(), QStringLiteral("落地窗"));
    EXPECT_EQ(name->text(), QStringLiteral("落地窗"));
    EXPECT_EQ(room->text(), QStringLiteral("客"));

    // Two pending photos of one name are told apart by their folders.
    corvane::test::TempFolder picked;
    const QByteArray jpeg = corvane::test::jpeg(corvane::test::halves(8, 6));
    picked.write(QStringLiteral("a/IMG_0001.jpg"), jpeg);
    picked.write(QStringLiteral("b/IMG_0001.jpg"), jpeg);
    f.services.answerFiles({picked.file(QStringLiteral("a/IMG_0001.jpg")), picked.file(QStringLiteral("b/IMG_0001.jpg"))});
    QTest::mouseClick(f.find<QPushButton>("measureAlbum"), Qt::LeftButton);
    QStringList folders;
    for (auto *label : f.window().findChildren<ui::ElidedLabel *>(QStringLiteral("pendingFolder")))
        folders << label->fullText();
    EXPECT_EQ(folders, (QStringList{QDir::toNativeSeparators(picked.file(QStringLiteral("a"))),
                                    QDir::toNativeSeparators(picked.file(QStringLiteral("b")))}));

    // A save at the form's foot is said where the user looks: as a notice too.
    corvane::test::typeText(f.find<QLineEdit>("measureWidth"), QStringLiteral("180"));
    corvane::test::typeText(f.find<QLineEdit>("measureHeight"), QStringLiteral("240"));
    QTest::mouseClick(f.find<QPushButton>("measureSave"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.store().toasts().empty(); }, 10000));
    EXPECT_TRUE(f.store().toasts().back().text.startsWith(QStringLiteral("已儲存 客・W01"))) << f.store().toasts().back().text.toStdString();
}

// An error notice over an open dialog stands above the dialog's footer, not on its 儲存.
TEST(InputSafety, NoticesStayOffADialogsButtons)
{
    AppOptions options;
    options.windowSize = QSize(960, 640);
    corvane::test::AppFixture f(options);
    f.initialize();
    WindowItem w = makeWindowItem();
    w.code = "W01";
    f.repo.saveCase(makeCaseRecord({.id = "CVC-1", .title = "王宅", .windows = {w}},
                                   "2026-09-01T00:00:00.000Z"), "", std::nullopt);
    ui::CaseDetailView *view = f.openCase("CVC-1", QStringLiteral("項目"));
    view->findChild<ui::ItemsTab *>()->openItem(0);
    QApplication::processEvents();
    auto *dialog = f.window().findChild<ui::ModalDialog *>(QStringLiteral("itemDialog"));
    ASSERT_NE(dialog, nullptr);
    f.store().notify(QStringLiteral("案件 CVC-1 已被其他裝置修改，請重新載入後再存（已重新載入最新資料）"), QStringLiteral("error"));
    QApplication::processEvents();
    auto *notices = f.find<QWidget>("noticeList");
    ASSERT_TRUE(notices->isVisible());
    auto *confirm = dialog->findChild<QPushButton *>(QStringLiteral("confirmItem"));
    const QRect button(confirm->mapTo(&f.window(), QPoint(0, 0)), confirm->size());
    EXPECT_FALSE(notices->geometry().intersects(button));
    EXPECT_LE(notices->geometry().bottom(), dialog->footerRect().top());
    // Without a dialog, back at the window's foot.
    dialog->dismiss();
    QApplication::processEvents();
    EXPECT_GT(notices->geometry().bottom(), f.window().height() - 60);
}
