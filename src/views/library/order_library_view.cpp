/*
 * Shows the curtain order library in two forms: grouped in the catalog browser while the search
 * box is empty, and as a paged table once it has text. The search, the filters, the page buttons
 * and store changes all lead to refresh, which asks the listing index for matching positions and
 * fills one of the two. These positions count into the store's library vector, so the index has to
 * be rebuilt before refresh runs on a changed library. Both forms and the new-item button open the
 * same dialog through openItem.
 */
#include "views/library/order_library_view.h"

#include "catalog/catalog.h"
#include "model/json.h"
#include "model/quotes.h"
#include "model/utf8.h"
#include "model/vocabulary.h"
#include "store/app_store.h"
#include "views/catalog/catalog_browser.h"
#include "views/kit/elements.h"
#include "views/kit/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

// Text of nothing but spaces counts as missing too; other text comes back trimmed.
QString orPending(const std::string &text)
{
    const QString t = qs(text).trimmed();
    return t.isEmpty() ? QStringLiteral("待補") : t;
}

// The length is passed along because a string_view need not end in a null character.
QString typeLabel(const std::string &type)
{
    const std::string_view label = labelOf(orderItemTypes(), type);
    return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
}

// An absent price and a null one both read as pending. A price of 120 with the unit 才 gives "120
// 元／才", and without a unit "120 元／待補". Both values go into one arg call, so a "%1" inside the unit
// text is not taken for a placeholder.
QString priceText(const OrderLibraryItem &item)
{
    if (!item.publicListPrice || !item.publicListPrice->has_value())
        return QStringLiteral("待補");
    const std::string unit = item.publicListPriceUnit.value_or("");
    return QStringLiteral("%1 元／%2").arg(qs(formatJsNumber(**item.publicListPrice)), unit.empty() ? QStringLiteral("待補") : qs(unit));
}

// Draws the cells itself: action buttons in the action column, badges for type and status, and
// elsewhere a main line with an optional smaller detail line below it. The texts come from the
// model's roles, so what a cell says is decided in LibraryTableModel::data.
class LibraryDelegate : public QStyledItemDelegate {
public:
    explicit LibraryDelegate(LibraryTable *view) : QStyledItemDelegate(view), m_view(view) {}

    // The same height as the default section size set in LibraryTable, from which refresh works
    // out the height of the table. Change the two together.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {0, em(3.4)}; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Each way out of this method needs its own restore, including the early return for the
        // action column.
        painter->save();
        paintRowFrame(painter, option, index, m_view);
        if (index.column() == m_view->actionColumn()) {
            paintActions(painter, option, index, m_view);
            painter->restore();
            return;
        }
        const QRect area = option.rect.adjusted(em(kCellPadding), 0, -em(kCellPadding), 0);
        const QString text = index.data().toString();
        if (index.column() == LibraryTableModel::Type) {
            paintBadge(painter, area, text, QStringLiteral("blue"));
        } else if (index.column() == LibraryTableModel::Status) {
            paintBadge(painter, area, text, index.data(LibraryTableModel::ActiveRole).toBool() ? QStringLiteral("green")
                                                                                               : QStringLiteral("gray"));
        } else {
            const QString detail = index.data(LibraryTableModel::DetailRole).toString();
            const QFont main = scaledFont(option.font, 0.875, index.data(LibraryTableModel::PendingRole).toBool());
            const QFont small = scaledFont(option.font, 0.75);
            const QFontMetrics mainMetrics(main);
            const QFontMetrics smallMetrics(small);
            const int height = mainMetrics.height() + (detail.isEmpty() ? 0 : smallMetrics.height());
            // Centres the one or two lines as a block. In a 48 px area with lines of 18 and 14 px,
            // the block is 32 px high and starts 8 px down; the detail line follows at 26 px.
            int y = area.top() + (area.height() - height) / 2;
            painter->setFont(main);
            painter->setPen(color(Color::Text));
            painter->drawText(QRect(area.left(), y, area.width(), mainMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                              mainMetrics.elidedText(text, Qt::ElideRight, area.width()));
            if (!detail.isEmpty()) {
                y += mainMetrics.height();
                painter->setFont(small);
                painter->setPen(color(Color::Muted));
                // The detail is cut at 18 em even in a wider column, so a long order specification
                // does not run across the whole cell.
                painter->drawText(QRect(area.left(), y, area.width(), smallMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                                  smallMetrics.elidedText(detail, Qt::ElideRight, std::min(area.width(), em(18))));
            }
        }
        painter->restore();
    }

private:
    LibraryTable *m_view;
};

} // namespace

