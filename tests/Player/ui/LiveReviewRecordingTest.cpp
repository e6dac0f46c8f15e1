// A live capture's recording reviewed in a window while its writer goes on adding to it: the view
// pinned to the live edge shows the source's picture, a review opens a fresh snapshot of the growing
// file and stands on the frame asked for, a scrub moves within it, a seek near the edge returns to
// live, and the badges follow. Writes docs/screenshots/live-review-recording.png when
// ZENTU_SCREENSHOT_DIR names a folder (run under Xvfb with the xcb platform).
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/PreviewSurface.h"
#include "Platform/ui/PlayerView.h"
#include "Player/ui/LiveBadges.h"
#include "Player/ui/PlayerUiSupport.h"
#include "Recording/LiveReviewTestSupport.h"
#include "Recording/RecordingTestSupport.h"
#include "support/TempDir.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

using Platform::MediaTime;
using Platform::Media::Player;

namespace {

// The writer of a live capture fed 30 pictures a second by a clock the test moves, left running.
struct GrowingRecording {
    TestSupport::TempDir folder;
    RecordingTest::FakeClock clock;
    std::shared_ptr<RecordingWriter> writer;
    std::vector<Platform::Media::SampleBuffer> pictures = RecordingTest::pictures(30);
    int fed = 0;

    GrowingRecording() {
        RecordingWriter::Options options;
        options.hostClock = clock.function();
        writer = RecordingWriter::create(folder.filePath(QStringLiteral("live.mov")), 320, 240, false,
                                         RecordingWriter::Profile::liveCapture, 600'000, 30, options);
    }
    ~GrowingRecording() {
        if (writer)
            RecordingTest::discardAndWait(*writer);
    }
    void feed(int count) {
        for (int i = 0; i < count; ++i, ++fed) {
            const double time = 1000.0 + fed * RecordingTest::kFrame;
            clock.set(time);
            RecordingTest::appendWhenReady(*writer, RecordingTest::at(pictures[fed % 30], time));
        }
        writer->waitUntilIdle();
    }
};

// The camera's own picture: one grey frame.
Platform::Media::SharedFrame greyFrame() {
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 320;
    frame->height = 240;
    if (av_frame_get_buffer(frame, 0) < 0) {
        av_frame_free(&frame);
        return nullptr;
    }
    for (int plane = 0; plane < 3; ++plane)
        for (int row = 0; row < (plane == 0 ? 240 : 120); ++row)
            std::fill_n(frame->data[plane] + row * frame->linesize[plane], plane == 0 ? 320 : 160,
                        plane == 0 ? 90 : 128);
    return Platform::Media::adoptFrame(frame);
}

bool showsFrameAt(const VideoPlayerView& view, double seconds) {
    const Player* player = view.player();
    return player && player->currentFrame() &&
           std::abs(player->currentFrame()->time.seconds() - seconds) < 0.02;
}

// The time of the picture on top: the first layer shown from the top that is a player's.
std::optional<double> shownPictureTime(const VideoPlayerView& view) {
    const std::vector<LiveLayer> layers = view.liveLayers();
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
        if (layer->opacity <= 0)
            continue;
        if (!layer->player || !layer->player->currentFrame())
            return std::nullopt;
        return layer->player->currentFrame()->time.seconds();
    }
    return std::nullopt;
}

bool showsPictureAt(const VideoPlayerView& view, double seconds) {
    const auto shown = shownPictureTime(view);
    return shown && std::abs(*shown - seconds) < 0.02;
}

} // namespace

