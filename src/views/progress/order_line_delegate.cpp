// How a factory order line's cells are drawn and edited: two fields in one cell, marks
// that tick with one click, the library choice.
#include "views/progress/order_lines.h"

#include "catalog/catalog.h"
#include "model/industry.h"
#include "model/json.h"
#include "model/utf8.h"
#include "model/vocabulary.h"
#include "views/kit/elements.h"
#include "views/kit/input_guards.h"
#include "views/kit/number_field.h"
#include "views/kit/theme.h"

#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

// Splits a cell into field boxes. One part is a box of fixed height centred in the cell; otherwise
// the height is halved, so parts is 1 or 2: an inner height of 60 with a gap of 4 gives two boxes
// of 28, the second 32 down. The insets and the gap match the margins and spacing in createEditor,
// so fields stay in place when editing starts.
QRect fieldRect(const QRect &cell, int part, int parts)
{
    const QRect inner = cell.adjusted(em(0.35), em(0.3), -em(0.35), -em(0.3));
    if (parts == 1)
        return QRect(inner.left(), inner.center().y() - em(1.15), inner.width(), em(2.3));
    const int gap = em(0.2);
    const int h = (inner.height() - gap) / 2;
    return QRect(inner.left(), inner.top() + part * (h + gap), inner.width(), h);
}

// Draws a field much as an editor would look, without making a widget. Empty values show the
// placeholder in a fainter colour, and text that is too long ends in an ellipsis. Insetting by
// half a pixel keeps the antialiased border sharp and inside the rectangle. The painter's state is
// saved, so the caller's font and pen survive.
void paintField(QPainter *painter, const QRect &rect, const QString &value, const QString &placeholder,
                const QFont &font, bool editable)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (editable) {
        painter->setPen(color(Color::Border));
        painter->setBrush(color(Color::Surface));
        painter->drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), em(0.3), em(0.3));
    }
    painter->setFont(font);
    const bool empty = value.isEmpty();
    painter->setPen(color(empty ? Color::Faint : Color::Text));
    const QRect textRect = rect.adjusted(em(0.4), 0, -em(0.4), 0);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(font).elidedText(empty ? placeholder : value, Qt::ElideRight, textRect.width()));
    painter->restore();
}

// The box is just a place to draw: editorEvent takes a click anywhere in the cell.
QRect checkRect(const QRect &cell)
{
    const int size = em(1.05);
    return QRect(cell.left() + em(0.5), cell.center().y() - size / 2, size, size);
}

} // namespace

OrderLineDelegate::OrderLineDelegate(QTableView *view) : QStyledItemDelegate(view), m_view(view)
{
}

