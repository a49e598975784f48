/*
 * Presents the order lines of a draft's working copy as table cells and writes edits back into it,
 * holding no lines of its own. A read goes from the shown column through columnAt() to a Column,
 * then to the field the role picks. An edit goes through setData() to changeLine(), which patches
 * the draft and announces the row. Two members tie this together: m_rows is the row count last
 * announced to the views, and m_patching is raised during the model's own patches so that the
 * draft's changed signal does not cause a reload.
 */
#include "views/progress/order_lines.h"

#include "catalog/catalog.h"
#include "model/errors.h"
#include "model/field_text.h"
#include "model/industry.h"
#include "model/json.h"
#include "model/utf8.h"
#include "model/vocabulary.h"
#include "store/case_draft.h"
#include "views/kit/elements.h"
#include "views/kit/theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

QString text(const std::optional<std::string> &value)
{
    return value ? qs(*value) : QString();
}

// "宏盛｜Nordic｜…" of the non-empty values, in the order the user reads an entry by.
QString libraryText(const OrderLibraryItem &item)
{
    // Empty fields are skipped before joining, so no doubled separators appear: supplier "宏盛", no
    // brand and series "Nordic" give "宏盛｜Nordic". The pointers avoid copying the strings.
    QStringList parts;
    for (const std::string *v : {&item.supplierName, &item.brand, &item.series, &item.productName, &item.productCode,
                                 &item.colorCode})
        if (!v->empty())
            parts << qs(*v);
    QString joined = parts.join(QStringLiteral("｜"));
    if (!item.active)
        joined += QStringLiteral("（已停用）");
    return joined;
}

QString typeLabel(const std::string &type)
{
    const std::string_view label = labelOf(orderItemTypes(), type);
    // The length is passed along because a string_view need not end in a null byte; the QString is
    // a copy, so it does not depend on what the view points into.
    return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
}

} // namespace

// --- model ---

OrderLinesModel::OrderLinesModel(CaseDraft *draft, const IndustryTemplate &industry,
                                 const std::vector<OrderLibraryItem> *library, QObject *parent)
    : QAbstractTableModel(parent), m_draft(draft), m_industry(industry), m_library(library),
      m_curtain(industry.expandOrderItems != nullptr)
{
    // An industry that supplies expandOrderItems gets the curtain layout of nine columns, any
    // other the generic one of seven. The order here is the order on screen, and Window must stay
    // first and Item second: accessibleText() reads the row's name from column 0, and the table
    // freezes column 0 and widens column 1.
    m_columns = m_curtain ? std::vector<Column>{Window, Item, LibrarySpec, Supplier, CodeColor, QuantityUnit,
                                                OrderNumber, Ordered, Received}
                          : std::vector<Column>{Window, Item, Supplier, OrderNumber, Ordered, Received, Delete};
    m_rows = m_draft->exists() ? static_cast<int>(m_draft->working().windowOrderItems.size()) : 0;
    // Edits of this table patch the copy and are already shown; anything else reads it anew.
    connect(draft, &CaseDraft::changed, this, [this] {
        // A reset in the middle of addLine() or removeLine() would fall between their begin and
        // end calls, which Qt's model protocol forbids, and a reset after a plain cell edit would
        // make the views drop their current cell and open editor.
        if (!m_patching)
            reload();
    });
}

void OrderLinesModel::reload()
{
    // The count changes only between the begin and end calls, so views do not see a new rowCount()
    // before they are told of it.
    beginResetModel();
    m_rows = m_draft->exists() ? static_cast<int>(m_draft->working().windowOrderItems.size()) : 0;
    endResetModel();
}

int OrderLinesModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : m_rows;
}

int OrderLinesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

OrderLinesModel::Column OrderLinesModel::columnAt(int shown) const
{
    // Unchecked, so the shown column must lie in 0 to columnCount() - 1. In the generic layout
    // shown column 2 is Supplier, in the curtain layout it is LibrarySpec; code must therefore
    // compare the returned Column, not the shown number.
    return m_columns[static_cast<size_t>(shown)];
}

const WindowOrderItem &OrderLinesModel::line(int row) const
{
    // Unchecked as well: data() tests the row and the draft's existence before calling this. The
    // reference points into the working copy, so it must not be kept across a patch, which may
    // move or erase lines.
    return m_draft->working().windowOrderItems[static_cast<size_t>(row)];
}

