// A remote live stream's seekable span on its player, and a stream capture's preview lag, drift and
// jump back to the live edge, against a live HLS stream made by ffmpeg and served on 127.0.0.1.
#include "LiveHlsEncoder.h"
#include "Platform/Media/LiveStreamSpan.h"
#include "Platform/Media/MediaLocation.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/PlayerItem.h"
#include "Platform/Media/StreamDownloader.h"
#include "Recording/Stream/StreamCaptureSession.h"
#include "StreamTestServer.h"
#include "StreamTestSupport.h"
#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <utility>
#include <vector>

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

// Starts `session` on `live` (its samples thrown away) with its supervision on a clock twenty times
// the wall clock, looking every quarter second; whether it started.
bool startSupervisedFast(StreamCaptureSession& session, LiveStream& live) {
    const double origin = Platform::Media::HostClock::nowSeconds();
    session.setSupervisionClock(
        [origin] { return origin + 20 * (Platform::Media::HostClock::nowSeconds() - origin); });
    session.setSupervisionIntervalMs(250);
    session.onVideoSample = [](const Platform::Media::SampleBuffer&) {};
    session.onAudioSample = [](const Platform::Media::SampleBuffer&) {};
    auto started =
        std::async(std::launch::async, [&] { return session.start(live.server.url("/index.m3u8"), 15.0); });
    if (!TestSupport::waitUntil(
            [&] { return started.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000))
        return false;
    return started.get();
}

} // namespace DriftTest

using DriftTest::LiveStream;
using DriftTest::startSupervisedFast;
using DriftTest::wallSeconds;

// The span a live stream's player may seek in follows the sliding list: its end moves on with the
// wall clock, its start with the oldest segment listed, and the picture plays inside it. A stream
// that has ended has no such span.
TEST(RemoteStreamSpan, FollowsTheLiveListAndNotAnEndedOne) {
    LiveStream live(6);
    Player player;
    auto item =
        PlayerItem::create(*Platform::Media::MediaLocation::remoteStream(live.server.url("/index.m3u8")));
    // The span's end and the wall clock at each change: a busy machine reads the list late, so the
    // end is compared with the wall clock at the moments it was read.
    std::vector<std::pair<double, double>> changes;
    QObject::connect(item.get(), &PlayerItem::seekableRangeChanged,
                     [&] { changes.emplace_back(item->seekableEnd().seconds(), wallSeconds()); });
    player.replaceCurrentItem(item);
    player.play();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return player.currentFrame() != nullptr; }, 20000));
    ASSERT_TRUE(item->isGrowing());
    EXPECT_GT(item->seekableEnd().seconds(), 0.0);
    const std::size_t firstChange = changes.size();

    TestSupport::spin(5000);
    ASSERT_GE(changes.size(), firstChange + 2);
    const auto [firstEnd, firstWall] = changes[firstChange];
    const auto [end, lastWall] = changes.back();
    EXPECT_NEAR(end - firstEnd, lastWall - firstWall, 1.6) << "the end moves with the stream";
    const double start = item->seekableStart().seconds();
    EXPECT_GT(start, 0.0) << "the oldest segments left the list";
    EXPECT_NEAR(item->seekableEnd().seconds() - start, 3.0, 0.6) << "six half-second segments";
    // A player that fell behind the list skips ahead by itself.
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] {
            const double picture = player.currentFrame()->time.seconds();
            return picture <= item->seekableEnd().seconds() + 1.0 &&
                   picture >= item->seekableStart().seconds() - 1.0;
        },
        5000))
        << "the picture " << player.currentFrame()->time.seconds() << " s lies in the listed span";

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