LibraryTableModel::LibraryTableModel(QObject *parent)
    : ShownRowsModel({QStringLiteral("類別"), QStringLiteral("供應商"), QStringLiteral("品牌／系列"), QStringLiteral("品項名稱"),
                      QStringLiteral("品號／色號"), QStringLiteral("單位"), QStringLiteral("公開牌價"), QStringLiteral("狀態"),
                      QString()},
                     parent)
{
}

// Takes a position in the item vector, not a row of the table. The key is the item's id, which
// stays the same when sorting or filtering moves the item.
QString LibraryTableModel::rowKey(size_t position) const
{
    return m_items && position < m_items->size() ? qs((*m_items)[position].id) : QString();
}

// The model keeps a pointer to the vector, not a copy, so the vector must outlive its use here.
// The pointer is switched inside the callback so that showRows controls when it changes relative
// to the shown rows.
void LibraryTableModel::setRows(const std::vector<OrderLibraryItem> *items, std::vector<size_t> shown)
{
    showRows(std::move(shown), [&] { m_items = items; });
}

// Translates a table row into the item behind it, or null when the row is out of range. The result
// points into the library vector and must not be kept across a change to it.
const OrderLibraryItem *LibraryTableModel::item(int row) const
{
    if (!m_items || row < 0 || row >= rowCount())
        return nullptr;
    return &(*m_items)[positionOf(index(row, 0))];
}

// DisplayRole gives a cell's main line and DetailRole the smaller one below, so one column can
// carry two members, such as product code and colour code. The action column has no text and falls
// to the defaults.
QVariant LibraryTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_items)
        return {};
    const OrderLibraryItem &item = (*m_items)[positionOf(index)];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case Type: return typeLabel(item.type);
        case Supplier: return orPending(item.supplierName);
        case BrandSeries: return orPending(item.brand);
        case Name: return qs(item.productName);
        case Codes: return orPending(item.productCode);
        case Unit: return orPending(item.unit);
        case Price: return priceText(item);
        case Status: return item.active ? QStringLiteral("使用中") : QStringLiteral("已停用");
        default: return {};
        }
    }
    if (role == DetailRole) {
        switch (index.column()) {
        case BrandSeries: return orPending(item.series);
        case Name: return qs(item.orderSpec);
        case Codes: return QStringLiteral("色號 ") + orPending(item.colorCode);
        default: return {};
        }
    }
    // The delegate shortens long text, so the tooltip gives it in full. An empty order
    // specification adds no blank second line.
    if (role == Qt::ToolTipRole && (index.column() == Name || index.column() == BrandSeries))
        return index.column() == Name ? qs(item.productName) + (item.orderSpec.empty() ? QString() : u'\n' + qs(item.orderSpec))
                                      : qs(item.brand) + QStringLiteral("／") + qs(item.series);
    // Only a missing supplier is flagged; other missing values just read as pending.
    if (role == PendingRole)
        return index.column() == Supplier && qs(item.supplierName).trimmed().isEmpty();
    if (role == ActiveRole)
        return item.active;
    return {};
}

LibraryTable::LibraryTable(QWidget *parent) : DataTableView(parent)
{
    setObjectName(QStringLiteral("libraryTable"));
    setAccessibleName(QStringLiteral("下單品項"));
    setHoverHighlight(false);
    verticalHeader()->setDefaultSectionSize(em(3.4));
    setItemDelegate(new LibraryDelegate(this));
}

// The entries follow the order of the model's headings, so a column added or moved there has to
// change here as well.
std::vector<ColumnWidth> LibraryTable::columnWidths() const
{
    // Measured on a sample text in the 0.875 font the delegate draws with, plus the padding on
    // both sides of the cell.
    const int price = QFontMetrics(scaledFont(font(), 0.875)).horizontalAdvance(QStringLiteral("1,000 元／才待補"))
                      + 2 * em(kCellPadding);
    return {
        {em(5.5), em(5.5), 0}, // 類別: a badge of up to three characters
        {em(7), em(5), 1},     // 供應商
        {em(9), em(6), 2},     // 品牌／系列
        {em(10), em(7), 3},    // 品項名稱
        {em(7), em(6), 1},     // 品號／色號
        {em(4), em(3.5), 0},   // 單位
        {price, price, 0},     // 公開牌價, on one line
        {em(5), em(5), 0},     // 狀態
        {actionColumnWidth(), actionColumnWidth(), 0},
    };
}

