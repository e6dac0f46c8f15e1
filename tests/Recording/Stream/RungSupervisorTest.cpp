#include "Recording/Stream/RungSupervisor.h"

#include <gtest/gtest.h>

namespace {

StreamProbe::Variant rung(double bandwidth, std::optional<int> width, std::optional<int> height) {
    return {QUrl(QStringLiteral("http://cdn.example/%1.m3u8").arg(bandwidth)), bandwidth, width, height};
}

// 800 kbps without a size, 1280x720 at 2.5 Mbps, 1920x1080 at 5 Mbps.
std::vector<StreamProbe::Variant> threeRungs() {
    return {rung(800000, std::nullopt, std::nullopt), rung(2500000, 1280, 720), rung(5000000, 1920, 1080)};
}

} // namespace

TEST(RungSupervisor, DropsOnlyAfterTwoTicksBehindAndThirtySecondsOnTheRung) {
    struct Tick {
        double now;
        double lost;
        bool drops;
    };
    struct Case {
        const char* name;
        int ladderIndex;
        bool withLadder;
        std::vector<Tick> ticks;
    };
    const std::vector<Case> cases = {
        {"one tick behind, then caught up: the count starts again",
         2,
         true,
         {{100, 4.0, false}, {105, 1.0, false}, {110, 4.0, false}, {115, 4.5, true}}},
        {"two ticks behind 20 s after the change, then 30 s on the rung",
         2,
         true,
         {{20, 4.0, false}, {25, 5.0, false}, {30, 6.0, true}, {35, 6.0, false}}},
        {"just under 4 s lost never counts",
         1,
         true,
         {{100, 3.99, false}, {105, 3.99, false}, {110, 3.99, false}}},
        {"on the lowest rung: never", 0, true, {{100, 10, false}, {105, 20, false}, {110, 30, false}}},
        {"without a ladder: never", 0, false, {{100, 10, false}, {105, 20, false}, {110, 30, false}}},
    };
    for (const auto& c : cases) {
        RungSupervisor rungs(0);
        if (c.withLadder)
            rungs.ladder = threeRungs();
        rungs.ceilingIndex = c.withLadder ? 2 : 0;
        rungs.movedTo(c.ladderIndex, 0, 0);
        for (const auto& tick : c.ticks)
            EXPECT_EQ(rungs.shouldDrop(tick.lost, tick.now), tick.drops) << c.name << " at " << tick.now;
        if (c.ladderIndex == 0) {
            EXPECT_EQ(rungs.ticksBehind, 0) << c.name;
        }
    }
}

TEST(RungSupervisor, WordsDropsClimbsAndNotes) {
    RungSupervisor rungs(0);
    rungs.ladder = threeRungs();
    rungs.ceilingIndex = 2;
    rungs.ladderIndex = 2;
    EXPECT_EQ(
        rungs.dropLine(11.5, 1920, 1080),
        QString("12s of footage lost — dropping from 1920×1080 to 1280×720. The file keeps its 1920x1080 "
                "frame (the movie writer fixes it at init), so the lower rung is scaled into it."));
    EXPECT_EQ(RungSupervisor::noteFor(rungs.ladder[1]), "RECORDING 720p");
    EXPECT_EQ(RungSupervisor::noteFor(rungs.ladder[0]), "RECORDING 800 kbps");
    EXPECT_EQ(RungSupervisor::rateText(std::nullopt), "no answer");
    EXPECT_EQ(RungSupervisor::rateText(LinkSpeedProbe::Measurement{204800, 1, 204800}), "200 KB/s");

    rungs.ladderIndex = 1;
    EXPECT_EQ(rungs.climbLine("900 KB/s"),
              QString("link measured 900 KB/s twice with nothing lost — climbing from "
                      "1280×720 to 1920×1080 — back to the best rung the stream offers"));
    rungs.ladderIndex = 0;
    EXPECT_EQ(rungs.climbLine("900 KB/s"),
              QString("link measured 900 KB/s twice with nothing lost — climbing from 800 kbps to 1280×720"));
    EXPECT_EQ(rungs.currentLabel(), QString("800 kbps"));
    rungs.ladder.clear();
    EXPECT_EQ(rungs.currentLabel(), std::nullopt);
}

