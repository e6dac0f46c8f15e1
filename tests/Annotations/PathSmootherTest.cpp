#include "Annotations/PathSmoother.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Points = std::vector<QPointF>;

void expectNear(QPointF actual, QPointF expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
}

} // namespace

TEST(PathSmootherTest, ReducePointsTable) {
    struct Case {
        const char* name;
        Points input;
        double epsilon;
        Points expected;
    };
    const std::vector<Case> cases = {
        {"empty", {}, 2, {}},
        {"one point", {{1, 1}}, 2, {{1, 1}}},
        {"two points", {{0, 0}, {5, 5}}, 2, {{0, 0}, {5, 5}}},
        {"collinear", {{0, 0}, {5, 0}, {10, 0}}, 2, {{0, 0}, {10, 0}}},
        // Exactly epsilon from the chord is not kept: the test is strictly greater.
        {"at epsilon", {{0, 0}, {3, 2}, {6, -2}, {10, 0}}, 2, {{0, 0}, {10, 0}}},
        {"above epsilon", {{0, 0}, {5, 2.5}, {10, 0}}, 2, {{0, 0}, {5, 2.5}, {10, 0}}},
        // Two farthest points at equal distance: the split is at the lower index, and the
        // second one is kept by the recursion on the right half.
        {"tie splits low", {{0, 0}, {3, 5}, {7, 5}, {10, 0}}, 2, {{0, 0}, {3, 5}, {7, 5}, {10, 0}}},
        // A stroke that ends on its first point keeps its shape instead of collapsing.
        {"exactly closed",
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}},
         2,
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathSmoother::reducePoints(c.input, c.epsilon), c.expected) << c.name;
    }
}

TEST(PathSmootherTest, SmoothPointsSizesAndEnds) {
    const Points four = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    struct Case {
        const char* name;
        Points input;
        bool closed;
        bool skip;
        size_t size;
        QPointF last;
    };
    const std::vector<Case> cases = {
        {"single point", {{3, 4}}, false, false, 1, {3, 4}},
        {"two open", {{0, 0}, {10, 0}}, false, false, 6, {10, 0}},
        {"two closed", {{0, 0}, {10, 0}}, true, false, 11, {0, 0}},
        {"four open", four, false, false, 16, {0, 10}},
        {"four closed", four, true, false, 21, {0, 0}},
        {"four closed skipping", four, true, true, 16, {0, 0}},
        {"skip ignored when open", four, false, true, 16, {0, 10}},
    };
    for (const Case& c : cases) {
        const Points result = PathSmoother::smoothPoints(c.input, 0.5, c.closed, c.skip);
        ASSERT_EQ(result.size(), c.size) << c.name;
        expectNear(result.back(), c.last);
        EXPECT_EQ(result.front(), c.input.front()) << c.name;
    }
    // With the closing segment skipped the last input point is never emitted.
    for (const QPointF& p : PathSmoother::smoothPoints(four, 0.5, true, true)) {
        EXPECT_NE(p, QPointF(0, 10));
    }
}

TEST(PathSmootherTest, TwoPointsFollowCatmullRomFractions) {
    const Points result = PathSmoother::smoothPoints({{0, 0}, {100, 0}}, 0.5, false, false);
    const double expected[] = {0, 15.2, 37.6, 62.4, 84.8, 100};
    ASSERT_EQ(result.size(), 6u);
    for (size_t i = 0; i < result.size(); ++i) {
        expectNear(result[i], QPointF(expected[i], 0));
    }
}

TEST(PathSmootherTest, AlphaOneStaysOnTheSegments) {
    const Points input = {{0, 0}, {10, 0}, {10, 10}};
    const Points result = PathSmoother::smoothPoints(input, 1.0, false, false);
    // Points 1-4 lie on the first segment (y = 0), 6-9 on the second (x = 10).
    for (size_t i = 1; i < 5; ++i) {
        EXPECT_NEAR(result[i].y(), 0, 1e-12);
        EXPECT_GT(result[i].x(), result[i - 1].x());
        EXPECT_LT(result[i].x(), 10);
    }
    for (size_t i = 6; i < 10; ++i) {
        EXPECT_NEAR(result[i].x(), 10, 1e-12);
    }
}

TEST(PathSmootherTest, SmoothPathElements) {
    using Type = AnnotationPath::ElementType;
    EXPECT_TRUE(PathSmoother::smoothPath({}, {}, false).isEmpty());

    const AnnotationPath single = PathSmoother::smoothPath({{2, 3}}, {}, true);
    ASSERT_EQ(single.elements().size(), 1u);
    EXPECT_EQ(single.elements()[0].type, Type::moveTo);

    const AnnotationPath open = PathSmoother::smoothPath({{0, 0}, {10, 0}, {10, 10}}, {}, false);
    ASSERT_EQ(open.elements().size(), 11u);
    EXPECT_EQ(open.elements().front().type, Type::moveTo);
    for (size_t i = 1; i < open.elements().size(); ++i) {
        EXPECT_EQ(open.elements()[i].type, Type::lineTo);
    }

    const AnnotationPath closed = PathSmoother::smoothPath({{0, 0}, {10, 0}, {10, 10}}, {}, true);
    EXPECT_EQ(closed.elements().back().type, Type::closeSubpath);
    EXPECT_EQ(closed.elements().size(), 3u * 5 + 1 + 1);
}
