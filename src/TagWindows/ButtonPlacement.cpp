/*
 * Finds room for buttons on a canvas by testing candidate rectangles against the buttons already
 * there. The ButtonObstacles constructor files buttons under the grid cells their grown frames
 * cover; forEachNear gathers those in the cells around a query, and isFree makes the exact test on
 * them. The searches below propose candidates in a fixed order and leave the verdict to isFree.
 * The index is built once from the list passed in, so a moved or added button needs a new
 * ButtonObstacles.
 */
#include "TagWindows/ButtonPlacement.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Beyond this many cells a rectangle is not indexed but visited always: a huge frame would otherwise
// fill the table.
constexpr std::int64_t kMaxIndexedCells = 4096;

QRectF grownBy(const QRectF& rect, double by) {
    return rect.adjusted(-by, -by, by, by);
}

} // namespace

ButtonObstacles::ButtonObstacles(std::vector<PlacedButton> buttons, double cellSize)
    : m_buttons(std::move(buttons))
    , m_cellSize(cellSize > 0 ? cellSize : 64) {
    // With 64-point cells, an 80 × 32 button at (0, 0) grows to span -2 to 82 across and -2 to 34
    // down, so it is entered in columns -1 to 1 and rows -1 to 0, six cells.
    for (std::uint32_t index = 0; index < m_buttons.size(); ++index) {
        const std::optional<std::array<std::int64_t, 4>> range =
            cellRange(grownBy(m_buttons[index].frame, kClearance));
        if (!range) {
            m_unindexed.push_back(index);
            continue;
        }
        const auto [left, top, right, bottom] = *range;
        for (std::int64_t row = top; row <= bottom; ++row) {
            for (std::int64_t column = left; column <= right; ++column) {
                m_cells[key(column, row)].push_back(index);
            }
        }
    }
}

ButtonObstacles::CellKey ButtonObstacles::key(std::int64_t column, std::int64_t row) const {
    // The row fills the upper 32 bits and the column the lower; the mask stops the sign bits of a
    // negative column from spilling into the row's half.
    return (row << 32) ^ (column & 0xffffffff);
}

// Returns left, top, right and bottom cells, both ends included. No value means the grid cannot
// serve this rectangle: the constructor then lists the button as unindexed, and forEachNear visits
// every button.
std::optional<std::array<std::int64_t, 4>> ButtonObstacles::cellRange(const QRectF& rect) const {
    constexpr double kLimit = 1e9;
    // Must come before the conversion to integers, since casting a non-finite or unrepresentable
    // double is undefined behaviour.
    if (!std::isfinite(rect.left()) || !std::isfinite(rect.right()) || !std::isfinite(rect.top()) ||
        !std::isfinite(rect.bottom()) || std::fabs(rect.left()) > kLimit ||
        std::fabs(rect.right()) > kLimit || std::fabs(rect.top()) > kLimit ||
        std::fabs(rect.bottom()) > kLimit) {
        return std::nullopt;
    }
    // Floor, not truncation: -2 / 64 has to give cell -1, or the cells on both sides of zero would
    // merge into one.
    const auto cell = [this](double coordinate) { return std::int64_t(std::floor(coordinate / m_cellSize)); };
    const std::array<std::int64_t, 4> range{cell(rect.left()), cell(rect.top()), cell(rect.right()),
                                            cell(rect.bottom())};
    const std::int64_t count = (range[2] - range[0] + 1) * (range[3] - range[1] + 1);
    if (count > kMaxIndexedCells) {
        return std::nullopt;
    }
    return range;
}

void ButtonObstacles::forEachNear(const QRectF& rect, double margin,
                                  const std::function<bool(size_t)>& visit) const {
    std::vector<std::uint32_t> found = m_unindexed;
    const std::optional<std::array<std::int64_t, 4>> range = cellRange(grownBy(rect, margin));
    if (!range) {
        // The full list replaces the unindexed entries instead of joining them, so no index is
        // visited twice and the order is already ascending.
        found.resize(m_buttons.size());
        for (std::uint32_t index = 0; index < m_buttons.size(); ++index) {
            found[index] = index;
        }
    } else {
        const auto [left, top, right, bottom] = *range;
        for (std::int64_t row = top; row <= bottom; ++row) {
            for (std::int64_t column = left; column <= right; ++column) {
                const auto cell = m_cells.find(key(column, row));
                if (cell != m_cells.end()) {
                    found.insert(found.end(), cell->second.begin(), cell->second.end());
                }
            }
        }
        // A button spanning several cells was gathered once per cell. std::unique drops only
        // adjacent repeats, so the sort has to come first; it also gives the ascending order.
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
    }
    for (const std::uint32_t index : found) {
        if (!visit(index)) {
            return;
        }
    }
}

bool ButtonObstacles::isFree(const QRectF& rect, const QSet<QUuid>& ignored) const {
    bool free = true;
    forEachNear(rect, kClearance, [&](size_t index) {
        const PlacedButton& button = m_buttons[index];
        if (ignored.contains(button.id)) {
            // True here means "go on to the next button", not that the spot is free.
            return true;
        }
        // QRectF::intersects wants an area in common: frames that only touch do not count.
        if (rect.intersects(grownBy(button.frame, kClearance))) {
            free = false;
        }
        // Ends the walk at the first clash.
        return free;
    });
    return free;
}

