#include "views/progress/order_lines.h"

#include "model/industry.h"
#include "model/json.h"
#include "model/utf8.h"
#include "model/vocabulary.h"
#include "store/case_draft.h"
#include "views/shell/elements.h"
#include "views/shell/theme.h"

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

namespace {

QString text(const std::optional<std::string> &value)
{
    return value ? qs(*value) : QString();
}

// "宏盛｜Nordic｜…" of the non-empty values, in the order the user reads an entry by.
QString libraryText(const OrderLibraryItem &item)
{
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
    return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
}

} // namespace

// --- model ---

OrderLinesModel::OrderLinesModel(CaseDraft *draft, const IndustryTemplate &industry,
                                 const std::vector<OrderLibraryItem> *library, QObject *parent)
    : QAbstractTableModel(parent), m_draft(draft), m_industry(industry), m_library(library),
      m_curtain(industry.expandOrderItems != nullptr)
{
    m_columns = m_curtain ? std::vector<Column>{Window, Item, LibrarySpec, Supplier, CodeColor, QuantityUnit,
                                                OrderNumber, Ordered, Received}
                          : std::vector<Column>{Window, Item, Supplier, OrderNumber, Ordered, Received, Delete};
    m_rows = m_draft->exists() ? static_cast<int>(m_draft->working().windowOrderItems.size()) : 0;
    // Edits of this table patch the copy and are already shown; anything else reads it anew.
    connect(draft, &CaseDraft::changed, this, [this] {
        if (!m_patching)
            reload();
    });
}

void OrderLinesModel::reload()
{
    beginResetModel();
    m_rows = m_draft->exists() ? static_cast<int>(m_draft->working().windowOrderItems.size()) : 0;
    endResetModel();
}

int OrderLinesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int OrderLinesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

OrderLinesModel::Column OrderLinesModel::columnAt(int shown) const
{
    return m_columns[static_cast<size_t>(shown)];
}

