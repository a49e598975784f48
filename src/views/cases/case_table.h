#pragma once

#include "views/cases/case_filter.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>

namespace corvane {
class AppStore;
}

namespace corvane::ui {

// The shown cases as table rows; the store's lists are read, never copied or changed.
class CaseTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Number, CustomerTitle, Stage, Assignee, Next, Updated, ColumnCount };
    enum Role { SecondLineRole = Qt::UserRole + 1, ToneRole, CaseIdRole };

    explicit CaseTableModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}

    void setRows(const std::vector<CaseEntry> *cases, const CaseIndex *index, const Settings *settings,
                 std::vector<size_t> shown);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const std::vector<CaseEntry> *m_cases = nullptr;
    const CaseIndex *m_index = nullptr;
    const Settings *m_settings = nullptr;
    std::vector<size_t> m_shown;
};

// Draws the two-line customer cell and the stage badge; the hovered row is pale blue.
class CaseRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CaseRowDelegate(QTableView *view);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QTableView *m_view;
};

class CaseTableView : public QTableView {
    Q_OBJECT
public:
    explicit CaseTableView(QWidget *parent = nullptr);
    int hoveredRow() const { return m_hovered; }
    // Drops columns that do not fit narrow windows.
    void fitColumns();

signals:
    void caseChosen(const QString &caseId);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int m_hovered = -1;
};

} // namespace corvane::ui
