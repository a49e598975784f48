/*
 * Lists a case's items in a table and writes additions, edits and deletions to the case draft.
 * Data runs in a circle: a dialog's confirmed signal reaches apply(), which patches the record,
 * and the draft's changed signal then makes load() show the new list. The model keeps a pointer to
 * the record's items rather than a copy, so it has to be set again after each change. The code
 * that moves the focus after a patch counts on load() having run by then, since it uses the new
 * row count.
 */
#include "views/items/items_tab.h"

#include "model/industry.h"
#include "model/json.h"
#include "model/measurement.h"
#include "model/utf8.h"
#include "model/vocabulary.h"
#include "store/case_draft.h"
#include "views/items/item_dialog.h"
#include "views/kit/elements.h"
#include "views/kit/theme.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

// The order has to agree with modelColumn(): eight columns with curtain fields, six without. The
// empty last title belongs to the edit and delete buttons, and the tab relies on that column being
// last.
QStringList titles(bool curtain)
{
    QStringList t{QStringLiteral("編號"), QStringLiteral("空間／名稱")};
    if (curtain)
        t << QStringLiteral("窗型") << QStringLiteral("窗簾");
    t << QStringLiteral("寬 × 高 (cm)") << QStringLiteral("數量") << QStringLiteral("照片") << QString();
    return t;
}

// A stored 0 means that no size was entered, so a width of 180 without a height reads "180 × ?".
QString sizeOrQuestion(double value)
{
    return value == 0 ? QStringLiteral("?") : qs(formatJsNumber(value));
}

// A string_view need not end in a null character, so its length is passed along.
QString labelText(const LabelTable &table, std::string_view key)
{
    const std::string_view text = labelOf(table, key);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Paints whole cells itself: the row frame first, then either the action buttons or one line of
// text.
class ItemDelegate : public QStyledItemDelegate {
public:
    explicit ItemDelegate(ItemsTable *view) : QStyledItemDelegate(view), m_view(view) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        paintRowFrame(painter, option, index, m_view);
        if (index.column() == m_view->actionColumn()) {
            paintActions(painter, option, index, m_view);
            // This early return needs its own restore() to balance the save() above.
            painter->restore();
            return;
        }
        // The cast is unchecked: the table has to be given an ItemsModel directly, not a proxy
        // around one.
        const auto *model = static_cast<const ItemsModel *>(index.model());
        const bool code = model->modelColumn(index.column()) == ItemsModel::Code;
        // columnWidths() measures with these same scaled fonts; changing a factor in one place
        // only would make the columns too narrow or too wide.
        const QFont font = code ? scaledFont(option.font, 0.8, false, true) : scaledFont(option.font, 0.875);
        painter->setFont(font);
        painter->setPen(color(code ? Color::Muted : Color::Text));
        const QRect area = option.rect.adjusted(em(kCellPadding), 0, -em(kCellPadding), 0);
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, area.width()));
        painter->restore();
    }

private:
    ItemsTable *m_view;
};

} // namespace

ItemsModel::ItemsModel(bool curtain, QObject *parent) : ShownRowsModel(titles(curtain), parent), m_curtain(curtain)
{
}

// Shows every item in list order, so a row number is also the item's index in the record, and
// openItem() and removeItem() use it as such. The vector is not copied and has to stay alive while
// it is shown.
void ItemsModel::setItems(const std::vector<WindowItem> *items)
{
    std::vector<size_t> rows(items->size());
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = i;
    // The pointer is switched inside the callback, which leaves it to showRows() when the new list
    // takes over during the row update.
    showRows(std::move(rows), [&] { m_items = items; });
}

// The id stays with its item when a deletion shifts the positions behind it.
QString ItemsModel::rowKey(size_t position) const
{
    return qs((*m_items)[position].id);
}

// Turns a shown column into its place in the full set. Without curtain fields, columns 0 and 1
// stay as they are, 2 becomes 4 (the size) and 5 becomes 7 (the buttons).
int ItemsModel::modelColumn(int column) const
{
    if (m_curtain || column < WindowType)
        return column;
    return column + 2; // no window or curtain type
}

QVariant ItemsModel::data(const QModelIndex &index, int role) const
{
    // Until setItems() has run there is no list to read, so the pointer is checked as well.
    if (!index.isValid() || !m_items || role != Qt::DisplayRole)
        return {};
    const WindowItem &w = (*m_items)[positionOf(index)];
    switch (modelColumn(index.column())) {
    case Code: return qs(w.code);
    case RoomName: return qs(w.room) + QStringLiteral("｜") + qs(w.name);
    case WindowType: return labelText(windowTypes(), w.windowType);
    case CurtainType: return w.curtainType ? labelText(curtainTypes(), *w.curtainType) : QStringLiteral("—");
    case Size: return sizeOrQuestion(w.widthCm) + QStringLiteral(" × ") + sizeOrQuestion(w.heightCm);
    case Quantity: return qs(formatJsNumber(w.quantity));
    case Photos: return QString::number(w.photos.size());
    // The button column has no text; the delegate draws it.
    default: return {};
    }
}

