/*
 * Declares the case tab that fills its widgets through load(), overridden from CaseTab.
 */
#pragma once

#include "views/kit/case_tab.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace corvane::ui {

class NumberField;

// The case's customer summary and its main fields.
class BasicInfoTab : public CaseTab {
    Q_OBJECT
public:
    explicit BasicInfoTab(const TabContext &context, QWidget *parent = nullptr);

protected:
    void load() override;

private:
    void refreshSummary();

    QLabel *m_customer;
    QLabel *m_details;
    QLineEdit *m_title;
    // This pointer and m_assigneeText start null, unlike the widget pointers around them, so check
    // them before use.
    QComboBox *m_assigneeChoice = nullptr;
    QLineEdit *m_assigneeText = nullptr;
    QLineEdit *m_address;
    NumberField *m_budget;
    NumberField *m_quoted;
    QLineEdit *m_next;
};


} // namespace corvane::ui