TEST(LiveReviewRecording, AGrowingRecordingIsReviewedScrubbedAndReturnedToLive) {
    GrowingRecording recording;
    ASSERT_TRUE(recording.writer);
    recording.feed(150);

    VideoPlayerView view;
    view.setWindowTitle(QStringLiteral("Live review of a growing recording"));
    view.resize(640, 420);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.loadVideo(QUrl::fromLocalFile(recording.writer->outputPath()));
    ASSERT_TRUE(PlayerTest::waitUntilReady(view));
    const auto camera = std::make_shared<Platform::Media::PreviewSurface>();
    camera->present(greyFrame());
    std::weak_ptr<RecordingWriter> writer = recording.writer;
    view.enterLiveMode(
        LivePreview{camera, nullptr},
        [writer] {
            const auto live = writer.lock();
            return live ? live->liveEdgeSeconds() : 0.0;
        },
        [] { return 0.0; }, [] { return LinkStatus::quiet(); });
    view.pictureDriftProvider = [] { return 0.0; };
    view.liveTick();
    ASSERT_TRUE(view.liveBadge() && view.liveBadge()->isVisible());
    EXPECT_EQ(view.liveBadge()->labelText(), QStringLiteral("LIVE"));
    EXPECT_TRUE(view.isPinnedToLiveEdge);

    // The writer goes on while the view is live; review opens a fresh snapshot of the file as it now
    // stands and takes over only once it shows the frame asked for.
    recording.feed(30);
    const double edge = view.liveEdgeSeconds();
    ASSERT_GT(edge, 5.0);
    const Player* pinnedPlayer = view.player();
    ASSERT_TRUE(view.unpinForDVR(MediaTime::fromSeconds(2.5, 600)));
    EXPECT_EQ(view.liveBadge()->labelText(), QStringLiteral("GO LIVE"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.player() != pinnedPlayer && !view.standbyPlayer() && showsFrameAt(view, 2.5); },
        15000));
    EXPECT_TRUE(view.playerLayer()->isReadyForDisplay(view.player()));
    EXPECT_LE(view.dvrVideoEndSeconds, edge) << "a snapshot ends at its last complete fragment";
    EXPECT_GT(view.dvrVideoEndSeconds, edge - 1.5);

    // A paused scrub within the snapshot lands on its frame, key frame or not.
    for (const double seconds : {1.2, 3.4, 0.5}) {
        SCOPED_TRACE(seconds);
        view.scrubSeek(MediaTime::fromSeconds(seconds, 600), MediaTime::zero());
        ASSERT_TRUE(QTest::qWaitFor([&] { return showsFrameAt(view, seconds); }, 10000));
    }
    view.liveTick();
    QTest::qWait(200);
    if (!qEnvironmentVariableIsEmpty("ZENTU_SCREENSHOT_DIR")) {
        const QString path = QDir(qEnvironmentVariable("ZENTU_SCREENSHOT_DIR"))
                                 .filePath(QStringLiteral("live-review-recording.png"));
        EXPECT_TRUE(view.grab().save(path));
    }

    // A seek within 2 s of the edge returns to live: the camera's picture covers the review again.
    recording.feed(15);
    view.seekToTime(MediaTime::fromSeconds(view.liveEdgeSeconds() - 1.0, 600), true, std::nullopt);
    EXPECT_TRUE(view.isPinnedToLiveEdge);
    EXPECT_EQ(view.liveBadge()->labelText(), QStringLiteral("LIVE"));
    const auto& layers = view.playerLayer()->layers();
    ASSERT_FALSE(layers.empty());
    EXPECT_EQ(layers.back().surface, camera);
    EXPECT_EQ(layers.back().opacity, 1.0);
    view.exitLiveMode();
}

// The jumps of the Video menu in a paused review move the picture and the time by exactly their
// length, back and forward, one after another: the frame shown is the one at the time reached, never
// one a tolerance's length before or after it.
TEST(LiveReviewRecording, PausedReviewJumpsMoveByExactlyTheirLength) {
    GrowingRecording recording;
    ASSERT_TRUE(recording.writer);
    recording.feed(300);

    VideoPlayerView view;
    view.resize(640, 420);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.loadVideo(QUrl::fromLocalFile(recording.writer->outputPath()));
    ASSERT_TRUE(PlayerTest::waitUntilReady(view));
    const auto camera = std::make_shared<Platform::Media::PreviewSurface>();
    camera->present(greyFrame());
    std::weak_ptr<RecordingWriter> writer = recording.writer;
    view.enterLiveMode(
        LivePreview{camera, nullptr},
        [writer] {
            const auto live = writer.lock();
            return live ? live->liveEdgeSeconds() : 0.0;
        },
        [] { return 0.0; }, [] { return LinkStatus::quiet(); });
    ASSERT_TRUE(view.unpinForDVR(MediaTime::fromSeconds(6.0, 600)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.standbyPlayer() && showsFrameAt(view, 6.0); }, 15000));
    ASSERT_FALSE(view.playerState.isPlaying);

    // Each row jumps from where the row before ended; 6.0 s is where the review stands first.
    const struct {
        double jump;
        double reached;
    } rows[] = {
        {-1.5, 4.5}, {-1.5, 3.0}, {-0.5, 2.5}, {-0.5, 2.0}, {+0.5, 2.5},
        {+1.5, 4.0}, {+1.5, 5.5}, {-0.5, 5.0}, {+0.5, 5.5}, {-1.5, 4.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(QStringLiteral("%1 s to %2 s").arg(row.jump).arg(row.reached).toStdString());
        Player* player = view.player();
        ASSERT_TRUE(player);
        const std::int64_t seeks = player->statistics().seeksFinished;
        const double from = view.playerState.currentTime.seconds();
        view.seekToTime(MediaTime::fromSeconds(from + row.jump, 600), false,
                        row.jump < 0 ? Direction::backward : Direction::forward);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return view.player() == player && player->statistics().seeksFinished > seeks; }, 15000));
        // The view's time follows the player's landing.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return view.playerState.currentTime == player->currentTime(); }, 5000));
        EXPECT_NEAR(player->currentTime().seconds(), row.reached, 1e-6);
        EXPECT_NEAR(view.playerState.currentTime.seconds(), row.reached, 1e-6);
        ASSERT_TRUE(player->currentFrame());
        EXPECT_NEAR(player->currentFrame()->time.seconds(), row.reached, 1e-3) << "the frame at that time";
    }
    view.exitLiveMode();
}

