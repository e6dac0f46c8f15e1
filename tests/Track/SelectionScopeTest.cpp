#include "Track/SelectionScope.h"

#include <gtest/gtest.h>

using Range = SelectionScope::Range;

namespace {
Range range(double start, double end) {
    return {start, end, QUuid::createUuid()};
}
SelectionScope scopeOf(const std::vector<Range>& ranges) {
    return SelectionScope(ranges);
}
} // namespace

TEST(SelectionScopeTest, MergesOverlappingAndTouchingStretches) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> input;
        size_t expectedRanges;
    };
    const std::vector<Case> cases{
        {"empty", {}, 0},
        {"one range", {{1, 2}}, 0},
        {"overlap merges to one", {{10, 20}, {15, 30}}, 0},
        {"touching merges to one", {{10, 20}, {20, 30}}, 0},
        {"any gap stays apart", {{10, 20}, {20.001, 30}}, 2},
    };
    for (const Case& c : cases) {
        std::vector<Range> ranges;
        for (auto [start, end] : c.input) {
            ranges.push_back(range(start, end));
        }
        EXPECT_EQ(SelectionScope(ranges).ranges().size(), c.expectedRanges) << c.name;
    }
    EXPECT_EQ(scopeOf({range(1, 2)}).advance(5, 3), 8);
    EXPECT_EQ(scopeOf({range(1, 2)}).index(1.5), 0);
}

TEST(SelectionScopeTest, KeepsTheCallersOrderAndTheFirstMembersId) {
    const std::vector<Range> input{range(30, 40), range(10, 20), range(15, 25)};
    const SelectionScope scope(input);
    ASSERT_EQ(scope.ranges().size(), 2u);
    EXPECT_EQ(scope.ranges()[0], input[0]);
    EXPECT_EQ(scope.ranges()[1], (Range{10, 25, input[1].id}));
    EXPECT_EQ(scope.index(5), 0);
    EXPECT_EQ(scope.index(12), 1);
    EXPECT_EQ(scope.index(25), 0); // an end is not inside
    EXPECT_EQ(scope.index(50), 0);
}

TEST(SelectionScopeTest, AdvanceWrapsThroughTheStretches) {
    const SelectionScope scope = scopeOf({range(10, 20), range(30, 40)});
    struct Case {
        double from;
        double delta;
        double expected;
    };
    const std::vector<Case> cases{
        {18, 5, 33},     {38, 5, 13}, {12, -5, 37}, {25, 5, 30},    {25, -5, 20},
        {45, 1, 10},     {5, -1, 40}, {15, 0, 15},  {9.998, 1, 11}, // just before a start: offset 0
        {20.002, 1, 31}, // just past an end: offset clamped to the length
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(scope.advance(c.from, c.delta), c.expected, 1e-9) << c.from << " by " << c.delta;
    }
}

TEST(SelectionScopeTest, MomentsOnlyLeaveSeekingFree) {
    const SelectionScope scope = scopeOf({range(10, 10), range(30, 30)});
    ASSERT_EQ(scope.ranges().size(), 2u);
    EXPECT_EQ(scope.advance(12, 3), 15);
    const SelectionScope mixed = scopeOf({range(5, 5), range(10, 20), range(30, 40)});
    EXPECT_NEAR(mixed.advance(15, 10), 35, 1e-9); // the moment adds no length
}
