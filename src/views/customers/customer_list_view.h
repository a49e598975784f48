#pragma once

#include "model/records.h"
#include "views/kit/data_table.h"
#include "model/merge.h"
#include "views/kit/modal_dialog.h"
#include "views/kit/page.h"


#include <unordered_map>

class QLineEdit;
class QPlainTextEdit;

namespace corvane {
class AppStore;
}

namespace corvane::ui {

class Button;
class ConflictPanel;
class EmptyState;

// The customers shown for a search, with the titles and numbers of their cases.
class CustomerTableModel : public ShownRowsModel {
    Q_OBJECT
public:
    enum Column { Name, Phone, Line, Address, Cases, Created, Edit, ColumnCount };
    enum Role { CaseTitlesRole = Qt::UserRole + 1, CaseIdsRole, CustomerIdRole };

    explicit CustomerTableModel(QObject *parent = nullptr);
    // Once per reload: which cases belong to which customer.
    // To be followed by setRows, which shows the rows with their new counts.
    void setCases(const std::vector<CaseEntry> *cases);
    // Once per keystroke: the customers shown.
    void setRows(const std::vector<Customer> *customers, std::vector<size_t> shown);

    QVariant data(const QModelIndex &index, int role) const override;

protected:
    QString rowKey(size_t position) const override;

private:
    const std::vector<Customer> *m_customers = nullptr;
    // Case positions per customer id, in the store's case order.
    std::unordered_map<std::string, std::vector<size_t>> m_casesOf;
    const std::vector<CaseEntry> *m_cases = nullptr;
};

// The customer search, prepared once per reload so that a keystroke only scans texts:
// customers whose name, phone, LINE name or address the search (searchQuery) finds.
class CustomerIndex {
public:
    CustomerIndex() = default;
    explicit CustomerIndex(const std::vector<Customer> &customers);
    // Positions in the store's order.
    std::vector<size_t> filter(const QString &search) const;

private:
    std::vector<QString> m_texts; // the four fields through searchText, one per line
};

// The customer table. From the keyboard the current row's case chips and its "編輯" are
// reached with Left and Right and chosen with Enter or Space.
class CustomerTableView : public DataTableView {
    Q_OBJECT
public:
    explicit CustomerTableView(QWidget *parent = nullptr);
    // What Enter would choose on `row`: a chip's position, the edit target, or -1.
    int keyboardTarget(int row) const;
    static constexpr int kEditTarget = 1 << 20;

signals:
    void caseChosen(const QString &caseId);
    void editChosen(int row);

protected:
    std::vector<ColumnWidth> columnWidths() const override;
    void activateCurrent() override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    int chipCount(int row) const;
    int m_target = kEditTarget; // a chip's position or kEditTarget
};

// "新增客戶" / "編輯客戶": a working copy; nothing reaches the store before "儲存".
class CustomerEditorDialog : public ModalDialog {
    Q_OBJECT
public:
    // `isNew`: the customer is not stored yet, so no other computer can have changed it.
    CustomerEditorDialog(AppStore *store, Services *services, const Customer &customer, bool isNew, QWidget *opener);

signals:
    void saved();

private:
    void save();
    Customer typed() const;
    void showCustomer(const Customer &customer);
    // Another computer saved this customer since the dialog took it: the typing is laid
    // over that version, which becomes the one saved against. False while fields both
    // changed wait in the panel.
    bool rebaseOnto(const Customer &stored, Customer &typing);
    void showConflicts();

    AppStore *m_store;
    Services *m_services;
    Customer m_customer;
    std::vector<MergeConflict> m_conflicts;
    ConflictPanel *m_panel;
    bool m_isNew;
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

class CustomerListView : public Page {
    Q_OBJECT
public:
    explicit CustomerListView(const PageContext &context, QWidget *parent = nullptr);
    void openEditor(const Customer &customer, bool isNew);
    void openNewCustomer();
    const std::vector<size_t> &shownCustomers() const { return m_shown; }
    // "匯出…": the customers shown now, with their cases.
    void exportShown();

    // "--dialog=new-customer" or "customer" (the first customer) for a screenshot.
    void start(const PageStart &start) override;
    QLineEdit *searchField() const override { return m_search; }
    bool startNew() override;

private:
    void reload();
    void refilter();

    AppStore *m_store;
    std::vector<size_t> m_shown;
    CustomerIndex m_index;
    QLineEdit *m_search;
    EmptyState *m_empty;
    CustomerTableView *m_table;
    CustomerTableModel *m_model;
    QPointer<CustomerEditorDialog> m_editor;
};

} // namespace corvane::ui
