#pragma once

#include <QRectF>

#include <optional>
#include <vector>

// The markers of a category row: one per tag, placed by time, 60 % of the row high; a marker that
// overlaps its left neighbour moves down or up, alternately. Pure arithmetic.
namespace CategoryRowLayout {

struct Marker {
    double start = 0;
    std::optional<double> duration; // a moment is drawn as one second
};

// Frames in the container's coordinates (y grows downwards), in the markers' order; none without a
// length or a width.
std::optional<std::vector<QRectF>> frames(const std::vector<Marker>& markers, double durationSeconds,
                                          QSizeF container);
// Moves each frame that overlaps its left neighbour in x order (stable) off the centre line.
void resolveOverlaps(std::vector<QRectF>& frames, double containerHeight);
// The time under an x of a container `width` wide showing `durationSeconds`.
double time(double x, double width, double durationSeconds);

} // namespace CategoryRowLayout
