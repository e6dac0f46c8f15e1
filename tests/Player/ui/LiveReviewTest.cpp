// Review of a running capture in a real player view: snapshots behind the gate, the standby swap
// that exchanges them, its give-up, the playlist engine with its fallback, the scrub substrate over
// it, the scrub settle, and what leaving live mode leaves behind. A finished movie stands in for the
// recording: every opening of it is a snapshot whose readable end is the movie's end.
#include "Platform/Log.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/PreviewSurface.h"
#include "Platform/ui/PlayerView.h"
#include "Player/LiveScrubSubstrate.h"
#include "Player/ui/PlayerUiSupport.h"
#include "support/EventWait.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <QDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string_view>

using Platform::MediaTime;
using Platform::Media::Player;
using Platform::Media::PlayerView;

namespace {

MediaTime reviewAt(double seconds) {
    return MediaTime::fromSeconds(seconds);
}

bool nearSeconds(MediaTime time, double seconds) {
    return std::abs(time.seconds() - seconds) < 0.05;
}

// Two seconds of one colour, 320 x 240.
QUrl solidMovie(const QString& colour) {
    return QUrl::fromLocalFile(TestSupport::MediaFixtures::cachedFfmpegOutput(
        QStringLiteral("solid-%1.mp4").arg(colour),
        {"-f", "lavfi", "-i", QStringLiteral("color=c=%1:size=320x240:rate=30:duration=2").arg(colour),
         "-c:v", "libx264", "-pix_fmt", "yuv420p"}));
}

// Ten seconds, 320 x 240 at 30 pictures a second, one colour every two seconds: red, green, blue,
// yellow, magenta.
QUrl colourStepsMovie() {
    return QUrl::fromLocalFile(TestSupport::MediaFixtures::cachedFfmpegOutput(
        QStringLiteral("colour-steps-10s.mp4"), {"-f",
                                                 "lavfi",
                                                 "-i",
                                                 "color=c=red:size=320x240:rate=30:duration=2",
                                                 "-f",
                                                 "lavfi",
                                                 "-i",
                                                 "color=c=lime:size=320x240:rate=30:duration=2",
                                                 "-f",
                                                 "lavfi",
                                                 "-i",
                                                 "color=c=blue:size=320x240:rate=30:duration=2",
                                                 "-f",
                                                 "lavfi",
                                                 "-i",
                                                 "color=c=yellow:size=320x240:rate=30:duration=2",
                                                 "-f",
                                                 "lavfi",
                                                 "-i",
                                                 "color=c=magenta:size=320x240:rate=30:duration=2",
                                                 "-filter_complex",
                                                 "[0:v][1:v][2:v][3:v][4:v]concat=n=5:v=1:a=0",
                                                 "-c:v",
                                                 "libx264",
                                                 "-pix_fmt",
                                                 "yuv420p",
                                                 "-g",
                                                 "30"}));
}

// The colour-steps movie from its second second on: a live-review playlist whose zero lies 1 s into
// the recording it shows.
QUrl colourStepsPlaylistOneSecondIn() {
    return QUrl::fromLocalFile(TestSupport::MediaFixtures::cachedFfmpegOutput(
        QStringLiteral("colour-steps-from-1s.mp4"), {"-ss", "1", "-i", colourStepsMovie().toLocalFile(),
                                                     "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "30"}));
}

// The colour of the colour-steps movie at `seconds`.
QColor colourStepAt(double seconds) {
    static const QColor steps[] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255),
                                   QColor(255, 255, 0), QColor(255, 0, 255)};
    return steps[std::clamp(int(seconds / 2.0), 0, 4)];
}

// A pushed picture of one colour (BT.601 Y, Cb, Cr), `width` x 240.
Platform::Media::SharedFrame solidFrame(int width, std::uint8_t y, std::uint8_t cb, std::uint8_t cr) {
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = 240;
    if (av_frame_get_buffer(frame, 0) < 0) {
        av_frame_free(&frame);
        return nullptr;
    }
    for (int row = 0; row < 240; ++row)
        std::fill_n(frame->data[0] + row * frame->linesize[0], width, y);
    for (int row = 0; row < 120; ++row) {
        std::fill_n(frame->data[1] + row * frame->linesize[1], width / 2, cb);
        std::fill_n(frame->data[2] + row * frame->linesize[2], width / 2, cr);
    }
    return Platform::Media::adoptFrame(frame);
}

bool nearColour(QColor a, QColor b) {
    constexpr int kTolerance = 40;
    return std::abs(a.red() - b.red()) <= kTolerance && std::abs(a.green() - b.green()) <= kTolerance &&
           std::abs(a.blue() - b.blue()) <= kTolerance;
}

// A view that plays the stand-in recording and is live with an edge the test moves.
struct ReviewFixture {
    VideoPlayerView view;
    double edge = 12.0;
    std::optional<double> offset;
    int hlsFailures = 0;

    explicit ReviewFixture(double movieSeconds = 10.0)
        : ReviewFixture(PlayerTest::movie(movieSeconds)) {}
    explicit ReviewFixture(const QUrl& movie) {
        view.resize(640, 420);
        view.show();
        view.loadVideo(movie);
        EXPECT_TRUE(PlayerTest::waitUntilReady(view));
        view.enterLiveMode(
            {}, [this] { return edge; }, [] { return 0.0; }, [] { return LinkStatus::quiet(); });
        view.liveScrubOffsetProvider = [this] { return offset; };
        view.onLiveHLSFailure = [this] { ++hlsFailures; };
    }
    // Waits until a standby has taken over from `before`.
    bool waitForCommit(const Player* before, int timeoutMs = 15000) {
        return QTest::qWaitFor([&] { return view.player() != before && !view.standbyPlayer(); }, timeoutMs);
    }
    // The layer of `player` in the one view that paints the picture.
    std::optional<PlayerView::Layer> layerOf(const Player* player) const {
        if (!view.playerLayer())
            return std::nullopt;
        for (const PlayerView::Layer& layer : view.playerLayer()->layers())
            if (layer.player == player)
                return layer;
        return std::nullopt;
    }
    // Players let go of that are still there once the event loop had time to delete them: a dropped
    // player goes after its decoder lets go, which a busy machine may take seconds to reach.
    int leftoverPlayers() {
        const auto extraPlayers = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return view.findChildren<Player*>().size();
        };
        (void)QTest::qWaitFor([&] { return extraPlayers() == 0; }, 10000);
        return extraPlayers();
    }
};

// A way the coach moves through the review, paused, from one time of the view to another.
struct ReviewMove {
    const char* name;
    double from;
    std::function<void(VideoPlayerView&)> move;
    double to;
};

} // namespace

