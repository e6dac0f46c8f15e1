/*
 * Checks the points and element kinds that AnnotationGeometry produces for arrows, dashes,
 * resampled lines, waves, smooth curves and C-shaped cuts. Most inputs lie along an axis, so the
 * expected coordinates can be worked out by hand. typesOf checks the structure of a path, while
 * pointAt and expectNear check where its elements end.
 */
#include "Annotations/AnnotationGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Type = AnnotationPath::ElementType;

// Reduces a path to its element kinds, so that M, L, M, L, L reads as a shaft followed by an open
// head.
std::vector<Type> typesOf(const AnnotationPath& path) {
    std::vector<Type> types;
    for (const auto& element : path.elements()) {
        types.push_back(element.type);
    }
    return types;
}

// The last point of an element is where it ends; control points come before it. The index is
// checked by at(), but the element must have at least one point.
QPointF pointAt(const AnnotationPath& path, size_t index) {
    return path.elements().at(index).points.back();
}

// The tolerance absorbs rounding from the cosine and sine in the heads; what names the point in a
// failure.
void expectNear(QPointF actual, QPointF expected, const char* what) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << what;
}

} // namespace

TEST(AnnotationGeometryTest, ArrowVariantsDrawTheirHeadsAndTicks) {
    constexpr Type M = Type::moveTo;
    constexpr Type L = Type::lineTo;
    struct Case {
        ArrowVariant variant;
        std::vector<Type> types;
    };
    // A head takes three elements (wing, tip, wing) and a measurement tick takes two. For stopCap
    // this function gives the bare shaft, and stopCapPath below adds the tick. Dashed and wavy
    // come out like single here; their own shafts are made by dashedArrowPath and wavyArrowPath.
    const Case cases[] = {
        {ArrowVariant::single, {M, L, M, L, L}},         {ArrowVariant::dashed, {M, L, M, L, L}},
        {ArrowVariant::wavy, {M, L, M, L, L}},           {ArrowVariant::double_, {M, L, M, L, L, M, L, L}},
        {ArrowVariant::measurement, {M, L, M, L, M, L}}, {ArrowVariant::stopCap, {M, L}},
    };
    for (const Case& c : cases) {
        const AnnotationPath path = AnnotationGeometry::arrowPath({0, 0}, {100, 0}, c.variant, 10, 10);
        EXPECT_EQ(typesOf(path), c.types) << arrowVariantName(c.variant).toStdString();
    }

    // The wings stand at 30 degrees to the shaft: 10 * cos 30° = 8.66 back from the tip and 10 *
    // sin 30° = 5 to the side, so the end head has a wing at (91.34, 5).
    const double wing = 10 * std::cos(std::numbers::pi / 6);
    const AnnotationPath twoHeads =
        AnnotationGeometry::arrowPath({0, 0}, {100, 0}, ArrowVariant::double_, 10, 10);
    expectNear(pointAt(twoHeads, 2), {100 - wing, 5}, "end wing");
    expectNear(pointAt(twoHeads, 3), {100, 0}, "end tip");
    // The start head points the other way, which also swaps its sides: its first wing is at -5
    // where that of the end head is at +5.
    expectNear(pointAt(twoHeads, 5), {wing, -5}, "start wing");
    expectNear(pointAt(twoHeads, 6), {0, 0}, "start tip");

    const AnnotationPath ticks =
        AnnotationGeometry::arrowPath({0, 0}, {100, 0}, ArrowVariant::measurement, 10, 10);
    expectNear(pointAt(ticks, 2), {100, 5}, "end tick, half the cap on either side");
    expectNear(pointAt(ticks, 3), {100, -5}, "end tick");
    expectNear(pointAt(ticks, 4), {0, 5}, "start tick");

    const AnnotationPath cap = AnnotationGeometry::stopCapPath({0, 0}, {0, 50}, 10);
    ASSERT_EQ(typesOf(cap), (std::vector<Type>{M, L, M, L}));
    // The first tick point lies to the same side as above: at +y for a shaft along +x, hence at -x
    // for a shaft along +y.
    expectNear(pointAt(cap, 2), {-5, 50}, "a vertical shaft gets a horizontal tick");
    expectNear(pointAt(cap, 3), {5, 50}, "only at the end");
}

TEST(AnnotationGeometryTest, ArrowWithoutLengthPointsAlongX) {
    const AnnotationPath path = AnnotationGeometry::arrowPath({5, 5}, {5, 5}, ArrowVariant::single, 10, 10);
    const double wing = 10 * std::cos(std::numbers::pi / 6);
    // With no direction to take from the points, the wing is at (5 - 8.66, 5 + 5) = (-3.66, 10)
    // instead of at NaN coordinates.
    expectNear(pointAt(path, 2), {5 - wing, 10}, "wing as for an arrow along +x");
    // The dashed form treats a length of 0.0005 as nothing to draw and leaves out the head too.
    EXPECT_TRUE(AnnotationGeometry::dashedArrowPath({5, 5}, {5.0005, 5}, 8, 6, 10).isEmpty());
}

