#pragma once

#include "Annotations/AnnotationPath.h"
#include "Stack/AnnotationStyles.h"

#include <QImage>
#include <QSizeF>

#include <vector>

class QPainter;

// The icons of the line, arrow and circle styles, drawn in code so each shows exactly what the
// overlay will draw. Templates: black on transparency, tinted by the control that shows them.
// Geometry is y-up with the origin at the icon's bottom-left corner; only the end points and the
// circle radius scale with the size, heads, ticks, dashes, waves and insets stay in points.
namespace AnnotationGlyphs {

inline constexpr QSizeF kDefaultSize{18, 18};
inline constexpr double kLineWidth = 1.6;
inline constexpr double kHeadLength = 4;
inline constexpr double kDashOn = 3;
inline constexpr double kDashOff = 2;

// One piece of an icon: stroked (solid or with the 3-on, 2-off dash), or filled even-odd.
struct Shape {
    AnnotationPath path;
    bool dashed = false;
    bool filled = false;
};

std::vector<Shape> arrowShapes(ArrowVariant variant, QSizeF size);
std::vector<Shape> lineShapes(LineStyle style, QSizeF size);
std::vector<Shape> circleShapes(CircleStyle style, QSizeF size);

// Draws the shapes in black into `size` at the painter's origin, flipping to y-up. False, and
// nothing drawn, when the painter is not active.
bool paint(QPainter* painter, const std::vector<Shape>& shapes, QSizeF size);

// The icons as template images, at twice the size in pixels for sharp high-density screens.
QImage arrow(ArrowVariant variant, QSizeF size = kDefaultSize);
QImage line(LineStyle style, QSizeF size = kDefaultSize);
QImage circle(CircleStyle style, QSizeF size = kDefaultSize);

} // namespace AnnotationGlyphs