namespace ButtonPlacement {

bool fitsCanvas(const QPointF& origin, const QSizeF& size, const QSizeF& canvas) {
    return origin.x() >= 0 && origin.y() >= 0 && origin.x() + size.width() <= canvas.width() &&
           origin.y() + size.height() <= canvas.height();
}

QPointF findAvailablePosition(const ButtonObstacles& obstacles, const QRectF& visible, const QSizeF& canvas,
                              const QSet<QUuid>& ignored, double gridStep) {
    const bool onGrid = std::isfinite(gridStep) && gridStep > 0;
    // Rounding the steps up keeps the clearance: with a grid of 20 the column step 82 becomes 100
    // and the row step 34 becomes 40.
    const auto up = [&](double value) { return onGrid ? gridStep * std::ceil(value / gridStep) : value; };
    const auto down = [&](double value) { return onGrid ? gridStep * std::floor(value / gridStep) : value; };
    const QSizeF size = kNewButtonSize;
    const double columnStep = up(size.width() + ButtonObstacles::kClearance);
    const double rowStep = up(size.height() + ButtonObstacles::kClearance);
    const double left = up(kCanvasMargin);
    const double top = up(std::max(visible.top() + kCanvasMargin, kCanvasMargin));
    const double rightLimit = std::max(canvas.width(), visible.width()) - kCanvasMargin;
    const double bottomLimit = std::max(canvas.height(), visible.bottom()) - size.height() - kCanvasMargin;

    std::optional<QPointF> found;
    for (double y = top; y <= bottomLimit && !found; y += rowStep) {
        // The first column is tried even when the area is too narrow for it. With a right limit of
        // 280 and no grid, x takes 20, 102 and 184; 266 would end at 346.
        for (double x = left; x == left || x + size.width() <= rightLimit; x += columnStep) {
            if (obstacles.isFree(QRectF(QPointF(x, y), size), ignored)) {
                found = QPointF(x, y);
                break;
            }
        }
    }
    const QPointF result = found.value_or(QPointF(left, top));
    // The upper limit is applied before zero, so a canvas smaller than the button yields 0 and not
    // a negative coordinate. Rounding that limit down keeps it on the grid: 510 wide with a grid
    // of 20 gives 430, then 420.
    return {std::max(0.0, std::min(down(canvas.width() - size.width()), result.x())),
            std::max(0.0, std::min(down(canvas.height() - size.height()), result.y()))};
}

bool hasReasonableSpaceForPlacement(const ButtonObstacles& obstacles, const QPointF& at, const QSizeF& size,
                                    const QSizeF& canvas, const QSet<QUuid>& ignored) {
    if (obstacles.isFree(QRectF(at, size), ignored)) {
        return true;
    }
    // Wider than the clearance, so a neighbouring spot is not blocked by a button that stands
    // exactly at `at` with this same size.
    constexpr double kNeighbourGap = 5;
    const double w = size.width();
    const double h = size.height();
    const QPointF neighbours[] = {{at.x() - w - kNeighbourGap, at.y()},
                                  {at.x() + w + kNeighbourGap, at.y()},
                                  {at.x(), at.y() - h - kNeighbourGap},
                                  {at.x(), at.y() + h + kNeighbourGap}};
    for (const QPointF& neighbour : neighbours) {
        if (fitsCanvas(neighbour, size, canvas) && obstacles.isFree(QRectF(neighbour, size), ignored)) {
            return true;
        }
    }
    return false;
}

std::vector<QPointF> ringTestPositions(const QPointF& centre, double radius) {
    std::vector<QPointF> points;
    points.reserve(8);
    for (int step = 0; step < 8; ++step) {
        const double angle = step * std::numbers::pi / 4;
        points.emplace_back(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
    }
    return points;
}

std::optional<QPointF> ringSearch(const ButtonObstacles& obstacles, const QPointF& origin, const QSizeF& size,
                                  const QSizeF& canvas, const QSet<QUuid>& ignored) {
    constexpr int kRings = 20;
    const double stepX = size.width() + ButtonObstacles::kClearance;
    const double stepY = size.height() + ButtonObstacles::kClearance;
    static constexpr int kDirections[8][2] = {{-1, 0},  {1, 0},  {0, -1}, {0, 1},
                                              {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    // The origin itself is not tried; a caller that would accept it must test it first. For an 80
    // × 32 button at (100, 100), ring 1 starts at (18, 100), then (182, 100), and ring 2 doubles
    // the offsets.
    for (int ring = 1; ring <= kRings; ++ring) {
        for (const auto& direction : kDirections) {
            const QPointF point(origin.x() + direction[0] * ring * stepX,
                                origin.y() + direction[1] * ring * stepY);
            if (fitsCanvas(point, size, canvas) && obstacles.isFree(QRectF(point, size), ignored)) {
                return point;
            }
        }
    }
    return std::nullopt;
}

} // namespace ButtonPlacement