// Paints from the model's roles, without widgets. The cast has no check, so the view must show an
// OrderLinesModel directly and not through a proxy. Order matters: background and divider first,
// then the column's content, the focus ring on top.
void OrderLineDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = static_cast<const OrderLinesModel *>(index.model());
    const auto column = model->columnAt(index.column());
    painter->save();
    if (m_view->hasFocus() && m_view->currentIndex() == index)
        painter->fillRect(option.rect, color(Color::PaleBlue));
    painter->setPen(color(Color::Divider));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    const QFont small = scaledFont(option.font, 0.875);
    switch (column) {
    case OrderLinesModel::Window:
        painter->setFont(scaledFont(option.font, 0.8, false, true));
        painter->setPen(color(Color::Muted));
        painter->drawText(option.rect.adjusted(em(0.6), 0, -em(0.3), 0), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data().toString());
        break;
    case OrderLinesModel::Item: {
        // A type label makes this a line whose name is shown as plain text under a badge; without
        // one the name is drawn as a field.
        const QString badge = index.data(OrderLinesModel::TypeLabelRole).toString();
        if (!badge.isEmpty()) {
            const QRect area = option.rect.adjusted(em(0.5), 0, -em(0.3), 0);
            paintBadge(painter, QRect(area.left(), area.top(), area.width(), area.height() / 2 + em(0.4)), badge,
                       QStringLiteral("gray"));
            painter->setFont(scaledFont(option.font, 0.8));
            painter->setPen(color(Color::Muted));
            painter->drawText(QRect(area.left(), area.center().y(), area.width(), area.height() / 2),
                              Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetrics(painter->font()).elidedText(index.data().toString(), Qt::ElideRight, area.width()));
        } else {
            paintField(painter, fieldRect(option.rect, 0, 1), index.data().toString(),
                       index.data(OrderLinesModel::FirstPlaceholderRole).toString(), small, true);
        }
        break;
    }
    case OrderLinesModel::LibrarySpec: {
        // The linked entry's text alone; the whole list of choices is built only for the editor.
        QString chosen = index.data(Qt::ToolTipRole).toString();
        if (chosen.isEmpty())
            chosen = QStringLiteral("手動填寫／待補");
        // Looks like the closed choice box that createEditor puts in the same place; the arrow is
        // part of the text.
        paintField(painter, fieldRect(option.rect, 0, 2), chosen + QStringLiteral(" ▾"), QString(), small, true);
        paintField(painter, fieldRect(option.rect, 1, 2), index.data().toString(),
                   index.data(OrderLinesModel::FirstPlaceholderRole).toString(), small, true);
        break;
    }
    case OrderLinesModel::CodeColor:
    case OrderLinesModel::QuantityUnit:
        paintField(painter, fieldRect(option.rect, 0, 2), index.data().toString(),
                   index.data(OrderLinesModel::FirstPlaceholderRole).toString(), small, true);
        paintField(painter, fieldRect(option.rect, 1, 2), index.data(OrderLinesModel::SecondRole).toString(),
                   index.data(OrderLinesModel::SecondPlaceholderRole).toString(), small, true);
        break;
    case OrderLinesModel::Ordered:
    case OrderLinesModel::Received: {
        const QRect box = checkRect(option.rect);
        QStyleOptionButton check;
        check.rect = box;
        // Any check state other than Checked is drawn as off, the same test editorEvent uses
        // before it flips the mark.
        check.state = QStyle::State_Enabled
                      | (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        m_view->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, painter, m_view);
        painter->setFont(scaledFont(option.font, 0.75));
        painter->setPen(color(Color::Muted));
        painter->drawText(option.rect.adjusted(box.right() - option.rect.left() + em(0.4), 0, 0, 0),
                          Qt::AlignLeft | Qt::AlignVCenter, index.data(OrderLinesModel::StampRole).toString());
        break;
    }
    case OrderLinesModel::Delete: {
        QFont font = small;
        font.setWeight(QFont::DemiBold);
        painter->setFont(font);
        painter->setPen(color(Color::RedButton));
        painter->drawText(option.rect, Qt::AlignCenter, index.data().toString());
        break;
    }
    default:
        paintField(painter, fieldRect(option.rect, 0, 1), index.data().toString(),
                   index.data(OrderLinesModel::FirstPlaceholderRole).toString(), small, true);
    }
    // Drawn last, over the content, and left out while an editor covers the cell.
    if (m_view->hasFocus() && m_view->currentIndex() == index && !m_view->isPersistentEditorOpen(index))
        paintFocusRing(painter, option.rect.adjusted(1, 1, -1, -1));
    painter->restore();
}

namespace {

// Qt::UserRole on the same items holds the entry's id, so the search texts take the next one.
constexpr int kSearchTextsRole = Qt::UserRole + 1;

// The choices a typed text finds, by the library screen's own rule; 手動填寫 only while
// nothing is typed.
class LibraryChoiceFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    // Normalises the text once here rather than for each row, then has the rows tested again.
    void setSearch(const QString &text)
    {
        m_search = normalizedSearch(text);
        invalidateFilter();
    }

protected:
    // Compares with the texts stored for searching, not with the label on show, so an entry can
    // match by words its label lacks.
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        if (m_search.isEmpty())
            return true;
        const QModelIndex at = sourceModel()->index(row, 0, parent);
        return librarySearchMatches(at.data(kSearchTextsRole).toStringList(), m_search);
    }

private:
    QString m_search;
};

QLineEdit *lineEdit(QWidget *parent, const QString &placeholder, const QString &accessibleName)
{
    auto *edit = new QLineEdit(parent);
    edit->setPlaceholderText(placeholder);
    edit->setAccessibleName(accessibleName);
    edit->setFrame(true);
    return edit;
}

} // namespace

