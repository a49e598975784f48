/*
 * Draws a dialog as a child widget covering its window, with a dimmed backdrop and a centred
 * panel. The constructor builds a header, a scrolling body and a footer, and leaves the dialog
 * hidden. open sizes it to the window and shows it, and an event filter on the window repeats the
 * sizing while it is visible. Closing is only signalled through closeRequested; the dialog does
 * not hide or delete itself.
 */
#include "views/shell/modal_dialog.h"

#include "views/shell/elements.h"
#include "views/shell/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

namespace corvane::ui {

ModalDialog::ModalDialog(QWidget *window, const QString &title, bool wide)
    : QWidget(window), m_wide(wide)
{
    setObjectName(QStringLiteral("modalDialog"));
    setAttribute(Qt::WA_StyledBackground, false);
    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("modalPanel"));
    m_panel->setProperty("role", "panel");

    auto *panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);

    auto *header = new QWidget(m_panel);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(em(1.25), em(1), em(0.75), em(0.5));
    m_title = makeLabel(title, "heading", header);
    headerLayout->addWidget(m_title, 1);
    auto *close = new Button(QStringLiteral("✕"), ButtonVariant::Ghost, header);
    close->setObjectName(QStringLiteral("modalClose"));
    close->setAccessibleName(QStringLiteral("關閉"));
    connect(close, &QPushButton::clicked, this, &ModalDialog::closeRequested);
    headerLayout->addWidget(close);
    panelLayout->addWidget(header);

    auto *scroll = new QScrollArea(m_panel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    m_body = new QVBoxLayout(content);
    m_body->setContentsMargins(em(1.25), em(0.5), em(1.25), em(1));
    m_body->setSpacing(em(0.75));
    scroll->setWidget(content);
    // The stretch gives spare height to the body, so header and footer stay in place while the
    // content scrolls.
    panelLayout->addWidget(scroll, 1);

    m_footer = new QWidget(m_panel);
    m_footerLayout = new QHBoxLayout(m_footer);
    m_footerLayout->setContentsMargins(em(1.25), em(0.75), em(1.25), em(1));
    // The leading stretch pushes later widgets to the right, in the order they are added.
    m_footerLayout->addStretch(1);
    // An empty footer takes no room; addFooterWidget shows it.
    m_footer->hide();
    panelLayout->addWidget(m_footer);

    // The dialog is not in a layout of the window, so it has to watch for resizes itself.
    window->installEventFilter(this);
    hide();
}

void ModalDialog::addFooterWidget(QWidget *widget)
{
    m_footerLayout->addWidget(widget);
    m_footer->show();
}

void ModalDialog::setTitle(const QString &title)
{
    m_title->setText(title);
}

void ModalDialog::open()
{
    // The size must be set first, since layoutPanel measures the dialog.
    setGeometry(parentWidget()->rect());
    layoutPanel();
    show();
    raise();
    // Notices stay above every dialog.
    if (QWidget *notices = parentWidget()->findChild<QWidget *>(QStringLiteral("noticeList")))
        notices->raise();
}

// Limits the panel to 95% of the dialog's width and 90% of its height: a 1000 by 700 window allows
// at most 950 by 630. Within that, the height follows the size hint.
void ModalDialog::layoutPanel()
{
    const int width = std::min(em(m_wide ? 48 : 36), static_cast<int>(this->width() * 0.95));
    const int maxHeight = static_cast<int>(height() * 0.9);
    m_panel->setMaximumHeight(maxHeight);
    m_panel->setFixedWidth(width);
    const int wanted = std::min(maxHeight, m_panel->sizeHint().height());
    m_panel->resize(width, std::max(wanted, em(8)));
    // Reads the panel's real height, because the maximum set above can cut the resize short in a
    // low window.
    m_panel->move((this->width() - width) / 2, (height() - m_panel->height()) / 2);
}

bool ModalDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        setGeometry(parentWidget()->rect());
        layoutPanel();
    }
    return QWidget::eventFilter(watched, event);
}

void ModalDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Alpha 77 of 255 is about 30%.
    painter.fillRect(rect(), QColor(0, 0, 0, 77));
}

void ModalDialog::mousePressEvent(QMouseEvent *event)
{
    // Only a press on the backdrop itself; presses inside the panel never get here.
    if (!m_panel->geometry().contains(event->position().toPoint()))
        emit closeRequested();
    // Accepting ends the press here, so it does not propagate to the window underneath.
    event->accept();
}

} // namespace corvane::ui
