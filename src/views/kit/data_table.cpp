/*
 * Keeps a table's rows in step with a changing list and fits its columns to the view.
 * ShownRowsModel::showRows() compares row keys and turns a new list into removals, moves and
 * insertions, or into a reset. DataTableView hears those signals, drops its measured widths and
 * queues one fitColumns(), which wraps titles where needed and has shareWidths() divide the room.
 * Hover, keyboard row and chosen action are state of the view, which the paint functions read, so
 * a change to them must be followed by a repaint. Painting and clicking both place the action
 * buttons with actionRect().
 */
#include "views/kit/data_table.h"

#include "views/kit/theme.h"

#include "views/kit/elements.h"

#include <QHash>
#include <QSet>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QHelpEvent>
#include <QToolTip>

#include <algorithm>
#include <utility>

namespace corvane::ui {

ShownRowsModel::ShownRowsModel(QStringList titles, QObject *parent)
    : QAbstractTableModel(parent), m_titles(std::move(titles))
{
}

// A table has no child rows, so any valid parent answers 0; columnCount() does the same.
int ShownRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

int ShownRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_titles.size());
}

QVariant ShownRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_titles.size())
        return {};
    if (role == Qt::DisplayRole)
        return title(section, m_wrapped);
    // The title whole on hover too: a narrow column cuts it before its values.
    if (role == Qt::ToolTipRole && !m_titles[section].isEmpty())
        return m_titles[section];
    if (role == Qt::TextAlignmentRole)
        return alignment(section);
    return {};
}

// Tries a break at each space and after each "／" and keeps the one with the shortest longest line.
// "ab cd ef" can break at 2 or at 5, both leaving 5 characters; the first wins and gives "ab\ncd
// ef".
QString ShownRowsModel::title(int column, bool wrapped) const
{
    const QString &text = m_titles[column];
    if (!wrapped)
        return text;
    // The break that leaves the shorter longest line.
    int best = -1;
    qsizetype widest = text.size();
    // The bounds leave out a break before the first character and one that would put a single last
    // character on its own line.
    for (int i = 1; i + 1 < text.size(); ++i) {
        const bool space = text[i] == u' ';
        if (!space && text[i - 1] != u'／')
            continue;
        const qsizetype longest = std::max<qsizetype>(i, text.size() - i - (space ? 1 : 0));
        if (longest < widest) {
            widest = longest;
            best = i;
        }
    }
    if (best < 0)
        return text;
    QString broken = text;
    // A space gives way to the line break, while "／" stays and the break is added after it.
    // plainTitle() undoes both, so the two must change together.
    if (broken[best] == u' ')
        broken[best] = u'\n';
    else
        broken.insert(best, u'\n');
    return broken;
}

void ShownRowsModel::setTitlesWrapped(bool on)
{
    if (on == m_wrapped)
        return;
    m_wrapped = on;
    if (!m_titles.isEmpty())
        emit headerDataChanged(Qt::Horizontal, 0, static_cast<int>(m_titles.size()) - 1);
}

// Turns a wrapped title back into one line. The "／" case goes first: otherwise its line break
// would become a space that the title never had.
QString plainTitle(const QAbstractItemModel *model, int column)
{
    QString text = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    text.replace(QStringLiteral("／\n"), QStringLiteral("／"));
    text.replace(u'\n', u' ');
    return text;
}

QVariant ShownRowsModel::alignment(int column) const
{
    return QVariant::fromValue(column == m_rightAligned ? Qt::AlignRight | Qt::AlignVCenter
                                                        : Qt::AlignLeft | Qt::AlignVCenter);
}

// The empty default key makes showRows() reset the model at each call. A model that wants its rows
// followed returns a key that is unique and stays with the row's record.
QString ShownRowsModel::rowKey(size_t) const
{
    return {};
}

