/*
 * Computes a popover's rectangle from its size, its anchor and the screen. Both functions take x
 * from centredX, then try their preferred side and turn to the other when the first crosses the
 * screen's edge. An empty screen rectangle switches these limits off.
 */
#include "Controls/PopoverPlacement.h"

#include <algorithm>

namespace PopoverPlacement {

namespace {

// Centred on the anchor, then moved into `region` and into the screen (the screen wins where the two
// disagree).
int centredX(const QSize& size, const QRect& anchor, const QRect& screen, const QRect& region) {
    int x = anchor.x() + (anchor.width() - size.width()) / 2;
    const auto keepIn = [&x, &size](const QRect& bounds) {
        if (!bounds.isEmpty()) {
            // std::clamp needs low <= high, so for a popover wider than the bounds the upper limit
            // is raised to the left edge, where the popover then starts.
            x = std::clamp(x, bounds.left(),
                           std::max(bounds.left(), bounds.x() + bounds.width() - size.width()));
        }
    };
    keepIn(region);
    keepIn(screen);
    return x;
}

} // namespace

QRect aboveOrBelow(const QSize& size, const QRect& anchor, const QRect& screen, int gap,
                   const QRect& region) {
    const int x = centredX(size, anchor, screen, region);
    const int above = anchor.top() - gap - size.height();
    const int below = anchor.y() + anchor.height() + gap;
    int y = above;
    if (!screen.isEmpty() && above < screen.top()) {
        const bool fitsBelow = below + size.height() <= screen.y() + screen.height();
        y = fitsBelow ? below : std::max(screen.top(), above);
    }
    return {QPoint(x, y), size};
}

QRect belowOrAbove(const QSize& size, const QRect& anchor, const QRect& screen, int gap) {
    const int x = centredX(size, anchor, screen, {});
    const int above = anchor.top() - gap - size.height();
    const int below = anchor.y() + anchor.height() + gap;
    int y = below;
    if (!screen.isEmpty() && below + size.height() > screen.y() + screen.height()) {
        const bool fitsAbove = above >= screen.top();
        // When neither side fits, the popover rests on the screen's bottom edge: 500 high on a
        // screen from 0 to 600 gives y = 100. One taller than the screen starts at its top.
        y = fitsAbove ? above : std::max(screen.top(), screen.y() + screen.height() - size.height());
    }
    return {QPoint(x, y), size};
}

} // namespace PopoverPlacement