ItemsTable::ItemsTable(QWidget *parent) : DataTableView(parent)
{
    setObjectName(QStringLiteral("itemsTable"));
    setAccessibleName(QStringLiteral("項目清單"));
    setHoverHighlight(false);
    // load() multiplies this row height by the number of items to size the table, so rows have to
    // keep it.
    verticalHeader()->setDefaultSectionSize(em(3));
    setItemDelegate(new ItemDelegate(this));
}

std::vector<ColumnWidth> ItemsTable::columnWidths() const
{
    const auto *items = static_cast<const ItemsModel *>(model());
    // The cell padding on both sides, plus two pixels to spare.
    const int padding = 2 * em(kCellPadding) + 2;
    const QFontMetrics mono(scaledFont(font(), 0.8, false, true));
    // Sized for a sample code of one letter and three digits, not for the codes actually present.
    const int code = mono.horizontalAdvance(QStringLiteral("W000")) + padding;
    const QFont cell = scaledFont(font(), 0.875);
    std::vector<ColumnWidth> widths;
    // Widths are listed by shown column, while the kind of each is looked up through
    // modelColumn(), so one switch serves both layouts.
    for (int c = 0; c < items->columnCount(); ++c) {
        switch (items->modelColumn(c)) {
        case ItemsModel::Code: widths.push_back(wholeColumn(c, code)); break;
        case ItemsModel::RoomName: widths.push_back(textColumn(c, cell, em(5))); break;
        case ItemsModel::WindowType:
        case ItemsModel::CurtainType: widths.push_back(textColumn(c, cell, em(3))); break;
        // A size or a count is read whole or not at all.
        case ItemsModel::Size:
        case ItemsModel::Quantity:
        case ItemsModel::Photos: widths.push_back(wholeColumn(c, longestText(c, cell) + padding)); break;
        default: widths.push_back(wholeColumn(c, actionColumnWidth())); break;
        }
    }
    return widths;
}

