#include "views/customers/customer_list_view.h"

#include "model/utf8.h"
#include "store/app_store.h"
#include "views/shell/elements.h"
#include "views/shell/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace corvane::ui {

// --- search ---

std::vector<size_t> filterCustomers(const std::vector<Customer> &customers, const QString &search)
{
    const QString query = search.trimmed().toLower();
    std::vector<size_t> shown;
    shown.reserve(customers.size());
    for (size_t i = 0; i < customers.size(); ++i) {
        const Customer &c = customers[i];
        if (query.isEmpty()) {
            shown.push_back(i);
            continue;
        }
        for (const std::string *field : {&c.name, &c.phone, &c.lineName, &c.address})
            if (qs(*field).toLower().contains(query)) {
                shown.push_back(i);
                break;
            }
    }
    return shown;
}

// --- model ---

void CustomerTableModel::setCases(const std::vector<CaseEntry> *cases)
{
    beginResetModel();
    m_cases = cases;
    m_casesOf.clear();
    for (size_t i = 0; i < cases->size(); ++i)
        m_casesOf[(*cases)[i].record.customerId].push_back(i);
    endResetModel();
}

void CustomerTableModel::setRows(const std::vector<Customer> *customers, std::vector<size_t> shown)
{
    beginResetModel();
    m_customers = customers;
    m_shown = std::move(shown);
    endResetModel();
}

int CustomerTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

int CustomerTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CustomerTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char *titles[] = {"姓名", "電話", "LINE", "地址", "案件", "建立", ""};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return QString::fromUtf8(titles[section]);
    return {};
}

QVariant CustomerTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_customers)
        return {};
    const Customer &c = (*m_customers)[m_shown[static_cast<size_t>(index.row())]];
    auto orDash = [](const std::string &text) { return text.empty() ? QStringLiteral("—") : qs(text); };
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case Name: return qs(c.name);
        case Phone: return orDash(c.phone);
        case Line: return orDash(c.lineName);
        case Address: return orDash(c.address);
        case Created: return formatDisplayDate(qs(c.createdAt));
        case Edit: return QStringLiteral("編輯");
        default: return {};
        }
    }
    if (role == CustomerIdRole)
        return qs(c.id);
    if (role == CaseTitlesRole || role == CaseIdsRole) {
        QStringList values;
        const auto it = m_casesOf.find(c.id);
        if (it != m_casesOf.end())
            for (size_t position : it->second) {
                const CaseRecord &r = (*m_cases)[position].record;
                values << (role == CaseTitlesRole ? qs(r.title) : qs(r.id));
            }
        return values;
    }
    return {};
}

// --- drawing and hit testing ---

namespace {

QFont chipFont(QFont base)
{
    base.setPixelSize(em(0.75));
    base.setWeight(QFont::DemiBold);
    return base;
}

// Chips laid out left to right, wrapping within the cell.
std::vector<QRect> chipRects(const QRect &cell, const QStringList &titles, const QFont &font)
{
    const QFontMetrics metrics(chipFont(font));
    const int height = metrics.height() + em(0.3);
    const int gap = em(0.3);
    const QRect area = cell.adjusted(em(0.5), em(0.5), -em(0.5), -em(0.5));
    std::vector<QRect> rects;
    int x = area.left();
    int y = area.top();
    for (const QString &title : titles) {
        const int width = std::min(area.width(), metrics.horizontalAdvance(title) + em(1.2));
        if (x > area.left() && x + width > area.right()) {
            x = area.left();
            y += height + gap;
        }
        rects.emplace_back(x, y, width, height);
        x += width + gap;
    }
    // Centred in a row that is taller than the chips.
    if (!rects.empty() && cell.height() > 0) {
        const int block = rects.back().bottom() - area.top();
        const int shift = std::max(0, (area.height() - block) / 2);
        for (QRect &r : rects)
            r.translate(0, shift);
    }
    return rects;
}

class CustomerDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        int height = em(3);
        if (index.column() == CustomerTableModel::Cases) {
            const auto *view = static_cast<const QTableView *>(parent());
            const QRect cell(0, 0, view->columnWidth(CustomerTableModel::Cases), 0);
            const auto rects = chipRects(cell, index.data(CustomerTableModel::CaseTitlesRole).toStringList(), option.font);
            if (!rects.empty())
                height = std::max(height, rects.back().bottom() + em(0.5));
        }
        return {0, height};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QColor(0xE5, 0xE7, 0xEB));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        const QRect area = option.rect.adjusted(em(0.75), 0, -em(0.75), 0);
        QFont font = option.font;
        switch (index.column()) {
        case CustomerTableModel::Cases: {
            const QStringList titles = index.data(CustomerTableModel::CaseTitlesRole).toStringList();
            if (titles.isEmpty()) {
                painter->setPen(QColor(0x6B, 0x72, 0x80));
                painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("—"));
                break;
            }
            const QFont chip = chipFont(font);
            const QFontMetrics metrics(chip);
            painter->setFont(chip);
            const auto rects = chipRects(option.rect, titles, font);
            for (size_t i = 0; i < rects.size(); ++i) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(QColor(0xEF, 0xF6, 0xFF));
                painter->drawRoundedRect(rects[i], rects[i].height() / 2.0, rects[i].height() / 2.0);
                painter->setPen(QColor(0x1E, 0x40, 0xAF));
                painter->drawText(rects[i], Qt::AlignCenter,
                                  metrics.elidedText(titles[static_cast<int>(i)], Qt::ElideRight, rects[i].width() - em(0.8)));
            }
            break;
        }
        case CustomerTableModel::Edit: {
            font.setPixelSize(em(0.875));
            font.setWeight(QFont::DemiBold);
            painter->setFont(font);
            painter->setPen(QColor(0x37, 0x41, 0x51));
            painter->drawText(area, Qt::AlignRight | Qt::AlignVCenter, index.data().toString());
            break;
        }
        default: {
            const int column = index.column();
            font.setPixelSize(em(column == CustomerTableModel::Created ? 0.75 : 0.875));
            font.setBold(column == CustomerTableModel::Name);
            painter->setFont(font);
            const bool grey = column == CustomerTableModel::Address || column == CustomerTableModel::Created;
            painter->setPen(grey ? QColor(0x6B, 0x72, 0x80) : QColor(0x11, 0x18, 0x27));
            painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, area.width()));
        }
        }
        painter->restore();
    }
};

} // namespace

