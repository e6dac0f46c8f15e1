/*
 * Computes build-canvas geometry from plain values, with no state kept between calls. Stored
 * buttons pass through sanitizedFrame inside layoutFrames, and the resulting frames are what
 * canvasSize measures; that size in turn bounds scrolling, resizing and group drags through the
 * `canvas` parameter. The floating editor is placed separately, by trying spots beside the button
 * and then falling back to a clamped one.
 */
#include "TagWindows/CanvasGeometry.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace CanvasGeometry {
namespace {

constexpr double kFallbackGridOrigin = 20;
constexpr double kFallbackGridSpacing = 2;

// Has to run before any clamping, because NaN passes through std::clamp unchanged.
double finiteOrFallback(double value, double fallback) {
    return std::isfinite(value) ? value : fallback;
}

// Halves away from zero, as the grid rules of build mode round.
double roundToGridStep(double value, double step) {
    return step * std::round(value / step);
}

} // namespace

QRectF sanitizedFrame(const QPointF& position, const QSizeF& size) {
    QSizeF shown = size;
    // One bad side replaces both, so a width of NaN with a height of 50 gives 80 × 32. Writing !(x
    // > 0) also catches NaN, for which every ordering comparison is false.
    if (!std::isfinite(shown.width()) || !(shown.width() > 0) || !std::isfinite(shown.height()) ||
        !(shown.height() > 0)) {
        shown = QSizeF(80, 32);
    }
    // Sides are capped separately, so 500 × 100 becomes 400 × 100. No minimum is applied here.
    shown = shown.boundedTo(kMaxButtonSize);
    const double x = std::clamp(finiteOrFallback(position.x(), 0), -kMaxCoordinate, kMaxCoordinate);
    const double y = std::clamp(finiteOrFallback(position.y(), 0), -kMaxCoordinate, kMaxCoordinate);
    return {QPointF(x, y), shown};
}

std::vector<std::pair<QUuid, QRectF>> layoutFrames(const CustomTagWindow& window, double rowPitch) {
    std::vector<std::pair<QUuid, QRectF>> frames;
    double y = kFallbackGridOrigin;
    for (const CustomTagRow& row : window.rows) {
        double x = kFallbackGridOrigin;
        for (const CustomTagButton& button : row.buttons) {
            QRectF frame = sanitizedFrame(button.position, button.size);
            // Tests the stored position, not the sanitized one. Buttons with a position of their
            // own take no slot in the fallback row: with a pitch of 40, unplaced buttons 80 and 60
            // wide in the second row land at (20, 60) and (102, 60).
            if (button.position == QPointF(0, 0)) {
                frame.moveTopLeft(QPointF(x, y));
                x += frame.width() + kFallbackGridSpacing;
            }
            frames.emplace_back(button.id, frame);
        }
        // Advances for every row, even an empty one or one whose buttons all have positions, so a
        // row's fallback height depends on its index alone.
        y += rowPitch;
    }
    return frames;
}

QSizeF canvasSize(const std::vector<std::pair<QUuid, QRectF>>& frames, const QSizeF& visible) {
    // Starting from 0 means frames wholly at negative coordinates add nothing, and an empty list
    // leaves just the margin to compare with the visible area.
    double width = 0;
    double height = 0;
    for (const auto& [id, frame] : frames) {
        width = std::max(width, frame.right());
        height = std::max(height, frame.bottom());
    }
    return {std::max(width + kContentMargin, visible.width()),
            std::max(height + kContentMargin, visible.height())};
}

QPointF clampedScrollOffset(const QPointF& offset, const QSizeF& canvas, const QSizeF& visible) {
    // Zero when the canvas is no larger than the view, which pins the offset to the origin.
    const double maxX = std::max(canvas.width() - visible.width(), 0.0);
    const double maxY = std::max(canvas.height() - visible.height(), 0.0);
    return {std::min(std::max(finiteOrFallback(offset.x(), 0), 0.0), maxX),
            std::min(std::max(finiteOrFallback(offset.y(), 0), 0.0), maxY)};
}

QSizeF resizedSize(const QRectF& original, const QPointF& start, const QPointF& pointer, bool keepAspect,
                   const QSizeF& canvas) {
    const double dx = pointer.x() - start.x();
    const double dy = pointer.y() - start.y();
    double width = original.width() + dx;
    double height = original.height() + dy;
    if (keepAspect && original.width() > 0 && original.height() > 0) {
        const double ratio = original.height() / original.width();
        // With an 80 × 32 original and a movement of (20, 5), the width leads: 100, and the height
        // follows as 100 × 0.4 = 40. Without `keepAspect` the height would be 37, rounded to 36.
        if (std::fabs(dy) <= std::fabs(dx)) {
            height = width * ratio;
        } else {
            width = height / ratio;
        }
    }
    width = roundToGridStep(width, kResizeGridStep);
    height = roundToGridStep(height, kResizeGridStep);
    // The limits come after the rounding and act on each side alone, so a size stopped by the
    // canvas edge may be off the grid, and a limited size may lose its proportions.
    width = std::min(std::max(width, kMinButtonSize.width()), kMaxButtonSize.width());
    height = std::min(std::max(height, kMinButtonSize.height()), kMaxButtonSize.height());
    // The inner maximum keeps a button close to the canvas edge from shrinking below the minimum.
    width = std::min(width, std::max(kMinButtonSize.width(), canvas.width() - original.left()));
    height = std::min(height, std::max(kMinButtonSize.height(), canvas.height() - original.top()));
    return {width, height};
}

