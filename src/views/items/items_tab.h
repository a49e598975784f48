#pragma once

#include "views/kit/case_tab.h"
#include "views/kit/data_table.h"

#include <QPointer>

class QLabel;

namespace corvane {
struct WindowItem;
}

namespace corvane::ui {

class EmptyState;
class ItemDialog;

// The working copy's items as table rows.
class ItemsModel : public ShownRowsModel {
    Q_OBJECT
public:
    enum Column { Code, RoomName, WindowType, CurtainType, Size, Quantity, Photos, Actions };
    ItemsModel(bool curtain, QObject *parent = nullptr);
    void setItems(const std::vector<WindowItem> *items);
    QVariant data(const QModelIndex &index, int role) const override;
    // The model column of a shown column (the generic template has no window or curtain type).
    int modelColumn(int column) const;

protected:
    QString rowKey(size_t position) const override;

private:
    bool m_curtain;
    const std::vector<WindowItem> *m_items = nullptr;
};

class ItemsTable : public DataTableView {
    Q_OBJECT
public:
    explicit ItemsTable(QWidget *parent = nullptr);

protected:
    std::vector<ColumnWidth> columnWidths() const override;
};

// The case's windows (or work items): add, edit and delete. Changes only the working
// copy's windows and order lines, always together.
class ItemsTab : public CaseTab {
    Q_OBJECT
public:
    explicit ItemsTab(const TabContext &context, QWidget *parent = nullptr);
    void openNew();
    void openItem(int index);
    void removeItem(int index);

protected:
    void load() override;

private:
    void apply(const WindowItem &item);
    void focusRow(int row);

    QLabel *m_count;
    EmptyState *m_empty;
    ItemsTable *m_table;
    ItemsModel *m_model;
    QWidget *m_add;
    QPointer<ItemDialog> m_dialog;
};

} // namespace corvane::ui