OrderLibraryView::OrderLibraryView(const PageContext &context, QWidget *parent) : Page(context, parent)
{
    setObjectName(QStringLiteral("orderLibraryView"));
    build();
    // Most changes are to cases: the library's search texts and order are made again only
    // when the library itself changed.
    connect(store(), &AppStore::changed, this, [this] {
        if (store()->orderLibrary() != m_indexed) {
            m_indexed = store()->orderLibrary();
            m_listingIndex = LibraryListingIndex(store()->orderLibrary());
        }
        // Runs for every change, not only for those to the library; refresh itself avoids
        // regrouping the browser when its items are the same.
        refresh();
    });
    // The index has to be filled before the first refresh, which would otherwise list nothing
    // until the library next changed.
    m_indexed = store()->orderLibrary();
    m_listingIndex = LibraryListingIndex(store()->orderLibrary());
    refresh();
}

// Creates the widgets once, in their order on the page. For an industry other than curtains it
// stops after a notice, and the search box, browser and table are not created; this is why refresh
// and startNew test m_curtain first.
void OrderLibraryView::build()
{
    auto *layout = new QVBoxLayout(this);
    usePageMargins(layout);
    setEmSpacing(layout, 0.75);
    const Settings *settings = store()->settings() ? &*store()->settings() : nullptr;
    // No settings and an empty industry both count as curtains. The choice is made here once and
    // is not looked at again when the settings change.
    m_curtain = !settings || settings->industry.empty() || settings->industry == "curtain";
    if (!m_curtain) {
        auto *empty = new EmptyState(QStringLiteral("下單資料庫目前提供給「窗簾」行業模板使用。"), this);
        empty->setObjectName(QStringLiteral("libraryNotForTemplate"));
        layout->addWidget(empty);
        layout->addStretch(1);
        return;
    }
    layout->addWidget(makeLabel(QStringLiteral("窗簾下單資料庫"), "title", this));
    auto *line = makeLabel(QStringLiteral("依品牌、類型、系列分類，點色號即可編輯；輸入關鍵字會改成清單搜尋。內建 1,643 筆型錄品項；"
                                          "編輯後存入目前案件資料夾。公開牌價依原型錄版本，基本才數與來源見編輯內的備註，採購成本另計。"),
                           "muted", this);
    line->setWordWrap(true);
    layout->addWidget(line);

    layout->addWidget(buildToolbar());

    m_empty = new EmptyState(QString(), this);
    m_empty->setObjectName(QStringLiteral("libraryEmpty"));
    layout->addWidget(m_empty);
    m_browser = new CatalogBrowser(this);
    connect(m_browser, &CatalogBrowser::picked, this, &OrderLibraryView::openItem);
    layout->addWidget(m_browser);

    layout->addWidget(buildTableArea());
    layout->addStretch(1);
}

// Search, type, the inactive toggle and "＋ 新增品項", wrapping on a narrow window.
QWidget *OrderLibraryView::buildToolbar()
{
    auto *toolbar = new WrappingToolbar(this);
    m_search = makeSearchField("librarySearch", QStringLiteral("搜尋工廠、品牌、系列、品號、色號…"), QStringLiteral("搜尋下單品項"),
                               toolbar);
    // 18 font heights, narrower when the window is: the toolbar never widens the page.
    setEmMaximumWidth(m_search, 18);
    setEmMinimumWidth(m_search, 8);
    m_search->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Each filter goes back to the first page before refreshing, since a page number from the
    // former results means nothing in the new ones.
    connect(m_search, &QLineEdit::textChanged, this, [this] {
        m_page = 0;
        refresh();
    });
    toolbar->leading()->addWidget(m_search);
    m_type = new SelectInput(toolbar);
    m_type->setObjectName(QStringLiteral("libraryType"));
    m_type->setAccessibleName(QStringLiteral("類別"));
    m_type->addItem(QStringLiteral("全部類別"), QStringLiteral("all"));
    for (const Label &type : orderItemTypes())
        m_type->addItem(QString::fromUtf8(type.text.data(), static_cast<qsizetype>(type.text.size())),
                        QString::fromUtf8(type.key.data(), static_cast<qsizetype>(type.key.size())));
    setEmFixedWidth(m_type, 9);
    // Connected after the entries are added: the first one added changes the current index, and
    // refresh would then use the checkbox, browser and table before they exist.
    connect(m_type, &QComboBox::currentIndexChanged, this, [this] {
        m_page = 0;
        refresh();
    });
    toolbar->leading()->addWidget(m_type);
    m_inactive = new QCheckBox(QStringLiteral(" 顯示停用品項"), toolbar);
    m_inactive->setObjectName(QStringLiteral("showInactive"));
    connect(m_inactive, &QCheckBox::toggled, this, [this] {
        m_page = 0;
        refresh();
    });
    toolbar->leading()->addWidget(m_inactive);
    auto *add = new Button(QStringLiteral("＋ 新增品項"), ButtonVariant::Primary, toolbar);
    add->setObjectName(QStringLiteral("newLibraryItem"));
    connect(add, &QPushButton::clicked, this, [this] { startNew(); });
    toolbar->trailing()->addWidget(add);
    return toolbar;
}

