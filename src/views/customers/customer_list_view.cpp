/*
 * Lists customers in a searchable table, with a chip for each of a customer's cases, and edits one
 * customer at a time in a dialog. A store change rebuilds the search index and the table's case
 * lookup, then the search text picks the positions to show. These positions index the store's
 * customer list and go stale when it changes, so the index, the shown positions and the rows are
 * renewed together. The delegate draws the chips and the view finds clicks on them with one shared
 * layout function, while the arrow keys move a separate target along the chips to the edit cell.
 * The editor saves against the version it started from and merges in a newer stored one.
 */
#include "views/customers/customer_list_view.h"

#include "model/search_text.h"
#include "model/utf8.h"
#include "store/app_store.h"
#include "store/working_copy.h"
#include "views/kit/conflict_panel.h"
#include "views/kit/elements.h"
#include "views/kit/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace corvane::ui {

// --- search ---

CustomerIndex::CustomerIndex(const std::vector<Customer> &customers)
{
    m_texts.reserve(customers.size());
    // One text per customer in the same order, so an index in m_texts is also a position in the
    // customer list. Skipping a customer here would shift every later match onto the wrong record.
    for (const Customer &c : customers)
        m_texts.push_back(searchText(qs(c.name) + u'\n' + qs(c.phone) + u'\n' + qs(c.lineName) + u'\n'
                                     + qs(c.address)));
}

// Returns positions rather than records, in ascending order, so the list keeps the order of the
// store. They hold only for the customer list the index was built from.
std::vector<size_t> CustomerIndex::filter(const QString &search) const
{
    const QString query = searchQuery(search);
    std::vector<size_t> shown;
    shown.reserve(m_texts.size());
    for (size_t i = 0; i < m_texts.size(); ++i)
        if (searchFinds(m_texts[i], query))
            shown.push_back(i);
    return shown;
}

// --- model ---

CustomerTableModel::CustomerTableModel(QObject *parent)
    : ShownRowsModel({QStringLiteral("姓名"), QStringLiteral("電話"), QStringLiteral("LINE"), QStringLiteral("地址"),
                      QStringLiteral("案件"), QStringLiteral("建立"), QString()},
                     parent)
{
}

void CustomerTableModel::setCases(const std::vector<CaseEntry> *cases)
{
    // No signal of its own: the rows are shown again (setRows) right after, and the case
    // counts change with them.
    m_cases = cases;
    // Maps a customer id to positions in the case list, in that list's order. Positions from the
    // previous list would point at other cases, so the map is emptied before it is filled. The
    // list itself is not copied: the pointer has to stay valid until the next call.
    m_casesOf.clear();
    for (size_t i = 0; i < cases->size(); ++i)
        m_casesOf[(*cases)[i].record->customerId].push_back(i);
}

QString CustomerTableModel::rowKey(size_t position) const
{
    // Takes a position in the customer list, not a row number. Without a list, or past its end,
    // the key is an empty string.
    return m_customers && position < m_customers->size() ? qs((*m_customers)[position].id) : QString();
}

void CustomerTableModel::setRows(const std::vector<Customer> *customers, std::vector<size_t> shown)
{
    // The new list is put in place inside the callback, so showRows decides the moment at which it
    // and the new positions take over from the old ones.
    showRows(std::move(shown), [&] { m_customers = customers; });
}

QVariant CustomerTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_customers)
        return {};
    // The position is not checked against the list's size here, so setRows must be given positions
    // that belong to the very list passed with them.
    const Customer &c = (*m_customers)[positionOf(index)];
    auto orDash = [](const std::string &text) { return text.empty() ? QStringLiteral("—") : qs(text); };
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case Name: return qs(c.name);
        case Phone: return orDash(c.phone);
        case Line: return orDash(c.lineName);
        case Address: return orDash(c.address);
        case Created: return formatDisplayDate(qs(c.createdAt));
        case Edit: return QStringLiteral("編輯");
        // The case column has no display text and ends up here; its chips are read through the two
        // case roles below.
        default: return {};
        }
    }
    if (role == CustomerIdRole)
        return qs(c.id);
    // Both roles walk the same positions, so entry i of the titles and entry i of the ids are the
    // same case. Drawing uses the titles and choosing uses the ids, and they are matched by index
    // alone. A customer without cases gets an empty list.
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
    base = scaledFont(base, 0.75);
    base.setWeight(QFont::DemiBold);
    return base;
}

