// What a screen reader finds in a data table: every cell named by its row and column
// ("W01 名稱：落地窗"), and the buttons drawn in the action column as buttons of their own
// ("W01 編輯") that can be pressed. Children are numbered as Qt numbers a table's (the
// header row first), so the focus events Qt sends for the current cell point at them.
#include "views/kit/data_table.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHeaderView>
#include <QPointer>

#include <map>

namespace corvane::ui {

namespace {

// Builds the accessibility tree of a DataTableView on demand. A factory wraps the view in a
// TableAccessible, whose part() makes header, cell and button interfaces and keeps their ids under
// (row, column, action), -1 standing for the header row or for no action. Cells and buttons reach
// each other through tableOf() and that same store, so one position keeps one interface pointer.
// The store is emptied once the view's modelGeneration() has moved on, which ends the life of
// pointers handed out before. Texts, rectangles and states are read from the live view at each
// call.
class TableAccessible;

// What every child of the table shares: the table it lives in.
class TablePart : public QAccessibleInterface {
public:
    TablePart(DataTableView *view, int row, int column) : m_view(view), m_row(row), m_column(column) {}
    bool isValid() const override
    {
        // The guarded pointer turns null when the view is destroyed, and the bounds come from the
        // live model, so a part that outlives a shrunken table reports itself invalid.
        return m_view && m_view->model() && m_row < m_view->model()->rowCount()
               && m_column < m_view->model()->columnCount();
    }
    // Parts are no QObjects, so Qt cannot find them by object; TableAccessible::part() registers
    // them and keeps their ids instead.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    void setText(QAccessible::Text, const QString &) override {}

protected:
    // The row's own words: what its first shown column says.
    QString rowKey() const
    {
        // Stops at the last column at the latest, even if that one is hidden too. With columns 0
        // and 1 hidden out of 5, the key comes from column 2.
        int first = 0;
        while (first < m_view->model()->columnCount() - 1 && m_view->isColumnHidden(first))
            ++first;
        return m_view->model()->index(m_row, first).data(Qt::DisplayRole).toString().simplified();
    }
    QRect cellRect() const
    {
        // visualRect() answers in viewport coordinates, so the viewport does the mapping; the
        // view's own origin would be off by the headers.
        const QRect local = m_view->visualRect(m_view->model()->index(m_row, m_column));
        return QRect(m_view->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QPointer<DataTableView> m_view;
    int m_row;
    int m_column;
};

class ColumnHeaderAccessible : public TablePart {
public:
    // Row -1 is what TableAccessible::child() computes for the header row and what part() tests
    // for.
    ColumnHeaderAccessible(DataTableView *view, int column) : TablePart(view, -1, column) {}
    bool isValid() const override { return m_view && m_view->model() && m_column < m_view->model()->columnCount(); }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return {};
        return plainTitle(m_view->model(), m_column);
    }
    QRect rect() const override
    {
        QHeaderView *header = m_view->horizontalHeader();
        // The section position already allows for horizontal scrolling and is relative to the
        // header's viewport, hence the mapping through that widget.
        const QRect local(header->sectionViewportPosition(m_column), 0, header->sectionSize(m_column), header->height());
        return QRect(header->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.invisible = m_view->isColumnHidden(m_column) || m_view->horizontalHeader()->isHidden();
        return s;
    }
};

class ActionAccessible : public TablePart, public QAccessibleActionInterface {
public:
    ActionAccessible(DataTableView *view, int row, int column, int action)
        : TablePart(view, row, column), m_action(action)
    {
    }
    // The action list may have become shorter since the button was made; text() relies on this
    // bound when it indexes the list.
    bool isValid() const override { return TablePart::isValid() && m_action < m_view->actions().size(); }
    // Defined after TableAccessible, because calling part() needs that class complete.
    QAccessibleInterface *parent() const override;
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return {};
        return (rowKey() + u' ' + m_view->actions()[m_action]).trimmed();
    }
    QRect rect() const override
    {
        const QRect cell = m_view->visualRect(m_view->model()->index(m_row, m_column));
        const QRect local = m_view->actionRect(cell, m_action);
        return QRect(m_view->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.focusable = true;
        // keyboardAction() gives a negative number when no button of the row is chosen, which
        // matches no m_action.
        s.focused = m_view->keyboardAction(m_row) == m_action;
        s.invisible = !m_view->viewport()->rect().intersects(
            m_view->visualRect(m_view->model()->index(m_row, m_column)));
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // With two base classes the action interface sits at another address than the object
        // itself, so the cast must come before the conversion to void pointer.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        // A client may still hold the button after the table has shrunk, so validity is checked
        // again before the row and action are used.
        if (name == pressAction() && isValid())
            m_view->triggerAction(m_row, m_action);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    int m_action;
};

class CellAccessible : public TablePart {
public:
    using TablePart::TablePart;
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    int childCount() const override { return isActionCell() ? static_cast<int>(m_view->actions().size()) : 0; }
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Comparing pointers works because child() hands back the stored interface for a position;
        // buttons not asked for before are made on the way.
        for (int a = 0; a < childCount(); ++a)
            if (this->child(a) == child)
                return a;
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (int a = 0; a < childCount(); ++a)
            if (QAccessibleInterface *c = child(a); c && c->rect().contains(x, y))
                return c;
        return nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return {};
        const QModelIndex index = m_view->model()->index(m_row, m_column);
        // A text the model supplies for accessibility replaces the composed name entirely, row key
        // included.
        const QString own = index.data(Qt::AccessibleTextRole).toString();
        if (!own.isEmpty())
            return own;
        const QString header = plainTitle(m_view->model(), m_column);
        if (isActionCell())
            return (rowKey() + u' ' + (header.isEmpty() ? QStringLiteral("操作") : header)).trimmed();
        // An empty cell is spoken as such instead of ending at the colon: "W01 名稱：空白".
        const QString value = index.data(Qt::DisplayRole).toString().simplified();
        return (rowKey() + u' ' + header + QStringLiteral("：") + (value.isEmpty() ? QStringLiteral("空白") : value))
            .trimmed();
    }
    QRect rect() const override { return cellRect(); }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.focusable = true;
        const QModelIndex index = m_view->model()->index(m_row, m_column);
        // The current cell stays current when the focus goes elsewhere, so both conditions are
        // needed.
        s.focused = m_view->hasFocus() && m_view->currentIndex() == index;
        s.invisible = m_view->isColumnHidden(m_column)
                      || !m_view->viewport()->rect().intersects(m_view->visualRect(index));
        return s;
    }
    // Cell columns start at 0, so a view with a negative actionColumn() has no action cell, and
    // childCount() is then 0 for each cell.
    bool isActionCell() const { return m_column == m_view->actionColumn() && !m_view->actions().isEmpty(); }
    DataTableView *view() const { return m_view; }
    int row() const { return m_row; }
    int column() const { return m_column; }
};

// The table itself. Its children are made when asked for and kept (the accessibility
// cache owns them) until the model changes.
class TableAccessible : public QAccessibleWidget {
public:
    explicit TableAccessible(DataTableView *view) : QAccessibleWidget(view, QAccessible::Table) {}
    // The registered parts would otherwise outlive the table. forget() reads only m_parts, so it
    // does not depend on the view, which may be going away.
    ~TableAccessible() override { forget(); }

