// The live review in a window: a recording writer feeds its live-review writer, whose loopback
// playlist plays and seeks in a player view. Writes docs/screenshots/live-review-player.png when
// ZENTU_SCREENSHOT_DIR names a folder (run under Xvfb with the xcb platform).
#include "Platform/ui/PlayerView.h"
#include "Recording/LiveHLSWriter.h"
#include "Recording/LiveReviewTestSupport.h"
#include "support/TempDir.h"

#include <QDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Platform;
using namespace Platform::Media;

TEST(LiveReviewPlayer, APlaylistFedByARecordingPlaysAndSeeksInAWindow) {
    TestSupport::TempDir folder;
    RecordingTest::FakeClock clock;
    RecordingWriter::Options options;
    // The recording takes its time from the same fake clock that the capture helper is given
    // below.
    options.hostClock = clock.function();
    auto recording = RecordingWriter::create(folder.filePath(QStringLiteral("live.mov")), 640, 360, true,
                                             RecordingWriter::Profile::liveCapture, 1'000'000, 30, options);
    ASSERT_TRUE(recording);
    LiveHLSWriter::Options reviewOptions;
    reviewOptions.root = folder.filePath(QStringLiteral("review"));
    reviewOptions.averageBitRate = 800'000;
    auto review = LiveHLSWriter::create(640, 360, true, reviewOptions);
    ASSERT_TRUE(review);
    recording->setLiveReviewSink(review);
    LiveReviewTest::Capture capture(*recording, *review, clock, QStringLiteral("640x360"));
    capture.feed(6.2);
    // The playlist address stays empty until there is something to play, and the location below is
    // made from it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !review->playlistUrl().isEmpty(); }, 30000));
    const auto location = MediaLocation::liveReview(review->playlistUrl());
    ASSERT_TRUE(location);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Live review"));
    window.resize(640, 360);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new PlayerView(&window);
    layout->addWidget(view);
    Player player;
    view->setPlayer(&player);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto item = PlayerItem::create(*location);
    player.replaceCurrentItem(item);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isReadyForDisplay(); }, 15000));
    EXPECT_TRUE(item->isGrowing());
    // A recording still under way has no known end, so its duration is not a number.
    EXPECT_FALSE(item->duration().isNumeric());

    // It plays: time runs and pictures are painted.
    const std::int64_t paintedBefore = view->framesPainted();
    player.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.currentTime().seconds() > 1.0; }, 10000));
    player.pause();
    // More than ten paints in over a second of play leave room for dropped pictures, yet rule out
    // a still one.
    EXPECT_GT(view->framesPainted(), paintedBefore + 10);

    // It seeks back into what was recorded, while the recording grows on.
    capture.feed(8.2);
    // 1500 / 600 is 2.5 seconds; the zero tolerances ask for exactly that time.
    player.seek(MediaTime(1500, 600), MediaTime::zero(), MediaTime::zero());
    // Readiness must drop at once, otherwise the next wait would be met by the picture from before
    // the seek.
    EXPECT_FALSE(view->isReadyForDisplay());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isReadyForDisplay(); }, 15000));
    EXPECT_NEAR(player.currentTime().seconds(), 2.5, 1e-3);
    ASSERT_TRUE(player.currentFrame());
    // Wider than the check on the player's time, because a picture carries the time of its own
    // frame, which need not fall exactly on 2.5.
    EXPECT_NEAR(player.currentFrame()->time.seconds(), 2.5, 0.02);
    // Gives the window time to paint the new picture before it is grabbed.
    QTest::qWait(50);

    if (!qEnvironmentVariableIsEmpty("ZENTU_SCREENSHOT_DIR")) {
        const QString path = QDir(qEnvironmentVariable("ZENTU_SCREENSHOT_DIR"))
                                 .filePath(QStringLiteral("live-review-player.png"));
        EXPECT_TRUE(window.grab().save(path));
    }

    // The player lets go of the item and the recording of its sink before the review is stopped,
    // so neither still uses it then.
    player.replaceCurrentItem(nullptr);
    recording->setLiveReviewSink(nullptr);
    std::atomic<bool> stopped{false};
    review->stop(true, [&] { stopped = true; });
    // Stopping reports its end through the callback, which writes to a local variable, so the test
    // waits for it before leaving.
    EXPECT_TRUE(QTest::qWaitFor([&] { return stopped.load(); }, 30000));
    RecordingTest::discardAndWait(*recording);
}
