#pragma once

#include "model/records.h"
#include "storage/data_folder_repository.h"
#include "views/shell/modal_dialog.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>

#include <unordered_map>

class QLineEdit;
class QPlainTextEdit;

namespace corvane {
class AppStore;
}

namespace corvane::ui {

class Button;
class EmptyState;

// The customers shown for a search, with the titles and numbers of their cases.
class CustomerTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Name, Phone, Line, Address, Cases, Created, Edit, ColumnCount };
    enum Role { CaseTitlesRole = Qt::UserRole + 1, CaseIdsRole, CustomerIdRole };

    explicit CustomerTableModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}
    // Once per reload: which cases belong to which customer.
    void setCases(const std::vector<CaseEntry> *cases);
    // Once per keystroke: the customers shown.
    void setRows(const std::vector<Customer> *customers, std::vector<size_t> shown);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const std::vector<Customer> *m_customers = nullptr;
    std::vector<size_t> m_shown;
    // Case positions per customer id, in the store's case order.
    std::unordered_map<std::string, std::vector<size_t>> m_casesOf;
    const std::vector<CaseEntry> *m_cases = nullptr;
};

// Customers whose name, phone, LINE name or address holds the trimmed, lower-cased query.
std::vector<size_t> filterCustomers(const std::vector<Customer> &customers, const QString &search);

class CustomerTableView : public QTableView {
    Q_OBJECT
public:
    explicit CustomerTableView(QWidget *parent = nullptr);
    void fitColumns();

signals:
    void caseChosen(const QString &caseId);
    void editChosen(int row);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};

// "新增客戶" / "編輯客戶": a working copy; nothing reaches the store before "儲存".
class CustomerEditorDialog : public ModalDialog {
    Q_OBJECT
public:
    CustomerEditorDialog(AppStore *store, const Customer &customer, QWidget *window);

signals:
    void saved();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void save();

    AppStore *m_store;
    Customer m_customer;
    QLineEdit *m_name;
    QLineEdit *m_phone;
    QLineEdit *m_line;
    QLineEdit *m_email;
    QLineEdit *m_address;
    QLineEdit *m_source;
    QPlainTextEdit *m_note;
    Button *m_save;
    bool m_busy = false;
};

class CustomerListView : public QWidget {
    Q_OBJECT
public:
    explicit CustomerListView(AppStore *store, QWidget *parent = nullptr);
    void openEditor(const Customer &customer);
    const std::vector<size_t> &shownCustomers() const { return m_shown; }

signals:
    void openCase(const QString &caseId);

private:
    void reload();
    void refilter();

    AppStore *m_store;
    std::vector<size_t> m_shown;
    QLineEdit *m_search;
    EmptyState *m_empty;
    CustomerTableView *m_table;
    CustomerTableModel *m_model;
    CustomerEditorDialog *m_editor = nullptr;
};

} // namespace corvane::ui