    DataTableView *view() const { return static_cast<DataTableView *>(widget()); }
    int columns() const { return view()->model() ? view()->model()->columnCount() : 0; }
    int headerRows() const { return view()->horizontalHeader()->isHidden() ? 0 : 1; }

    int childCount() const override
    {
        if (!view()->model())
            return 0;
        // Hidden columns are counted too and merely report themselves invisible, which keeps the
        // numbering on model columns. Three rows of 4 columns with a header make 16 children.
        return (view()->model()->rowCount() + headerRows()) * columns();
    }
    QAccessibleInterface *child(int index) const override
    {
        // Also guards the divisions below: with no columns childCount() is 0, so every index is
        // refused here.
        if (index < 0 || index >= childCount())
            return nullptr;
        // With 4 columns and a header, index 6 gives row 6 / 4 - 1 = 0 and column 6 % 4 = 2, while
        // index 2 gives row -1, the header.
        const int row = index / columns() - headerRows();
        const int column = index % columns();
        return part(row, column, -1);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        sync();
        for (const auto &[key, id] : m_parts) {
            // Buttons are skipped because they are children of their cell, not of the table.
            if (QAccessible::accessibleInterface(id) != child || std::get<2>(key) >= 0)
                continue;
            // The reverse of child(): row 0, column 2 of 4 under a header is (0 + 1) * 4 + 2 = 6.
            return (std::get<0>(key) + headerRows()) * columns() + std::get<1>(key);
        }
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        if (!view()->model())
            return nullptr;
        const QPoint local = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = view()->indexAt(local);
        if (!index.isValid())
            return nullptr;
        return part(index.row(), index.column(), -1);
    }
    QAccessibleInterface *focusChild() const override
    {
        const QModelIndex current = view()->currentIndex();
        if (!view()->hasFocus() || !current.isValid())
            return nullptr;
        QAccessibleInterface *cell = part(current.row(), current.column(), -1);
        // A chosen button takes the focus from its cell only while the current cell is in the
        // action column.
        const int action = view()->keyboardAction(current.row());
        if (action >= 0 && current.column() == view()->actionColumn())
            return part(current.row(), current.column(), action);
        return cell;
    }

