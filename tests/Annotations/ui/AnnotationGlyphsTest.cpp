#include "Controls/ui/AnnotationGlyphs.h"
#include "Annotations/AnnotationStyle.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using AnnotationGlyphs::Shape;

std::vector<QPointF> pointsOf(const Shape& shape) {
    std::vector<QPointF> points;
    for (const auto& element : shape.path.elements()) {
        points.insert(points.end(), element.points.begin(), element.points.end());
    }
    return points;
}

void expectNear(QPointF actual, QPointF expected, double tolerance = 0.01) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

// Signed distance of a point from the shaft line through (2.7, 2.7) and (15.3, 15.3).
double offShaft(QPointF p) {
    return (p.y() - p.x()) / std::sqrt(2.0);
}

} // namespace

TEST(AnnotationGlyphsTest, SingleArrowShaftAndHead) {
    const auto shapes = AnnotationGlyphs::arrowShapes(ArrowVariant::single, AnnotationGlyphs::kDefaultSize);
    ASSERT_EQ(shapes.size(), 2u);
    const auto shaft = pointsOf(shapes[0]);
    expectNear(shaft.front(), {2.7, 2.7});
    expectNear(shaft.back(), {15.3, 15.3});
    const auto head = pointsOf(shapes[1]);
    ASSERT_EQ(head.size(), 3u);
    expectNear(head[0], {11.44, 14.26});
    expectNear(head[1], {15.3, 15.3});
    expectNear(head[2], {14.26, 11.44});
}

TEST(AnnotationGlyphsTest, ArrowVariantsPieces) {
    struct Case {
        ArrowVariant variant;
        size_t pieces;
        bool dashedShaft;
    };
    const Case cases[] = {
        {ArrowVariant::single, 2, false},      {ArrowVariant::double_, 3, false},
        {ArrowVariant::measurement, 3, false}, {ArrowVariant::stopCap, 2, false},
        {ArrowVariant::dashed, 2, true},       {ArrowVariant::wavy, 2, false},
    };
    for (const Case& c : cases) {
        const auto shapes = AnnotationGlyphs::arrowShapes(c.variant, AnnotationGlyphs::kDefaultSize);
        ASSERT_EQ(shapes.size(), c.pieces) << arrowVariantName(c.variant).toStdString();
        EXPECT_EQ(shapes[0].dashed, c.dashedShaft);
        for (size_t i = 1; i < shapes.size(); ++i) {
            EXPECT_FALSE(shapes[i].dashed) << "heads and ticks are solid";
        }
    }
    // A stop cap's one tick is 6 points long, across the upper-right end.
    const auto stop = AnnotationGlyphs::arrowShapes(ArrowVariant::stopCap, AnnotationGlyphs::kDefaultSize);
    const auto tick = pointsOf(stop[1]);
    EXPECT_NEAR(std::hypot(tick[1].x() - tick[0].x(), tick[1].y() - tick[0].y()), 6, 1e-9);
    expectNear((tick[0] + tick[1]) / 2, {15.3, 15.3});
    // A double arrow's second head points back down the shaft.
    const auto twin = AnnotationGlyphs::arrowShapes(ArrowVariant::double_, AnnotationGlyphs::kDefaultSize);
    expectNear(pointsOf(twin[2])[1], {2.7, 2.7});
    expectNear(pointsOf(twin[2])[0], {6.56, 3.74});
}

TEST(AnnotationGlyphsTest, WavesEndOnTheEndPoint) {
    const auto arrow =
        pointsOf(AnnotationGlyphs::arrowShapes(ArrowVariant::wavy, AnnotationGlyphs::kDefaultSize)[0]);
    const auto line =
        pointsOf(AnnotationGlyphs::lineShapes(LineStyle::wavy, AnnotationGlyphs::kDefaultSize)[0]);
    ASSERT_EQ(arrow.size(), 49u);
    ASSERT_EQ(line.size(), 49u);
    expectNear(arrow.back(), {15.3, 15.3}, 1e-9);
    expectNear(line.back(), {15.3, 15.3}, 1e-9);
    // The arrow's last quarter is straight; the line still waves there.
    for (size_t i = 36; i < arrow.size(); ++i) {
        EXPECT_NEAR(offShaft(arrow[i]), 0, 1e-9) << i;
    }
    EXPECT_GT(std::abs(offShaft(line[40])), 0.5);
    // Full amplitude in the first half: a crest of 1.6 points at t = 1/6.
    EXPECT_NEAR(offShaft(arrow[8]), 1.6, 1e-9);
}

TEST(AnnotationGlyphsTest, OnlyEndPointsAndRadiusScale) {
    const QSizeF big(36, 36);
    const auto shapes = AnnotationGlyphs::arrowShapes(ArrowVariant::single, big);
    expectNear(pointsOf(shapes[0]).front(), {5.4, 5.4});
    const auto head = pointsOf(shapes[1]);
    EXPECT_NEAR(std::hypot(head[0].x() - head[1].x(), head[0].y() - head[1].y()), 4, 1e-9);
    // The standard circle keeps its 2-point inset at any size.
    const QRectF ring = AnnotationGlyphs::circleShapes(CircleStyle::standard, big)[0].path.boundingRect();
    EXPECT_NEAR(ring.left(), 2, 1e-9);
    EXPECT_NEAR(ring.right(), 34, 1e-9);
}

TEST(AnnotationGlyphsTest, PaintingNeedsAnActivePainter) {
    QPainter inactive;
    EXPECT_FALSE(AnnotationGlyphs::paint(&inactive, {}, AnnotationGlyphs::kDefaultSize));
    EXPECT_FALSE(AnnotationGlyphs::paint(nullptr, {}, AnnotationGlyphs::kDefaultSize));
}

TEST(AnnotationGlyphsTest, RenderedTemplatesAreBlackOnClear) {
    const QImage single = AnnotationGlyphs::arrow(ArrowVariant::single);
    EXPECT_EQ(single.size(), QSize(36, 36));
    EXPECT_EQ(single.devicePixelRatio(), 2.0);
    // The shaft's middle (9, 9) is inked; y-up is flipped into the image, so the lower-left corner
    // of the icon is the image's bottom-left.
    const QColor middle = single.pixelColor(18, 18);
    EXPECT_GT(middle.alpha(), 200);
    EXPECT_EQ(middle.red(), 0);
    EXPECT_EQ(single.pixelColor(2, 2).alpha(), 0);
    EXPECT_EQ(single.pixelColor(33, 33).alpha(), 0);

    // Spotlight: filled ring, clear hole.
    const QImage spotlight = AnnotationGlyphs::circle(CircleStyle::spotlight);
    EXPECT_GT(spotlight.pixelColor(10, 10).alpha(), 200);
    EXPECT_EQ(spotlight.pixelColor(18, 18).alpha(), 0);

    // The dashed line leaves gaps: less ink than the solid one.
    auto ink = [](const QImage& image) {
        long total = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                total += image.pixelColor(x, y).alpha();
            }
        }
        return total;
    };
    EXPECT_LT(ink(AnnotationGlyphs::line(LineStyle::dashed)), ink(AnnotationGlyphs::line(LineStyle::solid)));
}

TEST(AnnotationStyleTest, DefaultsAreRedFourPointsAndABoldItalicLabelFont) {
    const AnnotationStyle style;
    EXPECT_EQ(style.color, QColor(255, 0, 0));
    EXPECT_EQ(style.lineWidth, 4.0);
    ASSERT_TRUE(style.font);
    EXPECT_EQ(style.font->pixelSize(), 24);
    EXPECT_TRUE(style.font->bold());
    EXPECT_TRUE(style.font->italic());
}
