// A remote live stream's seekable span on its player, and a stream capture's preview lag, drift and
// jump back to the live edge, against a live HLS stream made by ffmpeg and served on 127.0.0.1.
#include "LiveHlsEncoder.h"
#include "Platform/Media/MediaLocation.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/PlayerItem.h"
#include "Recording/Stream/StreamCaptureSession.h"
#include "StreamTestServer.h"
#include "StreamTestSupport.h"
#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <future>

using namespace StreamTest;
using Platform::Media::Player;
using Platform::Media::PlayerItem;

namespace DriftTest {

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A live stream of `listSize` half-second segments, listed for a moment already.
struct LiveStream {
    TestSupport::TempDir folder;
    Server server{folder.path()};
    LiveHlsEncoder encoder;
    explicit LiveStream(int listSize)
        : encoder(folder.path(), 50, listSize) {
        EXPECT_TRUE(encoder.started());
        EXPECT_TRUE(TestSupport::waitUntil([&] { return encoder.hasPlaylist(); }, 15000));
        TestSupport::spin(1500);
    }
};

} // namespace DriftTest

using DriftTest::LiveStream;
using DriftTest::wallSeconds;

// The span a live stream's player may seek in follows the sliding list: its end moves on with the
// wall clock, its start with the oldest segment listed, and the picture plays inside it. A stream
// that has ended has no such span.
TEST(RemoteStreamSpan, FollowsTheLiveListAndNotAnEndedOne) {
    LiveStream live(6);
    Player player;
    auto item =
        PlayerItem::create(*Platform::Media::MediaLocation::remoteStream(live.server.url("/index.m3u8")));
    int changes = 0;
    QObject::connect(item.get(), &PlayerItem::seekableRangeChanged, [&] { ++changes; });
    player.replaceCurrentItem(item);
    player.play();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return player.currentFrame() != nullptr; }, 20000));
    ASSERT_TRUE(item->isGrowing());
    const double firstEnd = item->seekableEnd().seconds();
    const double firstWall = wallSeconds();
    EXPECT_GT(firstEnd, 0.0);

    TestSupport::spin(5000);
    const double end = item->seekableEnd().seconds();
    const double moved = end - firstEnd;
    const double wall = wallSeconds() - firstWall;
    EXPECT_NEAR(moved, wall, 1.6) << "the end moves with the stream";
    EXPECT_GE(changes, 2);
    const double start = item->seekableStart().seconds();
    EXPECT_GT(start, 0.0) << "the oldest segments left the list";
    EXPECT_NEAR(end - start, 3.0, 0.6) << "six half-second segments";
    const double picture = player.currentFrame()->time.seconds();
    EXPECT_LE(picture, end + 1.0);
    EXPECT_GE(picture, start - 1.0);

    TestSupport::TempDir ended;
    makeHls(ended.path(), 2.0, {"-hls_playlist_type", "vod"});
    Server server(ended.path());
    Player vodPlayer;
    auto vod = PlayerItem::create(*Platform::Media::MediaLocation::remoteStream(server.url("/index.m3u8")));
    vodPlayer.replaceCurrentItem(vod);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return vod->status() != PlayerItem::Status::Unknown; }, 20000));
    EXPECT_EQ(vod->status(), PlayerItem::Status::ReadyToPlay);
    EXPECT_FALSE(vod->isGrowing());
    EXPECT_FALSE(vod->seekableEnd().isValid());
}

// The preview falls behind (held paused): its lag grows past the stream's own latency, and the
// jump brings it back to that latency behind the newest moment, paused or playing as it was.
// Without baseline, or near it, nothing jumps.
TEST(StreamPictureDrift, JumpsTheLaggingPreviewBackToTheLiveEdge) {
    LiveStream live(24);
    StreamCaptureSession session;
    session.onVideoSample = [](const Platform::Media::SampleBuffer&) {};
    session.onAudioSample = [](const Platform::Media::SampleBuffer&) {};
    auto started =
        std::async(std::launch::async, [&] { return session.start(live.server.url("/index.m3u8"), 15.0); });
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return started.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000));
    ASSERT_TRUE(started.get());
    ASSERT_TRUE(session.recordsAudio());
    Player* preview = session.displayLayer().player;
    ASSERT_NE(preview, nullptr);
    PictureDriftWatch& watch = session.driftWatch();

    // The lowest lag over a few seconds: the span's end moves in steps, one per list read.
    auto lowestLag = [&](int ms) {
        std::optional<double> lowest;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < deadline) {
            TestSupport::spin(100);
            if (const auto lag = watch.rawLagSeconds()) {
                watch.noteLag(*lag, wallSeconds());
                lowest = lowest ? std::min(*lowest, *lag) : *lag;
            }
        }
        return lowest;
    };
    ASSERT_TRUE(TestSupport::waitUntil([&] { return watch.rawLagSeconds().has_value(); }, 10000));
    EXPECT_EQ(session.snapPictureToLiveEdge(), std::nullopt) << "no baseline yet";
    EXPECT_EQ(session.pictureDriftSeconds(), 0.0);
    const auto baseline = lowestLag(2500);
    ASSERT_TRUE(baseline.has_value());
    watch.setBaselineLagSeconds(*baseline);
    EXPECT_LT(session.pictureDriftSeconds(), 1.0);

    struct Case {
        const char* name;
        bool playsOn;
    };
    for (const Case c : {Case{"paused", false}, Case{"playing", true}}) {
        SCOPED_TRACE(c.name);
        preview->pause();
        TestSupport::spin(6000);
        if (c.playsOn)
            preview->play();
        const auto behind = lowestLag(1500);
        ASSERT_TRUE(behind.has_value());
        EXPECT_GT(*behind, *baseline + 4.5);

        const double before = preview->currentFrame()->time.seconds();
        const double target = *watch.reading().seekableEnd - *baseline;
        const auto closed = session.snapPictureToLiveEdge();
        ASSERT_TRUE(closed.has_value());
        EXPECT_GT(*closed, 4.5);
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] { return preview->currentFrame()->time.seconds() > before + 2.0; }, 10000));
        EXPECT_EQ(preview->rate() > 0, c.playsOn);
        const double landed = preview->currentFrame()->time.seconds();
        EXPECT_GE(landed, target - 1.1) << "within the jump's tolerance";
        EXPECT_LE(landed, target + 1.0);
        if (c.playsOn) {
            // It plays on from there: the lag stays about what the jump left (the seek's own time
            // and its tolerance on top of the latency), far below what it was.
            const auto after = lowestLag(2000);
            ASSERT_TRUE(after.has_value());
            EXPECT_LT(*after, *behind - 2.0);
        }
    }
    session.stop();
    EXPECT_EQ(session.snapPictureToLiveEdge(), std::nullopt) << "a stopped capture moves nothing";
}
