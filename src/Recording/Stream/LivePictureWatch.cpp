#include "Recording/Stream/LivePictureWatch.h"

#include <algorithm>
#include <cmath>

LivePictureWatch::Step LivePictureWatch::note(double lag, double failed, double now) {
    Step step;
    if (!std::isfinite(lag))
        return step;
    samples.push_back({now, lag});
    while (!samples.empty() && now - samples.front().at > kWindowSeconds)
        samples.pop_front();
    if (lastFailed < failed) {
        lastFailed = failed;
        lastTroubleAt = now;
    }
    const double span = int(samples.size()) >= kLearnSamples ? now - samples.front().at : 0;
    const auto lowest = lowestRecentLag();
    if (!lowest)
        return step;
    if (!baselineLagSeconds) {
        if (span < kLearnSpanSeconds)
            return step;
        baselineLagSeconds = std::clamp(*lowest, kLowestBaseline, kHighestBaseline);
        step.line = QStringLiteral("live picture sits %1s behind the stream's newest moment — that is this "
                                   "stream's own latency, drift is measured from there")
                        .arg(*lowest, 0, 'f', 1);
        return step;
    }
    step.jump = *lowest - *baselineLagSeconds > kDriftToJump && now - lastTroubleAt >= kQuietBeforeJump &&
                now - lastJumpAt >= kJumpSpacing;
    return step;
}

QString LivePictureWatch::jumped(double drift, double now) {
    lastJumpAt = now;
    return QStringLiteral("live picture had drifted %1s behind the game — jumped it back to the %2s this "
                          "stream runs at")
        .arg(drift, 0, 'f', 0)
        .arg(baselineLagSeconds.value_or(0), 0, 'f', 0);
}

std::optional<double> LivePictureWatch::lowestRecentLag() const {
    if (samples.empty())
        return std::nullopt;
    return std::min_element(samples.begin(), samples.end(),
                            [](const Sample& a, const Sample& b) { return a.lag < b.lag; })
        ->lag;
}
