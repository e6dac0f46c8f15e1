#include "Annotations/ShapeDetector.h"

#include "Annotations/PathSmoother.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kThinTolerance = 2.0;
constexpr double kQuadTolerance = 4.0;
constexpr double kTriangleTolerance = 5.0;
constexpr double kClosedGapFraction = 0.3;
constexpr double kCircleMaxError = 0.4;
constexpr double kEllipseMaxError = 0.15;
constexpr double kMaxArcGap = 0.6 * std::numbers::pi;
constexpr double kParallelAngle = 0.7;

double cross(QPointF a, QPointF b) {
    return a.x() * b.y() - a.y() * b.x();
}

double dot(QPointF a, QPointF b) {
    return a.x() * b.x() + a.y() * b.y();
}

double length(QPointF v) {
    return std::hypot(v.x(), v.y());
}

QRectF boundsOf(const std::vector<QPointF>& points) {
    double minX = points.front().x(), maxX = minX;
    double minY = points.front().y(), maxY = minY;
    for (const QPointF& p : points) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

double polygonArea(const std::vector<QPointF>& points) {
    if (points.size() < 3) {
        return 0;
    }
    double sum = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        sum += cross(points[i], points[(i + 1) % points.size()]);
    }
    return std::abs(sum) / 2;
}

double angleBetween(QPointF u, QPointF v) {
    return std::atan2(std::abs(cross(u, v)), dot(u, v));
}

} // namespace

std::optional<ShapeDetector::DetectionResult> ShapeDetector::detectShape(const std::vector<QPointF>& points) {
    if (points.size() < 3) {
        return std::nullopt;
    }
    const std::vector<QPointF> reduced = PathSmoother::reducePoints(points, kThinTolerance);
    if (!isClosedShape(reduced)) {
        return DetectionResult{createSmoothBlobPath(reduced, true), false};
    }
    if (reduced.size() >= 5) {
        const CircleFit circle = fitCircle(reduced);
        if (circle.error < kCircleMaxError && hasSufficientArcCoverage(reduced, circle.center)) {
            AnnotationPath path;
            path.addEllipse(QRectF(circle.center.x() - circle.radius, circle.center.y() - circle.radius,
                                   2 * circle.radius, 2 * circle.radius));
            return DetectionResult{path, true};
        }
        if (auto ellipse = detectEllipse(reduced)) {
            return DetectionResult{*ellipse, true};
        }
    }
    if (auto quad = detectQuadrilaterals(reduced)) {
        return DetectionResult{*quad, true};
    }
    if (auto triangle = detectTriangle(reduced)) {
        return DetectionResult{*triangle, true};
    }
    return DetectionResult{createSmoothBlobPath(reduced, true), true};
}

bool ShapeDetector::isClosedShape(const std::vector<QPointF>& points) {
    if (points.size() < 3) {
        return false;
    }
    const QRectF box = boundsOf(points);
    const double diagonal = std::hypot(box.width(), box.height());
    return length(points.back() - points.front()) < kClosedGapFraction * diagonal;
}

ShapeDetector::CircleFit ShapeDetector::fitCircle(const std::vector<QPointF>& points) {
    CircleFit fit;
    if (points.empty()) {
        return fit;
    }
    // Algebraic fit of x^2 + y^2 + D x + E y + F = 0 around the centroid, which keeps the normal
    // equations well conditioned for strokes far from the origin.
    QPointF mean;
    for (const QPointF& p : points) {
        mean += p;
    }
    mean /= static_cast<double>(points.size());
    double suu = 0, svv = 0, suv = 0, suuu = 0, svvv = 0, suvv = 0, svuu = 0;
    for (const QPointF& p : points) {
        const double u = p.x() - mean.x();
        const double v = p.y() - mean.y();
        suu += u * u;
        svv += v * v;
        suv += u * v;
        suuu += u * u * u;
        svvv += v * v * v;
        suvv += u * v * v;
        svuu += v * u * u;
    }
    const double det = suu * svv - suv * suv;
    QPointF center = mean;
    if (std::abs(det) > 1e-12) {
        const double bu = (suuu + suvv) / 2;
        const double bv = (svvv + svuu) / 2;
        center += QPointF((bu * svv - bv * suv) / det, (bv * suu - bu * suv) / det);
    }
    fit.center = center;
    double total = 0;
    for (const QPointF& p : points) {
        total += length(p - center);
    }
    fit.radius = total / static_cast<double>(points.size());
    double deviation = 0;
    for (const QPointF& p : points) {
        deviation += std::abs(length(p - center) - fit.radius);
    }
    fit.error = deviation / static_cast<double>(points.size());
    return fit;
}

bool ShapeDetector::hasSufficientArcCoverage(const std::vector<QPointF>& points, QPointF center) {
    if (points.empty()) {
        return false;
    }
    std::vector<double> angles;
    angles.reserve(points.size());
    for (const QPointF& p : points) {
        angles.push_back(std::atan2(p.y() - center.y(), p.x() - center.x()));
    }
    std::sort(angles.begin(), angles.end());
    double largestGap = angles.front() - (angles.back() - 2 * std::numbers::pi);
    for (size_t i = 1; i < angles.size(); ++i) {
        largestGap = std::max(largestGap, angles[i] - angles[i - 1]);
    }
    return largestGap <= kMaxArcGap;
}