// A list that gives one segment 1e308 seconds: the preview's span takes the target duration for it,
// so its end stays where the stream is.
TEST(RemoteStreamSpan, AnAbsurdDurationTakesTheTargetDuration) {
    struct Case {
        const char* name;
        const char* target;
        double listed;
    };
    const Case cases[] = {
        {"with a target", "#EXT-X-TARGETDURATION:2\n", 6.0},
        {"without one", "", 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray text = QByteArray("#EXTM3U\n") + c.target +
                                "#EXT-X-MEDIA-SEQUENCE:10\n#EXTINF:2,\na.ts\n#EXTINF:1e308,\nb.ts\n"
                                "#EXTINF:2,\nc.ts\n";
        const auto playlist = Platform::Media::LiveReviewPlaylist::parse(text);
        ASSERT_TRUE(playlist);
        EXPECT_DOUBLE_EQ(playlist->listedSeconds, c.listed);
        Platform::Media::LiveStreamSpan span;
        span.read(*playlist);
        EXPECT_LE(span.end(), c.listed);
    }
}

// A list's durations as its readers take them: one far longer than the list's typical segment and
// than its target stands for a typical one, and a target far beyond every segment so held for the
// longest; a longer segment the target allows, and a list of one, as they are. The text FFmpeg reads
// says the same, each segment's title kept.
TEST(RemoteStreamSpan, DurationsAreHeldToWhatTheListCanMean) {
    struct Case {
        const char* name;
        const char* target;
        const char* durations; // listed, one per segment
        std::vector<double> held;
        std::optional<double> heldTarget;
    };
    const Case cases[] = {
        {"600 s under a target of 300", "300", "2 2 600 2", {2, 2, 2, 2}, 2.0},
        {"a target far beyond its segments", "300", "0.5 0.5 0.5", {0.5, 0.5, 0.5}, 1.0},
        {"a longer segment its target allows", "6", "2 2 6 2", {2, 2, 6, 2}, 6.0},
        {"no target", nullptr, "2 600 2", {2, 2, 2}, std::nullopt},
        {"a list of one", "300", "600", {600}, 300.0},
        {"an absurd number", "2", "2 1e308 2", {2, 2, 2}, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray text = "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:7\n";
        if (c.target)
            text += QByteArray("#EXT-X-TARGETDURATION:") + c.target + "\n";
        const auto segmentLines = [](int i) -> QByteArray {
            return QByteArray(",Goal ") + QByteArray::number(i) + "\nseg" + QByteArray::number(i) + ".ts\n";
        };
        int n = 0;
        for (const QByteArray& listed : QByteArray(c.durations).split(' '))
            text += "#EXTINF:" + listed + segmentLines(n++);
        const auto playlist = Platform::Media::LiveReviewPlaylist::parse(text);
        ASSERT_TRUE(playlist);
        EXPECT_EQ(playlist->segmentSeconds, c.held);
        EXPECT_EQ(playlist->targetSeconds, c.heldTarget);
        double total = 0;
        for (const double seconds : c.held)
            total += seconds;
        EXPECT_DOUBLE_EQ(playlist->listedSeconds, total);

        const QByteArray read = Platform::Media::LiveReviewPlaylist::withHeldDurations(text);
        const auto again = Platform::Media::LiveReviewPlaylist::parse(read);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->segmentSeconds, c.held);
        EXPECT_EQ(read.count("#EXTINF:"), qsizetype(c.held.size()));
        for (int i = 0; i < n; ++i)
            EXPECT_TRUE(read.contains(segmentLines(i))) << "the title and address of segment " << i;
        if (c.heldTarget) {
            const QByteArray target =
                QByteArray("#EXT-X-TARGETDURATION:") + QByteArray::number(qint64(*c.heldTarget)) + "\n";
            EXPECT_TRUE(read.contains(target)) << read.toStdString();
        }
    }
}

// A running capture learns the stream's own latency from its preview by itself, shows the drift
// when the preview falls behind (held paused), and the jump to the live edge brings it back to that
// latency, paused or playing as it was. Left behind, it is jumped back by itself, and that is told
// once it has landed. The supervision runs on a clock twenty times the wall clock, so that its 15 s
// of learning and its spacing of jumps pass in about a second.
TEST(StreamPictureDrift, ARunningCaptureShowsAndClosesTheDrift) {
    LiveStream live(24);
    LogLines log;
    StreamCaptureSession session;
    ASSERT_TRUE(startSupervisedFast(session, live));
    ASSERT_TRUE(session.recordsAudio());
    Player* preview = session.displayLayer().player;
    ASSERT_NE(preview, nullptr);
    PictureDriftWatch& watch = session.driftWatch();

    ASSERT_TRUE(TestSupport::waitUntil([&] { return watch.baselineLagSeconds().has_value(); }, 15000))
        << "the capture learns the stream's latency by itself";
    const double baseline = *watch.baselineLagSeconds();
    EXPECT_TRUE(log.all().contains("behind the stream's newest moment — that is this stream's own latency"));
    EXPECT_LT(session.pictureDriftSeconds(), 3.0) << "a preview at the live edge is not shown as behind";

    struct Case {
        const char* name;
        bool playsOn;
    };
    for (const Case c : {Case{"paused", false}, Case{"playing", true}}) {
        SCOPED_TRACE(c.name);
        preview->pause();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return session.pictureDriftSeconds() > 2.5; }, 8000))
            << "the drift shows";
        if (c.playsOn)
            preview->play();
        const double before = preview->currentFrame()->time.seconds();
        const double target = *watch.reading().seekableEnd - baseline;
        std::optional<double> told;
        std::optional<double> shownWhenTold; // the picture on screen when the landing is told
        const auto closed =
            session.snapPictureToLiveEdge([&](double drift, bool landed, const QString&) { // Go to Live
                EXPECT_TRUE(landed);
                told = drift;
                shownWhenTold = preview->currentFrame()->time.seconds();
            });
        ASSERT_TRUE(closed.has_value());
        EXPECT_GT(*closed, 2.0);
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] { return preview->currentFrame()->time.seconds() > before + 1.5; }, 10000));
        EXPECT_TRUE(TestSupport::waitUntil([&] { return told.has_value(); }, 10000)) << "told once it landed";
        EXPECT_EQ(told, closed);
        EXPECT_EQ(preview->rate() > 0, c.playsOn);
        // Where it landed, as the landing is told: a playing preview plays on from there, as far as a
        // busy machine lets the test look later.
        ASSERT_TRUE(shownWhenTold.has_value());
        const double landed = *shownWhenTold;
        EXPECT_GE(landed, target - 1.1) << "within the jump's tolerance";
        EXPECT_LE(landed, target + 1.5);
        if (c.playsOn) {
            EXPECT_TRUE(TestSupport::waitUntil([&] { return session.pictureDriftSeconds() < 3.0; }, 8000))
                << "it plays on from there, live again";
        }
    }

    // Left behind, the preview is jumped back by the capture itself, and the line comes after the
    // landing. A busy machine may have seen the held preview above fall that far already: only a
    // new line counts.
    const auto jumpsTold = [&] { return log.all().count("jumped it back to the"); };
    const qsizetype toldBefore = jumpsTold();
    preview->pause();
    double behind = 0;
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            if (jumpsTold() > toldBefore)
                return true;
            behind = std::max(behind, watch.rawLagSeconds().value_or(0.0));
            return false;
        },
        20000))
        << log.all().toStdString();
    EXPECT_GT(behind, baseline + 5.0);
    // The held preview falls behind again from where it landed, by as long as a busy machine takes
    // to read the line: what shows the landing is how much of the lag is gone.
    EXPECT_LT(watch.rawLagSeconds().value_or(100.0), behind - 2.5) << "told once it has landed";
    session.stop();
    EXPECT_EQ(session.snapPictureToLiveEdge(), std::nullopt) << "a stopped capture moves nothing";
}