// Chips laid out left to right, wrapping within the cell.
std::vector<QRect> chipRects(const QRect &cell, const QStringList &titles, const QFont &font)
{
    // The chip font is derived here, so callers pass the cell's plain font; passing one already
    // made by chipFont would scale it twice and give sizes that differ from the drawn text.
    const QFontMetrics metrics(chipFont(font));
    const int height = metrics.height() + em(0.3);
    const int gap = em(0.3);
    const QRect area = cell.adjusted(em(0.5), em(0.5), -em(0.5), -em(0.5));
    std::vector<QRect> rects;
    int x = area.left();
    int y = area.top();
    for (const QString &title : titles) {
        const int width = std::min(area.width(), metrics.horizontalAdvance(title) + em(1.2));
        // With an area from 0 to 99, a gap of 5 and chips 40 wide, the first two start at 0 and
        // 45; the third would start at 90 and reach 130, so it moves to the next line. A chip at
        // the left edge never wraps: one as wide as the area would otherwise leave an empty line
        // above itself.
        if (x > area.left() && x + width > area.right()) {
            x = area.left();
            y += height + gap;
        }
        rects.emplace_back(x, y, width, height);
        x += width + gap;
    }
    // Centred in a row that is taller than the chips.
    if (!rects.empty() && cell.height() > 0) {
        // A cell height of 0 means the caller is still measuring, so the chips stay at the top and
        // their bottom gives the height needed. When drawing, an area 60 high with a block of 20
        // moves the chips down by 20. Chips taller than the area are not moved up.
        const int block = rects.back().bottom() - area.top();
        const int shift = std::max(0, (area.height() - block) / 2);
        for (QRect &r : rects)
            r.translate(0, shift);
    }
    return rects;
}

// Draws the cells and sets the row heights. It keeps the view under its own type in order to ask
// which target in a row has the keyboard.
class CustomerDelegate : public QStyledItemDelegate {
public:
    explicit CustomerDelegate(CustomerTableView *view) : QStyledItemDelegate(view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        int height = em(3);
        if (index.column() == CustomerTableModel::Cases) {
            const auto *view = static_cast<const QTableView *>(parent());
            // The height of 0 turns off the centring in chipRects. The width must be the column's
            // real one, since it decides how many lines the chips wrap to.
            const QRect cell(0, 0, view->columnWidth(CustomerTableModel::Cases), 0);
            const auto rects = chipRects(cell, index.data(CustomerTableModel::CaseTitlesRole).toStringList(), option.font);
            // The 0.5 em added below the last chip matches the margin chipRects leaves above the
            // first.
            if (!rects.empty())
                height = std::max(height, rects.back().bottom() + em(0.5));
        }
        return {0, height};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        paintRowFrame(painter, option, index, m_view);
        const QRect area = option.rect.adjusted(em(kCellPadding), 0, -em(kCellPadding), 0);
        // In rows other than the keyboard's this is -1, which equals no chip index, so no chip
        // there gets a ring.
        const int target = m_view->keyboardTarget(index.row());
        switch (index.column()) {
        case CustomerTableModel::Cases: {
            const QStringList titles = index.data(CustomerTableModel::CaseTitlesRole).toStringList();
            if (titles.isEmpty()) {
                painter->setPen(color(Color::Muted));
                painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("—"));
                // Leaves the switch rather than the function, so that the painter's restore at the
                // end still runs and this cell's pen and font don't carry over to the next one.
                break;
            }
            const QFont chip = chipFont(option.font);
            const QFontMetrics metrics(chip);
            painter->setFont(chip);
            const auto rects = chipRects(option.rect, titles, option.font);
            for (size_t i = 0; i < rects.size(); ++i) {
                // Outlined, so a chip still stands out on a highlighted row.
                painter->setPen(color(Color::BlueBorder));
                painter->setBrush(color(Color::PaleBlue));
                // The half-pixel inset puts the middle of the one-pixel outline on pixel centres,
                // which keeps it sharp under antialiasing and inside the chip. A radius of half
                // the height makes the ends round.
                painter->drawRoundedRect(QRectF(rects[i]).adjusted(0.5, 0.5, -0.5, -0.5), rects[i].height() / 2.0,
                                         rects[i].height() / 2.0);
                painter->setPen(color(Color::BlueDark));
                // chipRects adds 1.2 em to the title's width and 0.8 em is taken off here, so a
                // title is shortened only when its chip was capped at the width of the area.
                painter->drawText(rects[i], Qt::AlignCenter,
                                  metrics.elidedText(titles[static_cast<int>(i)], Qt::ElideRight, rects[i].width() - em(0.8)));
                if (target == static_cast<int>(i))
                    paintFocusRing(painter, rects[i].adjusted(-2, -2, 2, 2));
            }
            break;
        }
        case CustomerTableModel::Edit: {
            QFont font = scaledFont(option.font, 0.875);
            font.setWeight(QFont::DemiBold);
            painter->setFont(font);
            painter->setPen(color(Color::Label));
            painter->drawText(area, Qt::AlignRight | Qt::AlignVCenter, index.data().toString());
            if (target == CustomerTableView::kEditTarget) {
                const int width = QFontMetrics(font).horizontalAdvance(index.data().toString()) + em(0.6);
                const int height = QFontMetrics(font).height() + em(0.3);
                // The text is right-aligned, so the ring is placed from the right edge and reaches
                // 0.3 em past the text on both sides. With the area ending at 199, a text 30 wide
                // and 0.3 em being 5, the text covers 170 to 199 and the ring 165 to 204.
                paintFocusRing(painter, QRect(area.right() - width + em(0.3) + 1, area.center().y() - height / 2, width, height));
            }
            break;
        }
        default: {
            const int column = index.column();
            QFont font = scaledFont(option.font, column == CustomerTableModel::Created ? 0.75 : 0.875,
                                    column == CustomerTableModel::Name);
            painter->setFont(font);
            const bool grey = column == CustomerTableModel::Address || column == CustomerTableModel::Created;
            painter->setPen(color(grey ? Color::Muted : Color::Text));
            painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, area.width()));
        }
        }
        painter->restore();
    }

