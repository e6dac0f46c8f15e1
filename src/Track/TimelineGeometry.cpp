#include "Track/TimelineGeometry.h"

#include <algorithm>
#include <cmath>

double TimelineGeometry::scrollRange() const {
    return std::max(0.0, contentWidth() - trackWidth());
}

double TimelineGeometry::contentX(double seconds) const {
    return duration > 0 ? contentWidth() * seconds / duration : 0;
}

double TimelineGeometry::timeForPosition(double x) const {
    const double width = contentWidth();
    if (duration <= 0 || trackWidth() <= 0 || width <= 0) {
        return 0;
    }
    const double seconds = std::min((scrollX + x - labelColumnWidth) / width * duration, duration);
    return seconds < 0 ? 0 : seconds;
}

double TimelineGeometry::scrollFraction() const {
    const double range = scrollRange();
    return range > 0 ? std::clamp(scrollX / range, 0.0, 1.0) : 0;
}

std::optional<int> TimelineGeometry::rowAt(double y, int rowCount) {
    if (rowCount <= 0) {
        return std::nullopt;
    }
    const auto row = static_cast<int>(std::floor((y - kRowMargin) / kRowPitch));
    if (row < 0 || row >= rowCount || y - rowTop(row) >= kRowHeight) {
        return std::nullopt;
    }
    return row;
}

double TimelineGeometry::dynamicMaxZoom(double trackWidth, double durationSeconds) {
    if (durationSeconds <= 0 || trackWidth <= 0) {
        return kBaselineMaxZoom;
    }
    return std::max(durationSeconds * kMaxZoomPixelsPerSecond / trackWidth, kBaselineMaxZoom);
}

double TimelineGeometry::pinchFactor(double magnification) {
    return magnification > 0 ? 1 + magnification : 1 / (1 - magnification);
}

double TimelineGeometry::zoomScrollFraction(double zoom, double anchorTime,
                                            std::optional<double> anchorViewX) const {
    const double track = trackWidth();
    if (zoom <= 1 || duration <= 0 || track <= 0) {
        return 0;
    }
    const double content = zoom * track;
    const double range = std::max(0.0, content - track);
    if (anchorViewX && range > 0) {
        const double position = std::clamp(*anchorViewX - labelColumnWidth, 0.0, track);
        return std::clamp(content * anchorTime / duration - position, 0.0, range) / range;
    }
    const double span = duration / zoom;
    const double latestStart = std::max(0.0, duration - span);
    const double start = std::min(anchorTime - 0.5 * span, latestStart);
    return latestStart > 0 ? std::max(0.0, start) / latestStart : 0;
}

std::optional<double> TimelineGeometry::autoScrollTarget(double currentTime) const {
    if (duration <= 0) {
        return std::nullopt;
    }
    const double x = contentX(currentTime);
    const double visible = std::max(0.0, trackWidth());
    if (x >= scrollX && x <= scrollX + visible) {
        return std::nullopt;
    }
    return std::max(0.0, std::min(x - kAutoScrollLead, std::max(0.0, contentWidth() - visible)));
}
