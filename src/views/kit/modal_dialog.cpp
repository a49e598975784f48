/*
 * Draws a dimmed backdrop over the opener's whole window with a panel on it, and holds the
 * keyboard focus in that panel until the dialog goes. The constructor builds header, scrolling
 * body and footer but stays hidden; callers fill them, then open() lays out, shows and focuses.
 * Event filters on the window, the panel and the opener turn their changes into a new layout or a
 * dismissal. Close requests pass through requestClose(), while dismiss() takes effect once,
 * guarded by m_dismissed, and leaves the deletion to the event loop.
 */
#include "views/kit/modal_dialog.h"

#include "views/kit/notice_list.h"

#include "views/kit/theme.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace corvane::ui {

namespace {

// Visibility is asked relative to the window, so a hidden dialog around the widget counts as well:
// nothing passes before show(), which is why open() shows the dialog before it looks for the first
// focus.
bool takesTabFocus(const QWidget *widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && widget->isVisibleTo(widget->window());
}

} // namespace

ModalDialog::ModalDialog(QWidget *opener, const QString &title, bool wide)
    : QWidget(opener->window()), m_opener(opener), m_wide(wide)
{
    setObjectName(QStringLiteral("modalDialog"));
    // The backdrop comes from paintEvent(), not from a style sheet background.
    setAttribute(Qt::WA_StyledBackground, false);
    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("modalPanel"));
    m_panel->setProperty("role", "panel");

    auto *panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);

    auto *header = new QWidget(m_panel);
    m_header = header;
    auto *headerLayout = new QHBoxLayout(header);
    setEmMargins(headerLayout, 1.25, 1, 0.75, 0.5);
    m_title = makeLabel(title, "heading", header);
    m_title->setObjectName(QStringLiteral("modalTitle"));
    m_title->setWordWrap(true);
    headerLayout->addWidget(m_title, 1);
    auto *close = new Button(QStringLiteral("✕"), ButtonVariant::Ghost, header);
    close->setObjectName(QStringLiteral("modalClose"));
    close->setAccessibleName(QStringLiteral("關閉"));
    connect(close, &QPushButton::clicked, this, &ModalDialog::requestClose);
    headerLayout->addWidget(close);
    panelLayout->addWidget(header);

    auto *scroll = m_scroll = new ScrollRegion(m_panel);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget(scroll);
    m_body = new QVBoxLayout(m_content);
    setEmMargins(m_body, 1.25, 0.5, 1.25, 1);
    setEmSpacing(m_body, 0.75);
    scroll->setWidget(m_content);
    panelLayout->addWidget(scroll, 1);

    m_footer = new QWidget(m_panel);
    m_footerLayout = new QHBoxLayout(m_footer);
    setEmMargins(m_footerLayout, 1.25, 0.75, 1.25, 1);
    // The stretch takes the spare width, so widgets appended after it end up at the right;
    // addFooterNote() inserts at index 0 to stand before it.
    m_footerLayout->addStretch(1);
    // Hidden until something is added, so a dialog without buttons shows no empty row.
    m_footer->hide();
    panelLayout->addWidget(m_footer);

    parentWidget()->installEventFilter(this);
    m_panel->installEventFilter(this);
    opener->installEventFilter(this);
    // An opener that is already hidden can be destroyed without a Hide event reaching the filter.
    // When both arrive, the second dismiss() does nothing.
    connect(opener, &QObject::destroyed, this, &ModalDialog::dismiss);
    // A click or a setFocus() elsewhere moves the focus without passing focusNextPrevChild(), so
    // those moves are caught here.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this,
                           [this](QWidget *, QWidget *now) { keepFocusInside(now); });
    hide();
}

void ModalDialog::revealInBody(QWidget *first, QWidget *last)
{
    if (!first || !last || !m_content->isAncestorOf(first) || !m_content->isAncestorOf(last))
        return;
    const int top = first->mapTo(m_content, QPoint(0, 0)).y();
    const int bottom = last->mapTo(m_content, QPoint(0, last->height())).y();
    const int view = m_scroll->viewport()->height();
    QScrollBar *bar = m_scroll->verticalScrollBar();
    int value = bar->value();
    // The bottom is brought in first and the top corrected after it, so the top wins when both do
    // not fit. With a view of 300 at value 0, a top of 100 and a bottom of 500, the value goes to
    // 200 and then back to 100.
    if (bottom > value + view)
        value = bottom - view;
    if (top < value)
        value = top;
    bar->setValue(value);
}

