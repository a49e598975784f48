#include "views/cases/case_table.h"

#include "model/utf8.h"
#include "model/vocabulary.h"
#include "views/shell/elements.h"
#include "views/shell/theme.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>

namespace corvane::ui {

void CaseTableModel::setRows(const std::vector<CaseEntry> *cases, const CaseIndex *index,
                             const Settings *settings, std::vector<size_t> shown)
{
    beginResetModel();
    m_cases = cases;
    m_index = index;
    m_settings = settings;
    m_shown = std::move(shown);
    endResetModel();
}

int CaseTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

int CaseTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CaseTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    static const char *titles[] = {"案號", "客戶／案名", "階段", "負責人", "下一步", "更新"};
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(titles[section]);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(section == Updated ? Qt::AlignRight | Qt::AlignVCenter
                                                      : Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

QVariant CaseTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_cases)
        return {};
    const size_t position = m_shown[static_cast<size_t>(index.row())];
    const CaseRecord &r = (*m_cases)[position].record;
    auto orDash = [](const std::string &text) { return text.empty() ? QStringLiteral("—") : qs(text); };
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Number: return qs(r.id);
        case CustomerTitle: return m_index->customerName(position);
        case Stage: return qs(statusLabel(r.status, m_settings));
        case Assignee: return orDash(r.assignedTo);
        case Next: return orDash(r.nextAction);
        case Updated: return formatDisplayDate(qs(r.updatedAt));
        }
        break;
    case SecondLineRole:
        return r.address.empty() ? qs(r.title) : qs(r.title) + QStringLiteral("｜") + qs(r.address);
    case ToneRole:
        return statusTone(r.status);
    case CaseIdRole:
        return qs(r.id);
    case Qt::ToolTipRole:
        if (index.column() == Next && !r.nextAction.empty())
            return qs(r.nextAction);
        break;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(index.column() == Updated ? Qt::AlignRight | Qt::AlignVCenter
                                                             : Qt::AlignLeft | Qt::AlignVCenter);
    default:
        break;
    }
    return {};
}

CaseRowDelegate::CaseRowDelegate(QTableView *view) : QStyledItemDelegate(view), m_view(view)
{
}

void CaseRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    const auto *table = static_cast<const CaseTableView *>(m_view);
    if (index.row() == table->hoveredRow())
        painter->fillRect(option.rect, QColor(0xEF, 0xF6, 0xFF));
    painter->setPen(QColor(0xE5, 0xE7, 0xEB));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());

    const QRect area = option.rect.adjusted(em(0.75), 0, -em(0.75), 0);
    QFont font = option.font;
    switch (index.column()) {
    case CaseTableModel::CustomerTitle: {
        const bool narrow = m_view->isColumnHidden(CaseTableModel::Number);
        const int lines = narrow ? 3 : 2;
        const int lineHeight = option.fontMetrics.height();
        int top = area.top() + (area.height() - lines * lineHeight) / 2;
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(QColor(0x11, 0x18, 0x27));
        const QString name = index.data().toString();
        painter->drawText(QRect(area.left(), top, area.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(font).elidedText(name, Qt::ElideRight, area.width()));
        top += lineHeight;
        font.setBold(false);
        font.setPixelSize(em(0.8));
        painter->setFont(font);
        painter->setPen(QColor(0x6B, 0x72, 0x80));
        painter->drawText(QRect(area.left(), top, area.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(font).elidedText(index.data(CaseTableModel::SecondLineRole).toString(),
                                                        Qt::ElideRight, area.width()));
        if (narrow) {
            top += lineHeight;
            font.setPixelSize(em(0.7));
            painter->setFont(font);
            painter->drawText(QRect(area.left(), top, area.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                              index.data(CaseTableModel::CaseIdRole).toString());
        }
        break;
    }
    case CaseTableModel::Stage:
        paintBadge(painter, area, index.data().toString(), index.data(CaseTableModel::ToneRole).toString());
        break;
    default: {
        if (index.column() == CaseTableModel::Number) {
            font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Consolas"), QStringLiteral("monospace")});
            font.setPixelSize(em(0.8));
        } else {
            font.setPixelSize(em(0.875));
        }
        if (index.column() == CaseTableModel::Updated)
            font.setPixelSize(em(0.8));
        painter->setFont(font);
        painter->setPen(index.column() == CaseTableModel::Updated ? QColor(0x6B, 0x72, 0x80) : QColor(0x37, 0x41, 0x51));
        const auto alignment = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
        painter->drawText(area, alignment,
                          QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, area.width()));
        break;
    }
    }
    painter->restore();
}

CaseTableView::CaseTableView(QWidget *parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("caseTable"));
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setFocusPolicy(Qt::NoFocus);
    setWordWrap(false);
    setCursor(Qt::PointingHandCursor);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(em(3.4));
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setProperty("role", "dataTable"); // the look is the style sheet's
    setItemDelegate(new CaseRowDelegate(this));
    connect(this, &QTableView::clicked, this, [this](const QModelIndex &index) {
        emit caseChosen(index.data(CaseTableModel::CaseIdRole).toString());
    });
}

void CaseTableView::fitColumns()
{
    const int width = viewport()->width();
    // Below 640 px the number, assignee and date go; below 768 px the next step too.
    setColumnHidden(CaseTableModel::Number, width < 640);
    setColumnHidden(CaseTableModel::Assignee, width < 640);
    setColumnHidden(CaseTableModel::Updated, width < 640);
    setColumnHidden(CaseTableModel::Next, width < 768);
    verticalHeader()->setDefaultSectionSize(em(width < 640 ? 4.4 : 3.4));
    const int fixed[] = {em(10.5), 0, em(7), em(5.5), em(10), em(6)};
    int used = 0;
    for (int c = 0; c < CaseTableModel::ColumnCount; ++c)
        if (c != CaseTableModel::CustomerTitle && !isColumnHidden(c)) {
            setColumnWidth(c, fixed[c]);
            used += fixed[c];
        }
    setColumnWidth(CaseTableModel::CustomerTitle, std::max(em(10), width - used));
}

void CaseTableView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    fitColumns();
}

void CaseTableView::mouseMoveEvent(QMouseEvent *event)
{
    const int row = rowAt(event->position().toPoint().y());
    if (row != m_hovered) {
        m_hovered = row;
        viewport()->update();
    }
    QTableView::mouseMoveEvent(event);
}

void CaseTableView::leaveEvent(QEvent *event)
{
    m_hovered = -1;
    viewport()->update();
    QTableView::leaveEvent(event);
}

} // namespace corvane::ui
