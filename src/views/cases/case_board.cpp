/*
 * Shows cases as a board with one column per status, each a list of painted cards. The card models
 * hold positions in the caller's case vector rather than copies, so that vector and its index must
 * stay alive while they are shown. setColumns() is the way in: it refreshes the columns in place
 * when the statuses are the same and rebuilds them otherwise. Clicks and keys in a list travel
 * back through cardChosen to the board's caseChosen signal.
 */
#include "views/cases/case_board.h"

#include "model/utf8.h"
#include "views/kit/elements.h"
#include "views/kit/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace corvane::ui {

// Each row is a position in the case vector, and the index is asked with that same position. Rows
// {4, 0} show the fifth case and then the first.
CardModel::CardModel(const std::vector<CaseEntry> *cases, const CaseIndex *index, std::vector<size_t> rows,
                     QObject *parent)
    : QAbstractListModel(parent), m_cases(cases), m_index(index), m_rows(std::move(rows))
{
}

void CardModel::setRows(const std::vector<CaseEntry> *cases, const CaseIndex *index, std::vector<size_t> rows)
{
    // The three members change inside one reset, because old rows would point at other cases in a
    // new vector. The reset also drops the view's current card.
    beginResetModel();
    m_cases = cases;
    m_index = index;
    m_rows = std::move(rows);
    endResetModel();
}

int CardModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant CardModel::data(const QModelIndex &index, int role) const
{
    // Only validity is tested here. The row is in range because rowCount() reports the size of
    // m_rows.
    if (!index.isValid())
        return {};
    const size_t position = m_rows[static_cast<size_t>(index.row())];
    const CaseRecord &r = (*m_cases)[position].record;
    switch (role) {
    case Qt::DisplayRole: return m_index->customerName(position);
    case TitleRole: return qs(r.title);
    case CaseIdRole: return qs(r.id);
    case NextActionRole: return qs(r.nextAction);
    case RecoveredRole: return m_index->hasRecovered(position);
    case Qt::ToolTipRole: {
        // Holds the recovered mark, the next action, both on separate lines, or nothing, in which
        // case no tooltip appears.
        QStringList tip;
        if (m_index->hasRecovered(position))
            tip << recoveredMarkTip();
        if (!r.nextAction.empty())
            tip << qs(r.nextAction);
        return tip.isEmpty() ? QVariant() : QVariant(tip.join(u'\n'));
    }
    default: return {};
    }
}

namespace {

int cardPadding() { return em(0.6); }

} // namespace

const CardDelegate::Fonts &CardDelegate::fonts(const QFont &base) const
{
    // sizeHint() and paint() ask for the fonts for each card, so they are kept until the base font
    // or the em size changes. The returned reference holds only until the next rebuild.
    if (!m_fonts || m_fonts->base != base || m_fonts->em != em(1)) {
        Fonts f;
        f.base = base;
        f.em = em(1);
        f.name = scaledFont(base, 0.9, true);
        f.title = scaledFont(base, 0.8);
        f.number = scaledFont(base, 0.7, false, true);
        f.next = f.title;
        f.nameHeight = QFontMetrics(f.name).height();
        f.titleHeight = QFontMetrics(f.title).height();
        f.numberHeight = QFontMetrics(scaledFont(base, 0.7)).height();
        f.nextHeight = f.titleHeight;
        m_fonts = std::move(f);
    }
    return *m_fonts;
}

QSize CardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Fonts &f = fonts(option.font);
    // These sums must match what paint() draws. With em(1) at 20 and lines of 24, 21 and 18 the
    // card takes 2 * 12 + 63 = 87, and the gap below adds 10, making 97.
    int height = 2 * cardPadding() + f.nameHeight + f.titleHeight + f.numberHeight;
    // The 0.8 is the 0.4 left above the box plus the 0.4 by which the box is taller than its text,
    // as paint() lays it out.
    if (!index.data(CardModel::NextActionRole).toString().isEmpty())
        height += f.nextHeight + em(0.8);
    // As wide as the column; the gap under the card belongs to the item.
    const auto *list = qobject_cast<const QListView *>(parent());
    // The list is found through parent(), so the delegate must be created as a child of its list,
    // as setColumns() does.
    return {list ? list->viewport()->width() : option.rect.width(), height + em(0.5)};
}

void CardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Fonts &f = fonts(option.font);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The one-pixel inset leaves room for the smoothed border, and the bottom inset is the gap
    // that sizeHint() added.
    const QRect card = option.rect.adjusted(1, 1, -1, -em(0.5));
    const bool hover = option.state & QStyle::State_MouseOver;
    painter->setPen(color(hover ? Color::BlueBorder : Color::Divider));
    painter->setBrush(color(Color::Surface));
    painter->drawRoundedRect(card, em(radius::control), em(radius::control));
    const auto *list = qobject_cast<const QListView *>(parent());
    if (list && list->hasFocus() && list->currentIndex() == index)
        paintFocusRing(painter, card);

    const int p = cardPadding();
    const QRect inner = card.adjusted(p, p, -p, -p);
    int top = inner.top();
    // Draws one shortened line and moves top down by its height, so the order of the calls is the
    // order on the card.
    auto line = [&](const QFont &font, int height, const QColor &colour, const QString &text) {
        painter->setFont(font);
        painter->setPen(colour);
        painter->drawText(QRect(inner.left(), top, inner.width(), height), Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(text, Qt::ElideRight, inner.width()));
        top += height;
    };
    paintNameLine(painter, QRect(inner.left(), top, inner.width(), f.nameHeight), f.name, color(Color::Text),
                  index.data().toString(), index.data(CardModel::RecoveredRole).toBool());
    // paintNameLine() is given its rectangle and does not move top, so that is done here.
    top += f.nameHeight;
    line(f.title, f.titleHeight, color(Color::Muted), index.data(CardModel::TitleRole).toString());
    line(f.number, f.numberHeight, color(Color::Faint), index.data(CardModel::CaseIdRole).toString());

    const QString next = index.data(CardModel::NextActionRole).toString();
    if (!next.isEmpty()) {
        const QRect box(inner.left(), top + em(0.4), inner.width(), f.nextHeight + em(0.4));
        painter->setPen(Qt::NoPen);
        painter->setBrush(color(Color::AmberBg));
        painter->drawRoundedRect(box, em(0.3), em(0.3));
        painter->setFont(f.next);
        painter->setPen(color(Color::AmberText));
        // The text is inset by 0.4 em on both sides, hence the 0.8 em taken off the width it is
        // shortened to.
        painter->drawText(box.adjusted(em(0.4), 0, -em(0.4), 0), Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(next, Qt::ElideRight, box.width() - em(0.8)));
    }
    painter->restore();
}

CardList::CardList(QWidget *parent) : QListView(parent)
{
    setObjectName(QStringLiteral("cards"));
    setProperty("role", "cards");
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    // Nothing is selected; the current index alone marks the card that the keys act on.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Card widths come from the viewport, so the cards are laid out again when it is resized.
    setResizeMode(QListView::Adjust);
    connect(this, &QListView::clicked, this, &CardList::cardChosen);
}

void CardList::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if ((key == Qt::Key_Left || key == Qt::Key_Right) && event->modifiers() == Qt::NoModifier) {
        // The list knows nothing of its neighbours; the board answers this signal in
        // focusColumnBeside().
        emit leaveSideways(key == Qt::Key_Left ? -1 : 1);
        event->accept();
        return;
    }
    // Enter on the number pad arrives with KeypadModifier, so that modifier is accepted too.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && currentIndex().isValid()
        && (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier)) {
        emit cardChosen(currentIndex());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void CardList::focusInEvent(QFocusEvent *event)
{
    QListView::focusInEvent(event);
    // A list that is new or was just reset has no current card. Taking the first gives the ring
    // and the Enter key something to work on.
    if (!currentIndex().isValid() && model() && model()->rowCount() > 0)
        setCurrentIndex(model()->index(0, 0));
    // paint() draws the focus ring only while the list has focus, so gaining or losing it needs a
    // repaint.
    viewport()->update();
}

void CardList::focusOutEvent(QFocusEvent *event)
{
    QListView::focusOutEvent(event);
    viewport()->update();
}

CaseBoard::CaseBoard(QWidget *parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("caseBoard"));
    // Columns stretch to fill a wide board, and it scrolls sideways only when their minimum widths
    // no longer fit.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_row = new QWidget(this);
    m_layout = new QHBoxLayout(m_row);
    m_layout->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(m_layout, 0.75);
    setWidget(m_row);
}

// Walks from the given list by step, -1 for left and 1 for right, and changes nothing when it
// reaches the edge. The position is signed so that a step left of column 0 gives -1 and ends the
// loop.
void CaseBoard::focusColumnBeside(CardList *from, int step)
{
    const auto at = std::find(m_lists.begin(), m_lists.end(), from);
    if (at == m_lists.end())
        return;
    const int row = from->currentIndex().isValid() ? from->currentIndex().row() : 0;
    // The next column that has cards; empty ones are passed over.
    for (auto i = static_cast<long>(at - m_lists.begin()) + step; i >= 0 && i < static_cast<long>(m_lists.size()); i += step) {
        CardList *list = m_lists[static_cast<size_t>(i)];
        const int count = list->model()->rowCount();
        if (count == 0)
            continue;
        list->setFocus(Qt::OtherFocusReason);
        // Keeps the row where possible: from row 5 into a column of 3 cards, min(5, 2) picks the
        // last one. It follows setFocus(), whose handler may have chosen the first card.
        list->setCurrentIndex(list->model()->index(std::min(row, count - 1), 0));
        // The list's parent is the column's box, so the title comes into view along with the
        // cards.
        ensureWidgetVisible(list->parentWidget(), 0, 0);
        return;
    }
}

