/*
 * Shows the order lines in a table that scrolls sideways, with a second view of the same model
 * laid over its left edge to keep the first column in sight. The overlay follows the table through
 * placeFrozen(), which runs on scrolling, column resizing, a table resize, a new model and
 * fitToRows(). Column widths and the fixed height come from fitToRows(), which needs a model and
 * uses the row count of that moment, so it has to run again after lines are added or removed.
 * Sizing and key handling cast the model to OrderLinesModel, so no other model type may be set.
 */
#include "views/progress/order_lines.h"

#include "model/industry.h"
#include "model/json.h"
#include "model/utf8.h"
#include "model/vocabulary.h"
#include "views/kit/elements.h"
#include "views/kit/theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace corvane::ui {

OrderLinesTable::OrderLinesTable(QWidget *parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("orderLines"));
    setAccessibleName(QStringLiteral("下單項目"));
    setProperty("role", "dataTable");
    setSelectionMode(QAbstractItemView::NoSelection);
    setShowGrid(false);
    setWordWrap(false);
    // CurrentChanged opens the editor as soon as an editable cell becomes current; together with
    // tab navigation this lets the user type straight through the fields.
    setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked
                    | QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(true);
    // No vertical bar is needed because fitToRows() makes the table as tall as its rows.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // scrollTo() subtracts pixels from the scroll bar's value, which is only right while that
    // value counts pixels; per-item scrolling would count columns instead.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setItemDelegate(new OrderLineDelegate(this));

    // A child of the table and not of its viewport, so it does not move with the scrolled contents
    // and can cover the header as well. The table deletes it as its parent.
    m_frozen = new QTableView(this);
    m_frozen->setObjectName(QStringLiteral("orderLinesFrozen"));
    m_frozen->setAccessibleName(QStringLiteral("下單項目的窗戶欄"));
    m_frozen->setProperty("role", "frozenColumn");
    // Focus stays with the main table, which handles the keys and opens the editors; the overlay
    // only displays.
    m_frozen->setFocusPolicy(Qt::NoFocus);
    m_frozen->setSelectionMode(QAbstractItemView::NoSelection);
    m_frozen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_frozen->setShowGrid(false);
    m_frozen->setWordWrap(false);
    m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->verticalHeader()->hide();
    m_frozen->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_frozen->horizontalHeader()->setHighlightSections(false);
    m_frozen->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_frozen->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The delegate is shared so that both views draw the window cells alike; the table remains its
    // parent.
    m_frozen->setItemDelegate(itemDelegate());
    m_frozen->hide();
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &OrderLinesTable::placeFrozen);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &OrderLinesTable::placeFrozen);
}

void OrderLinesTable::setModel(QAbstractItemModel *model)
{
    QTableView::setModel(model);
    m_frozen->setModel(model);
    if (model) {
        const auto hideOthers = [this, model] {
            for (int c = 0; c < model->columnCount(); ++c)
                m_frozen->setColumnHidden(c, c != 0);
        };
        // A model reset rebuilds the header's columns and can bring hidden ones back, so the
        // hiding is repeated. These connections are made after m_frozen->setModel(), so the view's
        // own handlers run first and the new columns exist by then.
        hideOthers();
        connect(model, &QAbstractItemModel::modelReset, m_frozen, hideOthers);
        connect(model, &QAbstractItemModel::columnsInserted, m_frozen, hideOthers);
    }
    placeFrozen();
}

void OrderLinesTable::placeFrozen()
{
    // Shown only while the first column is scrolled out of its place.
    const bool scrolled = model() && horizontalScrollBar()->value() > 0;
    // Sizes are copied from the table each time so that header and rows line up with those
    // underneath. With a first column of 80 px, a header of 30 and a viewport of 200, the overlay
    // is 81 by 230, placed just inside the frame.
    if (scrolled) {
        m_frozen->setColumnWidth(0, columnWidth(0));
        m_frozen->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
        m_frozen->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
        m_frozen->setGeometry(frameWidth(), frameWidth(), columnWidth(0) + 1,
                              horizontalHeader()->height() + viewport()->height());
    }
    if (m_frozen->isVisible() != scrolled)
        m_frozen->setVisible(scrolled);
    m_frozen->viewport()->update();
}

