#include "Stack/StackClipLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace StackClipLayout {

namespace {

// The fullest row may fill this share of the base width at the minimum box width.
constexpr double clipLayoutFullRowShare = 0.85;
// A zoom floor at or above this is dropped: the per-box minimum width takes over instead.
constexpr double clipLayoutFloorThreshold = 0.85;
// Items shorter than this do not set a zoom floor.
constexpr double clipLayoutShortestCounted = 0.001;
// The first clip's share of the visible width at zoom 1.
constexpr double clipLayoutFirstClipShare = 0.15;
// The content must shrink below this share of the virtual span to clear it.
constexpr double clipLayoutShrinkShare = 0.25;

double clipLayoutZoomFloor(const Stack& stack, double span, double baseWidth, double minimumClipPixels) {
    if (stack.rows.empty()) {
        return minimumZoom;
    }
    double shortest = std::numeric_limits<double>::max();
    for (const StackRow& row : stack.rows) {
        for (const StackItem& item : row.items) {
            shortest = std::min(shortest, itemDuration(item));
        }
    }
    if (shortest < clipLayoutShortestCounted) {
        return minimumZoom;
    }
    const double floor = (span * minimumClipPixels) / (baseWidth * shortest);
    if (!(floor < clipLayoutFloorThreshold)) {
        return minimumZoom;
    }
    return std::max(floor, minimumZoom);
}

} // namespace

double itemDuration(const StackItem& item) {
    return item.content.runningTime();
}

double contentDuration(const Stack& stack) {
    double longest = 0;
    for (const StackRow& row : stack.rows) {
        double sum = 0;
        for (const StackItem& item : row.items) {
            sum += itemDuration(item);
        }
        longest = std::max(longest, sum);
    }
    return longest;
}

double totalDuration(const Stack& stack) {
    double total = 0;
    for (const StackRow& row : stack.rows) {
        for (const StackItem& item : row.items) {
            total += itemDuration(item);
        }
    }
    return total;
}

double timelineSpan(double virtualDuration, double contentDuration) {
    return virtualDuration > 0 ? std::max(virtualDuration, contentDuration) : contentDuration;
}

double effectiveMinimumClipPixels(const Stack& stack, double baseWidth) {
    if (baseWidth <= 0) {
        return preferredMinimumClipPixels;
    }
    size_t fullest = 0;
    for (const StackRow& row : stack.rows) {
        fullest = std::max(fullest, row.items.size());
    }
    if (fullest == 0) {
        return preferredMinimumClipPixels;
    }
    const double fitting = std::floor(baseWidth * clipLayoutFullRowShare / double(fullest) - clipSpacing);
    return std::clamp(fitting, absoluteMinimumClipPixels, preferredMinimumClipPixels);
}

Scale scale(const Stack& stack, double visibleWidth, double zoomLevel, double span) {
    Scale result;
    result.baseWidth = std::max(visibleWidth, minimumBaseWidth);
    result.minimumClipPixels = effectiveMinimumClipPixels(stack, result.baseWidth);
    const double floor = clipLayoutZoomFloor(stack, span, result.baseWidth, result.minimumClipPixels);
    result.effectiveZoom = std::max(zoomLevel, floor);
    result.contentWidth = result.baseWidth * result.effectiveZoom;
    result.pixelsPerSecond = span > 0 ? result.contentWidth / span : 0;
    return result;
}

std::vector<Box> placeRow(const StackRow& row, double pixelsPerSecond, double minimumClipPixels,
                          const DragState& drag) {
    std::vector<Box> boxes;
    boxes.reserve(row.items.size());
    const bool gapInRow = drag.targetRowId && *drag.targetRowId == row.id && drag.gapWidth > 0;
    double x = 0;
    double t = 0;
    qint64 position = 0;
    for (const StackItem& item : row.items) {
        if (drag.movedItemId && *drag.movedItemId == item.id) {
            continue;
        }
        const double duration = itemDuration(item);
        x = std::max(x, pixelsPerSecond * t);
        const double gap = gapInRow && position == drag.targetIndex ? drag.gapWidth : 0;
        const double origin = x + clipSpacing + gap;
        const double width = std::max(pixelsPerSecond * duration, minimumClipPixels);
        boxes.push_back({item.id, origin, width});
        t += duration;
        x = origin + width;
        ++position;
    }
    return boxes;
}

VirtualSpanUpdate updateVirtualSpan(const Stack& stack, double virtualDuration, double lastContentDuration) {
    VirtualSpanUpdate update{virtualDuration, false};
    const double content = contentDuration(stack);
    if (update.virtualDuration > 0 && content < lastContentDuration &&
        content < update.virtualDuration * clipLayoutShrinkShare) {
        update.virtualDuration = 0;
        update.resetZoom = true;
    }
    if (update.virtualDuration == 0 && !stack.rows.empty() && !stack.rows.front().items.empty()) {
        const double first = itemDuration(stack.rows.front().items.front());
        if (first > 0) {
            update.virtualDuration = first / clipLayoutFirstClipShare;
        }
    }
    return update;
}

std::optional<PinchStep> pinchStep(const PinchInput& input) {
    if (!(input.span > 0)) {
        return std::nullopt;
    }
    const double m = input.magnification;
    const double factor = m > 0 ? 1 + m : 1 / (1 - m);
    const double oldZoom = std::max(input.zoomLevel, input.minZoom);
    const double newZoom = std::clamp(factor * oldZoom, input.minZoom, input.maxZoom);
    if (newZoom == oldZoom) {
        return std::nullopt;
    }
    PinchStep step;
    step.zoomLevel = newZoom;
    if (input.visibleWidth <= 0) {
        return step;
    }
    const double fittedWidth = std::max(input.visibleWidth, minimumBaseWidth);
    const double anchor = std::clamp(input.pointerX, 0.0, input.visibleWidth);
    const double timeUnderPointer = (input.scrollX + anchor) / (oldZoom * fittedWidth / input.span);
    const double newContentWidth = newZoom * fittedWidth;
    const double largestScroll = std::max(newContentWidth - input.visibleWidth, 0.0);
    step.anchored = true;
    step.scrollX = std::clamp(newContentWidth / input.span * timeUnderPointer - anchor, 0.0, largestScroll);
    step.scrollFraction = largestScroll > 0 ? step.scrollX / largestScroll : 0;
    return step;
}

bool canPatchRows(const std::vector<QUuid>& shownRowIds, const Stack& stack) {
    if (shownRowIds.empty() || shownRowIds.size() != stack.rows.size() || stack.isEmpty()) {
        return false;
    }
    for (size_t i = 0; i < shownRowIds.size(); ++i) {
        if (shownRowIds[i] != stack.rows[i].id) {
            return false;
        }
    }
    return true;
}

} // namespace StackClipLayout
