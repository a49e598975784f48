#pragma once

#include "views/schedule/schedule_list.h"
#include "views/kit/data_table.h"
#include "views/kit/page.h"

#include <QTimer>

class QLabel;

namespace corvane::ui {

class Button;
class EmptyState;

// The rows of one part of the schedule.
class ScheduleModel : public ShownRowsModel {
    Q_OBJECT
public:
    enum Column { Date, Kind, Case, Calendar };
    enum Role { SecondLineRole = Qt::UserRole + 1, ToneRole, CaseIdRole };
    explicit ScheduleModel(QObject *parent = nullptr);
    void setRows(const std::vector<ScheduleRow> *rows, const ProgressLabels *labels);
    QVariant data(const QModelIndex &index, int role) const override;

protected:
    QString rowKey(size_t position) const override;

private:
    const std::vector<ScheduleRow> *m_rows = nullptr;
    const ProgressLabels *m_labels = nullptr;
};

class ScheduleTable : public DataTableView {
    Q_OBJECT
public:
    explicit ScheduleTable(QWidget *parent = nullptr);
    void fitToRows();

protected:
    std::vector<ColumnWidth> columnWidths() const override;
};

// "行程": the measurement and installation appointments of the open cases, overdue ones
// apart; each opens its case or goes to the calendar program.
class ScheduleView : public Page {
    Q_OBJECT
public:
    explicit ScheduleView(const PageContext &context, QWidget *parent = nullptr);
    const Schedule &schedule() const { return m_schedule; }
    void exportAll();
    void exportRow(const ScheduleRow &row);

private:
    void rebuild();
    void scheduleMidnight();
    QString today() const;

    Schedule m_schedule;
    ProgressLabels m_labels;
    QLabel *m_lead;
    Button *m_exportAll;
    QLabel *m_overdueHeading;
    ScheduleTable *m_overdue;
    ScheduleModel *m_overdueModel;
    ScheduleTable *m_upcoming;
    ScheduleModel *m_upcomingModel;
    EmptyState *m_empty;
};

} // namespace corvane::ui
