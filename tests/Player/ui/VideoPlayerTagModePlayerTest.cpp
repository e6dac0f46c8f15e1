/*
 * Checks that the tag-mode adapter holds no playback state of its own: its answers follow the view
 * it was given, in normal and live mode, and become empty when that view is destroyed. The second
 * test covers the source group, which is passed on although no time can be mapped.
 */
#include "Player/ui/VideoPlayerTagModePlayer.h"
#include "Platform/Media/Player.h"
#include "Player/ui/VideoPlayerView.h"
#include "support/MediaFixtures.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

using Platform::MediaTime;

TEST(VideoPlayerTagModePlayer, ReadsThePlayerAndForgetsItWhenItGoes) {
    auto view = std::make_unique<VideoPlayerView>();
    VideoPlayerTagModePlayer player(view.get());
    // Nothing loaded: no video, no player time.
    EXPECT_FALSE(player.currentVideoURL());
    EXPECT_FALSE(player.currentTime());
    EXPECT_FALSE(player.liveTagTime());
    EXPECT_FALSE(player.isLive());
    EXPECT_FALSE(player.liveTagTimeAudit());

    const QUrl url = QUrl::fromLocalFile(TestSupport::MediaFixtures::movie());
    view->loadVideo(url, std::nullopt, true);
    // The URL is known as soon as the load returns, while the duration has to be waited for.
    EXPECT_EQ(player.currentVideoURL(), url);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.isPlaying() && player.duration().has_value(); }, 15000));
    EXPECT_NEAR(player.duration()->seconds(), 2.0, 0.1);
    ASSERT_TRUE(player.currentTime());
    EXPECT_TRUE(player.liveTagTime());

    // Live mode: the edge and the audit line come from the view's live seams.
    view->liveEdgeProvider = [] { return 42.0; };
    view->isPinnedToLiveEdge = true;
    EXPECT_EQ(player.liveEdge(), 42.0);
    EXPECT_TRUE(player.isPinnedToLiveEdge());
    ASSERT_TRUE(player.liveTagTimeAudit());
    EXPECT_TRUE(player.liveTagTimeAudit()->startsWith("pinned edge=42.000"));

    // The adapter outlives the view here, so it must notice the destruction and answer with empty
    // values instead of using the old pointer.
    view.reset();
    EXPECT_FALSE(player.currentVideoURL());
    EXPECT_FALSE(player.currentTime());
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(player.liveEdge());
    EXPECT_FALSE(player.sourceGroup());
}

TEST(VideoPlayerTagModePlayer, ResolvesSourcesOnlyForAComposition) {
    VideoPlayerView view;
    VideoPlayerTagModePlayer player(&view);
    SourceGroup group;
    group.append("file:///a.mp4", 10);
    group.append("file:///b.mp4", 20);
    // The provider and the resolver are both set, so the refusal at the end does not come from a
    // missing hook.
    view.sourceGroupProvider = [group] { return std::optional<SourceGroup>(group); };
    view.sourceURLResolver = [](const QString& key) { return std::optional<QUrl>(QUrl(key)); };
    EXPECT_EQ(player.sourceGroup()->entries.size(), 2u);
    // One plain file is playing: times are not mapped.
    EXPECT_FALSE(player.resolveSource(MediaTime::fromSeconds(12)));
}

} // namespace
