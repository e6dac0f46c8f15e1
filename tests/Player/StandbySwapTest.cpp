// The standby swap's rules under a fake clock: time-outs retry, retry and give up, the count starts
// again after a give-up, a commit or a user's seek, and a handover waits for the old playhead.
#include "Player/StandbySwap.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// One-shot timers fired by hand.
struct FakeClock {
    int now = 0;
    // Keyed by due time, so the earliest timer comes first; a multimap because two timers may fall
    // on the same millisecond.
    std::multimap<int, std::function<void()>> due;

    void advance(int ms) {
        now += ms;
        while (!due.empty() && due.begin()->first <= now) {
            // The callback is moved out and its entry erased before it runs, because a retry adds
            // a new timer to the same map. The time has already moved on by then, so a timer set
            // at 2500 for another 2500 ms is due at 5000 and does not fire in the same step.
            auto run = std::move(due.begin()->second);
            due.erase(due.begin());
            run();
        }
    }
};

struct SwapFixture {
    FakeClock clock;
    StandbySwap swap;
    bool canRetry = true;
    std::vector<std::pair<StandbySwap::TimeoutOutcome, int>> timeouts;

    SwapFixture() {
        swap.schedule = [this](int ms, std::function<void()> run) {
            clock.due.emplace(clock.now + ms, std::move(run));
        };
        // Reads the fixture's flag at the time of the call, so a test can switch retries off after
        // construction.
        swap.canRetry = [this] { return canRetry; };
        // A retry opens a new attempt from inside the time-out callback, so advancing the clock is
        // enough to drive a whole chain of time-outs. After a give-up nothing is started.
        swap.onTimeout = [this](StandbySwap::TimeoutOutcome outcome, int count) {
            timeouts.emplace_back(outcome, count);
            if (outcome == StandbySwap::TimeoutOutcome::Retry)
                swap.beginPreparing(40.0, false); // a fresh opening, as the player view does
        };
    }
};

using Outcome = StandbySwap::TimeoutOutcome;

} // namespace

TEST(StandbySwap, TimeOutsRetryTwiceThenGiveUpAndTheNextSwapStartsAfresh) {
    SwapFixture f;
    f.swap.beginPreparing(40.0, false);
    f.clock.advance(2499);
    EXPECT_TRUE(f.timeouts.empty());
    // This millisecond completes the 2500 ms limit. The retries then time out at 5000 and 7500,
    // and the third time-out gives up.
    f.clock.advance(1);
    f.clock.advance(2500);
    f.clock.advance(2500);
    const std::vector<std::pair<Outcome, int>> expected = {
        {Outcome::Retry, 1}, {Outcome::Retry, 2}, {Outcome::GiveUp, 3}};
    EXPECT_EQ(f.timeouts, expected);
    EXPECT_FALSE(f.swap.isPreparing());
    // The callback still received 3 as the count, but the counter itself is back at 0 after the
    // give-up.
    EXPECT_EQ(f.swap.timeoutCount(), 0);

    // The next swap is not given up at its first time-out.
    f.timeouts.clear();
    f.swap.beginPreparing(50.0, false);
    f.clock.advance(2500);
    ASSERT_EQ(f.timeouts.size(), 1u);
    EXPECT_EQ(f.timeouts[0].first, Outcome::Retry);
}

TEST(StandbySwap, TheCountStartsAgainAfterACommitOrAUsersSeek) {
    struct Case {
        const char* name;
        void (*between)(StandbySwap&);
        int countAfter;
    };
    const Case cases[] = {
        {"nothing between", [](StandbySwap&) {}, 2},
        {"a commit", [](StandbySwap& swap) { swap.committed(); }, 1},
        {"a user's seek", [](StandbySwap& swap) { swap.userSeekStarted(); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SwapFixture f;
        f.swap.beginPreparing(40.0, false);
        f.clock.advance(2500); // one time-out, retried
        ASSERT_EQ(f.swap.timeoutCount(), 1);
        c.between(f.swap);
        // The retry has already opened an attempt at 2500, and this call replaces it, so two
        // timers are due at 5000. Only the newer one may count: with nothing between, the result
        // is 2, not 3.
        f.swap.beginPreparing(40.0, false);
        f.clock.advance(2500);
        EXPECT_EQ(f.swap.timeoutCount(), c.countAfter);
    }
}

TEST(StandbySwap, NothingLeftToDoGivesUpAtOnceAndStaleTimeOutsAreIgnored) {
    SwapFixture f;
    f.canRetry = false;
    f.swap.beginPreparing(40.0, false);
    f.clock.advance(2500);
    ASSERT_EQ(f.timeouts.size(), 1u);
    EXPECT_EQ(f.timeouts[0].first, Outcome::GiveUp);

    // A cancelled standby's time-out and seek completion change nothing.
    f.timeouts.clear();
    // Each attempt has its own number, by which a late seek completion is matched to the standby
    // it belongs to.
    const std::uint64_t dropped = f.swap.beginPreparing(40.0, false);
    f.swap.cancel();
    const std::uint64_t current = f.swap.beginPreparing(41.0, true);
    f.swap.seekFinished(dropped);
    EXPECT_FALSE(f.swap.seekCompleted());
    f.clock.advance(2500);
    EXPECT_TRUE(f.timeouts.empty()) << "a handover waits 5.5 s, the dropped attempt's 2.5 s is ignored";
    f.swap.seekFinished(current);
    EXPECT_TRUE(f.swap.seekCompleted());
    // 2500 + 3000 = 5500 ms reaches the handover's limit. The time-out still comes although the
    // seek has finished, since a finished seek without a commit does not end the attempt.
    f.clock.advance(3000);
    EXPECT_EQ(f.timeouts.size(), 1u);
}

TEST(StandbySwap, CommitWaitsForSeekPictureAndTheHandoverPoint) {
    struct Case {
        const char* name;
        std::optional<double> target;
        bool handover;
        bool seekDone;
        bool ready;
        std::optional<double> oldPlayhead;
        bool commits;
    };
    // Without a target there is no seek to wait for. A handover at 60 may commit once the old
    // playhead is within 0.25 s of it, so 59.75 passes and 59.74 does not; both 59.75 and 0.25 are
    // exact in binary, which keeps rounding out of the limit case. With no old playhead there is
    // nothing to wait for.
    const Case cases[] = {
        {"no seek needed, picture ready", std::nullopt, false, false, true, 10.0, true},
        {"picture not ready", std::nullopt, false, false, false, 10.0, false},
        {"seek still running", 40.0, false, false, true, 10.0, false},
        {"seek done and ready", 40.0, false, true, true, 10.0, true},
        {"handover at T - 0.26", 60.0, true, true, true, 59.74, false},
        {"handover at T - 0.25", 60.0, true, true, true, 59.75, true},
        {"handover without an old player", 60.0, true, true, true, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built without the fixture, so the test sets no callbacks here and canCommit() is judged
        // with no timer running in the fake clock.
        StandbySwap swap;
        const std::uint64_t attempt = swap.beginPreparing(c.target, c.handover);
        if (c.seekDone)
            swap.seekFinished(attempt);
        EXPECT_EQ(swap.canCommit(c.ready, c.oldPlayhead), c.commits);
    }
}