private:
    CustomerTableView *m_view;
};

} // namespace

CustomerTableView::CustomerTableView(QWidget *parent) : DataTableView(parent)
{
    setObjectName(QStringLiteral("customerTable"));
    setAccessibleName(QStringLiteral("客戶清單"));
    setHoverHighlight(false);
    // Row heights follow the delegate's sizeHint, which is how a row grows when its chips wrap.
    verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setItemDelegate(new CustomerDelegate(this));
}

std::vector<ColumnWidth> CustomerTableView::columnWidths() const
{
    // The fonts measured in this method have to match those the delegate paints with, and the
    // padding covers the inset it takes on both sides. Changing a scale in one place alone leaves
    // columns too narrow or too wide.
    const int padding = 2 * em(kCellPadding) + 2;
    const int phone = QFontMetrics(scaledFont(font(), 0.875)).horizontalAdvance(QStringLiteral("0912-345-678")) + padding;
    const int date = QFontMetrics(scaledFont(font(), 0.75)).horizontalAdvance(QStringLiteral("2026/09/10")) + padding;
    QFont editFont = scaledFont(font(), 0.875);
    editFont.setWeight(QFont::DemiBold);
    const int edit = QFontMetrics(editFont).horizontalAdvance(QStringLiteral("編輯")) + em(0.6) + padding;
    const QFont cell = scaledFont(font(), 0.875);
    using M = CustomerTableModel;
    ColumnWidth cases{em(12), em(5), em(12), em(7), titleWidth(M::Cases)}; // its chips wrap
    return {
        textColumn(M::Name, scaledFont(font(), 0.875, true), em(4)),
        wholeColumn(M::Phone, phone), // a whole mobile number
        textColumn(M::Line, cell, em(3)),
        textColumn(M::Address, cell, em(4)),
        cases,
        wholeColumn(M::Created, date),
        wholeColumn(M::Edit, edit), // with room for its focus ring
    };
}

int CustomerTableView::chipCount(int row) const
{
    return model()->index(row, CustomerTableModel::Cases).data(CustomerTableModel::CaseIdsRole).toStringList().size();
}

int CustomerTableView::keyboardTarget(int row) const
{
    // Caps the remembered target without changing it: target 3 in a row with two chips gives 1. In
    // a row without chips the cap gives -1, meaning no target, which activateCurrent ignores.
    if (row != keyboardRow())
        return -1;
    return m_target == kEditTarget ? kEditTarget : std::min(m_target, chipCount(row) - 1);
}