// `shown` holds positions in the underlying list, in display order. Rows are matched by key, so a
// view keeps its current cell through a change; a reset would drop it. `reset` is where a caller
// swaps the underlying list, and it must run before rowKey() reads the new positions.
void ShownRowsModel::showRows(std::vector<size_t> shown, const std::function<void()> &reset)
{
    // The lists may already have changed underneath (the store's state is replaced before
    // it says so): the keys of the rows shown so far were kept when they were shown.
    if (reset)
        reset();
    std::vector<QString> keys;
    keys.reserve(shown.size());
    QHash<QString, int> wanted; // key → its row in the new order
    wanted.reserve(static_cast<qsizetype>(shown.size()));
    bool keyed = true;
    for (size_t i = 0; i < shown.size() && keyed; ++i) {
        keys.push_back(rowKey(shown[i]));
        // One empty or repeated key ends the matching for the whole list, since a row could no
        // longer be told from another.
        keyed = !keys.back().isEmpty() && !wanted.contains(keys.back());
        wanted.insert(keys.back(), static_cast<int>(i));
    }
    // Many scattered runs (a search that leaves every other row) cost the view more one
    // by one than showing all again.
    constexpr int kMostRuns = 64;
    int runs = 0;
    if (keyed && !m_keys.empty()) {
        const QSet<QString> before(m_keys.begin(), m_keys.end());
        // A run is counted at its first row: from A B C D to A D, B starts one and C continues it,
        // so the count is 1. Counting stops as soon as the limit is passed.
        for (size_t row = 0; row < m_keys.size() && runs <= kMostRuns; ++row)
            runs += !wanted.contains(m_keys[row]) && (row == 0 || wanted.contains(m_keys[row - 1]));
        for (size_t row = 0; row < keys.size() && runs <= kMostRuns; ++row)
            runs += !before.contains(keys[row]) && (row == 0 || before.contains(keys[row - 1]));
    }
    // The first fill and a change to an empty list are resets too. Without usable keys m_keys is
    // left empty, which makes the next call a reset as well.
    if (!keyed || m_keys.empty() || keys.empty() || runs > kMostRuns) {
        beginResetModel();
        m_shown = std::move(shown);
        m_keys = keyed ? std::move(keys) : std::vector<QString>();
        endResetModel();
        return;
    }
    // Every row points into the new lists before any signal: a view may read rows
    // while others are removed (a row on its way out shows the first one meanwhile).
    for (size_t row = 0; row < m_keys.size(); ++row) {
        // The reset above has taken the empty list, so shown[0] exists for the rows that are
        // going.
        const auto at = wanted.constFind(m_keys[row]);
        m_shown[row] = shown[at == wanted.constEnd() ? 0 : static_cast<size_t>(*at)];
    }
    // 1. The rows that went, bottom up, in runs.
    for (int row = static_cast<int>(m_keys.size()) - 1; row >= 0;) {
        if (wanted.contains(m_keys[static_cast<size_t>(row)])) {
            --row;
            continue;
        }
        // From A B C D to A D, row 3 stays, then row 2 starts a run that reaches up to row 1, and
        // rows 1 to 2 go in one signal. Working upwards keeps the numbers of the rows still to be
        // checked valid.
        int first = row;
        while (first > 0 && !wanted.contains(m_keys[static_cast<size_t>(first - 1)]))
            --first;
        beginRemoveRows({}, first, row);
        m_keys.erase(m_keys.begin() + first, m_keys.begin() + row + 1);
        m_shown.erase(m_shown.begin() + first, m_shown.begin() + row + 1);
        endRemoveRows();
        row = first - 1;
    }
    // 2. The rows that stayed, in their new order.
    const QSet<QString> kept(m_keys.begin(), m_keys.end());
    std::vector<QString> staying;
    staying.reserve(m_keys.size());
    QHash<QString, int> stayingRow;
    for (const QString &key : keys)
        if (kept.contains(key)) {
            stayingRow.insert(key, static_cast<int>(staying.size()));
            staying.push_back(key);
        }
    // If the kept rows already stand in their new order, no layout change is announced.
    if (staying != m_keys) {
        emit layoutAboutToBeChanged();
        // Persistent indexes, the view's current cell among them, are led to the new row of their
        // key. From A B C to C A B, an index on A moves from row 0 to row 1. The old keys are
        // needed for this, so m_keys is replaced afterwards.
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex &index : before)
            after << this->index(stayingRow.value(m_keys[static_cast<size_t>(index.row())]), index.column());
        m_keys = std::move(staying);
        for (size_t row = 0; row < m_keys.size(); ++row)
            m_shown[row] = shown[static_cast<size_t>(wanted.value(m_keys[row]))];
        changePersistentIndexList(before, after);
        emit layoutChanged();
    }
    // 3. The rows that came, in runs at their places: the kept rows are now in the new
    // order, so the next kept row tells where a run of new ones ends.
    for (size_t row = 0; row < keys.size();) {
        if (row < m_keys.size() && m_keys[row] == keys[row]) {
            ++row;
            continue;
        }
        // With A C kept and A X Y C wanted, the run starts at row 1 and ends before C at 3, so X
        // and Y go in together. Past the last kept row, the rest is a single run.
        size_t end = row;
        while (end < keys.size() && (row >= m_keys.size() || keys[end] != m_keys[row]))
            ++end;
        const auto from = static_cast<std::ptrdiff_t>(row);
        const auto to = static_cast<std::ptrdiff_t>(end);
        beginInsertRows({}, static_cast<int>(row), static_cast<int>(end - 1));
        m_keys.insert(m_keys.begin() + from, keys.begin() + from, keys.begin() + to);
        m_shown.insert(m_shown.begin() + from, shown.begin() + from, shown.begin() + to);
        endInsertRows();
        row = end;
    }
    m_shown = std::move(shown);
    m_keys = std::move(keys);
    // 4. What the rows that stayed show may have changed too.
    if (!m_shown.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

DataTableView::DataTableView(QWidget *parent) : QTableView(parent)
{
    installDataTableAccessibility();
    // Without tracking, moves would arrive only with a button held, and the hovered row would not
    // follow the mouse.
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setFocusPolicy(Qt::StrongFocus);
    setTabKeyNavigation(false); // Tab leaves the table; the arrows move inside it
    setWordWrap(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The widths shared out are the widths drawn: the header's own least width would push
    // the last column past the edge.
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->hide();
    horizontalHeader()->setHighlightSections(false);
    // The user cannot drag the columns; fitColumns() sets their widths.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The view gets no event of its own when the header's font changes, so eventFilter() watches
    // for it.
    horizontalHeader()->installEventFilter(this);
    setProperty("role", "dataTable"); // the look is the style sheet's
    connect(this, &QTableView::clicked, this, [this](const QModelIndex &index) {
        // Clicks in the action column are left to mouseReleaseEvent(), which knows which button
        // was hit.
        if (index.column() != m_actionColumn)
            emit rowActivated(index);
    });
}

void DataTableView::setModel(QAbstractItemModel *model)
{
    // The old model's signals must go first, or its changes would keep refitting a view that shows
    // another model.
    for (const QMetaObject::Connection &c : m_shapeWatch)
        disconnect(c);
    m_shapeWatch.clear();
    QTableView::setModel(model);
    ++m_modelGeneration;
    if (!model)
        return;
    // Columns share the width by their texts: new texts, new shares (once per round of events).
    m_measured.clear();
    const auto refit = [this] {
        m_measured.clear();
        // One showRows() can send removals, insertions and a data change; the first queues a fit
        // and the rest find it pending. The measured widths are dropped each time, even so,
        // because a resize may have measured again in between.
        if (std::exchange(m_fitPending, true))
            return;
        QMetaObject::invokeMethod(this, [this] {
            m_fitPending = false;
            fitColumns();
        }, Qt::QueuedConnection);
    };
    const auto reshaped = [this, refit] {
        // Counts changes of the model's shape; a plain dataChanged refits the columns without
        // counting.
        ++m_modelGeneration;
        refit();
    };
    m_shapeWatch = {connect(model, &QAbstractItemModel::modelReset, this, reshaped),
                    connect(model, &QAbstractItemModel::layoutChanged, this, reshaped),
                    connect(model, &QAbstractItemModel::rowsInserted, this, reshaped),
                    connect(model, &QAbstractItemModel::rowsRemoved, this, reshaped),
                    connect(model, &QAbstractItemModel::columnsInserted, this, reshaped),
                    connect(model, &QAbstractItemModel::columnsRemoved, this, reshaped),
                    connect(model, &QAbstractItemModel::dataChanged, this, refit)};
}

// -1 while the table has no focus, so the keyboard highlight disappears with the focus although
// the current cell stays.
int DataTableView::keyboardRow() const
{
    return hasFocus() && currentIndex().isValid() ? currentIndex().row() : -1;
}

const std::vector<ColumnWidth> &DataTableView::measuredWidths() const
{
    // Texts are measured when they or the font change, not at every pixel of a resize.
    if (m_measured.empty() && model()) {
        m_measured = columnWidths();
        // Remembered so that eventFilter() can tell, when the header is shown again, whether its
        // font changed meanwhile.
        m_measuredHeaderFont = horizontalHeader()->font();
    }
    return m_measured;
}

void DataTableView::wrapTitles()
{
    auto *rows = qobject_cast<ShownRowsModel *>(model());
    if (!rows || horizontalHeader()->isHidden())
        return;
    // Two-line titles only where the one-line ones would not all fit beside each other.
    QFont titleFont = scaledFont(font(), 0.8);
    titleFont.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(titleFont);
    const int padding = 2 * em(kCellPadding) + 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, horizontalHeader());
    const std::vector<ColumnWidth> &measured = measuredWidths();
    long oneLine = 0;
    // Adds up what the visible columns need with one-line titles: 120, 90 and 200 make 410, which
    // wraps in a view 380 wide. The unwrapped titles are measured even while wrapped ones show, so
    // the answer does not swing back once they wrap.
    for (int c = 0; c < rows->columnCount() && c < static_cast<int>(measured.size()); ++c) {
        if (isColumnHidden(c))
            continue;
        const QString title = rows->title(c, false);
        oneLine += std::max(title.isEmpty() ? 0 : metrics.horizontalAdvance(title) + padding,
                            measured[static_cast<size_t>(c)].minimum);
    }
    const bool wrap = oneLine > viewport()->width();
    if (wrap == rows->titlesWrapped())
        return;
    rows->setTitlesWrapped(wrap);
    // The title widths just measured belong to the other form of the titles, so fitColumns() must
    // measure again.
    m_measured.clear();
    updateGeometries(); // the header's height
}

void DataTableView::fitColumns()
{
    if (!model())
        return;
    // Comes before the widths are read, because it may drop them and change the header.
    wrapTitles();
    const std::vector<ColumnWidth> &all = measuredWidths();
    std::vector<ColumnWidth> shown;
    std::vector<int> columns;
    for (int c = 0; c < static_cast<int>(all.size()) && c < model()->columnCount(); ++c)
        if (!isColumnHidden(c)) {
            shown.push_back(all[static_cast<size_t>(c)]);
            columns.push_back(c);
        }
    // Hidden columns are left out, so the visible ones share the full width; `columns` maps each
    // result back to its model column.
    const std::vector<int> widths = shareWidths(shown, viewport()->width());
    for (size_t i = 0; i < columns.size(); ++i)
        setColumnWidth(columns[i], widths[i]);
}

bool DataTableView::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip || !model())
        return QTableView::viewportEvent(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const QModelIndex index = indexAt(help->pos());
    // A tip from the model comes first; otherwise a cell shows its own text, if that is too wide
    // for the room between the paddings. Action cells get no such fallback.
    QString tip = index.isValid() ? index.data(Qt::ToolTipRole).toString() : QString();
    if (tip.isEmpty() && index.isValid() && index.column() != m_actionColumn) {
        // Measured in the largest cell font the tables draw with, so no cut text goes without.
        const QString text = index.data().toString();
        const int room = columnWidth(index.column()) - 2 * em(kCellPadding);
        if (QFontMetrics(scaledFont(font(), 0.95, true)).horizontalAdvance(text) > room)
            tip = text;
    }
    if (tip.isEmpty()) {
        // Takes away a tip still showing from another cell.
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(index));
    }
    return true;
}

