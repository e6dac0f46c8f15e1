#include "Controls/PopoverPlacement.h"

#include <gtest/gtest.h>

TEST(PopoverPlacement, AboveWhenItFitsElseBelowAndInsideTheScreenAndItsPane) {
    const QRect screen(0, 0, 1000, 800);
    const QRect pane(500, 300, 500, 500); // the anchor's pane, at the right of the screen
    const QSize size(340, 100);
    struct Case {
        const char* name;
        QRect anchor;
        QRect region;
        QPoint origin;
    };
    const Case cases[] = {
        {"room above", QRect(400, 400, 100, 20), {}, QPoint(280, 400 - 6 - 100)},
        {"no room above", QRect(400, 50, 100, 20), {}, QPoint(280, 50 + 20 + 6)},
        {"near the left edge", QRect(10, 400, 20, 20), {}, QPoint(0, 294)},
        {"near the right edge", QRect(980, 400, 20, 20), {}, QPoint(1000 - 340, 294)},
        // A menu button at the pane's leading edge: the card starts at the pane's edge instead of
        // spreading over the pane beside it.
        {"at the pane's leading edge", QRect(510, 310, 80, 20), pane, QPoint(500, 204)},
        {"inside the pane", QRect(700, 400, 100, 20), pane, QPoint(580, 294)},
        {"at the pane's trailing edge", QRect(960, 400, 40, 20), pane, QPoint(660, 294)},
        // A pane narrower than the card: the card starts at the pane's edge.
        {"a narrow pane", QRect(610, 400, 40, 20), QRect(600, 300, 200, 500), QPoint(600, 294)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PopoverPlacement::aboveOrBelow(size, c.anchor, screen, PopoverPlacement::kGap, c.region)
                      .topLeft(),
                  c.origin)
            << c.name;
    }
    // No room either way: as high as the screen allows.
    EXPECT_EQ(PopoverPlacement::aboveOrBelow({100, 790}, QRect(0, 20, 10, 10), screen).top(), 0);
    // The screen wins over a pane that reaches past it.
    EXPECT_EQ(PopoverPlacement::aboveOrBelow(size, QRect(900, 400, 20, 20), screen, PopoverPlacement::kGap,
                                             QRect(800, 300, 400, 400))
                  .left(),
              1000 - 340);
}

// The drawing options open below the drawing when the screen has room, else above it, and never past
// a side of the screen (a drawing at the player's left edge on a 1280 × 720 screen).
TEST(PopoverPlacement, BelowWhenItFitsElseAboveAndInsideTheScreen) {
    const QRect screen(0, 0, 1280, 720);
    const QSize size(300, 150);
    const struct {
        const char* name;
        QRect anchor;
        QPoint origin;
    } cases[] = {
        {"room below", QRect(400, 200, 100, 40), QPoint(300, 240)},
        {"no room below", QRect(400, 600, 100, 40), QPoint(300, 450)},
        {"at the screen's left edge", QRect(0, 200, 60, 40), QPoint(0, 240)},
        {"at the screen's right edge", QRect(1240, 200, 40, 40), QPoint(980, 240)},
        {"no room either way: inside the screen", QRect(400, 100, 100, 560), QPoint(300, 570)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PopoverPlacement::belowOrAbove(size, c.anchor, screen, 0).topLeft(), c.origin) << c.name;
    }
}
