// Writes docs/screenshots/live-pinned.png and live-review.png when ZENTU_SCREENSHOT_DIR names a folder
// (run under Xvfb with the xcb platform): a player view in live mode, first pinned to the live edge
// with the source's own picture and a link warning, then reviewing the recording behind the edge.
#include "Platform/Media/MediaAsset.h"
#include "Player/ui/LiveBadges.h"
#include "Player/ui/PlayerUiSupport.h"

#include <QTest>
#include <gtest/gtest.h>

using Platform::MediaTime;

TEST(LiveModeScreenshot, PinnedAndReviewing) {
    if (qEnvironmentVariableIsEmpty("ZENTU_SCREENSHOT_DIR")) {
        GTEST_SKIP() << "set ZENTU_SCREENSHOT_DIR to write the pictures";
    }
    const QString folder = qEnvironmentVariable("ZENTU_SCREENSHOT_DIR");
    VideoPlayerView view;
    view.resize(960, 588);
    view.show();
    view.loadVideo(PlayerTest::movie(10.0));
    ASSERT_TRUE(PlayerTest::waitUntilReady(view));

    // The source's own preview: a player of its own, as a stream source has.
    Platform::Media::Player source;
    source.replaceCurrentItem(Platform::Media::PlayerItem::create(PlayerTest::movie(6.0, 25.0)));
    source.play();
    double edge = 12.4;
    view.enterLiveMode(
        LivePreview{nullptr, &source}, [&] { return edge; }, [] { return 0.0; },
        [] {
            return LinkStatus::warning({QStringLiteral("Slow link"), QStringLiteral("1.8 Mbit/s")});
        });
    view.pictureDriftProvider = [] { return 0.0; };
    view.liveTick();
    QTest::qWait(800);
    EXPECT_TRUE(view.grab().save(folder + "/live-pinned.png"));

    const Platform::Media::Player* before = view.player();
    ASSERT_TRUE(view.unpinForDVR(MediaTime::fromSeconds(4.0)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.player() != before; }, 15000));
    view.liveTick();
    QTest::qWait(500);
    EXPECT_TRUE(view.grab().save(folder + "/live-review.png"));
    view.exitLiveMode();
}
