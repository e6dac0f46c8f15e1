#pragma once

#include <QRect>
#include <QSize>

// Where a popover goes beside the rectangle it points at (all in global, y-down coordinates).
namespace PopoverPlacement {

// The gap between the anchor rectangle and the popover.
inline constexpr int kGap = 6;

// Above the anchor when it fits on the screen, else below it (else wherever it overlaps least);
// centred horizontally on the anchor and kept within the screen horizontally, and within `region`
// when one is given (the pane of the anchor, so the card does not spread over a neighbouring pane).
QRect aboveOrBelow(const QSize& size, const QRect& anchor, const QRect& screen, int gap = kGap,
                   const QRect& region = {});

// The same with the sides the other way round: below the anchor when it fits on the screen, else
// above it (else wherever it overlaps least), centred on it and kept within the screen horizontally.
QRect belowOrAbove(const QSize& size, const QRect& anchor, const QRect& screen, int gap = kGap);

} // namespace PopoverPlacement
