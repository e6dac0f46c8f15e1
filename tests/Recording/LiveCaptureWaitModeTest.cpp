// The wait for a source that went away while a game was recorded, as its log tells it: a camera is
// looked for in the device list, a network camera or a stream only by connecting to it again.

#include "LiveCaptureTestSupport.h"
#include "Platform/Log.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace LiveCaptureTest;

// Each poll of the wait says what it knows: a camera listed again is back and reattached; a network
// source is only tried again, and is said to be back once it has answered. A network source is
// never said to get a USB reset, and the wait is announced once however many polls it takes.
TEST(LiveCaptureWaitMode, EachPollSaysWhatItKnowsOfTheSource) {
    enum class Kind { camera, networkCamera, stream };
    struct Case {
        const char* name;
        Kind kind;
        bool answers;
        QStringList said;
        QStringList neverSaid;
    };
    const QString rtsp = QStringLiteral("rtsp://camera.invalid/live");
    const QString hls = QStringLiteral("https://cam.example/live.m3u8");
    const Case cases[] = {
        {"a camera listed again", Kind::camera, true, {"Box is back — reattaching"}, {"USB reset", "trying"}},
        {"a camera still unlisted", Kind::camera, false, {}, {"is back", "trying", "USB reset"}},
        {"a network camera still away",
         Kind::networkCamera,
         false,
         {rtsp + " is still away — trying again"},
         {"is back", "USB reset"}},
        {"a network camera that answers",
         Kind::networkCamera,
         true,
         {rtsp + " is still away — trying again", rtsp + " is back — reattaching"},
         {"USB reset"}},
        {"a stream still away",
         Kind::stream,
         false,
         {hls + " is still away — trying again"},
         {"is back", "USB reset"}},
        {"a stream that answers",
         Kind::stream,
         true,
         {hls + " is still away — trying again", hls + " is back — reattaching"},
         {"USB reset"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir folder;
        Harness harness;
        LiveCapture::Options options = harness.options();
        options.waitPollSeconds = 0.02;
        options.cameraWarmupSeconds = 0; // the first pictures are recorded
        bool away = false;
        int tries = 0; // network starts, or looks at the camera list
        const auto networkStart = [&](LiveCapture::SourceReady ready) {
            ++tries;
            LiveCapture::StartedSource started;
            if (!away)
                started.source = std::make_unique<FakeSource>(320, 240, harness.stops);
            ready(std::move(started));
        };
        options.makeRTSPSource = [&](const QUrl&, const std::optional<RTSPCredentials>&, double,
                                     LiveCapture::SourceReady ready) { networkStart(std::move(ready)); };
        options.makeStreamSource = [&](const QUrl&, double, const LiveCapture::HeldFootage&,
                                       LiveCapture::SourceReady ready) { networkStart(std::move(ready)); };
        options.listCameras = [&] {
            ++tries;
            return away ? std::vector<CaptureDevice>{} : harness.cameras;
        };
        QStringList lines;
        Platform::Log::setSink([&](Platform::Log::Level, const QString& line) { lines << line; });
        LiveCapture capture(options);
        harness.watch(capture);
        const CaptureDestination destination{folder.path(), QStringLiteral("Game")};
        if (c.kind == Kind::camera) {
            ASSERT_TRUE(startAndWait(capture, destination));
        } else {
            std::optional<bool> started;
            capture.startStream(QUrl(c.kind == Kind::stream ? hls : rtsp), std::nullopt, destination,
                                [&](bool ok) { started = ok; });
            ASSERT_TRUE(QTest::qWaitFor([&] { return started.has_value(); }, 5000));
            ASSERT_TRUE(*started);
        }
        pushPictures(capture, 5);
        ASSERT_TRUE(QTest::qWaitFor([&] { return capture.liveEdgeSeconds() > 0; }, 10000))
            << lines.join(u'\n').toStdString();

        // The source goes: the camera leaves the list (a stall verdict sends the capture to the
        // wait), the network source stops answering (its lost connection starts a reconnect that
        // finds nobody, and the wait follows).
        away = true;
        if (c.kind == Kind::camera) {
            harness.clock.set(1020.0);
            capture.checkFrameStall();
        } else {
            capture.capture()->onRuntimeError(QStringLiteral("The connection was lost."));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return capture.isAwaitingDevice(); }, 5000));
        const int before = tries;
        ASSERT_TRUE(QTest::qWaitFor([&] { return tries >= before + 4; }, 5000)) << tries;
        if (c.answers) {
            away = false;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return capture.capture() && !capture.isRecovering() && !capture.isAwaitingDevice(); },
                5000));
        }
        EXPECT_TRUE(capture.isCapturing());
        capture.discard();
        // The writer's queue is done with the file before the capture goes.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !capture.isFinalizing(); }, 20000));
        Platform::Log::setSink({});

        const QString all = lines.join(u'\n');
        for (const QString& line : c.said)
            EXPECT_TRUE(all.contains(line)) << line.toStdString() << "\n" << all.toStdString();
        for (const QString& words : c.neverSaid)
            EXPECT_FALSE(all.contains(words)) << words.toStdString() << "\n" << all.toStdString();
        EXPECT_EQ(lines.filter(QStringLiteral("to come back — recording black meanwhile")).size(), 1)
            << all.toStdString();
    }
}
