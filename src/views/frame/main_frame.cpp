/*
 * Lays out the main screen, with the update strip on top, the navigation beside or above the view
 * area and the folder's banners over the current page, and keeps one page alive at a time.
 * Entries, banners and search results all ask Navigation to go somewhere; its viewChanged signal
 * runs showView(), which builds a new page, drops the old one and refreshes the entries. A change
 * of the store refreshes just the entries and the brand. Before a move, the leave guard asks the
 * current page through mayLeave(). The width of the frame decides between the column and the
 * compact row.
 */
#include "views/frame/main_frame.h"

#include "identity.h"
#include "model/utf8.h"
#include "store/app_store.h"
#include "views/finder/finder_box.h"
#include "views/folder/folder_banner.h"
#include "views/folder/recovery_banner.h"
#include "views/frame/page_table.h"
#include "views/kit/elements.h"
#include "views/kit/modal_dialog.h"
#include "views/kit/theme.h"
#include "views/kit/update_banner.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QApplication>

namespace corvane::ui {


// The order at the end matters: setCompact() and showView() both reach rebuildNavigation(), which
// needs the brand, the logo and a button for each labelled page kind to exist already.
MainFrame::MainFrame(const PageContext &context, const ShellOptions &options, Navigation *navigation,
                     QWidget *parent)
    : QWidget(parent), m_context(context), m_options(options), m_navigation(navigation)
{
    setObjectName(QStringLiteral("mainFrame"));
    // The update strip spans the window above the navigation and the view area.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *banner = new UpdateBanner(context, this);
    // An update has to pass the same question as a change of screen, so the page shown can hold it
    // back.
    banner->setLeaveGuard([this] { return mayLeave(); });
    outer->addWidget(banner);
    auto *body = new QWidget(this);
    outer->addWidget(body, 1);
    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, body);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_nav = new QFrame(this);
    m_nav->setObjectName(QStringLiteral("navigation"));
    m_nav->setProperty("role", "navColumn");
    auto *navLayout = new QVBoxLayout(m_nav);
    setEmMargins(navLayout, 0.75, 1, 0.75, 0.75);
    setEmSpacing(navLayout, 0.75);

    m_brand = new QWidget(m_nav);
    auto *brandLayout = new QHBoxLayout(m_brand);
    setEmMargins(brandLayout, 0.25, 0, 0, 0.5);
    setEmSpacing(brandLayout, 0.6);
    m_logo = new QLabel(m_brand);
    m_logo->setObjectName(QStringLiteral("navLogo"));
    setEmFixedSize(m_logo, 2.25, 2.25);
    m_logo->setAlignment(Qt::AlignCenter);
    brandLayout->addWidget(m_logo);
    auto *titles = new QVBoxLayout();
    titles->setSpacing(0);
    titles->addWidget(makeLabel(QStringLiteral("案務簿"), "tiny", m_brand));
    m_company = new ElidedLabel(QString(), m_brand);
    m_company->setObjectName(QStringLiteral("navCompany"));
    m_company->setProperty("role", "strong");
    titles->addWidget(m_company);
    brandLayout->addLayout(titles, 1);
    navLayout->addWidget(m_brand);

