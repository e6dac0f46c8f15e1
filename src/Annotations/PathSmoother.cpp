#include "Annotations/PathSmoother.h"

#include <cmath>

namespace {

void reduceInto(const std::vector<QPointF>& points, size_t first, size_t last, double epsilon,
                std::vector<QPointF>& out) {
    // Appends the reduction of points[first...last] without its last point.
    if (last - first < 2) {
        for (size_t i = first; i < last; ++i) {
            out.push_back(points[i]);
        }
        return;
    }
    const QPointF a = points[first];
    const QPointF b = points[last];
    const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
    double farthest = 0;
    size_t index = first;
    for (size_t i = first + 1; i < last; ++i) {
        const QPointF p = points[i];
        const double distance = length > 0 ? std::abs((b.y() - a.y()) * p.x() - (b.x() - a.x()) * p.y() +
                                                      b.x() * a.y() - b.y() * a.x()) /
                                                 length
                                           : std::hypot(p.x() - a.x(), p.y() - a.y());
        if (distance > farthest) {
            farthest = distance;
            index = i;
        }
    }
    if (farthest <= epsilon) {
        out.push_back(a);
        return;
    }
    reduceInto(points, first, index, epsilon, out);
    reduceInto(points, index, last, epsilon, out);
}

QPointF hermite(QPointF p0, QPointF p1, QPointF p2, QPointF p3, double s, double t) {
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double w0 = -s * (t3 - 2 * t2 + t);
    const double w1 = 2 * t3 - 3 * t2 + 1 + s * (t2 - t3);
    const double w2 = -2 * t3 + 3 * t2 + s * (t3 - 2 * t2 + t);
    const double w3 = s * (t3 - t2);
    return p0 * w0 + p1 * w1 + p2 * w2 + p3 * w3;
}

} // namespace

std::vector<QPointF> PathSmoother::reducePoints(const std::vector<QPointF>& points, double epsilon) {
    if (points.size() < 3) {
        return points;
    }
    std::vector<QPointF> result;
    reduceInto(points, 0, points.size() - 1, epsilon, result);
    result.push_back(points.back());
    return result;
}

std::vector<QPointF> PathSmoother::smoothPoints(const std::vector<QPointF>& points, double alpha,
                                                bool isClosed, bool skipClosingSegment) {
    const size_t n = points.size();
    if (n < 2) {
        return points;
    }
    const double s = 1 - alpha;
    const size_t segments = isClosed && !skipClosingSegment ? n : n - 1;
    std::vector<QPointF> result;
    result.reserve(segments * 5 + 1);
    for (size_t i = 0; i < segments; ++i) {
        QPointF p0, p3;
        if (isClosed) {
            p0 = points[(i + n - 1) % n];
            p3 = points[(i + 2) % n];
        } else {
            p0 = i == 0 ? points[0] : points[i - 1];
            p3 = i + 2 >= n ? points[n - 1] : points[i + 2];
        }
        const QPointF p1 = points[i];
        const QPointF p2 = points[(i + 1) % n];
        result.push_back(p1);
        for (int step = 1; step <= 4; ++step) {
            result.push_back(hermite(p0, p1, p2, p3, s, 0.2 * step));
        }
    }
    result.push_back(isClosed ? points[0] : points[n - 1]);
    return result;
}

AnnotationPath PathSmoother::smoothPath(const std::vector<QPointF>& points, const Config& config,
                                        bool isClosed) {
    AnnotationPath path;
    if (points.empty()) {
        return path;
    }
    if (points.size() == 1) {
        path.moveTo(points[0]);
        return path;
    }
    const std::vector<QPointF> smoothed = smoothPoints(points, config.alpha, isClosed, false);
    path.reserve(smoothed.size() + 1);
    path.moveTo(smoothed[0]);
    for (size_t i = 1; i < smoothed.size(); ++i) {
        path.lineTo(smoothed[i]);
    }
    if (isClosed) {
        path.closeSubpath();
    }
    return path;
}
