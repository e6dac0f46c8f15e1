// The scrub substrate with a fake player and clock: coverage, the newest target wins, engaging when
// the seek lands, standing down, and reopening only while nobody looks at its picture.
#include "Player/LiveScrubSubstrate.h"

#include <gtest/gtest.h>

#include <vector>

using Platform::MediaTime;

namespace {

// The callbacks assigned in the constructor capture this, so the fixture has to stay where it was
// built; a copy or move would leave them pointing at the old object. The clock starts at 100 and
// moves only when a test adds to it.
struct SubstrateFixture {
    LiveScrubSubstrate substrate;
    double clock = 100.0;
    // Added to a review time to get the time in the recording: with 2.0, a request for 10 seeks to
    // 12.
    std::optional<double> offset = 2.0;
    int opens = 0;
    int releases = 0;
    LiveScrubSubstrate::OpenCompletion lastOpen;
    std::vector<double> seeks;
    std::vector<std::function<void()>> seekDone;
    std::vector<bool> visibility;

    SubstrateFixture() {
        substrate.now = [this] { return clock; };
        substrate.offsetProvider = [this] { return offset; };
        substrate.open = [this](LiveScrubSubstrate::OpenCompletion done) {
            ++opens;
            // Keeping the completion instead of calling it leaves the file opening until the test
            // reports a coverage end.
            lastOpen = std::move(done);
        };
        substrate.seek = [this](MediaTime target, std::function<void()> done) {
            seeks.push_back(target.seconds());
            seekDone.push_back(std::move(done));
        };
        substrate.setVisible = [this](bool visible) { visibility.push_back(visible); };
        substrate.release = [this] { ++releases; };
    }
    void readyWithCoverage(double end) {
        // refresh() has to come first, since it is what makes the substrate call open and so fills
        // lastOpen.
        substrate.refresh();
        lastOpen(end);
    }
    void finishSeek(std::size_t index) { seekDone.at(index)(); }
};

MediaTime at(double seconds) {
    return MediaTime::fromSeconds(seconds);
}

} // namespace

TEST(LiveScrubSubstrate, ServesOnlyWhatTheSnapshotCovers) {
    struct Case {
        const char* name;
        std::optional<double> offset;
        double reviewTime;
        bool served;
    };
    // The recording time must not be negative and must stay 0.5 s clear of the coverage end. With
    // 30.0 covered the limit is 29.5, so 29.4 is served and 29.6 is not; -20 + 10 = -10 is refused
    // as well.
    const Case cases[] = {
        {"27.4 + 2.0 = 29.4, within 30.0 - 0.5", 2.0, 27.4, true},
        {"27.6 + 2.0 = 29.6, too close to the end", 2.0, 27.6, false},
        {"no offset yet", std::nullopt, 10.0, false},
        {"a negative recording time", -20.0, 10.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SubstrateFixture f;
        f.offset = c.offset;
        EXPECT_FALSE(f.substrate.serve(at(c.reviewTime))) << "nothing is served before the file is ready";
        f.readyWithCoverage(30.0);
        EXPECT_EQ(f.substrate.serve(at(c.reviewTime)), c.served);
        // The count also includes the early call made before the file was ready, so it proves that
        // the refused request started no seek.
        EXPECT_EQ(f.seeks.size(), c.served ? 1u : 0u);
    }
}

TEST(LiveScrubSubstrate, FiveTargetsDuringOneSeekMakeOneFurtherSeekToTheFifth) {
    SubstrateFixture f;
    f.readyWithCoverage(60.0);
    ASSERT_TRUE(f.substrate.serve(at(10.0)));
    for (double t : {11.0, 12.0, 13.0, 14.0, 15.0})
        ASSERT_TRUE(f.substrate.serve(at(t)));
    ASSERT_EQ(f.seeks, (std::vector<double>{12.0}));
    f.finishSeek(0);
    // The targets 13 to 16 were overwritten while the first seek ran, so only 15 + 2 = 17 follows.
    // serve() still returned true for them, as accepting a target does not mean it gets a seek of
    // its own.
    EXPECT_EQ(f.seeks, (std::vector<double>{12.0, 17.0}));
    EXPECT_TRUE(f.visibility.empty()) << "the picture shows only once the newest target has landed";
    f.finishSeek(1);
    EXPECT_EQ(f.visibility, (std::vector<bool>{true}));
    EXPECT_TRUE(f.substrate.isEngaged());

    f.substrate.standDown();
    EXPECT_EQ(f.visibility, (std::vector<bool>{true, false}));
    EXPECT_FALSE(f.substrate.wantsPicture());
}

TEST(LiveScrubSubstrate, ReopensOnlyWhileNobodyScrubsAndNeverWhileEngaged) {
    SubstrateFixture f;
    f.readyWithCoverage(60.0);
    ASSERT_EQ(f.opens, 1);
    // The clock is now 3.5 s past the opening, between the two intervals, so the pinned tick must
    // do nothing and the reviewing tick must reopen.
    f.clock += 3.5;
    f.substrate.tick(true);
    EXPECT_EQ(f.opens, 1) << "pinned: every 5 s";
    f.substrate.tick(false);
    EXPECT_EQ(f.opens, 2) << "reviewing: every 3 s";
    f.lastOpen(66.0);
    EXPECT_DOUBLE_EQ(f.substrate.coverageEndSeconds(), 66.0);

    f.clock += 3.1;
    ASSERT_TRUE(f.substrate.serve(at(20.0)));
    // 3.1 + 1.9 = 5.0 s have passed since the second opening, so the interval alone would allow a
    // reopen here.
    f.clock += 1.9;
    f.substrate.tick(false);
    EXPECT_EQ(f.opens, 2) << "due, but served 1.9 s ago: the user may still be scrubbing";
    f.finishSeek(0);
    ASSERT_TRUE(f.substrate.isEngaged());
    f.clock += 600;
    f.substrate.tick(false);
    EXPECT_EQ(f.opens, 2) << "no reopening while its picture shows, however long";

    f.substrate.standDown();
    // Standing down lifts the block, and as the interval ran out long ago this first tick reopens
    // without further waiting.
    f.substrate.tick(false);
    ASSERT_EQ(f.opens, 3);
    f.lastOpen(70.0);
    EXPECT_EQ(f.seeks.back(), 22.0) << "the reopened snapshot shows the last served frame again";
}

TEST(LiveScrubSubstrate, TeardownReleasesThePlayerAndIgnoresLateCompletions) {
    SubstrateFixture f;
    f.readyWithCoverage(60.0);
    ASSERT_TRUE(f.substrate.serve(at(10.0)));
    f.substrate.teardown();
    EXPECT_EQ(f.releases, 1);
    // This seek was started before the teardown; its completion must neither engage the substrate
    // nor show a picture.
    f.finishSeek(0);
    EXPECT_FALSE(f.substrate.isEngaged());
    EXPECT_TRUE(f.visibility.empty());
    EXPECT_FALSE(f.substrate.serve(at(10.0)));
    f.substrate.teardown();
    EXPECT_EQ(f.releases, 1) << "nothing left to release";
}
