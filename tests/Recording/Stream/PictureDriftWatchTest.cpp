// The preview's lag, its 30-second window of samples, the drift against the stream's own latency, the
// decision to jump back to the live edge and whether a jump landed.
#include "Recording/Stream/PictureDriftWatch.h"

#include "Platform/Media/Player.h"
#include "Platform/Media/PlayerItem.h"
#include "support/EventWait.h"
#include "support/MediaFixtures.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

PictureDriftWatch::Reading reading(std::optional<double> start, std::optional<double> end, double current,
                                   bool ready = true, std::optional<double> endSeenAt = std::nullopt) {
    PictureDriftWatch::Reading r;
    r.readyToPlay = ready;
    r.seekableStart = start;
    r.seekableEnd = end;
    r.currentTime = current;
    r.endSeenAt = endSeenAt;
    return r;
}

} // namespace

TEST(PictureDriftWatch, LagIsTheDistanceFromTheSpansEndAndNeverNegative) {
    struct Case {
        const char* name;
        PictureDriftWatch::Reading reading;
        std::optional<double> now;
        std::optional<double> lag;
    };
    const Case cases[] = {
        {"behind the end", reading(0.0, 20.0, 14.5), {}, 5.5},
        {"past the end", reading(0.0, 20.0, 21.0), {}, 0.0},
        {"not ready", reading(0.0, 20.0, 14.5, false), {}, std::nullopt},
        {"no span", reading(std::nullopt, std::nullopt, 14.5), {}, std::nullopt},
        {"end not a number", reading(0.0, std::nan(""), 14.5), {}, std::nullopt},
        {"end infinite", reading(0.0, INFINITY, 14.5), {}, std::nullopt},
        // The stream runs on after the end was last seen: a picture that stands still (an outage
        // stops both the list and the picture) falls behind by the second.
        {"ten seconds after the end moved", reading(0.0, 20.0, 14.5, true, 50.0), 60.0, 15.5},
        {"the moment the end moved", reading(0.0, 20.0, 14.5, true, 50.0), 50.0, 5.5},
        {"a clock before the end moved", reading(0.0, 20.0, 14.5, true, 50.0), 40.0, 5.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PictureDriftWatch::lagOf(c.reading, c.now), c.lag);
    }
}

// Samples 40, 20 and 5 s old with lags 9, 6 and 8, then 7 now: the oldest is gone, the lowest is 6,
// and the drift is that less the baseline, once there is one.
TEST(PictureDriftWatch, KeepsThirtySecondsOfSamplesAndDriftsFromTheLowest) {
    PictureDriftWatch watch;
    EXPECT_EQ(watch.lowestRecentLag(), std::nullopt);
    const double now = 1000.0;
    watch.noteLag(9.0, now - 40);
    watch.noteLag(6.0, now - 20);
    watch.noteLag(8.0, now - 5);
    EXPECT_EQ(watch.driftSeconds(), 0.0) << "no baseline yet";
    watch.noteLag(7.0, now);
    EXPECT_EQ(watch.lowestRecentLag(), 6.0);

    watch.setBaselineLagSeconds(4.0);
    EXPECT_DOUBLE_EQ(watch.driftSeconds(), 2.0);
    watch.setBaselineLagSeconds(1.0);
    EXPECT_EQ(watch.baselineLagSeconds(), 4.0) << "learnt once, kept";
    watch.noteLag(2.0, now + 1);
    EXPECT_EQ(watch.driftSeconds(), 0.0) << "below the baseline counts as no drift";
}

