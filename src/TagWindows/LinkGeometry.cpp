/*
 * Turns a window's stored links into curves and finds the curve under a point. drawnLinks collects
 * the lines from the buttons' id lists and a lookup of their centres, and a HitTester takes such a
 * list and prepares a box for each line. Drawing path, bounding box and distance all start from
 * controlPoint, so the bow a user sees is also the one that is hit. Links are named through
 * LinkIdentifier::make, which gives an exclusive pair the same identity from both ends.
 */
#include "TagWindows/LinkGeometry.h"

#include <QSet>
#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Identifiers compare by their upper-case text form, as stored files write them.
QString linkIdText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// The quadratic Bézier formula: t = 0 gives p0 and t = 1 gives p2, while p1 only pulls the curve
// towards itself.
QPointF pointOnLinkCurve(const QPointF& p0, const QPointF& p1, const QPointF& p2, double t) {
    const double u = 1 - t;
    return u * u * p0 + 2 * u * t * p1 + t * t * p2;
}

double distanceFromPointToSegment(const QPointF& point, const QPointF& a, const QPointF& b) {
    const QPointF ab = b - a;
    const double lengthSquared = QPointF::dotProduct(ab, ab);
    // A segment whose ends coincide has no direction to project on; t = 0 then measures to that
    // one point instead of dividing by zero.
    double t = lengthSquared > 0 ? QPointF::dotProduct(point - a, ab) / lengthSquared : 0;
    // Keeps the nearest point on the segment rather than on its endless line: from (0,0) to
    // (10,0), the point (13,4) gives t = 1.3, clamped to 1, and so distance 5.
    t = std::clamp(t, 0.0, 1.0);
    const QPointF nearest = a + t * ab;
    return std::hypot(point.x() - nearest.x(), point.y() - nearest.y());
}

} // namespace

LinkIdentifier LinkIdentifier::make(const QUuid& source, const QUuid& target, LinkType type) {
    // Only exclusive links are reordered. For the other types the direction is part of the
    // meaning, so A to B and B to A stay different links.
    if (type == LinkType::exclusive && linkIdText(target) < linkIdText(source)) {
        return {target, source, type};
    }
    return {source, target, type};
}

// Must cover no field that operator== ignores, or equal links would land in different hash
// buckets.
size_t qHash(const LinkIdentifier& link, size_t seed) noexcept {
    return qHashMulti(seed, link.sourceId, link.targetId, int(link.type));
}

