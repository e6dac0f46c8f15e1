#pragma once

#include "TagWindows/CustomTagTypes.h"

#include <QHashFunctions>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

// One drawn link between two buttons. An exclusive link is named once whichever side it is seen
// from: its source is the id whose text form sorts first.
struct LinkIdentifier {
    QUuid sourceId;
    QUuid targetId;
    LinkType type = LinkType::activate;

    static LinkIdentifier make(const QUuid& source, const QUuid& target, LinkType type);

    friend bool operator==(const LinkIdentifier&, const LinkIdentifier&) = default;
};

size_t qHash(const LinkIdentifier& link, size_t seed = 0) noexcept;

// A link line as the canvas draws it: a quadratic curve from the source's centre to the target's.
struct LinkLine {
    LinkIdentifier link;
    QPointF from;
    QPointF to;
};

namespace LinkGeometry {

// The half width of a line's hit area: points within it of the curve hit the line.
inline constexpr double kHitTolerance = 6;
// How far the curve's control point lies beside the chord's midpoint.
inline constexpr double kBow = 8;

// Every link of the window that can be drawn, in drawing order: for each button with a centre (rows
// in order), its activate links, then deactivate links, then exclusive links not drawn yet (each
// exclusive pair once, from the button met first); links to buttons without a centre are skipped.
std::vector<LinkLine> drawnLinks(const CustomTagWindow& window,
                                 const std::function<std::optional<QPointF>(const QUuid&)>& centreOf);

// The control point: 8 points beside the midpoint, to the side a quarter turn from the direction
// `from` → `to` (on the y-down canvas a line drawn left to right bows downwards).
QPointF controlPoint(const QPointF& from, const QPointF& to);
QPainterPath curve(const QPointF& from, const QPointF& to);
// The tight bounding box of the curve.
QRectF curveBounds(const QPointF& from, const QPointF& to);

// Finds the line under a point: the lines within 6 points of it, the one whose curve's bounding box
// centre is nearest (the earlier line on a tie).
class HitTester {
public:
    explicit HitTester(std::vector<LinkLine> lines);
    std::optional<LinkIdentifier> hitTest(const QPointF& point) const;
    const std::vector<LinkLine>& lines() const { return m_lines; }

private:
    struct Entry {
        QRectF reach;
        QPointF boundsCentre;
    };
    std::vector<LinkLine> m_lines;
    std::vector<Entry> m_entries;
};

// The shortest distance from a point to the curve between two centres.
double distanceToCurve(const QPointF& point, const QPointF& from, const QPointF& to);

} // namespace LinkGeometry
