#include "Track/TrackBoxLayout.h"

#include <gtest/gtest.h>

using TrackBoxLayout::Span;

namespace {

TEST(TrackBoxLayoutTest, BoxSpans) {
    struct Case {
        const char* name;
        double start;
        std::optional<double> duration;
        double timeline;
        double width;
        Span expected;
    };
    const Case cases[] = {
        {"stretch", 10, 5.0, 100, 1000, {100, 50}},
        {"moment", 10, std::nullopt, 100, 1000, {100, 8}},
        {"zero-length stretch", 10, 0.0, 100, 1000, {100, 8}},
        {"tiny stretch", 0, 0.01, 1000, 500, {0, 4}},
        {"no timeline", 10, 5.0, 0, 1000, {0, 8}},
        {"negative width", 10, 5.0, 100, -5, {0, 4}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrackBoxLayout::span(c.start, c.duration, c.timeline, c.width), c.expected) << c.name;
    }
    EXPECT_DOUBLE_EQ(TrackBoxLayout::snappedSeconds(1.0004), 1.0 + 0.0 / 600);
    EXPECT_DOUBLE_EQ(TrackBoxLayout::snappedSeconds(1.0009), 1.0 + 1.0 / 600);
}

TEST(TrackBoxLayoutTest, TrimEdges) {
    struct Case {
        double x;
        double width;
        bool hasDuration;
        std::optional<TrackTrimEdge> edge;
    };
    const Case cases[] = {
        {8, 100, true, TrackTrimEdge::start}, {8.1, 100, true, std::nullopt},
        {92, 100, true, TrackTrimEdge::end},  {50, 100, true, std::nullopt},
        {5, 10, true, TrackTrimEdge::start},  {5.1, 10, true, TrackTrimEdge::end},
        {1, 100, false, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrackBoxLayout::trimEdge(c.x, c.width, c.hasDuration), c.edge) << c.x << " of " << c.width;
    }
}

TEST(TrackRowHitIndexTest, ExactNearAndOverlaps) {
    // Boxes: A 100…150, B overlapping A at 140…190, C 200…208 (a moment), D 216…224.
    TrackRowHitIndex index;
    index.rebuild({{100, 50}, {140, 50}, {200, 8}, {216, 8}});
    struct Case {
        const char* name;
        double x;
        double y;
        std::optional<size_t> box;
    };
    const Case cases[] = {
        {"inside A", 110, 12, 0},
        {"overlap: the later box", 145, 12, 1},
        {"right edge is outside", 190, 12, 1},  // near: B's edge within 7
        {"5 right of B, nearer C", 195, 12, 2}, // B centre 165 (30 away), C centre 204 (9)
        {"8 right of D", 232, 12, std::nullopt},
        {"7 right of D", 231, 12, 3},
        {"gap tie between C and D", 212, 12, 2},   // centres 204 and 220: equal, earlier wins
        {"above the box, near rule", 110, 0.5, 0}, // outside the box's height: nearest centre
        {"7 left of A", 93, 12, 0},
        {"far left", 50, 12, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(index.hit(c.x, c.y, 24), c.box) << c.name;
    }
}

TEST(TrackRowHitIndexTest, OnlyBoxInReachWinsEvenWhenAnotherCentreIsNearer) {
    // A long box ends at 100 (centre 50); a moment lies at 112…120 (centre 116). At x 104 only the
    // long box is within reach; at 106 both are, and the moment's centre is nearer.
    TrackRowHitIndex index;
    index.rebuild({{0, 100}, {112, 8}});
    EXPECT_EQ(index.hit(104, 12, 24), std::optional<size_t>(0)); // moment's zone starts at 105
    EXPECT_EQ(index.hit(106, 12, 24), std::optional<size_t>(1)); // both reach; 10 < 56
}

TEST(TrackRowHitIndexTest, LongBoxFarBehindStillHits) {
    // A long early box reaches over many later short ones; the scan must not stop early.
    std::vector<Span> spans{{0, 1000}};
    for (int i = 0; i < 50; ++i) {
        spans.push_back({10.0 + i * 10, 4});
    }
    TrackRowHitIndex index;
    index.rebuild(spans);
    EXPECT_EQ(index.exact(900, 12, 24), std::optional<size_t>(0));
    EXPECT_EQ(index.exact(20, 12, 24), std::optional<size_t>(2));
    TrackRowHitIndex empty;
    empty.rebuild({});
    EXPECT_FALSE(empty.hit(10, 12, 24).has_value());
}

} // namespace