// Unpinning on snapshots opens the recording afresh in a standby, which takes over only once it
// stands at the target with a picture; the commit measures the readable end and the trail, and the
// old player goes.
TEST(LiveReview, UnpinningSwapsInAFreshSnapshotThatShowsAPictureAtOnce) {
    ReviewFixture f;
    const Player* first = f.view.player();
    ASSERT_TRUE(f.view.unpinForDVR(reviewAt(4.0)));
    EXPECT_EQ(f.view.player(), first) << "the current player plays on until the standby is ready";
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.view.standbyPlayer() != nullptr; }, 15000));
    const auto standby = f.layerOf(f.view.standbyPlayer());
    ASSERT_TRUE(standby) << "prepared as a hidden layer of the one picture view";
    EXPECT_EQ(standby->opacity, 0.0);
    EXPECT_EQ(f.view.findChildren<PlayerView*>().size(), 1);
    bool readyAtCommit = false;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (f.view.player() == first)
                return false;
            readyAtCommit = f.view.playerLayer()->isReadyForDisplay(f.view.player());
            return true;
        },
        15000));
    EXPECT_TRUE(readyAtCommit) << "no empty frame: the new picture is ready when it takes over";
    const auto review = f.layerOf(f.view.player());
    ASSERT_TRUE(review);
    EXPECT_EQ(review->opacity, 1.0);
    EXPECT_TRUE(nearSeconds(f.view.playerState.currentTime, 4.0));
    EXPECT_NEAR(f.view.dvrVideoEndSeconds, 10.0, 0.1);
    EXPECT_NEAR(f.view.lastReadableTrailSeconds, 2.0, 0.1);
    EXPECT_EQ(f.view.standbySwap().timeoutCount(), 0);
    EXPECT_EQ(f.leftoverPlayers(), 0) << "the old player and its decoder are gone";
}

