// A remote HLS stream captured end to end: ffmpeg makes a live stream served on 127.0.0.1, the
// stream capture records it into a live-capture recording, and a window shows its preview with the
// LIVE and link badges. The server goes away for some seconds and comes back on the same address:
// the link badge warns, the capture goes on, and the preview, stopped by the outage, reads on from
// the live edge. With ZENTU_SCREENSHOT_DIR set, the window with the warning is saved there as
// stream-capture-slow-link.png.
#include "../../Recording/Stream/LiveHlsEncoder.h"
#include "../../Recording/Stream/StreamTestServer.h"
#include "Platform/Media/Player.h"
#include "Player/ui/LiveBadges.h"
#include "Player/ui/PlayerUiSupport.h"
#include "Recording/RecordingWriter.h"
#include "Recording/Stream/StreamCaptureSession.h"
#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QFileInfo>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

TEST(StreamCaptureWindow, RecordsThroughAnOutageWithTheLinkWarningShown) {
    TestSupport::TempDir folder;
    auto server = std::make_unique<StreamTest::Server>(folder.path());
    const int port = server->port();
    // Longer than every wait below may take on a starved machine together (the encoder goes with the
    // test): a stream that ended before the last one would leave the capture nothing to record.
    StreamTest::LiveHlsEncoder encoder(folder.path(), 240, 6);
    ASSERT_TRUE(encoder.started());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return encoder.hasPlaylist(); }, 15000));

    StreamCaptureSession session;
    session.setSupervisionIntervalMs(500);
    auto started =
        std::async(std::launch::async, [&] { return session.start(server->url("/index.m3u8"), 15.0); });
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return started.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000));
    ASSERT_TRUE(started.get());
    ASSERT_TRUE(session.recordsAudio()) << "the segments carry sound";

    auto writer =
        RecordingWriter::create(folder.filePath("game.mov"), session.outputWidth(), session.outputHeight(),
                                true, RecordingWriter::Profile::liveCapture, 1'000'000, 30);
    ASSERT_TRUE(writer);
    session.onVideoSample = [writer](const Platform::Media::SampleBuffer& sample) {
        writer->appendVideo(sample);
    };
    session.onAudioSample = [writer](const Platform::Media::SampleBuffer& sample) {
        writer->appendAudio(sample);
    };

    VideoPlayerView view;
    view.setWindowTitle(QStringLiteral("Stream capture"));
    view.resize(960, 588);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.loadVideo(PlayerTest::movie(10.0));
    ASSERT_TRUE(PlayerTest::waitUntilReady(view));
    Platform::Media::Player* preview = session.displayLayer().player;
    ASSERT_NE(preview, nullptr);
    view.enterLiveMode(
        LivePreview{nullptr, preview}, [writer] { return writer->liveEdgeSeconds(); },
        [&session] { return session.previewDelaySeconds(); }, [&session] { return session.linkStatus(); });
    view.pictureDriftProvider = [&session] { return session.pictureDriftSeconds(); };
    std::atomic<int> goLive{0};
    view.onGoLiveRequested = [&] {
        ++goLive;
        session.snapPictureToLiveEdge();
    };
    // The stream's preview is shown as the top layer of the one picture while pinned.
    auto previewShown = [&] {
        const Platform::Media::PlayerView* picture = view.playerLayer();
        if (!picture)
            return false;
        for (const auto& layer : picture->layers())
            if (layer.player == preview && layer.opacity > 0)
                return true;
        return false;
    };
    ASSERT_TRUE(TestSupport::waitUntil([&] { return writer->appendedFrames() > 60; }, 15000));
    // Before the outage the link is quiet, unless a starved machine already let segments expire
    // before it could fetch them: then the warning is the truth. The counts are read after the
    // badge, so a warning drawn for missing footage always finds it counted.
    const bool quietBeforeOutage = view.slowLinkBadge()->shown().isQuiet();
    const bool missedBeforeOutage = session.lostMediaSeconds() > 0 || session.failedSeconds() > 0;
    EXPECT_TRUE(quietBeforeOutage || missedBeforeOutage);
    EXPECT_TRUE(previewShown());
    EXPECT_GT(view.liveBadge()->timeText().size(), 0);
    // The stream's own latency, as the live picture watch learns it: the lowest lag for a while.
    PictureDriftWatch& drift = session.driftWatch();
    std::optional<double> baseline;
    for (int i = 0; i < 20; ++i) {
        QTest::qWait(100);
        if (const auto lag = drift.rawLagSeconds())
            baseline = std::min(baseline.value_or(*lag), *lag);
    }
    ASSERT_TRUE(baseline.has_value());
    drift.setBaselineLagSeconds(*baseline);

    // The outage: the server is gone for six seconds, then back on the same address. The segments
    // listed meanwhile left the list: the follower finds them missing, and the badge warns.
    server.reset();
    QTest::qWait(6000);
    server = std::make_unique<StreamTest::Server>(folder.path(), QStringList{QString::number(port)});
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return view.slowLinkBadge()->shown().kind() == LinkStatus::Kind::Warning; }, 20000));
    // Nothing listened on the server's port meanwhile: the server's, not a slow link (but for what a
    // starved machine lost to its link before).
    const LinkStatus warned = view.slowLinkBadge()->shown();
    const QString subject = warned.warningNote().subject;
    EXPECT_TRUE(subject == "STREAM SERVER FAILING" || (missedBeforeOutage && subject == "SLOW LINK"))
        << subject.toStdString();
    EXPECT_TRUE(warned.warningNote().detail.endsWith("s MISSED"))
        << warned.warningNote().detail.toStdString();
    EXPECT_EQ(view.slowLinkBadge()->subjectText(), subject);
    EXPECT_TRUE(view.slowLinkBadge()->isVisible());
    // The preview stopped where the outage began; it reads on from the live edge once the stream is
    // back, and the jump to the live edge closes what is left of its drift.
    const double frozen = preview->currentFrame()->time.seconds();
    if (const auto closed = session.snapPictureToLiveEdge()) {
        EXPECT_GT(*closed, PictureDriftWatch::kSnapDriftSeconds);
    }
    EXPECT_TRUE(
        TestSupport::waitUntil([&] { return preview->currentFrame()->time.seconds() > frozen + 5.0; }, 15000))
        << "the preview plays on from the live edge";
    EXPECT_TRUE(TestSupport::waitUntil([&] { return session.pictureDriftSeconds() < 3.0; }, 30000))
        << "live again: " << session.pictureDriftSeconds() << " s behind";

    // The picture live again, the warning still up.
    ASSERT_EQ(view.slowLinkBadge()->shown().kind(), LinkStatus::Kind::Warning);
    const QImage shot = view.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), view.size() * view.devicePixelRatio());
    if (!qEnvironmentVariableIsEmpty("ZENTU_SCREENSHOT_DIR")) {
        EXPECT_TRUE(
            shot.save(qEnvironmentVariable("ZENTU_SCREENSHOT_DIR") + "/stream-capture-slow-link.png"));
    }

    // The capture goes on after the outage; the footage it missed is counted.
    const int before = writer->appendedFrames();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return writer->appendedFrames() > before + 60; }, 20000))
        << "pictures after the outage: " << writer->appendedFrames() - before;
    EXPECT_GT(session.failedSeconds(), 1.0);

    view.exitLiveMode();
    session.stop();
    std::optional<std::optional<QString>> finished;
    writer->finalize([&](std::optional<QString> path) { finished = path; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return finished.has_value(); }, 30000));
    ASSERT_TRUE(finished->has_value());
    EXPECT_GT(QFileInfo(**finished).size(), 10'000);
}
