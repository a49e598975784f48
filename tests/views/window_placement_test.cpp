/*
 * Checks placeWindow() against a table of remembered places and screens, with no real window
 * involved. Each row gives the expected geometry and minimum size, and a second check demands that
 * one screen holds the window together with its frame.
 */
#include "views/kit/window_placement.h"

#include <gtest/gtest.h>

using namespace corvane::ui;

namespace {

const QSize kPreferred(1280, 820);
const QSize kMinimum(960, 640);
// Left, top, right, bottom: the geometry excludes the frame, so a window needs 16 more pixels
// across and 40 more down.
const QMargins kFrame(8, 32, 8, 8);

} // namespace

TEST(WindowPlacement, OpensWhereItFitsAndNeverPastTheScreen)
{
    struct Row {
        const char *what;
        std::optional<QRect> remembered;
        QList<QRect> screens;
        QRect geometry;
        QSize minimum;
    };
    const QRect fullHd(0, 0, 1920, 1040);
    // 1366 × 768 at 150 % and 125 %, less a taskbar.
    const QRect laptop150(0, 0, 911, 480);
    const QRect laptop125(0, 0, 1093, 582);
    // Centring counts the frame: (1920 - 1296) / 2 + 8 = 320 and (1040 - 860) / 2 + 32 = 122. A
    // place that does not fit, or is below the minimum, is centred instead of shifted. On a small
    // screen the size shrinks to 911 - 16 = 895 by 480 - 40 = 440, and the minimum shrinks only
    // where it would not fit.
    const Row rows[] = {
        {"first run on a large screen", std::nullopt, {fullHd}, QRect(320, 122, 1280, 820), kMinimum},
        {"the remembered place fits", QRect(100, 60, 1400, 900), {fullHd}, QRect(100, 60, 1400, 900), kMinimum},
        {"on the second screen", QRect(2100, 100, 1000, 700), {fullHd, QRect(1920, 0, 1280, 984)},
         QRect(2100, 100, 1000, 700), kMinimum},
        {"the second screen is gone", QRect(2100, 100, 1000, 700), {fullHd}, QRect(460, 182, 1000, 700), kMinimum},
        {"half off the left edge", QRect(-600, 40, 1280, 820), {fullHd}, QRect(320, 122, 1280, 820), kMinimum},
        {"remembered below the minimum", QRect(10, 40, 500, 300), {fullHd}, QRect(480, 212, 960, 640), kMinimum},
        {"1366 × 768 at 150 %", std::nullopt, {laptop150}, QRect(8, 32, 895, 440), QSize(895, 440)},
        {"1366 × 768 at 125 %", std::nullopt, {laptop125}, QRect(8, 32, 1077, 542), QSize(960, 542)},
        {"remembered from a larger screen", QRect(0, 0, 1800, 1000), {laptop125}, QRect(8, 32, 1077, 542),
         QSize(960, 542)},
        {"no screens known", std::nullopt, {}, QRect(0, 0, 1280, 820), kMinimum},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        const WindowPlacement place = placeWindow(r.remembered, r.screens, kPreferred, kMinimum, kFrame);
        EXPECT_EQ(place.geometry, r.geometry);
        EXPECT_EQ(place.minimum, r.minimum);
        if (r.screens.isEmpty())
            continue;
        // A single screen must hold it all; lying across two does not count.
        bool onAScreen = false;
        for (const QRect &screen : r.screens)
            onAScreen = onAScreen || screen.contains(place.geometry.marginsAdded(kFrame));
        EXPECT_TRUE(onAScreen) << "the window and its frame leave the screen";
    }
}
