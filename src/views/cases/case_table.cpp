/*
 * Shows cases as a table that gives up columns as its window narrows. The model translates a row
 * into a position in the case list and answers with texts, tone and mark; the delegate paints from
 * those roles; the view measures the texts, decides which columns stay and fits them. Delegate and
 * view are tied through the case number column: once the view hides it, the delegate writes the
 * number as a third line under the customer, and the rows are made taller for it. Widths measured
 * in the view have to follow what the delegate and the badge and name painters draw, so change
 * them together.
 */
#include "views/cases/case_table.h"

#include "model/utf8.h"
#include "model/vocabulary.h"
#include "views/kit/elements.h"
#include "views/kit/theme.h"

#include <QHeaderView>
#include <QPainter>

namespace corvane::ui {

// The headings stand in the order of the column names used in data() and columnWidths().
CaseTableModel::CaseTableModel(QObject *parent)
    : ShownRowsModel({QStringLiteral("案號"), QStringLiteral("客戶／案名"), QStringLiteral("階段"),
                      QStringLiteral("負責人"), QStringLiteral("下一步"), QStringLiteral("更新")},
                     parent)
{
    setRightAligned(Updated);
}

// A case keeps its number while its position may shift when the list changes. No list, or a
// position past its end, gives an empty key.
QString CaseTableModel::rowKey(size_t position) const
{
    return m_cases && position < m_cases->size() ? qs((*m_cases)[position].record->id) : QString();
}

// Keeps pointers, not copies: the list, the index and the settings must outlive their use here,
// and rows must be set again when the list changes. The three are replaced inside the callback, so
// that showRows() decides when the old ones give way to the new. The callback captures by
// reference and is good only during this call.
void CaseTableModel::setRows(const std::vector<CaseEntry> *cases, const CaseIndex *index,
                             const Settings *settings, std::vector<size_t> shown)
{
    showRows(std::move(shown), [&] {
        m_cases = cases;
        m_index = index;
        m_settings = settings;
    });
}

// Takes in each status of the vocabulary, also those that no row has at present, under the names
// from the settings.
QStringList CaseTableModel::stageLabels() const
{
    QStringList labels;
    for (const Label &status : caseStatuses())
        labels << qs(statusLabel(status.key, m_settings));
    return labels;
}

QVariant CaseTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_cases)
        return {};
    const size_t position = positionOf(index);
    // The position is not checked against the list here, so rows from a longer, earlier list must
    // be gone before the view asks again.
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
    // This role and the three after it ignore the column, so the delegate, the tooltip and a click
    // can ask on whichever cell they have.
    case SecondLineRole:
        return r.address.empty() ? qs(r.title) : qs(r.title) + QStringLiteral("｜") + qs(r.address);
    case ToneRole:
        return statusTone(r.status);
    case CaseIdRole:
        return qs(r.id);
    case RecoveredRole:
        return m_index->hasRecovered(position);
    case Qt::ToolTipRole:
        // An empty next action shows a dash in its cell but gets no tooltip.
        if (index.column() == Next && !r.nextAction.empty())
            return qs(r.nextAction);
        // Both lines whole, however narrow the column draws them.
        if (index.column() == CustomerTitle)
            return m_index->customerName(position) + u'\n' + data(index, SecondLineRole).toString()
                   + (m_index->hasRecovered(position) ? u'\n' + recoveredMarkTip() : QString());
        break;
    case Qt::AccessibleTextRole:
        // Begins with the case number, which is thus still read out when its own column is hidden.
        if (index.column() == CustomerTitle)
            return qs(r.id) + QStringLiteral(" 客戶／案名：") + m_index->customerName(position) + QStringLiteral("，")
                   + data(index, SecondLineRole).toString()
                   + (m_index->hasRecovered(position) ? QStringLiteral("，上次未儲存的變更已找回") : QString());
        break;
    case Qt::TextAlignmentRole:
        return alignment(index.column());
    default:
        break;
    }
    return {};
}

CaseRowDelegate::CaseRowDelegate(CaseTableView *view) : QStyledItemDelegate(view), m_view(view)
{
}

void CaseRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Cells share one painter: without save and restore, the font and pen set here would carry
    // over into the next cell.
    painter->save();
    paintRowFrame(painter, option, index, m_view);

    const QRect area = option.rect.adjusted(em(kCellPadding), 0, -em(kCellPadding), 0);
    switch (index.column()) {
    case CaseTableModel::CustomerTitle: {
        // Follows the column's state rather than measuring the window again, so it cannot disagree
        // with fitToWindow().
        const bool narrow = m_view->isColumnHidden(CaseTableModel::Number);
        const int lines = narrow ? 3 : 2;
        const int lineHeight = option.fontMetrics.height();
        // Centres the block of lines: three lines of 20 pixels in a row of 68 start (68 - 60) / 2
        // = 4 pixels down. The smaller texts also get a full line height, which keeps the sum
        // simple.
        int top = area.top() + (area.height() - lines * lineHeight) / 2;
        auto line = [&](const QFont &font, Color tone, const QString &text) {
            painter->setFont(font);
            painter->setPen(color(tone));
            painter->drawText(QRect(area.left(), top, area.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetrics(font).elidedText(text, Qt::ElideRight, area.width()));
            top += lineHeight;
        };
        paintNameLine(painter, QRect(area.left(), top, area.width(), lineHeight), scaledFont(option.font, 1, true),
                      color(Color::Text), index.data().toString(),
                      index.data(CaseTableModel::RecoveredRole).toBool());
        // paintNameLine() does not move `top`, unlike the lambda, so the step is made here.
        top += lineHeight;
        line(scaledFont(option.font, 0.8), Color::Muted, index.data(CaseTableModel::SecondLineRole).toString());
        if (narrow)
            line(scaledFont(option.font, 0.7), Color::Muted, index.data(CaseTableModel::CaseIdRole).toString());
        break;
    }
    case CaseTableModel::Stage:
        paintBadge(painter, area, index.data().toString(), index.data(CaseTableModel::ToneRole).toString());
        break;
    default: {
        const int column = index.column();
        const QFont font = column == CaseTableModel::Number    ? scaledFont(option.font, 0.8, false, true)
                           : column == CaseTableModel::Updated ? scaledFont(option.font, 0.8)
                                                               : scaledFont(option.font, 0.875);
        painter->setFont(font);
        painter->setPen(color(column == CaseTableModel::Updated ? Color::Muted : Color::Label));
        const auto alignment = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
        painter->drawText(area, alignment,
                          QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, area.width()));
        break;
    }
    }
    painter->restore();
}

CaseTableView::CaseTableView(QWidget *parent) : DataTableView(parent)
{
    setObjectName(QStringLiteral("caseTable"));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("案件清單"));
    // Row heights come from the default section size that fitToWindow() sets, not from the
    // contents.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setItemDelegate(new CaseRowDelegate(this));
    connect(this, &DataTableView::rowActivated, this, [this](const QModelIndex &index) {
        emit caseChosen(index.data(CaseTableModel::CaseIdRole).toString());
    });
}