namespace LinkGeometry {

std::vector<LinkLine> drawnLinks(const CustomTagWindow& window,
                                 const std::function<std::optional<QPointF>(const QUuid&)>& centreOf) {
    std::vector<LinkLine> lines;
    QSet<QString> drawnPairs;
    for (const CustomTagRow& row : window.rows) {
        for (const CustomTagButton& source : row.buttons) {
            const std::optional<QPointF> from = centreOf(source.id);
            if (!from) {
                // A button without a centre contributes no lines; links that others hold towards
                // it fail at their own centre lookup.
                continue;
            }
            const auto addAll = [&](const std::vector<QUuid>& targets, LinkType type) {
                for (const QUuid& target : targets) {
                    if (const std::optional<QPointF> to = centreOf(target)) {
                        lines.push_back({LinkIdentifier::make(source.id, target, type), *from, *to});
                    }
                }
            };
            addAll(source.activatesButtons, LinkType::activate);
            addAll(source.deactivatesButtons, LinkType::deactivate);
            for (const QUuid& partner : source.exclusiveWith) {
                const QString a = linkIdText(source.id);
                const QString b = linkIdText(partner);
                // Both partners store the link, so the ids are joined in sorted order: whichever
                // button is met first, the pair yields the same key and the second meeting is
                // skipped.
                const QString pair = a < b ? a + b : b + a;
                if (drawnPairs.contains(pair)) {
                    continue;
                }
                drawnPairs.insert(pair);
                if (const std::optional<QPointF> to = centreOf(partner)) {
                    lines.push_back(
                        {LinkIdentifier::make(source.id, partner, LinkType::exclusive), *from, *to});
                }
            }
        }
    }
    return lines;
}

QPointF controlPoint(const QPointF& from, const QPointF& to) {
    const double dx = to.x() - from.x();
    const double dy = to.y() - from.y();
    // The minimum of 1 avoids a division by zero when both centres coincide; dx and dy are then 0
    // and the control point is the midpoint itself.
    const double length = std::max(std::hypot(dx, dy), 1.0);
    const QPointF middle = (from + to) / 2;
    // (-dy, dx) / length is the unit vector a quarter turn from the chord. From (0,0) to (100,0)
    // the midpoint (50,0) moves to (50,8), and the curve itself passes through (50,4), half as far
    // out.
    return {middle.x() - kBow * dy / length, middle.y() + kBow * dx / length};
}

QPainterPath curve(const QPointF& from, const QPointF& to) {
    QPainterPath path(from);
    path.quadTo(controlPoint(from, to), to);
    return path;
}

QRectF curveBounds(const QPointF& from, const QPointF& to) {
    const QPointF control = controlPoint(from, to);
    // Starts from the box of the two end points, which the curve always touches, and widens it
    // only where the curve bulges past them.
    double left = std::min(from.x(), to.x());
    double right = std::max(from.x(), to.x());
    double top = std::min(from.y(), to.y());
    double bottom = std::max(from.y(), to.y());
    // An axis has an extreme inside the curve where its derivative is zero.
    const auto extreme = [](double p0, double p1, double p2) -> std::optional<double> {
        const double denominator = p0 - 2 * p1 + p2;
        // With a zero denominator the axis runs evenly from end to end, so the end points already
        // bound it.
        if (denominator == 0) {
            return std::nullopt;
        }
        // For y values 0, 8, 0 this is -8 / -16 = 0.5, where y is 4; the box therefore reaches
        // down to 4 and not to the control point's 8.
        const double t = (p0 - p1) / denominator;
        if (t <= 0 || t >= 1) {
            return std::nullopt;
        }
        return t;
    };
    if (const std::optional<double> t = extreme(from.x(), control.x(), to.x())) {
        const double x = pointOnLinkCurve(from, control, to, *t).x();
        left = std::min(left, x);
        right = std::max(right, x);
    }
    if (const std::optional<double> t = extreme(from.y(), control.y(), to.y())) {
        const double y = pointOnLinkCurve(from, control, to, *t).y();
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    return {QPointF(left, top), QPointF(right, bottom)};
}

// Measures against 48 straight chords between points on the curve, which approximates the true
// distance closely for so slight a bow.
double distanceToCurve(const QPointF& point, const QPointF& from, const QPointF& to) {
    constexpr int kSegments = 48;
    const QPointF control = controlPoint(from, to);
    double best = std::numeric_limits<double>::infinity();
    QPointF previous = from;
    for (int step = 1; step <= kSegments; ++step) {
        const QPointF next = pointOnLinkCurve(from, control, to, double(step) / kSegments);
        best = std::min(best, distanceFromPointToSegment(point, previous, next));
        previous = next;
    }
    return best;
}

HitTester::HitTester(std::vector<LinkLine> lines)
    : m_lines(std::move(lines)) {
    m_entries.reserve(m_lines.size());
    for (const LinkLine& line : m_lines) {
        const QRectF bounds = curveBounds(line.from, line.to);
        m_entries.push_back(
            {bounds.adjusted(-kHitTolerance, -kHitTolerance, kHitTolerance, kHitTolerance), bounds.center()});
    }
}

std::optional<LinkIdentifier> HitTester::hitTest(const QPointF& point) const {
    std::optional<LinkIdentifier> best;
    double bestDistance = 0;
    for (size_t index = 0; index < m_lines.size(); ++index) {
        const Entry& entry = m_entries[index];
        // A cheap test before the 48-step distance. The box is widened by the same tolerance used
        // below, so it rejects no point that the curve would accept.
        if (!entry.reach.contains(point)) {
            continue;
        }
        const LinkLine& line = m_lines[index];
        if (distanceToCurve(point, line.from, line.to) > kHitTolerance) {
            continue;
        }
        const double distance =
            std::hypot(point.x() - entry.boundsCentre.x(), point.y() - entry.boundsCentre.y());
        // The strict comparison keeps the earlier line when two box centres are equally near.
        if (!best || distance < bestDistance) {
            best = line.link;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace LinkGeometry