    m_navScroll = new ScrollRegion(m_nav);
    m_navScroll->setObjectName(QStringLiteral("navScroll"));
    auto *entryHost = new QWidget(m_navScroll);
    auto *hostLayout = new QVBoxLayout(entryHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(hostLayout, 0.75);
    m_entries = new QBoxLayout(QBoxLayout::TopToBottom);
    m_entries->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(m_entries, 0.25);
    hostLayout->addLayout(m_entries, 1);
    // The version scrolls with the entries, so a short window gives its line to them.
    m_version = makeLabel(QStringLiteral("v") + QString::fromUtf8(identity::version), "tiny", entryHost);
    m_version->setObjectName(QStringLiteral("navVersion"));
    hostLayout->addWidget(m_version);
    m_navScroll->setWidget(entryHost);
    navLayout->addWidget(m_navScroll, 1);
    m_layout->addWidget(m_nav);

    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    rightLayout->addWidget(new FolderBanner(context, right));
    auto *recovery = new RecoveryBanner(context, right);
    connect(recovery, &RecoveryBanner::openCase, this,
            [this](const QString &id) { m_navigation->go({ViewKind::Case, id}); });
    connect(recovery, &RecoveryBanner::openSettings, this, [this] { m_navigation->go({ViewKind::Settings, {}}); });
    recovery->setFocusAfter([this] {
        if (QWidget *start = m_currentPage ? m_currentPage->initialFocus() : nullptr)
            start->setFocus(Qt::OtherFocusReason);
    });
    rightLayout->addWidget(recovery);
    m_views = new QStackedWidget(right);
    m_views->setObjectName(QStringLiteral("viewArea"));
    rightLayout->addWidget(m_views, 1);
    m_layout->addWidget(right, 1);

    // The search box's entry sits beside the company's name, so that it takes no line from
    // the screens' entries; in the compact row it leads them.
    m_finder = new FinderButton(context.store, m_nav);
    // Looked up when the finder asks, not now: m_buttons is still empty here and at() would throw.
    // isHidden() reports what rebuildNavigation() decided for the entry, even while the window
    // itself is not on screen.
    m_finder->setLibraryShown([this] { return !m_buttons.at(ViewKind::Orders)->isHidden(); });
    connect(m_finder, &FinderButton::chosen, this, &MainFrame::openFound);
    m_brandLayout = brandLayout;
    // Kinds without a label get no entry in m_buttons. Each later loop over the kinds repeats this
    // check, since a lookup would otherwise insert a null button or throw.
    for (const PageKind &kind : pageKinds()) {
        if (!kind.navLabel)
            continue;
        auto *button = new Button(QString::fromUtf8(kind.navLabel), ButtonVariant::Ghost);
        button->setProperty("nav", true);
        connect(button, &QPushButton::clicked, this, [this, k = kind.kind] { m_navigation->go({k, {}}); });
        m_entries->addWidget(button);
        m_buttons[kind.kind] = button;
    }
    // Takes up the spare room, so the entries stay together at the top of the column or the start
    // of the row.
    m_entries->addStretch(1);

    // Window-wide keys; a dialog on top keeps them from reaching the screen behind it.
    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, &MainFrame::focusSearch);
    auto *finder = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
    connect(finder, &QShortcut::activated, this, [this] { m_finder->openBox(); });
    auto *create = new QShortcut(QKeySequence::New, this);
    connect(create, &QShortcut::activated, this, &MainFrame::startNew);

    connect(context.store, &AppStore::changed, this, &MainFrame::rebuildNavigation);
    connect(navigation, &Navigation::viewChanged, this, &MainFrame::showView);
    navigation->setLeaveGuard([this] { return mayLeave(); });
    // Called although the column is the starting form, because setCompact() is what puts m_finder
    // into a layout and gives the column its width. resizeEvent() calls it just when the form
    // changes.
    setCompact(false);
    showView(navigation->view());
}

