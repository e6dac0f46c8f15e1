#include "Controls/PopoverPlacement.h"

#include <gtest/gtest.h>

TEST(PopoverPlacement, AboveWhenItFitsElseBelowAndInsideTheScreen) {
    const QRect screen(0, 0, 1000, 800);
    const QSize size(340, 100);
    struct Case {
        const char* name;
        QRect anchor;
        QPoint origin;
    };
    const Case cases[] = {
        {"room above", QRect(400, 400, 100, 20), QPoint(280, 400 - 6 - 100)},
        {"no room above", QRect(400, 50, 100, 20), QPoint(280, 50 + 20 + 6)},
        {"near the left edge", QRect(10, 400, 20, 20), QPoint(0, 294)},
        {"near the right edge", QRect(980, 400, 20, 20), QPoint(1000 - 340, 294)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PopoverPlacement::aboveOrBelow(size, c.anchor, screen).topLeft(), c.origin) << c.name;
    }
    // No room either way: as high as the screen allows.
    EXPECT_EQ(PopoverPlacement::aboveOrBelow({100, 790}, QRect(0, 20, 10, 10), screen).top(), 0);
}
