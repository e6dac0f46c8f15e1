#include "Controls/PopoverPlacement.h"

#include <algorithm>

namespace PopoverPlacement {

namespace {

int centredX(const QSize& size, const QRect& anchor, const QRect& screen) {
    const int x = anchor.x() + (anchor.width() - size.width()) / 2;
    if (screen.isEmpty()) {
        return x;
    }
    return std::clamp(x, screen.left(), std::max(screen.left(), screen.x() + screen.width() - size.width()));
}

} // namespace

QRect aboveOrBelow(const QSize& size, const QRect& anchor, const QRect& screen, int gap) {
    const int x = centredX(size, anchor, screen);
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
    const int x = centredX(size, anchor, screen);
    const int above = anchor.top() - gap - size.height();
    const int below = anchor.y() + anchor.height() + gap;
    const int screenBottom = screen.y() + screen.height();
    int y = below;
    if (!screen.isEmpty() && below + size.height() > screenBottom) {
        y = above >= screen.top() ? above : std::max(screen.top(), screenBottom - size.height());
    }
    return {QPoint(x, y), size};
}

} // namespace PopoverPlacement
