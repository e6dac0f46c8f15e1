#pragma once

#include "Layout/DividerOrientation.h"

#include <QPointF>
#include <QRectF>

#include <array>

// Drawing and drag arithmetic of the dividers between the panes, in view coordinates (y down).
namespace DividerGeometry {

// The grip: three 2 × 2 dots centred on the bar, 4 points apart along its length.
std::array<QRectF, 3> gripDots(DividerOrientation orientation, const QRectF& bounds);

// The movement between two mouse positions along the axis the divider is dragged on: sideways for a
// vertical divider, downwards (positive) for a horizontal one.
double movementAlongAxis(DividerOrientation orientation, QPointF previous, QPointF current);

} // namespace DividerGeometry
