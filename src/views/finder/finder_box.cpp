/*
 * Searches the shop's records from one dialog and turns the chosen find into a target that the
 * navigation can open. FinderButton owns the index and marks it stale at each store change; it
 * updates the index before the dialog reads it, since FinderDialog holds just a pointer. Each
 * change of the search text runs refilter, which turns the index's groups into rows of
 * FinderModel, and FinderDelegate draws those by kind. Keys reach the list through eventFilter
 * because the focus stays in the search field. Enter and a click both end in choose, whose signal
 * the button passes on.
 */
#include "views/finder/finder_box.h"

#include "model/search_text.h"
#include "model/utf8.h"
#include "store/app_store.h"
#include "views/kit/theme.h"

#include <QAbstractListModel>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

QString groupName(FoundKind kind)
{
    switch (kind) {
    case FoundKind::Case: return QStringLiteral("案件");
    case FoundKind::Customer: return QStringLiteral("客戶");
    case FoundKind::Quote: return QStringLiteral("報價單");
    case FoundKind::OrderLine: return QStringLiteral("下單項目");
    case FoundKind::Library: return QStringLiteral("下單資料庫");
    }
    return {};
}

// Numbered from above Qt::UserRole, so that they cannot collide with the roles Qt asks for itself,
// such as DisplayRole.
enum Role { KindRole = Qt::UserRole + 1, DetailRole };
// Decides a row's height, its look and whether it can be chosen. Only Found rows carry a real
// find; the other two leave that member empty.
enum class RowKind { Heading, Found, More };

} // namespace

// A find inside a case leads to the case's screen and one of its tabs. A quote with the id "Q7"
// gives the tab "報價" and "quote:Q7", while an order line opens its tab without naming the line.
// Customers and library items belong to no case, so their caseId and tab stay empty.
FinderTarget targetOf(const Found &found)
{
    using Screen = FinderTarget::Screen;
    switch (found.kind) {
    case FoundKind::Case: return {Screen::Case, found.caseId, {QStringLiteral("基本資料"), {}}};
    case FoundKind::Quote:
        return {Screen::Case, found.caseId, {QStringLiteral("報價"), QStringLiteral("quote:") + qs(found.id)}};
    case FoundKind::OrderLine: return {Screen::Case, found.caseId, {QStringLiteral("進度與下單"), {}}};
    case FoundKind::Customer: return {Screen::Customers, {}, {{}, QStringLiteral("customer:") + qs(found.id)}};
    case FoundKind::Library: return {Screen::Library, {}, {{}, QStringLiteral("item:") + qs(found.id)}};
    }
    return {};
}

// The rows shown: a heading per group, its finds, and a line for those left out.
class FinderModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    struct Row {
        RowKind kind;
        QString title;
        QString detail;
        Found found;
    };

    // A full reset, as one keystroke can replace all rows. The view loses its current index with
    // it, so refilter has to select a find again afterwards.
    void setRows(std::vector<Row> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    // Not range-checked: `n` must lie between 0 and rowCount() - 1. The reference is good until
    // the next setRows.
    const Row &row(int n) const { return m_rows[static_cast<size_t>(n)]; }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // Headings and "more" lines can be neither selected nor enabled; move and choose test the
        // kind themselves as well.
        return row(index.row()).kind == RowKind::Found ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        const Row &r = row(index.row());
        switch (role) {
        case Qt::DisplayRole: return r.title;
        case DetailRole: return r.detail;
        case KindRole: return static_cast<int>(r.kind);
        case Qt::ToolTipRole: return r.detail.isEmpty() ? r.title : r.title + u'\n' + r.detail;
        case Qt::AccessibleTextRole: return r.detail.isEmpty() ? r.title : r.title + QStringLiteral("，") + r.detail;
        default: return {};
        }
    }

private:
    std::vector<Row> m_rows;
};

