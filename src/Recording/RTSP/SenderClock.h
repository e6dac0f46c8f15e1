#pragma once

#include "Platform/MediaTime.h"

#include <cstdint>
#include <optional>
#include <vector>

// Maps the RTP timestamps of one track to host time: a host anchor plus the ticks counted since the
// track's start, 32-bit wrap-around handled, implausible jumps refused and results strictly
// increasing. A plain value, owned and changed on one thread by its owner.
struct SenderTimeline {
    // A backward step larger than this is a restarted sender clock, not reordered frames (B-frames
    // step back by a few frame durations at most).
    static constexpr double kLargestReorderSeconds = 1.0;

    SenderTimeline(std::int32_t clockRate, double maximumStepSeconds)
        : clockRate(clockRate)
        , maximumStepSeconds(maximumStepSeconds) {}

    std::int32_t clockRate;
    double maximumStepSeconds;
    std::optional<Platform::MediaTime> anchorHost;
    std::uint32_t lastRTPTimestamp = 0;
    std::int64_t elapsedTicks = 0;
    std::optional<Platform::MediaTime> lastEmitted;
    std::int64_t refusedStepCount = 0; // forward or backward steps beyond maximumStepSeconds
    std::int64_t resetCount = 0;       // backward steps beyond kLargestReorderSeconds, within the limit

    // The host time of `rtpTimestamp`. The first call of an unanchored timeline anchors it at
    // `hostNow`. A refused jump or a backward restart places the result one tick after the
    // previous one, and later timestamps count on from there.
    Platform::MediaTime time(std::uint32_t rtpTimestamp, Platform::MediaTime hostNow);
};

// Estimates, from a track's sender wall-clock stamps (the ntp-64 header extension), the sender
// time at which the track's anchor RTP timestamp was taken. Comparing the audio and video
// estimates gives the audio correction.
struct SenderClockOffset {
    static constexpr std::size_t kMaximumSamples = 24;
    static constexpr std::size_t kSamplesNeeded = 8;

    explicit SenderClockOffset(std::int32_t clockRate)
        : clockRate(clockRate) {}

    std::int32_t clockRate;
    std::optional<std::uint32_t> anchorRTP;
    std::optional<double> connectStamp;
    std::vector<double> samples;

    void note(std::uint32_t rtpTimestamp, double senderNTP);
    // Audio anchor minus video anchor (medians) in seconds; none until both hold 8 samples.
    static std::optional<double> audioCorrection(const SenderClockOffset& video,
                                                 const SenderClockOffset& audio);
    // The median of the samples (element count / 2 of the sorted list); none below 8 samples.
    std::optional<double> anchorEstimate() const;
};
