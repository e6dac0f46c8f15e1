#pragma once

#include "Annotations/AnnotationPath.h"

#include <QPointF>

#include <vector>

// Thinning and smoothing of hand-drawn strokes. Pure static operations; the overlay calls them on
// the main thread on every drag step of a freehand stroke.
struct PathSmoother {
    struct Config {
        // Tangent scale of the spline: tangents are multiplied by 1 - alpha. 0.5 is Catmull-Rom,
        // 1 gives straight segments.
        double alpha = 0.5;
    };

    // Ramer-Douglas-Peucker: a subsequence that keeps the first and last point and every point
    // farther than epsilon (> 0) from the chord of its span. When the chord has length 0 (a stroke
    // that ends on its first point) the distance from that point counts instead, so a closed stroke
    // keeps its shape.
    static std::vector<QPointF> reducePoints(const std::vector<QPointF>& points, double epsilon);

    // A cardinal spline through the points: each segment gives its start point and 4 curve points
    // (t = 0.2 ... 0.8), then the last point (the first point again for a closed list) is appended.
    // skipClosingSegment leaves out the segment from the last point back to the first.
    static std::vector<QPointF> smoothPoints(const std::vector<QPointF>& points, double alpha, bool isClosed,
                                             bool skipClosingSegment);

    // The smoothed points as a polyline (straight segments only), closed when asked.
    static AnnotationPath smoothPath(const std::vector<QPointF>& points, const Config& config, bool isClosed);
};