// The table of a search's results, a page at a time, with its pager.
QWidget *OrderLibraryView::buildTableArea()
{
    m_tableArea = new QWidget(this);
    auto *tableLayout = new QVBoxLayout(m_tableArea);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(tableLayout, 0.5);
    // At least 980 px wide; narrower windows scroll it sideways in its frame.
    auto *scroll = new ScrollRegion(m_tableArea);
    m_tableScroll = scroll;
    // refresh makes the table exactly as high as its rows, so up and down scrolling is left to the
    // page around it.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table = new LibraryTable(scroll);
    m_table->setMinimumWidth(980);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_model = new LibraryTableModel(m_table);
    m_table->setModel(m_model);
    m_table->setActionColumn(LibraryTableModel::Edit, {QStringLiteral("編輯")});
    connect(m_table, &DataTableView::actionTriggered, this, [this](int row, int) {
        if (const OrderLibraryItem *item = m_model->item(row))
            openItem(*item);
    });
    scroll->setWidget(m_table);
    tableLayout->addWidget(scroll);
    auto *pager = new QHBoxLayout();
    setEmSpacing(pager, 0.75);
    m_previous = new Button(QStringLiteral("上一頁"), ButtonVariant::Secondary, m_tableArea);
    m_previous->setObjectName(QStringLiteral("previousPage"));
    connect(m_previous, &QPushButton::clicked, this, [this] {
        setPage(m_page - 1);
        // setPage has already refreshed the buttons, so their enabled state is that of the new
        // page. A disabled button cannot keep the focus, so it goes to the other one.
        if (!m_previous->isEnabled()) // the first page: the keyboard stays in the pager
            m_next->setFocus(Qt::OtherFocusReason);
    });
    pager->addWidget(m_previous);
    m_pager = makeLabel(QString(), "muted", m_tableArea);
    m_pager->setObjectName(QStringLiteral("pagerText"));
    pager->addWidget(m_pager);
    m_next = new Button(QStringLiteral("下一頁"), ButtonVariant::Secondary, m_tableArea);
    m_next->setObjectName(QStringLiteral("nextPage"));
    connect(m_next, &QPushButton::clicked, this, [this] {
        setPage(m_page + 1);
        if (!m_next->isEnabled())
            m_previous->setFocus(Qt::OtherFocusReason);
    });
    pager->addWidget(m_next);
    pager->addStretch(1);
    tableLayout->addLayout(pager);
    return m_tableArea;
}

// Only the lower bound is applied here. The upper one needs the page count, which refresh works
// out before it clamps m_page again.
void OrderLibraryView::setPage(int page)
{
    m_page = std::max(0, page);
    refresh();
    // A new page is read from its top, not from where the pager left the screen.
    for (QWidget *w = m_tableArea->parentWidget(); w; w = w->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            // refresh may just have changed the table's height. Activating the layout settles the
            // positions first; otherwise mapTo could return where the table area used to be. The
            // search for a scroll area starts at the parent, so the sideways frame inside the
            // table area is not the one moved.
            area->widget()->layout()->activate();
            area->verticalScrollBar()->setValue(m_tableArea->mapTo(area->widget(), QPoint(0, 0)).y());
            break;
        }
}

// Empty where build stopped early and made no pager.
QString OrderLibraryView::pagerText() const
{
    return m_pager ? m_pager->text() : QString();
}

