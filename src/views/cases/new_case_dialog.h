#pragma once

#include "views/kit/modal_dialog.h"

#include <QWidget>

class QComboBox;
class QLineEdit;

namespace corvane {
class AppStore;
struct Customer;
}

namespace corvane::ui {

class Button;
class LabeledField;

// "新增案件": an existing or a new customer, title, site address and assignee.
class NewCaseDialog : public ModalDialog {
    Q_OBJECT
public:
    NewCaseDialog(AppStore *store, QWidget *opener);

    // The title used when none is typed: the customer's name, a space and 窗簾 or 工程.
    static QString defaultTitle(const QString &customerName, const std::string &industry);

    // Enables the buttons for the current input and busy mark.
    void updateState();

signals:
    void created(const QString &caseId);

protected:
    QWidget *initialFocus() const override;

private:
    void create();

    AppStore *m_store;
    QComboBox *m_customer;
    QWidget *m_newCustomer;
    QLineEdit *m_name;
    QLineEdit *m_phone;
    QLineEdit *m_title;
    QLineEdit *m_address;
    QComboBox *m_assigneeChoice = nullptr;
    QLineEdit *m_assigneeText = nullptr;
    Button *m_create;
    bool m_busy = false;
};

// The on-site form of quick measurement: name, phone and address; reuses a customer only
// when both name and phone are equal.
class QuickCaseForm : public QWidget {
    Q_OBJECT
public:
    QuickCaseForm(AppStore *store, std::string assignee, QWidget *parent = nullptr);

    void updateState();

signals:
    void created(const QString &caseId);

private:
    void create();

    AppStore *m_store;
    std::string m_assignee;
    QLineEdit *m_name;
    QLineEdit *m_phone;
    QLineEdit *m_address;
    Button *m_create;
    bool m_busy = false;
};

} // namespace corvane::ui