// Behind a known readable end of 10 s with the edge at 12 s: a seek inside the snapshot goes straight
// to the player; one into its last second opens a fresh snapshot, and a second seek meanwhile only
// retargets it.
TEST(LiveReview, TheGateHoldsOrOpensAFreshSnapshot) {
    ReviewFixture f;
    const Player* first = f.view.player();
    ASSERT_TRUE(f.view.unpinForDVR(reviewAt(2.0)));
    ASSERT_TRUE(f.waitForCommit(first));

    // (With 1 s or less written beyond the snapshot, every target past its last second lies within
    // 2 s of the edge: the magnet takes it before the gate.)
    f.view.seekToTime(reviewAt(5.0), true, std::nullopt);
    EXPECT_TRUE(nearSeconds(f.view.playerState.currentTime, 5.0)) << "inside the snapshot: sought directly";
    EXPECT_FALSE(f.view.pendingReadySeek);

    const Player* second = f.view.player();
    f.view.seekToTime(reviewAt(9.5), true, std::nullopt);
    ASSERT_TRUE(f.view.pendingReadySeek);
    f.view.scrubSeek(reviewAt(9.7), MediaTime::zero());
    ASSERT_TRUE(f.view.pendingReadySeek);
    EXPECT_TRUE(nearSeconds(*f.view.pendingReadySeek, 9.7)) << "the waiting swap is retargeted";
    ASSERT_TRUE(f.waitForCommit(second));
    EXPECT_TRUE(nearSeconds(f.view.playerState.currentTime, 9.0))
        << "clamped to the new snapshot's readable end";
    EXPECT_FALSE(f.view.pendingReadySeek);
}

// A standby that never shows a picture is retried twice and then given up: the pending seek goes, the
// view keeps its player, and no standby player is left behind.
TEST(LiveReview, AWedgedStandbyIsRetriedTwiceThenGivenUp) {
    ReviewFixture f(4.0);
    ASSERT_TRUE(f.view.unpinForDVR(std::nullopt));
    const Player* shown = f.view.player();
    const QUrl missing = QUrl::fromLocalFile(QStringLiteral("/nonexistent/recording.mov"));
    f.view.swapSource(missing, reviewAt(1.0), MediaTime::zero(), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.view.standbyPlayer() != nullptr; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.view.pendingReadySeek; }, 3 * 2500 + 5000));
    EXPECT_EQ(f.view.player(), shown);
    EXPECT_FALSE(f.view.standbyPlayer());
    EXPECT_EQ(f.view.standbySwap().timeoutCount(), 0) << "after a give-up the next swap gets its retries";
    EXPECT_EQ(f.leftoverPlayers(), 0);
}

// The playlist engine: attaching replaces the review player; its failure is counted, told, and review
// falls back to snapshots of the recording at the same time.
TEST(LiveReview, APlaylistFailureFallsBackToSnapshots) {
    ReviewFixture f;
    const auto playlist = Platform::Media::MediaAsset::load(
        Platform::Media::MediaLocation::localFile(QStringLiteral("/nonexistent/review.m3u8")), {});
    f.view.attachLiveReviewPlaylist(playlist);
    ASSERT_TRUE(f.view.isLiveHLSEngineActive);
    f.view.attachLiveReviewPlaylist(playlist); // already active: nothing happens
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.hlsFailures == 1; }, 10000));
    EXPECT_FALSE(f.view.isLiveHLSEngineActive);
    EXPECT_EQ(f.view.liveHLSFailureCount, 1);
    EXPECT_TRUE(f.view.currentVideoURL()) << "the recording stays the view's video";
    EXPECT_FALSE(f.view.liveDVRHasCaughtTheWall());
}

