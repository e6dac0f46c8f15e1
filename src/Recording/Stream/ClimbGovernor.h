#pragma once

#include <optional>

// When a stream capture below its best rung may climb back one rung: after 30 seconds with no
// footage failing to arrive, probing at most once a minute, and on two good probes in a row no
// more than three minutes apart. A plain value; time enters as `now` (seconds of a monotonic
// clock); its owner guards it.
struct ClimbGovernor {
    static constexpr double kDistantPast = -1.0e300;
    static constexpr double kCalmSeconds = 30;
    static constexpr double kProbeSpacingSeconds = 60;
    static constexpr double kGoodProbeLifetimeSeconds = 180;
    static constexpr int kProbesToClimb = 2;

    struct Decision {
        enum class Kind { waitForCalm, tooSoon, probe };
        Kind kind = Kind::probe;
        double quietSeconds = 0; // waitForCalm: how long the link has been calm
    };
    // What a finished probe means.
    enum class ProbeOutcome { shortfall, waitForSecond, climb };

    int goodProbes = 0;
    double lastGoodProbeAt = kDistantPast;
    double lastProbeAt = kDistantPast;
    std::optional<double> lastFailedSeen;
    double calmSince = 0;

    explicit ClimbGovernor(double madeAt = 0)
        : calmSince(madeAt) {}

    // Each supervision tick: more failed seconds than at the last tick end the calm.
    void noteFailedSeconds(double failed, double now);
    // Records a probe as started when one is due.
    Decision decide(double now);
    // A probe's measurement (nothing: no answer) against the rate the next rung needs to be worth
    // climbing to. Two good ones in a row give `climb` and start counting again.
    ProbeOutcome noteProbe(std::optional<double> bytesPerSecond, double threshold, double now);
    // After any rung change: no probe for a minute, and the calm starts again.
    void rebaseline(double now);
};
