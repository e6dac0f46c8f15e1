/*
 * Computes the panel's top-left corner, settling the side first and then the height within the
 * frame.
 */
#include "Controls/ColorPanelPlacement.h"

namespace ColorPanelPlacement {

QPoint origin(const QRect& anchor, const QSize& panel, const std::optional<QRect>& visibleFrame) {
    // Built from x + width because QRect::right() is one pixel less.
    const int anchorRight = anchor.x() + anchor.width();
    const int anchorBottom = anchor.y() + anchor.height();
    int x = anchorRight + kGap;
    int y = (anchor.y() + anchorBottom) / 2 - panel.height() / 2;
    if (visibleFrame) {
        const int frameRight = visibleFrame->x() + visibleFrame->width();
        const int frameBottom = visibleFrame->y() + visibleFrame->height();
        if (x + panel.width() > frameRight) {
            x = anchor.x() - panel.width() - kGap;
        }
        if (y < visibleFrame->y()) {
            y = visibleFrame->y();
        }
        // Tested last, so it overrides the top limit: a panel 500 high in a frame from 0 to 400
        // gets y = -100.
        if (y + panel.height() > frameBottom) {
            y = frameBottom - panel.height();
        }
    }
    return {x, y};
}

} // namespace ColorPanelPlacement
