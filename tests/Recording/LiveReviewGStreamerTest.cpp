// The live review played by another real client: GStreamer's playbin reads the growing playlist from
// the loopback server while the capture still runs, and decodes its pictures and its sound.
#include "LiveReviewTestSupport.h"

#include "Recording/LiveReviewServer.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

constexpr int kGStreamerBindingsMissing = 77;

QString gstreamerPlayScript() {
    // From the test support folder's absolute path: __FILE__ may be relative to the compiler's folder.
    return QStringLiteral(ZENTU_TEST_SUPPORT_FOLDER "/../Recording/play_hls_with_gstreamer.py");
}

} // namespace

TEST(LiveReviewGStreamer, PlaybinPrerollsAndDecodesTheGrowingPlaylist) {
    if (!QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable())
        GTEST_SKIP() << "no /usr/bin/python3 for GStreamer's Python bindings";
    TestSupport::TempDir home;
    RecordingTest::FakeClock clock;
    RecordingWriter::Options options;
    options.hostClock = clock.function();
    auto recording = RecordingWriter::create(home.filePath(QStringLiteral("live.mov")), 320, 240, true,
                                             RecordingWriter::Profile::liveCapture, 1'000'000, 30, options);
    ASSERT_TRUE(recording);
    LiveHLSWriter::Options reviewOptions;
    reviewOptions.root = home.filePath(QStringLiteral("live-review"));
    reviewOptions.averageBitRate = 400'000;
    auto review = LiveHLSWriter::create(320, 240, true, reviewOptions);
    ASSERT_TRUE(review);
    recording->setLiveReviewSink(review);
    LiveReviewTest::Capture capture(*recording, *review, clock);
    capture.feed(6.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !review->playlistUrl().isEmpty(); }, 30000));
    ASSERT_GE(review->counters().segmentCount, 5);

    // The capture still runs: the playlist has no end, and GStreamer takes it as a live stream.
    TestSupport::ChildProcess player;
    ASSERT_TRUE(player.start(QStringLiteral("/usr/bin/python3"),
                             {gstreamerPlayScript(), review->playlistUrl().toString(), QStringLiteral("30"),
                              QStringLiteral("30")}))
        << player.errorString().toStdString();
    // The server answers on its own thread; this one only waits.
    EXPECT_TRUE(player.waitForFinished(60000));
    const QByteArray output = player.readAllStandardOutput();
    if (player.exitCode() == kGStreamerBindingsMissing)
        GTEST_SKIP() << output.trimmed().toStdString();
    SCOPED_TRACE(output.toStdString() + player.readAllStandardError().toStdString());
    const QJsonObject played = QJsonDocument::fromJson(output.trimmed().split('\n').last()).object();
    EXPECT_EQ(player.exitCode(), 0);
    EXPECT_TRUE(played.value(QStringLiteral("prerolled")).toBool());
    EXPECT_TRUE(played.value(QStringLiteral("error")).isNull());
    EXPECT_GE(played.value(QStringLiteral("videoFrames")).toInt(), 30);
    EXPECT_GT(played.value(QStringLiteral("audioBuffers")).toInt(), 0);
    EXPECT_EQ(played.value(QStringLiteral("videoFormat")).toString(), QStringLiteral("video/x-raw"));
    EXPECT_EQ(played.value(QStringLiteral("width")).toInt(), 320);
    EXPECT_EQ(played.value(QStringLiteral("height")).toInt(), 240);

    recording->setLiveReviewSink(nullptr);
    const QString folder = review->sessionDirectory();
    std::atomic<bool> stopped{false};
    review->stop(true, [&] { stopped = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return stopped.load(); }, 30000));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(RecordingTest::finalizeAndWait(*recording).has_value());
}