// On the playlist engine with a known offset, a paused review target is painted by the substrate;
// playing hands the picture back to the review player.
TEST(LiveReview, TheSubstratePaintsPausedTargetsAndHandsBackOnPlay) {
    ReviewFixture f;
    f.offset = 0.0;
    const auto playlist = Platform::Media::MediaAsset::load(
        Platform::Media::MediaLocation::localFile(f.view.currentVideoURL()->toLocalFile()), {});
    f.view.attachLiveReviewPlaylist(playlist);
    ASSERT_TRUE(f.view.scrubSubstrate()) << "made as soon as the offset is known";
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.view.scrubSubstrate()->isReady(); }, 10000));
    ASSERT_TRUE(PlayerTest::waitUntilReady(f.view));

    ASSERT_TRUE(f.view.unpinForDVR(reviewAt(3.0)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.view.scrubSubstrate()->isEngaged(); }, 10000));
    const auto layers = f.view.liveLayers();
    ASSERT_FALSE(layers.empty());
    EXPECT_EQ(layers.back().role, LiveLayer::Role::Substrate);
    EXPECT_EQ(layers.back().opacity, 1.0);
    const auto& painted = f.view.playerLayer()->layers();
    ASSERT_EQ(painted.size(), layers.size()) << "the picture view paints the same sources";
    EXPECT_EQ(painted.back().player, layers.back().player);
    EXPECT_EQ(painted.back().opacity, 1.0);

    EXPECT_FALSE(f.view.scrubSubstrateServe(reviewAt(9.8))) << "beyond the coverage less 0.5 s";
    EXPECT_TRUE(f.view.scrubSubstrateSuspended)
        << "declined while engaged: suspended until the scrub settles";

    f.view.scrubSubstrateSuspended = false;
    f.view.setPlaying(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.view.scrubSubstrate()->isEngaged(); }, 10000));
    f.view.exitLiveMode();
    EXPECT_FALSE(f.view.scrubSubstrate());
}

// Paused on the playlist engine, the substrate shows the review position. Whatever way the coach
// then moves through the footage, paused, the picture is the recording's at the new time, not the
// substrate's last picture left on top (it showed until Play).
TEST(LiveReview, APausedReviewSeekShowsThePictureAtItsTime) {
    const ReviewMove moves[] = {
        {"a precise seek", 3.0,
         [](VideoPlayerView& view) { view.seekToTime(reviewAt(7.0), true, std::nullopt); }, 7.0},
        {"a jump forward", 3.0, [](VideoPlayerView& view) { view.seek(Direction::forward, 1.5); }, 4.5},
        {"the next frame", 3.975, [](VideoPlayerView& view) { view.nextFrame(); }, 4.0},
        {"a scrub", 3.0, [](VideoPlayerView& view) { view.scrubSeek(reviewAt(9.0), MediaTime::zero()); },
         9.0},
    };
    for (const ReviewMove& move : moves) {
        SCOPED_TRACE(move.name);
        ReviewFixture f(colourStepsMovie());
        f.offset = 0.0;
        const auto playlist = Platform::Media::MediaAsset::load(
            Platform::Media::MediaLocation::localFile(f.view.currentVideoURL()->toLocalFile()), {});
        f.view.attachLiveReviewPlaylist(playlist);
        ASSERT_TRUE(f.view.scrubSubstrate());
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.view.scrubSubstrate()->isReady(); }, 10000));
        ASSERT_TRUE(PlayerTest::waitUntilReady(f.view));
        const auto shown = [&] {
            const QImage picture = f.view.playerLayer()->grab().toImage();
            return picture.pixelColor(picture.width() / 2, picture.height() / 2);
        };

        ASSERT_TRUE(f.view.unpinForDVR(reviewAt(move.from)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.view.scrubSubstrate()->isEngaged(); }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return nearColour(shown(), colourStepAt(move.from)); }, 10000))
            << shown().name().toStdString();
        ASSERT_FALSE(f.view.playerState.isPlaying);

        move.move(f.view);
        EXPECT_TRUE(QTest::qWaitFor([&] { return nearColour(shown(), colourStepAt(move.to)); }, 8000))
            << "the picture stays " << shown().name().toStdString();
        f.view.exitLiveMode();
    }
}

