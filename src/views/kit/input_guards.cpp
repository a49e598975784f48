/*
 * Event filters and a focus helper that control where wheel turns, clicks and keyboard focus end
 * up. The wheel filter belongs to its field and the click filter to the completer's popup, so each
 * goes when that object does. setEnabledKeepingFocus() needs no filter: it remembers parked focus
 * in a dynamic property on the control, between the disabling call and the enabling one.
 */
#include "views/kit/input_guards.h"

#include <cmath>

#include <QAbstractScrollArea>
#include <QVariant>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

namespace corvane::ui {

namespace {

class WheelWithFocusOnly : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel || static_cast<QWidget *>(watched)->hasFocus())
            return false;
        // The region under the pointer that can scroll that way scrolls instead.
        auto *wheel = static_cast<QWheelEvent *>(event);
        const bool vertical = std::abs(wheel->angleDelta().y()) >= std::abs(wheel->angleDelta().x());
        for (QWidget *w = static_cast<QWidget *>(watched)->parentWidget(); w; w = w->parentWidget()) {
            auto *area = qobject_cast<QAbstractScrollArea *>(w);
            const QScrollBar *bar = area ? (vertical ? area->verticalScrollBar() : area->horizontalScrollBar()) : nullptr;
            // The nearest region with any scroll range takes the turn, even when it is already at
            // its end, so an outer region does not start moving instead.
            if (bar && bar->maximum() > bar->minimum()) {
                QApplication::sendEvent(area->viewport(), event);
                break;
            }
        }
        event->accept(); // and no further: the field under the pointer stays as it was
        return true;
    }
};

} // namespace

void takeWheelOnlyWithFocus(QWidget *field)
{
    // Only WheelFocus is lowered; a field with a narrower policy, such as ClickFocus, keeps it.
    if (field->focusPolicy() == Qt::WheelFocus)
        field->setFocusPolicy(Qt::StrongFocus);
    field->installEventFilter(new WheelWithFocusOnly(field));
}

namespace {

class PassOnClosingClick : public QObject {
public:
    PassOnClosingClick(QCompleter *completer) : QObject(completer->popup()), m_completer(completer) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonPress)
            return false;
        auto *press = static_cast<QMouseEvent *>(event);
        QWidget *popup = m_completer->popup();
        // The position is relative to the popup, so a press outside its rectangle is one meant for
        // something else. Presses on the list itself go on to Qt.
        if (popup->rect().contains(press->position().toPoint()) || !m_completer->widget())
            return false;
        const QPointF global = press->globalPosition();
        popup->hide();
        QWidget *window = m_completer->widget()->window();
        QWidget *target = window->childAt(window->mapFromGlobal(global.toPoint()));
        if (!target)
            return true;
        // A press sent by code does not move the focus as a real one does, so that is done here
        // first.
        if (target->focusPolicy() & Qt::ClickFocus)
            target->setFocus(Qt::MouseFocusReason);
        // The local position must be in the target's own coordinates: for a target whose corner is
        // at global (200, 100), a press at (215, 108) becomes (15, 8).
        QMouseEvent again(QEvent::MouseButtonPress, target->mapFromGlobal(global), global, press->button(),
                          press->buttons(), press->modifiers());
        QApplication::sendEvent(target, &again);
        return true;
    }

private:
    QCompleter *m_completer;
};

} // namespace

void passOnClicksThatCloseSuggestions(QCompleter *completer)
{
    completer->popup()->installEventFilter(new PassOnClosingClick(completer));
}

void setEnabledKeepingFocus(QWidget *control, bool enabled)
{
    static const char *const kParked = "_focusParkedOn";
    QWidget *window = control->window();
    // The window's focus widget, also while the window is not active: a file chooser just
    // closed gives the activation back later, and Qt would pass the focus on to the next
    // control (a 刪除) once this one is disabled.
    if (!enabled && (control->hasFocus() || window->focusWidget() == control)) {
        // This must come before setEnabled(false), which would already move the focus on.
        window->setFocus(Qt::OtherFocusReason);
        control->setProperty(kParked, true);
    }
    control->setEnabled(enabled);
    if (enabled && control->property(kParked).toBool()) {
        // Cleared even if the focus is not given back, so a later enabling cannot pull it here.
        control->setProperty(kParked, QVariant());
        QWidget *now = QApplication::focusWidget();
        // Focus on nothing or still on the window means nobody has chosen another place; any other
        // widget keeps it.
        if (!now || now == window)
            control->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace corvane::ui