QVariant OrderLinesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (columnAt(section)) {
    case Window: return qs(m_industry.itemLabel);
    case Item: return QStringLiteral("項目");
    case LibrarySpec: return QStringLiteral("資料庫品項／規格");
    case Supplier: return QStringLiteral("供應商");
    case CodeColor: return QStringLiteral("品號／色號");
    case QuantityUnit: return QStringLiteral("數量／單位");
    case OrderNumber: return QStringLiteral("單號");
    case Ordered: return QStringLiteral("已下單");
    case Received: return QStringLiteral("已到貨");
    case Delete: return QString();
    }
    return {};
}

Qt::ItemFlags OrderLinesModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every cell stays enabled, Window and Delete too, so that the keyboard can make it the
    // current one. A curtain line's Item is read-only, while the generic layout lets the user type
    // it.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    switch (columnAt(index.column())) {
    case Window:
    case Delete:
        break;
    case Item:
        if (!m_curtain)
            f |= Qt::ItemIsEditable;
        break;
    case Ordered:
    case Received:
        f |= Qt::ItemIsUserCheckable;
        break;
    default:
        f |= Qt::ItemIsEditable;
    }
    return f;
}

QVariant OrderLinesModel::data(const QModelIndex &index, int role) const
{
    // m_rows covers the rows the views know of, and the existence test keeps working() from being
    // read when there is no draft.
    if (!index.isValid() || index.row() >= m_rows || !m_draft->exists())
        return {};
    const WindowOrderItem &l = line(index.row());
    const Column column = columnAt(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (column) {
        case Window: {
            // The code is looked up by id on each read, so a line follows its window when the code
            // changes. "?" appears when no window has the id, for instance on a line that
            // addLine() made while the case had no windows.
            for (const WindowItem &w : m_draft->working().windows)
                if (w.id == l.windowId)
                    return qs(w.code);
            return QStringLiteral("?");
        }
        case Item: return qs(l.label);
        case LibrarySpec: return qs(l.supplierNote);
        case Supplier: return qs(l.supplierName);
        case CodeColor: return text(l.productCode);
        case QuantityUnit:
            // The quantity is an optional inside an optional, and both levels must be set before
            // there is a number to format; otherwise the cell is empty and the view can fall back
            // on the placeholder.
            return l.quantity && *l.quantity ? qs(formatJsNumber(**l.quantity)) : QString();
        case OrderNumber: return qs(l.orderNumber);
        case Delete: return QStringLiteral("刪除");
        default: return {};
        }
    case SecondRole:
        if (column == CodeColor)
            return text(l.colorCode);
        if (column == QuantityUnit)
            return text(l.unit);
        return {};
    case FirstPlaceholderRole:
        switch (column) {
        case Item: return m_curtain ? QVariant() : QVariant(QStringLiteral("例：F1 板材 6 片"));
        case LibrarySpec: return QStringLiteral("下單規格待補");
        case CodeColor: return QStringLiteral("品號待補");
        case QuantityUnit: return QStringLiteral("待補");
        default: return {};
        }
    case SecondPlaceholderRole:
        if (column == CodeColor)
            return QStringLiteral("色號待補");
        if (column == QuantityUnit)
            return QStringLiteral("單位");
        return {};
    case TypeLabelRole:
        return column == Item && m_curtain ? QVariant(typeLabel(l.type)) : QVariant();
    case Qt::CheckStateRole:
        if (column == Ordered)
            return l.ordered ? Qt::Checked : Qt::Unchecked;
        if (column == Received)
            return l.received ? Qt::Checked : Qt::Unchecked;
        return {};
    case StampRole:
        // The time is looked at on its own, not the mark: a line that is ticked but has no time
        // recorded gives an empty stamp.
        if (column == Ordered && l.orderedAt)
            return formatDisplayDate(qs(*l.orderedAt));
        if (column == Received && l.receivedAt)
            return formatDisplayDate(qs(*l.receivedAt));
        return {};
    case Qt::AccessibleTextRole:
        return accessibleText(index);
    case LibraryIdRole:
        // Answers for any column of the row, since the link belongs to the line and not to a cell;
        // the same two-level test as for the quantity applies.
        return l.libraryItemId && *l.libraryItemId ? qs(**l.libraryItemId) : QString();
    case LibraryChoicesRole: {
        // Every active entry, plus the one the line links even when it is inactive; those of
        // the line's own type first, since a fabric line is seldom filled from a blind row,
        // but the rest stay findable.
        if (column != LibrarySpec || !m_library)
            return {};
        // With entries A (blind), B (fabric) and C (fabric, inactive), a fabric line linked to C
        // gets the manual choice, B, C, A. The first pass takes the entries of the line's type and
        // the second the rest, each in library order. C is listed with enabled set to false, so
        // the current link can still be shown.
        const std::string linked = l.libraryItemId && *l.libraryItemId ? **l.libraryItemId : std::string();
        QVariantList choices;
        // The manual choice has an empty id, which setData() takes as "remove the link". It has
        // four elements and no fits flag, so a reader must check the length before taking the
        // fifth.
        choices << QVariant(QVariantList{QString(), QStringLiteral("手動填寫／待補"), true, QStringList()});
        for (const bool fits : {true, false})
            for (const OrderLibraryItem &item : *m_library)
                if ((item.type == l.type) == fits && (item.active || item.id == linked)) {
                    // The quote picker's text as well, so a search finds here what it finds there.
                    QStringList texts = librarySearchTexts(item);
                    texts << pickerSearchText(item);
                    choices << QVariant(QVariantList{qs(item.id), libraryText(item), item.active, texts, fits});
                }
        return choices;
    }
    case Qt::ToolTipRole:
        if (column == LibrarySpec && m_library) {
            // Inactive entries are searched too, so a line linked to one still gets its text, with
            // the （已停用） mark.
            const QString id = data(index, LibraryIdRole).toString();
            for (const OrderLibraryItem &item : *m_library)
                if (qs(item.id) == id)
                    return libraryText(item);
        }
        return {};
    default:
        return {};
    }
}