// Leaving the live edge, the player shows the last picture it had until the review's own stands at
// the target. The log tells when it does, once per departure from the edge and on either engine, and
// never while the earlier picture still shows.
TEST(LiveReview, TheLogTellsWhenTheReviewsFirstPictureIsShown) {
    struct Case {
        const char* name;
        bool playlist;
    };
    const Case cases[] = {{"a snapshot of the recording", false}, {"the live-review playlist", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReviewFixture f(colourStepsMovie());
        f.offset = 0.0;
        if (c.playlist) {
            f.view.attachLiveReviewPlaylist(Platform::Media::MediaAsset::load(
                Platform::Media::MediaLocation::localFile(f.view.currentVideoURL()->toLocalFile()), {}));
            ASSERT_TRUE(PlayerTest::waitUntilReady(f.view));
        }
        const auto shown = [&] {
            const QImage picture = f.view.playerLayer()->grab().toImage();
            return picture.pixelColor(picture.width() / 2, picture.height() / 2);
        };
        QStringList told;
        std::vector<QColor> shownWhenTold;
        Platform::Log::setSink([&](Platform::Log::Level, const QString& line) {
            if (!line.contains(QStringLiteral("left the live edge")))
                return;
            told << line;
            shownWhenTold.push_back(shown());
        });
        struct SinkReset {
            ~SinkReset() { Platform::Log::setSink({}); }
        } sinkReset;

        for (const double at : {5.0, 1.0}) { // blue, then red again after a return to the edge
            told.clear();
            shownWhenTold.clear();
            ASSERT_TRUE(f.view.unpinForDVR(reviewAt(at)));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }, 15000));
            EXPECT_TRUE(
                told.front().endsWith(QStringLiteral("left the live edge: the review shows %1 s of %2")
                                          .arg(at, 0, 'f', 3)
                                          .arg(c.name)))
                << told.front().toStdString();
            EXPECT_TRUE(nearColour(shownWhenTold.front(), colourStepAt(at)))
                << shownWhenTold.front().name().toStdString();
            // Seeks within the review are not the departure: nothing more is told.
            f.view.seekToTime(reviewAt(7.0), true, std::nullopt);
            EXPECT_TRUE(QTest::qWaitFor([&] { return nearColour(shown(), colourStepAt(7.0)); }, 10000));
            EXPECT_EQ(told.size(), 1) << told.join(u'|').toStdString();
            f.view.repinToLiveEdge(false);
        }
        f.view.exitLiveMode();
    }
}