// Goes through the rows on every call; the cache behind textWidths() spares measuring a text it
// has met before in the same font.
int DataTableView::longestText(int column, const QFont &font, int role) const
{
    TextWidths width = textWidths(font);
    int widest = 0;
    for (int row = 0; row < model()->rowCount(); ++row)
        widest = std::max(widest, width(model()->index(row, column).data(role).toString()));
    return widest;
}

// One cache for each font, since a width holds for one font only. changeEvent() empties them.
DataTableView::TextWidths DataTableView::textWidths(const QFont &font) const
{
    for (auto &[known, widths] : m_widths)
        if (known == font)
            return TextWidths(font, widths);
    m_widths.emplace_back(font, QHash<QString, int>());
    return TextWidths(font, m_widths.back().second);
}

int DataTableView::TextWidths::operator()(const QString &text)
{
    if (const auto it = m_known->constFind(text); it != m_known->constEnd())
        return *it;
    // Edits bring new texts for as long as the program runs; the list's own are far fewer.
    if (m_known->size() > 200000)
        m_known->clear();
    const int width = m_metrics.horizontalAdvance(text);
    m_known->insert(text, width);
    return width;
}

// 0 tells shareWidths() that there is no title to make room for. The hint follows the title as
// shown now, wrapped or not.
int DataTableView::titleWidth(int column) const
{
    if (horizontalHeader()->isHidden() || !model()
        || model()->headerData(column, Qt::Horizontal).toString().isEmpty())
        return 0;
    // The header's own measure: its style sheet's font and padding.
    return horizontalHeader()->sectionSizeHint(column);
}