TEST(PictureDriftWatch, JumpsOnlyWhenTheDriftPassesASecondAndTheTargetIsInTheSpan) {
    struct Case {
        const char* name;
        bool segmentMode;
        std::optional<double> baseline;
        PictureDriftWatch::Reading reading;
        std::optional<double> target;
        double drift;
    };
    const Case cases[] = {
        {"drift 1.5", true, 4.0, reading(0.0, 100.0, 94.5), 96.0, 1.5},
        {"drift exactly 1", true, 4.0, reading(0.0, 100.0, 95.0), std::nullopt, 0},
        {"frame pull", false, 4.0, reading(0.0, 100.0, 90.0), std::nullopt, 0},
        {"no baseline", true, std::nullopt, reading(0.0, 100.0, 90.0), std::nullopt, 0},
        {"no span", true, 4.0, reading(std::nullopt, std::nullopt, 90.0), std::nullopt, 0},
        {"span shorter than the baseline", true, 4.0, reading(96.5, 100.0, 90.0), std::nullopt, 0},
        {"target on the span's start", true, 4.0, reading(96.0, 100.0, 90.0), std::nullopt, 0},
        {"baseline in 1/600 s", true, 2.0001, reading(0.0, 10.0, 5.0), 8.0, 2.9999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureDriftWatch watch;
        if (c.baseline)
            watch.setBaselineLagSeconds(*c.baseline);
        watch.setReading(c.reading);
        const auto snap = watch.planSnap(c.segmentMode, 500.0);
        ASSERT_EQ(snap.has_value(), c.target.has_value());
        if (!snap) {
            EXPECT_EQ(watch.lastSnapAt(), -INFINITY) << "a refused jump notes nothing";
            continue;
        }
        EXPECT_NEAR(snap->target, *c.target, 1e-9);
        EXPECT_NEAR(snap->drift, c.drift, 1e-9);
        EXPECT_EQ(watch.lastSnapAt(), 500.0);
    }
}

// The list ends at 20 s, stands still from host time 100, and the picture stands at 19.5 from then
// on: how long the stream has sent nothing new, by the steps the list moved in (1 s). A reconnect's
// preview that saw no step of its own takes the steps and the moment the stream last moved from the
// preview before it; without them, it waits out its guess of a step before it tells anything.
TEST(PictureDriftWatch, AListThatStandsStillIsToldByItsOwnSteps) {
    struct Case {
        const char* name;
        bool reconnected;                 // a new preview, which first reads the list at 100
        std::optional<double> stepBefore; // the steps the preview before it saw
        double now;
        std::optional<double> stillFor;
    };
    const Case cases[] = {
        {"the picture moved a moment ago", false, {}, 101.5, std::nullopt},
        {"still for longer than a step and a half", false, {}, 103.5, 3.5},
        {"a reconnect's preview, given the steps", true, 1.0, 103.5, 13.5},
        {"a reconnect's preview, without them, still guesses", true, {}, 103.5, std::nullopt},
        {"a reconnect's preview, without them, once its guess ran out", true, {}, 110.0, 20.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureDriftWatch watch;
        if (c.reconnected) {
            watch.noteStreamMovedAt(90.0);
            if (c.stepBefore)
                watch.noteEndStep(*c.stepBefore);
        } else {
            for (int s = 0; s < 10; ++s)
                watch.noteReading(reading(0.0, 10.0 + s + 1, 9.5 + s + 1), 90.0 + s + 1);
        }
        // From 100 on, nothing new: the same reading every half second.
        for (double at = 100.0; at <= c.now; at += 0.5)
            watch.noteReading(reading(0.0, 20.0, 19.5), at);
        const auto still = watch.streamStandsStillFor(c.now);
        ASSERT_EQ(still.has_value(), c.stillFor.has_value());
        if (still) {
            EXPECT_NEAR(*still, *c.stillFor, 1e-9);
        }
    }
}

// A jump is told as landed only when the picture shown lies within its tolerance of the target: a
// seek that finishes elsewhere (beyond the end, where the last picture stands) or not at all (no
// player) did not land.
TEST(PictureDriftWatch, AJumpLandsOnlyOnAPictureNearItsTarget) {
    Platform::Media::Player player;
    auto item = Platform::Media::PlayerItem::create(QUrl::fromLocalFile(
        TestSupport::MediaFixtures::movie({.durationSeconds = 6.0, .keyFrameInterval = 30})));
    player.replaceCurrentItem(item);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return player.currentFrame() != nullptr; }, 20000));
    struct Case {
        const char* name;
        double target;
        bool withPlayer;
        bool landed;
    };
    const Case cases[] = {
        {"inside the movie", 3.0, true, true},
        {"beyond its end, where the last picture stands", 40.0, true, false},
        {"the player gone", 3.0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<bool> landed;
        PictureDriftWatch::startSnap(c.withPlayer ? &player : nullptr, {c.target, 2.0},
                                     [&](bool done) { landed = done; });
        // A jump that never lands is told so at the landing limit: wait past it, not up to it.
        const int tellingBoundMs = int(PictureDriftWatch::kSnapLandingSeconds * 1000) + 15000;
        ASSERT_TRUE(TestSupport::waitUntil([&] { return landed.has_value(); }, tellingBoundMs));
        EXPECT_EQ(*landed, c.landed) << "the picture stands at " << player.currentFrame()->time.seconds();
    }
}
