#include "views/cases/case_board.h"

#include "model/utf8.h"
#include "views/shell/elements.h"
#include "views/shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QVBoxLayout>

namespace corvane::ui {

CardModel::CardModel(const std::vector<CaseEntry> *cases, const CaseIndex *index, std::vector<size_t> rows,
                     QObject *parent)
    : QAbstractListModel(parent), m_cases(cases), m_index(index), m_rows(std::move(rows))
{
}

int CardModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant CardModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const size_t position = m_rows[static_cast<size_t>(index.row())];
    const CaseRecord &r = (*m_cases)[position].record;
    switch (role) {
    case Qt::DisplayRole: return m_index->customerName(position);
    case TitleRole: return qs(r.title);
    case CaseIdRole: return qs(r.id);
    case NextActionRole: return qs(r.nextAction);
    case Qt::ToolTipRole: return r.nextAction.empty() ? QVariant() : QVariant(qs(r.nextAction));
    default: return {};
    }
}

namespace {

int cardPadding() { return em(0.6); }

QFont sized(QFont font, double factor, bool bold = false)
{
    font.setPixelSize(em(factor));
    font.setBold(bold);
    return font;
}

} // namespace

QSize CardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QFontMetrics name(sized(option.font, 0.9, true));
    const QFontMetrics small(sized(option.font, 0.8));
    const QFontMetrics tiny(sized(option.font, 0.7));
    int height = 2 * cardPadding() + name.height() + small.height() + tiny.height();
    if (!index.data(CardModel::NextActionRole).toString().isEmpty())
        height += small.height() + em(0.8);
    // As wide as the column; the gap under the card belongs to the item.
    const auto *list = qobject_cast<const QListView *>(parent());
    return {list ? list->viewport()->width() : option.rect.width(), height + em(0.5)};
}

void CardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = option.rect.adjusted(1, 1, -1, -em(0.5));
    const bool hover = option.state & QStyle::State_MouseOver;
    painter->setPen(QColor(hover ? 0x93 : 0xE5, hover ? 0xC5 : 0xE7, hover ? 0xFD : 0xEB));
    painter->setBrush(Qt::white);
    painter->drawRoundedRect(card, em(0.5), em(0.5));

    const int p = cardPadding();
    const QRect inner = card.adjusted(p, p, -p, -p);
    int top = inner.top();
    auto line = [&](const QFont &font, const QColor &colour, const QString &text) {
        const QFontMetrics metrics(font);
        painter->setFont(font);
        painter->setPen(colour);
        painter->drawText(QRect(inner.left(), top, inner.width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(text, Qt::ElideRight, inner.width()));
        top += metrics.height();
    };
    line(sized(option.font, 0.9, true), QColor(0x11, 0x18, 0x27), index.data().toString());
    line(sized(option.font, 0.8), QColor(0x6B, 0x72, 0x80), index.data(CardModel::TitleRole).toString());
    QFont mono = sized(option.font, 0.7);
    mono.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Consolas"), QStringLiteral("monospace")});
    line(mono, QColor(0x9C, 0xA3, 0xAF), index.data(CardModel::CaseIdRole).toString());

    const QString next = index.data(CardModel::NextActionRole).toString();
    if (!next.isEmpty()) {
        const QFont font = sized(option.font, 0.8);
        const QFontMetrics metrics(font);
        const QRect box(inner.left(), top + em(0.4), inner.width(), metrics.height() + em(0.4));
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0xFF, 0xFB, 0xEB));
        painter->drawRoundedRect(box, em(0.3), em(0.3));
        painter->setFont(font);
        painter->setPen(QColor(0x92, 0x40, 0x0E));
        painter->drawText(box.adjusted(em(0.4), 0, -em(0.4), 0), Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(next, Qt::ElideRight, box.width() - em(0.8)));
    }
    painter->restore();
}

CaseBoard::CaseBoard(QWidget *parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("caseBoard"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_row = new QWidget(this);
    m_layout = new QHBoxLayout(m_row);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(em(0.75));
    setWidget(m_row);
}

void CaseBoard::setColumns(const std::vector<CaseEntry> *cases, const CaseIndex *index,
                           std::vector<BoardColumn> columns)
{
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_columns = std::move(columns);
    for (const BoardColumn &column : m_columns) {
        auto *box = new QFrame(m_row);
        box->setObjectName(QStringLiteral("column-") + qs(column.status));
        box->setMinimumWidth(em(11));
        box->setStyleSheet(QStringLiteral("QFrame#%1 { background: #F3F4F6; border-radius: %2px; }")
                               .arg(box->objectName()).arg(em(0.75)));
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(em(0.5), em(0.6), em(0.5), em(0.5));
        layout->setSpacing(em(0.5));
        auto *header = new QHBoxLayout();
        auto *label = makeLabel(column.label, nullptr, box);
        label->setStyleSheet(QStringLiteral("font-weight: 700; font-size: %1px;").arg(em(0.875)));
        header->addWidget(label, 1);
        auto *count = makeLabel(QString::number(column.cases.size()), "muted", box);
        count->setObjectName(QStringLiteral("count"));
        header->addWidget(count);
        layout->addLayout(header);

        auto *list = new QListView(box);
        list->setObjectName(QStringLiteral("cards"));
        list->setFrameShape(QFrame::NoFrame);
        list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
        list->setMouseTracking(true);
        list->setSelectionMode(QAbstractItemView::NoSelection);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setCursor(Qt::PointingHandCursor);
        list->setFocusPolicy(Qt::NoFocus);
        list->setItemDelegate(new CardDelegate(list));
        list->setResizeMode(QListView::Adjust);
        list->setModel(new CardModel(cases, index, column.cases, list));
        connect(list, &QListView::clicked, this, [this](const QModelIndex &i) {
            emit caseChosen(i.data(CardModel::CaseIdRole).toString());
        });
        layout->addWidget(list, 1);
        m_layout->addWidget(box, 1);
    }
}

QStringList CaseBoard::columnHeaders() const
{
    QStringList headers;
    for (const BoardColumn &column : m_columns)
        headers << column.label + u' ' + QString::number(column.cases.size());
    return headers;
}

} // namespace corvane::ui