QString OrderLinesModel::accessibleText(const QModelIndex &index) const
{
    // Read out as "W01 品號：R-1；色號：待補": the row, the field and its value, every
    // field of the cell, never nothing.
    const QString row = index.siblingAtColumn(0).data(Qt::DisplayRole).toString();
    // Values are fetched through data() by role, so what is read out matches what is drawn. This
    // function must not ask for Qt::AccessibleTextRole, because data() answers that role by
    // calling it and the two would recurse. Text of nothing but spaces is simplified to empty and
    // read as missing.
    const auto value = [&](int role, const QString &missing) {
        const QString v = index.data(role).toString().simplified();
        return v.isEmpty() ? missing : v;
    };
    const QString pending = QStringLiteral("待補");
    const QString blank = QStringLiteral("空白");
    switch (columnAt(index.column())) {
    case Window: return row + u' ' + qs(m_industry.itemLabel);
    case Item: {
        const QString type = index.data(TypeLabelRole).toString();
        return row + QStringLiteral(" 項目：") + (type.isEmpty() ? QString() : type + u' ') + value(Qt::DisplayRole, blank);
    }
    case LibrarySpec: {
        const QString linked = index.data(Qt::ToolTipRole).toString();
        return row + QStringLiteral(" 資料庫品項：") + (linked.isEmpty() ? QStringLiteral("手動填寫／待補") : linked)
               + QStringLiteral("；下單規格：") + value(Qt::DisplayRole, pending);
    }
    case Supplier: return row + QStringLiteral(" 供應商：") + value(Qt::DisplayRole, blank);
    case CodeColor:
        return row + QStringLiteral(" 品號：") + value(Qt::DisplayRole, pending) + QStringLiteral("；色號：")
               + value(SecondRole, pending);
    case QuantityUnit:
        return row + QStringLiteral(" 數量：") + value(Qt::DisplayRole, pending) + QStringLiteral("；單位：")
               + value(SecondRole, pending);
    case OrderNumber: return row + QStringLiteral(" 單號：") + value(Qt::DisplayRole, blank);
    case Ordered:
    case Received: {
        const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        const QString stamp = index.data(StampRole).toString();
        // An unticked Ordered cell of window W01 without a time reads "W01 已下單：否"; a time, when
        // there is one, follows in brackets.
        return row + u' ' + headerData(index.column(), Qt::Horizontal, Qt::DisplayRole).toString() + u'：'
               + (on ? QStringLiteral("是") : QStringLiteral("否")) + (stamp.isEmpty() ? QString() : u'（' + stamp + u'）');
    }
    case Delete: return row + QStringLiteral(" 刪除此行");
    }
    return {};
}

