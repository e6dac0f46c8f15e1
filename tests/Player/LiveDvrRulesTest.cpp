// The review of a growing recording: the gate at the snapshot's end, the wall and the prefetch of the
// next snapshot.
#include "Player/LiveDvrRules.h"

#include <gtest/gtest.h>

#include <limits>

using namespace LiveDvrRules;

namespace {
// Infinity stands for a snapshot end or an item duration that is not known yet.
constexpr double kUnknown = std::numeric_limits<double>::infinity();

// Sets the live flag, the two times and the trail; the remaining fields keep their defaults, so a
// test that needs a pinned or playlist state changes the returned copy.
ReviewState reviewing(double videoEnd, double edge, double trail = kInitialTrailSeconds) {
    ReviewState state;
    state.liveMode = true;
    state.videoEnd = videoEnd;
    state.liveEdge = edge;
    state.trail = trail;
    return state;
}
} // namespace

TEST(LiveDvrRules, TheGateKeepsSeeksInsideTheSnapshot) {
    struct Case {
        const char* name;
        ReviewState state;
        double target;
        bool hold;
        bool hasVideo;
        bool swapWaiting;
        GateAction action;
        double cap;
        bool parked;
    };
    ReviewState pinned = reviewing(60, 70);
    pinned.pinned = true;
    ReviewState playlist = reviewing(60, 70);
    playlist.playlistEngine = true;
    ReviewState notLive = reviewing(60, 70);
    notLive.liveMode = false;
    // With the snapshot ending at 60 the cap is 59, one second before the end, and it never goes
    // below 0: an end of 0.5 gives 0, not -0.5. A target of 59.0 still passes, while 59.5 is past
    // the cap and the amount written beyond the end decides: 1.0 s is too little for a new
    // snapshot, so the seek is held, and 1.5 s is enough to open one. During a scrub hold the
    // target is parked at the cap however much has been written.
    const Case cases[] = {
        {"inside the snapshot", reviewing(60, 61), 59.0, false, true, false, GateAction::PassThrough, 0,
         false},
        {"1.0 s written beyond: held", reviewing(60, 61), 59.5, false, true, false, GateAction::HoldAtCap, 59,
         false},
        {"1.5 s beyond: fresh snapshot", reviewing(60, 61.5), 59.5, false, true, false,
         GateAction::OpenFreshSnapshot, 0, false},
        {"fresh snapshot already coming", reviewing(60, 61.5), 59.5, false, true, true,
         GateAction::RetargetPendingSwap, 0, false},
        {"during a hold: parked at the cap", reviewing(60, 70), 65.0, true, true, false,
         GateAction::HoldAtCap, 59, true},
        {"hold, little written: parked", reviewing(60, 60.5), 65.0, true, true, false, GateAction::HoldAtCap,
         59, true},
        {"no current video: held", reviewing(60, 70), 65.0, false, false, false, GateAction::HoldAtCap, 59,
         false},
        {"snapshot end 0.5 s: cap is 0", reviewing(0.5, 0.9), 0.3, false, true, false, GateAction::HoldAtCap,
         0, false},
        {"end unknown", reviewing(kUnknown, 70), 65.0, false, true, false, GateAction::PassThrough, 0, false},
        {"pinned", pinned, 65.0, false, true, false, GateAction::PassThrough, 0, false},
        {"playlist engine", playlist, 65.0, false, true, false, GateAction::PassThrough, 0, false},
        {"not live", notLive, 65.0, false, true, false, GateAction::PassThrough, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GateInput input;
        input.state = c.state;
        input.target = c.target;
        input.explicitScrubHold = c.hold;
        input.hasCurrentVideo = c.hasVideo;
        input.swapWaitingForSeek = c.swapWaiting;
        const GateDecision decision = gate(input);
        EXPECT_EQ(decision.action, c.action);
        // The cap has a meaning only when the seek is held, so the 0 in the other rows is a filler
        // and is not compared.
        if (c.action == GateAction::HoldAtCap) {
            EXPECT_DOUBLE_EQ(decision.cap, c.cap);
        }
        EXPECT_EQ(decision.parkedDuringHold, c.parked);
    }
}

TEST(LiveDvrRules, TheWallAndThePrefetchOfTheNextSnapshot) {
    struct Case {
        const char* name;
        ReviewState state;
        double playhead;
        double itemDuration;
        bool wall;
        std::optional<double> prefetch;
    };
    // The playlist state leaves the snapshot's end unknown, so its prefetch target has to come
    // from the item's duration, 30 in the row that uses it.
    ReviewState playlist = reviewing(kUnknown, 70);
    playlist.playlistEngine = true;
    // What a fresh snapshot adds is the live edge less the current end less 3 s: 70 - 60 - 3 = 7
    // and 66 - 60 - 3 = 3. A gain of 3.0 s counts as the wall and 3.5 s does not. The prefetch
    // also looks at the time left to play: 60 - 57.5 = 2.5 s asks for the next snapshot at 60,
    // whereas 3.0 s is too early and 0 s is too late.
    const Case cases[] = {
        {"edge 70: a fresh snapshot adds 7 s", reviewing(60, 70), 57.5, 60, false, 60.0},
        {"edge 66: adds 3.0 s, the wall", reviewing(60, 66), 57.5, 60, true, std::nullopt},
        {"edge 66.5: adds exactly 3.5 s", reviewing(60, 66.5), 57.5, 60, false, 60.0},
        {"3.0 s left: not yet", reviewing(60, 70), 57.0, 60, false, std::nullopt},
        {"at the end: nothing left", reviewing(60, 70), 60.0, 60, false, std::nullopt},
        {"end unknown: the item's duration", reviewing(kUnknown, 70), 28.0, 30, false, 30.0},
        {"end and duration unknown", reviewing(kUnknown, 70), 28.0, kUnknown, false, std::nullopt},
        {"playlist engine never walls", playlist, 28.0, 30, false, 30.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hasCaughtTheWall(c.state), c.wall);
        PrefetchInput input;
        input.state = c.state;
        input.playing = true;
        input.hasCurrentVideo = true;
        input.playhead = c.playhead;
        input.itemDuration = c.itemDuration;
        // Comparing optionals checks both whether a prefetch is due and where it starts, and
        // nullopt is the answer for "not now".
        EXPECT_EQ(prefetchTarget(input), c.prefetch);
    }
}

TEST(LiveDvrRules, PrefetchWaitsForAQuietPlayingReview) {
    PrefetchInput base;
    base.state = reviewing(60, 70);
    base.playing = true;
    base.hasCurrentVideo = true;
    base.playhead = 58;
    base.itemDuration = 60;
    // The unchanged input must give a target first, or the nullopt results below would prove
    // nothing about the single change made in each case.
    ASSERT_EQ(prefetchTarget(base), 60.0);
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(PrefetchInput&);
    };
    const Case cases[] = {
        {"paused", [](PrefetchInput& in) { in.playing = false; }},
        {"a standby exists", [](PrefetchInput& in) { in.standbyExists = true; }},
        {"a ready seek is pending", [](PrefetchInput& in) { in.readySeekPending = true; }},
        {"no current video", [](PrefetchInput& in) { in.hasCurrentVideo = false; }},
        {"pinned", [](PrefetchInput& in) { in.state.pinned = true; }},
        {"not live", [](PrefetchInput& in) { in.state.liveMode = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy per case keeps one change from leaking into the next, so every row differs
        // from the working input in one field.
        PrefetchInput input = base;
        c.change(input);
        EXPECT_EQ(prefetchTarget(input), std::nullopt);
    }
}
