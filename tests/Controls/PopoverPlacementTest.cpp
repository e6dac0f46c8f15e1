#include "Controls/PopoverPlacement.h"

#include <gtest/gtest.h>

TEST(PopoverPlacement, ThePreferredSideWhenItFitsElseTheOtherAndInsideTheScreen) {
    const QRect screen(0, 0, 1000, 800);
    const QSize size(340, 100);
    struct Case {
        const char* name;
        QRect anchor;
        QPoint aboveFirst;
        QPoint belowFirst;
    };
    const Case cases[] = {
        {"room both ways", QRect(400, 400, 100, 20), QPoint(280, 400 - 6 - 100), QPoint(280, 400 + 20 + 6)},
        {"no room above", QRect(400, 50, 100, 20), QPoint(280, 50 + 20 + 6), QPoint(280, 76)},
        {"no room below", QRect(400, 740, 100, 20), QPoint(280, 634), QPoint(280, 740 - 6 - 100)},
        {"near the left edge", QRect(10, 400, 20, 20), QPoint(0, 294), QPoint(0, 426)},
        {"near the right edge", QRect(980, 400, 20, 20), QPoint(1000 - 340, 294), QPoint(1000 - 340, 426)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PopoverPlacement::aboveOrBelow(size, c.anchor, screen).topLeft(), c.aboveFirst) << c.name;
        EXPECT_EQ(PopoverPlacement::belowOrAbove(size, c.anchor, screen).topLeft(), c.belowFirst) << c.name;
    }
    // No room either way: as near the preferred side as the screen allows.
    EXPECT_EQ(PopoverPlacement::aboveOrBelow({100, 790}, QRect(0, 20, 10, 10), screen).top(), 0);
    EXPECT_EQ(PopoverPlacement::belowOrAbove({100, 790}, QRect(0, 20, 10, 10), screen).bottom(), 799);
}