// After a drop to 1280x720 at t=0: calm for 30 s, a probe a minute, two good probes within three
// minutes climb one rung; failed footage in between starts it all again.
TEST(RungSupervisor, ClimbsAfterCalmAndTwoGoodProbes) {
    RungSupervisor rungs(0);
    rungs.ladder = threeRungs();
    rungs.ceilingIndex = 2;
    rungs.movedTo(1, 0, 0);
    rungs.rebaseline(0, 0);
    const auto& next = rungs.ladder[2];
    const double threshold = LinkSpeedProbe::climbRate(next); // 1.5 x 1,562,500 B/s
    EXPECT_DOUBLE_EQ(threshold, 2343750.0);

    EXPECT_FALSE(rungs.considerClimb(20).line) << "within 30 s of the change nothing happens";
    // Not calm yet: the line at most once a minute.
    rungs.climb.noteFailedSeconds(0, 30);
    rungs.climb.noteFailedSeconds(2, 31);
    const auto waiting = rungs.considerClimb(40);
    ASSERT_TRUE(waiting.line);
    EXPECT_EQ(*waiting.line,
              "not probing for 1920×1080 yet — footage last failed to arrive 9s ago, needs 30s quiet");
    EXPECT_FALSE(waiting.probe);
    EXPECT_FALSE(rungs.considerClimb(45).line) << "logged at most once a minute";

    // Calm from 31: the first probe at 61 (60 s after the rebaseline's probe time too).
    auto step = rungs.considerClimb(61);
    ASSERT_TRUE(step.probe);
    EXPECT_DOUBLE_EQ(step.threshold, threshold);
    auto verdict =
        rungs.noteProbe(next, threshold, LinkSpeedProbe::Measurement{threshold / 1.5 * 1.4, 1, 1}, 62);
    EXPECT_FALSE(verdict.climbNow);
    EXPECT_EQ(*verdict.line, "link measured 2136 KB/s — short of the 2289 KB/s 1920×1080 needs to be worth "
                             "climbing to, staying put");

    EXPECT_FALSE(rungs.considerClimb(100).probe) << "a minute between probes";
    step = rungs.considerClimb(121);
    ASSERT_TRUE(step.probe);
    verdict = rungs.noteProbe(next, threshold, LinkSpeedProbe::Measurement{3e6, 1, 3000000}, 122);
    EXPECT_EQ(*verdict.line,
              "link measured 2930 KB/s — clears 1920×1080, waiting for a second reading before "
              "climbing (a rung change costs footage)");
    // A second good probe more than three minutes later counts as the first again.
    ASSERT_TRUE(rungs.considerClimb(310).probe);
    EXPECT_FALSE(
        rungs.noteProbe(next, threshold, LinkSpeedProbe::Measurement{3e6, 1, 3000000}, 310).climbNow);
    ASSERT_TRUE(rungs.considerClimb(370).probe);
    verdict = rungs.noteProbe(next, threshold, LinkSpeedProbe::Measurement{3e6, 1, 3000000}, 370);
    EXPECT_TRUE(verdict.climbNow);
    EXPECT_EQ(verdict.rateText, "2930 KB/s");
    EXPECT_FALSE(verdict.line);

    // No answer counts as a short probe; on the ceiling nothing is probed.
    ASSERT_TRUE(rungs.considerClimb(430).probe);
    EXPECT_EQ(*rungs.noteProbe(next, threshold, std::nullopt, 430).line,
              "link measured no answer — short of the 2289 KB/s 1920×1080 needs to be worth climbing to, "
              "staying put");
    rungs.movedTo(2, 0, 500);
    rungs.rebaseline(0, 500);
    EXPECT_FALSE(rungs.considerClimb(1000).probe);
}

TEST(RungSupervisor, ChargesWhatASwitchCost) {
    struct Case {
        const char* name;
        std::optional<double> firstSampleAt;
        double now;
        std::optional<double> charge;
    };
    // The switch at 100.
    const std::vector<Case> cases = {
        {"first sample 3.5 s after the switch", 103.5, 104, 3.5},
        {"a sample stamped before the switch costs nothing", 99.0, 101, 0.0},
        {"nothing yet after 10 s: wait again", std::nullopt, 110, std::nullopt},
        {"nothing after 60 s: the whole wait", std::nullopt, 160.2, 60.2},
    };
    for (const auto& c : cases) {
        const auto charge = RungSupervisor::switchCharge(c.firstSampleAt, 100, c.now);
        ASSERT_EQ(charge.has_value(), c.charge.has_value()) << c.name;
        if (charge) {
            EXPECT_NEAR(*charge, *c.charge, 1e-9) << c.name;
        }
    }
}
