#pragma once

#include "TagWindows/CustomTagTypes.h"

#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QUuid>

#include <optional>
#include <vector>

// The arithmetic of the build canvas that needs no view: where each button is laid out, how large the
// canvas is, how a grip resize and a drag follow the pointer, and where the floating editor goes.
namespace CanvasGeometry {

inline constexpr QSizeF kMinButtonSize{44, 24};
inline constexpr QSizeF kMaxButtonSize{400, 200};
inline constexpr double kResizeGridStep = 4;
// Coordinates from a template are kept within this distance of the origin before the canvas grows.
inline constexpr double kMaxCoordinate = 10000;
inline constexpr double kContentMargin = 3;

// A button's frame as the canvas may show it: a non-finite or non-positive size becomes 80 × 32 and a
// size is at most 400 × 200; a non-finite coordinate becomes 0 and coordinates stay within ±10000.
QRectF sanitizedFrame(const QPointF& position, const QSizeF& size);

// Every button of the window with the frame it is laid out at, rows in order: its stored position,
// or for a button at exactly (0, 0) the fallback grid (from (20, 20), 2 points apart within a row,
// rows `rowPitch` apart).
std::vector<std::pair<QUuid, QRectF>> layoutFrames(const CustomTagWindow& window, double rowPitch);

// The canvas size: the content (largest right and bottom edge of `frames`, from 0, plus 3), never
// smaller than the visible area.
QSizeF canvasSize(const std::vector<std::pair<QUuid, QRectF>>& frames, const QSizeF& visible);

// The scroll origin for a requested offset, clamped to what the canvas allows.
QPointF clampedScrollOffset(const QPointF& offset, const QSizeF& canvas, const QSizeF& visible);

// One step of a grip resize: the size for the pointer, on the 4-point grid, within 44 × 24 to
// 400 × 200 and within the canvas (unless the minimum forces it out). With `keepAspect` the larger
// pointer movement leads and the other side follows the original proportions.
QSizeF resizedSize(const QRectF& original, const QPointF& start, const QPointF& pointer, bool keepAspect,
                   const QSizeF& canvas);

enum class DragAxis { none, horizontal, vertical };

// The axis a Command drag locks to when the lock first takes effect: vertical when the movement
// from the origin is at least as large vertically (a tie locks vertically).
DragAxis chooseDragAxis(const QPointF& origin, const QPointF& proposed);
QPointF applyDragAxis(DragAxis axis, const QPointF& origin, const QPointF& proposed);

// The displacement of a dragged group, limited so that no member leaves the canvas; members keep
// their spacing. `origins` are the members' frames at drag start.
QPointF clampGroupDisplacement(const QPointF& displacement, const std::vector<QRectF>& origins,
                               const QSizeF& canvas);

// Where the floating editor (`panel` tall, 144 wide) goes beside a button (`button`, in the editor
// host's coordinates, y downwards) within `bounds`: right, left, above, below, the first that keeps
// 10 points inside and 5 points off the button; else the right-hand place clamped into the bounds,
// or (10, bottom − 10 − height) when the bounds are too small.
QPointF floatingEditorOrigin(const QRectF& button, double panelHeight, const QRectF& bounds);
// The same for an editor that may lie over the whole window (`window`, in the coordinates of `button`
// and `pane`): placed in the pane as above whenever the pane can hold it; in a pane too small for it
// (a short tag pane at 1280 × 720) it goes beside the button in the window, else the right-hand place
// clamped into the window, so that it opens whole; in a window too small, at its top left.
QPointF floatingEditorOrigin(const QRectF& button, double panelHeight, const QRectF& pane,
                             const QRectF& window);
inline constexpr double kEditorWidth = 144;

} // namespace CanvasGeometry
