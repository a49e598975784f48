/*
 * Keeps the mouse wheel and the disabling of controls from disturbing what the user is doing. An
 * event filter on a field sends wheel turns to a scrollable ancestor until the field has focus. A
 * separate helper parks focus on the window while a control is disabled and gives it back later.
 */
#include "views/shell/input_guards.h"

#include <cmath>

#include <QAbstractScrollArea>
#include <QVariant>
#include <QApplication>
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
        // Returning false lets a focused field handle the wheel itself. The cast relies on the
        // filter being installed on widgets only.
        if (event->type() != QEvent::Wheel || static_cast<QWidget *>(watched)->hasFocus())
            return false;
        // The region under the pointer that can scroll that way scrolls instead.
        auto *wheel = static_cast<QWheelEvent *>(event);
        // The larger movement picks the axis, and a tie counts as vertical.
        const bool vertical = std::abs(wheel->angleDelta().y()) >= std::abs(wheel->angleDelta().x());
        for (QWidget *w = static_cast<QWidget *>(watched)->parentWidget(); w; w = w->parentWidget()) {
            auto *area = qobject_cast<QAbstractScrollArea *>(w);
            const QScrollBar *bar = area ? (vertical ? area->verticalScrollBar() : area->horizontalScrollBar()) : nullptr;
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
    // With WheelFocus the wheel itself would focus the field, and the filter would then let it
    // through.
    if (field->focusPolicy() == Qt::WheelFocus)
        field->setFocusPolicy(Qt::StrongFocus);
    // The field owns its filter, so both are destroyed together.
    field->installEventFilter(new WheelWithFocusOnly(field));
}

void setEnabledKeepingFocus(QWidget *control, bool enabled)
{
    static const char *const kParked = "_focusParkedOn";
    QWidget *window = control->window();
    if (!enabled && control->hasFocus()) {
        // Must happen before disabling, because Qt moves focus on from a focused widget that gets
        // disabled.
        window->setFocus(Qt::OtherFocusReason);
        control->setProperty(kParked, true);
    }
    control->setEnabled(enabled);
    if (enabled && control->property(kParked).toBool()) {
        control->setProperty(kParked, QVariant());
        QWidget *now = QApplication::focusWidget();
        // If the user has focused something else meanwhile, focus stays there.
        if (!now || now == window)
            control->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace corvane::ui