void CustomerTableView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // With target 4 remembered, moving to a row with two chips makes it 1, and moving to a row
    // with none makes it the edit cell. The lower value is stored, so going back to the longer row
    // does not bring 4 back.
    DataTableView::currentChanged(current, previous);
    // A new row starts at the same kind of target, within its own chips.
    if (current.isValid() && m_target != kEditTarget && m_target >= chipCount(current.row()))
        m_target = chipCount(current.row()) > 0 ? chipCount(current.row()) - 1 : kEditTarget;
}

void CustomerTableView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    if (current.isValid() && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)
        && event->modifiers() == Qt::NoModifier) {
        const int chips = chipCount(current.row());
        // For the arithmetic the edit cell counts as one place after the last chip. With three
        // chips, Right from chip 2 gives 3, which is the edit cell; Left from there returns to
        // chip 2, and Right again stays put. Without chips both keys end on the edit cell.
        const int at = m_target == kEditTarget ? chips : std::min(m_target, chips);
        const int next = std::clamp(at + (event->key() == Qt::Key_Right ? 1 : -1), 0, chips);
        m_target = next == chips ? kEditTarget : next;
        // The target is neither model data nor the current index, so nothing else would repaint
        // the ring when it moves.
        viewport()->update();
        event->accept();
        return;
    }
    DataTableView::keyPressEvent(event);
}

void CustomerTableView::activateCurrent()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    const int target = keyboardTarget(current.row());
    if (target == kEditTarget) {
        emit editChosen(current.row());
    } else if (target >= 0) {
        const QStringList ids = model()->index(current.row(), CustomerTableModel::Cases)
                                    .data(CustomerTableModel::CaseIdsRole)
                                    .toStringList();
        // In range because keyboardTarget caps the target at the last chip of the row.
        emit caseChosen(ids[target]);
    }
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
        // The chips are laid out again exactly as in painting, so the clickable areas match what
        // is drawn. They don't overlap, so a click chooses at most one case, and one in the gap
        // between chips chooses none.
        const auto rects = chipRects(visualRect(index), index.data(CustomerTableModel::CaseTitlesRole).toStringList(), font());
        const QStringList ids = index.data(CustomerTableModel::CaseIdsRole).toStringList();
        for (size_t i = 0; i < rects.size(); ++i)
            if (rects[i].contains(point))
                emit caseChosen(ids[static_cast<int>(i)]);
    }
}

// --- editor ---

CustomerEditorDialog::CustomerEditorDialog(AppStore *store, Services *services, const Customer &customer, bool isNew,
                                           QWidget *opener)
    : ModalDialog(opener, isNew ? QStringLiteral("新增客戶") : QStringLiteral("編輯客戶")), m_store(store),
      m_services(services), m_customer(customer), m_isNew(isNew)
{
    setObjectName(QStringLiteral("customerEditor"));
    auto *grid = new QGridLayout();
    setEmSpacing(grid, 0.75);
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
    m_panel = new ConflictPanel(this);
    connect(m_panel, &ConflictPanel::takeTheirs, this, [this](int index) {
        // Starts from what is typed now, so edits in the other fields survive taking over the
        // stored value of one conflict.
        Json fields = recordToJson(typed());
        takeTheirs(fields, m_conflicts[static_cast<size_t>(index)]);
        showCustomer(recordFromJson<Customer>(std::move(fields)));
        // Erased only after its use above. The panel reports a conflict by index, so it must be
        // filled again right away to keep its indexes in line with m_conflicts.
        m_conflicts.erase(m_conflicts.begin() + index);
        showConflicts();
    });
    body()->addWidget(m_panel);
    body()->addLayout(grid);

    addCancelButton();
    m_save = addFooterButton(QStringLiteral("儲存"), ButtonVariant::Primary, "save");
    connect(m_save, &QPushButton::clicked, this, &CustomerEditorDialog::save);
    addFooterWidget(m_save);
    auto update = [this] { m_save->setEnabled(!m_busy && !m_name->text().trimmed().isEmpty()); };
    connect(m_name, &QLineEdit::textChanged, this, update);
    // textChanged comes only on a change, so the button's first state, disabled for a blank name,
    // has to be set by hand.
    update();
}

Customer CustomerEditorDialog::typed() const
{
    // Begins with a copy of the record last taken as the base, so what has no input here, such as
    // the id and updatedAt, is carried along. Only the name is trimmed.
    Customer copy = m_customer;
    copy.name = u8s(m_name->text().trimmed());
    copy.phone = u8s(m_phone->text());
    copy.lineName = u8s(m_line->text());
    copy.email = u8s(m_email->text());
    copy.address = u8s(m_address->text());
    copy.source = u8s(m_source->text());
    copy.note = u8s(m_note->toPlainText());
    return copy;
}

