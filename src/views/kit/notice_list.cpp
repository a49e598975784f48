/*
 * Shows the store's notices as a column of labels in the window's bottom right corner. A change of
 * the store's toasts or of the application font runs rebuild(), which makes the labels anew and
 * ends in place(); a resized window, or a dialog that opens or goes, needs only place(). The list
 * keeps no copy of the notices and reads them from the store at each rebuild, so the store must
 * outlive it.
 */
#include "views/kit/notice_list.h"

#include "store/app_store.h"
#include "views/kit/elements.h"
#include "views/kit/modal_dialog.h"
#include "views/kit/theme.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QVBoxLayout>

namespace corvane::ui {

NoticeList::NoticeList(AppStore *store, QWidget *window) : QWidget(window), m_store(store)
{
    setObjectName(QStringLiteral("noticeList"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(m_layout, 0.5);
    connect(store, &AppStore::toastsChanged, this, &NoticeList::rebuild);
    window->installEventFilter(this);
    rebuild();
}

void NoticeList::rebuild()
{
    // takeAt() hands over the layout item but not its widget, which is a child of this list; both
    // need deleting, or old labels would stay on screen.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const Notice &notice : m_store->toasts()) {
        QLabel *label = makeLabel(notice.text, "notice", this);
        label->setObjectName(QStringLiteral("notice-%1").arg(notice.id));
        label->setProperty("kind", notice.kind);
        label->setWordWrap(true);
        // As wide as the text needs, up to 24 font heights: a wrapping label left to
        // itself would break a short notice after a few characters.
        label->ensurePolished();
        const QMargins padding = label->contentsMargins();
        const int textWidth = label->fontMetrics().horizontalAdvance(notice.text) + em(1.5) + padding.left()
                              + padding.right() + 2;
        // A text needing 146 pixels gets just that; one needing 900 with em(24) at 384 gets 384
        // and wraps.
        label->setFixedWidth(std::min(textWidth, em(24)));
        auto *shadow = new QGraphicsDropShadowEffect(label);
        shadow->setBlurRadius(em(1));
        shadow->setOffset(0, 2);
        shadow->setColor(color(Color::Shadow));
        label->setGraphicsEffect(shadow);
        m_layout->addWidget(label, 0, Qt::AlignRight);
        label->show(); // now, so the list is measured with it
    }
    setVisible(!m_store->toasts().empty());
    place();
    raise();
}

void NoticeList::place()
{
    if (!parentWidget())
        return;
    adjustSize();
    const int margin = em(1);
    const QSize size = sizeHint();
    QPoint bottomRight(parentWidget()->width() - margin, parentWidget()->height() - margin);
    // An error covering a dialog's 儲存 for six seconds would keep the user from it.
    if (const ModalDialog *dialog = ModalDialog::openIn(parentWidget())) {
        // A dialog without a visible footer gives an invalid rectangle, and the window's corner
        // stays the anchor.
        const QRect footer = dialog->footerRect();
        if (footer.isValid())
            bottomRight = QPoint(footer.right() - margin, footer.top() - margin);
    }
    // With the anchor at (984, 684) and a size of 300 by 80 the list starts at (684, 604). A stack
    // taller than the room above the anchor starts at 0 and reaches below it instead.
    setGeometry(bottomRight.x() - size.width(), std::max(0, bottomRight.y() - size.height()), size.width(),
                size.height());
}

bool NoticeList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    // The label widths were fixed from the old font, so moving the list would not be enough.
    if (watched == parentWidget() && event->type() == QEvent::ApplicationFontChange)
        rebuild();
    return QWidget::eventFilter(watched, event);
}

} // namespace corvane::ui
