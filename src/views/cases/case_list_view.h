#pragma once

#include "views/cases/case_filter.h"
#include "views/kit/page.h"

#include <QPointer>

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
class FactoryOrderDialog;
class NewCaseDialog;

// The home screen: cases as a table or as a board by status, one search, and new cases.
class CaseListView : public Page {
    Q_OBJECT
public:
    CaseListView(const PageContext &context, bool startOnBoard, QWidget *parent = nullptr);

    // "--tab=closed" shows closed cases; "--dialog=new-case" opens the new case dialog.
    void start(const PageStart &start) override;
    QLineEdit *searchField() const override { return m_search; }
    bool startNew() override;

    bool boardMode() const { return m_board; }
    void setBoardMode(bool board);
    // Positions (in the store's list) of the cases shown now.
    const std::vector<size_t> &shownCases() const { return m_shown; }
    void openNewCaseDialog();
    // "工廠下單單…": one factory's sheet over several cases.
    void openFactoryOrderDialog();
    void setShowClosed(bool show);
    // "匯出…": the cases shown now (search and show-closed applied), in their order.
    void exportShown();

private:
    void reindex();
    void refilter();
    void showMode();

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
    // What the search, the closed switch and the cases were when each view (table, board)
    // was last filled: a view still holding them is only shown again.
    quint64 m_generation = 0;
    quint64 m_filled[2] = {~0ULL, ~0ULL};
    QPointer<NewCaseDialog> m_dialog;
    QPointer<FactoryOrderDialog> m_orderDialog;
};

} // namespace corvane::ui