void CustomerEditorDialog::showCustomer(const Customer &customer)
{
    // Replaces the contents of the inputs alone and leaves m_customer as it is. Setting the name
    // can also switch the save button through textChanged.
    m_name->setText(qs(customer.name));
    m_phone->setText(qs(customer.phone));
    m_line->setText(qs(customer.lineName));
    m_email->setText(qs(customer.email));
    m_address->setText(qs(customer.address));
    m_source->setText(qs(customer.source));
    m_note->setPlainText(qs(customer.note));
}

bool CustomerEditorDialog::rebaseOnto(const Customer &stored, Customer &typing)
{
    // A three-way merge with m_customer as the common base, so it has to run before m_customer is
    // replaced. The base moves to the stored version even when no merge results, which is what
    // lets a second save go through. True means typing now holds a merge without conflicts and may
    // be saved at once.
    std::optional<Merged<Customer>> merged = mergeVersions<Customer>(m_customer, typing, stored);
    m_customer = stored;
    if (!merged)
        return false; // kept as typed, saved against the newer version if the user saves again
    typing = std::move(merged->record);
    showCustomer(typing);
    m_conflicts = std::move(merged->conflicts);
    // Must follow showCustomer, because the descriptions are made from what the inputs hold.
    showConflicts();
    if (m_conflicts.empty())
        m_store->notify(QStringLiteral("客戶 %1 已被其他裝置修改，已合併你的變更").arg(qs(typing.name)));
    return m_conflicts.empty();
}

void CustomerEditorDialog::showConflicts()
{
    m_panel->setConflicts(describeConflicts(MergedRecord::Customer, m_conflicts, recordToJson(typed())));
}

void CustomerEditorDialog::save()
{
    // The checks run in this order, so the user is not asked about overwriting while a save is
    // running or the name is blank.
    if (m_busy || m_name->text().trimmed().isEmpty() || !confirmOverwrite(m_services, this, m_conflicts.size()))
        return;
    Customer copy = typed();
    const auto newerStored = [&]() -> std::optional<Customer> {
        // Empty for a new customer, for one no longer in the store, and when updatedAt equals the
        // base's. After rebaseOnto the two are equal, so this stays empty until yet another change
        // arrives. The result is a copy and does not depend on the store's record staying in
        // place.
        const Customer *stored = m_isNew ? nullptr : m_store->findCustomer(m_customer.id);
        return stored && stored->updatedAt != m_customer.updatedAt ? std::optional<Customer>(*stored) : std::nullopt;
    };
    // Another computer's version already seen: the typing goes onto it first.
    if (const std::optional<Customer> stored = newerStored(); stored && !rebaseOnto(*stored, copy))
        return;
    // Saved against the version the typing is laid over, so a change made meanwhile is
    // refused, not overwritten; it is then merged and saved once more when nothing
    // clashes. On failure everything typed stays.
    const auto update = [this] { m_save->setEnabled(!m_busy && !m_name->text().trimmed().isEmpty()); };
    // Reads copy and m_customer when called, not when defined, so the second attempt sends the
    // merged record with the newer version's updatedAt. A new customer has no version to start
    // from.
    const auto attempt = [&] {
        const std::optional<std::string> startedFrom =
            m_isNew ? std::nullopt : std::optional<std::string>(m_customer.updatedAt);
        return runWhileBusy(this, m_busy, update, [&] { m_store->upsertCustomer(copy, startedFrom); }).has_value();
    };
    bool done = attempt();
    // A failure with no newer version in the store is not tried again, and neither is one whose
    // merge leaves conflicts; those are then shown in the panel. There is at most one retry, so a
    // steady stream of changes cannot keep the save looping.
    if (!done)
        if (const std::optional<Customer> stored = newerStored(); stored && rebaseOnto(*stored, copy))
            done = attempt();
    if (done)
        emit saved();
}

// --- screen ---

