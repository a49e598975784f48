/*
 * Chooses the rectangle a window opens with and the minimum size to give it, from the arguments
 * alone. A remembered rectangle that still fits, frame included, is returned unchanged; otherwise
 * a size is picked, cut to one screen and centred there.
 */
#include "views/kit/window_placement.h"

#include <algorithm>

namespace corvane::ui {

WindowPlacement placeWindow(const std::optional<QRect> &remembered, const QList<QRect> &available,
                            QSize preferred, QSize minimum, QMargins frame)
{
    if (available.isEmpty())
        return {QRect(QPoint(0, 0), remembered ? remembered->size() : preferred), minimum};
    if (remembered && remembered->isValid()) {
        const QRect framed = remembered->marginsAdded(frame);
        for (const QRect &screen : available) {
            if (screen.contains(framed) && remembered->width() >= minimum.width()
                && remembered->height() >= minimum.height())
                return {*remembered, minimum};
        }
    }
    QRect screen = available.first();
    QSize wanted = preferred;
    if (remembered && remembered->isValid()) {
        wanted = remembered->size();
        for (const QRect &candidate : available) {
            if (candidate.contains(remembered->center())) {
                screen = candidate;
                break;
            }
        }
    }
    const QRect room = screen.marginsRemoved(frame);
    // With a minimum of 900 and a room 800 wide, least is 800. As least is never larger than the
    // room, raising the size to it after the cut cannot make the window outgrow the screen again.
    const QSize least(std::min(minimum.width(), room.width()), std::min(minimum.height(), room.height()));
    const QSize size = wanted.boundedTo(room.size()).expandedTo(least);
    QRect geometry(QPoint(0, 0), size);
    geometry.moveCenter(room.center());
    // An odd leftover must not push the top, where the title bar is, off the screen.
    geometry.moveTopLeft(QPoint(std::max(geometry.left(), room.left()), std::max(geometry.top(), room.top())));
    return {geometry, least};
}

} // namespace corvane::ui