ModalDialog::~ModalDialog()
{
    // The children go after this destructor and move the focus as they go.
    disconnect(m_focusWatch);
    // For a dialog deleted without dismiss(); after dismiss() the focus has already been dealt
    // with and may have moved on since.
    if (m_previousFocus && !m_dismissed && m_previousFocus->isVisible())
        m_previousFocus->setFocus(Qt::OtherFocusReason);
}

void ModalDialog::addFooterNote(QLabel *note)
{
    QSizePolicy policy = note->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    policy.setHorizontalPolicy(QSizePolicy::Preferred);
    note->setSizePolicy(policy);
    m_footerLayout->insertWidget(0, note, 1);
    m_footer->show();
}

void ModalDialog::addFooterWidget(QWidget *widget)
{
    m_footerLayout->addWidget(widget);
    m_footer->show();
}

Button *ModalDialog::addFooterButton(const QString &text, ButtonVariant variant, const char *objectName)
{
    auto *button = new Button(text, variant, m_footer);
    button->setObjectName(QString::fromLatin1(objectName));
    addFooterWidget(button);
    return button;
}

Button *ModalDialog::addCancelButton(const QString &text)
{
    Button *cancel = addFooterButton(text, ButtonVariant::Secondary, "cancel");
    connect(cancel, &QPushButton::clicked, this, &ModalDialog::requestClose);
    return cancel;
}

void ModalDialog::coverWindow()
{
    m_cover = true;
    m_header->hide();
    m_panel->setProperty("role", "cover");
    // Qt does not re-evaluate style rules when a dynamic property changes, so the new role needs a
    // repolish.
    repolish(m_panel);
}

void ModalDialog::setTitle(const QString &title)
{
    m_title->setText(title);
}

ModalDialog *ModalDialog::openIn(const QWidget *window)
{
    if (!window)
        return nullptr;
    ModalDialog *top = nullptr;
    // raise() moves a widget to the end of its parent's children, so the last match is the topmost
    // dialog. Direct children are enough because the constructor parents each dialog to the window
    // itself.
    for (ModalDialog *dialog : window->findChildren<ModalDialog *>(Qt::FindDirectChildrenOnly))
        if (dialog->isVisible() && !dialog->m_dismissed)
            top = dialog;
    return top;
}

void ModalDialog::open()
{
    // Read before show() and the focus calls below, which would overwrite it. A widget of another
    // window or inside the panel is not remembered.
    QWidget *focused = QApplication::focusWidget();
    if (focused && focused->window() == window() && !m_panel->isAncestorOf(focused))
        m_previousFocus = focused;
    // The geometry comes first because layoutPanel() measures the panel against this widget's
    // size.
    setGeometry(parentWidget()->rect());
    layoutPanel();
    show();
    raise();
    // After raise(), which has just put the dialog above the notices.
    placeNotices();
    if (QWidget *first = initialFocus())
        first->setFocus(Qt::TabFocusReason);
    else
        m_panel->setFocus(Qt::OtherFocusReason);
}

QRect ModalDialog::footerRect() const
{
    // The footer also counts as not visible while the dialog itself is hidden; the empty rectangle
    // sends the notices back to the window's corner.
    if (!m_footer->isVisible() || !parentWidget())
        return {};
    return QRect(m_footer->mapTo(parentWidget(), QPoint(0, 0)), m_footer->size());
}

void ModalDialog::placeNotices()
{
    // Notices stay above every dialog, clear of its buttons.
    if (auto *notices = parentWidget()->findChild<NoticeList *>(QStringLiteral("noticeList"), Qt::FindDirectChildrenOnly)) {
        notices->place();
        notices->raise();
    }
}

void ModalDialog::dismiss()
{
    if (m_dismissed)
        return;
    // Set before hide(), which can move the focus and so call keepFocusInside(); openIn() skips
    // the dialog from here on too.
    m_dismissed = true;
    hide();
    placeNotices();
    if (m_previousFocus && m_previousFocus->isVisible() && m_previousFocus->isEnabled())
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    // Sent after the focus has returned, so a slot that sets the focus elsewhere has the last
    // word.
    emit dismissed();
    // Deferred because the call may come from a signal of a child, such as the cross, that is
    // still running.
    deleteLater();
}

void ModalDialog::requestClose()
{
    if (m_dismissed)
        return;
    // A slot may dismiss the dialog or change m_dismissOnRequest here, as the flag is read only
    // afterwards; a second dismiss() is harmless.
    emit closeRequested();
    if (m_dismissOnRequest)
        dismiss();
}