DragAxis chooseDragAxis(const QPointF& origin, const QPointF& proposed) {
    return std::fabs(proposed.y() - origin.y()) >= std::fabs(proposed.x() - origin.x())
               ? DragAxis::vertical
               : DragAxis::horizontal;
}

QPointF applyDragAxis(DragAxis axis, const QPointF& origin, const QPointF& proposed) {
    switch (axis) {
    case DragAxis::horizontal:
        return {proposed.x(), origin.y()};
    case DragAxis::vertical:
        return {origin.x(), proposed.y()};
    case DragAxis::none:
        break;
    }
    return proposed;
}

QPointF clampGroupDisplacement(const QPointF& displacement, const std::vector<QRectF>& origins,
                               const QSizeF& canvas) {
    const double dx = displacement.x();
    const double dy = displacement.y();
    double limitedX = dx;
    double limitedY = dy;
    // Members are tested with the requested displacement, not the one limited so far, and the
    // tightest limit wins. Frames at left 10 and 50 moved by -30 give -10 for both, since the
    // first reaches the edge there. An empty list returns the displacement unchanged.
    for (const QRectF& origin : origins) {
        if (origin.left() + dx < 0) {
            limitedX = std::max(limitedX, -origin.left());
        } else if (origin.left() + dx + origin.width() > canvas.width()) {
            limitedX = std::min(limitedX, canvas.width() - origin.width() - origin.left());
        }
        if (origin.top() + dy < 0) {
            limitedY = std::max(limitedY, -origin.top());
        } else if (origin.top() + dy + origin.height() > canvas.height()) {
            limitedY = std::min(limitedY, canvas.height() - origin.height() - origin.top());
        }
    }
    return {limitedX, limitedY};
}

namespace {

constexpr double kEditorInset = 10;
constexpr double kEditorGap = 12; // between the button and the editor beside it

// The first of the places beside the button (right, left, above, below) that keeps the inset inside
// `bounds` and 5 points off the button.
std::optional<QPointF> acceptedEditorOrigin(const QRectF& button, double h, const QRectF& bounds) {
    constexpr double kButtonClearance = 5;
    const double w = kEditorWidth;
    const QRectF keepOff =
        button.adjusted(-kButtonClearance, -kButtonClearance, kButtonClearance, kButtonClearance);
    const auto accepted = [&](const QPointF& origin) {
        const QRectF candidate(origin, QSizeF(w, h));
        return candidate.left() >= bounds.left() + kEditorInset &&
               candidate.right() <= bounds.right() - kEditorInset &&
               candidate.top() >= bounds.top() + kEditorInset &&
               candidate.bottom() <= bounds.bottom() - kEditorInset && !candidate.intersects(keepOff);
    };
    // For a button spanning 100 to 180 across and 100 to 132 down, and an editor 200 tall, the
    // right-hand place is (192, 16); it needs bounds reaching at least to x = 346 and y = 226.
    const QPointF candidates[] = {{button.right() + kEditorGap, button.center().y() - h / 2},
                                  {button.left() - kEditorGap - w, button.center().y() - h / 2},
                                  {button.center().x() - w / 2, button.top() - kEditorGap - h},
                                  {button.center().x() - w / 2, button.bottom() + kEditorGap}};
    for (const QPointF& candidate : candidates) {
        if (accepted(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

// The same inset as in acceptedEditorOrigin, so bounds that fail here have no acceptable place
// either.
bool holdsEditor(const QRectF& bounds, double h) {
    return bounds.width() >= kEditorWidth + 2 * kEditorInset && bounds.height() >= h + 2 * kEditorInset;
}

// The right-hand place, moved inside `bounds` (which hold the editor).
QPointF clampedRightOrigin(const QRectF& button, double h, const QRectF& bounds) {
    const QPointF right(button.right() + kEditorGap, button.center().y() - h / 2);
    // Requires holdsEditor; otherwise the two limits cross and the left and top ones win. Staying
    // inside takes precedence over staying clear, so the editor may cover the button.
    return {std::max(std::min(right.x(), bounds.right() - kEditorWidth - kEditorInset),
                     bounds.left() + kEditorInset),
            std::max(std::min(right.y(), bounds.bottom() - h - kEditorInset), bounds.top() + kEditorInset)};
}

} // namespace

QPointF floatingEditorOrigin(const QRectF& button, double panelHeight, const QRectF& bounds) {
    if (const std::optional<QPointF> accepted = acceptedEditorOrigin(button, panelHeight, bounds)) {
        return *accepted;
    }
    if (!holdsEditor(bounds, panelHeight)) {
        // Anchored at the bottom, so in bounds that are too short the editor's top sticks out
        // above them.
        return {bounds.left() + kEditorInset, bounds.bottom() - kEditorInset - panelHeight};
    }
    return clampedRightOrigin(button, panelHeight, bounds);
}

QPointF floatingEditorOrigin(const QRectF& button, double panelHeight, const QRectF& pane,
                             const QRectF& window) {
    // The pane has priority: once it can hold the editor, the window is not consulted, even if the
    // editor must then be clamped over the button.
    if (holdsEditor(pane, panelHeight)) {
        return floatingEditorOrigin(button, panelHeight, pane);
    }
    if (const std::optional<QPointF> accepted = acceptedEditorOrigin(button, panelHeight, window)) {
        return *accepted;
    }
    if (holdsEditor(window, panelHeight)) {
        return clampedRightOrigin(button, panelHeight, window);
    }
    // A window too small for it: its top (title and name field) shows.
    return {window.left() + kEditorInset, window.top() + kEditorInset};
}

} // namespace CanvasGeometry
