/*
 * Lets the user pick a library item for a quote, by browsing categories while the search field is
 * blank and from a list of matches once text is entered. search() switches between the two; it
 * runs on each text change and once at the end of the constructor to set the first state. Either
 * way the chosen item leaves through selected(), while contentChanged() reports that the shown
 * content is different. Result rows are pooled and refilled, so a row's item changes from search
 * to search.
 */
#include "views/quotes/catalog_picker.h"

#include "catalog/catalog.h"
#include "model/quotes.h"
#include "model/utf8.h"
#include "views/catalog/catalog_browser.h"
#include "views/kit/elements.h"
#include "views/kit/theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

const QString kCheckPrices = QStringLiteral("帶入型錄牌價後，請確認計價數量、基本才數與稅別。");

// Two parallel lists: searchTexts[n] belongs to items[n], so an index found in one is valid in the
// other. Shared ownership lets an open picker keep its lists after the cache has moved on to
// another library.
struct Candidates {
    std::shared_ptr<const std::vector<OrderLibraryItem>> items;
    std::shared_ptr<const std::vector<QString>> searchTexts;
};

// The picker opens again and again over the same library: its candidates are sorted and
// their search texts made once, until the library changes.
const Candidates &sortedCandidates(const std::vector<OrderLibraryItem> &library)
{
    // The library is kept as a copy and compared by value, so a change is noticed even when the
    // same vector is passed again.
    static std::vector<OrderLibraryItem> lastLibrary;
    static Candidates last;
    // The null test is needed for the first call: an empty library equals the empty lastLibrary,
    // and without it the null lists would be returned.
    if (!last.items || lastLibrary != library) {
        auto items = std::make_shared<const std::vector<OrderLibraryItem>>(pickerCandidates(library));
        auto texts = std::make_shared<std::vector<QString>>();
        texts->reserve(items->size());
        for (const OrderLibraryItem &item : *items)
            texts->push_back(pickerSearchText(item));
        last = {std::move(items), std::move(texts)};
        lastLibrary = library;
    }
    return last;
}

} // namespace

CatalogPicker::CatalogPicker(const std::vector<OrderLibraryItem> &library, QWidget *parent)
    : QFrame(parent)
{
    const Candidates &candidates = sortedCandidates(library);
    m_candidates = candidates.items;
    m_searchTexts = candidates.searchTexts;
    setObjectName(QStringLiteral("catalogPicker"));
    setProperty("role", "picker");
    auto *layout = m_layout = new QVBoxLayout(this);
    setEmMargins(layout, 0.75);
    setEmSpacing(layout, 0.5);
    layout->addWidget(makeLabel(QStringLiteral("從窗材資料庫帶入報價"), "strong", this));
    m_search = makeSearchField("pickerSearch", QStringLiteral("直接輸入品號、色號或系列；留空則依分類挑選"),
                               QStringLiteral("搜尋報價窗材"), this);
    connect(m_search, &QLineEdit::textChanged, this, &CatalogPicker::search);
    layout->addWidget(m_search);
    m_hint = makeLabel(QString(), "muted", this);
    m_hint->setObjectName(QStringLiteral("pickerHint"));
    m_hint->setWordWrap(true);
    layout->addWidget(m_hint);

    m_browse = new FittedScrollRegion(24, this);
    m_browse->setObjectName(QStringLiteral("pickerBrowse"));
    m_browser = new CatalogBrowser(m_browse);
    m_browser->setItems(m_candidates);
    connect(m_browser, &CatalogBrowser::picked, this, &CatalogPicker::selected);
    // The browser changes its height by itself, so its rebuilds are passed on just like those of a
    // search.
    connect(m_browser, &CatalogBrowser::rebuilt, this, &CatalogPicker::contentChanged);
    m_browse->setContent(m_browser);
    layout->addWidget(m_browse);

    // Room for at least five results at any text size.
    m_results = new FittedScrollRegion(17, this);
    m_results->setObjectName(QStringLiteral("pickerResults"));
    m_rows = new QWidget(m_results);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    m_results->setContent(m_rows);
    layout->addWidget(m_results);
    // Must come after the hint, the browse area and the results exist, since it moves or shows
    // each of them. An empty text starts the picker in browsing mode.
    search(QString());
}

QString CatalogPicker::hint() const
{
    return m_hint->text();
}

QList<QWidget *> CatalogPicker::tabStops() const
{
    QList<QWidget *> stops{m_search};
    // Children are listed depth first in the order they were made: pills, then chips.
    // (Rows just made are not shown until the next turn of the event loop, so what
    // counts is which of the two areas is shown.)
    if (m_browse->isHidden()) {
        // Only the first m_shownRows rows count; later ones in the pool are hidden leftovers of a
        // longer result.
        for (size_t n = 0; n < m_shownRows; ++n)
            stops << m_rowPool[n].use;
        return stops;
    }
    for (QPushButton *b : m_browse->findChildren<QPushButton *>())
        stops << b;
    return stops;
}

