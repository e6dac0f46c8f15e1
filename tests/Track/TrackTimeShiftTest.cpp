/*
 * Checks how far a group of tags may be moved in time together. One offset is worked out for the
 * whole group: the requested one, cut back until no tag crosses its floor or ceiling. plan then
 * applies that offset to each tag and returns the moves, or nothing when the offset comes to zero.
 * Limits come from a callback, which the tests fill from a table and can count.
 */
#include "Tagging/TrackTimeShift.h"
#include "Tagging/VideoTag.h"

#include <gtest/gtest.h>

using TrackTimeShift::Limits;

namespace {

VideoTag tagAt(double start, std::optional<double> duration = std::nullopt) {
    VideoTag tag;
    tag.id = QUuid::createUuid();
    tag.timestamp = start;
    tag.duration = duration;
    return tag;
}

// Limits given per tag in the order of the tags.
TrackTimeShift::LimitsFunction limitsByStart(std::vector<std::pair<double, Limits>> table,
                                             int* calls = nullptr) {
    // The table is moved into the function and lives with it, but the counter is held by pointer
    // and must outlive the returned function.
    return [table = std::move(table), calls](const VideoTag& tag) {
        if (calls) {
            ++*calls;
        }
        for (const auto& [start, limits] : table) {
            // Exact comparison of doubles works because table and tags are filled from the same
            // values. A start that isn't listed gets a floor of 0 and no ceiling.
            if (start == tag.timestamp) {
                return limits;
            }
        }
        return Limits::none();
    };
}

struct ShiftCase {
    const char* name;
    std::vector<double> starts;
    std::vector<Limits> limits; // one per start
    double requested;
    double expected;
};

} // namespace

TEST(TrackTimeShiftTest, AllowedDeltaFollowsTheMostConstrainedTag) {
    // In the first case the tag at 3 can go 3 back and the one at 10 could go 10, so -5 becomes
    // -3. In the second the room is 17 and 2, so 5 becomes 2. A tag already outside its limits
    // gives 0 in that direction; it is never pushed back inside.
    const std::vector<ShiftCase> cases{
        {"floor stops an earlier shift", {3, 10}, {{0, {}}, {0, {}}}, -5, -3},
        {"ceilings stop a later shift", {3, 10}, {{0, 20.0}, {0, 12.0}}, 5, 2},
        {"no ceiling leaves a later shift free", {3, 10}, {{0, {}}, {0, {}}}, 500, 500},
        {"floor is not asked for a later shift", {3}, {{50, {}}}, 4, 4},
        {"ceiling is not asked for an earlier shift", {30}, {{0, 1.0}}, -4, -4},
        {"tag below its floor blocks earlier shifts", {3, 10}, {{5, {}}, {0, {}}}, -1, 0},
        {"tag below its floor allows later shifts", {3, 10}, {{5, {}}, {0, {}}}, 1, 1},
        {"tag past its ceiling blocks later shifts", {3, 10}, {{0, {}}, {0, 8.0}}, 1, 0},
        {"zero request", {3}, {{0, {}}}, 0, 0},
        {"no tags", {}, {}, -7, -7},
    };
    for (const ShiftCase& c : cases) {
        std::vector<VideoTag> tags;
        std::vector<std::pair<double, Limits>> table;
        for (size_t i = 0; i < c.starts.size(); ++i) {
            tags.push_back(tagAt(c.starts[i]));
            table.emplace_back(c.starts[i], c.limits[i]);
        }
        EXPECT_DOUBLE_EQ(TrackTimeShift::allowedDelta(c.requested, tags, limitsByStart(table)), c.expected)
            << c.name;
    }
}

TEST(TrackTimeShiftTest, LaterShiftKeepsAStretchEndWithinTheVideo) {
    // A 4 s stretch at 10 s in a 20 s video can move 6 s later, not up to its start's ceiling.
    const std::vector<VideoTag> tags{tagAt(10, 4.0), tagAt(2)};
    const auto limits = [](const VideoTag&) { return Limits{0, 20.0}; };
    EXPECT_DOUBLE_EQ(TrackTimeShift::allowedDelta(9, tags, limits), 6);
    const auto moves = TrackTimeShift::plan(tags, 9, limits);
    ASSERT_EQ(moves.size(), 2u);
    // The start moves to 16, so the 4-second stretch ends exactly at 20. The tag at 2 could have
    // gone further but shares the offset.
    EXPECT_DOUBLE_EQ(moves[0].newStart + *tags[0].duration, 20);
}

TEST(TrackTimeShiftTest, PlanMovesEveryTagByTheAllowedOffsetInOrder) {
    const std::vector<VideoTag> tags{tagAt(10), tagAt(3)};
    int calls = 0;
    // An empty table leaves just the floor of 0. The tag at 3 cuts -5 to -3, giving 7 and 0, and
    // the moves keep the order of the tags, not of their times.
    const auto moves = TrackTimeShift::plan(tags, -5, limitsByStart({}, &calls));
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0], (TrackTimeShift::Move{tags[0].id, 7}));
    EXPECT_EQ(moves[1], (TrackTimeShift::Move{tags[1].id, 0}));
    EXPECT_EQ(calls, 2); // one question per tag

    calls = 0;
    EXPECT_TRUE(TrackTimeShift::plan(tags, 0, limitsByStart({}, &calls)).empty());
    EXPECT_TRUE(TrackTimeShift::plan({}, 3, limitsByStart({}, &calls)).empty());
    // A zero request or an empty group is settled before the callback is asked.
    EXPECT_EQ(calls, 0);
    // A tag already at 0 can't go earlier, and an offset of zero gives an empty plan rather than
    // moves to the same place.
    EXPECT_TRUE(TrackTimeShift::plan({tagAt(0)}, -1, limitsByStart({})).empty());
}

TEST(TrackTimeShiftTest, LimitsEquality) {
    EXPECT_EQ(Limits::none(), (Limits{0, std::nullopt}));
    EXPECT_NE((Limits{0, 1.0}), Limits::none());
    // Compares addresses: none() hands out one shared object instead of building a new one per
    // call.
    EXPECT_EQ(&Limits::none(), &Limits::none());
}
