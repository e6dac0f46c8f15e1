#include "Track/ui/ProfessionalTrackHeader.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

QImage renderAt(ProfessionalTrackHeader& header, qreal ratio) {
    QImage image(header.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::black);
    header.render(&image);
    return image;
}

// The marks are drawn at the scale of what they are painted into: a window moved to a screen of
// another scale, or a grab at another scale, gets marks drawn at that scale instead of stretched ones.
TEST(ProfessionalTrackHeader, RedrawsItsMarksWhenThePaintTargetsScaleChanges) {
    ProfessionalTrackHeader header;
    header.resize(600, ProfessionalTrackHeader::headerHeight);
    header.setTimerColumnWidth(100);
    header.setDuration(Platform::MediaTime::fromSeconds(60));

    renderAt(header, 1);
    EXPECT_EQ(header.rasterisations(), 1);
    renderAt(header, 1);
    EXPECT_EQ(header.rasterisations(), 1) << "same scale: the cached marks";
    const QImage sharp = renderAt(header, 2);
    EXPECT_EQ(header.rasterisations(), 2) << "a target of scale 2 gets its own marks";
    renderAt(header, 2);
    EXPECT_EQ(header.rasterisations(), 2);
    renderAt(header, 1);
    EXPECT_EQ(header.rasterisations(), 3) << "and back";
    EXPECT_EQ(sharp.devicePixelRatio(), 2);
}

} // namespace