// Works out the listing from the current filters and shows exactly one of three parts: the notice,
// the browser or the table. It is the place that sets m_listed, so code that uses those positions
// relies on it having run since the last change.
void OrderLibraryView::refresh()
{
    if (!m_curtain)
        return;
    const std::vector<OrderLibraryItem> &library = store()->orderLibrary();
    const QString search = normalizedSearch(m_search->text());
    m_listed = m_listingIndex.listing(search, u8s(m_type->currentData().toString()), m_inactive->isChecked());
    const bool nothing = m_listed.empty();
    // Tells an empty library from filters that match nothing.
    m_empty->setText(library.empty() ? QStringLiteral("尚未建立下單品項。先新增常用工廠與產品，之後案件可直接套用。")
                                     : QStringLiteral("沒有符合條件的品項。"));
    m_empty->setVisible(nothing);
    m_browser->setVisible(!nothing && search.isEmpty());
    m_tableArea->setVisible(!nothing && !search.isEmpty());
    // m_browsed is left alone here, so clearing a search that found nothing does not regroup the
    // browser if its items are still the same.
    if (nothing)
        return;
    if (search.isEmpty()) {
        std::vector<OrderLibraryItem> browsed;
        browsed.reserve(m_listed.size());
        for (size_t p : m_listed)
            browsed.push_back(library[p]);
        // Regrouped only when what it shows has changed.
        const auto same = [&] {
            // Compares the items in order by id, updatedAt and active. A change to another member
            // reaches the browser only if updatedAt changes with it.
            if (browsed.size() != m_browsed.size())
                return false;
            for (size_t i = 0; i < browsed.size(); ++i)
                if (browsed[i].id != m_browsed[i].id || browsed[i].updatedAt != m_browsed[i].updatedAt
                    || browsed[i].active != m_browsed[i].active)
                    return false;
            return true;
        };
        if (!same()) {
            m_browsed = std::move(browsed);
            m_browser->setItems(m_browsed);
        }
        return;
    }
    // Rounds up: if kPageSize were 50, 101 matches would make 3 pages, and the last would run from
    // position 100 to 101. The cap on the end keeps that short page within the list.
    const int pages = std::max<int>(1, static_cast<int>((m_listed.size() + kPageSize - 1) / kPageSize));
    m_page = std::min(m_page, pages - 1); // the list may have shrunk
    const size_t from = static_cast<size_t>(m_page) * kPageSize;
    const size_t to = std::min(m_listed.size(), from + kPageSize);
    // The model gets positions in the library, not copies of the items, and only those of the
    // current page.
    m_model->setRows(&library, std::vector<size_t>(m_listed.begin() + static_cast<std::ptrdiff_t>(from),
                                                   m_listed.begin() + static_cast<std::ptrdiff_t>(to)));
    // Counts the rows really on this page, so a short last page leaves no empty space above the
    // pager.
    const int tableHeight = m_table->horizontalHeader()->sizeHint().height()
                            + m_table->verticalHeader()->defaultSectionSize() * static_cast<int>(to - from) + 4;
    m_table->setFixedHeight(tableHeight);
    // The page scrolls up and down; the frame only sideways, with room for its bar.
    m_tableScroll->setFixedHeight(tableHeight + m_tableScroll->horizontalScrollBar()->sizeHint().height());
    m_pager->setText(QStringLiteral("符合 %1 筆・第 %2／%3 頁").arg(m_listed.size()).arg(m_page + 1).arg(pages));
    m_previous->setEnabled(m_page > 0);
    m_next->setEnabled(m_page < pages - 1);
}

// Returns whether a dialog was asked for: false where the library is not offered for the industry.
bool OrderLibraryView::startNew()
{
    if (!m_curtain)
        return false;
    openItem(newOrderLibraryItem(store()->clock().timestamp()));
    return true;
}

// The item may be an element of the store's own vector. The dialog copies it, so a later change to
// the library does not alter what is being edited.
void OrderLibraryView::openItem(const OrderLibraryItem &item)
{
    openOnce(m_dialog, [&] { return new OrderLibraryItemDialog(item, store(), this); });
}

// Applies the search before the dialog request. Setting the text runs refresh through textChanged,
// so "item" opens the first match of that search and not the first item of the whole library.
void OrderLibraryView::start(const PageStart &start)
{
    // For screenshots: "--tab=TEXT" searches, "--dialog=item" opens the first item.
    if (m_search && !start.tab.isEmpty())
        m_search->setText(start.tab);
    // "item:ID" opens that item (the navigation's search box leads here so).
    if (start.dialog.startsWith(u"item:")) {
        // Takes everything after the first colon, so an id with colons stays whole: "item:a:b"
        // gives "a:b".
        const std::string id = start.dialog.section(u':', 1).toStdString();
        // Looks through the whole library and not m_listed, so an item hidden by the filters is
        // found as well. An unknown id opens nothing.
        for (const OrderLibraryItem &item : store()->orderLibrary())
            if (item.id == id)
                return openItem(item);
        return;
    }
    // With an empty listing there is no first item, and the request is ignored.
    if (start.dialog == u"item" && !m_listed.empty())
        openItem(store()->orderLibrary()[m_listed.front()]);
    else if (start.dialog == u"new-item")
        startNew();
}

} // namespace corvane::ui
