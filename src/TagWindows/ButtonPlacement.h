#pragma once

#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QUuid>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

// One button as the build canvas places it: its id and its frame in canvas coordinates (origin top
// left, y downwards).
struct PlacedButton {
    QUuid id;
    QRectF frame;
};

// The buttons of the build canvas, indexed by a uniform grid so that "is this spot free?" looks only
// at the buttons near the spot. Every rule of where a button may stand goes through here. Plain value,
// main thread.
class ButtonObstacles {
public:
    // The clearance kept around every button: a gap of exactly this much is allowed.
    static constexpr double kClearance = 2;

    explicit ButtonObstacles(std::vector<PlacedButton> buttons, double cellSize = 64);

    const std::vector<PlacedButton>& buttons() const { return m_buttons; }

    // True when `rect` shares no area with any button's frame grown by the clearance on every side;
    // buttons whose id is in `ignored` do not count. Touching a grown frame along an edge is free.
    bool isFree(const QRectF& rect, const QSet<QUuid>& ignored = {}) const;

    // Calls `visit` with the index (into buttons()) of every button whose frame, grown by `margin`,
    // may meet `rect`, in ascending index order, each once. A superset: callers test the frames.
    void forEachNear(const QRectF& rect, double margin, const std::function<bool(size_t)>& visit) const;

private:
    using CellKey = std::int64_t;
    CellKey key(std::int64_t column, std::int64_t row) const;
    std::optional<std::array<std::int64_t, 4>> cellRange(const QRectF& rect) const;

    std::vector<PlacedButton> m_buttons;
    double m_cellSize;
    std::unordered_map<CellKey, std::vector<std::uint32_t>> m_cells;
    // Buttons too large (or too far out) to index sit here and are always visited.
    std::vector<std::uint32_t> m_unindexed;
};

// Where new, pasted and dropped buttons find room on the build canvas.
namespace ButtonPlacement {

// The size every search assumes for a new button, and its default size.
inline constexpr QSizeF kNewButtonSize{80, 32};
inline constexpr double kCanvasMargin = 20;

// The first free top-left corner for an 80 × 32 button, scanning rows from just below the visible
// top (20 below it, at least 20) 34 apart and columns from x = 20 82 apart, within the canvas less a
// 20-point margin; (20, that top) when nothing is free. The result is clamped into the canvas.
// With a grid step (above 0) every spot tried lies on the grid: the first row and column, and the
// steps between them, are rounded up to multiples of it, and a clamped result is rounded down.
QPointF findAvailablePosition(const ButtonObstacles& obstacles, const QRectF& visible, const QSizeF& canvas,
                              const QSet<QUuid>& ignored, double gridStep = 0);

// True when (at, size) is free, or one of its four neighbours 5 points beyond its own size on each
// side (left, right, up, down) lies inside the canvas and is free.
bool hasReasonableSpaceForPlacement(const ButtonObstacles& obstacles, const QPointF& at, const QSizeF& size,
                                    const QSizeF& canvas, const QSet<QUuid>& ignored);

// Eight points on a circle around `centre`, from 0° in steps of 45°; angles grow towards +y.
std::vector<QPointF> ringTestPositions(const QPointF& centre, double radius);

// Rings 1 to 20 around `origin` in steps of the size plus 2: left, right, up, down, then the four
// diagonals, each ring in that order. The first point whose frame lies on the canvas and is free.
std::optional<QPointF> ringSearch(const ButtonObstacles& obstacles, const QPointF& origin, const QSizeF& size,
                                  const QSizeF& canvas, const QSet<QUuid>& ignored);

// True when the frame (origin, size) lies wholly on a canvas of this size.
bool fitsCanvas(const QPointF& origin, const QSizeF& size, const QSizeF& canvas);

} // namespace ButtonPlacement