// Builds a box with the fields as direct children, in the order they are shown. setEditorData and
// setModelData find them again by that order and look at direct children only, so the line edit
// inside the combo box is not mistaken for a field. A field wrapped in another widget, or added in
// another order, would be missed or read into the wrong place.
QWidget *OrderLineDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const auto *model = static_cast<const OrderLinesModel *>(index.model());
    const auto column = model->columnAt(index.column());
    const QString header = model->headerData(index.column(), Qt::Horizontal, Qt::DisplayRole).toString();
    const QString first = index.data(OrderLinesModel::FirstPlaceholderRole).toString();
    const QString second = index.data(OrderLinesModel::SecondPlaceholderRole).toString();
    // A screen reader hears which line a field belongs to: "W01 品號".
    const QString row = index.siblingAtColumn(0).data(Qt::DisplayRole).toString() + u' ';
    auto *box = new QWidget(parent);
    // Hides the painted fields below, which would show through between the real ones.
    box->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(em(0.35), em(0.3), em(0.35), em(0.3));
    layout->setSpacing(em(0.2));
    switch (column) {
    case OrderLinesModel::LibrarySpec: {
        auto *choice = new QComboBox(box);
        takeWheelOnlyWithFocus(choice);
        choice->setObjectName(QStringLiteral("libraryChoice"));
        choice->setAccessibleName(row + QStringLiteral("資料庫品項"));
        auto *items = new QStandardItemModel(choice);
        // Each choice is a list: 0 the id, 1 the label, 2 whether it may be chosen, 3 the search
        // texts. All four must be there.
        for (const QVariant &c : index.data(OrderLinesModel::LibraryChoicesRole).toList()) {
            const QVariantList parts = c.toList();
            auto *item = new QStandardItem(parts[1].toString());
            item->setData(parts[0], Qt::UserRole);
            item->setData(parts[3], kSearchTextsRole);
            // An inactive entry is only ever shown as the current link; it cannot be chosen.
            if (!parts[2].toBool())
                item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
            items->appendRow(item);
        }
        choice->setModel(items);
        // Typing finds an item by name, code or colour among the ~1,600; the arrow still
        // opens the whole list. What is typed but not chosen changes nothing.
        choice->setEditable(true);
        // Keeps Enter from adding the typed text to the list as a new entry.
        choice->setInsertPolicy(QComboBox::NoInsert);
        choice->lineEdit()->setPlaceholderText(QStringLiteral("輸入名稱、品號或色號搜尋"));
        // The combo box keeps the full list while the completer sees the filtered one, so typing
        // narrows the popup without removing entries from the arrow's list.
        auto *found = new LibraryChoiceFilter(choice);
        found->setSourceModel(items);
        auto *completer = new QCompleter(found, choice);
        // The filter has already picked the rows. The completer's own prefix matching would drop
        // entries found by code or colour.
        completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
        completer->setMaxVisibleItems(10);
        choice->setCompleter(completer);
        // textEdited comes from typing alone, not from setText, so filling in a choice does not
        // reopen the popup. The filter is updated before complete() shows its rows.
        connect(choice->lineEdit(), &QLineEdit::textEdited, choice, [found, completer](const QString &text) {
            found->setSearch(text);
            completer->complete();
        });
        layout->addWidget(choice);
        QLineEdit *spec = lineEdit(box, first, row + QStringLiteral("下單規格"));
        layout->addWidget(spec);
        // A choice applies at once, so the copied order text shows in the field below.
        const QPersistentModelIndex at(index);
        auto *model = const_cast<QAbstractItemModel *>(index.model());
        // activated reports a choice by the user and not setCurrentIndex, so filling the editor
        // writes nothing back. The persistent index follows the line if rows move, and becomes
        // invalid when the line is removed. Reading the text back after setData shows what the
        // model made of the choice.
        connect(choice, &QComboBox::activated, box, [choice, spec, at, model](int row) {
            if (!at.isValid())
                return;
            model->setData(at, choice->itemData(row, Qt::UserRole), OrderLinesModel::LibraryIdRole);
            spec->setText(at.data(Qt::EditRole).toString());
        });
        break;
    }
    case OrderLinesModel::CodeColor:
        layout->addWidget(lineEdit(box, first, row + QStringLiteral("品號")));
        layout->addWidget(lineEdit(box, second, row + QStringLiteral("色號")));
        break;
    case OrderLinesModel::QuantityUnit: {
        QLineEdit *quantity = lineEdit(box, first, row + QStringLiteral("數量"));
        // Read as every number field reads; what does not read is said at once and not stored.
        QObject::connect(quantity, &QLineEdit::textEdited, quantity, [quantity](const QString &text) {
            QString refusal;
            NumberField::read(text, &refusal);
            showFieldRefusal(quantity, refusal);
        });
        layout->addWidget(quantity);
        layout->addWidget(lineEdit(box, second, row + QStringLiteral("單位")));
        break;
    }
    default:
        // Space above and below centres the single field, where the painted one was.
        layout->addStretch(1);
        layout->addWidget(lineEdit(box, first, row + header));
        layout->addStretch(1);
    }
    // The first direct child is the first field, as each case creates it first; it gets the focus
    // given to the box.
    if (QWidget *firstField = box->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).value(0))
        box->setFocusProxy(firstField);
    return box;
}

