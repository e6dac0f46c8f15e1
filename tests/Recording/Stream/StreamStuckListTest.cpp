// A stream capture's preview against a live list that repeats itself for a while (every read is
// answered with the same list while the encoder goes on), then moves on: the preview follows the
// list again, Go to Live brings it to the live edge and it plays on from there, and the lag of the
// frozen picture is not learnt as the stream's own latency. A live HLS stream made by ffmpeg, served
// on 127.0.0.1 by the stream test server (/_/stuck).
#include "LiveHlsEncoder.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/StreamDownloader.h"
#include "Platform/Media/VideoFrame.h"
#include "Recording/Stream/LivePictureWatch.h"
#include "Recording/Stream/StreamCaptureSession.h"
#include "StreamTestServer.h"
#include "StreamTestSupport.h"
#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <vector>

using namespace StreamTest;
using Platform::Media::Player;

namespace StuckListTest {

// Longer than all the waits of a row on a starved machine together: the capture never runs out of
// stream.
constexpr int kStreamSeconds = 240;

double pictureTime(const Player& preview) {
    const auto frame = preview.currentFrame();
    return frame && frame->time.isNumeric() ? frame->time.seconds() : -1.0;
}

bool startCapture(StreamCaptureSession& session, const QUrl& url) {
    session.onVideoSample = [](const Platform::Media::SampleBuffer&) {};
    session.onAudioSample = [](const Platform::Media::SampleBuffer&) {};
    auto started = std::async(std::launch::async, [&] { return session.start(url, 30.0); });
    while (started.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        QCoreApplication::processEvents();
    return started.get();
}

bool runScript(const Server& server, const QString& path) {
    Platform::Media::StreamDownload::Request request;
    request.url = server.url(path);
    request.rules.allowsLocalAddresses = true;
    return Platform::Media::StreamDownload().fetch(request).ok();
}

// Waits until the preview's picture has not changed for `seconds`.
bool waitForStillPicture(const Player& preview, double seconds, int timeoutMs) {
    double shown = pictureTime(preview);
    QElapsedTimer since;
    since.start();
    return TestSupport::waitUntil(
        [&] {
            if (const double now = pictureTime(preview); now != shown) {
                shown = now;
                since.restart();
            }
            return since.elapsed() >= qint64(seconds * 1000);
        },
        timeoutMs);
}

// The list repeats itself from just after the capture's start, so that every lag the capture samples
// before it moves again is one of a frozen picture. A short stall the playlist reader waits out; a
// longer one it gives up on, and the preview then reads the stream again from its live edge, whether
// the segments after its picture are still listed or long gone. Go to Live pressed while the list
// stands still has no newer picture to land on and says so at once.
TEST(StreamStuckList, ThePreviewFollowsTheListOnceItMovesAgain) {
    struct Row {
        const char* name;
        int listSize; // half-second segments
        int stuckSeconds;
        bool goToLiveWhileStuck;
    };
    const Row rows[] = {
        {"stuck for a moment, then on as before", 12, 5, false},
        {"stuck longer than the preview holds, the segments after its picture still listed", 80, 16, false},
        {"stuck longer than the preview holds and than it lists, then far ahead", 12, 25, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestSupport::TempDir folder;
        LiveHlsEncoder encoder(folder.path(), kStreamSeconds, row.listSize);
        ASSERT_TRUE(encoder.started());
        ASSERT_TRUE(TestSupport::waitUntil([&] { return encoder.hasPlaylist(); }, 15000));
        Server server(folder.path());
        LogLines log;
        StreamCaptureSession session;
        ASSERT_TRUE(startCapture(session, server.url("/index.m3u8"))) << log.all().toStdString();
        ASSERT_TRUE(session.recordsAudio());
        Player* preview = session.displayLayer().player;
        ASSERT_NE(preview, nullptr);

        ASSERT_TRUE(runScript(server, QStringLiteral("/_/stuck/%1").arg(row.stuckSeconds)));
        const auto movesAt = std::chrono::steady_clock::now() + std::chrono::seconds(row.stuckSeconds);
        const auto stuck = [&] { return std::chrono::steady_clock::now() < movesAt; };
        ASSERT_TRUE(waitForStillPicture(*preview, 1.5, 10000)) << "the preview freezes with the list";
        const double frozen = pictureTime(*preview);

        // Go to Live while the list stands still: there is nothing newer to land on, and it is told at
        // once, with why.
        if (row.goToLiveWhileStuck) {
            ASSERT_TRUE(TestSupport::waitUntil(
                [&] {
                    return session.driftWatch()
                        .streamStandsStillFor(Platform::Media::HostClock::nowSeconds())
                        .has_value();
                },
                10000))
                << "the stream is seen to bring nothing new";
            std::optional<bool> landed;
            QString why;
            bool toldWhileStuck = false;
            EXPECT_EQ(session.snapPictureToLiveEdge([&](double, bool reached, const QString& because) {
                landed = reached;
                why = because;
                toldWhileStuck = stuck();
            }),
                      std::nullopt)
                << "no jump is made";
            ASSERT_TRUE(TestSupport::waitUntil([&] { return landed.has_value(); }, 3000)) << "told at once";
            EXPECT_TRUE(toldWhileStuck);
            EXPECT_FALSE(*landed) << "no newer picture existed";
            EXPECT_TRUE(why.startsWith("the stream has sent nothing new for ")) << why.toStdString();
        }
        // No lag of the frozen picture is learnt: the last moment the list still stands still.
        TestSupport::waitUntil(
            [&] { return std::chrono::steady_clock::now() >= movesAt - std::chrono::seconds(1); },
            row.stuckSeconds * 1000);
        EXPECT_FALSE(session.driftWatch().baselineLagSeconds().has_value())
            << "learnt " << session.driftWatch().baselineLagSeconds().value_or(0)
            << " s while the picture stood still";

        // The preview's own drift (the badge tells the recording's trail too, while it catches up).
        const auto previewDrift = [&] {
            return session.driftWatch().shownDriftSeconds(Platform::Media::HostClock::nowSeconds());
        };
        // The list moves on: the preview follows it to its live edge and plays on, its picture moving
        // with the stream.
        TestSupport::waitUntil([&] { return !stuck(); }, 5000);
        EXPECT_TRUE(TestSupport::waitUntil(
            [&] { return pictureTime(*preview) > frozen + 1.0 && previewDrift() < 3.0; }, 10000))
            << "the picture stands at " << pictureTime(*preview) << " s (frozen at " << frozen << " s), "
            << previewDrift() << " s behind\n"
            << log.all().toStdString();
        const double following = pictureTime(*preview);
        EXPECT_TRUE(TestSupport::waitUntil([&] { return pictureTime(*preview) >= following + 3.0; }, 10000))
            << "it plays on from " << following << " s";
        EXPECT_LT(previewDrift(), 3.0) << "live";

        // Held back, the preview is brought to the live edge by Go to Live and plays on from there.
        preview->pause();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return previewDrift() > 2.5; }, 8000));
        preview->play();
        const double before = pictureTime(*preview);
        std::optional<bool> landed;
        const auto closed =
            session.snapPictureToLiveEdge([&](double, bool reached, const QString&) { landed = reached; });
        ASSERT_TRUE(closed.has_value());
        EXPECT_TRUE(TestSupport::waitUntil([&] { return landed.has_value(); }, 10000));
        EXPECT_TRUE(landed.value_or(false));
        EXPECT_TRUE(TestSupport::waitUntil([&] { return pictureTime(*preview) > before + 1.5; }, 10000));
        const double landedAt = pictureTime(*preview);
        EXPECT_TRUE(TestSupport::waitUntil([&] { return pictureTime(*preview) >= landedAt + 2.0; }, 10000))
            << "it plays on from " << landedAt << " s";
        EXPECT_TRUE(TestSupport::waitUntil([&] { return previewDrift() < 3.0; }, 8000)) << "live again";
        session.stop();
    }
}

} // namespace StuckListTest

