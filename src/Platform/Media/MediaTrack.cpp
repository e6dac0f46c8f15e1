#include "Platform/Media/MediaTrack.h"

#include <QRectF>

#include <cmath>

namespace Platform::Media {

QSize MediaTrack::uprightSize() const {
    if (naturalSize.isEmpty())
        return naturalSize;
    const QRectF mapped = preferredTransform.mapRect(QRectF(QPointF(0, 0), QSizeF(naturalSize)));
    return QSize(static_cast<int>(std::lround(std::abs(mapped.width()))),
                 static_cast<int>(std::lround(std::abs(mapped.height()))));
}

int MediaTrack::quarterTurns() const {
    // The image of the x axis tells the rotation: (1,0) none, (0,1) a quarter turn clockwise in
    // y-down pixel coordinates, (-1,0) a half turn, (0,-1) three quarters.
    const double a = preferredTransform.m11();
    const double b = preferredTransform.m12();
    const double angle = std::atan2(b, a) * 180.0 / M_PI;
    const int turns = static_cast<int>(std::lround(angle / 90.0));
    return ((turns % 4) + 4) % 4;
}

bool MediaTrack::isMirrored() const {
    return preferredTransform.determinant() < 0;
}

} // namespace Platform::Media