void OrderLinesTable::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    // The base class scrolls first; if that moves the bar, placeFrozen() runs at once, so the
    // visibility test below sees the new state.
    QTableView::scrollTo(index, hint);
    // A field the keyboard moves to must not hide under the window column.
    if (!index.isValid() || index.column() == 0 || !m_frozen->isVisible())
        return;
    // With a window column of 80 px and a field starting at 50, 30 px are covered; moving the bar
    // back by 30 puts the field's left edge at 80, right beside the column.
    const int covered = columnWidth(0) - visualRect(index).left();
    if (covered > 0)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - covered);
}

void OrderLinesTable::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    // The overlay's height depends on the viewport, which the base class has just laid out.
    placeFrozen();
}

void OrderLinesTable::fitToRows()
{
    if (!model())
        return;
    const auto *lines = static_cast<const OrderLinesModel *>(model());
    // At least 1320 px in all; the table scrolls sideways inside its frame.
    int total = 0;
    for (int c = 0; c < lines->columnCount(); ++c) {
        int width = em(8);
        switch (lines->columnAt(c)) {
        case OrderLinesModel::Window: width = em(4.5); break;
        case OrderLinesModel::Item: width = lines->curtain() ? em(8) : em(14); break;
        case OrderLinesModel::LibrarySpec: width = em(16); break;
        case OrderLinesModel::Supplier: width = em(9); break;
        case OrderLinesModel::CodeColor: width = em(8.5); break;
        case OrderLinesModel::QuantityUnit: width = em(6.5); break;
        case OrderLinesModel::OrderNumber: width = em(8.5); break;
        case OrderLinesModel::Ordered:
        case OrderLinesModel::Received: width = em(8); break;
        case OrderLinesModel::Delete: width = em(4); break;
        }
        setColumnWidth(c, width);
        total += width;
    }
    // The missing width goes to column 1, which is Item in both layouts: columns adding up to 1200
    // px make Item 120 px wider. A larger total is left alone, and the table scrolls.
    if (total < 1320)
        setColumnWidth(1, columnWidth(1) + 1320 - total);
    // Must come before the height is worked out, which reads this row size back.
    verticalHeader()->setDefaultSectionSize(em(kOrderLineRowEms));
    const int scrollBar = horizontalScrollBar()->sizeHint().height();
    // Room for the horizontal scroll bar is kept even when it is not shown, so its appearance does
    // not cover the last row. A header of 30, 3 rows of 64 and a bar of 12 give 30 + 192 + 12 + 4
    // = 238 px.
    setFixedHeight(horizontalHeader()->sizeHint().height() + verticalHeader()->defaultSectionSize() * lines->rowCount()
                   + scrollBar + 4);
    placeFrozen();
}

void OrderLinesTable::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    // While an editor is open, Space and Enter belong to the text being typed and must not tick a
    // mark or delete a line.
    if (current.isValid() && state() != QAbstractItemView::EditingState) {
        auto *lines = static_cast<OrderLinesModel *>(model());
        const auto column = lines->columnAt(current.column());
        const bool press = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (press && (column == OrderLinesModel::Ordered || column == OrderLinesModel::Received)) {
            // The new state is the opposite of what the model reports now; setData() also records
            // or clears the time.
            const bool on = current.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            lines->setData(current, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            event->accept();
            return;
        }
        if (press && column == OrderLinesModel::Delete) {
            // The index is stale once its line is gone, so the function returns without using it
            // again or passing the key on.
            lines->removeLine(current.row());
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void OrderLinesTable::changeEvent(QEvent *event)
{
    // The base class takes in the new font first; the widths and row height are multiples of em(),
    // so they are then worked out afresh.
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitToRows();
}

} // namespace corvane::ui