CustomerTableView::CustomerTableView(QWidget *parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("customerTable"));
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);
    setProperty("role", "dataTable"); // the look is the style sheet's
    setItemDelegate(new CustomerDelegate(this));
}

void CustomerTableView::fitColumns()
{
    const int fixed[] = {em(7), em(8.5), em(5.5), 0, em(12), em(6.5), em(3.5)};
    int used = 0;
    for (int c = 0; c < CustomerTableModel::ColumnCount; ++c)
        if (c != CustomerTableModel::Address) {
            setColumnWidth(c, fixed[c]);
            used += fixed[c];
        }
    setColumnWidth(CustomerTableModel::Address, std::max(em(8), viewport()->width() - used));
}

void CustomerTableView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    fitColumns();
}

void CustomerTableView::mouseReleaseEvent(QMouseEvent *event)
{
    QTableView::mouseReleaseEvent(event);
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    if (!index.isValid() || event->button() != Qt::LeftButton)
        return;
    if (index.column() == CustomerTableModel::Edit) {
        emit editChosen(index.row());
    } else if (index.column() == CustomerTableModel::Cases) {
        const auto rects = chipRects(visualRect(index), index.data(CustomerTableModel::CaseTitlesRole).toStringList(), font());
        const QStringList ids = index.data(CustomerTableModel::CaseIdsRole).toStringList();
        for (size_t i = 0; i < rects.size(); ++i)
            if (rects[i].contains(point))
                emit caseChosen(ids[static_cast<int>(i)]);
    }
}

// --- editor ---

CustomerEditorDialog::CustomerEditorDialog(AppStore *store, const Customer &customer, QWidget *window)
    : ModalDialog(window, customer.name.empty() ? QStringLiteral("新增客戶") : QStringLiteral("編輯客戶")),
      m_store(store), m_customer(customer)
{
    setObjectName(QStringLiteral("customerEditor"));
    auto *grid = new QGridLayout();
    grid->setHorizontalSpacing(em(0.75));
    grid->setVerticalSpacing(em(0.75));
    auto input = [&](const char *name, const std::string &value) {
        auto *edit = new TextInput();
        edit->setObjectName(QString::fromLatin1(name));
        edit->setText(qs(value));
        return edit;
    };
    m_name = input("name", customer.name);
    m_phone = input("phone", customer.phone);
    m_line = input("lineName", customer.lineName);
    m_email = input("email", customer.email);
    m_address = input("address", customer.address);
    m_source = input("source", customer.source);
    m_source->setPlaceholderText(QStringLiteral("LINE 詢問、設計師介紹、舊客介紹…"));
    m_note = new TextArea();
    m_note->setObjectName(QStringLiteral("note"));
    m_note->setPlainText(qs(customer.note));
    grid->addWidget(new LabeledField(QStringLiteral("姓名"), m_name), 0, 0);
    grid->addWidget(new LabeledField(QStringLiteral("電話"), m_phone), 0, 1);
    grid->addWidget(new LabeledField(QStringLiteral("LINE"), m_line), 1, 0);
    grid->addWidget(new LabeledField(QStringLiteral("Email"), m_email), 1, 1);
    grid->addWidget(new LabeledField(QStringLiteral("地址"), m_address), 2, 0, 1, 2);
    grid->addWidget(new LabeledField(QStringLiteral("來源"), m_source), 3, 0, 1, 2);
    grid->addWidget(new LabeledField(QStringLiteral("備註"), m_note), 4, 0, 1, 2);
    body()->addLayout(grid);

    auto *cancel = new Button(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("cancel"));
    connect(cancel, &QPushButton::clicked, this, &ModalDialog::closeRequested);
    addFooterWidget(cancel);
    m_save = new Button(QStringLiteral("儲存"), ButtonVariant::Primary);
    m_save->setObjectName(QStringLiteral("save"));
    connect(m_save, &QPushButton::clicked, this, &CustomerEditorDialog::save);
    addFooterWidget(m_save);
    auto update = [this] { m_save->setEnabled(!m_busy && !m_name->text().trimmed().isEmpty()); };
    connect(m_name, &QLineEdit::textChanged, this, update);
    update();
}

