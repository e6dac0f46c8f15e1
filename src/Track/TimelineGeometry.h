#pragma once

#include <optional>

// The shared geometry of the multi-row timeline, in logical pixels with y growing downwards: a
// 30-pixel ruler across the top, the frozen label column on the left, and right of it the rows,
// 24 pixels each, whose content is the track width times the zoom level wide. The whole timeline
// always spans the content width. Value type, pure arithmetic.
struct TimelineGeometry {
    static constexpr double kRulerHeight = 30;
    static constexpr double kRowHeight = 24;
    static constexpr double kRowMargin = 0;
    static constexpr double kRowPitch = kRowHeight + kRowMargin;
    static constexpr double kBaselineMaxZoom = 20;
    static constexpr double kMaxZoomPixelsPerSecond = 10;
    static constexpr double kAutoScrollLead =
        20; // the playhead's distance from the left edge after a page scroll

    double viewWidth = 0;
    double labelColumnWidth = 120;
    double zoomLevel = 1;
    double duration = 0; // timeline seconds
    double scrollX = 0;  // the horizontal scroll position of the rows, in content pixels

    double trackWidth() const { return viewWidth - labelColumnWidth; }
    double contentWidth() const { return trackWidth() * zoomLevel; }
    double scrollRange() const;
    double contentX(double seconds) const;
    double viewX(double seconds) const { return labelColumnWidth + contentX(seconds) - scrollX; }
    // Seconds under a view x, within 0…duration; 0 without a duration or room.
    double timeForPosition(double viewX) const;
    // The scroll position as a fraction of the scroll range (0 when there is none).
    double scrollFraction() const;

    static double rowTop(int row) { return kRowMargin + row * kRowPitch; }
    static double contentHeight(int rowCount) { return rowCount > 0 ? kRowMargin + rowCount * kRowPitch : 0; }
    // The row whose band holds a content y; none above, below or in a margin.
    static std::optional<int> rowAt(double y, int rowCount);

    // The zoom ceiling: one second spans 10 pixels, never less than 20.
    static double dynamicMaxZoom(double trackWidth, double durationSeconds);
    // A pinch's magnification increment as a zoom factor: 1 + m outward, 1 / (1 − m) inward.
    static double pinchFactor(double magnification);
    // The scroll fraction after zooming to `zoom`: `anchorTime` stays under `anchorViewX` when one is
    // given, else it is centred; 0 at zoom 1 or without duration or room.
    double zoomScrollFraction(double zoom, double anchorTime, std::optional<double> anchorViewX) const;
    // Where to scroll so a playhead that has left the visible rows sits 20 pixels from their left
    // edge; none while it is visible or without a duration.
    std::optional<double> autoScrollTarget(double currentTime) const;
};