CustomerListView::CustomerListView(const PageContext &context, QWidget *parent)
    : Page(context, parent), m_store(context.store)
{
    setObjectName(QStringLiteral("customerList"));
    auto *layout = new QVBoxLayout(this);
    usePageMargins(layout);
    setEmSpacing(layout, 1);
    // The buttons go below the search on a window too narrow for one row.
    auto *toolbar = new WrappingToolbar(this);
    toolbar->setObjectName(QStringLiteral("customerToolbar"));
    m_search = makeSearchField("customerSearch", QStringLiteral("搜尋姓名、電話、LINE、地址…"),
                               QStringLiteral("搜尋客戶"), this);
    setEmFixedWidth(m_search, 18);
    toolbar->leading()->addWidget(m_search);
    toolbar->leading()->addStretch(1);
    auto *exportButton = new Button(QStringLiteral("匯出…"), ButtonVariant::Secondary, this);
    exportButton->setObjectName(QStringLiteral("exportCustomers"));
    connect(exportButton, &QPushButton::clicked, this, &CustomerListView::exportShown);
    toolbar->trailing()->addWidget(exportButton);
    auto *add = new Button(QStringLiteral("＋ 新增客戶"), ButtonVariant::Primary, this);
    add->setObjectName(QStringLiteral("newCustomer"));
    toolbar->trailing()->addWidget(add);
    layout->addWidget(toolbar);

    m_empty = new EmptyState(QString(), this);
    m_empty->setObjectName(QStringLiteral("customersEmpty"));
    layout->addWidget(m_empty);
    m_table = new CustomerTableView(this);
    m_model = new CustomerTableModel(m_table);
    m_table->setModel(m_model);
    layout->addWidget(m_table, 1);
    layout->addStretch(0);

    connect(m_search, &QLineEdit::textChanged, this, &CustomerListView::refilter);
    connect(m_store, &AppStore::changed, this, &CustomerListView::reload);
    connect(add, &QPushButton::clicked, this, &CustomerListView::openNewCustomer);
    connect(m_table, &CustomerTableView::caseChosen, this, &CustomerListView::openCase);
    connect(m_table, &CustomerTableView::editChosen, this, [this](int row) {
        // The row is looked up in m_shown, which therefore has to be the same list, in the same
        // order, as the one last given to the model.
        openEditor(m_store->customers()[m_shown[static_cast<size_t>(row)]], false);
    });
    // Comes last because it fills the table and sets the empty message, which must both exist by
    // then.
    reload();
}

void CustomerListView::start(const PageStart &start)
{
    // "customer:ID" opens that customer (the navigation's search box leads here so).
    if (start.dialog.startsWith(u"customer:")) {
        // Everything after the first colon is the id, so "customer:a:b" looks up "a:b". An unknown
        // id opens nothing.
        if (const Customer *c = m_store->findCustomer(start.dialog.section(u':', 1).toStdString()))
            openEditor(*c, false);
        return;
    }
    // With no customers there is no first one to edit, and front() on an empty list would be
    // undefined, so "customer" then opens a new one.
    if (start.dialog == u"new-customer" || (start.dialog == u"customer" && m_store->customers().empty()))
        openNewCustomer();
    else if (start.dialog == u"customer")
        openEditor(m_store->customers().front(), false);
}

bool CustomerListView::startNew()
{
    openNewCustomer();
    return true;
}

void CustomerListView::openNewCustomer()
{
    openEditor(makeCustomer("", store()->clock().timestamp()), true);
}

void CustomerListView::reload()
{
    // The model's case lookup comes first because setCases announces nothing itself and relies on
    // the refilter at the end. The index must be rebuilt before that too, or the filter would
    // return positions in the earlier list.
    m_model->setCases(&m_store->cases());
    m_index = CustomerIndex(m_store->customers());
    refilter();
}

void CustomerListView::refilter()
{
    m_shown = m_index.filter(m_search->text());
    m_model->setRows(&m_store->customers(), m_shown);
    const bool none = m_shown.empty();
    // Tells an empty store from a search without matches. The text is set on every pass, though it
    // shows only while the table is hidden.
    m_empty->setText(m_store->customers().empty() ? QStringLiteral("還沒有客戶。") : QStringLiteral("沒有符合的客戶。"));
    m_empty->setVisible(none);
    m_table->setVisible(!none);
}

void CustomerListView::openEditor(const Customer &customer, bool isNew)
{
    openOnce(m_editor, [&] {
        // The dialog keeps its own copy of the customer, so a store change while it is open does
        // not alter what it treats as its base. It closes only through saved here or by the user,
        // so a failed save leaves it open with the typing intact.
        auto *editor = new CustomerEditorDialog(m_store, services(), customer, isNew, this);
        connect(editor, &CustomerEditorDialog::saved, editor, &ModalDialog::dismiss);
        return editor;
    });
}

} // namespace corvane::ui
