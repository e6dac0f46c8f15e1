#pragma once

#include "Stack/StackTypes.h"

#include <QUuid>

#include <optional>
#include <vector>

// The arithmetic of the stack editor's time scale, without views. Boxes stand at their time
// position in the row, but a box is never narrower than a minimum width and never overlaps its
// predecessor, so short items push later ones to the right (the scale bends). Pure.
namespace StackClipLayout {

// Points before every box, and the box's inset from its row's top.
inline constexpr double clipSpacing = 2;
inline constexpr double clipTopInset = 2;
inline constexpr double clipHeight = 20;
inline constexpr double preferredMinimumClipPixels = 4;
inline constexpr double absoluteMinimumClipPixels = 1;
// The narrowest width the scale is computed for.
inline constexpr double minimumBaseWidth = 100;
// The lowest zoom, and the points right of the last box in the document width.
inline constexpr double minimumZoom = 0.1;
inline constexpr double trailingMargin = 20;

// trimEnd - trimStart of a clip, displayDuration of a stop frame.
double itemDuration(const StackItem& item);
// The longest row (rows play side by side), 0 without rows.
double contentDuration(const Stack& stack);
// The sum over every item of every row.
double totalDuration(const Stack& stack);
// The span the timeline shows: the content, or the virtual span while that is longer.
double timelineSpan(double virtualDuration, double contentDuration);

// The widest minimum box width (1…4 points) with which the fullest row still fits into 85 % of
// `baseWidth`.
double effectiveMinimumClipPixels(const Stack& stack, double baseWidth);

struct Scale {
    double baseWidth = minimumBaseWidth;
    double minimumClipPixels = preferredMinimumClipPixels;
    // The zoom the boxes are laid out at: the zoom level, raised to a modest floor that keeps the
    // shortest item at the minimum width.
    double effectiveZoom = 1;
    double contentWidth = 0;
    double pixelsPerSecond = 0;
};
// The scale for a visible width, a zoom level and a span `span` > 0.
Scale scale(const Stack& stack, double visibleWidth, double zoomLevel, double span);

// A clip drag in progress, as the layout sees it.
struct DragState {
    // The item being moved (not copied): it gets no box and its row closes up.
    std::optional<QUuid> movedItemId;
    // Where a gap of `gapWidth` opens: before the item at `targetIndex` of the row (counted without
    // the moved item). No gap when the row is unset or the width is 0.
    std::optional<QUuid> targetRowId;
    qint64 targetIndex = 0;
    double gapWidth = 0;
};

struct Box {
    QUuid itemId;
    double x = 0;
    double width = 0;
    double right() const { return x + width; }
};
// The boxes of one row, left to right; a moved item is left out.
std::vector<Box> placeRow(const StackRow& row, double pixelsPerSecond, double minimumClipPixels,
                          const DragState& drag = {});

// The virtual span after a full reload: it is set from the first clip of the first row (which then
// fills 15 % of the width at zoom 1) and cleared, with the zoom going back to at least 1 and the
// scroll to the start, once the content shrinks below a quarter of it.
struct VirtualSpanUpdate {
    double virtualDuration = 0;
    bool resetZoom = false;
};
VirtualSpanUpdate updateVirtualSpan(const Stack& stack, double virtualDuration, double lastContentDuration);

// One step of a pinch: the zoom grows by 1 + m for m > 0 and shrinks by 1 / (1 - m) otherwise, so
// that steps of +m and -m cancel. The time under the pointer stays under it.
struct PinchInput {
    double magnification = 0;
    double zoomLevel = 1;
    double minZoom = minimumZoom;
    double maxZoom = 20;
    double span = 0;
    // The scroll view's visible width, the pointer's x in it and the current scroll position.
    double visibleWidth = 0;
    double pointerX = 0;
    double scrollX = 0;
};
struct PinchStep {
    double zoomLevel = 1;
    // Without a visible width the step is not anchored at the pointer.
    bool anchored = false;
    double scrollX = 0;
    double scrollFraction = 0;
};
// None when the span is empty or the zoom is already at a limit.
std::optional<PinchStep> pinchStep(const PinchInput& input);

// Whether clip views can be patched in place: only while the rows on screen are exactly the
// stack's rows in the same order and the stack holds an item. Otherwise the rows must be rebuilt.
bool canPatchRows(const std::vector<QUuid>& shownRowIds, const Stack& stack);

} // namespace StackClipLayout