TEST(AnnotationGeometryTest, DashesStartFullAndAreCutAtTheEnd) {
    struct Case {
        double length;
        std::vector<std::pair<double, double>> dashes;
    };
    // A dash of 8 and a gap of 6 start a new dash every 14. At length 20 the second dash would run
    // from 14 to 22 and is cut at 20; at length 10 the end falls into a gap, so the shaft stops at
    // 8, short of the tip.
    const Case cases[] = {
        {10, {{0, 8}}},
        {20, {{0, 8}, {14, 20}}},
        {30, {{0, 8}, {14, 22}, {28, 30}}},
    };
    for (const Case& c : cases) {
        const AnnotationPath path = AnnotationGeometry::dashedArrowPath({0, 0}, {c.length, 0}, 8, 6, 10);
        const auto& elements = path.elements();
        // Two elements per dash and three for the head: 5, 7 and 9 for the three lengths.
        // Asserted, because the loop below indexes by these counts.
        ASSERT_EQ(elements.size(), c.dashes.size() * 2 + 3) << c.length;
        for (size_t i = 0; i < c.dashes.size(); ++i) {
            EXPECT_EQ(elements[2 * i].points.front(), QPointF(c.dashes[i].first, 0)) << c.length;
            EXPECT_EQ(elements[2 * i + 1].points.front(), QPointF(c.dashes[i].second, 0)) << c.length;
        }
        // The tip is the middle element of the head, so it is second to last.
        EXPECT_EQ(pointAt(path, elements.size() - 2), QPointF(c.length, 0)) << "the head's tip";
    }
}

TEST(AnnotationGeometryTest, ResamplingSpacesPointsEvenly) {
    const std::vector<QPointF> line{{0, 0}, {10, 0}};
    // A spacing of 0 could never advance along the line, so the points come back unchanged.
    EXPECT_EQ(AnnotationGeometry::resamplePolyline(line, 0), line);
    EXPECT_EQ(AnnotationGeometry::resamplePolyline({{1, 1}}, 4), (std::vector<QPointF>{{1, 1}}));
    // The end is kept even though it is only 2 from the last sample, so the final gap may be
    // shorter than the spacing.
    EXPECT_EQ(AnnotationGeometry::resamplePolyline(line, 4),
              (std::vector<QPointF>{{0, 0}, {4, 0}, {8, 0}, {10, 0}}));
    EXPECT_EQ(AnnotationGeometry::resamplePolyline({{0, 0}, {8.4, 0}}, 4),
              (std::vector<QPointF>{{0, 0}, {4, 0}, {8, 0}}))
        << "an end within 0.5 of the last sample is not added";
    // Around a corner the spacing follows the arc length.
    EXPECT_EQ(AnnotationGeometry::resamplePolyline({{0, 0}, {3, 0}, {3, 3}}, 4),
              (std::vector<QPointF>{{0, 0}, {3, 1}, {3, 3}}));
}

TEST(AnnotationGeometryTest, WavesNeedLengthAndCalmDownOverTheirTail) {
    // A single point and a line of length 0.5 both give no wave, so callers must test the result
    // before using it.
    EXPECT_FALSE(AnnotationGeometry::wavyPath({{3, 3}}, 6, 24, 0));
    EXPECT_FALSE(AnnotationGeometry::wavyPath({{0, 0}, {0.5, 0}}, 6, 24, 0));
    const AnnotationPath shaft = AnnotationGeometry::wavyArrowPath({0, 0}, {0.5, 0}, 6, 24, 56, 10);
    EXPECT_EQ(typesOf(shaft),
              (std::vector<Type>{Type::moveTo, Type::lineTo, Type::moveTo, Type::lineTo, Type::lineTo}))
        << "too short for a wave: a straight shaft with its head";

    // A line along x of 240: samples every 4 points, the wave displaces them along y.
    const auto maxDeviationAfter = [](const AnnotationPath& path, double fromX) {
        double deviation = 0;
        for (const auto& element : path.elements()) {
            const QPointF p = element.points.back();
            if (p.x() >= fromX) {
                deviation = std::max(deviation, std::abs(p.y()));
            }
        }
        return deviation;
    };
    const auto full = AnnotationGeometry::wavyPath({{0, 0}, {240, 0}}, 6, 24, 0);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->firstPoint(), QPointF(0, 0)) << "the wave starts on the line";
    EXPECT_GT(maxDeviationAfter(*full, 200), 4.0) << "no calm tail: full amplitude to the end";
    // The last argument is the length of the calm tail: on a line of 240 it starts at 240 - 56 =
    // 184.
    const auto calm = AnnotationGeometry::wavyPath({{0, 0}, {240, 0}}, 6, 24, 56);
    ASSERT_TRUE(calm);
    EXPECT_LT(maxDeviationAfter(*calm, 230), 0.5);
    EXPECT_NEAR(calm->currentPoint().y(), 0, 1e-9) << "ends exactly on the line";
    // The rest of the line still swings fully, so calming affects the tail alone.
    EXPECT_GT(maxDeviationAfter(*calm, 0), 5.0);
}

