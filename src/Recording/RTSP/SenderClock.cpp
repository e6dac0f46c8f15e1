#include "Recording/RTSP/SenderClock.h"

#include <algorithm>
#include <cmath>

Platform::MediaTime SenderTimeline::time(std::uint32_t rtpTimestamp, Platform::MediaTime hostNow) {
    if (!anchorHost) {
        anchorHost = hostNow;
        lastRTPTimestamp = rtpTimestamp;
        elapsedTicks = 0;
        lastEmitted = hostNow;
        return hostNow;
    }
    const auto step = static_cast<std::int32_t>(rtpTimestamp - lastRTPTimestamp);
    lastRTPTimestamp = rtpTimestamp;
    const auto limit = static_cast<std::int64_t>(maximumStepSeconds * double(clockRate));
    const auto largestReorder = static_cast<std::int64_t>(kLargestReorderSeconds * double(clockRate));
    if (step > limit || step < -limit)
        ++refusedStepCount;
    else if (step < -largestReorder)
        ++resetCount;
    else
        elapsedTicks += step;
    Platform::MediaTime candidate = *anchorHost + Platform::MediaTime(elapsedTicks, clockRate);
    if (lastEmitted && candidate <= *lastEmitted)
        candidate = *lastEmitted + Platform::MediaTime(1, clockRate);
    lastEmitted = candidate;
    return candidate;
}

void SenderClockOffset::note(std::uint32_t rtpTimestamp, double senderNTP) {
    if (!anchorRTP || samples.size() >= kMaximumSamples || !std::isfinite(senderNTP) || clockRate <= 0)
        return;
    if (!connectStamp) {
        connectStamp = senderNTP;
        return;
    }
    if (senderNTP <= *connectStamp)
        return;
    const auto distance = static_cast<std::int32_t>(rtpTimestamp - *anchorRTP);
    samples.push_back(senderNTP - double(distance) / double(clockRate));
}

std::optional<double> SenderClockOffset::anchorEstimate() const {
    if (samples.size() < kSamplesNeeded)
        return std::nullopt;
    std::vector<double> sorted = samples;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
}

std::optional<double> SenderClockOffset::audioCorrection(const SenderClockOffset& video,
                                                         const SenderClockOffset& audio) {
    const std::optional<double> videoAnchor = video.anchorEstimate();
    const std::optional<double> audioAnchor = audio.anchorEstimate();
    if (!videoAnchor || !audioAnchor)
        return std::nullopt;
    return *audioAnchor - *videoAnchor;
}
