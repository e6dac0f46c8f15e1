#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

// Where the colour panel goes beside the control it colours (global, y-down coordinates): 10 px to
// its right with their vertical centres level; to its left when it would leave the visible frame
// on the right; moved up or down into the visible frame (its bottom edge wins when the panel is
// taller than the frame). Without a visible frame only the first rule applies.
namespace ColorPanelPlacement {

inline constexpr int kGap = 10;

QPoint origin(const QRect& anchor, const QSize& panel, const std::optional<QRect>& visibleFrame);

} // namespace ColorPanelPlacement
