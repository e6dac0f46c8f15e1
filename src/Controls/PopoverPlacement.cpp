#include "Controls/PopoverPlacement.h"

#include <algorithm>

namespace PopoverPlacement {

QRect aboveOrBelow(const QSize& size, const QRect& anchor, const QRect& screen, int gap) {
    int x = anchor.x() + (anchor.width() - size.width()) / 2;
    if (!screen.isEmpty()) {
        x = std::clamp(x, screen.left(), std::max(screen.left(), screen.x() + screen.width() - size.width()));
    }
    const int above = anchor.top() - gap - size.height();
    const int below = anchor.y() + anchor.height() + gap;
    int y = above;
    if (!screen.isEmpty() && above < screen.top()) {
        const bool fitsBelow = below + size.height() <= screen.y() + screen.height();
        y = fitsBelow ? below : std::max(screen.top(), above);
    }
    return {QPoint(x, y), size};
}

} // namespace PopoverPlacement