namespace {

// Headings in small grey letters on the table-header tone; each find on two lines, the
// second grey; texts too long for the box end in "…" and show whole in the tooltip.
class FinderDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Must agree with paint: a find is one title line and one small line plus 0.7 em, of which
    // paint leaves 0.35 em above the text and the rest below.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QFontMetrics title(scaledFont(option.font, 1, true));
        const QFontMetrics small(scaledFont(option.font, 0.85));
        switch (static_cast<RowKind>(index.data(KindRole).toInt())) {
        case RowKind::Heading: return {option.rect.width(), small.height() + em(0.7)};
        case RowKind::More: return {option.rect.width(), small.height() + em(0.4)};
        case RowKind::Found: break;
        }
        return {option.rect.width(), title.height() + small.height() + em(0.7)};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        const QRect r = option.rect;
        const int pad = em(0.6);
        const QFont titleFont = scaledFont(option.font, 1, true);
        const QFont smallFont = scaledFont(option.font, 0.85);
        const QFontMetrics small(smallFont);
        const QString title = index.data(Qt::DisplayRole).toString();
        switch (static_cast<RowKind>(index.data(KindRole).toInt())) {
        case RowKind::Heading: {
            painter->fillRect(r, color(Color::Subtle));
            painter->setFont(scaledFont(option.font, 0.85, true));
            painter->setPen(color(Color::Label));
            painter->drawText(r.adjusted(pad, 0, -pad, 0), Qt::AlignLeft | Qt::AlignVCenter, title);
            break;
        }
        case RowKind::More: {
            painter->setFont(smallFont);
            painter->setPen(color(Color::Muted));
            const QRect line = r.adjusted(pad, 0, -pad, 0);
            painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                              small.elidedText(title, Qt::ElideRight, line.width()));
            break;
        }
        case RowKind::Found: {
            // The current find is recognised by its selection. The list never takes the focus, so
            // a focus state could not mark the row that Enter would open.
            const bool current = option.state & QStyle::State_Selected;
            if (current)
                painter->fillRect(r, color(Color::PaleBlue));
            else if (option.state & QStyle::State_MouseOver)
                painter->fillRect(r, color(Color::Hover));
            const QFontMetrics big(titleFont);
            const int top = r.top() + em(0.35);
            const QRect first(r.left() + pad, top, r.width() - 2 * pad, big.height());
            const QRect second(r.left() + pad, top + big.height(), r.width() - 2 * pad, small.height());
            painter->setFont(titleFont);
            painter->setPen(color(Color::Text));
            painter->drawText(first, Qt::AlignLeft | Qt::AlignVCenter, big.elidedText(title, Qt::ElideRight, first.width()));
            painter->setFont(smallFont);
            painter->setPen(color(Color::Muted));
            painter->drawText(second, Qt::AlignLeft | Qt::AlignVCenter,
                              small.elidedText(index.data(DetailRole).toString(), Qt::ElideRight, second.width()));
            // Drawn last, over the background and the texts, and inset so that the ring stays
            // within its own row.
            if (current)
                paintFocusRing(painter, r.adjusted(1, 1, -2, -2));
            break;
        }
        }
        painter->restore();
    }
};

} // namespace

FinderDialog::FinderDialog(QWidget *opener, const FinderIndex *index, bool withLibrary)
    : ModalDialog(opener, QStringLiteral("搜尋全部資料")), m_index(index), m_withLibrary(withLibrary)
{
    setObjectName(QStringLiteral("finderBox"));
    setWidthEm(40);
    m_search = makeSearchField("finderSearch", QStringLiteral("案號、客戶、電話、地址、報價單號、產品編號…"),
                               QStringLiteral("搜尋全部資料"), this);
    // Lets eventFilter see the field's keys before the field does.
    m_search->installEventFilter(this);
    body()->addWidget(m_search);
    m_summary = makeLabel(QString(), "muted", this);
    m_summary->setObjectName(QStringLiteral("finderSummary"));
    m_summary->setWordWrap(true);
    body()->addWidget(m_summary);
    // One height whatever is found, so that the box stays put while the user types.
    m_results = new QStackedWidget(this);
    body()->addWidget(m_results);
    m_empty = new EmptyState(QString(), m_results);
    m_empty->setObjectName(QStringLiteral("finderEmpty"));
    m_results->addWidget(m_empty);

    m_list = new QListView(m_results);
    m_list->setObjectName(QStringLiteral("finderResults"));
    m_list->setAccessibleName(QStringLiteral("搜尋結果"));
    m_model = new FinderModel(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new FinderDelegate(m_list));
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The three kinds of row differ in height, so the view has to ask the delegate for each one.
    m_list->setUniformItemSizes(false);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The keyboard stays in the search field; its arrows move through the list.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setProperty("role", "finderList");
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &i) { choose(i.row()); });
    m_results->addWidget(m_list);

    connect(m_search, &QLineEdit::textChanged, this, &FinderDialog::refilter);
    fitResults();
    refilter();
}