// Qt also calls this when the model changes under an open editor, for instance after a library
// choice. A field with the focus is therefore skipped, so that text being typed is not
// overwritten.
void OrderLineDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QList<QLineEdit *> edits = editor->findChildren<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
    if (auto *choice = editor->findChild<QComboBox *>()) {
        const QString id = index.data(OrderLinesModel::LibraryIdRole).toString();
        // An id that is not among the choices selects the first row.
        const int at = choice->findData(id, Qt::UserRole);
        choice->setCurrentIndex(at < 0 ? 0 : at);
    }
    if (!edits.isEmpty() && !edits[0]->hasFocus())
        edits[0]->setText(index.data(Qt::EditRole).toString());
    if (edits.size() > 1 && !edits[1]->hasFocus()) {
        const QVariant second = index.data(OrderLinesModel::SecondRole);
        edits[1]->setText(second.isValid() ? second.toString() : index.data(Qt::EditRole).toString());
    }
}

// Writes just the fields that differ from the model, so leaving an editor without changes sets
// nothing. Each field goes out as a setData call of its own: changing both code and colour makes
// two.
void OrderLineDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    const QList<QLineEdit *> edits = editor->findChildren<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
    if (editor->findChild<QComboBox *>()) {
        // The choice has applied itself; the order text is the field below it.
        if (!edits.isEmpty() && edits.last()->text() != index.data(Qt::EditRole).toString())
            model->setData(index, edits.last()->text(), Qt::EditRole);
        return;
    }
    const auto column = static_cast<const OrderLinesModel *>(model)->columnAt(index.column());
    const bool twoFields = column == OrderLinesModel::CodeColor || column == OrderLinesModel::QuantityUnit;
    if (!edits.isEmpty() && edits[0]->text() != index.data(Qt::EditRole).toString())
        model->setData(index, edits[0]->text(), Qt::EditRole);
    if (twoFields && edits.size() > 1 && edits[1]->text() != index.data(OrderLinesModel::SecondRole).toString())
        model->setData(index, edits[1]->text(), OrderLinesModel::SecondRole);
}

// Stops one pixel short, so the divider drawn by paint stays visible.
void OrderLineDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    editor->setGeometry(option.rect.adjusted(0, 0, 0, -1));
}

// Marks change without an editor: releasing the left button inside the cell flips the state, and
// returning true tells the view the event is used up. Other releases in these two columns go on to
// the base class.
bool OrderLineDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    const auto column = static_cast<const OrderLinesModel *>(model)->columnAt(index.column());
    if ((column == OrderLinesModel::Ordered || column == OrderLinesModel::Received)
        && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint())) {
            const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            return true;
        }
    }
    if (column == OrderLinesModel::Delete && event->type() == QEvent::MouseButtonRelease) {
        static_cast<OrderLinesModel *>(model)->removeLine(index.row());
        return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// --- table ---

} // namespace corvane::ui
