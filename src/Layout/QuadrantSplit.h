#pragma once

#include "Layout/LayoutDominance.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

// Where every piece of the four-pane window goes, in container coordinates (y grows downwards).
// `topLeft` is the player while the layout is track-dominant and the tag window otherwise.
struct QuadrantFrames {
    QRectF topLeft;
    QRectF topRight;
    QRectF track; // bottom left
    QRectF stack; // bottom right
    QRectF verticalDivider;
    QRectF horizontalDivider;
    QRectF handle; // the square at the crossing that drags both dividers
};

// The two split ratios of the four-pane layout and the dominance that follows the vertical one.
// Pure arithmetic: the widgets report drag movements, this turns them into ratios and frames.
// A window resize never touches the ratios; only drags clamp them.
class QuadrantSplit {
public:
    static constexpr double kDividerThickness = 3.0;
    static constexpr double kMinQuadrantWidth = 175.0;
    static constexpr double kMinQuadrantHeight = 100.0;
    static constexpr double kHandleSize = 32.0;
    static constexpr double kDominanceHysteresisMargin = 0.02;

    // Fraction of the container width from the leading edge to the vertical divider's centre line.
    double verticalSplitRatio = 0.5;
    // Fraction of the available height (container height minus the title-bar offset) from its top
    // down to the horizontal divider's centre line.
    double horizontalSplitRatio = 0.5;
    LayoutDominance dominance = LayoutDominance::trackDominant;

    // The larger of 175 / width and 0.1; the maximum is 1 minus it. Under 350 points the minimum
    // exceeds the maximum and the minimum wins.
    static double minVerticalRatio(double containerWidth);

    // Each drag returns true when the dominance changed (the top panes swap columns). Movements are
    // in points since the previous drag event; `deltaDown` grows downwards, so moving the horizontal
    // divider down makes the top row taller. Zero or negative extents leave the ratios alone.
    bool dragVertical(double deltaX, QSizeF container);
    bool dragHorizontal(double deltaDown, QSizeF container, double titleBarOffset);
    bool dragCenter(QPointF delta, QSizeF container, double titleBarOffset);

    // Flips the dominance past the 0.48 / 0.52 thresholds (strict); true when it changed.
    bool evaluateDominance();

    QuadrantFrames frames(QSizeF container, double titleBarOffset) const;

private:
    void moveVertical(double deltaX, double width);
    void moveHorizontal(double deltaDown, double availableHeight);
};