// Rebuilds the rows from the index, then picks the page to show and selects the first find. It
// runs for every change of the text and again when the index was updated under an open box, so the
// selection returns to the first find then too.
void FinderDialog::refilter()
{
    const QString typed = m_search->text();
    const auto groups = m_index->find(typed, kShownPerGroup);
    std::vector<FinderModel::Row> rows;
    size_t total = 0;
    for (const FinderIndex::Group &g : groups) {
        // Left out before the total is counted, so the summary never promises finds that the list
        // does not show.
        if (g.kind == FoundKind::Library && !m_withLibrary)
            continue;
        // Counts all finds of the group, also those not listed. With 8 finds and 5 shown, the
        // heading says 8, five rows follow and the last line speaks of 3 more.
        total += g.count;
        rows.push_back({RowKind::Heading, QStringLiteral("%1（%2）").arg(groupName(g.kind)).arg(g.count), {}, {}});
        for (size_t at : g.shown) {
            // The row keeps its own copy of the find, so a later update of the index cannot change
            // what a row already shown would open.
            const Found &f = m_index->found(g.kind, at);
            rows.push_back({RowKind::Found, f.title, f.detail, f});
        }
        // The comparison also keeps the unsigned subtraction below from wrapping around when
        // nothing was left out.
        if (g.count > g.shown.size())
            rows.push_back({RowKind::More,
                            QStringLiteral("另有 %1 筆，輸入更多字可縮小範圍").arg(g.count - g.shown.size()), {}, {}});
    }
    m_model->setRows(std::move(rows));
    // Asks the prepared query rather than the raw text: input that leaves nothing to search for
    // gets the hint, not the "nothing found" message.
    const bool blank = searchQuery(typed).isEmpty();
    m_empty->setText(blank ? QStringLiteral("輸入文字，一次找遍案件、客戶、報價單、下單項目與下單資料庫。")
                           : QStringLiteral("找不到符合「%1」的資料。").arg(typed.trimmed()));
    m_results->setCurrentWidget(total ? static_cast<QWidget *>(m_list) : m_empty);
    m_summary->setText(total ? QStringLiteral("共 %1 筆。↑↓ 選擇，Enter 開啟，Esc 關閉。").arg(total)
                             : QStringLiteral("↑↓ 選擇，Enter 開啟，Esc 關閉。"));
    // Enter then opens the first find without any arrow key. Row 0 is a heading when there are
    // results, hence the search for a Found row; without one no row is current.
    for (int n = 0; n < m_model->rowCount(); ++n)
        if (m_model->row(n).kind == RowKind::Found) {
            m_list->setCurrentIndex(m_model->index(n));
            break;
        }
}

// Goes `step` rows at a time until it lands on a find, and leaves the selection alone when it runs
// off either end. With a heading at 0, finds at 1 to 5, a "more" line at 6, a heading at 7 and
// finds from 8 to 12, Down from 5 goes to 8, and a step of 5 from row 1 passes 6 and lands on 11.
void FinderDialog::move(int step)
{
    const int rows = m_model->rowCount();
    // Without a current row the walk starts just outside the list, so a step of 1 tests row 0
    // first and a step of -1 the last row.
    int n = m_list->currentIndex().isValid() ? m_list->currentIndex().row() : (step > 0 ? -1 : rows);
    for (n += step; n >= 0 && n < rows; n += step)
        if (m_model->row(n).kind == RowKind::Found) {
            m_list->setCurrentIndex(m_model->index(n));
            m_list->scrollTo(m_model->index(n));
            // The heading above the first find stays in sight.
            if (n > 0 && m_model->row(n - 1).kind == RowKind::Heading && step < 0)
                m_list->scrollTo(m_model->index(n - 1));
            return;
        }
}