// The same on the playlist engine: the capture's live-review playlist, growing on the loopback
// server, takes over review; paused scrubs are painted by the substrate on the growing recording or
// by the playlist player, each on the frame asked for; near the edge the view returns to live.
TEST(LiveReviewRecording, AGrowingPlaylistIsReviewedScrubbedAndReturnedToLive) {
    TestSupport::TempDir folder;
    RecordingTest::FakeClock clock;
    RecordingWriter::Options options;
    options.hostClock = clock.function();
    auto recording = RecordingWriter::create(folder.filePath(QStringLiteral("live.mov")), 320, 240, true,
                                             RecordingWriter::Profile::liveCapture, 600'000, 30, options);
    ASSERT_TRUE(recording);
    LiveHLSWriter::Options reviewOptions;
    reviewOptions.root = folder.filePath(QStringLiteral("review"));
    reviewOptions.averageBitRate = 600'000;
    auto review = LiveHLSWriter::create(320, 240, true, reviewOptions);
    ASSERT_TRUE(review);
    recording->setLiveReviewSink(review);
    LiveReviewTest::Capture capture(*recording, *review, clock);
    capture.feed(6.2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !review->playlistUrl().isEmpty(); }, 30000));
    const auto location = Platform::Media::MediaLocation::liveReview(review->playlistUrl());
    ASSERT_TRUE(location);

    {
        VideoPlayerView view;
        view.resize(640, 420);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.loadVideo(QUrl::fromLocalFile(recording->outputPath()));
        ASSERT_TRUE(PlayerTest::waitUntilReady(view));
        const auto camera = std::make_shared<Platform::Media::PreviewSurface>();
        camera->present(greyFrame());
        std::weak_ptr<RecordingWriter> writer = recording;
        view.enterLiveMode(
            LivePreview{camera, nullptr},
            [writer] {
                const auto live = writer.lock();
                return live ? live->liveEdgeSeconds() : 0.0;
            },
            [] { return 0.0; }, [] { return LinkStatus::quiet(); });
        view.liveScrubOffsetProvider = [] { return std::optional<double>(0.0); };
        view.attachLiveReviewPlaylist(Platform::Media::MediaAsset::load(*location, {}));
        ASSERT_TRUE(view.isLiveHLSEngineActive);
        ASSERT_TRUE(PlayerTest::waitUntilReady(view));
        capture.feed(8.2);

        ASSERT_TRUE(view.unpinForDVR(MediaTime::fromSeconds(2.5, 600)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return showsPictureAt(view, 2.5); }, 15000));
        EXPECT_TRUE(view.isLiveHLSEngineActive) << "the playlist engine never opens snapshots";
        for (const double seconds : {1.5, 4.2}) {
            SCOPED_TRACE(seconds);
            view.scrubSeek(MediaTime::fromSeconds(seconds, 600), MediaTime::zero());
            ASSERT_TRUE(QTest::qWaitFor([&] { return showsPictureAt(view, seconds); }, 15000))
                << (shownPictureTime(view) ? *shownPictureTime(view) : -1.0);
        }
        view.liveTick();
        EXPECT_EQ(view.liveBadge()->labelText(), QStringLiteral("GO LIVE"));

        view.seekToTime(MediaTime::fromSeconds(view.liveEdgeSeconds() - 1.0, 600), true, std::nullopt);
        EXPECT_TRUE(view.isPinnedToLiveEdge);
        EXPECT_EQ(view.liveBadge()->labelText(), QStringLiteral("LIVE"));
        EXPECT_EQ(view.playerLayer()->layers().back().surface, camera);
        view.exitLiveMode();
    }

    recording->setLiveReviewSink(nullptr);
    std::atomic<bool> stopped{false};
    review->stop(true, [&] { stopped = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return stopped.load(); }, 30000));
    RecordingTest::discardAndWait(*recording);
}