ColumnWidth DataTableView::textColumn(int column, const QFont &cellFont, int least, int role) const
{
    // Two pixels more: whole pixels round a text's width, and a text a fraction too
    // wide for its room ends in "…".
    const int padding = 2 * em(kCellPadding) + 2;
    const int cells = longestText(column, cellFont, role) + padding;
    const int title = titleWidth(column);
    const int text = std::max(cells, title);
    // Cut to a few characters at the least; a short text keeps what it has.
    // Spare width goes to such columns by the length of their texts.
    return {std::max({cells, title, least}), std::min(cells, em(4)), std::max(cells, least), text, title};
}

// For values that should not be cut. Stretch 0 keeps the column out of the spare width while
// another column stretches, and its minimum is the full `width`; under pressure the title gives
// way first.
ColumnWidth DataTableView::wholeColumn(int column, int width) const
{
    const int title = titleWidth(column);
    return {std::max(width, title), width, 0, std::max(width, title), title};
}

// A chosen action of 0 or more triggers that button; -1 stands for the row itself. Enter and Space
// both come here.
void DataTableView::activateCurrent()
{
    if (!currentIndex().isValid())
        return;
    if (m_actionColumn >= 0 && !m_actions.isEmpty() && m_keyboardAction >= 0)
        emit actionTriggered(currentIndex().row(), m_keyboardAction);
    else
        emit rowActivated(currentIndex());
}