// Returns one entry per column, in column order, because fitToWindow() takes entry c for column c.
// Number and date are measured on a sample text instead of on each row; a longer number would be
// elided when painted.
std::vector<ColumnWidth> CaseTableView::columnWidths() const
{
    const int padding = 2 * em(kCellPadding) + 2; // what the delegate leaves at each side
    const QFontMetrics mono(scaledFont(font(), 0.8, false, true));
    const QFont smallFont = scaledFont(font(), 0.8);
    const QFontMetrics small(smallFont);
    const int number = mono.horizontalAdvance(QStringLiteral("CVC-20260910-0000")) + padding;
    const int date = small.horizontalAdvance(QStringLiteral("2026/09/10")) + padding;
    // The widest badge shown, as paintBadge draws it.
    QFont badgeFont = scaledFont(font(), 0.75);
    badgeFont.setWeight(QFont::DemiBold);
    const int stage = longestText(CaseTableModel::Stage, badgeFont) + 2 * em(0.5) + padding;
    // Two lines: the name (and the mark of recovered typing) over title and address.
    QFont markFont = scaledFont(font(), 0.75);
    markFont.setWeight(QFont::DemiBold);
    // The same sum as in paintNameLine(): text, half an em at each side and the gap before the
    // mark. If one changes, the other must too, or names are cut although the column seemed wide
    // enough.
    const int mark = QFontMetrics(markFont).horizontalAdvance(recoveredMark()) + 2 * em(0.5) + em(0.4);
    const QFont nameFont = scaledFont(font(), 1, true);
    const QFontMetrics names(nameFont);
    TextWidths nameWidth = textWidths(nameFont);
    TextWidths smallWidth = textWidths(smallFont);
    int title = 0;
    for (int row = 0; row < model()->rowCount(); ++row) {
        const QModelIndex index = model()->index(row, CaseTableModel::CustomerTitle);
        // The wider of the two lines counts: a name of 80 with a mark of 60 makes 140, so a second
        // line of 200 decides and the row needs 200 plus padding.
        title = std::max({title, nameWidth(index.data().toString())
                                     + (index.data(CaseTableModel::RecoveredRole).toBool() ? mark : 0),
                          smallWidth(index.data(CaseTableModel::SecondLineRole).toString())});
    }
    ColumnWidth customerTitle = textColumn(CaseTableModel::CustomerTitle, nameFont, em(14));
    // The whole width must cover both lines and the mark, and the preferred width must not fall
    // below it, so they are raised in this order. The minimum is set apart from both and lets the
    // column shrink to 6 em.
    customerTitle.whole = std::max(customerTitle.whole, title + padding);
    customerTitle.preferred = std::max(customerTitle.preferred, customerTitle.whole);
    customerTitle.minimum = em(6);
    customerTitle.stretch = 3;
    ColumnWidth assignee = textColumn(CaseTableModel::Assignee, scaledFont(font(), 0.875), em(5.5));
    assignee.stretch = 1;
    ColumnWidth next = textColumn(CaseTableModel::Next, scaledFont(font(), 0.875), em(10));
    next.minimum = em(5);
    next.stretch = 2;
    return {
        wholeColumn(CaseTableModel::Number, number), // never cut while there is room
        customerTitle,
        wholeColumn(CaseTableModel::Stage, stage),
        assignee,
        next, // its whole text is the tooltip
        wholeColumn(CaseTableModel::Updated, date),
    };
}

// Decides afresh on each call which columns show, so that those hidden earlier come back once
// there is room. The width of the window sets the first choice: at 700 only the next action goes,
// at 600 just customer and stage remain. The row height, the check against the viewport and the
// final fit build on that choice.
void CaseTableView::fitToWindow()
{
    const int width = window()->width();
    setColumnHidden(CaseTableModel::Number, width < 640);
    setColumnHidden(CaseTableModel::Assignee, width < 640);
    setColumnHidden(CaseTableModel::Updated, width < 640);
    setColumnHidden(CaseTableModel::Next, width < 768);
    // Every row is set again on a new height: only when it changes, not at every pixel.
    if (const int rowHeight = em(width < 640 ? 4.4 : 3.4); verticalHeader()->defaultSectionSize() != rowHeight)
        verticalHeader()->setDefaultSectionSize(rowHeight);
    const std::vector<ColumnWidth> &widths = measuredWidths();
    // Counted anew at each call, so a column hidden in the loop below no longer adds to the sum.
    const auto minimumOfShown = [&] {
        int sum = 0;
        for (size_t c = 0; c < widths.size(); ++c)
            if (!isColumnHidden(static_cast<int>(c)))
                sum += widths[c].minimum;
        return sum;
    };
    // The next action goes before the assignee, and only as far as needed. With minimums of 130,
    // 84, 80, 77, 70 and 90 the sum is 531; in a viewport of 480, hiding the next action leaves
    // 461, and the assignee stays.
    for (int column : {CaseTableModel::Next, CaseTableModel::Assignee})
        if (minimumOfShown() > viewport()->width())
            setColumnHidden(column, true);
    // Last, because it has to share out the width among the columns that are left.
    fitColumns();
}

void CaseTableView::resizeEvent(QResizeEvent *event)
{
    // The base class handles the new size first; the fit then reads the viewport's width.
    DataTableView::resizeEvent(event);
    fitToWindow();
}

void CaseTableView::changeEvent(QEvent *event)
{
    DataTableView::changeEvent(event);
    // The column widths are measured in the view's font, so a new font needs a new fit even at the
    // same size.
    if (event->type() == QEvent::FontChange)
        fitToWindow();
}

} // namespace corvane::ui