QWidget *ModalDialog::initialFocus() const
{
    // The first field of the body; a dialog without fields starts on its first footer
    // button ("取消" where there is one), never on the cross.
    const QList<QWidget *> chain = focusChain();
    for (QWidget *widget : chain)
        if (m_content->isAncestorOf(widget))
            return widget;
    for (QWidget *widget : chain)
        if (m_footer->isAncestorOf(widget))
            return widget;
    return chain.isEmpty() ? nullptr : chain.first();
}

QList<QWidget *> ModalDialog::focusChain() const
{
    QList<QWidget *> chain;
    QWidget *start = m_panel;
    // Qt's focus chain is a ring through the whole window, so the walk ends back at the panel and
    // keeps only the stops inside it, in tab order.
    for (QWidget *w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain())
        if (m_panel->isAncestorOf(w) && takesTabFocus(w) && !chain.contains(w))
            chain << w;
    return chain;
}

bool ModalDialog::focusNextPrevChild(bool next)
{
    const QList<QWidget *> chain = focusChain();
    // True even with nowhere to go: the key counts as handled and the focus does not leave the
    // panel.
    if (chain.isEmpty())
        return true;
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    qsizetype target = 0;
    if (at < 0)
        target = next ? 0 : chain.size() - 1;
    else
        target = (at + (next ? 1 : chain.size() - 1)) % chain.size();
    chain[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void ModalDialog::keepFocusInside(QWidget *now)
{
    if (m_dismissed || !isVisible() || !now || now->window() != window() || m_panel->isAncestorOf(now))
        return;
    // A dialog opened over this one keeps its own focus.
    for (QWidget *w = now; w; w = w->parentWidget())
        if (auto *other = qobject_cast<ModalDialog *>(w); other && other != this && other->isVisible())
            return;
    // With dialogs stacked, only the topmost pulls the focus back; a lower one would take it away
    // from the one above.
    if (ModalDialog::openIn(window()) != this)
        return;
    if (QWidget *first = initialFocus())
        first->setFocus(Qt::OtherFocusReason);
}

void ModalDialog::layoutPanel()
{
    if (m_cover) {
        m_panel->setMaximumHeight(QWIDGETSIZE_MAX);
        m_panel->setFixedWidth(width());
        m_panel->setGeometry(rect());
        return;
    }
    // In a short window the header and footer keep less air, for the content between.
    const bool shortWindow = height() < em(32);
    setEmMargins(m_header->layout(), 1.25, shortWindow ? 0.5 : 1, 0.75, shortWindow ? 0.25 : 0.5);
    setEmMargins(m_footerLayout, 1.25, shortWindow ? 0.4 : 0.75, 1.25, shortWindow ? 0.5 : 1);
    const double widthEm = m_widthEm > 0 ? m_widthEm : (m_wide ? 48 : 36);
    // In a window of 1000 by 600 with em(36) at 576, the width is min(576, 950) = 576 and the
    // height limit 540. A size hint of 700 is cut to 540, and the panel moves to (212, 30).
    const int width = std::min(em(widthEm), static_cast<int>(this->width() * 0.95));
    const int maxHeight = static_cast<int>(height() * 0.9);
    m_panel->setMaximumHeight(maxHeight);
    m_panel->setFixedWidth(width);
    const int wanted = std::min(maxHeight, m_panel->sizeHint().height());
    // At least em(8) high, yet the maximum set above still binds resize(), so a very low window
    // wins over this minimum.
    m_panel->resize(width, std::max(wanted, em(8)));
    m_panel->move((this->width() - width) / 2, (height() - m_panel->height()) / 2);
}

bool ModalDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Before open() there is nothing to follow, since open() takes the window's size itself.
    if (watched == parentWidget() && isVisible()
        && (event->type() == QEvent::Resize || event->type() == QEvent::ApplicationFontChange)) {
        setGeometry(parentWidget()->rect());
        layoutPanel();
    }
    // Content that grows or shrinks (a section shown or hidden) resizes the panel.
    if (watched == m_panel && event->type() == QEvent::LayoutRequest && isVisible())
        layoutPanel();
    // The screen that opened the dialog was replaced: the dialog goes with it.
    if (watched == m_opener && event->type() == QEvent::Hide && !event->spontaneous())
        dismiss();
    // The filter only listens: the watched widgets still get their events.
    return QWidget::eventFilter(watched, event);
}

void ModalDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), color(Color::Backdrop));
}

void ModalDialog::mousePressEvent(QMouseEvent *event)
{
    // Only a press on the backdrop itself; presses inside the panel never get here.
    if (!m_panel->geometry().contains(event->position().toPoint()))
        requestClose();
    // Accepted so that the press does not travel on to the window under the backdrop.
    event->accept();
}

} // namespace corvane::ui