void OrderLinesModel::changeLine(int row, const std::function<void(WindowOrderItem &)> &change)
{
    m_patching = true;
    // The row is tested again against the record being patched, since that vector, not m_rows, is
    // what gets indexed.
    m_draft->patch([&](CaseRecord &r) {
        if (row >= 0 && row < static_cast<int>(r.windowOrderItems.size()))
            change(r.windowOrderItems[static_cast<size_t>(row)]);
    });
    m_patching = false;
    // The whole row is announced because one change can touch several cells: a library choice also
    // fills the supplier, code, colour and unit. In the curtain layout that is columns 0 to 8.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

bool OrderLinesModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= m_rows)
        return false;
    const Column column = columnAt(index.column());
    const std::string v = u8s(value.toString());
    if (role == Qt::CheckStateRole && (column == Ordered || column == Received)) {
        const bool on = value.toInt() == Qt::Checked;
        // Each tick records its own moment; unticking forgets it.
        const std::optional<std::string> at = on ? std::optional<std::string>(m_draft->clock().timestamp()) : std::nullopt;
        // The mark and its time are set in one patch, so no reader of the draft sees one without
        // the other.
        changeLine(index.row(), [&](WindowOrderItem &l) {
            (column == Ordered ? l.ordered : l.received) = on;
            (column == Ordered ? l.orderedAt : l.receivedAt) = at;
        });
        return true;
    }
    if (role == LibraryIdRole && column == LibrarySpec) {
        if (v.empty()) {
            // Only the link goes; the copied fields stay on the line.
            changeLine(index.row(), [](WindowOrderItem &l) { l.libraryItemId = std::optional<std::string>(); });
            return true;
        }
        if (!m_library)
            return false;
        // Only active entries can be chosen. An inactive one may be in the list because the line
        // links it, but picking it returns false and leaves the line as it was.
        for (const OrderLibraryItem &item : *m_library)
            if (item.id == v && item.active) {
                // The entry's values are copied into the line, so later edits to the library do
                // not reach it, and the user may still change the copies by hand. The line's type,
                // label, quantity and order number are kept; the entry's orderSpec becomes the
                // supplierNote that the LibrarySpec column shows.
                changeLine(index.row(), [&](WindowOrderItem &l) {
                    l.libraryItemId = std::optional<std::string>(item.id);
                    l.productName = item.productName;
                    l.brand = item.brand;
                    l.series = item.series;
                    l.productCode = item.productCode;
                    l.colorCode = item.colorCode;
                    l.unit = item.unit;
                    l.supplierName = item.supplierName;
                    l.supplierNote = item.orderSpec;
                });
                return true;
            }
        return false;
    }
    if (role == Qt::EditRole) {
        changeLine(index.row(), [&](WindowOrderItem &l) {
            switch (column) {
            case Item: l.label = v; break;
            case LibrarySpec: l.supplierNote = v; break;
            case Supplier: l.supplierName = v; break;
            case CodeColor: l.productCode = v; break;
            case QuantityUnit: {
                // Emptied: no quantity at all; a text that is no number changes nothing.
                try {
                    l.quantity = parseNumber(value.toString());
                } catch (const AppError &) {
                }
                break;
            }
            case OrderNumber: l.orderNumber = v; break;
            default: break;
            }
        });
        return true;
    }
    if (role == SecondRole) {
        // Only the two-field cells have a second field; in any other column the line stays
        // unchanged.
        changeLine(index.row(), [&](WindowOrderItem &l) {
            if (column == CodeColor)
                l.colorCode = v;
            else if (column == QuantityUnit)
                l.unit = v;
        });
        return true;
    }
    return false;
}

void OrderLinesModel::addLine()
{
    // A new line points at the first item, or at nothing yet; its supplier is the factory.
    m_patching = true;
    // The new row's number is the old count: with 3 lines it is row 3. That holds because the line
    // is appended to the vector, so inserting it anywhere else would need a different number here.
    beginInsertRows({}, m_rows, m_rows);
    m_draft->patch([](CaseRecord &r) {
        WindowOrderItem l;
        l.id = createId();
        l.windowId = r.windows.empty() ? std::string() : r.windows.front().id;
        l.type = "system";
        l.supplierName = r.factoryName;
        r.windowOrderItems.push_back(l);
    });
    // Raised before endInsertRows(), since the views ask for rowCount() as soon as they hear of
    // the insertion.
    ++m_rows;
    endInsertRows();
    m_patching = false;
}

void OrderLinesModel::removeLine(int row)
{
    // beginRemoveRows() and erase() both need an existing row, so a bad number has to stop here,
    // before either of them runs.
    if (row < 0 || row >= m_rows)
        return;
    m_patching = true;
    beginRemoveRows({}, row, row);
    // Later lines move up by one: of rows 0 to 2, removing row 1 turns row 2 into row 1. Row
    // numbers held by a caller are stale after this.
    m_draft->patch([row](CaseRecord &r) { r.windowOrderItems.erase(r.windowOrderItems.begin() + row); });
    --m_rows;
    endRemoveRows();
    m_patching = false;
}

// --- delegate ---

} // namespace corvane::ui
