/*
 * Builds the window's navigation and the area beside it that shows one screen at a time. Pressing
 * an entry only asks the shell for another view; showView then builds that screen, swaps it in and
 * drops the old one. Store changes, view changes and layout switches all end in rebuildNavigation,
 * which reads labels, visibility and the active mark afresh from the store and the shell. Below a
 * width of 768 the navigation column becomes a bar on top.
 */
#include "views/shell/main_frame.h"

#include "identity.h"
#include "model/utf8.h"
#include "store/app_store.h"
#include "views/cases/case_list_view.h"
#include "views/customers/customer_list_view.h"
#include "views/shell/elements.h"
#include "views/shell/theme.h"

#include <QBoxLayout>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>

#include <utility>

namespace corvane::ui {

namespace {

struct Entry {
    ViewKind kind;
    const char *label;
    // The entry is shown only while the settings give "curtain" as the industry.
    bool curtainOnly;
};

const Entry kEntries[] = {
    {ViewKind::Cases, "案件", false},     {ViewKind::Measure, "快速丈量", true},
    {ViewKind::Schedule, "行程", false},  {ViewKind::Customers, "客戶", false},
    {ViewKind::Orders, "下單資料庫", true}, {ViewKind::Settings, "設定", false},
    {ViewKind::Help, "說明", false},
};

// Names of the screens that later work fills in.
QString screenName(const ViewState &view)
{
    // Used for the placeholder page's title and text. There is no default branch, so a value
    // outside the enumeration ends in the empty string below.
    switch (view.kind) {
    case ViewKind::Cases: return QStringLiteral("案件列表");
    case ViewKind::Case: return QStringLiteral("案件 %1").arg(view.caseId);
    case ViewKind::Measure: return QStringLiteral("快速丈量");
    case ViewKind::Schedule: return QStringLiteral("行程");
    case ViewKind::Customers: return QStringLiteral("客戶");
    case ViewKind::Orders: return QStringLiteral("下單資料庫");
    case ViewKind::Settings: return QStringLiteral("設定");
    case ViewKind::Help: return QStringLiteral("說明");
    }
    return {};
}

} // namespace

MainFrame::MainFrame(AppStore *store, AppShell *shell, QWidget *parent)
    : QWidget(parent), m_store(store), m_shell(shell), m_pendingDialog(shell->options().dialog)
{
    setObjectName(QStringLiteral("mainFrame"));
    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_nav = new QFrame(this);
    m_nav->setObjectName(QStringLiteral("navigation"));
    m_nav->setProperty("role", "navColumn");
    auto *navLayout = new QVBoxLayout(m_nav);
    navLayout->setContentsMargins(em(0.75), em(1), em(0.75), em(0.75));
    navLayout->setSpacing(em(0.75));

    m_brand = new QWidget(m_nav);
    auto *brandLayout = new QHBoxLayout(m_brand);
    brandLayout->setContentsMargins(em(0.25), 0, 0, em(0.5));
    brandLayout->setSpacing(em(0.6));
    m_logo = new QLabel(m_brand);
    m_logo->setObjectName(QStringLiteral("navLogo"));
    m_logo->setFixedSize(em(2.25), em(2.25));
    m_logo->setScaledContents(true);
    brandLayout->addWidget(m_logo);
    auto *titles = new QVBoxLayout();
    titles->setSpacing(0);
    titles->addWidget(makeLabel(QStringLiteral("案務簿"), "tiny", m_brand));
    m_company = makeLabel(QString(), nullptr, m_brand);
    m_company->setObjectName(QStringLiteral("navCompany"));
    m_company->setStyleSheet(QStringLiteral("font-weight: 700;"));
    titles->addWidget(m_company);
    brandLayout->addLayout(titles, 1);
    navLayout->addWidget(m_brand);

    // The entries scroll on their own, so the brand above and the version below stay in sight when
    // there is too little room.
    m_navScroll = new QScrollArea(m_nav);
    m_navScroll->setWidgetResizable(true);
    m_navScroll->setFrameShape(QFrame::NoFrame);
    auto *entryHost = new QWidget(m_navScroll);
    m_entries = new QBoxLayout(QBoxLayout::TopToBottom, entryHost);
    m_entries->setContentsMargins(0, 0, 0, 0);
    m_entries->setSpacing(em(0.25));
    m_navScroll->setWidget(entryHost);
    navLayout->addWidget(m_navScroll, 1);

    m_version = makeLabel(QStringLiteral("v") + QString::fromUtf8(identity::version), "tiny", m_nav);
    m_version->setObjectName(QStringLiteral("navVersion"));
    navLayout->addWidget(m_version);
    m_layout->addWidget(m_nav);

    m_viewScroll = new QScrollArea(this);
    m_viewScroll->setObjectName(QStringLiteral("viewArea"));
    m_viewScroll->setWidgetResizable(true);
    m_viewScroll->setFrameShape(QFrame::NoFrame);
    m_views = new QStackedWidget(m_viewScroll);
    m_viewScroll->setWidget(m_views);
    m_layout->addWidget(m_viewScroll, 1);

    connect(store, &AppStore::changed, this, &MainFrame::rebuildNavigation);
    // Has to follow the creation of all the widgets above: setCompact touches both layouts, the
    // brand and the version, and itself calls rebuildNavigation, which makes the buttons.
    setCompact(false);
    rebuildNavigation();
}

// Runs often, so each step must be repeatable and must set both states, such as shown and hidden,
// rather than only one.
void MainFrame::rebuildNavigation()
{
    // The entries are made once and updated in place: one of them may be the button
    // whose press led here.
    if (m_buttons.empty()) {
        for (const Entry &e : kEntries) {
            auto *button = new Button(QString::fromUtf8(e.label), ButtonVariant::Ghost);
            button->setProperty("nav", true);
            connect(button, &QPushButton::clicked, this, [this, kind = e.kind] { m_shell->setView({kind, {}}); });
            // The button is made without a parent; adding it to the layout hands it to the widget
            // that holds the entries.
            m_entries->addWidget(button);
            m_buttons[e.kind] = button;
        }
        m_entries->addStretch(1);
    }
    const auto &settings = m_store->settings();
    // Without settings the curtain entries stay hidden and the company name is empty.
    const bool curtain = settings && settings->industry == "curtain";
    // An open case has no entry of its own, so the case list's entry is marked instead.
    const ViewKind active = m_shell->view().kind == ViewKind::Case ? ViewKind::Cases : m_shell->view().kind;
    for (const Entry &e : kEntries) {
        Button *button = m_buttons[e.kind];
        QString label = QString::fromUtf8(e.label);
        if (e.kind == ViewKind::Cases)
            label += QStringLiteral(" (%1)").arg(m_store->cases().size());
        button->setText(label);
        button->setAccessibleName(label);
        button->setVisible(!e.curtainOnly || curtain);
        // Re-applying the style sheet is needed for the new mark to show, and is done only for the
        // entries whose mark flips: going from one screen to another touches two buttons.
        if (button->property("active").toBool() != (e.kind == active)) {
            button->setProperty("active", e.kind == active);
            repolish(button);
        }
        button->setMinimumHeight(m_compact ? 44 : 0);
        button->setSizePolicy(m_compact ? QSizePolicy::Fixed : QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    m_company->setText(settings ? qs(settings->companyName) : QString());
    QPixmap logo;
    // With no bytes, or bytes that cannot be read as an image, the pixmap stays null; setting it
    // clears an earlier logo and the label is hidden.
    if (!m_store->logo().isEmpty())
        logo.loadFromData(m_store->logo());
    m_logo->setPixmap(logo);
    m_logo->setVisible(!logo.isNull() && !m_compact);
}

QStringList MainFrame::navigationLabels() const
{
    QStringList labels;
    for (const Entry &e : kEntries) {
        const Button *b = m_buttons.at(e.kind);
        // isHidden asks whether the entry itself was hidden, so the list is right even before the
        // window is shown, when isVisible would be false for all of them.
        if (!b->isHidden())
            labels << b->text();
    }
    return labels;
}

QWidget *MainFrame::currentView() const
{
    return m_views->currentWidget();
}

// Makes a new screen for the view, owned by the stack but not yet added to it; showView does that.
// Case lists and customers have real screens, all other kinds get the placeholder page.
QWidget *MainFrame::viewFor(const ViewState &view)
{
    const auto open = [this](const QString &id) { m_shell->setView({ViewKind::Case, id}); };
    // A dialog asked for on the command line opens once, over the first view.
    const QString dialog = std::exchange(m_pendingDialog, QString());
    if (view.kind == ViewKind::Cases) {
        auto *list = new CaseListView(m_store, m_shell->options().view == u"board", m_views);
        // The flag is touched only when the closed tab was asked for. The first case list then
        // finds it false and shows closed cases; later ones find it true and start as usual.
        if (m_shell->options().tab == u"closed" && std::exchange(m_closedShownOnce, true) == false)
            list->setShowClosed(true);
        connect(list, &CaseListView::openCase, this, open);
        if (dialog == u"new-case")
            QTimer::singleShot(0, list, &CaseListView::openNewCaseDialog);
        return list;
    }
    if (view.kind == ViewKind::Customers) {
        auto *customers = new CustomerListView(m_store, m_views);
        connect(customers, &CustomerListView::openCase, this, open);
        // Asking for an existing customer when there are none opens a blank one instead, since
        // front() needs at least one entry.
        if (dialog == u"new-customer" || (dialog == u"customer" && m_store->customers().empty()))
            QTimer::singleShot(0, customers, [customers] { customers->openEditor(makeCustomer("")); });
        else if (dialog == u"customer")
            QTimer::singleShot(0, customers, [this, customers] { customers->openEditor(m_store->customers().front()); });
        return customers;
    }
    auto *page = new QWidget(m_views);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(em(1.5), em(1.5), em(1.5), em(1.5));
    layout->addWidget(makeLabel(screenName(view), "title", page));
    auto *empty = new EmptyState(QStringLiteral("「%1」畫面尚在建置中。").arg(screenName(view)), page);
    empty->setObjectName(QStringLiteral("placeholder"));
    layout->addWidget(empty);
    layout->addStretch(1);
    return page;
}

void MainFrame::showView(const ViewState &view)
{
    // Every visit starts afresh: searches and toggles of a screen last while it is shown.
    QWidget *next = viewFor(view);
    // The new screen is added and made current before the old one leaves, so the stack does not
    // fall back to another page in between.
    m_views->addWidget(next);
    m_views->setCurrentWidget(next);
    if (m_currentView) {
        m_views->removeWidget(m_currentView);
        // Deleted later, not at once, because a signal of the old screen, such as openCase, may
        // still be running. On the first call there is no old screen.
        m_currentView->deleteLater();
    }
    m_currentView = next;
    // The active mark is read from the shell, not from the argument, so the shell must already
    // hold the new view when it calls this.
    rebuildNavigation();
}

void MainFrame::setCompact(bool compact)
{
    m_compact = compact;
    m_layout->setDirection(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_entries->setDirection(compact ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_brand->setVisible(!compact);
    m_version->setVisible(!compact);
    if (compact) {
        // setFixedWidth sets both limits, so the minimum is put back to 0 right after it; in the
        // other order the bar would demand the huge width. What remains is a free width and a
        // fixed height.
        m_nav->setFixedWidth(QWIDGETSIZE_MAX);
        m_nav->setMinimumWidth(0);
        m_nav->setFixedHeight(44 + em(1.5));
        m_navScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_navScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
        // Lifts both height limits left by the compact bar, or the column would stay as low as the
        // bar was.
        m_nav->setMinimumHeight(0);
        m_nav->setMaximumHeight(QWIDGETSIZE_MAX);
        m_nav->setFixedWidth(em(13));
        m_navScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_navScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    rebuildNavigation();
}

void MainFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool compact = event->size().width() < 768;
    // Rearranges only when the limit is crossed: 768 to 767 switches to the bar, 767 to 700 does
    // nothing.
    if (compact != m_compact)
        setCompact(compact);
}

} // namespace corvane::ui