// Takes -1 as well, which is what an invalid current index gives when Enter is pressed with no
// results.
void FinderDialog::choose(int row)
{
    if (row < 0 || row >= m_model->rowCount() || m_model->row(row).kind != RowKind::Found)
        return;
    // Built before the box is dismissed, so that the signal carries a value of its own and needs
    // nothing from the model any more.
    const FinderTarget target = targetOf(m_model->row(row).found);
    dismiss();
    emit chosen(target);
}

// Returning true keeps a handled key from the line edit. Other keys, Left and Right among them, go
// on to it for typing and moving the cursor.
bool FinderDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Down: move(1); return true;
        case Qt::Key_Up: move(-1); return true;
        case Qt::Key_PageDown: move(static_cast<int>(kShownPerGroup)); return true;
        case Qt::Key_PageUp: move(-static_cast<int>(kShownPerGroup)); return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: choose(m_list->currentIndex().row()); return true;
        case Qt::Key_Escape: requestClose(); return true;
        default: break;
        }
    }
    return ModalDialog::eventFilter(watched, event);
}

void FinderDialog::resizeEvent(QResizeEvent *event)
{
    ModalDialog::resizeEvent(event);
    fitResults();
}

void FinderDialog::fitResults()
{
    // What the window leaves below the title, the field and the summary, so that the
    // panel itself does not scroll.
    const int room = static_cast<int>(parentWidget()->height() * 0.9) - em(12);
    // Between 8 and 28 em. If an em were 16 pixels, a window 600 high would leave 540 - 192 = 348,
    // used as it is; one 1000 high would leave 708, cut to 448.
    m_results->setFixedHeight(std::clamp(room, em(8), em(28)));
}

FinderButton::FinderButton(AppStore *store, QWidget *parent)
    : Button(QStringLiteral("搜尋"), ButtonVariant::Secondary, parent), m_store(store)
{
    setObjectName(QStringLiteral("finderButton"));
    setCompact(false);
    setToolTip(QStringLiteral("搜尋案件、客戶、報價單與產品編號（Ctrl+K）"));
    setAccessibleName(QStringLiteral("搜尋全部資料（Ctrl+K）"));
    connect(this, &QPushButton::clicked, this, [this] { openBox(); });
    // While the box is closed a change just sets the flag, so a run of changes costs a single
    // index update at the next opening.
    connect(store, &AppStore::changed, this, [this] {
        m_stale = true;
        if (m_box)
            bringUpToDate();
    });
}

void FinderButton::setCompact(bool compact)
{
    // Framed beside the name, so that it reads as a control; a plain entry in the row.
    setStyleProperty(this, "nav", compact);
    setStyleProperty(this, "variant", compact ? QStringLiteral("ghost") : QStringLiteral("secondary"));
    setMinimumHeight(compact ? 44 : 0);
}

// The index goes first, as refilter reads its groups and finds straight from it.
void FinderButton::bringUpToDate()
{
    if (m_stale)
        m_index.update(m_store->cases(), m_store->customers(), m_store->orderLibrary());
    m_stale = false;
    if (m_box)
        m_box->refilter();
}

FinderDialog *FinderButton::openBox(const QString &typed)
{
    // Selecting the old text lets the next keystroke replace it.
    if (m_box) {
        m_box->searchField()->setFocus(Qt::ShortcutFocusReason);
        m_box->searchField()->selectAll();
        return m_box;
    }
    if (ModalDialog::openIn(window()))
        return nullptr;
    // Has to precede the dialog, whose constructor already queries the index.
    if (m_stale) {
        m_index.update(m_store->cases(), m_store->customers(), m_store->orderLibrary());
        m_stale = false;
    }
    // The library counts as shown when no function was set. The answer is taken at opening and
    // holds for as long as this box lives.
    auto *box = new FinderDialog(this, &m_index, !m_libraryShown || m_libraryShown());
    connect(box, &FinderDialog::chosen, this, &FinderButton::chosen);
    m_box = box;
    // A non-empty text triggers refilter through textChanged. An empty one changes nothing and
    // sends no signal; the constructor's own refilter has filled the box by then.
    box->searchField()->setText(typed);
    box->open();
    return box;
}

} // namespace corvane::ui
