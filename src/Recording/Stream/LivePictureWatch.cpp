#include "Recording/Stream/LivePictureWatch.h"

#include <algorithm>
#include <cmath>

namespace {

std::optional<double> lowestOf(const std::deque<LivePictureWatch::Sample>& samples) {
    if (samples.empty())
        return std::nullopt;
    return std::min_element(samples.begin(), samples.end(),
                            [](const auto& a, const auto& b) { return a.lag < b.lag; })
        ->lag;
}

void keepWindow(std::deque<LivePictureWatch::Sample>& samples, double now) {
    while (!samples.empty() && now - samples.front().at > LivePictureWatch::kWindowSeconds)
        samples.pop_front();
}

} // namespace

LivePictureWatch::Step LivePictureWatch::note(double lag, double failed, double now, bool pictureMoves) {
    Step step;
    if (!std::isfinite(lag))
        return step;
    samples.push_back({now, lag});
    keepWindow(samples, now);
    // The latency is learnt from a stretch of pictures that move: one that stood still starts it
    // again.
    if (pictureMoves)
        moving.push_back({now, lag});
    else
        moving.clear();
    keepWindow(moving, now);
    lowestSeen = std::min(lowestSeen.value_or(lag), lag);
    if (lastFailed < failed) {
        lastFailed = failed;
        lastTroubleAt = now;
    }
    const auto lowest = lowestRecentLag();
    if (!lowest)
        return step;
    const bool mayJump = now - lastTroubleAt >= kQuietBeforeJump && now - lastJumpAt >= kJumpSpacing;
    if (!baselineLagSeconds) {
        // Until the latency is learnt, drift is measured from the lowest lag seen: a picture that
        // fell that far behind it (moving again after a stall, it plays on from where it stood)
        // trails, and is jumped back rather than learnt.
        const double reference = std::max(*lowestSeen, kLowestBaseline);
        const double span = int(moving.size()) >= kLearnSamples ? now - moving.front().at : 0;
        const auto lowestMoving = lowestOf(moving);
        if (*lowest - reference > kDriftToJump ||
            (span >= kLearnSpanSeconds && lowestMoving && *lowestMoving - reference > kDriftToJump)) {
            step.jump = mayJump;
            return step;
        }
        if (span < kLearnSpanSeconds || !lowestMoving)
            return step;
        baselineLagSeconds = std::clamp(*lowestMoving, kLowestBaseline, kHighestBaseline);
        step.line = QStringLiteral("live picture sits %1s behind the stream's newest moment — that is this "
                                   "stream's own latency, drift is measured from there")
                        .arg(*lowestMoving, 0, 'f', 1);
        return step;
    }
    step.jump = *lowest - *baselineLagSeconds > kDriftToJump && mayJump;
    return step;
}

void LivePictureWatch::noteLowestLag(double lag) {
    if (std::isfinite(lag))
        lowestSeen = std::min(lowestSeen.value_or(lag), lag);
}

QString LivePictureWatch::jumped(double drift, double now) {
    lastJumpAt = now;
    return QStringLiteral("live picture had drifted %1s behind the game — jumped it back to the %2s this "
                          "stream runs at")
        .arg(drift, 0, 'f', 0)
        .arg(baselineLagSeconds.value_or(lowestSeen.value_or(0)), 0, 'f', 0);
}

std::optional<double> LivePictureWatch::lowestRecentLag() const {
    return lowestOf(samples);
}