ItemsTab::ItemsTab(const TabContext &context, QWidget *parent) : CaseTab(context, parent)
{
    setObjectName(QStringLiteral("itemsTab"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(layout, 0.75);
    auto *top = new QHBoxLayout();
    m_count = makeLabel(QString(), "muted", this);
    m_count->setObjectName(QStringLiteral("itemCount"));
    top->addWidget(m_count, 1);
    auto *add = new Button(QStringLiteral("＋ 新增") + qs(industry().itemLabel), ButtonVariant::Primary, this);
    add->setObjectName(QStringLiteral("addItem"));
    connect(add, &QPushButton::clicked, this, &ItemsTab::openNew);
    m_add = add;
    top->addWidget(add);
    layout->addLayout(top);

    m_empty = new EmptyState(QStringLiteral("尚未登錄%1。丈量後在這裡逐一登錄。").arg(qs(industry().itemLabel)), this);
    m_empty->setObjectName(QStringLiteral("itemsEmpty"));
    layout->addWidget(m_empty);
    m_table = new ItemsTable(this);
    // The column set is fixed here for the life of the tab, and the model has to exist before its
    // last column can be named as the action column.
    m_model = new ItemsModel(industry().curtainFields, m_table);
    m_table->setModel(m_model);
    m_table->setActionColumn(m_model->columnCount() - 1, {QStringLiteral("編輯"), QStringLiteral("刪除")});
    // The action number is the position in the list given to setActionColumn(): 0 edits, 1
    // deletes.
    connect(m_table, &DataTableView::actionTriggered, this, [this](int row, int action) {
        if (action == 0)
            openItem(row);
        else
            removeItem(row);
    });
    layout->addWidget(m_table);
    // The table is as tall as its rows: the tab's region scrolls, not the table.
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(draft(), &CaseDraft::changed, this, &ItemsTab::load);
    loadAndFollow();
}

void ItemsTab::load()
{
    if (!draft()->exists())
        return;
    const std::vector<WindowItem> &items = working().windows;
    m_count->setText(QStringLiteral("%1 %2").arg(items.size()).arg(qs(industry().itemLabelPlural)));
    // A plain index keeps its row and column numbers even after the model has changed its rows,
    // and those numbers are all that is used afterwards.
    const QModelIndex current = m_table->currentIndex();
    m_model->setItems(&items);
    // The old row may be gone: with the last of three rows current and one item deleted, 2 is not
    // below 2 and nothing is restored.
    if (current.isValid() && current.row() < m_model->rowCount())
        m_table->setCurrentIndex(m_model->index(current.row(), current.column()));
    m_empty->setVisible(items.empty());
    m_table->setVisible(!items.empty());
    // Header, rows and a few pixels to spare. With the vertical scroll bar off, a table that is
    // too short would cut off its last row.
    m_table->setFixedHeight(m_table->horizontalHeader()->sizeHint().height()
                            + m_table->verticalHeader()->defaultSectionSize() * static_cast<int>(items.size()) + 4);
}

// The new item lives only in the dialog until it is confirmed, so cancelling leaves the case
// untouched.
void ItemsTab::openNew()
{
    WindowItem item = makeWindowItem();
    item.code = nextItemCode(working().windows, industry().itemCodePrefix);
    // The first preset is only a starting value; front() must not be called on an empty list.
    item.room = industry().roomPresets.empty() ? std::string() : industry().roomPresets.front();
    item.name = industry().curtainFields ? "一般窗" : "";
    // The lambda captures the local item by reference, so it has to run before this method
    // returns. The dialog then keeps its own copy.
    openOnce(m_dialog, [&] {
        auto *dialog = new ItemDialog(item, industry(), tab().opener);
        connect(dialog, &ItemDialog::confirmed, this, &ItemsTab::apply);
        return dialog;
    });
}

void ItemsTab::openItem(int index)
{
    // Guards the conversion to an unsigned index below: a negative row would become a huge one.
    if (index < 0 || index >= static_cast<int>(working().windows.size()))
        return;
    const WindowItem item = working().windows[static_cast<size_t>(index)];
    openOnce(m_dialog, [&] {
        auto *dialog = new ItemDialog(item, industry(), tab().opener);
        connect(dialog, &ItemDialog::confirmed, this, &ItemsTab::apply);
        return dialog;
    });
}

void ItemsTab::apply(const WindowItem &item)
{
    // Replaced in place or appended, and the order lines follow, in one change.
    const IndustryTemplate &t = industry();
    // Declared outside the lambda because the focus decision after the patch needs it.
    bool added = false;
    patch([&](CaseRecord &r) {
        // Matched by id, not by row. An edited item carries the id it was opened with, while a new
        // one finds no match and is appended.
        auto it = std::find_if(r.windows.begin(), r.windows.end(), [&](const WindowItem &w) { return w.id == item.id; });
        added = it == r.windows.end();
        if (!added)
            *it = item;
        else
            r.windows.push_back(item);
        // Has to come after the list was updated, as the order lines are worked out from the new
        // windows and the existing lines.
        r.windowOrderItems = syncOrderItems(r.windows, r.windowOrderItems, t.expandOrderItems);
    });
    // A new one takes the keyboard, on its code; an edited one leaves it where it was.
    if (added && m_model->rowCount() > 0)
        focusRow(m_model->rowCount() - 1);
}

// Picks the first column that is not hidden; the search stops at the action column at the latest.
void ItemsTab::focusRow(int row)
{
    int column = 0;
    while (column < m_model->columnCount() - 1 && m_table->isColumnHidden(column))
        ++column;
    m_table->setFocus(Qt::OtherFocusReason);
    m_table->setCurrentIndex(m_model->index(row, column));
    m_table->resetKeyboardAction();
    m_table->viewport()->update();
}

// The focus stays at the same row number, which now holds the next item. Of three items, deleting
// index 1 leaves the focus on row 1, and deleting index 2 moves it to min(2, 1) = 1. With no items
// left, the add button takes it.
void ItemsTab::removeItem(int index)
{
    if (index < 0 || index >= static_cast<int>(working().windows.size()))
        return;
    // A copy, not a reference: the first erase destroys or moves the items, and the second still
    // compares against this id.
    const std::string id = working().windows[static_cast<size_t>(index)].id;
    // Asks nothing; leaving the case without saving undoes it.
    patch([&](CaseRecord &r) {
        std::erase_if(r.windows, [&](const WindowItem &w) { return w.id == id; });
        // The item's order lines go in the same patch, so the record is not left with lines for an
        // item that no longer exists.
        std::erase_if(r.windowOrderItems, [&](const WindowOrderItem &o) { return o.windowId == id; });
    });
    // On to the next one (else the one before), on its code: never onto another 刪除.
    if (m_model->rowCount() > 0)
        focusRow(std::min(index, m_model->rowCount() - 1));
    else
        m_add->setFocus(Qt::OtherFocusReason);
}

} // namespace corvane::ui
