/*
 * Turns drag movements into clamped ratios, and ratios into divider and pane rectangles. The
 * public drags check the extents first, because the move helpers divide by them. A vertical
 * movement is followed by evaluateDominance(), whose result tells the caller to swap the top
 * panes. frames() changes nothing, so a resize needs only another call to it.
 */
#include "Layout/QuadrantSplit.h"

#include <algorithm>

double QuadrantSplit::minVerticalRatio(double containerWidth) {
    // A width of 1000 gives 0.175; from 1750 upwards the floor of 0.1 takes over.
    return std::max(kMinQuadrantWidth / containerWidth, 0.1);
}

void QuadrantSplit::moveVertical(double deltaX, double width) {
    const double minimum = minVerticalRatio(width);
    // The upper limit first, then the lower one, so the minimum wins when the two cross.
    const double ratio = std::min(verticalSplitRatio + deltaX / width, 1.0 - minimum);
    // At a width of 300 the minimum is about 0.583 and the upper limit about 0.417, so the result
    // is 0.583.
    verticalSplitRatio = std::max(ratio, minimum);
}

void QuadrantSplit::moveHorizontal(double deltaDown, double availableHeight) {
    const double rowFraction = kMinQuadrantHeight / availableHeight;
    const double minimum = std::max(rowFraction, 0.1);
    // A height of 500 allows 0.2 to 0.8, and 1000 or more allows 0.1 to 0.9. Below 200 the limits
    // cross and the minimum wins here too.
    const double maximum = rowFraction <= 0.1 ? 0.9 : 1.0 - rowFraction;
    const double ratio = std::min(horizontalSplitRatio + deltaDown / availableHeight, maximum);
    horizontalSplitRatio = std::max(ratio, minimum);
}

bool QuadrantSplit::dragVertical(double deltaX, QSizeF container) {
    if (container.width() <= 0) {
        return false;
    }
    moveVertical(deltaX, container.width());
    return evaluateDominance();
}

bool QuadrantSplit::dragHorizontal(double deltaDown, QSizeF container, double titleBarOffset) {
    const double available = container.height() - titleBarOffset;
    if (available > 0) {
        moveHorizontal(deltaDown, available);
    }
    // The row ratio plays no part in the dominance, so this drag never reports a change.
    return false;
}

bool QuadrantSplit::dragCenter(QPointF delta, QSizeF container, double titleBarOffset) {
    const double available = container.height() - titleBarOffset;
    // Both extents are checked before either ratio moves, so a drag changes both axes or neither.
    if (container.width() <= 0 || available <= 0) {
        return false;
    }
    moveVertical(delta.x(), container.width());
    moveHorizontal(delta.y(), available);
    return evaluateDominance();
}

bool QuadrantSplit::evaluateDominance() {
    // Between 0.48 and 0.52 the current dominance holds, which stops small movements around the
    // middle from swapping the panes back and forth. After a flip at 0.47, the ratio must pass
    // 0.52 to flip back.
    const double ratio = verticalSplitRatio;
    if (dominance == LayoutDominance::stackDominant && ratio > 0.5 + kDominanceHysteresisMargin) {
        dominance = LayoutDominance::trackDominant;
        return true;
    }
    if (dominance == LayoutDominance::trackDominant && ratio < 0.5 - kDominanceHysteresisMargin) {
        dominance = LayoutDominance::stackDominant;
        return true;
    }
    return false;
}

QuadrantFrames QuadrantSplit::frames(QSizeF container, double titleBarOffset) const {
    const double width = container.width();
    const double height = container.height();
    const double top = titleBarOffset;
    const double half = kDividerThickness * 0.5;

    QuadrantFrames f;
    f.verticalDivider =
        QRectF(width * verticalSplitRatio - half, top, kDividerThickness, std::max(height - top, 0.0));
    f.horizontalDivider =
        QRectF(0, top + (height - top) * horizontalSplitRatio - half, width, kDividerThickness);

    // Panes never get a negative extent, nor grow wider than the container.
    const auto pane = [width](double left, double paneTop, double right, double bottom) {
        return QRectF(left, paneTop, std::clamp(right - left, 0.0, std::max(width, 0.0)),
                      std::max(bottom - paneTop, 0.0));
    };
    // The panes take their edges from the divider rectangles. At a width of 1000 and a ratio of
    // 0.5 the left column ends at 498.5 and the right one starts at 501.5.
    const double columnEnd = f.verticalDivider.left();
    const double columnStart = f.verticalDivider.right();
    const double rowEnd = f.horizontalDivider.top();
    const double rowStart = f.horizontalDivider.bottom();
    f.topLeft = pane(0, top, columnEnd, rowEnd);
    f.topRight = pane(columnStart, top, width, rowEnd);
    f.track = pane(0, rowStart, columnEnd, height);
    f.stack = pane(columnStart, rowStart, width, height);
    f.handle = QRectF(0, 0, kHandleSize, kHandleSize);
    f.handle.moveCenter(QPointF(f.verticalDivider.center().x(), f.horizontalDivider.center().y()));
    return f;
}
