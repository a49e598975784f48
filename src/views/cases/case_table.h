#pragma once

#include "views/cases/case_filter.h"
#include "views/kit/data_table.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

namespace corvane {
class AppStore;
}

namespace corvane::ui {

// The shown cases as table rows; the store's lists are read, never copied or changed.
class CaseTableModel : public ShownRowsModel {
    Q_OBJECT
public:
    enum Column { Number, CustomerTitle, Stage, Assignee, Next, Updated, ColumnCount };
    enum Role { SecondLineRole = Qt::UserRole + 1, ToneRole, CaseIdRole, RecoveredRole };

    explicit CaseTableModel(QObject *parent = nullptr);

    void setRows(const std::vector<CaseEntry> *cases, const CaseIndex *index, const Settings *settings,
                 std::vector<size_t> shown);

    QVariant data(const QModelIndex &index, int role) const override;
    // The display names of all eleven statuses, for the width of the stage column.
    QStringList stageLabels() const;

protected:
    QString rowKey(size_t position) const override;

private:
    const std::vector<CaseEntry> *m_cases = nullptr;
    const CaseIndex *m_index = nullptr;
    const Settings *m_settings = nullptr;
};

class CaseTableView;

// Draws the two-line customer cell and the stage badge.
class CaseRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CaseRowDelegate(CaseTableView *view);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    CaseTableView *m_view;
};

// The case list's table. Columns are dropped by the window's width: below 640 px the
// number, assignee and date, below 768 px the next step; and where a large text size
// leaves too little room even so, the next step and then the assignee, rather than
// cutting every text short.
class CaseTableView : public DataTableView {
    Q_OBJECT
public:
    explicit CaseTableView(QWidget *parent = nullptr);
    // Hides the columns the window's width leaves no room for, then fills the width.
    void fitToWindow();

signals:
    void caseChosen(const QString &caseId);

protected:
    std::vector<ColumnWidth> columnWidths() const override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
};

} // namespace corvane::ui
