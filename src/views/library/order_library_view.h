#pragma once

#include "catalog/catalog.h"
#include "model/records.h"
#include "views/library/order_library_item_dialog.h"
#include "views/kit/data_table.h"
#include "views/kit/page.h"

#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;

namespace corvane::ui {

class Button;
class CatalogBrowser;
class EmptyState;
class ScrollRegion;

// One page of the listed items.
class LibraryTableModel : public ShownRowsModel {
    Q_OBJECT
public:
    enum Column { Type, Supplier, BrandSeries, Name, Codes, Unit, Price, Status, Edit };
    enum Role { DetailRole = Qt::UserRole + 1, PendingRole, ActiveRole };
    explicit LibraryTableModel(QObject *parent = nullptr);
    void setRows(const std::vector<OrderLibraryItem> *items, std::vector<size_t> shown);
    QVariant data(const QModelIndex &index, int role) const override;
    const OrderLibraryItem *item(int row) const;

protected:
    QString rowKey(size_t position) const override;

private:
    const std::vector<OrderLibraryItem> *m_items = nullptr;
};

class LibraryTable : public DataTableView {
    Q_OBJECT
public:
    explicit LibraryTable(QWidget *parent = nullptr);

protected:
    std::vector<ColumnWidth> columnWidths() const override;
};

// 下單資料庫: the order library by brand and category, or searched as a paged table;
// items are edited in OrderLibraryItemDialog. Only for the curtain template.
class OrderLibraryView : public Page {
    Q_OBJECT
public:
    static constexpr int kPageSize = 50;
    explicit OrderLibraryView(const PageContext &context, QWidget *parent = nullptr);

    QLineEdit *searchField() const override { return m_search; }
    bool startNew() override;
    void start(const PageStart &start) override;
    void openItem(const OrderLibraryItem &item);
    int page() const { return m_page; }
    void setPage(int page);
    // The positions in the store's library now listed.
    const std::vector<size_t> &listed() const { return m_listed; }
    QString pagerText() const;
    OrderLibraryItemDialog *dialog() const { return m_dialog; }

private:
    void build();
    QWidget *buildToolbar();
    QWidget *buildTableArea();
    void refresh();

    bool m_curtain = true;
    int m_page = 0;
    std::vector<size_t> m_listed;
    LibraryListingIndex m_listingIndex; // of the store's library, made when it changes
    std::vector<OrderLibraryItem> m_indexed; // the library m_listingIndex was made from
    std::vector<OrderLibraryItem> m_browsed; // what the browser shows
    QLineEdit *m_search = nullptr;
    QComboBox *m_type = nullptr;
    QCheckBox *m_inactive = nullptr;
    EmptyState *m_empty = nullptr;
    CatalogBrowser *m_browser = nullptr;
    QWidget *m_tableArea = nullptr;
    ScrollRegion *m_tableScroll = nullptr;
    LibraryTable *m_table = nullptr;
    LibraryTableModel *m_model = nullptr;
    Button *m_previous = nullptr;
    Button *m_next = nullptr;
    QLabel *m_pager = nullptr;
    QPointer<OrderLibraryItemDialog> m_dialog;
};

} // namespace corvane::ui