// The stream's latency is learnt from a picture that moves: the lags of one that stands still (a
// stall froze it, or it is paused) grow by the second and are not taken, and the 15 s of learning
// start again once it moves. One that moves again far behind where it was before it stood still
// trails: that is jumped back, not learnt.
TEST(LivePictureWatch, LearnsNoLatencyFromAPictureThatStandsStill) {
    struct Sample {
        double lag;
        bool moves;
    };
    struct Case {
        const char* name;
        std::vector<Sample> samples; // 5 s apart
        std::optional<double> baseline;
        bool jumps = false;
    };
    const Case cases[] = {
        {"standing still from the start", {{4.6, false}, {9.6, false}, {14.6, false}, {19.6, false}}, {}},
        {"standing still, then moving for 15 s",
         {{4.6, false}, {9.6, false}, {3.3, true}, {3.2, true}, {3.4, true}, {3.3, true}},
         3.2},
        {"moving, still for a moment, then moving for 10 s",
         {{3.0, true}, {3.1, true}, {8.0, false}, {3.2, true}, {3.3, true}, {3.4, true}},
         {}},
        {"moving, still while the list stood still, then moving on 28 s behind for 15 s",
         {{1.6, true}, {6.0, false}, {11.0, false}, {29.0, true}, {28.6, true}, {28.7, true}, {28.5, true}},
         {},
         true},
        {"the same, then back near where it was before it stood still for 15 s",
         {{1.6, true},
          {6.0, false},
          {11.0, false},
          {29.0, true},
          {28.6, true},
          {28.7, true},
          {28.5, true},
          {1.9, true},
          {1.8, true},
          {2.0, true},
          {1.9, true},
          {2.1, true},
          {1.9, true},
          {2.0, true}},
         2.0,
         true},
        {"28 s behind from the start, never standing still: the stream's own",
         {{28.4, true}, {28.6, true}, {28.5, true}, {28.7, true}},
         28.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LivePictureWatch watch;
        double at = 0;
        bool jumped = false;
        for (const Sample& sample : c.samples) {
            jumped = watch.note(sample.lag, 0, at, sample.moves).jump || jumped;
            at += 5;
        }
        EXPECT_EQ(watch.baselineLagSeconds, c.baseline);
        EXPECT_EQ(jumped, c.jumps);
    }
}
