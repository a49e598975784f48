/*
 * Runs the case screen: it turns the store's lists, the search text and the closed switch into one
 * list of shown positions and hands that to either the table or the board. A change in the store
 * or in the recovered edits goes through reindex(), which rebuilds the index and then calls
 * refilter(); a change of the search or the switch needs refilter() alone. m_generation goes up
 * with each such change, and m_filled notes the generation each view was last filled at, so that
 * switching views refills only one that is out of date. The models keep pointers to the store's
 * list and to m_index, so they must be given new rows whenever those change.
 */
#include "views/cases/case_list_view.h"

#include "store/app_store.h"
#include "views/cases/case_board.h"
#include "views/cases/case_table.h"
#include "views/cases/factory_order_dialog.h"
#include "views/cases/new_case_dialog.h"
#include "views/kit/elements.h"
#include "views/kit/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace corvane::ui {

CaseListView::CaseListView(const PageContext &context, bool startOnBoard, QWidget *parent)
    : Page(context, parent), m_store(context.store), m_board(startOnBoard)
{
    setObjectName(QStringLiteral("caseList"));
    auto *layout = new QVBoxLayout(this);
    usePageMargins(layout);
    setEmSpacing(layout, 1);

    auto *toolbar = new WrappingToolbar(this);
    toolbar->setObjectName(QStringLiteral("caseToolbar"));
    m_search = makeSearchField("caseSearch", QStringLiteral("搜尋案號、客戶、案名、地址…"),
                               QStringLiteral("搜尋案件"), this);
    setEmMinimumWidth(m_search, 14);
    setEmMaximumWidth(m_search, 22);
    toolbar->leading()->addWidget(m_search, 1);
    m_showClosed = new QCheckBox(QStringLiteral("顯示已結案／取消"), this);
    m_showClosed->setObjectName(QStringLiteral("showClosed"));
    toolbar->leading()->addWidget(m_showClosed);
    toolbar->leading()->addStretch(0);
    m_listButton = new Button(QStringLiteral("清單"), ButtonVariant::Secondary, this);
    m_listButton->setObjectName(QStringLiteral("listMode"));
    m_boardButton = new Button(QStringLiteral("看板"), ButtonVariant::Secondary, this);
    m_boardButton->setObjectName(QStringLiteral("boardMode"));
    auto *modes = new QHBoxLayout();
    modes->setSpacing(0);
    modes->addWidget(m_listButton);
    modes->addWidget(m_boardButton);
    toolbar->trailing()->addLayout(modes);
    auto *exportButton = new Button(QStringLiteral("匯出…"), ButtonVariant::Secondary, this);
    exportButton->setObjectName(QStringLiteral("exportCases"));
    connect(exportButton, &QPushButton::clicked, this, &CaseListView::exportShown);
    toolbar->trailing()->addWidget(exportButton);
    auto *orders = new Button(QStringLiteral("工廠下單單…"), ButtonVariant::Secondary, this);
    orders->setObjectName(QStringLiteral("factoryOrders"));
    toolbar->trailing()->addWidget(orders);
    connect(orders, &QPushButton::clicked, this, &CaseListView::openFactoryOrderDialog);
    auto *add = new Button(QStringLiteral("＋ 新增案件"), ButtonVariant::Primary, this);
    add->setObjectName(QStringLiteral("newCase"));
    toolbar->trailing()->addWidget(add);
    layout->addWidget(toolbar);

    m_body = new QStackedWidget(this);
    m_empty = new EmptyState(QString(), m_body);
    m_empty->setObjectName(QStringLiteral("casesEmpty"));
    auto *emptyPage = new QWidget(m_body);
    auto *emptyLayout = new QVBoxLayout(emptyPage);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    emptyLayout->addWidget(m_empty);
    emptyLayout->addStretch(1);
    // This page has to be added first: refilter() reaches it as index 0.
    m_body->addWidget(emptyPage);
    m_table = new CaseTableView(m_body);
    m_model = new CaseTableModel(m_table);
    m_table->setModel(m_model);
    m_body->addWidget(m_table);
    m_boardView = new CaseBoard(m_body);
    m_body->addWidget(m_boardView);
    layout->addWidget(m_body, 1);

    // The new generation marks the view not shown as out of date; refilter() fills only the one in
    // sight.
    const auto searchChanged = [this] {
        ++m_generation;
        refilter();
    };
    connect(m_search, &QLineEdit::textChanged, this, searchChanged);
    connect(m_showClosed, &QCheckBox::toggled, this, searchChanged);
    connect(m_listButton, &QPushButton::clicked, this, [this] { setBoardMode(false); });
    connect(m_boardButton, &QPushButton::clicked, this, [this] { setBoardMode(true); });
    connect(add, &QPushButton::clicked, this, &CaseListView::openNewCaseDialog);
    connect(m_table, &CaseTableView::caseChosen, this, &CaseListView::openCase);
    connect(m_boardView, &CaseBoard::caseChosen, this, &CaseListView::openCase);
    connect(m_store, &AppStore::changed, this, &CaseListView::reindex);
    connect(&m_store->recoveredEdits(), &RecoveredEdits::changed, this, &CaseListView::reindex);
    // Comes last because it reads the search field and the switch and fills both views, which must
    // all exist by now.
    reindex();
}