const WindowOrderItem &OrderLinesModel::line(int row) const
{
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
    if (!index.isValid() || index.row() >= m_rows || !m_draft->exists())
        return {};
    const WindowOrderItem &l = line(index.row());
    const Column column = columnAt(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (column) {
        case Window: {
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
        if (column == Ordered && l.orderedAt)
            return formatDisplayDate(qs(*l.orderedAt));
        if (column == Received && l.receivedAt)
            return formatDisplayDate(qs(*l.receivedAt));
        return {};
    case LibraryIdRole:
        return l.libraryItemId && *l.libraryItemId ? qs(**l.libraryItemId) : QString();
    case LibraryChoicesRole: {
        // Same type and active, plus the entry the line links even when it is inactive.
        if (column != LibrarySpec || !m_library)
            return {};
        const std::string linked = l.libraryItemId && *l.libraryItemId ? **l.libraryItemId : std::string();
        QVariantList choices;
        choices << QVariant(QVariantList{QString(), QStringLiteral("手動填寫／待補"), true});
        for (const OrderLibraryItem &item : *m_library)
            if (item.type == l.type && (item.active || item.id == linked))
                choices << QVariant(QVariantList{qs(item.id), libraryText(item), item.active});
        return choices;
    }
    case Qt::ToolTipRole:
        if (column == LibrarySpec && m_library) {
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

void OrderLinesModel::changeLine(int row, const std::function<void(WindowOrderItem &)> &change)
{
    m_patching = true;
    m_draft->patch([&](CaseRecord &r) {
        if (row >= 0 && row < static_cast<int>(r.windowOrderItems.size()))
            change(r.windowOrderItems[static_cast<size_t>(row)]);
    });
    m_patching = false;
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
        for (const OrderLibraryItem &item : *m_library)
            if (item.id == v && item.active) {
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
                // Emptied: no quantity at all; otherwise the number, not below 0.
                bool ok = false;
                const double q = value.toString().trimmed().toDouble(&ok);
                if (value.toString().trimmed().isEmpty())
                    l.quantity = std::optional<double>();
                else if (ok && std::isfinite(q))
                    l.quantity = std::optional<double>(std::max(0.0, q));
                break;
            }
            case OrderNumber: l.orderNumber = v; break;
            default: break;
            }
        });
        return true;
    }
    if (role == SecondRole) {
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
    beginInsertRows({}, m_rows, m_rows);
    m_draft->patch([](CaseRecord &r) {
        WindowOrderItem l;
        l.id = createId();
        l.windowId = r.windows.empty() ? std::string() : r.windows.front().id;
        l.type = "system";
        l.supplierName = r.factoryName;
        r.windowOrderItems.push_back(l);
    });
    ++m_rows;
    endInsertRows();
    m_patching = false;
}

void OrderLinesModel::removeLine(int row)
{
    if (row < 0 || row >= m_rows)
        return;
    m_patching = true;
    beginRemoveRows({}, row, row);
    m_draft->patch([row](CaseRecord &r) { r.windowOrderItems.erase(r.windowOrderItems.begin() + row); });
    --m_rows;
    endRemoveRows();
    m_patching = false;
}

// --- delegate ---

namespace {

const int kRowFactor = 4; // two fields stacked, in font heights ×1.0 each with padding

QRect fieldRect(const QRect &cell, int part, int parts)
{
    const QRect inner = cell.adjusted(em(0.35), em(0.3), -em(0.35), -em(0.3));
    if (parts == 1)
        return QRect(inner.left(), inner.center().y() - em(1.15), inner.width(), em(2.3));
    const int gap = em(0.2);
    const int h = (inner.height() - gap) / 2;
    return QRect(inner.left(), inner.top() + part * (h + gap), inner.width(), h);
}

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

QRect checkRect(const QRect &cell)
{
    const int size = em(1.05);
    return QRect(cell.left() + em(0.5), cell.center().y() - size / 2, size, size);
}

} // namespace

OrderLineDelegate::OrderLineDelegate(QTableView *view) : QStyledItemDelegate(view), m_view(view)
{
}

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
        QString chosen = QStringLiteral("手動填寫／待補");
        const QString id = index.data(OrderLinesModel::LibraryIdRole).toString();
        if (!id.isEmpty())
            for (const QVariant &choice : index.data(OrderLinesModel::LibraryChoicesRole).toList())
                if (choice.toList()[0].toString() == id)
                    chosen = choice.toList()[1].toString();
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
    if (m_view->hasFocus() && m_view->currentIndex() == index && !m_view->isPersistentEditorOpen(index))
        paintFocusRing(painter, option.rect.adjusted(1, 1, -1, -1));
    painter->restore();
}

namespace {

QLineEdit *lineEdit(QWidget *parent, const QString &placeholder, const QString &accessibleName)
{
    auto *edit = new QLineEdit(parent);
    edit->setPlaceholderText(placeholder);
    edit->setAccessibleName(accessibleName);
    edit->setFrame(true);
    return edit;
}

} // namespace

QWidget *OrderLineDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const auto *model = static_cast<const OrderLinesModel *>(index.model());
    const auto column = model->columnAt(index.column());
    const QString header = model->headerData(index.column(), Qt::Horizontal, Qt::DisplayRole).toString();
    const QString first = index.data(OrderLinesModel::FirstPlaceholderRole).toString();
    const QString second = index.data(OrderLinesModel::SecondPlaceholderRole).toString();
    auto *box = new QWidget(parent);
    box->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(em(0.35), em(0.3), em(0.35), em(0.3));
    layout->setSpacing(em(0.2));
    switch (column) {
    case OrderLinesModel::LibrarySpec: {
        auto *choice = new QComboBox(box);
        choice->setObjectName(QStringLiteral("libraryChoice"));
        choice->setAccessibleName(QStringLiteral("資料庫品項"));
        auto *items = new QStandardItemModel(choice);
        for (const QVariant &c : index.data(OrderLinesModel::LibraryChoicesRole).toList()) {
            const QVariantList parts = c.toList();
            auto *item = new QStandardItem(parts[1].toString());
            item->setData(parts[0], Qt::UserRole);
            // An inactive entry is only ever shown as the current link; it cannot be chosen.
            if (!parts[2].toBool())
                item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
            items->appendRow(item);
        }
        choice->setModel(items);
        layout->addWidget(choice);
        QLineEdit *spec = lineEdit(box, first, QStringLiteral("下單規格"));
        layout->addWidget(spec);
        // A choice applies at once, so the copied order text shows in the field below.
        const QPersistentModelIndex at(index);
        auto *model = const_cast<QAbstractItemModel *>(index.model());
        connect(choice, &QComboBox::activated, box, [choice, spec, at, model](int row) {
            if (!at.isValid())
                return;
            model->setData(at, choice->itemData(row, Qt::UserRole), OrderLinesModel::LibraryIdRole);
            spec->setText(at.data(Qt::EditRole).toString());
        });
        break;
    }
    case OrderLinesModel::CodeColor:
        layout->addWidget(lineEdit(box, first, QStringLiteral("品號")));
        layout->addWidget(lineEdit(box, second, QStringLiteral("色號")));
        break;
    case OrderLinesModel::QuantityUnit: {
        QLineEdit *quantity = lineEdit(box, first, QStringLiteral("數量"));
        quantity->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9]*(\\.[0-9]*)?$")), quantity));
        layout->addWidget(quantity);
        layout->addWidget(lineEdit(box, second, QStringLiteral("單位")));
        break;
    }
    default:
        layout->addStretch(1);
        layout->addWidget(lineEdit(box, first, header));
        layout->addStretch(1);
    }
    if (QWidget *firstField = box->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).value(0))
        box->setFocusProxy(firstField);
    return box;
}

void OrderLineDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QList<QLineEdit *> edits = editor->findChildren<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
    if (auto *choice = editor->findChild<QComboBox *>()) {
        const QString id = index.data(OrderLinesModel::LibraryIdRole).toString();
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

void OrderLineDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    editor->setGeometry(option.rect.adjusted(0, 0, 0, -1));
}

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

OrderLinesTable::OrderLinesTable(QWidget *parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("orderLines"));
    setAccessibleName(QStringLiteral("下單項目"));
    setProperty("role", "dataTable");
    setSelectionMode(QAbstractItemView::NoSelection);
    setShowGrid(false);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked
                    | QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setItemDelegate(new OrderLineDelegate(this));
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
    if (total < 1320)
        setColumnWidth(1, columnWidth(1) + 1320 - total);
    verticalHeader()->setDefaultSectionSize(em(kRowFactor));
    const int scrollBar = horizontalScrollBar()->sizeHint().height();
    setFixedHeight(horizontalHeader()->sizeHint().height() + verticalHeader()->defaultSectionSize() * lines->rowCount()
                   + scrollBar + 4);
}

void OrderLinesTable::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    if (current.isValid() && state() != QAbstractItemView::EditingState) {
        auto *lines = static_cast<OrderLinesModel *>(model());
        const auto column = lines->columnAt(current.column());
        const bool press = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (press && (column == OrderLinesModel::Ordered || column == OrderLinesModel::Received)) {
            const bool on = current.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            lines->setData(current, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            event->accept();
            return;
        }
        if (press && column == OrderLinesModel::Delete) {
            lines->removeLine(current.row());
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void OrderLinesTable::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitToRows();
}

} // namespace corvane::ui
