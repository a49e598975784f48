#pragma once

#include "views/kit/elements.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;
class QHBoxLayout;
class QLabel;

namespace corvane::ui {

// A dialog drawn inside the window: a 30 % black backdrop over everything and a centred
// white panel. It belongs to the window of the screen that opened it and goes away
// with that screen. Only the "✕" and a press on the backdrop itself ask to close it
// (closeRequested); unless told otherwise that dismisses it. While it is open the
// keyboard focus stays inside the panel; when it goes, the focus returns to where it
// was.
class ModalDialog : public QWidget {
    Q_OBJECT
public:
    ModalDialog(QWidget *opener, const QString &title, bool wide = false);
    ~ModalDialog() override;

    QVBoxLayout *body() const { return m_body; }
    // Scrolls the body so that `last` shows whole where it can, without scrolling `first`
    // out at the top; both lie in the body.
    void revealInBody(QWidget *first, QWidget *last);
    QWidget *panel() const { return m_panel; }
    // Buttons added here sit in the footer row, aligned right.
    void addFooterWidget(QWidget *widget);
    // A line at the footer's left, beside the buttons (why one of them waits). Its room
    // is kept while it is hidden, so showing it moves nothing.
    void addFooterNote(QLabel *note);
    Button *addFooterButton(const QString &text, ButtonVariant variant, const char *objectName);
    // "取消": asks to close, like the cross.
    Button *addCancelButton(const QString &text = QStringLiteral("取消"));
    void setTitle(const QString &title);
    // The panel takes the whole window, grey, without the title row: for a screen of its
    // own above everything else (the print preview). Call before open().
    void coverWindow();
    // The panel's width in font heights (36, or 48 when wide); never wider than 95 % of
    // the window.
    void setWidthEm(double width) { m_widthEm = width; }
    // Whether a close request dismisses the dialog by itself (the default).
    void setDismissOnRequest(bool dismiss) { m_dismissOnRequest = dismiss; }

    // Shows the dialog over the whole window, keeping the notices above it, and gives
    // the first field the focus.
    void open();
    // Hides the dialog for good and deletes it later.
    void dismiss();
    void requestClose();

    // The open dialog of a window, if any.
    static ModalDialog *openIn(const QWidget *window);
    // The footer row with the buttons, in the window's coordinates; invalid without one.
    QRect footerRect() const;

signals:
    void closeRequested();
    void dismissed();

protected:
    // Where the focus goes when the dialog opens: by default the first field of the body.
    virtual QWidget *initialFocus() const;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void layoutPanel();
    void placeNotices();
    QList<QWidget *> focusChain() const;
    void keepFocusInside(QWidget *now);

    QPointer<QWidget> m_opener;
    QPointer<QWidget> m_previousFocus;
    QWidget *m_panel;
    QWidget *m_header;
    QLabel *m_title;
    QWidget *m_content;
    QVBoxLayout *m_body;
    ScrollRegion *m_scroll;
    QWidget *m_footer;
    QHBoxLayout *m_footerLayout;
    bool m_wide;
    bool m_cover = false;
    double m_widthEm = 0;
    bool m_dismissOnRequest = true;
    bool m_dismissed = false;
    QMetaObject::Connection m_focusWatch;
};

// Opens the dialog `make` builds unless `slot` already holds an open one; gives the
// dialog in the slot.
template <typename D, typename Make> D *openOnce(QPointer<D> &slot, Make make)
{
    if (slot)
        return slot;
    slot = make();
    slot->open();
    return slot;
}

} // namespace corvane::ui