void DataTableView::setActionColumn(int column, QStringList actions)
{
    m_actionColumn = column;
    m_actions = std::move(actions);
    // Where the row itself can be opened, the keyboard starts on the row (-1), otherwise on the
    // first button. setRowTarget() applies the same rule, so the two can be called in either
    // order.
    m_keyboardAction = m_rowTarget ? -1 : 0;
}

void DataTableView::setRowTarget(bool on)
{
    m_rowTarget = on;
    m_keyboardAction = on ? -1 : 0;
}

int DataTableView::keyboardAction(int row) const
{
    return m_actionColumn >= 0 && row == keyboardRow() ? m_keyboardAction : -1;
}

namespace {

// Measuring and painting both take their font from here, which keeps a label within its button.
QFont actionFont(const QFont &base)
{
    QFont font = scaledFont(base, 0.875);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

// Places the buttons from the right edge leftwards. With the right limit at 100, widths of 40 and
// a gap of 6, the last button covers 61 to 100 and the one before it 15 to 54. An action that does
// not exist gives an empty rectangle, which contains no point.
QRect DataTableView::actionRect(const QRect &cell, int action) const
{
    const QFontMetrics metrics(actionFont(font()));
    const int height = metrics.height() + em(0.6);
    const int gap = em(0.4);
    int right = cell.right() - em(kCellPadding);
    for (int i = static_cast<int>(m_actions.size()) - 1; i >= 0; --i) {
        const int width = metrics.horizontalAdvance(m_actions[i]) + em(1.2);
        const QRect rect(right - width + 1, cell.center().y() - height / 2, width, height);
        if (i == action)
            return rect;
        right -= width + gap;
    }
    return {};
}

// Uses the same paddings and gap as actionRect(), so a change to one needs the other. Two buttons
// of 40, a gap of 6 and a cell padding of 12 need 112 with the two spare pixels.
int DataTableView::actionColumnWidth() const
{
    const QFontMetrics metrics(actionFont(font()));
    int width = 2 * em(kCellPadding) + 2;
    for (const QString &action : m_actions)
        width += metrics.horizontalAdvance(action) + em(1.2);
    return width + static_cast<int>(std::max<qsizetype>(m_actions.size() - 1, 0)) * em(0.4);
}

void DataTableView::mouseReleaseEvent(QMouseEvent *event)
{
    QTableView::mouseReleaseEvent(event);
    // Looked up after the base call, because that emits clicked and a handler may have changed the
    // rows.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !index.isValid() || index.column() != m_actionColumn)
        return;
    for (int a = 0; a < m_actions.size(); ++a)
        if (actionRect(visualRect(index), a).contains(event->position().toPoint()))
            emit actionTriggered(index.row(), a);
}

void paintActions(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const DataTableView *view)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QFont font = actionFont(option.font);
    painter->setFont(font);
    const int chosen = view->keyboardAction(index.row());
    for (int a = 0; a < view->actions().size(); ++a) {
        const QRect rect = view->actionRect(option.rect, a);
        // The label itself decides the colour: a delete button with other wording would be drawn
        // like the rest.
        const bool danger = view->actions()[a] == QStringLiteral("刪除");
        painter->setPen(color(danger ? Color::RedButton : Color::Label));
        painter->drawText(rect, Qt::AlignCenter, view->actions()[a]);
        if (a == chosen)
            paintFocusRing(painter, rect);
    }
    painter->restore();
}

void DataTableView::mouseMoveEvent(QMouseEvent *event)
{
    const int row = rowAt(event->position().toPoint().y());
    // Repaints when the mouse enters another row, not at every move within one.
    if (row != m_hovered) {
        m_hovered = row;
        viewport()->update();
    }
    QTableView::mouseMoveEvent(event);
}

void DataTableView::leaveEvent(QEvent *event)
{
    m_hovered = -1;
    viewport()->update();
    QTableView::leaveEvent(event);
}

void DataTableView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    // Runs at once so that the columns follow the edge while dragging; the measured texts are
    // reused.
    fitColumns();
}

