#include "Recording/Stream/LinkIndicator.h"
#include "Recording/Stream/LivePictureWatch.h"
#include "Recording/Stream/SlowSideCheck.h"

#include <gtest/gtest.h>

using Kind = LinkIndicator::Change::Kind;

TEST(LinkWatchText, IndicatorChangesAreLoggedWithTheRung) {
    struct Case {
        LinkIndicator::Change change;
        std::optional<QString> rung;
        std::optional<QString> line;
    };
    const std::vector<Case> cases = {
        {{Kind::warningUp, 7, "7s failed to arrive"},
         QString("1280×720"),
         QString("indicator: warning up (7s missed, 7s failed to arrive, 1280×720)")},
        {{Kind::warningUp, 3, "RECORDING 720p"},
         std::nullopt,
         QString("indicator: warning up (3s missed, RECORDING 720p, top rung)")},
        {{Kind::droppedToNote, 0, "RECORDING 720p"},
         QString("1280×720"),
         QString("indicator: nothing has failed to arrive for 25s, but the link still has this capture on "
                 "1280×720 — dropping the warning to RECORDING 720p, NOT saying restored")},
        {{Kind::droppedToNote, 0, "RECORDING 720p"},
         std::nullopt,
         QString("indicator: nothing has failed to arrive for 25s, but the link still has this capture on a "
                 "lower "
                 "rung — dropping the warning to RECORDING 720p, NOT saying restored")},
        {{Kind::stoodDown, 0, "STREAM LINK RESTORED"},
         QString("1920×1080"),
         QString(
             "indicator: STREAM LINK RESTORED — back on the rung the stream offers with nothing failing to "
             "arrive for 25s, showing it and standing down")},
        {{Kind::unchanged, 0, {}}, QString("1920×1080"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LinkIndicator::logLine(c.change, c.rung), c.line) << int(c.change.kind);
}

TEST(LinkWatchText, SlowSideIsCheckedOnceAMinuteWhileWarnedAndWorded) {
    SlowSideCheck check;
    EXPECT_FALSE(check.startIfDue(false, 0)) << "no warning, no control download";
    EXPECT_TRUE(check.startIfDue(true, 5));
    EXPECT_FALSE(check.startIfDue(true, 10));
    EXPECT_FALSE(check.startIfDue(true, 60));
    EXPECT_TRUE(check.startIfDue(true, 65));

    // Which side a control measurement names, against a rung that needs 2,000,000 B/s.
    struct SideCase {
        const char* name;
        std::optional<LinkSpeedProbe::Measurement> control;
        LinkSpeedProbe::Side side;
    };
    const std::vector<SideCase> sides = {
        {"no answer", std::nullopt, LinkSpeedProbe::Side::undecided},
        {"clears the rung", LinkSpeedProbe::Measurement{2e6, 0.4, 800000}, LinkSpeedProbe::Side::streamsLink},
        {"ended by itself after 0.5 s with 500,000 bytes", LinkSpeedProbe::Measurement{1e6, 0.5, 500000},
         LinkSpeedProbe::Side::undecided},
        {"ended by itself after 0.5 s with 520,000 bytes", LinkSpeedProbe::Measurement{1.04e6, 0.5, 520000},
         LinkSpeedProbe::Side::coachsConnection},
        {"still running short after the budget", LinkSpeedProbe::Measurement{102400, 2.5, 256000},
         LinkSpeedProbe::Side::coachsConnection},
    };
    for (const auto& c : sides)
        EXPECT_EQ(LinkSpeedProbe::sideOf(c.control, 2e6), c.side) << c.name;

    const LinkSpeedProbe::Measurement slow{102400, 2.5, 256000};
    struct Case {
        LinkSpeedProbe::Side side;
        std::optional<LinkSpeedProbe::Measurement> control;
        std::optional<QString> interface;
        QString line;
    };
    const std::vector<Case> cases = {
        {LinkSpeedProbe::Side::streamsLink, LinkSpeedProbe::Measurement{2097152, 0.5, 1048576},
         QString("wi-fi"),
         "control download ran at 2048 KB/s, clearing what 1280×720 needs — this computer's connection is "
         "fine "
         "and the "
         "STREAM's own link is the slow side"},
        {LinkSpeedProbe::Side::coachsConnection, slow, QString("wi-fi"),
         "control download ran at 100 KB/s, short of what 1280×720 needs — THIS COMPUTER's connection is the "
         "slow "
         "side "
         "(this computer is on wi-fi)"},
        {LinkSpeedProbe::Side::coachsConnection, slow, std::nullopt,
         "control download ran at 100 KB/s, short of what 1280×720 needs — THIS COMPUTER's connection is the "
         "slow "
         "side"},
        {LinkSpeedProbe::Side::undecided, std::nullopt, std::nullopt,
         "control download inconclusive (no answer) — telling the coach the link is slow without naming a "
         "side"},
        {LinkSpeedProbe::Side::undecided, LinkSpeedProbe::Measurement{1024000, 0.5, 500000}, std::nullopt,
         "control download inconclusive (1000 KB/s) — telling the coach the link is slow without naming a "
         "side"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SlowSideCheck::line(c.side, c.control, QStringLiteral("1280×720"), c.interface), c.line);
}

TEST(LivePictureWatch, LearnsTheStreamsLatencyOnceThenJumpsOnDrift) {
    // Four samples spanning 15 s: the lowest becomes the baseline, logged with one decimal.
    LivePictureWatch watch;
    EXPECT_FALSE(watch.note(6.0, 0, 0).line);
    EXPECT_FALSE(watch.note(6.5, 0, 5).line);
    EXPECT_FALSE(watch.note(7.0, 0, 10).line);
    const auto learnt = watch.note(6.2, 0, 15);
    ASSERT_TRUE(learnt.line);
    EXPECT_EQ(*learnt.line,
              "live picture sits 6.0s behind the stream's newest moment — that is this stream's own "
              "latency, drift is measured from there");
    EXPECT_EQ(watch.baselineLagSeconds, 6.0);
    EXPECT_FALSE(watch.note(3.0, 0, 20).line) << "learnt once";
    EXPECT_EQ(watch.baselineLagSeconds, 6.0);

    struct Clamp {
        double lowest, baseline;
        QString shown;
    };
    for (const auto& c : {Clamp{1.2, 2.0, "1.2s"}, Clamp{45, 30, "45.0s"}}) {
        LivePictureWatch w;
        for (double t : {0.0, 5.0, 10.0, 15.0})
            w.note(c.lowest, 0, t);
        EXPECT_EQ(w.baselineLagSeconds, c.baseline);
    }

    // Baseline 6, the lowest lag of the last 30 s 11.5: a jump, unless footage failed within 15 s
    // or the last jump is under 20 s old; a single late sample is no drift.
    struct Case {
        const char* name;
        double failedAt; // when the failed seconds last grew (before 100: never)
        double lastJumpAt;
        std::vector<double> lags;
        bool jumps;
    };
    const std::vector<Case> cases = {
        {"drifted, calm, last jump 25 s ago", -1, 75, {11.5, 12, 11.8}, true},
        {"footage failed 10 s ago", 90, 75, {11.5, 12, 11.8}, false},
        {"last jump 10 s ago", -1, 90, {11.5, 12, 11.8}, false},
        {"one late sample", -1, 75, {6.5, 14, 14}, false},
    };
    for (const auto& c : cases) {
        LivePictureWatch w;
        w.baselineLagSeconds = 6.0;
        w.lastJumpAt = c.lastJumpAt;
        if (c.failedAt >= 0) {
            w.note(6.0, 0, c.failedAt - 1);
            w.note(6.0, 1.0, c.failedAt);
        }
        // Samples at 90, 95, 100 (older ones fall out after 30 s).
        LivePictureWatch::Step last;
        double t = 90;
        for (double lag : c.lags)
            last = w.note(lag, c.failedAt >= 0 ? 1.0 : 0.0, t), t += 5;
        EXPECT_EQ(last.jump, c.jumps) << c.name;
        if (last.jump) {
            EXPECT_EQ(w.jumped(5.5, 100),
                      "live picture had drifted 6s behind the game — jumped it back to the 6s "
                      "this stream runs at");
        }
    }
}