void CustomerEditorDialog::showEvent(QShowEvent *event)
{
    ModalDialog::showEvent(event);
    m_name->setFocus();
}

void CustomerEditorDialog::save()
{
    if (m_busy || m_name->text().trimmed().isEmpty())
        return;
    Customer copy = m_customer;
    copy.name = u8s(m_name->text().trimmed());
    copy.phone = u8s(m_phone->text());
    copy.lineName = u8s(m_line->text());
    copy.email = u8s(m_email->text());
    copy.address = u8s(m_address->text());
    copy.source = u8s(m_source->text());
    copy.note = u8s(m_note->toPlainText());
    m_busy = true;
    m_save->setEnabled(false);
    QPointer<CustomerEditorDialog> alive(this);
    try {
        m_store->upsertCustomer(copy);
        if (alive)
            emit saved();
        return;
    } catch (const std::exception &) {
        // The store has shown the failure; everything typed stays.
    }
    if (alive) {
        m_busy = false;
        m_save->setEnabled(true);
    }
}

// --- screen ---

CustomerListView::CustomerListView(AppStore *store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("customerList"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(em(1.5), em(1.25), em(1.5), em(1.25));
    layout->setSpacing(em(1));
    auto *toolbar = new QHBoxLayout();
    m_search = new TextInput(this);
    m_search->setObjectName(QStringLiteral("customerSearch"));
    m_search->setPlaceholderText(QStringLiteral("搜尋姓名、電話、LINE、地址…"));
    m_search->setAccessibleName(QStringLiteral("搜尋客戶"));
    m_search->setClearButtonEnabled(true);
    m_search->setFixedWidth(em(18));
    toolbar->addWidget(m_search);
    toolbar->addStretch(1);
    auto *add = new Button(QStringLiteral("＋ 新增客戶"), ButtonVariant::Primary, this);
    add->setObjectName(QStringLiteral("newCustomer"));
    toolbar->addWidget(add);
    layout->addLayout(toolbar);

    m_empty = new EmptyState(QString(), this);
    m_empty->setObjectName(QStringLiteral("customersEmpty"));
    layout->addWidget(m_empty);
    m_table = new CustomerTableView(this);
    m_model = new CustomerTableModel(m_table);
    m_table->setModel(m_model);
    layout->addWidget(m_table, 1);
    layout->addStretch(0);

    connect(m_search, &QLineEdit::textChanged, this, &CustomerListView::refilter);
    connect(store, &AppStore::changed, this, &CustomerListView::reload);
    connect(add, &QPushButton::clicked, this, [this] { openEditor(makeCustomer("")); });
    connect(m_table, &CustomerTableView::caseChosen, this, &CustomerListView::openCase);
    connect(m_table, &CustomerTableView::editChosen, this, [this](int row) {
        openEditor(m_store->customers()[m_shown[static_cast<size_t>(row)]]);
    });
    reload();
}

void CustomerListView::reload()
{
    m_model->setCases(&m_store->cases());
    refilter();
}

void CustomerListView::refilter()
{
    m_shown = filterCustomers(m_store->customers(), m_search->text());
    m_model->setRows(&m_store->customers(), m_shown);
    const bool none = m_shown.empty();
    m_empty->setText(m_store->customers().empty() ? QStringLiteral("還沒有客戶。") : QStringLiteral("沒有符合的客戶。"));
    m_empty->setVisible(none);
    m_table->setVisible(!none);
}

void CustomerListView::openEditor(const Customer &customer)
{
    if (m_editor)
        return;
    m_editor = new CustomerEditorDialog(m_store, customer, window());
    auto close = [this] {
        if (m_editor) {
            m_editor->hide();
            m_editor->deleteLater();
            m_editor = nullptr;
        }
    };
    connect(m_editor, &ModalDialog::closeRequested, this, close);
    connect(m_editor, &CustomerEditorDialog::saved, this, close);
    m_editor->open();
}

} // namespace corvane::ui
