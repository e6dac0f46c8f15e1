#include "Annotations/AnnotationGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kArrowHeadAngle = std::numbers::pi / 6;

double pointDistance(QPointF a, QPointF b) {
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}

double directionAngle(QPointF start, QPointF end) {
    return std::atan2(end.y() - start.y(), end.x() - start.x());
}

// A tick of total length capLength across the line at `at`, perpendicular to `angle`.
void addPerpendicularTick(AnnotationPath& path, QPointF at, double angle, double capLength) {
    const double perpendicular = angle + std::numbers::pi / 2;
    const double half = capLength * 0.5;
    const QPointF d(half * std::cos(perpendicular), half * std::sin(perpendicular));
    path.moveTo(at + d);
    path.lineTo(at - d);
}

std::vector<double> cumulativeArcLengths(const std::vector<QPointF>& samples) {
    std::vector<double> cumulative(samples.size(), 0.0);
    for (size_t i = 1; i < samples.size(); ++i) {
        cumulative[i] = cumulative[i - 1] + pointDistance(samples[i - 1], samples[i]);
    }
    return cumulative;
}

} // namespace

namespace AnnotationGeometry {

void addArrowHead(AnnotationPath& path, QPointF tip, double angle, double headLength) {
    const QPointF wing1 =
        tip - QPointF(std::cos(angle - kArrowHeadAngle), std::sin(angle - kArrowHeadAngle)) * headLength;
    const QPointF wing2 =
        tip - QPointF(std::cos(angle + kArrowHeadAngle), std::sin(angle + kArrowHeadAngle)) * headLength;
    path.moveTo(wing1);
    path.lineTo(tip);
    path.lineTo(wing2);
}

AnnotationPath arrowPath(QPointF start, QPointF end, ArrowVariant variant, double headLength,
                         double capLength) {
    AnnotationPath path;
    path.moveTo(start);
    path.lineTo(end);
    const double angle = directionAngle(start, end);
    switch (variant) {
    case ArrowVariant::single:
    case ArrowVariant::dashed:
    case ArrowVariant::wavy:
        addArrowHead(path, end, angle, headLength);
        break;
    case ArrowVariant::double_:
        addArrowHead(path, end, angle, headLength);
        addArrowHead(path, start, angle + std::numbers::pi, headLength);
        break;
    case ArrowVariant::measurement:
        addPerpendicularTick(path, end, angle, capLength);
        addPerpendicularTick(path, start, angle, capLength);
        break;
    case ArrowVariant::stopCap:
        break;
    }
    return path;
}

AnnotationPath stopCapPath(QPointF start, QPointF end, double capLength) {
    AnnotationPath path;
    path.moveTo(start);
    path.lineTo(end);
    addPerpendicularTick(path, end, directionAngle(start, end), capLength);
    return path;
}

AnnotationPath dashedArrowPath(QPointF start, QPointF end, double dashLength, double gapLength,
                               double headLength) {
    AnnotationPath path;
    const QPointF delta = end - start;
    const double length = std::hypot(delta.x(), delta.y());
    if (length <= 0.001) {
        return path;
    }
    const QPointF unit = delta / length;
    const double period = dashLength + gapLength;
    if (period <= 0) {
        // No pattern to repeat: one dash over the whole shaft.
        path.moveTo(start);
        path.lineTo(end);
    } else {
        for (double t = 0; t < length; t += period) {
            path.moveTo(start + unit * t);
            path.lineTo(start + unit * std::min(length, t + dashLength));
        }
    }
    addArrowHead(path, end, directionAngle(start, end), headLength);
    return path;
}

std::vector<QPointF> resamplePolyline(const std::vector<QPointF>& points, double step) {
    if (points.size() < 2 || step <= 0) {
        return points;
    }
    std::vector<QPointF> output;
    output.push_back(points.front());
    QPointF previous = points.front();
    double carried = 0;
    size_t i = 1;
    while (i < points.size()) {
        const QPointF p = points[i];
        const double d = pointDistance(previous, p);
        if (d < 0.001) {
            previous = p;
            ++i;
        } else if (carried + d >= step) {
            const QPointF q = previous + (p - previous) * ((step - carried) / d);
            output.push_back(q);
            carried = 0;
            previous = q;
        } else {
            carried += d;
            previous = p;
            ++i;
        }
    }
    if (pointDistance(output.back(), points.back()) > 0.5) {
        output.push_back(points.back());
    }
    return output;
}

std::optional<AnnotationPath> smoothCurvePath(const std::vector<QPointF>& points) {
    const size_t n = points.size();
    if (n < 2) {
        return std::nullopt;
    }
    AnnotationPath path;
    path.reserve(n + 1);
    path.moveTo(points[0]);
    if (n == 2) {
        path.lineTo(points[1]);
        return path;
    }
    path.quadTo(points[0], (points[0] + points[1]) / 2);
    for (size_t i = 1; i + 1 < n; ++i) {
        path.quadTo(points[i], (points[i] + points[i + 1]) / 2);
    }
    path.quadTo(points[n - 1], points[n - 1]);
    return path;
}

std::pair<QPointF, QPointF> pointAndTangent(double d, const std::vector<QPointF>& sampled,
                                            const std::vector<double>& cumulative) {
    if (sampled.empty()) {
        return {QPointF(0, 0), QPointF(1, 0)};
    }
    if (sampled.size() == 1) {
        return {sampled.front(), QPointF(1, 0)};
    }
    const size_t n = std::min(sampled.size(), cumulative.size());
    size_t j = 1;
    while (j < n && cumulative[j] < d) {
        ++j;
    }
    if (n < 2 || j >= n) {
        const size_t last = sampled.size() - 1;
        return {sampled[last], sampled[last] - sampled[last - 1]};
    }
    const double span = cumulative[j] - cumulative[j - 1];
    const double t = cumulative[j - 1] < cumulative[j] ? (d - cumulative[j - 1]) / span : 0;
    const QPointF direction = sampled[j] - sampled[j - 1];
    return {sampled[j - 1] + direction * t, direction};
}

std::optional<AnnotationPath> wavyPath(const std::vector<QPointF>& points, double amplitude,
                                       double wavelength, double flatTailLength) {
    const std::vector<QPointF> samples = resamplePolyline(points, std::max(wavelength / 6, 3.0));
    const size_t n = samples.size();
    if (n < 2) {
        return std::nullopt;
    }
    const std::vector<double> cumulative = cumulativeArcLengths(samples);
    const double total = cumulative.back();
    if (total <= 0.001 || wavelength <= 0) {
        return std::nullopt;
    }
    std::vector<QPointF> displaced;
    displaced.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const QPointF tangent = i == 0       ? samples[1] - samples[0]
                                : i == n - 1 ? samples[n - 1] - samples[n - 2]
                                             : samples[i + 1] - samples[i - 1];
        const double tangentLength = std::hypot(tangent.x(), tangent.y());
        const QPointF normal =
            tangentLength > 0.001 ? QPointF(-tangent.y(), tangent.x()) / tangentLength : QPointF(0, 1);
        double envelope = 1;
        if (flatTailLength > 0) {
            const double remaining = std::max(total - cumulative[i], 0.0);
            if (remaining < flatTailLength) {
                const double u = std::clamp(remaining / flatTailLength, 0.0, 1.0);
                envelope = u * u * (3 - 2 * u);
            }
        }
        const double offset =
            std::sin(2 * std::numbers::pi * cumulative[i] / wavelength) * amplitude * envelope;
        displaced.push_back(samples[i] + normal * offset);
    }
    return smoothCurvePath(displaced);
}