void DataTableView::keyPressEvent(QKeyEvent *event)
{
    if (m_actionColumn >= 0 && !m_actions.isEmpty() && currentIndex().isValid()
        && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) && event->modifiers() == Qt::NoModifier) {
        const int step = event->key() == Qt::Key_Right ? 1 : -1;
        // With two buttons the range is 0 to 1, or -1 to 1 where the row is a target, so Left from
        // the first button returns to the row. At either end the key is still taken and the
        // current cell does not move.
        m_keyboardAction = std::clamp(m_keyboardAction + step, m_rowTarget ? -1 : 0, static_cast<int>(m_actions.size()) - 1);
        viewport()->update();
        announceKeyboardAction(this, currentIndex().row(), m_keyboardAction);
        event->accept();
        return;
    }
    switch (event->key()) {
    // Home and End go to the first and last row here and keep the column, instead of moving within
    // the row.
    case Qt::Key_Home:
    case Qt::Key_End:
        if (model() && model()->rowCount() > 0) {
            const int row = event->key() == Qt::Key_Home ? 0 : model()->rowCount() - 1;
            const int column = currentIndex().isValid() ? currentIndex().column() : 0;
            setCurrentIndex(model()->index(row, column));
            scrollTo(currentIndex());
            event->accept();
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // The keypad's Enter carries KeypadModifier and counts as a plain one; other modifiers go
        // on to the base class.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            activateCurrent();
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QTableView::keyPressEvent(event);
}

void DataTableView::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    // A first focus without a current cell picks the first visible one in row 0, so that arrows
    // and Enter have a row to start from.
    if (!currentIndex().isValid() && model() && model()->rowCount() > 0) {
        int column = 0;
        while (column < model()->columnCount() - 1 && isColumnHidden(column))
            ++column;
        setCurrentIndex(model()->index(0, column));
    }
    viewport()->update();
}

