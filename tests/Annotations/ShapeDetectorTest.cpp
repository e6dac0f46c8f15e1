#include "Annotations/ShapeDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using Points = std::vector<QPointF>;
using Type = AnnotationPath::ElementType;

Points circlePoints(QPointF center, double radius, int count, double sweep = 2 * std::numbers::pi) {
    Points points;
    for (int i = 0; i <= count; ++i) {
        const double angle = sweep * i / count;
        points.emplace_back(center.x() + radius * std::cos(angle), center.y() + radius * std::sin(angle));
    }
    return points;
}

// A stroke along the polygon's sides with a point every `step`, ending on its first corner, or
// `shortBy` before it on the closing side.
Points traced(const Points& corners, double shortBy = 0, double step = 3) {
    Points points;
    for (size_t i = 0; i < corners.size(); ++i) {
        const QPointF a = corners[i];
        const QPointF b = corners[(i + 1) % corners.size()];
        const int steps = std::max(1, static_cast<int>(std::hypot(b.x() - a.x(), b.y() - a.y()) / step));
        for (int s = 0; s < steps; ++s) {
            points.push_back(a + (b - a) * (static_cast<double>(s) / steps));
        }
    }
    const QPointF last = corners.back();
    const QPointF first = corners.front();
    const double side = std::hypot(first.x() - last.x(), first.y() - last.y());
    while (shortBy > 0 && !points.empty() &&
           std::hypot(points.back().x() - first.x(), points.back().y() - first.y()) < shortBy) {
        points.pop_back();
    }
    points.push_back(first + (last - first) * (shortBy / side));
    return points;
}

size_t countOf(const AnnotationPath& path, Type type) {
    size_t count = 0;
    for (const auto& element : path.elements()) {
        count += element.type == type ? 1 : 0;
    }
    return count;
}

} // namespace

TEST(ShapeDetectorTest, TooFewPointsGiveNoResult) {
    EXPECT_FALSE(ShapeDetector::detectShape({}));
    EXPECT_FALSE(ShapeDetector::detectShape({{0, 0}, {1, 1}}));
}

TEST(ShapeDetectorTest, RecognisesShapes) {
    struct Case {
        const char* name;
        Points stroke;
        bool closed;
        size_t cubics; // 4 for a circle or ellipse
        size_t lines;  // corners after the first, for polygons
    };
    const std::vector<Case> cases = {
        {"circle", circlePoints({100, 100}, 50, 40), true, 4, 0},
        {"rectangle", traced({{0, 0}, {120, 0}, {120, 60}, {0, 60}}, 6), true, 0, 3},
        {"triangle", traced({{0, 0}, {100, 0}, {50, 90}}, 5), true, 0, 2},
        {"open arc", circlePoints({0, 0}, 50, 20, std::numbers::pi), false, 0, 0},
    };
    for (const Case& c : cases) {
        const auto result = ShapeDetector::detectShape(c.stroke);
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->isClosed, c.closed) << c.name;
        if (!c.closed) {
            EXPECT_EQ(countOf(result->path, Type::closeSubpath), 0u) << c.name;
            continue;
        }
        EXPECT_EQ(countOf(result->path, Type::curveTo), c.cubics) << c.name;
        if (c.lines > 0) {
            EXPECT_EQ(countOf(result->path, Type::lineTo), c.lines) << c.name;
        }
    }
}

TEST(ShapeDetectorTest, CircleFitFindsCentreAndRadius) {
    const ShapeDetector::CircleFit fit = ShapeDetector::fitCircle(circlePoints({300, -40}, 25, 12));
    EXPECT_NEAR(fit.center.x(), 300, 1e-6);
    EXPECT_NEAR(fit.center.y(), -40, 1e-6);
    EXPECT_NEAR(fit.radius, 25, 1e-6);
    EXPECT_NEAR(fit.error, 0, 1e-6);
}

TEST(ShapeDetectorTest, ExactlyClosedStrokeIsRecognised) {
    // The stroke ends exactly on its first point; it must not collapse to an open two-point line.
    const auto result = ShapeDetector::detectShape(traced({{0, 0}, {120, 0}, {120, 60}, {0, 60}}));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->isClosed);
    EXPECT_EQ(countOf(result->path, Type::lineTo), 3u);
}

TEST(ShapeDetectorTest, ClosednessThreshold) {
    // Bounding box 30 x 40, diagonal 50: the limit on the end gap is 15.
    const Points atLimit = {{0, 0}, {30, 40}, {0, 40}, {0, 15}};
    const Points below = {{0, 0}, {30, 40}, {0, 40}, {0, 14.999}};
    EXPECT_FALSE(ShapeDetector::isClosedShape(atLimit));
    EXPECT_TRUE(ShapeDetector::isClosedShape(below));
    EXPECT_FALSE(ShapeDetector::isClosedShape({{0, 0}, {0, 0}}));
}

TEST(ShapeDetectorTest, ArcCoverageTable) {
    const QPointF c(0, 0);
    auto at = [](double angle) { return QPointF(std::cos(angle), std::sin(angle)); };
    const double pi = std::numbers::pi;
    struct Case {
        const char* name;
        Points points;
        bool covered;
    };
    const std::vector<Case> cases = {
        {"empty", {}, false},
        {"half circle", {at(0), at(pi / 2), at(pi)}, false},
        {"every quarter", {at(0), at(pi / 2), at(pi), at(-pi / 2)}, true},
        {"gap just below 0.6 pi", {at(0), at(0.59 * pi), at(pi), at(1.5 * pi)}, true},
        {"gap just above 0.6 pi", {at(0), at(0.61 * pi), at(pi), at(1.5 * pi)}, false},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(ShapeDetector::hasSufficientArcCoverage(k.points, c), k.covered) << k.name;
    }
}

