#pragma once

#include "views/cases/case_filter.h"

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QStackedWidget;

namespace corvane {
class AppStore;
}

namespace corvane::ui {

class Button;
class CaseBoard;
class CaseTableModel;
class CaseTableView;
class EmptyState;
class NewCaseDialog;

// The home screen: cases as a table or as a board by status, one search, and new cases.
class CaseListView : public QWidget {
    Q_OBJECT
public:
    CaseListView(AppStore *store, bool startOnBoard, QWidget *parent = nullptr);

    bool boardMode() const { return m_board; }
    void setBoardMode(bool board);
    // Positions (in the store's list) of the cases shown now.
    const std::vector<size_t> &shownCases() const { return m_shown; }
    void openNewCaseDialog();
    void setShowClosed(bool show);

signals:
    void openCase(const QString &caseId);

private:
    void reindex();
    void refilter();

    AppStore *m_store;
    bool m_board;
    CaseIndex m_index;
    std::vector<size_t> m_shown;
    QLineEdit *m_search;
    QCheckBox *m_showClosed;
    Button *m_listButton;
    Button *m_boardButton;
    QStackedWidget *m_body;
    EmptyState *m_empty;
    CaseTableView *m_table;
    CaseTableModel *m_model;
    CaseBoard *m_boardView;
    NewCaseDialog *m_dialog = nullptr;
};

} // namespace corvane::ui