void DataTableView::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    // keyboardRow() is now -1, so the row's highlight must be painted away.
    viewport()->update();
}

// Drops the measured widths and leaves the event to go its way; the next fitColumns() measures
// again. The first Show counts whatever the font, later ones if it changed.
bool DataTableView::eventFilter(QObject *watched, QEvent *event)
{
    // The style sheet gives the header its font late: the titles are measured again then.
    // Shown again (a list ↔ board switch), it only needs it when its font moved meanwhile.
    if (watched == horizontalHeader()
        && (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange
            || event->type() == QEvent::Polish
            || (event->type() == QEvent::Show
                && (!std::exchange(m_headerShown, true) || horizontalHeader()->font() != m_measuredHeaderFont))))
        m_measured.clear();
    return QTableView::eventFilter(watched, event);
}

void DataTableView::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_measured.clear();
        // A new font of the view makes the cached text widths useless too, not just the columns'
        // measures.
        m_widths.clear();
        fitColumns();
    }
}

void DataTableView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    viewport()->update(); // the whole row is drawn as current, not one cell
}

// Called for one cell at a time: each fills its own part, and side by side they look like one row.
// The keyboard row is filled even where hover highlighting is off.
void paintRowFrame(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                   const DataTableView *view)
{
    const bool keyboard = index.row() == view->keyboardRow();
    if ((view->hoverHighlight() && index.row() == view->hoveredRow()) || keyboard)
        painter->fillRect(option.rect, color(Color::PaleBlue));
    if (keyboard) {
        // A blue bar at the row's start marks where Enter goes.
        int first = 0;
        // Hidden columns are not painted, so the bar belongs to the first visible one.
        while (first < view->model()->columnCount() - 1 && view->isColumnHidden(first))
            ++first;
        if (index.column() == first)
            painter->fillRect(QRect(option.rect.left(), option.rect.top(), 3, option.rect.height()), color(Color::Blue));
    }
    // Drawn after the fill, which would otherwise cover the line.
    painter->setPen(color(Color::Divider));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
}

} // namespace corvane::ui
