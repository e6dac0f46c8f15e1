/*
 * Decides from plain numbers how review playback copes with a readable end that trails the live
 * edge, keeping no state between calls. A seek goes through gate, which compares its target with a
 * cap just before that end, while prefetchTarget watches the playhead approach the same end and
 * asks hasCaughtTheWall whether another snapshot pays off.
 */
#include "Player/LiveDvrRules.h"

#include <algorithm>
#include <cmath>

namespace LiveDvrRules {

bool hasCaughtTheWall(const ReviewState& state) {
    // With S = 100 and a trail of 3, an edge of 106 leaves 3 s to gain and counts as the wall; 107
    // leaves 4 and does not.
    return state.liveMode && !state.playlistEngine && std::isfinite(state.videoEnd) &&
           state.liveEdge - state.trail - state.videoEnd < kWallSeconds;
}

GateDecision gate(const GateInput& input) {
    const ReviewState& state = input.state;
    GateDecision decision;
    if (!state.liveMode || state.pinned || state.playlistEngine || !std::isfinite(state.videoEnd))
        return decision;
    const double cap = std::max(0.0, state.videoEnd - kGateMarginSeconds);
    if (!(input.target > cap))
        return decision; // a target that is not a number is the player's to clamp
    // With S = 100 the cap is 99: a target of 99.5 is held there at E = 100.5, but outside a scrub
    // hold it asks for a fresh snapshot at E = 102.
    if (state.liveEdge - state.videoEnd > kFreshSnapshotBeyondSeconds && input.hasCurrentVideo) {
        if (input.explicitScrubHold) {
            decision.action = GateAction::HoldAtCap;
            decision.cap = cap;
            decision.parkedDuringHold = true;
        } else if (input.swapWaitingForSeek) {
            decision.action = GateAction::RetargetPendingSwap;
        } else {
            decision.action = GateAction::OpenFreshSnapshot;
        }
        return decision;
    }
    decision.action = GateAction::HoldAtCap;
    decision.cap = cap;
    decision.parkedDuringHold = input.explicitScrubHold;
    return decision;
}

std::optional<double> prefetchTarget(const PrefetchInput& input) {
    const ReviewState& state = input.state;
    if (!state.liveMode || state.pinned || !input.playing || input.standbyExists || input.readySeekPending ||
        !input.hasCurrentVideo)
        return std::nullopt;
    const bool endKnown = std::isfinite(state.videoEnd);
    const double end = endKnown ? state.videoEnd : input.itemDuration;
    if (!std::isfinite(end))
        return std::nullopt;
    const double left = end - input.playhead;
    if (!(left > 0 && left < kPrefetchLeadSeconds))
        return std::nullopt;
    if (!state.playlistEngine && endKnown && hasCaughtTheWall(state))
        return std::nullopt;
    return end;
}

} // namespace LiveDvrRules
