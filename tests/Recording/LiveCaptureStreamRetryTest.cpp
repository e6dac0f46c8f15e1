// A stream still away after the watchdog's reconnect is tried again from the wait a poll after its
// last try began: a try that waited out a server which took its requests and answered none is
// followed at once, not a poll and a settle later (the server may answer the very next request); one
// refused at once waits for the poll. Only the reconnect that retires the stalled source gives it a
// moment to let go.

#include "LiveCaptureTestSupport.h"
#include "support/TempDir.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <vector>

using namespace LiveCaptureTest;

TEST(LiveCaptureStreamRetry, AStreamIsTriedAgainAPollAfterItsLastTryBegan) {
    struct Row {
        const char* name;
        double tryTakesSeconds; // on the watchdog's clock
        double pollSeconds;
    };
    const Row rows[] = {
        {"a try that waited out a silent server: the next at once", 15.0, 12.0},
        {"a try refused at once: the next a poll later", 0.0, 1.0},
    };
    constexpr double kSettleSeconds = 1.0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestSupport::TempDir folder;
        Harness harness;
        LiveCapture::Options options = harness.options();
        options.waitPollSeconds = row.pollSeconds;
        options.recoverySettleSeconds = kSettleSeconds;
        bool away = false;
        QElapsedTimer elapsed;
        elapsed.start();
        std::vector<double> tries; // seconds, real time, of each try while the stream is away
        options.makeStreamSource = [&](const QUrl&, double, const LiveCapture::HeldFootage&,
                                       LiveCapture::SourceReady ready) {
            LiveCapture::StartedSource started;
            if (away) {
                tries.push_back(elapsed.elapsed() / 1000.0);
                harness.clock.set(harness.clock.now->load() + row.tryTakesSeconds);
            } else {
                started.source = std::make_unique<FakeSource>(320, 240, harness.stops);
            }
            ready(std::move(started));
        };
        LiveCapture capture(options);
        harness.watch(capture);
        std::optional<bool> started;
        capture.startStream(QUrl(QStringLiteral("https://cam.example/live.m3u8")), std::nullopt,
                            CaptureDestination{folder.path(), QStringLiteral("Game")},
                            [&](bool ok) { started = ok; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return started.has_value(); }, 5000));
        ASSERT_TRUE(*started);
        pushPictures(capture, 5);
        ASSERT_TRUE(QTest::qWaitFor([&] { return capture.liveEdgeSeconds() > 0; }, 10000));

        away = true;
        const double lostAt = elapsed.elapsed() / 1000.0;
        capture.capture()->onRuntimeError(QStringLiteral("The connection was lost."));
        // Well within the first row's poll: its tries follow each other at once, or not in time.
        ASSERT_TRUE(QTest::qWaitFor([&] { return tries.size() >= 3; }, 10000)) << tries.size();
        EXPECT_GE(tries[0] - lostAt, 0.9 * kSettleSeconds) << "the stalled source was given no moment";
        if (row.tryTakesSeconds < row.pollSeconds) {
            for (std::size_t i = 1; i < tries.size(); ++i)
                EXPECT_GE(tries[i] - tries[i - 1], 0.9 * row.pollSeconds) << "try " << i;
        }
        EXPECT_TRUE(capture.isCapturing());
        capture.discard();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !capture.isFinalizing(); }, 20000));
    }
}
