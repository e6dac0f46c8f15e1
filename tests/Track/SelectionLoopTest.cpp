#include "Track/SelectionLoop.h"

#include <gtest/gtest.h>

namespace {

using Range = SelectionScope::Range;

const QUuid kA = QUuid::createUuid();
const QUuid kB = QUuid::createUuid();
const QUuid kC = QUuid::createUuid();

SelectionScope twoStretches() {
    return SelectionScope({{10, 20, kA}, {30, 40, kB}});
}

// Plays ticks through the loop; a jump's seek lands at once.
std::vector<std::optional<double>> play(SelectionLoop& loop, const SelectionScope& scope,
                                        std::initializer_list<double> ticks) {
    std::vector<std::optional<double>> jumps;
    for (double t : ticks) {
        jumps.push_back(loop.tick(scope, t));
        if (jumps.back())
            loop.seekCompleted();
    }
    return jumps;
}

TEST(SelectionLoop, JumpsAtTheEndOfEachStretchAndWraps) {
    SelectionLoop loop;
    const auto jumps = play(loop, twoStretches(), {12, 19.98, 19.99, 30, 35, 39.99, 10});
    const std::vector<std::optional<double>> expected{std::nullopt, std::nullopt, 30.0,        std::nullopt,
                                                      std::nullopt, 10.0,         std::nullopt};
    EXPECT_EQ(jumps, expected);
}

TEST(SelectionLoop, TicksWaitForTheJumpsSeek) {
    SelectionLoop loop;
    EXPECT_EQ(loop.tick(twoStretches(), 19.995), 30.0);
    EXPECT_TRUE(loop.isSeekInFlight());
    EXPECT_FALSE(loop.tick(twoStretches(), 19.999)) << "the old time of a seek still on its way";
    loop.seekCompleted();
    EXPECT_FALSE(loop.tick(twoStretches(), 30));
    EXPECT_EQ(loop.index(), 1);
}

TEST(SelectionLoop, FollowsAPlayheadTheUserMoved) {
    struct Case {
        const char* name;
        double movedTo;
        std::optional<double> jumpAt39_99; // the jump when playback then reaches 39.99 s
        std::optional<double> jumpAtMove;
    };
    const Case cases[] = {
        {"into the other stretch: its end leads to the first stretch", 35, 10.0, std::nullopt},
        {"into the gap: playback walks into the next stretch", 25, 10.0, std::nullopt},
        {"past every stretch: back to the first", 45, std::nullopt, 10.0},
    };
    for (const Case& c : cases) {
        SelectionLoop loop;
        EXPECT_FALSE(loop.tick(twoStretches(), 12)) << c.name;
        EXPECT_EQ(loop.tick(twoStretches(), c.movedTo), c.jumpAtMove) << c.name;
        if (c.jumpAtMove)
            continue;
        EXPECT_FALSE(loop.tick(twoStretches(), 30.5)) << c.name;
        EXPECT_EQ(loop.tick(twoStretches(), 39.99), c.jumpAt39_99) << c.name;
    }
}

TEST(SelectionLoop, ALateTickPastTheEndStillMovesOn) {
    SelectionLoop loop;
    EXPECT_FALSE(loop.tick(twoStretches(), 19.95));
    EXPECT_EQ(loop.tick(twoStretches(), 20.2), 30.0);
}

TEST(SelectionLoop, StretchesInListOrderNotTimeOrder) {
    SelectionLoop loop;
    const SelectionScope scope({{30, 40, kA}, {10, 20, kB}}); // the upper row's stretch comes first
    EXPECT_EQ(play(loop, scope, {32, 39.99, 19.99}),
              (std::vector<std::optional<double>>{std::nullopt, 10.0, 30.0}));
}

TEST(SelectionLoop, ANewSelectionIsIndexedFromThePlayhead) {
    SelectionLoop loop;
    EXPECT_FALSE(loop.tick(twoStretches(), 12));
    const SelectionScope three({{10, 20, kA}, {30, 40, kB}, {50, 60, kC}});
    EXPECT_FALSE(loop.tick(three, 35));
    EXPECT_EQ(loop.index(), 1);
    EXPECT_EQ(loop.tick(three, 39.995), 50.0);
}

TEST(SelectionLoop, AnUnconfinedScopeNeverJumps) {
    SelectionLoop loop;
    EXPECT_FALSE(loop.tick(SelectionScope::unrestricted(), 19.99));
    EXPECT_FALSE(loop.tick(SelectionScope({{10, 20, kA}, {20, 30, kB}}), 29.99)) << "touching tags merge";
}

VideoTag loopTag(const QString& row, double start, std::optional<double> duration, bool buttonMade = true) {
    VideoTag made;
    made.id = QUuid::createUuid();
    made.title = row;
    made.timestamp = start;
    made.duration = duration;
    made.notes = buttonMade ? QStringLiteral("Lead: 1s | Button: %1").arg(row) : QStringLiteral("imported");
    return made;
}

TEST(SelectionLoop, ScopeTakesSelectedSpansByRowThenTime) {
    const std::vector<VideoTag> tags{
        loopTag("B", 5, 2),         loopTag("A", 50, 2), loopTag("A", 10, 2), loopTag("A", 70, std::nullopt),
        loopTag("A", 90, 2, false), loopTag("C", 1, 2),  loopTag("B", 30, 2),
    };
    const TagNavigationRule::RowOrder order{{QStringLiteral("A"), 0}, {QStringLiteral("B"), 1}};
    auto global = [](const VideoTag& t) { return t.timestamp + 100; };
    auto all = [](const VideoTag&) { return true; };

    const SelectionScope scope =
        SelectionLoop::buildScope(tags, all, {tags[5].id, tags[0].id}, {QStringLiteral("A")}, order, global);
    const std::vector<Range> expected{
        {110, 112, tags[2].id}, {150, 152, tags[1].id}, {105, 107, tags[0].id}, {101, 103, tags[5].id}};
    EXPECT_EQ(scope.ranges(), expected) << "moments and imported tags of a selected row stay out";

    auto onlyA = [](const VideoTag& t) { return t.title == QStringLiteral("A"); };
    EXPECT_TRUE(SelectionLoop::buildScope(tags, onlyA, {tags[0].id}, {}, order, global).ranges().empty());
    EXPECT_TRUE(SelectionLoop::buildScope(tags, all, {}, {}, order, global).ranges().empty());
}

} // namespace
