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
// but say nothing of the stream's latency. Until the latency is learnt, drift is measured from the
// lowest lag seen (at least 2 s): a picture more than 5 s behind it (one that moves again after a
// stall plays on from where the stall left it) trails, and is jumped back as drift from a baseline
// is, not learnt; the latency is learnt once the picture is back. A plain value: time enters as
// `now`; the capture guards it.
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
    std::optional<double> lowestSeen; // of every lag noted, and of those told by noteLowestLag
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
    // A lag seen between the ticks (the preview read more often), or by the capture's source before
    // a reconnect (the same stream, its picture as live as it ran).
    void noteLowestLag(double lag);
    std::optional<double> lowestRecentLag() const;
};
