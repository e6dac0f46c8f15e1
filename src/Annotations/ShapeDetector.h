#pragma once

#include "Annotations/AnnotationPath.h"

#include <QPointF>
#include <QSizeF>

#include <optional>
#include <vector>

// Recognises a finished freehand stroke as a circle, an axis-aligned ellipse, a quadrilateral, a
// triangle or a smoothed closed outline. Pure static operations; the overlay calls them once per
// finished stroke on the main thread.
struct ShapeDetector {
    struct DetectionResult {
        AnnotationPath path;
        // True when the stroke was judged closed: exactly when the path is meant to replace it.
        bool isClosed = false;
    };
    struct Side {
        QPointF vector;
        double length = 0;
    };
    struct CircleFit {
        QPointF center;
        double radius = 0;
        double error = 0;
    };
    struct EllipseFit {
        QPointF center;
        QSizeF size;
        double angle = 0;
        double error = 0;
    };

    // None for fewer than 3 points.
    static std::optional<DetectionResult> detectShape(const std::vector<QPointF>& points);
    // At least 3 points and the end gap below 0.3 x the bounding-box diagonal.
    static bool isClosedShape(const std::vector<QPointF>& points);

    // Least-squares centre; radius the mean distance, error the mean absolute deviation from it.
    static CircleFit fitCircle(const std::vector<QPointF>& points);
    // No gap between the points' angles around the centre wider than 0.6 pi.
    static bool hasSufficientArcCoverage(const std::vector<QPointF>& points, QPointF center);
    // The ellipse of the bounding box; error the RMS of (dx^2/a^2 + dy^2/b^2 - 1).
    static EllipseFit fitEllipse(const std::vector<QPointF>& points);
    static std::optional<AnnotationPath> detectEllipse(const std::vector<QPointF>& points);

    // Monotone chain, collinear points left out; counter-clockwise in y-up coordinates.
    static std::vector<QPointF> convexHull(const std::vector<QPointF>& points);
    // For exactly 5 points: drops the end point of the shortest side.
    static std::optional<std::vector<QPointF>> removeShortestSegment(const std::vector<QPointF>& points);
    static int countStraightEdges(const std::vector<QPointF>& points, double threshold);
    static bool shouldAcceptAsQuadrilateral(const std::vector<QPointF>& points);
    static AnnotationPath createQuadPath(const std::vector<QPointF>& points);
    static bool isTrapezoid(const std::vector<Side>& sides);
    static bool isParallelogram(const std::vector<Side>& sides);
    static std::optional<AnnotationPath> detectQuadrilaterals(const std::vector<QPointF>& points);
    static std::optional<AnnotationPath> detectTriangle(const std::vector<QPointF>& points);
    static AnnotationPath createSmoothBlobPath(const std::vector<QPointF>& points, bool useCubicCurves);

    // Two passes of corner cutting over a closed list; fewer than 3 points come back unchanged.
    static std::vector<QPointF> cutCorners(const std::vector<QPointF>& points);
};