QWidget *CatalogPicker::results() const
{
    return m_results;
}

int CatalogPicker::shownRows() const
{
    return static_cast<int>(m_shownRows);
}

CatalogPicker::Row &CatalogPicker::row(size_t n)
{
    // Fills the pool up to the wanted row: asking for row 2 of an empty pool makes rows 0, 1 and
    // 2. Rows are never removed, only hidden.
    while (m_rowPool.size() <= n) {
        const size_t at = m_rowPool.size();
        auto *frame = new QFrame(m_rows);
        frame->setObjectName(QStringLiteral("pickerRow"));
        frame->setProperty("role", "listRow");
        auto *rowLayout = new QHBoxLayout(frame);
        setEmMargins(rowLayout, 0.25, 0.15, 0.25, 0.15);
        setEmSpacing(rowLayout, 0.75);
        auto *texts = new QVBoxLayout();
        texts->setSpacing(0);
        auto *name = makeLabel(QString(), "strong", frame);
        name->setWordWrap(true);
        texts->addWidget(name);
        auto *detail = makeLabel(QString(), "muted", frame);
        detail->setWordWrap(true);
        texts->addWidget(detail);
        rowLayout->addLayout(texts, 1);
        auto *use = new Button(QStringLiteral("選用"), ButtonVariant::Secondary, frame);
        use->setObjectName(QStringLiteral("pickItem"));
        // The button keeps its place in the pool, not an item, and looks up the candidate when
        // clicked, because the next search may give the row a different one.
        connect(use, &QPushButton::clicked, this, [this, at] { emit selected((*m_candidates)[m_rowPool[at].candidate]); });
        rowLayout->addWidget(use, 0, Qt::AlignVCenter);
        m_rowsLayout->addWidget(frame);
        m_rowPool.push_back({frame, name, detail, use});
    }
    return m_rowPool[n];
}

void CatalogPicker::search(const QString &text)
{
    const QString normalized = normalizedSearch(text);
    // Above the brands it guides; below the results it counts them, so on a short screen
    // the search field and the results come first.
    m_layout->removeWidget(m_hint);
    // The hint is taken out first so that the positions are counted without it: title 0, search 1,
    // browse 2, results 3. Browsing puts it at 1 + 1 = 2, right below the search field; a search
    // puts it at 3 + 1 = 4, the end.
    m_layout->insertWidget(normalized.isEmpty() ? m_layout->indexOf(m_search) + 1 : m_layout->indexOf(m_results) + 1,
                           m_hint);
    // The test is on the normalized text, so input that normalizes to nothing browses instead of
    // searching.
    if (normalized.isEmpty()) {
        for (Row &r : m_rowPool)
            r.frame->hide();
        m_shownRows = 0;
        m_hint->setText(QStringLiteral("選品牌、類型後點色號即可帶入。") + kCheckPrices);
        m_results->hide();
        m_browse->show();
        emit contentChanged();
        return;
    }
    const PickerMatches matches = searchCandidates(*m_searchTexts, normalized, kMatchesShown);
    m_hint->setText(QStringLiteral("符合 %1 筆%2。")
                        .arg(matches.count)
                        .arg(matches.count > kMatchesShown ? QStringLiteral("，顯示前30筆；可縮小搜尋") : QString())
                    + kCheckPrices);
    for (size_t n = 0; n < matches.shown.size(); ++n) {
        Row &r = row(n);
        // Updating the index is what makes the row's button pick the new item; the texts below are
        // only for show.
        r.candidate = matches.shown[n];
        const OrderLibraryItem &item = (*m_candidates)[r.candidate];
        r.name->setText(qs(pickerTitle(item)));
        r.detail->setText(qs(pickerDetail(item)));
        r.use->setAccessibleName(QStringLiteral("選用 ") + r.name->text() + QStringLiteral("，") + r.detail->text());
        // Set on each row every time, since a reused row may have been the last one before. Going
        // from 3 matches to 5, the third row must lose "listRowLast".
        setStyleProperty(r.frame, "role", n + 1 == matches.shown.size() ? "listRowLast" : "listRow");
        r.frame->show();
    }
    // After a shorter result the surplus rows must go: from 5 matches to 3, rows 3 and 4 are
    // hidden.
    for (size_t n = matches.shown.size(); n < m_rowPool.size(); ++n)
        m_rowPool[n].frame->hide();
    m_shownRows = matches.shown.size();
    m_browse->hide();
    // With no match both areas are hidden, and the hint with its count of 0 is the only answer.
    m_results->setVisible(!matches.shown.empty());
    // Fitted only now, when the rows have their texts and the surplus ones are hidden.
    m_results->fit();
    emit contentChanged();
}

} // namespace corvane::ui