AnnotationPath wavyArrowPath(QPointF start, QPointF end, double amplitude, double wavelength,
                             double flatTailLength, double headLength) {
    AnnotationPath path;
    if (auto wave = wavyPath({start, end}, amplitude, wavelength, flatTailLength)) {
        path = std::move(*wave);
    } else {
        path.moveTo(start);
        path.lineTo(end);
    }
    addArrowHead(path, end, directionAngle(start, end), headLength);
    return path;
}

std::optional<AnnotationPath> backwardCCutsPath(const std::vector<QPointF>& points, double spacing,
                                                double radius) {
    const std::vector<QPointF> samples = resamplePolyline(points, 4);
    if (samples.size() < 2) {
        return std::nullopt;
    }
    const std::vector<double> cumulative = cumulativeArcLengths(samples);
    const double total = cumulative.back();
    if (total <= spacing || spacing <= 0) {
        return std::nullopt;
    }
    AnnotationPath path;
    int cut = 0;
    for (double d = spacing / 2; d < total; d += spacing, ++cut) {
        const auto [point, tangent] = pointAndTangent(d, samples, cumulative);
        const double tangentLength = std::hypot(tangent.x(), tangent.y());
        if (tangentLength <= 0.001) {
            continue; // still counts for the alternation
        }
        const QPointF u = tangent / tangentLength;
        const QPointF normal(-u.y(), u.x());
        const bool even = cut % 2 == 0;
        const double sign = even ? 1 : -1;
        const double baseDegrees = even ? 90 : -90;
        const QPointF centre = point + normal * (sign * 0.7 * radius);
        // 144 degrees in steps of 18: nine points.
        for (int step = 0; step <= 8; ++step) {
            const double theta = (baseDegrees - 72 + 18 * step) * std::numbers::pi / 180;
            const QPointF p = centre + u * (-radius * std::cos(theta)) + normal * (radius * std::sin(theta));
            if (step == 0) {
                path.moveTo(p);
            } else {
                path.lineTo(p);
            }
        }
    }
    return path;
}

} // namespace AnnotationGeometry