void CaseBoard::scrollSideways(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    // Takes the stronger axis, so a sideways swipe and an ordinary wheel both work.
    const int steps = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    QScrollBar *bar = horizontalScrollBar();
    // One wheel notch is 120 units and moves three single steps: with a step of 20, 120 * 20 * 3 /
    // 120 = 60. Multiplying first keeps small touchpad movements, as 8 units still give 4.
    bar->setValue(bar->value() - steps * bar->singleStep() * 3 / 120);
    event->accept();
}

void CaseBoard::wheelEvent(QWheelEvent *event)
{
    scrollSideways(event);
}

bool CaseBoard::eventFilter(QObject *watched, QEvent *event)
{
    // Over a card list: Shift turns the wheel sideways; otherwise the list scrolls and
    // only a list with nothing left to scroll passes the wheel on to the board.
    if (event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        // The filter sits on the list's viewport, where wheel events arrive, so the list is the
        // watched object's parent.
        auto *list = qobject_cast<QListView *>(watched->parent());
        const bool listScrolls = list && list->verticalScrollBar()->maximum() > 0;
        if ((wheel->modifiers() & Qt::ShiftModifier) || !listScrolls) {
            scrollSideways(wheel);
            return true;
        }
    }
    // QScrollArea filters events of its own widget as well, so everything else must reach the base
    // class.
    return QScrollArea::eventFilter(watched, event);
}

void CaseBoard::setColumns(const std::vector<CaseEntry> *cases, const CaseIndex *index,
                           std::vector<BoardColumn> columns)
{
    // The same statuses as shown (a keystroke, the same folder): the columns stay and
    // only their cards and counts change.
    const bool sameStatuses = std::equal(columns.begin(), columns.end(), m_columns.begin(), m_columns.end(),
                                         [](const BoardColumn &a, const BoardColumn &b) { return a.status == b.status; });
    // The comparison covers number and order as well as the statuses themselves. Here m_titles,
    // m_counts and m_lists match m_columns index by index.
    if (sameStatuses && !columns.empty()) {
        m_columns = std::move(columns);
        for (size_t i = 0; i < m_columns.size(); ++i) {
            const BoardColumn &column = m_columns[i];
            if (m_titles[i]->text() != column.label) {
                m_titles[i]->setText(column.label);
                m_lists[i]->setAccessibleName(column.label);
            }
            m_counts[i]->setText(QString::number(column.cases.size()));
            // The cast holds because the rebuild below gives each list a CardModel.
            static_cast<CardModel *>(m_lists[i]->model())->setRows(cases, index, column.cases);
            // Set again each time, since a column can lose its last card or gain its first one.
            m_lists[i]->setFocusPolicy(column.cases.empty() ? Qt::NoFocus : Qt::StrongFocus);
        }
        return;
    }
    // takeAt() hands over the layout item, and deleting that does not delete its widget, so both
    // are deleted. The box takes its labels, list, model and delegate with it as children, which
    // is why the pointer vectors are cleared next.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_lists.clear();
    m_titles.clear();
    m_counts.clear();
    m_columns = std::move(columns);
    for (const BoardColumn &column : m_columns) {
        auto *box = new QFrame(m_row);
        box->setObjectName(QStringLiteral("column-") + qs(column.status));
        box->setProperty("role", "boardColumn");
        setEmMinimumWidth(box, 11);
        auto *layout = new QVBoxLayout(box);
        setEmMargins(layout, 0.5, 0.6, 0.5, 0.5);
        setEmSpacing(layout, 0.5);
        auto *header = new QHBoxLayout();
        auto *label = makeLabel(column.label, "columnTitle", box);
        header->addWidget(label, 1);
        auto *count = makeLabel(QString::number(column.cases.size()), "muted", box);
        count->setObjectName(QStringLiteral("count"));
        header->addWidget(count);
        m_titles.push_back(label);
        m_counts.push_back(count);
        layout->addLayout(header);

        auto *list = new CardList(box);
        list->setAccessibleName(column.label);
        list->setItemDelegate(new CardDelegate(list));
        list->setModel(new CardModel(cases, index, column.cases, list));
        list->viewport()->installEventFilter(this);
        // An empty column is no stop for the keyboard: there is nothing to choose.
        if (column.cases.empty())
            list->setFocusPolicy(Qt::NoFocus);
        connect(list, &CardList::cardChosen, this, [this](const QModelIndex &i) {
            // Sends the case id rather than the index, which would lose its meaning at the next
            // reset.
            emit caseChosen(i.data(CardModel::CaseIdRole).toString());
        });
        connect(list, &CardList::leaveSideways, this, [this, list](int step) { focusColumnBeside(list, step); });
        m_lists.push_back(list);
        layout->addWidget(list, 1);
        // Equal stretch gives the columns equal shares of the spare width.
        m_layout->addWidget(box, 1);
    }
}

QStringList CaseBoard::columnHeaders() const
{
    QStringList headers;
    // A column labelled "New" with 3 cases gives "New 3".
    for (const BoardColumn &column : m_columns)
        headers << column.label + u' ' + QString::number(column.cases.size());
    return headers;
}

} // namespace corvane::ui