// The live-review playlist starts the capture's offset into the recording. Reviewed on it, paused,
// the picture is the recording's at the view's time, whichever player paints it (the substrate on the
// recording, or the playlist's), and a tag made there is stamped at that time. Each time lies less
// than the offset before a change of colour, so a picture one offset late shows the next colour.
TEST(LiveReview, ThePlaylistIsReviewedOnTheRecordingsTime) {
    const ReviewMove moves[] = {
        {"a precise seek", 1.5,
         [](VideoPlayerView& view) { view.seekToTime(reviewAt(5.5), true, std::nullopt); }, 5.5},
        {"a jump back", 7.2, [](VideoPlayerView& view) { view.seek(Direction::backward, 1.5); }, 5.7},
        {"a scrub", 1.5, [](VideoPlayerView& view) { view.scrubSeek(reviewAt(3.5), MediaTime::zero()); },
         3.5},
        {"a return to the edge", 3.5, [](VideoPlayerView& view) { view.repinToLiveEdge(false); }, 3.5},
    };
    for (const ReviewMove& move : moves) {
        SCOPED_TRACE(move.name);
        ReviewFixture f(colourStepsMovie());
        f.offset = 1.0;
        f.view.attachLiveReviewPlaylist(Platform::Media::MediaAsset::load(
            Platform::Media::MediaLocation::localFile(colourStepsPlaylistOneSecondIn().toLocalFile()), {}));
        ASSERT_TRUE(f.view.scrubSubstrate());
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.view.scrubSubstrate()->isReady(); }, 10000));
        ASSERT_TRUE(PlayerTest::waitUntilReady(f.view));
        const auto shown = [&] {
            const QImage picture = f.view.playerLayer()->grab().toImage();
            return picture.pixelColor(picture.width() / 2, picture.height() / 2);
        };
        // The picture at `seconds`, and the view's time there too unless a bare scrub step moved it
        // (its caller tells the time).
        const auto standsAt = [&](double seconds, bool timeToo = true) {
            SCOPED_TRACE(seconds);
            EXPECT_TRUE(QTest::qWaitFor([&] { return nearColour(shown(), colourStepAt(seconds)); }, 10000))
                << "the picture is " << shown().name().toStdString() << ", one of "
                << colourStepAt(seconds + 1.0).name().toStdString() << " is one offset late";
            if (!timeToo)
                return;
            EXPECT_NEAR(f.view.playerState.currentTime.seconds(), seconds, 0.05);
            EXPECT_NEAR(f.view.liveTagTime().seconds(), seconds, 0.05);
        };

        ASSERT_TRUE(f.view.unpinForDVR(reviewAt(move.from)));
        standsAt(move.from);
        // The playlist's own player, once the substrate hands the picture back to it.
        f.view.setPlaying(true);
        f.view.setPlaying(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !f.view.scrubSubstrate()->isEngaged(); }, 10000));
        f.view.seekToTime(reviewAt(move.from), true, std::nullopt);
        standsAt(move.from);

        move.move(f.view);
        if (f.view.isPinnedToLiveEdge) {
            // Back at the edge, the playlist's player waits where it was, on the recording's time.
            EXPECT_NEAR(f.view.player()->currentTime().seconds(), move.to, 0.05);
        } else {
            standsAt(move.to, std::string_view(move.name) != "a scrub");
        }
        f.view.exitLiveMode();
    }
}

// The playlist, published while a review of snapshots is under way, takes over where the review
// stands: the picture stays the recording's at the view's time.
TEST(LiveReview, APlaylistAttachedDuringAReviewTakesOverWhereItStands) {
    ReviewFixture f(colourStepsMovie());
    f.offset = 1.0;
    const auto shown = [&] {
        const QImage picture = f.view.playerLayer()->grab().toImage();
        return picture.pixelColor(picture.width() / 2, picture.height() / 2);
    };
    ASSERT_TRUE(f.view.unpinForDVR(reviewAt(5.5)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return nearColour(shown(), colourStepAt(5.5)); }, 10000));

    f.view.attachLiveReviewPlaylist(Platform::Media::MediaAsset::load(
        Platform::Media::MediaLocation::localFile(colourStepsPlaylistOneSecondIn().toLocalFile()), {}));
    ASSERT_TRUE(f.view.isLiveHLSEngineActive);
    ASSERT_TRUE(PlayerTest::waitUntilReady(f.view));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.view.player()->isSeeking(); }, 10000));
    EXPECT_TRUE(nearColour(shown(), colourStepAt(5.5))) << shown().name().toStdString();
    EXPECT_NEAR(f.view.player()->currentTime().seconds(), 5.5, 0.05);
    EXPECT_NEAR(f.view.playerState.currentTime.seconds(), 5.5, 0.05);
    EXPECT_FALSE(f.view.playerState.isPlaying);
    f.view.exitLiveMode();
}

// A paused scrub in review ends with one exact seek 0.14 s after its last step; outside live mode no
// settle is armed.
TEST(LiveReview, APausedScrubSettlesWithOneExactSeek) {
    ReviewFixture f;
    const Player* first = f.view.player();
    ASSERT_TRUE(f.view.unpinForDVR(reviewAt(2.0)));
    ASSERT_TRUE(f.waitForCommit(first));
    f.view.scrub(Direction::forward, 1.0);
    EXPECT_TRUE(f.view.isScrubSettlePending());
    QTest::qWait(100);
    f.view.scrub(Direction::backward, 1.0);
    EXPECT_TRUE(f.view.isScrubSettlePending()) << "each step re-arms it";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.view.isScrubSettlePending(); }, 1000));

    f.view.exitLiveMode();
    f.view.scrub(Direction::forward, 1.0);
    EXPECT_FALSE(f.view.isScrubSettlePending());
}