ShapeDetector::EllipseFit ShapeDetector::fitEllipse(const std::vector<QPointF>& points) {
    EllipseFit fit;
    if (points.empty()) {
        return fit;
    }
    const QRectF box = boundsOf(points);
    fit.center = box.center();
    fit.size = box.size();
    const double a = box.width() / 2;
    const double b = box.height() / 2;
    double sum = 0;
    for (const QPointF& p : points) {
        const double dx = p.x() - fit.center.x();
        const double dy = p.y() - fit.center.y();
        const double term = dx * dx / (a * a) + dy * dy / (b * b) - 1;
        sum += term * term;
    }
    fit.error = std::sqrt(sum / static_cast<double>(points.size()));
    return fit;
}

std::optional<AnnotationPath> ShapeDetector::detectEllipse(const std::vector<QPointF>& points) {
    if (points.size() < 6) {
        return std::nullopt;
    }
    const EllipseFit fit = fitEllipse(points);
    // A flat box (a or b of 0) gives a non-finite error, which the comparison rejects.
    if (!(fit.error < kEllipseMaxError)) {
        return std::nullopt;
    }
    AnnotationPath path;
    path.addEllipse(QRectF(fit.center.x() - fit.size.width() / 2, fit.center.y() - fit.size.height() / 2,
                           fit.size.width(), fit.size.height()));
    return path;
}

std::vector<QPointF> ShapeDetector::convexHull(const std::vector<QPointF>& points) {
    if (points.size() < 3) {
        return points;
    }
    std::vector<QPointF> sorted = points;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](QPointF a, QPointF b) { return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y()); });
    auto chain = [](auto begin, auto end) {
        std::vector<QPointF> result;
        for (auto it = begin; it != end; ++it) {
            while (result.size() >= 2 &&
                   cross(result.back() - result[result.size() - 2], *it - result[result.size() - 2]) <= 0) {
                result.pop_back();
            }
            result.push_back(*it);
        }
        result.pop_back();
        return result;
    };
    std::vector<QPointF> hull = chain(sorted.begin(), sorted.end());
    const std::vector<QPointF> upper = chain(sorted.rbegin(), sorted.rend());
    hull.insert(hull.end(), upper.begin(), upper.end());
    return hull;
}

std::optional<std::vector<QPointF>> ShapeDetector::removeShortestSegment(const std::vector<QPointF>& points) {
    const size_t n = points.size();
    if (n < 5) {
        return std::nullopt;
    }
    size_t shortest = 0;
    double shortestLength = length(points[1] - points[0]);
    for (size_t i = 1; i < n; ++i) {
        const double l = length(points[(i + 1) % n] - points[i]);
        if (l < shortestLength) {
            shortestLength = l;
            shortest = i;
        }
    }
    std::vector<QPointF> result = points;
    result.erase(result.begin() + static_cast<std::ptrdiff_t>((shortest + 1) % n));
    if (result.size() != 4) {
        return std::nullopt;
    }
    return result;
}

int ShapeDetector::countStraightEdges(const std::vector<QPointF>& points, double threshold) {
    const size_t n = points.size();
    if (n < 3) {
        return 0;
    }
    int count = 0;
    for (size_t i = 0; i < n; ++i) {
        const QPointF a = points[i];
        const QPointF b = points[(i + 1) % n];
        const QPointF c = points[(i + 2) % n];
        const double base = length(c - a);
        const double deviation = std::abs(cross(b - a, c - a)) / (base <= 0.0001 ? 0.0001 : base);
        if (deviation < threshold) {
            ++count;
        }
    }
    return count;
}

bool ShapeDetector::shouldAcceptAsQuadrilateral(const std::vector<QPointF>& points) {
    if (countStraightEdges(points, 10) >= 3) {
        return true;
    }
    if (points.empty()) {
        return false;
    }
    const QRectF box = boundsOf(points);
    const double boxArea = box.width() * box.height();
    return boxArea > 0 && polygonArea(points) / boxArea > 0.55;
}

AnnotationPath ShapeDetector::createQuadPath(const std::vector<QPointF>& points) {
    AnnotationPath path;
    if (points.empty()) {
        return path;
    }
    path.moveTo(points[0]);
    for (size_t i = 1; i < points.size(); ++i) {
        path.lineTo(points[i]);
    }
    path.closeSubpath();
    return path;
}

bool ShapeDetector::isTrapezoid(const std::vector<Side>& sides) {
    if (sides.size() < 4) {
        return false;
    }
    return angleBetween(sides[0].vector, sides[2].vector) <= kParallelAngle ||
           angleBetween(sides[1].vector, sides[3].vector) <= kParallelAngle;
}

bool ShapeDetector::isParallelogram(const std::vector<Side>& sides) {
    if (sides.size() < 4) {
        return false;
    }
    return angleBetween(sides[0].vector, sides[2].vector) <= kParallelAngle &&
           angleBetween(sides[1].vector, sides[3].vector) <= kParallelAngle;
}

