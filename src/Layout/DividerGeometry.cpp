/*
 * Computes the grip dots and the drag distance of a divider from its orientation, keeping no
 * state.
 */
#include "Layout/DividerGeometry.h"

namespace DividerGeometry {

std::array<QRectF, 3> gripDots(DividerOrientation orientation, const QRectF& bounds) {
    const QPointF centre = bounds.center();
    std::array<QRectF, 3> dots;
    for (int i = 0; i < 3; ++i) {
        // The offsets are -5, -1 and 3; with dots 2 long the row spans -5 to +5, centred on the
        // bar.
        const double along = -5.0 + 4.0 * i;
        dots[static_cast<std::size_t>(i)] = orientation == DividerOrientation::vertical
                                                ? QRectF(centre.x() - 1, centre.y() + along, 2, 2)
                                                : QRectF(centre.x() + along, centre.y() - 1, 2, 2);
    }
    return dots;
}

double movementAlongAxis(DividerOrientation orientation, QPointF previous, QPointF current) {
    return orientation == DividerOrientation::vertical ? current.x() - previous.x()
                                                       : current.y() - previous.y();
}

} // namespace DividerGeometry
