#pragma once

#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>

#include <optional>

namespace corvane::ui {

struct WindowPlacement {
    QRect geometry;  // the window's inside, frame excluded
    QSize minimum;   // the usual minimum, or less where no screen has room for it
};

// Where the window opens. The remembered place when it, with its frame, lies within one
// of the screens' available areas; otherwise `preferred` (or the remembered size) on the
// screen it was on, else the first, cut to that screen's available area and centred.
// Never below `minimum` where the screen has room; where it has not, the minimum shrinks
// so 取消 and 儲存 stay on the screen.
WindowPlacement placeWindow(const std::optional<QRect> &remembered, const QList<QRect> &available,
                            QSize preferred, QSize minimum, QMargins frame);

} // namespace corvane::ui
