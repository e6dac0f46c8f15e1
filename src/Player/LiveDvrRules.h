#pragma once

#include <optional>

// The review of a recording still being written, apart from any player: which seek targets a
// snapshot of the growing file can show (the gate), when a fresh snapshot would add too little to be
// worth opening (the wall), and when playback must open the next snapshot before it runs out
// (prefetch). All times are recording seconds; S is the readable end of the snapshot shown (infinite
// while unknown), E the live edge and the trail how far the last snapshot's end lagged behind the
// edge when it was committed.
namespace LiveDvrRules {

// A fresh snapshot adds less than this: playback runs to the end of the current one instead.
inline constexpr double kWallSeconds = 3.5;
// Seeks land at most this far before the snapshot's readable end.
inline constexpr double kGateMarginSeconds = 1.0;
// More than this written beyond the snapshot makes a seek past its end open a fresh one.
inline constexpr double kFreshSnapshotBeyondSeconds = 1.0;
// The next snapshot is prepared while less than this is left to play.
inline constexpr double kPrefetchLeadSeconds = 3.0;
// How far the snapshot's end lags behind the edge until a commit measures it.
inline constexpr double kInitialTrailSeconds = 3.0;

struct ReviewState {
    bool liveMode = false;
    bool pinned = false;
    bool playlistEngine = false;
    double videoEnd = 0; // S, infinite while unknown
    double liveEdge = 0; // E
    double trail = kInitialTrailSeconds;
};

// What a fresh snapshot would add: E - trail - S below 3.5 s. Only on the snapshot engine in live
// mode with a known readable end.
bool hasCaughtTheWall(const ReviewState& state);

enum class GateAction {
    PassThrough,         // seek to the target unchanged
    HoldAtCap,           // seek to `cap` instead (one second before the readable end)
    RetargetPendingSwap, // a fresh snapshot is being prepared: it seeks to the target when ready
    OpenFreshSnapshot,   // open a fresh snapshot that seeks to the target when ready
};

struct GateDecision {
    GateAction action = GateAction::PassThrough;
    double cap = 0; // for HoldAtCap
    // During an explicit scrub hold the target was held back: the precise seek to the last held
    // target follows when the hold ends.
    bool parkedDuringHold = false;
};

struct GateInput {
    ReviewState state;
    double target = 0;
    bool explicitScrubHold = false;
    bool hasCurrentVideo = false;
    bool swapWaitingForSeek = false; // a standby swap waits for its ready seek
};

GateDecision gate(const GateInput& input);

struct PrefetchInput {
    ReviewState state;
    bool playing = false;
    bool standbyExists = false;
    bool readySeekPending = false;
    bool hasCurrentVideo = false;
    double playhead = 0;
    // The current item's duration in seconds; infinite without a player or an item.
    double itemDuration = 0;
};

// The time the next snapshot must continue playback from (a handover), or none when it is not yet
// time, or a fresh snapshot would add too little.
std::optional<double> prefetchTarget(const PrefetchInput& input);

} // namespace LiveDvrRules