void MainFrame::rebuildNavigation()
{
    // The entries are made once and updated in place: one of them may be the button
    // whose press led here.
    const AppStore *store = m_context.store;
    // Settings may be absent: then the entries meant for the curtain trade stay hidden and the
    // company name is empty.
    const auto &settings = store->settings();
    const bool curtain = settings && settings->industry == "curtain";
    const ViewKind shown = m_navigation->view().kind;
    // An open case counts as part of the case list, so that entry stays marked while one is shown.
    const ViewKind active = shown == ViewKind::Case ? ViewKind::Cases : shown;
    for (const PageKind &kind : pageKinds()) {
        if (!kind.navLabel)
            continue;
        Button *button = m_buttons[kind.kind];
        QString label = QString::fromUtf8(kind.navLabel);
        if (kind.kind == ViewKind::Cases)
            label += QStringLiteral(" (%1)").arg(store->cases().size());
        button->setText(label);
        button->setAccessibleName(label);
        button->setVisible(!kind.curtainOnly || curtain);
        setStyleProperty(button, "active", kind.kind == active);
        markCurrent(button, kind.kind == active, QStringLiteral("目前頁面"));
        button->setMinimumHeight(m_compact ? 44 : 0);
        // In the row a button keeps its full width, and the row scrolls sideways instead of
        // squeezing the labels.
        button->setSizePolicy(m_compact ? QSizePolicy::Fixed : QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    m_company->setFullText(settings ? qs(settings->companyName) : QString());
    // Stays null when there is no logo or its bytes cannot be read as an image; the label is then
    // hidden and the titles get its room.
    QPixmap logo;
    if (!store->logo().isEmpty())
        logo.loadFromData(store->logo());
    if (!logo.isNull()) {
        // Within its square in its own shape, drawn for the screen's pixels.
        const qreal ratio = m_logo->devicePixelRatioF();
        // With 16 pixels to the em and a ratio of 2, the square is 72 device pixels wide. A logo
        // of 200 by 100 is scaled to 72 by 36 and shown as 36 by 18, sharp on a dense screen.
        logo = logo.scaled(QSize(em(2.25), em(2.25)) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        logo.setDevicePixelRatio(ratio);
    }
    m_logo->setPixmap(logo);
    m_logo->setVisible(!logo.isNull() && !m_compact);
}

MainFrame::~MainFrame()
{
    // Navigation belongs to the shell and can outlive this frame; the guard captured this and must
    // not be called after it is gone.
    m_navigation->setLeaveGuard({});
}

// The one question behind the update strip, the navigation and the shell's own mayLeave(). Without
// a page there is nothing to lose, so the answer is yes.
bool MainFrame::mayLeave()
{
    return !m_currentPage || m_currentPage->confirmLeave();
}

QStringList MainFrame::navigationLabels() const
{
    QStringList labels;
    for (const PageKind &kind : pageKinds()) {
        if (!kind.navLabel)
            continue;
        // Tests isHidden() rather than isVisible(), so the list is right even before the window is
        // shown. The texts are those on the buttons, with the case count included.
        const Button *b = m_buttons.at(kind.kind);
        if (!b->isHidden())
            labels << b->text();
    }
    return labels;
}

QWidget *MainFrame::currentView() const
{
    return m_currentPage;
}

void MainFrame::showView(const ViewState &view)
{
    // Every visit starts afresh: searches and toggles of a screen last while it is shown.
    const ShellOptions &options = m_options;
    // Each kind that Navigation can go to needs an entry in pageKinds(), as the page is used right
    // after the loop.
    Page *page = nullptr;
    for (const PageKind &kind : pageKinds())
        if (kind.kind == view.kind)
            page = kind.make(m_context, view, options);
    // Both signals lead back into showView() while the page is still emitting; it survives that
    // because the old holder is removed with deleteLater().
    connect(page, &Page::openCase, m_navigation, [this](const QString &id) { m_navigation->go({ViewKind::Case, id}); });
    connect(page, &Page::back, m_navigation, [this] { m_navigation->go({ViewKind::Cases, {}}); });

    // The holder is what the stack owns: the page itself, or the scroll region around it. Both are
    // remembered, since deleting the holder takes the page along while calls such as
    // confirmLeave() go to the page.
    QWidget *holder = page;
    if (page->wantsOuterScroll()) {
        auto *scroll = new ScrollRegion(m_views);
        scroll->setWidget(page);
        holder = scroll;
    }
    m_views->addWidget(holder);
    // The new screen is made current before the old one leaves the stack, so no other widget shows
    // in between.
    m_views->setCurrentWidget(holder);
    if (m_currentHolder) {
        m_views->removeWidget(m_currentHolder);
        m_currentHolder->deleteLater();
    }
    m_currentHolder = holder;
    m_currentPage = page;
    rebuildNavigation();
    // The title names the screen, so a screen reader says where a press has led.
    const ViewKind titled = view.kind == ViewKind::Case ? ViewKind::Cases : view.kind;
    for (const PageKind &kind : pageKinds())
        if (kind.kind == titled && kind.navLabel)
            announceTitle(window(), QString::fromUtf8(kind.navLabel) + (view.kind == ViewKind::Case ? u' ' + view.caseId : QString()));
    // The keyboard starts on the new screen (its search field). A navigation entry that the
    // user pressed keeps the focus; the one the window gave it at start does not.
    const bool firstScreen = !m_started;
    // Waits for the event loop, and is dropped if the page is deleted first. firstScreen is copied
    // because m_started is already true by the time this runs.
    QTimer::singleShot(0, page, [this, page, firstScreen] {
        if (ModalDialog::openIn(window()))
            return;
        QWidget *focused = QApplication::focusWidget();
        const bool inNavigation = focused && m_nav->isAncestorOf(focused);
        // After a press on an entry, inNavigation is true and firstScreen false, so neither branch
        // runs and the entry keeps the focus. A page without a starting field takes the focus
        // itself, but just when nothing has it or the window gave it to an entry at start.
        if (QWidget *first = page->initialFocus(); first && (!inNavigation || firstScreen))
            first->setFocus(Qt::OtherFocusReason);
        else if (!focused || (inNavigation && firstScreen))
            page->setFocus(Qt::OtherFocusReason);
    });
    // The command line's tab and dialog belong to the first screen of the run only.
    if (!std::exchange(m_started, true)) {
        // "--dialog=finder:TEXT" opens the search box over it, searching TEXT.
        if (options.dialog.startsWith(u"finder"))
            QTimer::singleShot(0, m_finder, [this, typed = options.dialog.section(u':', 1)] { m_finder->openBox(typed); });
        else
            page->start({options.tab, options.dialog});
    }
}

void MainFrame::openFound(const FinderTarget &target)
{
    using Screen = FinderTarget::Screen;
    const ViewKind kind = target.screen == Screen::Case        ? ViewKind::Case
                          : target.screen == Screen::Customers ? ViewKind::Customers
                                                               : ViewKind::Orders;
    // Relies on go() having run showView() before it returns, so that m_currentPage is the
    // target's page. When go() returns false, the target's start is not handed to the screen that
    // stayed.
    if (m_navigation->go({kind, target.screen == Screen::Case ? target.caseId : QString()}) && m_currentPage)
        m_currentPage->start(target.start);
}

void MainFrame::focusSearch()
{
    if (ModalDialog::openIn(window()) || !m_currentPage)
        return;
    if (QLineEdit *search = m_currentPage->searchField()) {
        search->setFocus(Qt::ShortcutFocusReason);
        // Typing then replaces the previous search.
        search->selectAll();
    }
}

void MainFrame::startNew()
{
    if (!ModalDialog::openIn(window()) && m_currentPage)
        m_currentPage->startNew();
}

// Safe to repeat with the same value, which changeEvent() uses to measure again. Each branch has
// to lift the size limits and scroll bar rules set by the other, or the row would keep the
// column's width and the column the row's height.
void MainFrame::setCompact(bool compact)
{
    m_compact = compact;
    m_layout->setDirection(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_entries->setDirection(compact ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Adding the finder to a layout moves it out of the one it was in. It has to leave the brand
    // here, which is hidden in the compact form.
    if (compact)
        m_entries->insertWidget(0, m_finder);
    else
        m_brandLayout->addWidget(m_finder, 0, Qt::AlignVCenter);
    m_finder->setCompact(compact);
    m_brand->setVisible(!compact);
    m_version->setVisible(!compact);
    if (compact) {
        m_nav->setProperty("_emFixedWidth", QVariant());
        m_nav->setMinimumWidth(0);
        m_nav->setMaximumWidth(QWIDGETSIZE_MAX);
        // Room for a 44 pixel button plus space that grows with the text: 68 pixels when an em is
        // 16.
        m_nav->setFixedHeight(44 + em(1.5));
        m_navScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_navScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
        m_nav->setMinimumHeight(0);
        m_nav->setMaximumHeight(QWIDGETSIZE_MAX);
        setEmFixedWidth(m_nav, 13);
        m_navScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_navScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    // The buttons' sizes and the logo depend on m_compact, so they follow last.
    rebuildNavigation();
}

void MainFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A width of 767 gives the row and 768 the column. The layout is touched just when that limit
    // is crossed, not at each step of a resize.
    const bool compact = event->size().width() < 768;
    if (compact != m_compact)
        setCompact(compact);
}

void MainFrame::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A font change can arrive while the constructor is still running; without buttons there is
    // nothing to update yet.
    if (event->type() != QEvent::FontChange || m_buttons.empty())
        return;
    // The compact row's height mixes a fixed touch size with the text size; the logo is
    // drawn for the text size.
    if (m_compact)
        setCompact(true);
    else
        rebuildNavigation();
}

} // namespace corvane::ui
