/*
 * Runs window placing in two ways. A table of fixed frames, screen areas and least sizes goes
 * through placeOnAreas, which works on plain rectangles. Then placeOnScreen moves a real widget,
 * with numbers taken from the first area the platform reports.
 */
#include "ui/kit/WindowPlacement.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace pelorin {
namespace {

TEST(WindowPlacementTest, AFrameComesWholeOntoTheScreenThatHoldsMostOfIt) {
    // Two screens side by side, the left one with a panel along its top.
    const QRect left(0, 32, 1024, 608);
    const QRect right(1024, 0, 1920, 1080);
    struct Case {
        const char* what;
        QRect frame;
        std::vector<QRect> areas;
        QSize minimum;
        QRect placed;
    };
    // The left area ends at x 1024 and y 640, so an 800 by 500 frame hanging over that corner goes
    // to 1024 - 800 = 224 and 640 - 500 = 140. Where the least height of 700 exceeds the area's
    // 608, the least height wins: the top stays at 32 and the bottom hangs over.
    const Case cases[] = {
        {"inside: stays", QRect(100, 100, 800, 500), {left, right}, QSize(), QRect(100, 100, 800, 500)},
        {"mostly off the bottom right: moved back, size kept", QRect(600, 400, 800, 500), {left},
         QSize(), QRect(224, 140, 800, 500)},
        {"larger than its screen: shrunk to it", QRect(-50, 0, 2086, 1400), {left}, QSize(),
         QRect(0, 32, 1024, 608)},
        {"never below the window's least size", QRect(10, 40, 2000, 900), {left}, QSize(800, 700),
         QRect(0, 32, 1024, 700)},
        {"above the panel: moved below it", QRect(50, 0, 600, 400), {left}, QSize(), QRect(50, 32, 600, 400)},
        {"across two screens: the one with the larger part", QRect(900, 100, 800, 500), {left, right}, QSize(),
         QRect(1024, 100, 800, 500)},
        {"on no screen: the nearest", QRect(5000, 3000, 800, 500), {left, right}, QSize(),
         QRect(2144, 580, 800, 500)},
        {"no screens: as it is", QRect(5000, 3000, 800, 500), {}, QSize(), QRect(5000, 3000, 800, 500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WindowPlacement::placeOnAreas(c.frame, c.areas, c.minimum), c.placed);
    }
}

TEST(WindowPlacementTest, AWindowIsMovedAndShrunkOntoTheScreen) {
    const std::vector<QRect> areas = WindowPlacement::availableAreas();
    ASSERT_FALSE(areas.empty());
    const QRect area = areas.front();
    QWidget window;
    window.setMinimumSize(200, 100);
    // Starts near the bottom right corner at twice the area's width, so the frame must be both
    // moved and shrunk to pass.
    WindowPlacement::placeOnScreen(window, QRect(area.right() - 50, area.bottom() - 50, area.width() * 2, 300));
    EXPECT_TRUE(area.contains(window.frameGeometry())) << area.width() << "x" << area.height();
    EXPECT_EQ(window.width(), area.width());
    EXPECT_EQ(window.height(), 300);
}

}  // namespace
}  // namespace pelorin
