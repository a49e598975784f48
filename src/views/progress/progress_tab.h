#pragma once

#include "views/orders/order_sheet_overlay.h"
#include "views/kit/case_tab.h"

#include <QBoxLayout>
#include <QPointer>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace corvane::ui {

class Button;
class DateField;
class EmptyState;
class OrderLinesModel;
class OrderLinesTable;

// The three strands of a case's progress (measurement, factory order, installation) and
// its factory order lines. Everything goes into the working copy; the "📅" buttons hand
// an appointment to the calendar program without changing the case.
class ProgressTab : public CaseTab {
    Q_OBJECT
public:
    explicit ProgressTab(const TabContext &context, QWidget *parent = nullptr);
    // Hands the measurement ("measurement") or installation appointment to the calendar.
    void exportAppointment(const std::string &kind);
    OrderLinesModel *lines() const { return m_lines; }
    // "產生下單單…": one sheet per factory of the lines not yet ordered.
    void openOrderSheet();
    OrderSheetOverlay *orderSheet() const { return m_orderSheet; }

    bool cardsStacked() const { return m_cards->direction() == QBoxLayout::TopToBottom; }
    // Below this width (in font heights) the three cards stack.
    static constexpr int kCardsSideBySideEms = 54;

protected:
    void load() override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Under 時段: the times the calendar file will get, or that it will get none.
    void showTimeRead();
    QWidget *buildMeasureCard();
    QWidget *buildFactoryCard();
    QWidget *buildInstallCard();
    void buildOrderLines(QVBoxLayout *layout);
    Button *calendarButton(const char *name, const std::string &kind);
    QWidget *card(const QString &heading, QLayout *content);
    void refreshLines();
    // Ticks the lines and sets the factory status and date, stored at once; a refused
    // save takes the marks out of the working copy again.
    bool markOrdered(const std::vector<std::string> &lineIds);

    void stackCards();
    QBoxLayout *m_cards;
    QComboBox *m_measureStatus;
    DateField *m_measureDate;
    Button *m_measureCalendar;
    QPlainTextEdit *m_measureNote;
    QComboBox *m_factoryStatus;
    QComboBox *m_factoryChoice = nullptr;
    QLineEdit *m_factoryText = nullptr;
    QLineEdit *m_factoryNumber;
    DateField *m_factoryDate;
    QComboBox *m_installStatus;
    DateField *m_installDate;
    Button *m_installCalendar;
    QLineEdit *m_installTime;
    QLabel *m_installTimeRead;
    EmptyState *m_linesEmpty;
    OrderLinesTable *m_table;
    OrderLinesModel *m_lines;
    QPointer<OrderSheetOverlay> m_orderSheet;
};

} // namespace corvane::ui