TEST(AnnotationGeometryTest, SmoothCurvesStartAndEndStraight) {
    EXPECT_FALSE(AnnotationGeometry::smoothCurvePath({{1, 1}}));
    const auto two = AnnotationGeometry::smoothCurvePath({{0, 0}, {10, 0}});
    ASSERT_TRUE(two);
    EXPECT_EQ(typesOf(*two), (std::vector<Type>{Type::moveTo, Type::lineTo}));
    const auto three = AnnotationGeometry::smoothCurvePath({{0, 0}, {10, 0}, {10, 10}});
    ASSERT_TRUE(three);
    const auto& e = three->elements();
    ASSERT_EQ(e.size(), 4u);
    // Each curve ends at the midpoint of a segment, with the sample as its control point. Here the
    // control point equals the start, so the piece from (0, 0) to (5, 0) is straight.
    EXPECT_EQ(e[1].points, (AnnotationElementPoints{{0, 0}, {5, 0}}));
    // The corner (10, 0) is not on the curve: it only pulls the piece between the midpoints (5, 0)
    // and (10, 5).
    EXPECT_EQ(e[2].points, (AnnotationElementPoints{{10, 0}, {10, 5}}));
    // The last control point equals the end, which makes this piece straight as well.
    EXPECT_EQ(e[3].points, (AnnotationElementPoints{{10, 10}, {10, 10}}));
}

TEST(AnnotationGeometryTest, PointAndTangentAlongSamples) {
    const std::vector<QPointF> samples{{0, 0}, {4, 0}, {4, 4}};
    const std::vector<double> cumulative{0, 4, 8};
    // Distance 6 lies in the segment from 4 to 8, at (6 - 4) / 4 = 0.5 of it, which gives (4, 2).
    const auto [mid, direction] = AnnotationGeometry::pointAndTangent(6, samples, cumulative);
    EXPECT_EQ(mid, QPointF(4, 2));
    // The direction is the segment's vector, not scaled to length 1.
    EXPECT_EQ(direction, QPointF(0, 4));
    EXPECT_EQ(AnnotationGeometry::pointAndTangent(20, samples, cumulative),
              std::make_pair(QPointF(4, 4), QPointF(0, 4)))
        << "beyond the end: the last point and segment";
    // Without a segment to take a direction from, the tangent is +x; without any sample the point
    // is the origin.
    EXPECT_EQ(AnnotationGeometry::pointAndTangent(1, {}, {}), std::make_pair(QPointF(0, 0), QPointF(1, 0)));
    EXPECT_EQ(AnnotationGeometry::pointAndTangent(1, {{2, 3}}, {0}),
              std::make_pair(QPointF(2, 3), QPointF(1, 0)));
}

TEST(AnnotationGeometryTest, BackwardCCutsAlternateSides) {
    EXPECT_FALSE(AnnotationGeometry::backwardCCutsPath({{0, 0}, {16, 0}}, 16, 6))
        << "no longer than the spacing";
    // The first cut sits at half the spacing, 8, and the next at 8 + 16 = 24. The one after that
    // would be at 40, the very end of the line, and is left out.
    const auto cuts = AnnotationGeometry::backwardCCutsPath({{0, 0}, {40, 0}}, 16, 6);
    ASSERT_TRUE(cuts);
    const auto& e = cuts->elements();
    ASSERT_EQ(e.size(), 18u) << "two cuts of nine points: at 8 and 24, none at 40";
    EXPECT_EQ(e[0].type, Type::moveTo);
    EXPECT_EQ(e[9].type, Type::moveTo);
    // The middle point of each arc: the first cut bulges to +y, the second to -y.
    expectNear(e[4].points.front(), {8, 0.7 * 6 + 6}, "first cut");
    expectNear(e[13].points.front(), {24, -(0.7 * 6 + 6)}, "second cut");
    // Each arc opens toward the line: its ends lie nearer to it than its middle.
    EXPECT_LT(std::abs(e[0].points.front().y()), std::abs(e[4].points.front().y()));
}
