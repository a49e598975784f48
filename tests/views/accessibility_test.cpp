// What a screen reader finds on a case: every control it can reach has a name.
#include "store/app_store.h"
#include "support/app_fixture.h"
#include "views/case/case_detail_view.h"
#include "views/frame/app_shell.h"
#include "views/frame/main_frame.h"
#include "views/progress/order_lines.h"
#include "views/kit/modal_dialog.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

using namespace corvane;

namespace {

// The shell is sent straight to this id, so the demo data has to contain a case with it.
const QString kDemoCase = QStringLiteral("CVC-20260910-0001");

// Name and role are copied during the walk, while the element pointer stays owned by Qt's
// accessibility cache; it may be used only while the widgets behind it exist.
struct Found {
    QString name;
    QAccessible::Role role;
    QAccessibleInterface *element;
};

// The listed roles count as controls even if they cannot take focus, as a table cell may not. With
// another role an element counts once it is focusable, so a custom widget that takes the keyboard
// needs a name too.
bool interactive(QAccessibleInterface *element)
{
    switch (element->role()) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Cell:
    case QAccessible::PageTab:
    case QAccessible::Link:
        return true;
    default:
        return element->state().focusable;
    }
}

// Every element reachable from `root` that a person meets (not hidden).
void walk(QAccessibleInterface *root, std::vector<Found> &found, std::set<QAccessibleInterface *> &seen)
{
    // Null and validity come first because the later calls need a live element. The set ends the
    // walk at an element already met, so one reached by two paths is listed once and a loop cannot
    // recurse forever. Returning here also skips everything below a hidden element.
    if (!root || !root->isValid() || !seen.insert(root).second || root->state().invisible)
        return;
    // Drawn elements have no widget behind them, so the cast gives null and they pass. For a real
    // widget isVisible() is also false when an ancestor is hidden.
    if (const QWidget *w = qobject_cast<const QWidget *>(root->object()); w && !w->isVisible())
        return;
    found.push_back({root->text(QAccessible::Name), root->role(), root});
    for (int i = 0; i < root->childCount(); ++i)
        walk(root->child(i), found, seen);
}

std::vector<Found> reachable(QWidget *from)
{
    std::vector<Found> found;
    std::set<QAccessibleInterface *> seen;
    walk(QAccessible::queryAccessibleInterface(from), found, seen);
    return found;
}

// Returns the first match, or null if there is none. The pointer leads into the caller's vector,
// which therefore must outlive it and stay unchanged.
const Found *named(const std::vector<Found> &found, const QString &name, QAccessible::Role role)
{
    for (const Found &f : found)
        if (f.name == name && f.role == role)
            return &f;
    return nullptr;
}

struct Demo : corvane::test::AppFixture {
    Demo()
        : AppFixture([] {
              AppOptions options;
              options.preview = options.demo = true;
              return options;
          }())
    {
        // Set before start(), so that accessibility already counts as active when the window is
        // built, with no screen reader attached.
        QAccessible::setActive(true);
        start();
        QCoreApplication::processEvents();
    }
    // Gives null when the shell did not land on a case page, so callers assert on the result
    // before they use it. The events are processed last, so that pending show and layout work is
    // done before the tree is walked.
    ui::CaseDetailView *open(const QString &tab)
    {
        app->shell()->setView({ui::ViewKind::Case, kDemoCase});
        auto *view = qobject_cast<ui::CaseDetailView *>(app->shell()->mainFrame()->currentPage());
        if (view)
            view->showTab(tab);
        QCoreApplication::processEvents();
        return view;
    }
};

} // namespace

TEST(Accessibility, EveryControlOfEveryCaseTabHasAName)
{
    Demo f;
    for (const QString &tab : {QStringLiteral("基本資料"), QStringLiteral("項目"), QStringLiteral("報價"),
                               QStringLiteral("進度與下單"), QStringLiteral("照片與附件"), QStringLiteral("備註")}) {
        SCOPED_TRACE(tab.toStdString());
        ui::CaseDetailView *view = f.open(tab);
        ASSERT_NE(view, nullptr);
        const std::vector<Found> found = reachable(view);
        int controls = 0;
        for (const Found &element : found) {
            if (!interactive(element.element))
                continue;
            ++controls;
            const QObject *object = element.element->object();
            // Trimming makes a name of blanks count as missing. The message falls back to
            // "(drawn)" because an element without a QObject has no class or object name to print.
            EXPECT_FALSE(element.name.trimmed().isEmpty())
                << "unnamed " << element.role << " "
                << (object ? object->metaObject()->className() + std::string(" ") + object->objectName().toStdString()
                           : std::string("(drawn)"));
        }
        // Without a lower bound an empty walk would pass, as the loop would have nothing to
        // complain about; six controls are the least accepted.
        EXPECT_GT(controls, 5);
        // The current tab says it is.
        auto *current = view->findChild<QPushButton *>(QStringLiteral("tab-") + tab);
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->accessibleDescription(), QStringLiteral("目前分頁"));

        EXPECT_EQ(f.window().windowTitle(), QStringLiteral("案務簿－案件 ") + kDemoCase + u' ' + current->text());
    }
}