void CaseListView::start(const PageStart &start)
{
    if (start.tab == u"closed")
        setShowClosed(true);
    if (start.dialog == u"new-case")
        openNewCaseDialog();
}

bool CaseListView::startNew()
{
    openNewCaseDialog();
    return true;
}

// m_filled is indexed by the mode: 0 for the table, 1 for the board. At generation 5 with the
// table filled at 5 and the board at 3, going to the board refills it; going back to the table
// then only shows it. With nothing shown, refilter() runs even if the numbers agree, since
// showMode() would replace the empty page with a bare view.
void CaseListView::setBoardMode(bool board)
{
    if (board == m_board)
        return refilter();
    m_board = board;
    if (m_filled[board] != m_generation || m_shown.empty())
        return refilter();
    showMode();
}

void CaseListView::showMode()
{
    m_listButton->setOn(!m_board);
    m_boardButton->setOn(m_board);
    if (m_board) {
        m_body->setCurrentWidget(m_boardView);
    } else {
        // Fitted before it becomes the current page, so that the columns already suit the rows it
        // was given.
        m_table->fitToWindow();
        m_body->setCurrentWidget(m_table);
    }
}

void CaseListView::setShowClosed(bool show)
{
    // No refilter() is needed here: a real change emits toggled, which leads there, and setting
    // the same state again emits nothing.
    m_showClosed->setChecked(show);
}

void CaseListView::reindex()
{
    // Assigned in place, so the address of m_index that the models hold stays the same while its
    // contents are replaced.
    m_index = CaseIndex(m_store->cases(), m_store->customers(), &m_store->recoveredEdits());
    ++m_generation;
    // The view not shown points into the lists as they were: emptied, it is filled again
    // when shown.
    if (m_board)
        m_model->setRows(&m_store->cases(), &m_index, nullptr, {});
    else
        m_boardView->setColumns(&m_store->cases(), &m_index, {});
    refilter();
}

void CaseListView::refilter()
{
    m_shown = m_index.filter(m_search->text(), m_showClosed->isChecked());
    m_listButton->setOn(!m_board);
    m_boardButton->setOn(m_board);
    // Only the view in sight is filled below, so only its number moves up. With no hits both views
    // are emptied, and the other one is then up to date as well.
    m_filled[m_board] = m_generation;
    m_filled[!m_board] = m_shown.empty() ? m_generation : m_filled[!m_board];
    // Points into the store's own settings, or is null while it has none.
    const Settings *settings = m_store->settings() ? &*m_store->settings() : nullptr;
    // The text tells a store without cases from a search that finds none.
    if (m_shown.empty()) {
        m_empty->setText(
            m_store->cases().empty() ? QStringLiteral("還沒有案件。按「新增案件」建立第一筆，或到設定頁匯入舊版資料。")
                                     : QStringLiteral("沒有符合的案件。"));
        m_body->setCurrentIndex(0);
        m_model->setRows(&m_store->cases(), &m_index, settings, {});
        m_boardView->setColumns(&m_store->cases(), &m_index, {});
        return;
    }
    if (m_board)
        m_boardView->setColumns(&m_store->cases(), &m_index,
                                boardColumns(m_shown, m_store->cases(), settings, m_showClosed->isChecked()));
    else
        m_model->setRows(&m_store->cases(), &m_index, settings, m_shown);
    showMode();
}

void CaseListView::openNewCaseDialog()
{
    openOnce(m_dialog, [this] {
        auto *dialog = new NewCaseDialog(m_store, this);
        // The dialog is dismissed first; the new case then opens through the same signal as one
        // chosen in the table or on the board.
        connect(dialog, &NewCaseDialog::created, this, [this, dialog](const QString &id) {
            dialog->dismiss();
            emit openCase(id);
        });
        return dialog;
    });
}

void CaseListView::openFactoryOrderDialog()
{
    openOnce(m_orderDialog, [this] { return new FactoryOrderDialog(context(), this); });
}

} // namespace corvane::ui
