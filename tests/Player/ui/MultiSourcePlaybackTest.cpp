#include "Player/ui/PlayerUiSupport.h"
#include "Shared/SourceGroup.h"
#include "support/TestTime.h"

#include <gtest/gtest.h>

using Platform::MediaTime;

namespace {

using TestSupport::seconds;

// Three sources on one timeline; the movies differ in length so each file is its own fixture.
struct ThreeSources {
    QList<QUrl> urls{PlayerTest::movie(2.0), PlayerTest::movie(3.0), PlayerTest::movie(4.0)};
    SourceGroup group;
    std::vector<double> handed;

    ThreeSources() {
        group.append(urls[0].toString(), 2.0);
        group.append(urls[1].toString(), 3.0);
        group.append(urls[2].toString(), 4.0);
    }
    void wire(VideoPlayerView& view) {
        view.sourceGroupProvider = [this] { return std::optional<SourceGroup>(group); };
        view.sourceURLResolver = [](const QString& key) { return std::optional<QUrl>(QUrl(key)); };
        view.onContinuousSeek = [this](double global) {
            handed.push_back(global);
            return true;
        };
        view.timelineTotalSeconds = 9.0;
    }
};
} // namespace

TEST(MultiSourcePlayback, FileByFileHandsSeeksOutsideTheFileToTheOwner) {
    ThreeSources sources;
    VideoPlayerView view;
    sources.wire(view);
    view.loadVideo(sources.urls[1]);
    view.cumulativeTimeOffset = 2.0;
    ASSERT_TRUE(PlayerTest::waitUntilReady(view));

    // The hand-over values of two 600 s sources, the second loaded.
    view.playerState.duration = seconds(600);
    view.cumulativeTimeOffset = 600;
    view.timelineTotalSeconds = 1200;
    view.playerState.frameRate = 25;
    view.playerState.currentTime = seconds(0.02);
    view.previousFrame(); // paused: a gated backward step to -0.02 s
    view.seekToTime(MediaTime(360000030, 600000), true, std::nullopt); // 600.00005 s stays
    view.seekToTime(MediaTime(360000120, 600000), true, std::nullopt); // 600.0002 s goes
    ASSERT_EQ(sources.handed.size(), 2u);
    EXPECT_NEAR(sources.handed[0], 599.98, 1e-9);
    EXPECT_DOUBLE_EQ(sources.handed[1], 1200);

    // Before the file's length is known nothing is handed over.
    view.playerState.duration = MediaTime::zero();
    view.seekToTime(seconds(-5), true, std::nullopt);
    EXPECT_EQ(sources.handed.size(), 2u);
    EXPECT_EQ(view.playerState.currentTime, MediaTime::zero());

    // Outside composition mode the player's time is local: no source resolves.
    EXPECT_FALSE(view.resolveSource(seconds(2.0)));
}

TEST(MultiSourcePlayback, EndOfFileAdvancesThroughTheOwnerSwap) {
    ThreeSources sources;
    VideoPlayerView view;
    sources.wire(view);
    int ends = 0;
    view.onEndOfFile = [&] {
        ++ends;
        view.cancelGatedBackwardSeek();
        view.cumulativeTimeOffset = 2.0;
        view.swapSource(sources.urls[1], std::nullopt, MediaTime::zero(), true);
    };
    view.loadVideo(sources.urls[0], std::nullopt, true, seconds(1.8));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends == 1; }, 15000));
    ASSERT_TRUE(PlayerTest::waitUntilReady(view));
    EXPECT_EQ(view.currentVideoURL(), sources.urls[1]);
    EXPECT_FALSE(view.isCompositionLoaded());
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.playerState.isPlaying; }, 5000)) << "the swap resumes";
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.playerState.duration > seconds(2.5); }, 5000));
}

TEST(MultiSourcePlayback, CompositionModeResolvesSourcesAndNudgesAcrossSegments) {
    ThreeSources sources;
    Platform::Media::Composition composition;
    composition.appendSegment(sources.urls[0], {MediaTime::zero(), seconds(2)});
    composition.appendSegment(sources.urls[1], {MediaTime::zero(), seconds(3)});
    composition.appendSegment(sources.urls[2], {MediaTime::zero(), seconds(4)});
    VideoPlayerView view;
    sources.wire(view);
    view.loadVideo(sources.urls[0], composition);
    EXPECT_TRUE(view.isCompositionLoaded());
    ASSERT_TRUE(PlayerTest::waitUntilReady(view));

    const auto seam = view.resolveSource(seconds(2.0));
    ASSERT_TRUE(seam);
    EXPECT_EQ(seam->url, sources.urls[1]);
    EXPECT_EQ(seam->local, MediaTime::zero());
    EXPECT_EQ(seam->sourceDuration, seconds(3));
    const auto last = view.resolveSource(seconds(20));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->url, sources.urls[2]);
    EXPECT_DOUBLE_EQ(last->local.seconds(), 4.0);

    // Paused forward scrubs seek through the queue; the segment key follows the reached time.
    view.playerState.currentTime = seconds(1.9);
    view.scrub(Direction::forward, 6); // six frames: 2.1 s, in the second source
    EXPECT_NEAR(view.playerState.currentTime.seconds(), 2.1, 1e-3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.lastScrubSegmentKey().has_value(); }, 5000));
    EXPECT_EQ(*view.lastScrubSegmentKey(), sources.urls[1].toString());
    EXPECT_FALSE(view.playerState.isPlaying) << "the nudge leaves the player paused";

    // In composition mode a seek before the start goes to the owner as global 0.
    view.playerState.duration = seconds(9);
    view.timelineTotalSeconds = 9;
    view.cumulativeTimeOffset = 0;
    view.seekToTime(seconds(-3), true, std::nullopt);
    ASSERT_FALSE(sources.handed.empty());
    EXPECT_DOUBLE_EQ(sources.handed.back(), 0.0);
}

TEST(MultiSourcePlayback, FileByFileScrubLeavesTheSegmentKeyAlone) {
    ThreeSources sources;
    VideoPlayerView view;
    sources.wire(view);
    view.onContinuousSeek = nullptr;
    view.loadVideo(sources.urls[2]);
    ASSERT_TRUE(PlayerTest::waitUntilReady(view));
    view.scrubSeek(seconds(3.0), MediaTime::zero());
    QTest::qWait(300);
    // A local 3 s read as a global time would name the second source; a single file has no segments.
    EXPECT_FALSE(view.lastScrubSegmentKey());
}