// Leaving live mode while a standby is being prepared and a settle is armed leaves no timer, standby
// or extra player behind; entering again starts clean.
TEST(LiveReview, LeavingLiveModeMidSwapLeavesNothingBehind) {
    ReviewFixture f;
    ASSERT_TRUE(f.view.unpinForDVR(reviewAt(6.0)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.view.standbyPlayer() != nullptr; }, 10000));
    f.view.exitLiveMode();
    EXPECT_FALSE(f.view.standbyPlayer());
    EXPECT_FALSE(f.view.standbySwap().isPreparing());
    EXPECT_EQ(f.leftoverPlayers(), 0);
    EXPECT_TRUE(f.view.findChildren<QTimer*>().isEmpty() ||
                std::none_of(f.view.findChildren<QTimer*>().begin(), f.view.findChildren<QTimer*>().end(),
                             [](QTimer* timer) { return timer->isActive(); }))
        << "no live timer keeps running";
}

// Swap after swap, each dropped player lets its decoding threads go: the process keeps the thread
// count it had after two swaps. (Shared pools may start or end a worker meanwhile, hence a slack of
// 3; a kept player holds several threads, so five kept ones overshoot it by far.)
TEST(LiveReview, RepeatedSwapsKeepTheThreadCountFlat) {
    const auto threadCount = [] { return QDir(QStringLiteral("/proc/self/task")).count() - 2; };
    ReviewFixture f;
    const auto swapTo = [&](double seconds) {
        const Player* before = f.view.player();
        f.view.seekToTime(reviewAt(seconds), true, std::nullopt);
        return f.waitForCommit(before);
    };
    ASSERT_TRUE(f.view.unpinForDVR(reviewAt(1.0)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.view.standbyPlayer() && !f.view.pendingReadySeek; }, 15000));
    ASSERT_TRUE(swapTo(9.1));
    ASSERT_TRUE(swapTo(9.2));
    f.leftoverPlayers();
    const qsizetype baseline = threadCount();
    for (double target : {9.3, 9.4, 9.5, 9.6, 9.7})
        ASSERT_TRUE(swapTo(target));
    EXPECT_EQ(f.leftoverPlayers(), 0);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return threadCount() <= baseline + 3; }))
        << "threads of dropped players are gone (after two swaps: " << baseline << ", now " << threadCount()
        << ")";
}

// During a slider drag the gate parks targets past the snapshot at its last second; the end of the
// drag seeks precisely to the last one, which now opens a fresh snapshot.
TEST(LiveReview, AHoldParksGatedTargetsAndTheEndOfTheHoldSeeksToTheLast) {
    ReviewFixture f;
    const Player* first = f.view.player();
    ASSERT_TRUE(f.view.unpinForDVR(reviewAt(2.0)));
    ASSERT_TRUE(f.waitForCommit(first));
    f.view.beginExplicitScrubHold();
    f.view.scrubSeek(reviewAt(9.4), MediaTime::zero());
    f.view.scrubSeek(reviewAt(9.6), MediaTime::zero());
    EXPECT_TRUE(f.view.heldParkOccurred);
    EXPECT_FALSE(f.view.pendingReadySeek) << "no snapshot opens during the drag";
    f.view.endExplicitScrubHold();
    ASSERT_TRUE(f.view.pendingReadySeek);
    EXPECT_TRUE(nearSeconds(*f.view.pendingReadySeek, 9.6));
}

