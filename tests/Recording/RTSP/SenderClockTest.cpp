// RTP timestamps to host time, and the sender-clock measure that aligns sound with picture.
#include "Recording/RTSP/SenderClock.h"

#include <gtest/gtest.h>

using Platform::MediaTime;

namespace {

std::vector<double> secondsOf(SenderTimeline& timeline, const std::vector<std::uint32_t>& timestamps) {
    std::vector<double> seconds;
    for (const std::uint32_t timestamp : timestamps)
        seconds.push_back(timeline.time(timestamp, MediaTime(999, 1)).seconds());
    return seconds;
}

} // namespace

TEST(SenderTimeline, MapsTimestampsToHostTime) {
    constexpr double tick = 1.0 / 90000;
    struct Case {
        const char* name;
        std::vector<std::uint32_t> timestamps;
        std::vector<double> seconds; // after the anchor at 10 s
        std::int64_t refused;
        std::int64_t resets;
    };
    const Case cases[] = {
        {"frames 1/30 s apart", {1000, 4000, 7000}, {10, 10 + 1.0 / 30, 10 + 2.0 / 30}, 0, 0},
        {"wrap-around", {4294967000u, 2704, 5704}, {10, 10 + 3000.0 / 90000, 10 + 6000.0 / 90000}, 0, 0},
        {"same timestamp twice", {500, 500}, {10, 10 + tick}, 0, 0},
        {"30 s forward is accepted", {0, 2700000}, {10, 40}, 0, 0},
        {"30 s and a tick is refused", {0, 2700001, 2703001}, {10, 10 + tick, 10 + 1.0 / 30}, 1, 0},
        {"reordered B-frames stay", {9000, 6000, 12000}, {10, 10 + tick, 10 + 3000.0 / 90000}, 0, 0},
        // A sender whose clock steps back (a camera restart) goes on at the frame rate from the
        // last time given, not one tick apart until its count has caught up again.
        {"backward restart resets",
         {900000, 0, 3000, 6000},
         {10, 10 + tick, 10 + 1.0 / 30, 10 + 2.0 / 30},
         0,
         1},
        {"backward beyond the limit is refused", {2800000, 0, 3000}, {10, 10 + tick, 10 + 1.0 / 30}, 1, 0},
    };
    for (const Case& c : cases) {
        SenderTimeline timeline(90000, 30.0);
        timeline.anchorHost = MediaTime(10, 1);
        timeline.lastRTPTimestamp = c.timestamps.front();
        const std::vector<double> seconds = secondsOf(timeline, c.timestamps);
        ASSERT_EQ(seconds.size(), c.seconds.size());
        for (size_t i = 0; i < seconds.size(); ++i)
            EXPECT_NEAR(seconds[i], c.seconds[i], 1e-9) << c.name << " #" << i;
        EXPECT_EQ(timeline.refusedStepCount, c.refused) << c.name;
        EXPECT_EQ(timeline.resetCount, c.resets) << c.name;
    }

    SenderTimeline unanchored(8000, 30.0);
    EXPECT_EQ(unanchored.time(123, MediaTime(7, 3)), MediaTime(7, 3));
    EXPECT_NEAR(unanchored.time(123 + 8000, MediaTime(100, 1)).seconds(), 7.0 / 3 + 1, 1e-9);
}

TEST(SenderClockOffset, EstimatesTheAnchorFromSenderStamps) {
    SenderClockOffset clock(90000);
    clock.note(0, 5.0);
    EXPECT_FALSE(clock.connectStamp); // no anchor yet
    clock.anchorRTP = 1000;
    clock.note(1000, 1.0);
    EXPECT_EQ(clock.connectStamp, 1.0);
    clock.note(1000, 1.0); // not later than the first stamp
    EXPECT_TRUE(clock.samples.empty());
    clock.note(1000 + 90000, 2.0);
    ASSERT_EQ(clock.samples.size(), 1u);
    EXPECT_DOUBLE_EQ(clock.samples[0], 1.0);
    // Before the anchor, and after the counter wrapped past it.
    clock.note(1000 - 9000, 1.9);
    EXPECT_NEAR(clock.samples[1], 2.0, 1e-9);
    SenderClockOffset wrapped(90000);
    wrapped.anchorRTP = 4294967000u;
    wrapped.note(4294967000u, 1.0);
    wrapped.note(4294967000u + 90000u, 3.0);
    EXPECT_NEAR(wrapped.samples.at(0), 2.0, 1e-9);

    for (int i = 0; i < 40; ++i)
        clock.note(1000, 3.0 + i);
    EXPECT_EQ(clock.samples.size(), SenderClockOffset::kMaximumSamples);
}

TEST(SenderClockOffset, AudioCorrectionIsTheDifferenceOfMedians) {
    auto filled = [](std::int32_t rate, std::vector<double> samples) {
        SenderClockOffset clock(rate);
        clock.samples = std::move(samples);
        return clock;
    };
    const SenderClockOffset video = filled(90000, {5, 1, 7, 3, 2, 8, 6, 4}); // sorted [4] = 5
    const SenderClockOffset audio = filled(48000, {9.12, 0, 0, 0, 9.12, 9.12, 9.12, 9.12});
    EXPECT_NEAR(*SenderClockOffset::audioCorrection(video, audio), 4.12, 1e-9);
    const SenderClockOffset shortVideo = filled(90000, {1, 2, 3, 4, 5, 6, 7});
    EXPECT_FALSE(SenderClockOffset::audioCorrection(shortVideo, audio));
    EXPECT_FALSE(SenderClockOffset::audioCorrection(video, shortVideo));
}