std::optional<AnnotationPath> ShapeDetector::detectQuadrilaterals(const std::vector<QPointF>& points) {
    if (points.size() < 4) {
        return std::nullopt;
    }
    const std::vector<QPointF> hull = convexHull(points);
    if (hull.size() > 10) {
        return std::nullopt;
    }
    const std::vector<QPointF> quad = PathSmoother::reducePoints(hull, kQuadTolerance);
    if (quad.size() == 5) {
        const auto corners = removeShortestSegment(quad);
        if (corners && shouldAcceptAsQuadrilateral(*corners)) {
            return createQuadPath(*corners);
        }
        return std::nullopt;
    }
    if (quad.size() != 4 || !shouldAcceptAsQuadrilateral(quad)) {
        return std::nullopt;
    }
    auto at = [&quad](size_t i) { return quad[i % 4]; };
    double sign = 0;
    bool convex = true;
    for (size_t i = 0; i < 4; ++i) {
        const double turn = cross(at(i + 1) - at(i), at(i + 2) - at(i + 1));
        if (i == 0) {
            sign = turn > 0 ? 1 : -1;
        } else if (turn * sign < 0) {
            convex = false;
        }
    }
    if (convex) {
        return createQuadPath(quad);
    }
    std::vector<Side> sides;
    double deviation = 0;
    for (size_t k = 0; k < 4; ++k) {
        const QPointF vector = at(k + 1) - at(k);
        sides.push_back({vector, length(vector)});
        const QPointF toPrevious = at(k) - at(k + 1);
        const QPointF toNext = at(k + 2) - at(k + 1);
        const double angle = std::abs(std::atan2(cross(toPrevious, toNext), dot(toPrevious, toNext)));
        deviation += std::abs(angle - std::numbers::pi / 2);
    }
    if (isTrapezoid(sides) || isParallelogram(sides) || deviation / 4 < 1.5) {
        return createQuadPath(quad);
    }
    return std::nullopt;
}

std::optional<AnnotationPath> ShapeDetector::detectTriangle(const std::vector<QPointF>& points) {
    if (points.size() < 3) {
        return std::nullopt;
    }
    const std::vector<QPointF> tri = PathSmoother::reducePoints(convexHull(points), kTriangleTolerance);
    if (tri.size() == 3) {
        return createQuadPath(tri);
    }
    if (tri.size() != 4) {
        return std::nullopt;
    }
    const double sides[4] = {length(tri[1] - tri[0]), length(tri[2] - tri[1]), length(tri[3] - tri[2]),
                             length(tri[0] - tri[3])};
    const auto [shortest, longest] = std::minmax_element(std::begin(sides), std::end(sides));
    if (*shortest < 0.3 * *longest) {
        return createQuadPath(tri);
    }
    return std::nullopt;
}

std::vector<QPointF> ShapeDetector::cutCorners(const std::vector<QPointF>& points) {
    if (points.size() < 3) {
        return points;
    }
    constexpr double kKeep = 0.8;
    constexpr double kShift = 1 - kKeep;
    std::vector<QPointF> list = points;
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<QPointF> next;
        next.reserve(list.size() * 2);
        for (size_t i = 0; i < list.size(); ++i) {
            const QPointF a = list[i];
            const QPointF b = list[(i + 1) % list.size()];
            next.push_back(a * kKeep + b * kShift);
            next.push_back(a * kShift + b * kKeep);
        }
        list = std::move(next);
    }
    return list;
}

AnnotationPath ShapeDetector::createSmoothBlobPath(const std::vector<QPointF>& points, bool useCubicCurves) {
    AnnotationPath path;
    if (points.empty()) {
        return path;
    }
    const bool closed = isClosedShape(points);
    std::vector<QPointF> pts = PathSmoother::reducePoints(points, kTriangleTolerance);
    if (!closed) {
        const std::vector<QPointF> smoothed = PathSmoother::smoothPoints(pts, 0.5, false, false);
        path.moveTo(smoothed[0]);
        for (size_t i = 1; i < smoothed.size(); ++i) {
            path.lineTo(smoothed[i]);
        }
        return path;
    }
    if (pts.size() >= 2) {
        pts.back() = pts.front();
    }
    std::vector<QPointF> extended;
    extended.reserve(pts.size() + 2);
    extended.push_back(pts.back());
    extended.insert(extended.end(), pts.begin(), pts.end());
    extended.push_back(pts.front());
    std::vector<QPointF> collected;
    for (size_t i = 1; i <= pts.size(); ++i) {
        if (!useCubicCurves) {
            collected.push_back((extended[i] + extended[i + 1]) / 2);
        }
        collected.push_back(extended[i + 1]);
    }
    const std::vector<QPointF> outline = cutCorners(collected);
    path.moveTo(outline[0]);
    for (size_t i = 1; i < outline.size(); ++i) {
        path.lineTo(outline[i]);
    }
    path.closeSubpath();
    return path;
}