// A running capture of a list whose target is 300 s, which a moment in lists one half-second segment
// as 600 s long: its preview stays live past that segment, moving with the stream and not taken for
// ten minutes behind, and Go to Live then has nothing to close. The supervision runs on a clock
// twenty times the wall clock, so that the latency is learnt and any jump back is made within the
// test's seconds.
TEST(StreamPictureDrift, ADurationFarOverItsSegmentLeavesThePreviewLive) {
    LiveStream live(30);
    const auto script = [&](const QString& path) {
        Platform::Media::StreamDownload::Request request;
        request.url = live.server.url(path);
        request.rules.allowsLocalAddresses = true;
        return Platform::Media::StreamDownload().fetch(request).ok();
    };
    ASSERT_TRUE(script("/_/target/300"));
    LogLines log;
    StreamCaptureSession session;
    ASSERT_TRUE(startSupervisedFast(session, live));
    ASSERT_TRUE(session.recordsAudio());
    Player* preview = session.displayLayer().player;
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return session.driftWatch().baselineLagSeconds().has_value(); }, 15000));

    ASSERT_TRUE(script("/_/absurd-now/600"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return log.all().contains("s long (target 300 s)"); }, 15000))
        << "the follower reads the faulty segment";
    // From then on the picture moves with the stream, second by second.
    for (int second = 0; second < 12; ++second) {
        const double before = preview->currentFrame()->time.seconds();
        EXPECT_TRUE(TestSupport::waitUntil(
            [&] { return preview->currentFrame()->time.seconds() >= before + 0.5; }, 3000))
            << "the picture stands at " << before << " s, " << second << " s after the faulty segment";
    }
    EXPECT_LT(session.pictureDriftSeconds(), 3.0) << "the preview is live";
    EXPECT_EQ(session.snapPictureToLiveEdge(), std::nullopt) << "Go to Live has nothing to close";
    session.stop();
}
