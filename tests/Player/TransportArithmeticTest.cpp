/*
 * Checks the number rules behind playback: how a frame rate becomes a frame length, how a scrub
 * velocity becomes steps or a playing speed, and how times map onto sources laid end to end. The
 * functions under test take their inputs as arguments and return a result, so the cases need no
 * player or view. The seam tests cover both directions: a local time that has left its file
 * becomes a global time, and a global time becomes a source with a local time in it.
 */
#include "Player/TransportArithmetic.h"
#include "Player/SourceSeams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Platform::MediaTime;
namespace Arithmetic = TransportArithmetic;

TEST(TransportArithmetic, UnusableFrameRatesFallBackToThirty) {
    for (float rate :
         {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(Arithmetic::usableFrameRate(rate), 30.0f) << rate;
        EXPECT_DOUBLE_EQ(Arithmetic::frameSeconds(rate), 1.0 / 30.0);
        EXPECT_EQ(Arithmetic::rationalFrame(rate), MediaTime(1, 30));
    }
    EXPECT_DOUBLE_EQ(Arithmetic::frameSeconds(25), 0.04);
    // A rational frame truncates the rate: 1/29 s at 29.97 fps.
    EXPECT_EQ(Arithmetic::rationalFrame(29.97f), MediaTime(1, 29));
}

TEST(TransportArithmetic, ScrubVelocities) {
    struct Case {
        double velocity;
        int steps;
        double playing;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Steps drop the fraction and stay within 1 to 16, so 1.9 gives 1 and 40 gives 16. The playing
    // speed keeps its fraction within 0.5 to 4. NaN compares false with everything, so it has a
    // result of its own: one step at speed 1.
    for (const Case& c : {Case{0.3, 1, 0.5}, Case{1.9, 1, 1.9}, Case{2.0, 2, 2.0}, Case{40, 16, 4.0},
                          Case{-3, 1, 0.5}, Case{nan, 1, 1.0}}) {
        EXPECT_EQ(Arithmetic::stepCount(c.velocity), c.steps) << c.velocity;
        EXPECT_DOUBLE_EQ(Arithmetic::playingVelocity(c.velocity), c.playing) << c.velocity;
    }
}

TEST(TransportArithmetic, SpeedMenuRates) {
    EXPECT_EQ(Arithmetic::effectivePlaybackRate(2.0f, true), 2.0f);
    EXPECT_EQ(Arithmetic::effectivePlaybackRate(0.5f, true), 0.5f);
    EXPECT_EQ(Arithmetic::effectivePlaybackRate(4.0f, true), 4.0f);
    EXPECT_EQ(Arithmetic::effectivePlaybackRate(-1.0f, true), 0.0f);
    // A stream of indefinite length plays at 1x only.
    EXPECT_EQ(Arithmetic::effectivePlaybackRate(2.0f, false), 1.0f);
    EXPECT_EQ(Arithmetic::effectivePlaybackRate(0.5f, false), 1.0f);
}

TEST(SourceSeams, HandOffAcrossSeams) {
    struct Case {
        double local;
        double fileDuration;
        double offset;
        double total;
        std::optional<double> global;
    };
    // The result is offset plus local, held within the timeline: 600 - 0.02 = 599.98, while 600 +
    // 600.0002 is cut to 1200. No value means the time stays with the current file.
    for (const Case& c : {
             // The second of two 600 s sources: a step back from 0.02 s at 25 fps lands in the first.
             Case{-0.02, 600, 600, 1200, 599.98},
             Case{600.00005, 600, 600, 1200, std::nullopt}, // inside the slack
             Case{600.0002, 600, 600, 1200, 1200.0},        // capped at the total
             Case{-5, 600, 0, 1200, 0.0},                   // before the first source
             Case{-3, 1200, 0, 1200, 0.0},                  // composition mode
             Case{-5, 0, 600, 1200, std::nullopt},          // the file's length is not known yet
             Case{-5, 600, 0, 0, std::nullopt},             // a single-video project
             Case{300, 600, 600, 1200, std::nullopt},
         }) {
        const auto global = SourceSeams::handOffGlobalSeconds(c.local, c.fileDuration, c.offset, c.total);
        ASSERT_EQ(global.has_value(), c.global.has_value()) << c.local;
        if (global) {
            EXPECT_NEAR(*global, *c.global, 1e-9) << c.local;
        }
    }
}

TEST(SourceSeams, ResolveSourceOnSeamsAndMissingFiles) {
    SourceGroup group;
    group.append("file:///a.mp4", 10);
    group.append("file:///b.mp4", 20);
    group.append("file:///missing.mp4", 5);
    const auto resolver = [](const QString& key) -> std::optional<QUrl> {
        if (key.contains("missing")) {
            return std::nullopt;
        }
        return QUrl(key);
    };
    // The sources span 0 to 10, 10 to 30 and 30 to 35 s. A time on a seam belongs to the later
    // source, so 10 s is the very start of b.
    const auto onSeam = SourceSeams::resolveSource(10, group, resolver);
    ASSERT_TRUE(onSeam);
    EXPECT_EQ(onSeam->url, QUrl("file:///b.mp4"));
    EXPECT_EQ(onSeam->local, MediaTime::zero());
    EXPECT_EQ(onSeam->sourceDuration, MediaTime(20 * 600, 600));
    const auto inside = SourceSeams::resolveSource(12.5, group, resolver);
    ASSERT_TRUE(inside);
    EXPECT_DOUBLE_EQ(inside->local.seconds(), 2.5);
    // 31 s falls in the third source, whose key the resolver rejects.
    EXPECT_FALSE(SourceSeams::resolveSource(31, group, resolver));
    EXPECT_FALSE(SourceSeams::resolveSource(5, SourceGroup{}, resolver));
    EXPECT_FALSE(SourceSeams::resolveSource(5, group, {}));
}
