#pragma once

#include <QString>

#include <deque>
#include <optional>

// In segment mode the preview plays the stream's own picture while the follower records. This
// watches how far that picture lags behind the stream's newest moment: it learns the stream's own
// latency once (the lowest lag over 15 s of a picture that moves, held to 2 ... 30 s) and asks for
// a jump back to live when the lowest lag of the last 30 s drifts more than 5 s beyond it, though
// not within 15 s of footage failing to arrive nor within 20 s of the last jump. A picture that
// stands still (frozen by a stall, or paused) lags more each second: its lags count for the drift
// but say nothing of the stream's latency. Nor does a picture that moves again after standing still
// but trails by more than 5 s beyond the lowest lag seen (it plays on from where the stall left it):
// that is drift from the lowest lag seen, jumped back as drift from a baseline is, and the latency
// is learnt once the picture is back. A plain value: time enters as `now`; the capture guards it.
struct LivePictureWatch {
    static constexpr double kDistantPast = -1.0e300;
    static constexpr double kWindowSeconds = 30;
    static constexpr double kLearnSpanSeconds = 15;
    static constexpr int kLearnSamples = 4;
    static constexpr double kLowestBaseline = 2;
    static constexpr double kHighestBaseline = 30;
    static constexpr double kDriftToJump = 5;
    static constexpr double kQuietBeforeJump = 15;
    static constexpr double kJumpSpacing = 20;

    struct Sample {
        double at = 0;
        double lag = 0;
    };
    std::deque<Sample> samples;
    std::deque<Sample> moving; // those since the picture last stood still, that the latency is learnt from
    std::optional<double> baselineLagSeconds;
    std::optional<double> lowestSeen; // of every lag noted
    bool stoodStill = false;          // the picture has stood still at some time
    double lastFailed = 0;
    double lastTroubleAt = kDistantPast;
    double lastJumpAt = kDistantPast;

    struct Step {
        std::optional<QString> line; // the baseline learnt
        bool jump = false;           // jump the picture back to live now
    };
    // One tick's picture lag (seconds behind the newest moment) and failed seconds; whether the
    // picture moved since the tick before.
    Step note(double lag, double failed, double now, bool pictureMoves = true);
    // After a jump that took place, having removed `drift` seconds of lag.
    QString jumped(double drift, double now);
    std::optional<double> lowestRecentLag() const;
};
