/*
 * Checks two helpers that let one seek run at a time and keep just the newest target that arrives
 * meanwhile. The fake seeker stores the completion of every accepted seek, so a test decides when
 * and in what order seeks end. ScrubSeekQueue sends the waiting target out itself and reports once
 * nothing waits, while BackwardSeekGate hands it back through onServePending and expects a new
 * submit. The gate also ties submits and completions to a generation number, which cancel() raises
 * so that late ones are ignored.
 */
#include "Player/BackwardSeekGate.h"
#include "Player/ScrubSeekQueue.h"
#include "support/TestTime.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using Platform::MediaTime;

namespace {

// A player whose seeks finish only when the test says so.
struct SlowSeeker {
    struct Seek {
        MediaTime target;
        MediaTime tolerance;
        std::function<void(bool)> completion;
    };
    std::vector<Seek> issued;
    bool hasPlayer = true;

    bool operator()(MediaTime target, MediaTime tolerance, std::function<void(bool)> completion) {
        // Returning false tells the caller that no seek started; the completion is dropped and
        // will not be called, so the caller must not count a seek as in flight.
        if (!hasPlayer) {
            return false;
        }
        issued.push_back({target, tolerance, std::move(completion)});
        return true;
    }
    // Finishes seek `index` and lets the main-thread hop run.
    void finish(size_t index, bool finished = true) {
        issued.at(index).completion(finished);
        QCoreApplication::processEvents();
    }
};

using TestSupport::seconds;
} // namespace

TEST(ScrubSeekQueue, NewestTargetWinsWhileASeekIsInFlight) {
    SlowSeeker seeker;
    ScrubSeekQueue queue;
    // std::ref makes the queue call this very seeker. A plain assignment would copy it, and the
    // issued list checked below would stay empty.
    queue.seek = std::ref(seeker);
    std::vector<MediaTime> settled;
    queue.onSettled = [&](MediaTime reached) { settled.push_back(reached); };

    queue.enqueue(seconds(1), MediaTime::zero());
    queue.enqueue(seconds(2), MediaTime::zero());
    // Replaces the waiting 2 together with its tolerance, so the follow-up seek must carry 0.5 and
    // not the zero of the earlier calls.
    queue.enqueue(seconds(3), seconds(0.5));
    ASSERT_EQ(seeker.issued.size(), 1u);
    EXPECT_TRUE(queue.isSeekInFlight());
    EXPECT_EQ(queue.pendingTarget(), seconds(3));

    seeker.finish(0, false); // finished or cancelled: the waiting target goes out either way
    ASSERT_EQ(seeker.issued.size(), 2u);
    EXPECT_EQ(seeker.issued[1].target, seconds(3));
    EXPECT_EQ(seeker.issued[1].tolerance, seconds(0.5));
    EXPECT_TRUE(settled.empty());

    seeker.finish(1);
    EXPECT_FALSE(queue.isSeekInFlight());
    EXPECT_EQ(settled, std::vector<MediaTime>{seconds(3)}); // only the last seek settles
}

TEST(ScrubSeekQueue, WithoutAPlayerTheTargetWaits) {
    SlowSeeker seeker;
    seeker.hasPlayer = false;
    ScrubSeekQueue queue;
    queue.seek = std::ref(seeker);
    queue.enqueue(seconds(4), MediaTime::zero());
    EXPECT_FALSE(queue.isSeekInFlight());
    // A refused seek keeps its target as pending instead of losing it.
    EXPECT_EQ(queue.pendingTarget(), seconds(4));
}

TEST(ScrubSeekQueue, CompletionAfterTheQueueIsGoneDoesNothing) {
    SlowSeeker seeker;
    {
        // The inner scope destroys the queue while the seeker still holds its completion, which is
        // then run after the block.
        ScrubSeekQueue queue;
        queue.seek = std::ref(seeker);
        queue.enqueue(seconds(1), MediaTime::zero());
    }
    seeker.finish(0); // must not touch the destroyed queue
    SUCCEED();
}

