/*
 * Builds icons in two stages: the shape functions turn a style and a size into outlines in y-up
 * points, and paint strokes or fills those in black, in list order. arrow, line and circle join
 * the stages through render, which supplies a transparent image, while paint also works on a
 * caller's own active painter. Arrows and lines share the diagonal computed by shaftFor, whose
 * unit direction and normal place the heads, ticks and waves.
 */
#include "Controls/ui/AnnotationGlyphs.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace AnnotationGlyphs {
namespace {

// The angle between the shaft and each side of the head, 30 degrees, so the head opens 60 degrees
// in all.
constexpr double kHeadAngle = std::numbers::pi / 6;
constexpr double kTickHalfLength = 3;
constexpr double kWaveAmplitude = 1.6;
// Straight pieces per wavy shaft: 48 over one and a half waves, or 32 for a full wave.
constexpr int kWaveSteps = 48;
constexpr double kImageScale = 2;

// The line an arrow or line icon is built on. direction has length 1 and normal is direction
// turned a quarter counterclockwise in y-up space, so offsets along either are in points.
struct Shaft {
    QPointF start;
    QPointF end;
    double length = 0;
    QPointF direction;
    QPointF normal;
};

Shaft shaftFor(QSizeF size) {
    Shaft shaft;
    // Runs from lower left to upper right: at 18 by 18 from (2.7, 2.7) to (15.3, 15.3), about 17.8
    // long.
    shaft.start = QPointF(0.15 * size.width(), 0.15 * size.height());
    shaft.end = QPointF(0.85 * size.width(), 0.85 * size.height());
    const QPointF delta = shaft.end - shaft.start;
    shaft.length = std::hypot(delta.x(), delta.y());
    // An empty size gives a zero length; the fixed direction avoids dividing by it.
    shaft.direction = shaft.length > 0 ? delta / shaft.length : QPointF(1, 0);
    shaft.normal = QPointF(-shaft.direction.y(), shaft.direction.x());
    return shaft;
}

Shape stroke(const AnnotationPath& path, bool dashed = false) {
    return Shape{path, dashed, false};
}

AnnotationPath segment(QPointF a, QPointF b) {
    AnnotationPath path;
    path.moveTo(a);
    path.lineTo(b);
    return path;
}

// Both sides run back from the tip, against the tangent. For a tip at (0, 0) and tangent (1, 0)
// they start near (-3.46, 2) and (-3.46, -2). One path through the tip lets the pen join them
// there.
Shape head(QPointF tip, QPointF tangent) {
    const double angle = std::atan2(tangent.y(), tangent.x());
    AnnotationPath path;
    path.moveTo(tip - kHeadLength * QPointF(std::cos(angle - kHeadAngle), std::sin(angle - kHeadAngle)));
    path.lineTo(tip);
    path.lineTo(tip - kHeadLength * QPointF(std::cos(angle + kHeadAngle), std::sin(angle + kHeadAngle)));
    return stroke(path);
}

Shape tick(const Shaft& shaft, QPointF at) {
    return stroke(segment(at + kTickHalfLength * shaft.normal, at - kTickHalfLength * shaft.normal));
}

// One and a half waves along the shaft; with `fade` full height over the first half, shrinking
// smoothly to nothing by three quarters, so an arrow head sits on a straight end.
AnnotationPath wave(const Shaft& shaft, bool fade) {
    AnnotationPath path;
    for (int i = 0; i <= kWaveSteps; ++i) {
        const double t = static_cast<double>(i) / kWaveSteps;
        double amplitude = 1;
        if (fade) {
            if (t >= 0.75) {
                amplitude = 0;
            } else if (t > 0.5) {
                // s runs from 0 to 1 as t goes from 0.5 to 0.75. The cubic is flat at both ends,
                // so the fade starts and stops without a kink; at t = 0.625, s is 0.5 and the
                // amplitude 0.5.
                const double s = 4 * (t - 0.5);
                amplitude = 1 - s * s * (3 - 2 * s);
            }
        }
        // The sine is zero at t = 0 and t = 1, so even the unfaded wave begins and ends on the
        // shaft's end points.
        const double offset = kWaveAmplitude * std::sin(3 * std::numbers::pi * t) * amplitude;
        const QPointF p = shaft.start + shaft.direction * (shaft.length * t) + shaft.normal * offset;
        if (i == 0) {
            path.moveTo(p);
        } else {
            path.lineTo(p);
        }
    }
    return path;
}

QImage render(const std::vector<Shape>& shapes, QSizeF size) {
    // At least one pixel each way, since a painter can't open on an empty image. 18 by 18 points
    // give 36 by 36 pixels.
    const QSize pixels = (size * kImageScale).toSize().expandedTo(QSize(1, 1));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::transparent);
    // Set before the painter opens, so that painting is in points and paint gets the size
    // unscaled.
    image.setDevicePixelRatio(kImageScale);
    QPainter painter(&image);
    paint(&painter, shapes, size);
    return image;
}

} // namespace

