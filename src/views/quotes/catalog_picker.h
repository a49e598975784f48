#pragma once

#include "model/records.h"

#include <QFrame>

#include <memory>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace corvane::ui {

class CatalogBrowser;
class FittedScrollRegion;
class TextInput;

// Picks an order-library item for a quote line: browse by brand and category with the
// search field empty, else the first 30 matches of the search.
class CatalogPicker : public QFrame {
    Q_OBJECT
public:
    // `library`: the order library as the store offers it; only active items are shown.
    explicit CatalogPicker(const std::vector<OrderLibraryItem> &library, QWidget *parent = nullptr);
    TextInput *searchField() const { return m_search; }
    CatalogBrowser *browser() const { return m_browser; }
    QString hint() const;
    // The search's results, for a dialog to keep in view with the search field.
    QWidget *results() const;
    // The rows of the search, in order.
    int shownRows() const;
    // Its controls in reading order, for the dialog's Tab order.
    QList<QWidget *> tabStops() const;
    static constexpr size_t kMatchesShown = 30;

signals:
    void selected(const OrderLibraryItem &item);
    // Its controls were made anew (a search, another brand or category).
    void contentChanged();

private:
    void search(const QString &text);

    std::shared_ptr<const std::vector<OrderLibraryItem>> m_candidates;
    std::shared_ptr<const std::vector<QString>> m_searchTexts; // one per candidate
    QVBoxLayout *m_layout;
    TextInput *m_search;
    QLabel *m_hint;
    FittedScrollRegion *m_browse;
    CatalogBrowser *m_browser;
    FittedScrollRegion *m_results;
    QWidget *m_rows;
    QVBoxLayout *m_rowsLayout;
    // The result rows, made once and filled again at each keystroke; those past the
    // matches are hidden.
    struct Row {
        QFrame *frame;
        QLabel *name;
        QLabel *detail;
        QWidget *use;
        size_t candidate = 0;
    };
    Row &row(size_t n);
    std::vector<Row> m_rowPool;
    size_t m_shownRows = 0;
};

} // namespace corvane::ui