TEST(Accessibility, TheDrawnRowButtonsAreButtonsThatPress)
{
    Demo f;
    ui::CaseDetailView *view = f.open(QStringLiteral("項目"));
    ASSERT_NE(view, nullptr);
    const std::vector<Found> found = reachable(view);
    // The name joins the row's code and the action, which tells this button from the same one in
    // other rows.
    const Found *edit = named(found, QStringLiteral("W01 編輯"), QAccessible::Button);
    ASSERT_NE(edit, nullptr);
    EXPECT_NE(named(found, QStringLiteral("W01 刪除"), QAccessible::Button), nullptr);
    // Its cell is named by row and column, and contains it.
    QAccessibleInterface *cell = edit->element->parent();
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->role(), QAccessible::Cell);
    // indexOfChild() gives -1 for a stranger, so this checks the link downwards after parent()
    // checked it upwards.
    EXPECT_GE(cell->indexOfChild(edit->element), 0);
    // Pressing it as a screen reader does opens the window's dialog.
    QAccessibleActionInterface *press = edit->element->actionInterface();
    ASSERT_NE(press, nullptr);
    ASSERT_TRUE(press->actionNames().contains(QAccessibleActionInterface::pressAction()));
    press->doAction(QAccessibleActionInterface::pressAction());
    QCoreApplication::processEvents();
    // doAction() returns nothing, so the open dialog is the evidence that the press arrived.
    EXPECT_NE(ui::ModalDialog::openIn(&f.window()), nullptr);
}

TEST(Accessibility, OrderLineCellsAreReadAsRowFieldAndValue)
{
    Demo f;
    ui::CaseDetailView *view = f.open(QStringLiteral("進度與下單"));
    ASSERT_NE(view, nullptr);
    auto *table = view->findChild<ui::OrderLinesTable *>();
    ASSERT_NE(table, nullptr);
    QAccessibleInterface *tableView = QAccessible::queryAccessibleInterface(table);
    ASSERT_NE(tableView, nullptr);
    ASSERT_NE(tableView->tableInterface(), nullptr);
    QStringList names;
    for (int c = 0; c < tableView->tableInterface()->columnCount(); ++c)
        names << tableView->tableInterface()->cellAt(0, c)->text(QAccessible::Name);
    // The expected prefix comes from the model's first column. It must not be empty, or the check
    // below would ask for no more than a leading blank.
    const QString row = table->model()->index(0, 0).data().toString();
    ASSERT_FALSE(row.isEmpty());
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(name.startsWith(row + u' ')) << "every cell names its row";
    }
    // Exactly one cell may match: the row, the field, then either 否 or 是 with at least one
    // character inside the full-width brackets.
    EXPECT_TRUE(names.filter(QRegularExpression(QStringLiteral("^") + row + QStringLiteral(" 已下單：(否|是（.+）)$"))).size() == 1)
        << names.join(u'\n').toStdString();
    // The set drops duplicates, so equal sizes mean that the names are all different.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size()) << "no two cells read alike";
    // The fields of a cell being edited carry the row too.
    const int spec = 4; // 品號／色號
    // Ties the number 4 to its column: if the columns are reordered, the test stops here instead
    // of checking the wrong editor.
    ASSERT_EQ(static_cast<ui::OrderLinesModel *>(table->model())->columnAt(spec), ui::OrderLinesModel::CodeColor);
    // The delegate is asked directly, without starting an edit in the table. The viewport becomes
    // the parent, but the unique_ptr deletes the editor first, as it goes out of scope before the
    // fixture.
    std::unique_ptr<QWidget> editor(
        table->itemDelegate()->createEditor(table->viewport(), QStyleOptionViewItem(), table->model()->index(0, spec)));
    QStringList fields;
    for (const QWidget *w : editor->findChildren<QWidget *>())
        if (!w->accessibleName().isEmpty())
            fields << w->accessibleName();
    // Comparing whole lists also fixes the order of the two fields and rules out a third named
    // one.
    EXPECT_EQ(fields, (QStringList{row + QStringLiteral(" 品號"), row + QStringLiteral(" 色號")}));
}