std::vector<Shape> arrowShapes(ArrowVariant variant, QSizeF size) {
    const Shaft shaft = shaftFor(size);
    const AnnotationPath straight = segment(shaft.start, shaft.end);
    switch (variant) {
    case ArrowVariant::single:
        return {stroke(straight), head(shaft.end, shaft.direction)};
    case ArrowVariant::double_:
        // The second head sits on the start and points the opposite way, outward.
        return {stroke(straight), head(shaft.end, shaft.direction), head(shaft.start, -shaft.direction)};
    case ArrowVariant::measurement:
        return {stroke(straight), tick(shaft, shaft.start), tick(shaft, shaft.end)};
    case ArrowVariant::stopCap:
        return {stroke(straight), tick(shaft, shaft.end)};
    case ArrowVariant::dashed:
        return {stroke(straight, true), head(shaft.end, shaft.direction)};
    case ArrowVariant::wavy:
        // Too short to wave: only a head pointing right is left.
        if (shaft.length <= 0.01) {
            return {head(shaft.end, QPointF(1, 0))};
        }
        return {stroke(wave(shaft, true)), head(shaft.end, shaft.direction)};
    }
    return {};
}

std::vector<Shape> lineShapes(LineStyle style, QSizeF size) {
    const Shaft shaft = shaftFor(size);
    switch (style) {
    case LineStyle::solid:
        return {stroke(segment(shaft.start, shaft.end))};
    case LineStyle::dashed:
        return {stroke(segment(shaft.start, shaft.end), true)};
    case LineStyle::wavy:
        if (shaft.length <= 0.01) {
            return {};
        }
        return {stroke(wave(shaft, false))};
    }
    return {};
}

std::vector<Shape> circleShapes(CircleStyle style, QSizeF size) {
    const QRectF rect(QPointF(0, 0), size);
    switch (style) {
    case CircleStyle::standard: {
        AnnotationPath path;
        // The inset leaves room for the pen, which reaches 0.8 beyond the outline.
        path.addEllipse(rect.adjusted(2, 2, -2, -2));
        return {stroke(path)};
    }
    case CircleStyle::spotlight: {
        // A rounded square with a round hole, filled even-odd.
        const QRectF outer = rect.adjusted(3.5, 3.5, -3.5, -3.5);
        // At 18 by 18 the square spans 3.5 to 14.5 and the hole 6.5 to 11.5. QPainterPath works
        // out the rounded corners, and the loop below copies them piece by piece into an
        // AnnotationPath.
        const QPainterPath rounded = [&outer] {
            QPainterPath p;
            p.addRoundedRect(outer, 2.5, 2.5);
            return p;
        }();
        AnnotationPath path;
        for (int i = 0; i < rounded.elementCount(); ++i) {
            const QPainterPath::Element e = rounded.elementAt(i);
            if (e.isMoveTo()) {
                path.moveTo(e);
            } else if (e.isLineTo()) {
                path.lineTo(e);
            } else if (e.isCurveTo()) {
                // QPainterPath stores a curve as three elements, two control points and the end
                // point. All three are used here, so the index skips the other two.
                path.cubicTo(e, rounded.elementAt(i + 1), rounded.elementAt(i + 2));
                i += 2;
            }
        }
        path.closeSubpath();
        // Added to the same path, so that the even-odd fill leaves it open as the hole.
        path.addEllipse(rect.adjusted(6.5, 6.5, -6.5, -6.5));
        return {Shape{path, false, true}};
    }
    case CircleStyle::backwardC: {
        const double r = 0.24 * std::min(size.width(), size.height());
        const QPointF c = rect.center();
        auto arc = [r](QPointF center, double from, double to) {
            AnnotationPath path;
            constexpr int kSteps = 24;
            for (int i = 0; i <= kSteps; ++i) {
                const double a = from + (to - from) * i / kSteps;
                const QPointF p = center + r * QPointF(std::cos(a), std::sin(a));
                if (i == 0) {
                    path.moveTo(p);
                } else {
                    path.lineTo(p);
                }
            }
            return path;
        };
        const double pi = std::numbers::pi;
        // Two arcs of 198 degrees each: the upper left one opens to the right, the lower right one
        // to the left. At 18 by 18 the radius is 4.32 and the centres are about (6.84, 11.81) and
        // (11.16, 6.19).
        return {stroke(arc(QPointF(c.x() - 0.5 * r, c.y() + 0.65 * r), 0.45 * pi, 1.55 * pi)),
                stroke(arc(QPointF(c.x() + 0.5 * r, c.y() - 0.65 * r), -0.55 * pi, 0.55 * pi))};
    }
    }
    return {};
}

bool paint(QPainter* painter, const std::vector<Shape>& shapes, QSizeF size) {
    if (!painter || !painter->isActive()) {
        return false;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The one flip from the icon's y-up geometry to the painter's y-down.
    painter->translate(0, size.height());
    // Must follow the translation: y then lands at height - y, so 2.7 of 18 becomes 15.3. The
    // other way round everything would fall above the icon.
    painter->scale(1, -1);
    for (const Shape& shape : shapes) {
        QPainterPath path = shape.path.toPainterPath();
        if (shape.filled) {
            path.setFillRule(Qt::OddEvenFill);
            painter->fillPath(path, Qt::black);
            continue;
        }
        QPen pen(Qt::black, kLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        if (shape.dashed) {
            // Qt measures dashes in pen widths.
            pen.setDashPattern({kDashOn / kLineWidth, kDashOff / kLineWidth});
            pen.setDashOffset(0);
        }
        painter->strokePath(path, pen);
    }
    // Undoes the flip and the render hint, so the caller's painter comes back as it was.
    painter->restore();
    return true;
}

QImage arrow(ArrowVariant variant, QSizeF size) {
    return render(arrowShapes(variant, size), size);
}

QImage line(LineStyle style, QSizeF size) {
    return render(lineShapes(style, size), size);
}

QImage circle(CircleStyle style, QSizeF size) {
    return render(circleShapes(style, size), size);
}

} // namespace AnnotationGlyphs