    // The cell (`action` < 0), the column header (`row` < 0) or an action button.
    QAccessibleInterface *part(int row, int column, int action) const
    {
        // Has to come before the lookup, or a key could find a part made for the model's former
        // shape.
        sync();
        const auto key = std::make_tuple(row, column, action);
        if (auto at = m_parts.find(key); at != m_parts.end())
            return QAccessible::accessibleInterface(at->second);
        QAccessibleInterface *made = nullptr;
        if (row < 0)
            made = new ColumnHeaderAccessible(view(), column);
        else if (action < 0)
            made = new CellAccessible(view(), row, column);
        else
            made = new ActionAccessible(view(), row, column, action);
        // Registering hands ownership to Qt's cache, so only the id is kept here and nothing in
        // this class deletes the pointer directly.
        m_parts.emplace(key, QAccessible::registerAccessibleInterface(made));
        return made;
    }

private:
    // The model changed shape since the children were made: they go.
    void sync() const
    {
        // Both sides may be 0 at the start; that is harmless because the map is still empty.
        if (m_generation == view()->modelGeneration())
            return;
        forget();
        m_generation = view()->modelGeneration();
    }
    void forget() const
    {
        // This deletes the interfaces as well as their ids, so no part pointer may be kept across
        // a call that can reach sync().
        for (const auto &[key, id] : m_parts)
            QAccessible::deleteAccessibleInterface(id);
        m_parts.clear();
    }
    mutable std::map<std::tuple<int, int, int>, QAccessible::Id> m_parts;
    mutable quint64 m_generation = 0;
};

TableAccessible *tableOf(DataTableView *view)
{
    // The cast holds only if the factory below made the interface, so
    // installDataTableAccessibility() has to run before the view is first queried.
    return static_cast<TableAccessible *>(QAccessible::queryAccessibleInterface(view));
}

QAccessibleInterface *ActionAccessible::parent() const
{
    return tableOf(m_view)->part(m_row, m_column, -1);
}

QAccessibleInterface *CellAccessible::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    return tableOf(m_view)->part(m_row, m_column, index);
}

QAccessibleInterface *dataTableInterface(const QString &, QObject *object)
{
    // The cast accepts subclasses of DataTableView too; a null answer lets Qt ask its other
    // factories.
    if (auto *view = qobject_cast<DataTableView *>(object))
        return new TableAccessible(view);
    return nullptr;
}

} // namespace

void announceKeyboardAction(DataTableView *view, int row, int action)
{
    // Without an active assistive client nothing is built. The other tests keep negative numbers
    // from part(), where they would mean a header or a cell.
    if (!QAccessible::isActive() || row < 0 || action < 0 || view->actionColumn() < 0)
        return;
    // The button has no QObject to name in the event, so the event is made from its interface and
    // finds the id part() registered.
    QAccessibleEvent focus(tableOf(view)->part(row, view->actionColumn(), action), QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
}

void installDataTableAccessibility()
{
    // The static initialiser runs once, so repeated calls install nothing more.
    static const bool installed = [] {
        QAccessible::installFactory(dataTableInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace corvane::ui
