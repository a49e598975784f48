#pragma once

#include "views/shell/case_tab.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace corvane::ui {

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
    QComboBox *m_assigneeChoice = nullptr;
    QLineEdit *m_assigneeText = nullptr;
    QLineEdit *m_address;
    QLineEdit *m_budget;
    QLineEdit *m_quoted;
    QLineEdit *m_next;
};

// An amount typed into a field: empty is no value at all (null), otherwise the number.
// Anything that is no number keeps `previous`.
std::optional<double> amountFromText(const QString &text, std::optional<double> previous);
QString amountText(const std::optional<double> &value);

} // namespace corvane::ui
