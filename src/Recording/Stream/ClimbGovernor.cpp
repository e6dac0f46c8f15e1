#include "Recording/Stream/ClimbGovernor.h"

void ClimbGovernor::noteFailedSeconds(double failed, double now) {
    if (lastFailedSeen && *lastFailedSeen < failed) {
        calmSince = now;
        goodProbes = 0;
    }
    lastFailedSeen = failed;
}

ClimbGovernor::Decision ClimbGovernor::decide(double now) {
    if (goodProbes >= 1 && now - lastGoodProbeAt > kGoodProbeLifetimeSeconds)
        goodProbes = 0;
    const double quiet = now - calmSince;
    if (quiet < kCalmSeconds)
        return {Decision::Kind::waitForCalm, quiet};
    if (now - lastProbeAt < kProbeSpacingSeconds)
        return {Decision::Kind::tooSoon, 0};
    lastProbeAt = now;
    return {Decision::Kind::probe, 0};
}

ClimbGovernor::ProbeOutcome ClimbGovernor::noteProbe(std::optional<double> bytesPerSecond, double threshold,
                                                     double now) {
    if (!bytesPerSecond || *bytesPerSecond < threshold) {
        goodProbes = 0;
        return ProbeOutcome::shortfall;
    }
    if (goodProbes >= 1 && now - lastGoodProbeAt > kGoodProbeLifetimeSeconds)
        goodProbes = 0;
    ++goodProbes;
    lastGoodProbeAt = now;
    if (goodProbes < kProbesToClimb)
        return ProbeOutcome::waitForSecond;
    goodProbes = 0;
    return ProbeOutcome::climb;
}

void ClimbGovernor::rebaseline(double now) {
    goodProbes = 0;
    calmSince = now;
    lastProbeAt = now;
}