// Playing towards the end of a snapshot while a fresh one would add enough: the next snapshot is
// prepared ahead and takes over only when the old playhead is within 0.25 s of the handover point, so
// playback runs on without a jump.
TEST(LiveReview, PlaybackHandsOverToTheNextSnapshotNearItsEnd) {
    ReviewFixture f;
    double readableEnd = 5.0; // what the next opening of the recording can show
    f.view.snapshotReadableEndProvider = [&](const Platform::Media::PlayerItem&) {
        return std::optional<double>(readableEnd);
    };
    const Player* first = f.view.player();
    ASSERT_TRUE(f.view.unpinForDVR(reviewAt(2.5)));
    ASSERT_TRUE(f.waitForCommit(first));
    ASSERT_DOUBLE_EQ(f.view.dvrVideoEndSeconds, 5.0);
    ASSERT_DOUBLE_EQ(f.view.lastReadableTrailSeconds, 7.0);
    EXPECT_TRUE(f.view.liveDVRHasCaughtTheWall()) << "12 - 7 - 5 = 0: a fresh snapshot adds nothing";

    f.edge = 20.0; // 20 - 7 - 5 = 8 s to gain
    readableEnd = 8.0;
    QPointer<Player> playing = f.view.player();
    f.view.setPlaying(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.view.standbyPlayer() != nullptr; }, 5000))
        << "prepared ahead of the end";
    EXPECT_TRUE(f.view.standbySwap().isHandover());
    EXPECT_EQ(f.view.player(), playing) << "the old snapshot plays on meanwhile";
    ASSERT_TRUE(f.waitForCommit(playing, 10000));
    ASSERT_TRUE(playing) << "the old player stays a moment below the new picture";
    EXPECT_GE(playing->currentTime().seconds(), 4.75) << "handed over within 0.25 s of the point, not before";
    EXPECT_LT(playing->currentTime().seconds(), 5.0);
    EXPECT_DOUBLE_EQ(f.view.dvrVideoEndSeconds, 8.0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.view.player()->rate() > 0; }, 3000)) << "playback goes on";
}

// Every source of the picture is a layer of one view, painted bottom to top in a single pass: pinned,
// a preview half as wide as the picture covers its middle while the review picture shows beside it,
// both drawn by the same paint; reviewing, the same single paint shows the review picture alone; back
// at the live edge the preview is on top again, with no paint in between.
TEST(LiveReview, OnePaintComposesThePicturesLayersInOrder) {
    VideoPlayerView view;
    view.resize(368, 240 + VideoPlayerView::kControlBandHeight);
    view.show();
    view.loadVideo(solidMovie(QStringLiteral("red")));
    ASSERT_TRUE(PlayerTest::waitUntilReady(view));
    PlayerView* picture = view.playerLayer();
    ASSERT_TRUE(picture);
    ASSERT_TRUE(QTest::qWaitFor([&] { return picture->isReadyForDisplay(view.player()); }, 15000));
    const auto preview = std::make_shared<Platform::Media::PreviewSurface>();
    preview->present(solidFrame(160, 41, 240, 110)); // blue
    view.enterLiveMode(
        LivePreview{preview, nullptr}, [] { return 12.0; }, [] { return 0.0; },
        [] { return LinkStatus::quiet(); });
    ASSERT_EQ(view.playerLayer(), picture) << "the preview is a layer of the same view";
    EXPECT_EQ(view.findChildren<PlayerView*>().size(), 1);

    const QColor red(255, 0, 0);
    const QColor blue(0, 0, 255);
    const QPoint middle(picture->width() / 2, picture->height() / 2);
    const QPoint beside(picture->width() / 8, picture->height() / 2);
    struct Step {
        const char* name;
        std::function<void()> act;
        QColor middle;
    };
    const Step steps[] = {
        {"pinned", [] {}, blue},
        {"reviewing", [&] { ASSERT_TRUE(view.unpinForDVR(std::nullopt)); }, red},
        {"back at the live edge", [&] { view.repinToLiveEdge(false); }, blue},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        const std::int64_t paintsBefore = picture->framesPainted();
        const QImage shown = picture->grab().toImage();
        EXPECT_EQ(picture->framesPainted(), paintsBefore + 1) << "one paint draws every layer";
        EXPECT_TRUE(nearColour(shown.pixelColor(middle), step.middle))
            << shown.pixelColor(middle).name().toStdString();
        EXPECT_TRUE(nearColour(shown.pixelColor(beside), red))
            << "the review picture lies below: " << shown.pixelColor(beside).name().toStdString();
    }
    view.exitLiveMode();
    EXPECT_EQ(picture->layers().size(), 1u) << "the preview's layer goes with live mode";
}
