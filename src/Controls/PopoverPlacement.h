#pragma once

#include <QRect>
#include <QSize>

// Where a popover goes beside the rectangle it points at (all in global, y-down coordinates).
namespace PopoverPlacement {

// The gap between the anchor rectangle and the popover.
inline constexpr int kGap = 6;

// Above the anchor when it fits on the screen, else below it (else wherever it overlaps least);
// centred horizontally on the anchor and kept within the screen horizontally.
QRect aboveOrBelow(const QSize& size, const QRect& anchor, const QRect& screen, int gap = kGap);
// The same, trying below the anchor first: for an anchor at the top of a pane, whose popover would
// otherwise cover the pane above it.
QRect belowOrAbove(const QSize& size, const QRect& anchor, const QRect& screen, int gap = kGap);

} // namespace PopoverPlacement