TEST(ShapeDetectorTest, EllipseFitAndRejection) {
    Points ellipse;
    for (int i = 0; i < 16; ++i) {
        const double a = 2 * std::numbers::pi * i / 16;
        ellipse.emplace_back(50 + 40 * std::cos(a), 20 + 10 * std::sin(a));
    }
    const auto fit = ShapeDetector::fitEllipse(ellipse);
    EXPECT_NEAR(fit.center.x(), 50, 1e-9);
    EXPECT_NEAR(fit.size.width(), 80, 1e-9);
    EXPECT_NEAR(fit.size.height(), 20, 1e-9);
    EXPECT_NEAR(fit.error, 0, 1e-9);
    EXPECT_TRUE(ShapeDetector::detectEllipse(ellipse));
    EXPECT_FALSE(ShapeDetector::detectEllipse(Points(ellipse.begin(), ellipse.begin() + 5)));
    // A square's corners lie outside its inscribed ellipse: error 1.
    EXPECT_FALSE(ShapeDetector::detectEllipse({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 10}}));
}

TEST(ShapeDetectorTest, ConvexHull) {
    EXPECT_EQ(ShapeDetector::convexHull({{0, 0}, {5, 5}, {10, 10}}), (Points{{0, 0}, {10, 10}}));
    const Points hull = ShapeDetector::convexHull({{5, 5}, {10, 0}, {0, 0}, {10, 10}, {0, 10}, {5, 0}});
    EXPECT_EQ(hull, (Points{{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
}

TEST(ShapeDetectorTest, RemoveShortestSegment) {
    EXPECT_FALSE(ShapeDetector::removeShortestSegment({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    EXPECT_FALSE(ShapeDetector::removeShortestSegment(Points(6, QPointF(0, 0)) /* 6 points */));
    const auto four = ShapeDetector::removeShortestSegment({{0, 0}, {10, 0}, {10, 10}, {9, 11}, {0, 10}});
    ASSERT_TRUE(four);
    EXPECT_EQ(*four, (Points{{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    // The closing side is the shortest: its end point p[0] goes.
    const auto wrapped = ShapeDetector::removeShortestSegment({{0, 1}, {0, 10}, {10, 10}, {10, 0}, {0, 0}});
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(wrapped->front(), QPointF(0, 10));
}

TEST(ShapeDetectorTest, QuadrilateralAcceptance) {
    EXPECT_TRUE(ShapeDetector::shouldAcceptAsQuadrilateral({{0, 0}, {10, 0}, {10, 5}, {0, 5}}));
    // A diamond fills half its box and has no near-straight corner.
    EXPECT_FALSE(ShapeDetector::shouldAcceptAsQuadrilateral({{50, 0}, {100, 50}, {50, 100}, {0, 50}}));
    // A sliver: every corner within 10 of the line through its neighbours.
    // area ratio 0.55, not above it.
    EXPECT_TRUE(ShapeDetector::shouldAcceptAsQuadrilateral({{0, 0}, {200, 0}, {110, 4}, {90, 4}}));
}

TEST(ShapeDetectorTest, ParallelSides) {
    using Side = ShapeDetector::Side;
    // Side vectors are compared as they run: the opposite sides of a rectangle point against each
    // other (angle pi), while a crossed outline's opposite sides run the same way.
    const std::vector<Side> rectangle = {{{10, 0}, 10}, {{0, 5}, 5}, {{-10, 0}, 10}, {{0, -5}, 5}};
    const std::vector<Side> bowtie = {{{10, 0}, 10}, {{-10, 5}, 11.2}, {{10, 0}, 10}, {{-10, -5}, 11.2}};
    const std::vector<Side> crossed = {{{10, 0}, 10}, {{-10, 1}, 10}, {{10, 0}, 10}, {{-10, -1}, 10}};
    EXPECT_FALSE(ShapeDetector::isTrapezoid(rectangle));
    EXPECT_TRUE(ShapeDetector::isTrapezoid(bowtie));
    EXPECT_FALSE(ShapeDetector::isParallelogram(bowtie));
    EXPECT_TRUE(ShapeDetector::isParallelogram(crossed));
}

TEST(ShapeDetectorTest, TriangleCornerCounts) {
    EXPECT_TRUE(ShapeDetector::detectTriangle({{0, 0}, {100, 0}, {50, 80}}));
    // Four corners with one short side keep all four corners.
    const auto clipped = ShapeDetector::detectTriangle({{0, 0}, {100, 0}, {55, 80}, {45, 80}});
    ASSERT_TRUE(clipped);
    EXPECT_EQ(countOf(*clipped, Type::lineTo), 3u);
    EXPECT_FALSE(ShapeDetector::detectTriangle({{0, 0}, {100, 0}, {100, 100}, {0, 100}}));
}

TEST(ShapeDetectorTest, CornerCuttingDoublesTwice) {
    EXPECT_EQ(ShapeDetector::cutCorners({{0, 0}, {10, 0}, {0, 10}}).size(), 12u);
    EXPECT_EQ(ShapeDetector::cutCorners({{0, 0}, {10, 0}}).size(), 2u);
}
