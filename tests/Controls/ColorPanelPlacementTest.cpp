/*
 * Checks the top-left corner chosen for a colour panel: beside its anchor, level with the anchor's
 * centre, and shifted to stay in the visible frame when one is given.
 */
#include "Controls/ColorPanelPlacement.h"

#include <gtest/gtest.h>

TEST(ColorPanelPlacement, BesideTheAnchorAndInsideTheVisibleFrame) {
    const QRect frame(0, 25, 1440, 850); // below a 25 px menu bar
    const QSize panel(220, 400);
    struct Case {
        const char* name;
        QRect anchor;
        std::optional<QRect> frame;
        QPoint origin;
    };
    // In the first case the anchor ends at x = 140 and a 10 px gap gives 150; its centre is y =
    // 410, less half of 400. At x = 1300 the right side would need 1350 + 220 = 1570, past 1440,
    // so the panel goes left.
    const Case cases[] = {
        {"to the right, centres level", QRect(100, 400, 40, 20), frame, QPoint(150, 410 - 200)},
        {"near the right edge: to the left", QRect(1300, 400, 40, 20), frame, QPoint(1300 - 220 - 10, 210)},
        {"near the top: moved down", QRect(100, 30, 40, 20), frame, QPoint(150, 25)},
        {"near the bottom: moved up", QRect(100, 860, 40, 10), frame, QPoint(150, 875 - 400)},
        {"no screen: only beside it", QRect(1300, 0, 40, 20), std::nullopt, QPoint(1350, 10 - 200)},
        {"taller than the frame: bottom edge wins", QRect(100, 400, 40, 20), QRect(0, 0, 800, 300),
         QPoint(150, 300 - 400)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ColorPanelPlacement::origin(c.anchor, panel, c.frame), c.origin) << c.name;
    }
}