TEST(BackwardSeekGate, ServesTheNewestWaitingTargetAfterTheSeekInFlight) {
    SlowSeeker seeker;
    BackwardSeekGate gate;
    gate.seek = std::ref(seeker);
    std::vector<MediaTime> served;
    gate.onServePending = [&](MediaTime target, MediaTime tolerance) {
        served.push_back(target);
        // The gate must have cleared its flight before this callback runs; otherwise the submit
        // would only be stored as waiting again and the second seek would never go out.
        gate.submit(target, tolerance, gate.generation());
    };

    gate.submit(seconds(5), MediaTime::zero(), gate.generation());
    gate.submit(seconds(4.9), MediaTime::zero(), gate.generation());
    gate.submit(seconds(4.8), MediaTime::zero(), gate.generation());
    ASSERT_EQ(seeker.issued.size(), 1u);
    EXPECT_TRUE(gate.isBackwardSeeking());
    EXPECT_EQ(gate.pendingTarget(), seconds(4.8));

    seeker.finish(0);
    EXPECT_EQ(served, std::vector<MediaTime>{seconds(4.8)});
    ASSERT_EQ(seeker.issued.size(), 2u);
    EXPECT_EQ(seeker.issued[1].target, seconds(4.8));
    seeker.finish(1);
    EXPECT_FALSE(gate.isBackwardSeeking());
}

TEST(BackwardSeekGate, CancelledGenerationsAreIgnored) {
    SlowSeeker seeker;
    BackwardSeekGate gate;
    gate.seek = std::ref(seeker);
    int served = 0;
    gate.onServePending = [&](MediaTime, MediaTime) { ++served; };

    // Kept from before the cancel so that the test can later submit with an outdated number.
    const auto old = gate.generation();
    gate.submit(seconds(5), MediaTime::zero(), old);
    gate.submit(seconds(4), MediaTime::zero(), old);
    // Drops both the seek in flight, 5, and the waiting target, 4, and raises the generation by
    // one.
    gate.cancel();
    EXPECT_EQ(gate.generation(), old + 1);
    EXPECT_FALSE(gate.isBackwardSeeking());
    EXPECT_FALSE(gate.pendingTarget());

    // A new seek for the new generation is in flight when the stale completion arrives.
    gate.submit(seconds(3), MediaTime::zero(), gate.generation());
    // Index 0 is the seek to 5 from the old generation, while the seek to 3 at index 1 is still
    // running.
    seeker.finish(0);
    EXPECT_TRUE(gate.isBackwardSeeking()) << "the stale completion must not clear the new flight";
    EXPECT_EQ(served, 0);

    // A submit made for an older generation issues nothing.
    gate.submit(seconds(2), MediaTime::zero(), old);
    // The two seeks are 5 and 3; the outdated target 2 is neither issued nor kept as waiting.
    EXPECT_EQ(seeker.issued.size(), 2u);
    EXPECT_FALSE(gate.pendingTarget());
}

TEST(BackwardSeekGate, PlaybackClearsTheFlightWithoutANewGeneration) {
    SlowSeeker seeker;
    BackwardSeekGate gate;
    gate.seek = std::ref(seeker);
    int served = 0;
    gate.onServePending = [&](MediaTime, MediaTime) { ++served; };
    gate.submit(seconds(5), MediaTime::zero(), gate.generation());
    gate.submit(seconds(4), MediaTime::zero(), gate.generation());
    const auto generation = gate.generation();
    // Unlike cancel(), this leaves the generation as it is, so the completion below arrives with a
    // number that still matches. It serves nothing because the waiting target 4 was cleared too.
    gate.clearForPlayback();
    EXPECT_EQ(gate.generation(), generation);
    EXPECT_FALSE(gate.isBackwardSeeking());
    seeker.finish(0);
    EXPECT_EQ(served, 0); // nothing was left to serve
}
