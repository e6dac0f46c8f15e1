// The live capture from its start to the saved movie: a real stand-in camera into a real movie,
// the refusals of a start, the disk guard on the written volume, the finalize watchdog and the
// capture generations, the stall ladder driven with a fake clock and fake sources, and the cure of a
// distorted picture after a rebuild.

#include "Recording/LiveCapture.h"
#include "DistortionTestPictures.h"
#include "LiveCaptureTestSupport.h"
#include "Platform/Log.h"
#include "Platform/Media/CaptureDeviceInput.h"
#include "Platform/Media/PreviewSurface.h"
#include "Platform/StandardPaths.h"
#include "Recording/LiveHLSWriter.h"
#include "Recording/RecordingWriter.h"
#include "RecordingTestSupport.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

using Platform::Media::CaptureDevice;
namespace SimulatedCaptureDevices = Platform::Media::SimulatedCaptureDevices;

using namespace LiveCaptureTest;

TEST(LiveCapture, TheStandInCameraIsRecordedIntoAReadableMovieNamedAfterTheProject) {
    TestSupport::TempDir folder;
    SimulatedCaptureDevices::add(
        {CaptureDevice::Kind::camera, QStringLiteral("test:live-camera"), QStringLiteral("Test Camera")},
        QStringLiteral("testsrc2=size=320x240:rate=30"));
    LiveCapture::Options options;
    options.inhibitSleep = [](const QString&) { return std::make_shared<int>(1); };
    options.cameraWarmupSeconds = 0.2;
    options.liveReview = false;
    LiveCapture capture(options);
    QStringList errors;
    capture.presentError = [&](const QString& message) { errors << message; };
    std::optional<QString> saved;
    capture.onFinalized = [&](const QString& path) { saved = path; };
    int ended = 0;
    capture.onCaptureEnded = [&] { ++ended; };

    std::optional<bool> started;
    capture.start(QStringLiteral("test:live-camera"), std::nullopt, LiveCaptureQuality::p720f30,
                  CaptureDestination{folder.path(), QStringLiteral("Final")}, [&](bool ok) { started = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.has_value(); }, 20000));
    ASSERT_TRUE(*started) << errors.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(capture.isCapturing());
    EXPECT_TRUE(capture.holdsSleepInhibitor());
    EXPECT_EQ(capture.activeOutputPath(), folder.filePath(QStringLiteral("Final.mov")));
    EXPECT_EQ(capture.capture()->outputWidth(), 320);

    // The live edge grows while the camera delivers.
    ASSERT_TRUE(QTest::qWaitFor([&] { return capture.liveEdgeSeconds() > 1.5; }, 20000));
    capture.stop();
    EXPECT_FALSE(capture.isCapturing());
    EXPECT_TRUE(capture.isFinalizing());
    EXPECT_FALSE(capture.holdsSleepInhibitor());
    EXPECT_EQ(ended, 1);
    capture.stop(); // a second stop does nothing
    EXPECT_EQ(ended, 1);

    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.has_value() && !capture.isFinalizing(); }, 60000));
    EXPECT_EQ(*saved, folder.filePath(QStringLiteral("Final.mov")));
    const QJsonObject probe =
        RecordingTest::ffprobe({QStringLiteral("-show_entries"), QStringLiteral("format=duration"), *saved});
    EXPECT_GT(probe.value(QStringLiteral("format"))
                  .toObject()
                  .value(QStringLiteral("duration"))
                  .toString()
                  .toDouble(),
              1.0);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QStringLiteral(" | ")).toStdString();
}

TEST(LiveCapture, AStartNeedsMoreThanTwoGigabytesOnTheDestinationsVolume) {
    struct Case {
        std::optional<qint64> free;
        bool starts;
    };
    const Case cases[] = {{2'000'000'000, true}, {1'999'999'999, false}, {std::nullopt, true}};
    for (const Case& c : cases) {
        TestSupport::TempDir folder;
        Harness harness;
        harness.freeBytes = c.free;
        LiveCapture capture(harness.options());
        harness.watch(capture);
        const bool started = startAndWait(capture, CaptureDestination{folder.path(), QStringLiteral("Game")});
        EXPECT_EQ(started, c.starts) << (c.free ? *c.free : -1);
        EXPECT_EQ(harness.freeSpaceAskedFor.value(0), folder.path());
        QTest::qWait(10);
        if (!c.starts) {
            ASSERT_EQ(harness.errors.size(), 1);
            EXPECT_EQ(
                harness.errors[0],
                QStringLiteral("Not enough free disk space to record (less than 2 GB available).\n\nA game "
                               "recording at this quality needs roughly 1.1 GB per hour. Free up space and "
                               "try again."));
            EXPECT_TRUE(harness.cameraRequests.empty());
        }
        capture.discard();
    }

    // A stream started without a project folder goes to the Movies folder: its disk is the one measured.
    Harness harness;
    harness.freeBytes = 1'999'999'999;
    LiveCapture capture(harness.options());
    harness.watch(capture);
    std::optional<bool> started;
    capture.startStream(QUrl(QStringLiteral("https://example.invalid/live.m3u8")), std::nullopt, std::nullopt,
                        [&](bool ok) { started = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.has_value() && !harness.errors.isEmpty(); }, 5000));
    EXPECT_FALSE(*started);
    EXPECT_EQ(harness.freeSpaceAskedFor.value(0), Platform::StandardPaths::movies());
    EXPECT_EQ(harness.errors.value(0),
              QStringLiteral("Not enough free disk space to record (less than 2 GB available).\n\nA stream "
                             "recording needs roughly 1–2 GB per hour. Free up space and try again."));
}

TEST(LiveCapture, RefusedAndFailedStartsLeaveNoCaptureAndSayWhy) {
    TestSupport::TempDir folder;
    Harness harness;
    harness.cameraStarts = false;
    LiveCapture capture(harness.options());
    harness.watch(capture);
    EXPECT_FALSE(startAndWait(capture, CaptureDestination{folder.path(), QStringLiteral("Game")}));
    QTest::qWait(10);
    ASSERT_EQ(harness.errors.size(), 1);
    EXPECT_TRUE(harness.errors[0].startsWith(QStringLiteral("Could not start the camera.")));
    EXPECT_TRUE(harness.errors[0].contains(QStringLiteral("in use by another application")));
    EXPECT_FALSE(capture.isCapturing());
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("Game.mov"))));

    // A start while another is under way is refused silently.
    harness.cameraStarts = true;
    LiveCapture::Options slow = harness.options();
    LiveCapture::SourceReady pending;
    slow.makeCameraSource = [&](const LiveCaptureSession::StartRequest&, LiveCapture::SourceReady ready) {
        pending = ready;
    };
    LiveCapture second(slow);
    harness.watch(second);
    second.start(std::nullopt, std::nullopt, LiveCaptureQuality::p720f30, std::nullopt, [](bool) {});
    std::optional<bool> refused;
    second.start(std::nullopt, std::nullopt, LiveCaptureQuality::p720f30, std::nullopt,
                 [&](bool started) { refused = started; });
    EXPECT_EQ(refused, false);
    EXPECT_EQ(harness.errors.size(), 1);
}

TEST(LiveCapture, TheDiskGuardWatchesTheWrittenVolumeAndStopsBelowThreeHundredMegabytes) {
    TestSupport::TempDir folder;
    Harness harness;
    LiveCapture capture(harness.options());
    harness.watch(capture);
    ASSERT_TRUE(startAndWait(capture, CaptureDestination{folder.path(), QStringLiteral("Game")}));
    const QString written = *capture.activeOutputPath();

    harness.freeBytes = 300'000'000;
    capture.checkDiskSpaceMidGame();
    EXPECT_TRUE(capture.isCapturing());
    EXPECT_EQ(harness.freeSpaceAskedFor.last(), written);

    harness.freeBytes = 299'999'999;
    capture.checkDiskSpaceMidGame();
    EXPECT_FALSE(capture.isCapturing());
    const qsizetype asked = harness.freeSpaceAskedFor.size();
    capture.checkDiskSpaceMidGame(); // after the end: nothing
    EXPECT_EQ(harness.freeSpaceAskedFor.size(), asked);
}

TEST(LiveCapture, TheFinalizeWatchdogKeepsAReadableFileAndALateReportTouchesNothing) {
    TestSupport::TempDir folder;
    Harness harness;
    LiveCapture::Options options = harness.options();
    options.finalizeWatchdogSeconds = 0.0; // fires before the writer can report
    QStringList checkedReadable;
    options.checkReadableMovie = [&](const QString& path, std::function<void(bool)> answer) {
        checkedReadable << path;
        answer(true);
    };
    LiveCapture capture(options);
    harness.watch(capture);
    QStringList finalized;
    capture.onFinalized = [&](const QString& path) { finalized << path; };
    ASSERT_TRUE(startAndWait(capture, CaptureDestination{folder.path(), QStringLiteral("Game")}));
    const QString file = *capture.activeOutputPath();
    const int first = capture.generation();
    capture.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !capture.isFinalizing(); }, 20000));
    EXPECT_EQ(checkedReadable, QStringList{file});
    EXPECT_EQ(finalized, QStringList{file});

    // The next capture runs while the first writer's own report arrives: it is not touched.
    ASSERT_TRUE(startAndWait(capture, CaptureDestination{folder.path(), QStringLiteral("Game")}));
    EXPECT_GT(capture.generation(), first);
    QTest::qWait(1500);
    EXPECT_TRUE(capture.isCapturing());
    EXPECT_FALSE(capture.isFinalizing());
    EXPECT_EQ(finalized, QStringList{file});
    capture.discard();
    // The writer's queue is done with the file before the capture goes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !capture.isFinalizing(); }, 20000));
}

TEST(LiveCapture, TheStallLadderByStageAndSourceKind) {
    using StallEscalation::Action;
    using StallEscalation::SourceKind;
    struct Case {
        SourceKind kind;
        bool present;
        int stage;
        double edge;
        Action action;
    };
    const Case cases[] = {
        {SourceKind::device, true, 0, 5, Action::rebuild},
        {SourceKind::device, true, 1, 5, Action::usbResetRebuild},
        {SourceKind::device, true, 2, 5, Action::waitForDevice},
        {SourceKind::device, true, 2, 0, Action::giveUp},
        {SourceKind::device, false, 0, 5, Action::waitForDevice},
        {SourceKind::device, false, 0, 0, Action::giveUp},
        {SourceKind::stream, true, 0, 0, Action::reconnect},
        {SourceKind::stream, true, 1, 0, Action::reconnect},
        {SourceKind::stream, true, 2, 5, Action::waitForDevice},
        {SourceKind::stream, true, 3, 0, Action::giveUp},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StallEscalation::decide(c.kind, c.present, c.stage, c.edge), c.action)
            << int(c.kind) << " present " << c.present << " stage " << c.stage << " edge " << c.edge << " → "
            << StallEscalation::actionName(StallEscalation::decide(c.kind, c.present, c.stage, c.edge));
    }
}

TEST(LiveCapture, AStalledCameraIsRebuiltStrictlyThenGivenUpWhenNothingWasRecorded) {
    TestSupport::TempDir folder;
    Harness harness;
    LiveCapture capture(harness.options());
    harness.watch(capture);
    ASSERT_TRUE(startAndWait(capture, CaptureDestination{folder.path(), QStringLiteral("Game")}));
    ASSERT_EQ(harness.cameraRequests.size(), 1u);

    // Quiet ticks under twelve seconds are no stall.
    harness.clock.set(1010.0);
    capture.checkFrameStall();
    EXPECT_EQ(capture.recoveryStage(), 0);

    // The third quiet tick: the camera is rebuilt, strictly on the same device.
    harness.clock.set(1015.0);
    capture.checkFrameStall();
    EXPECT_EQ(capture.recoveryStage(), 1);
    EXPECT_EQ(*harness.stops, 1);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return harness.cameraRequests.size() == 2 && !capture.isRecovering(); }, 5000));
    EXPECT_TRUE(harness.cameraRequests[1].strictVideoDevice);
    EXPECT_EQ(harness.cameraRequests[1].videoDeviceID, QStringLiteral("cam-1"));
    EXPECT_TRUE(capture.capture() != nullptr);

    // The camera vanishes with nothing recorded: the capture is given up and discarded.
    harness.cameras.clear();
    harness.clock.set(1030.0);
    capture.checkFrameStall();
    EXPECT_FALSE(capture.isCapturing());
    QTest::qWait(10);
    ASSERT_FALSE(harness.errors.isEmpty());
    EXPECT_TRUE(harness.errors.last().startsWith(QStringLiteral("The video source never delivered a frame")));

    // A paused capture never counts as stalled.
    LiveCapture paused(harness.options());
    harness.cameras = {{CaptureDevice::Kind::camera, QStringLiteral("cam-1"), QStringLiteral("Box")}};
    ASSERT_TRUE(startAndWait(paused, CaptureDestination{folder.path(), QStringLiteral("Other")}));
    paused.togglePause();
    harness.clock.set(1100.0);
    paused.checkFrameStall();
    EXPECT_EQ(paused.recoveryStage(), 0);
    paused.discard();
}

TEST(LiveCapture, ADistortedPictureAfterACameraRebuildIsCuredByRebuildThenUSBResetThenAdvice) {
    TestSupport::TempDir folder;
    Harness harness;
    LiveCapture::Options options = harness.options();
    options.distortionCheckDelays = {0.3, 0.4, 0.5};
    options.cameraWarmupSeconds = 0;
    options.rebuildWarmupSeconds = 0;
    options.cureBlackFillDelaySeconds = 0;
    std::vector<std::tuple<QString, QString, bool>> resets;
    options.resetUSBDevice = [&](const QString& id, const QString& name, bool matchSerialToken) {
        resets.emplace_back(id, name, matchSerialToken);
        return true;
    };
    LiveCapture capture(options);
    harness.watch(capture);
    // The camera sends striped pictures in a decoder's pixel format, which the watch must convert.
    const auto sendStripes = [&] {
        ASSERT_NE(capture.capture(), nullptr);
        capture.capture()->onVideoSample(Platform::Media::SampleBuffer::video(
            DistortionTest::stripedPicture(320, 240, AV_PIX_FMT_YUV420P), Platform::Media::HostClock::now(),
            Platform::MediaTime(1, 30)));
    };
    ASSERT_TRUE(startAndWait(capture, CaptureDestination{folder.path(), QStringLiteral("Game")}));

    // A first start is never watched.
    sendStripes();
    QTest::qWait(700);
    EXPECT_EQ(harness.cameraRequests.size(), 1u);
    EXPECT_EQ(capture.distortionWatch().generation(), 0);

    // A stall rebuilds the camera, which arms the watch; three striped checks: cure 1, a plain rebuild.
    harness.clock.set(1015.0);
    capture.checkFrameStall();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return harness.cameraRequests.size() == 2 && !capture.isRecovering(); }, 5000));
    sendStripes();
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.cameraRequests.size() == 3; }, 5000));
    EXPECT_EQ(capture.distortionWatch().cureStage(), 1);
    EXPECT_TRUE(harness.cameraRequests[2].strictVideoDevice);
    EXPECT_TRUE(resets.empty());

    // Still striped after the rebuild: cure 2 re-enumerates the USB device, matched by serial token.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !capture.isRecovering() && capture.capture(); }, 5000));
    sendStripes();
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.cameraRequests.size() == 4; }, 5000));
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_EQ(resets[0], std::make_tuple(QStringLiteral("cam-1"), QStringLiteral("Box"), true));

    // Still striped: the replug advice, and the recording keeps running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !capture.isRecovering() && capture.capture(); }, 5000));
    sendStripes();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !harness.errors.isEmpty(); }, 5000));
    EXPECT_EQ(harness.errors.last(), PictureDistortionWatch::replugAdvice());
    EXPECT_EQ(harness.cameraRequests.size(), 4u);
    EXPECT_TRUE(capture.isCapturing());

    // A stop ends the watch: nothing of it reaches the next capture.
    capture.discard();
    EXPECT_FALSE(capture.distortionWatch().frameSlot()->isArmed());
}

TEST(LiveCapture, AReconnectedStreamIsNeverWatchedForDistortion) {
    TestSupport::TempDir folder;
    Harness harness;
    LiveCapture::Options options = harness.options();
    int streamStarts = 0;
    options.makeStreamSource = harness.streamSources({}, &streamStarts);
    options.distortionCheckDelays = {0.0, 0.0, 0.0};
    LiveCapture capture(options);
    harness.watch(capture);
    const std::optional<bool> started =
        startStreamAndWait(capture, QUrl(QStringLiteral("https://example.invalid/live.m3u8")), folder.path());
    ASSERT_TRUE(started.has_value());
    ASSERT_TRUE(*started);

    harness.clock.set(1015.0);
    capture.checkFrameStall();
    ASSERT_TRUE(QTest::qWaitFor([&] { return streamStarts == 2 && !capture.isRecovering(); }, 5000));
    ASSERT_NE(capture.capture(), nullptr);
    EXPECT_EQ(capture.distortionWatch().generation(), 0);
    EXPECT_FALSE(capture.distortionWatch().frameSlot()->isArmed());
    capture.discard();
}

// The view never holds a source's picture beyond the source's life: a source that stalls has its
// picture withdrawn at once (no frozen picture under the LIVE badge), and every source is withdrawn
// before it is stopped and dropped, whether recovery replaces it, the capture ends or goes away.
TEST(LiveCapture, ASourcesPictureIsWithdrawnBeforeTheSourceGoes) {
    struct Case {
        const char* name;
        bool stream;
        std::function<void(LiveCapture&, Harness&)> act;
        QStringList events; // after the start
    };
    const auto stall = [](LiveCapture& capture, Harness& harness) {
        harness.clock.set(1015.0);
        capture.checkFrameStall();
        ASSERT_TRUE(QTest::qWaitFor([&] { return capture.capture() && !capture.isRecovering(); }, 5000));
    };
    const Case cases[] = {
        {"a stalled camera rebuilt", false, stall, {"withdrawn", "stop", "replaced"}},
        {"a stalled stream reconnected", true, stall, {"withdrawn", "stop", "replaced"}},
        {"a capture stopped",
         false,
         [](LiveCapture& capture, Harness&) { capture.stop(); },
         {"withdrawn", "stop"}},
        {"a capture discarded",
         true,
         [](LiveCapture& capture, Harness&) { capture.discard(); },
         {"withdrawn", "stop"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir folder;
        Harness harness;
        LiveCapture::Options options = harness.options();
        options.makeStreamSource = [&](const QUrl&, double, const LiveCapture::HeldFootage&,
                                       LiveCapture::SourceReady ready) {
            LiveCapture::StartedSource started;
            started.source = std::make_unique<FakeSource>(320, 240, harness.stops, harness.events);
            ready(std::move(started));
        };
        LiveCapture capture(options);
        harness.watch(capture);
        if (c.stream) {
            const std::optional<bool> started = startStreamAndWait(
                capture, QUrl(QStringLiteral("https://example.invalid/live.m3u8")), folder.path());
            ASSERT_TRUE(started.has_value());
        } else {
            ASSERT_TRUE(startAndWait(capture, CaptureDestination{folder.path(), QStringLiteral("Game")}));
        }
        ASSERT_TRUE(harness.events->isEmpty());
        c.act(capture, harness);
        EXPECT_EQ(*harness.events, c.events);
        capture.discard();
    }

    // A capture that goes away with its source withdraws the picture first.
    TestSupport::TempDir folder;
    Harness harness;
    {
        LiveCapture capture(harness.options());
        harness.watch(capture);
        ASSERT_TRUE(startAndWait(capture, CaptureDestination{folder.path(), QStringLiteral("Game")}));
    }
    EXPECT_EQ(harness.events->mid(0, 2), QStringList({"withdrawn", "stop"}));
}

// After a USB re-enumeration the rebuild waits for the camera to be listed again, looking once a
// poll interval up to ten times; a camera that never comes back is logged, and the strict rebuild
// is tried anyway.
TEST(LiveCapture, AfterAUSBResetTheRebuildWaitsForTheCameraToBeListedAgain) {
    struct Case {
        const char* name;
        int listedAgainAtCheck; // 0: never
        int checksMade;
        bool loggedMissing;
    };
    const Case cases[] = {
        {"back at the third check", 3, 3, false},
        {"never back", 0, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir folder;
        Harness harness;
        LiveCapture::Options options = harness.options();
        options.usbReappearPollSeconds = 0.01;
        int checksSinceReset = -1; // counting from the reset on
        options.resetUSBDevice = [&](const QString&, const QString&, bool) {
            checksSinceReset = 0;
            return true;
        };
        options.listCameras = [&] {
            if (checksSinceReset < 0)
                return harness.cameras;
            ++checksSinceReset;
            return checksSinceReset == c.listedAgainAtCheck ? harness.cameras : std::vector<CaptureDevice>{};
        };
        QStringList lines;
        Platform::Log::setSink([&](Platform::Log::Level, const QString& line) { lines << line; });
        LiveCapture capture(options);
        harness.watch(capture);
        ASSERT_TRUE(startAndWait(capture, CaptureDestination{folder.path(), QStringLiteral("Game")}));

        // The first stall rebuilds the camera; the second re-enumerates it.
        harness.clock.set(1015.0);
        capture.checkFrameStall();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return harness.cameraRequests.size() == 2 && !capture.isRecovering(); }, 5000));
        harness.clock.set(1030.0);
        capture.checkFrameStall();
        EXPECT_EQ(checksSinceReset, 0) << "the camera is looked for only after a poll interval";
        ASSERT_TRUE(QTest::qWaitFor([&] { return harness.cameraRequests.size() == 3; }, 5000));
        EXPECT_EQ(checksSinceReset, c.checksMade);
        EXPECT_TRUE(harness.cameraRequests[2].strictVideoDevice);
        EXPECT_EQ(lines.filter(QStringLiteral("recovery: device did not reappear within")).size(),
                  c.loggedMissing ? 1 : 0)
            << lines.join(QLatin1Char('\n')).toStdString();
        Platform::Log::setSink(nullptr);
        capture.discard();
    }
}

// The watchdog judges pictures, not bytes: a stream that still receives data holds the stall verdict
// only while that data still makes pictures. A slow link that delivers a few is held; one that
// trickles bytes and has made no picture for thirty seconds is a stall like any other.
TEST(LiveCapture, TheWatchdogJudgesPicturesNotBytes) {
    struct Case {
        const char* name;
        bool picturesKeepComing;
        int stageAfter;
    };
    const Case cases[] = {
        {"a slow link that still makes a few pictures", true, 0},
        {"a trickle of bytes that makes none", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir folder;
        Harness harness;
        LiveCapture::Options options = harness.options();
        options.makeStreamSource =
            harness.streamSources([&harness] { return std::optional<double>(harness.clock.now->load()); });
        LiveCapture capture(options);
        harness.watch(capture);
        const std::optional<bool> started = startStreamAndWait(
            capture, QUrl(QStringLiteral("https://example.invalid/live.m3u8")), folder.path());
        ASSERT_TRUE(started.has_value());
        pushPictures(capture, 3);
        for (const double tick : {1015.0, 1030.0, 1045.0}) {
            if (c.picturesKeepComing)
                pushPictures(capture, 3); // fewer than the ten a tick that count as flowing
            harness.clock.set(tick);
            capture.checkFrameStall();
            if (capture.recoveryStage() > 0)
                break;
        }
        EXPECT_EQ(capture.recoveryStage(), c.stageAfter);
        capture.discard();
    }
}

// A stream that resumes just before a verdict (its source, silent since the tick before, has just
// received a segment, whose pictures it hands on a moment later) is looked at again before the
// watchdog reconnects and writes black over what it brings. A source that still brings no picture
// then is reconnected as any other.
TEST(LiveCapture, AStreamThatResumesJustBeforeTheVerdictIsLookedAtAgainBeforeItIsReconnected) {
    struct Case {
        const char* name;
        bool picturesCome;
        int stageAfter;
    };
    const Case cases[] = {
        {"its pictures come within the look", true, 0},
        {"none come", false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir folder;
        Harness harness;
        LiveCapture::Options options = harness.options();
        auto progress = std::make_shared<std::optional<double>>(1000.0);
        int streamStarts = 0;
        options.makeStreamSource = harness.streamSources([progress] { return *progress; }, &streamStarts);
        LiveCapture capture(options);
        harness.watch(capture);
        const std::optional<bool> started = startStreamAndWait(
            capture, QUrl(QStringLiteral("https://example.invalid/live.m3u8")), folder.path());
        ASSERT_TRUE(started.has_value());
        pushPictures(capture, 3);
        harness.clock.set(1005.0);
        capture.checkFrameStall();
        // The stream pauses: the first verdict reconnects.
        harness.clock.set(1020.0);
        capture.checkFrameStall();
        ASSERT_TRUE(QTest::qWaitFor([&] { return streamStarts == 2 && !capture.isRecovering(); }, 5000));
        ASSERT_EQ(capture.recoveryStage(), 1);
        // The next verdict comes just as the stream resumes: a segment has arrived, its pictures not yet.
        harness.clock.set(1040.0);
        *progress = 1039.6;
        capture.checkFrameStall();
        EXPECT_EQ(capture.recoveryStage(), 1) << "reconnected as the stream resumed";
        if (c.picturesCome)
            pushPictures(capture, 20);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return capture.recoveryStage() != 1 && !capture.isRecovering(); }, 10000));
        EXPECT_EQ(capture.recoveryStage(), c.stageAfter);
        capture.discard();
    }
}

// A source that runs (its preview plays) but hands the recording no picture: once the link badge
// says the capture waits for it, the live badge tells the recording as far behind as its last
// picture, however live the source's own picture is.
TEST(LiveCapture, WhileItWaitsForItsSourceTheRecordingIsBehind) {
    TestSupport::TempDir folder;
    Harness harness;
    LiveCapture::Options options = harness.options();
    options.makeStreamSource = harness.streamSources();
    LiveCapture capture(options);
    harness.watch(capture);
    ASSERT_TRUE(
        startStreamAndWait(capture, QUrl(QStringLiteral("http://127.0.0.1:9/live.m3u8")), folder.path())
            .value_or(false));
    pushPictures(capture, 10);
    EXPECT_LT(capture.pictureDriftSeconds(), 1.0) << "live while the pictures come";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return capture.linkStatus().warningNote().subject == QStringLiteral("WAITING FOR STREAM"); },
        30000));
    EXPECT_GE(capture.pictureDriftSeconds(), 8.0);
    capture.stop();
}

// While its source sends no picture, the capture says so on the link badge: reconnecting, then
// waiting for the stream, with the seconds not recorded; once pictures flow again the badge keeps
// the count of outages and the time not recorded, and the saved capture says how much it lacks:
// the outage, and what a restart of the stream and its link cost before it (told by the source it
// replaced). Each reconnect is handed what that source recorded, so as to record none of it again.
TEST(LiveCapture, TheLinkBadgeSaysTheCaptureWaitsForItsSourceAndWhatItLacks) {
    TestSupport::TempDir folder;
    Harness harness;
    LiveCapture::Options options = harness.options();
    // Long enough that the wait between two reconnects is what the badge is read in.
    options.waitPollSeconds = 0.5;
    int starts = 0;
    bool comesBack = false;
    const auto recordedFirst = std::make_shared<LiveCaptureSource::Held>();
    std::vector<LiveCapture::HeldFootage> handed; // to each start, in turn
    options.makeStreamSource = [&](const QUrl&, double, const LiveCapture::HeldFootage& after,
                                   LiveCapture::SourceReady ready) {
        handed.push_back(after);
        LiveCapture::StartedSource started;
        if (++starts == 1 || comesBack) {
            auto source = std::make_unique<FakeSource>(320, 240, harness.stops);
            if (starts == 1) {
                source->restartsSeen = {1, 2.0};
                source->unfetchedSeen.tooSlow = {3, 6.0};
                source->heldSegments = recordedFirst;
            }
            started.source = std::move(source);
        }
        ready(std::move(started));
    };
    LiveCapture capture(options);
    harness.watch(capture);
    const std::optional<bool> started =
        startStreamAndWait(capture, QUrl(QStringLiteral("http://127.0.0.1:9/live.m3u8")), folder.path());
    ASSERT_TRUE(started.has_value());
    pushPictures(capture, 10);
    harness.clock.set(1005.0);
    capture.checkFrameStall(); // the pictures flow
    EXPECT_TRUE(capture.linkStatus().isQuiet());

    // The stream stalls: the watchdog's verdict reconnects; the reconnect finds nothing.
    harness.clock.set(1020.0);
    capture.checkFrameStall();
    EXPECT_EQ(capture.linkStatus().warningNote().subject, QStringLiteral("RECONNECTING"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !capture.isRecovering(); }, 5000));
    QTest::qWait(1600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return capture.isAwaitingDevice(); }, 5000));
    const LinkStatus waiting = capture.linkStatus();
    ASSERT_EQ(waiting.kind(), LinkStatus::Kind::Warning);
    EXPECT_EQ(waiting.warningNote().subject, QStringLiteral("WAITING FOR STREAM"));
    EXPECT_TRUE(waiting.warningNote().detail.endsWith(QStringLiteral("s NOT RECORDED")));
    EXPECT_GE(waiting.warningNote().detail.section(QLatin1Char('s'), 0, 0).toInt(), 1);

    // Back at the next verdict: pictures flow, and the badge tells what the outage cost.
    comesBack = true;
    harness.clock.set(1035.0);
    capture.checkFrameStall();
    ASSERT_TRUE(QTest::qWaitFor([&] { return capture.capture() && !capture.isRecovering(); }, 5000));
    pushPictures(capture, 10);
    const LinkStatus after = capture.linkStatus();
    ASSERT_EQ(after.kind(), LinkStatus::Kind::Note) << after.warningNote().subject.toStdString();
    EXPECT_TRUE(after.text().startsWith(QStringLiteral("1 OUTAGE • "))) << after.text().toStdString();
    EXPECT_TRUE(after.text().endsWith(QStringLiteral("s NOT RECORDED")));

    // Saved, the capture says how much of the game it lacks: information, not an error.
    capture.stop();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !harness.notices.filter(QStringLiteral("Part of the game was not recorded")).isEmpty();
        },
        30000));
    EXPECT_TRUE(harness.notices.last().contains(QStringLiteral("The stream sent no picture once, for ")))
        << harness.notices.last().toStdString();
    EXPECT_TRUE(harness.notices.last().contains(QStringLiteral(
        "a short stretch. The stream was restarted once, and 2 s of the game it sent just before "
        "could not be fetched; the recording leaves it out. The link could not carry the stream: 6 s of "
        "the game it sent (3 segments) did not arrive in time; the recording leaves it out; everything "
        "else was saved.")))
        << harness.notices.last().toStdString();
    ASSERT_GE(handed.size(), 3u);
    EXPECT_EQ(handed.front(), nullptr) << "a new capture records from the live edge";
    for (std::size_t i = 1; i < handed.size(); ++i)
        EXPECT_EQ(handed[i], recordedFirst)
            << "reconnect " << i << " is handed what the first source recorded";
    EXPECT_TRUE(harness.errors.filter(QStringLiteral("not recorded")).isEmpty())
        << harness.errors.join(QStringLiteral(" | ")).toStdString();
}

// A stream that restarted, and whose last segments before it could not be fetched, or whose link
// could not bring some of its segments in time, sent its pictures all along: the saved capture tells
// what each cost, and no outage of the stream.
TEST(LiveCapture, FootageTheStreamOrItsLinkCostIsToldAsSuch) {
    const struct {
        const char* name;
        LiveCaptureSource::Restarts restarts;
        LiveCaptureSource::Unfetched unfetched;
        QString told; // after "Part of the game was not recorded.\n\n"
    } cases[] = {
        {"restarted",
         {2, 4.0},
         {},
         QStringLiteral("The stream was restarted 2 times, and 4 s of the game it sent just before could not "
                        "be fetched; the recording leaves it out; everything else was saved.")},
        {"segments the link could not bring",
         {},
         {{7, 14.0}},
         QStringLiteral("The link could not carry the stream: 14 s of the game it sent (7 segments) did not "
                        "arrive in time; the recording leaves it out; everything else was saved.")},
        {"one segment",
         {},
         {{1, 2.0}},
         QStringLiteral("The link could not carry the stream: 2 s of the game it sent (1 segment) did not "
                        "arrive in time; the recording leaves it out; everything else was saved.")},
        {"less than a second is not told", {}, {{1, 0.5}}, QString()},
        // Each cause is told on its own, the link only for what it could not bring.
        {"segments the server failed, and some that came empty",
         {},
         {{}, {2, 4.0}, {1, 2.0}},
         QStringLiteral("The stream's server failed to send 4 s of the game it listed (2 segments); the "
                        "recording leaves it out. 2 s of the game the stream listed (1 segment) came with "
                        "nothing in it to record; the recording leaves it out; everything else was saved.")},
        {"a slow link beside a server error",
         {},
         {{3, 6.0}, {1, 2.0}, {}},
         QStringLiteral(
             "The link could not carry the stream: 6 s of the game it sent (3 segments) did not "
             "arrive in time; the recording leaves it out. The stream's server failed to send 2 s of "
             "the game it listed (1 segment); the recording leaves it out; everything else was "
             "saved.")},
        {"segments no connection to the server could be made for, beside a server error",
         {},
         {{}, {1, 2.0}, {}, {3, 6.0}},
         QStringLiteral("The stream's server failed to send 2 s of the game it listed (1 segment); the "
                        "recording leaves it out. The stream's server could not be reached: 6 s of the game "
                        "it listed (3 segments) never came; the recording leaves it out; everything else was "
                        "saved.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir folder;
        Harness harness;
        LiveCapture::Options options = harness.options();
        FakeSource* source = nullptr;
        options.makeStreamSource = [&](const QUrl&, double, const LiveCapture::HeldFootage&,
                                       LiveCapture::SourceReady ready) {
            LiveCapture::StartedSource started;
            auto made = std::make_unique<FakeSource>(320, 240, harness.stops);
            source = made.get();
            started.source = std::move(made);
            ready(std::move(started));
        };
        LiveCapture capture(options);
        harness.watch(capture);
        const std::optional<bool> started =
            startStreamAndWait(capture, QUrl(QStringLiteral("http://127.0.0.1:9/live.m3u8")), folder.path());
        ASSERT_TRUE(started.has_value());
        ASSERT_NE(source, nullptr);
        pushPictures(capture, 10);
        source->restartsSeen = c.restarts;
        source->unfetchedSeen = c.unfetched;
        capture.stop();
        ASSERT_TRUE(QTest::qWaitFor([&] { return capture.lastOutputPath().has_value(); }, 30000));
        QTest::qWait(100); // the notice is told from the event loop, once the movie is saved
        const QStringList told = harness.notices.filter(QStringLiteral("Part of the game was not recorded"));
        if (c.told.isEmpty()) {
            EXPECT_TRUE(told.isEmpty()) << told.join(u'|').toStdString();
            continue;
        }
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told.front(), QStringLiteral("Part of the game was not recorded.\n\n") + c.told);
    }
}

// A disk that fills while the game is recorded stops the capture and keeps what was written. A write
// that found no room says that the disk is full and where the recording is; the disk check that
// found too little left says the disk is almost full and the capture saved. Neither blames the
// camera, and the window, when it takes the stop, is told which way it came and tells it alone.
TEST(LiveCapture, ADiskThatFillsIsToldAsAFullDiskAndWhere) {
    enum class Way { writeFails, checkFindsTooLittle };
    const std::pair<const char*, Way> ways[] = {
        {"a write finds no room", Way::writeFails},
        {"the disk check finds too little", Way::checkFindsTooLittle}};
    for (const auto& [name, way] : ways) {
        for (const bool windowTakesTheStop : {false, true}) {
            SCOPED_TRACE(std::string(name) + (windowTakesTheStop ? ", told by the window" : ""));
            TestSupport::TempDir folder;
            Harness harness;
            LiveCapture capture(harness.options());
            harness.watch(capture);
            QStringList failures;
            capture.onRuntimeFailure = [&](const QString& description) { failures << description; };
            QStringList stoppedFor;
            std::optional<LiveCapture::FullDiskStop> stoppedWhy;
            if (windowTakesTheStop)
                capture.onStoppedForFullDisk = [&](const QString& recording, LiveCapture::FullDiskStop why) {
                    stoppedFor << recording;
                    stoppedWhy = why;
                };
            std::optional<QString> saved;
            capture.onFinalized = [&](const QString& path) { saved = path; };
            ASSERT_TRUE(startAndWait(capture, CaptureDestination{folder.path(), QStringLiteral("Game")}));
            const QString path = *capture.activeOutputPath();
            pushPictures(capture, 30);
            if (way == Way::writeFails) {
                TestSupport::FileSizeLimit full(static_cast<std::uint64_t>(QFileInfo(path).size() + 700));
                ASSERT_TRUE(full.active());
                for (int i = 0;
                     i < 300 && capture.writer()->writerStatus() != RecordingWriter::WriterStatus::failed;
                     ++i)
                    pushPictures(capture, 1);
                ASSERT_EQ(capture.writer()->writerStatus(), RecordingWriter::WriterStatus::failed);
                capture.checkFrameStall();
            } else {
                harness.freeBytes = 299'999'999;
                capture.checkDiskSpaceMidGame();
            }
            EXPECT_FALSE(capture.isCapturing());
            ASSERT_TRUE(QTest::qWaitFor([&] { return saved.has_value(); }, 30000));
            EXPECT_EQ(*saved, path) << "what was written is kept";
            QTest::qWait(10);
            if (windowTakesTheStop) {
                EXPECT_EQ(stoppedFor.join(u'|').toStdString(), path.toStdString());
                EXPECT_EQ(stoppedWhy, way == Way::writeFails ? LiveCapture::FullDiskStop::noRoom
                                                             : LiveCapture::FullDiskStop::nearlyFull);
                EXPECT_TRUE(harness.errors.isEmpty()) << harness.errors.join(u'|').toStdString();
            } else if (way == Way::writeFails) {
                ASSERT_EQ(harness.errors.size(), 1) << harness.errors.join(u'|').toStdString();
                EXPECT_EQ(harness.errors.front().toStdString(),
                          LiveCapture::fullDiskText(path, true).toStdString());
                EXPECT_TRUE(harness.errors.front().contains(folder.path()));
            } else {
                EXPECT_EQ(harness.errors, QStringList{QStringLiteral(
                                              "The disk is almost full, so the live capture was stopped "
                                              "and saved.\n\nEverything recorded up to this point is "
                                              "safe. Free up space before starting a new capture.")});
            }
            EXPECT_TRUE(failures.isEmpty()) << "nothing blames the source";
        }
    }
}

// A capture's live-review session folder goes when the capture ends, stopped or discarded: nothing
// of it is left beside the movies for the next launch to sweep. A program that ends right after the
// stop (Stop and Quit: the window and its capture go at once) waits for the folder to go.
TEST(LiveCapture, TheLiveReviewFolderIsRemovedWhenTheCaptureEnds) {
    enum class End { stop, discard, stopAndQuit };
    const std::pair<const char*, End> cases[] = {{"stopped", End::stop},
                                                 {"discarded", End::discard},
                                                 {"stopped as the program quits", End::stopAndQuit}};
    for (const auto& [name, end] : cases) {
        SCOPED_TRACE(name);
        TestSupport::TempDir folder;
        Harness harness;
        LiveCapture::Options options = harness.options();
        options.liveReview = true;
        auto capture = std::make_unique<LiveCapture>(options);
        harness.watch(*capture);
        ASSERT_TRUE(startAndWait(*capture, CaptureDestination{folder.path(), QStringLiteral("Game")}));
        ASSERT_NE(capture->liveReviewWriter(), nullptr);
        const QString session = capture->liveReviewWriter()->sessionDirectory();
        pushPictures(*capture, 20);
        ASSERT_TRUE(QFileInfo(session).isDir());
        if (end == End::discard)
            capture->discard();
        else
            capture->stop();
        if (end == End::stopAndQuit) {
            capture.reset();
            ASSERT_TRUE(LiveHLSWriter::waitForStops(20000));
            EXPECT_FALSE(QFileInfo::exists(session)) << "left for the next launch: " << session.toStdString();
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !capture->isFinalizing(); }, 30000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(session); }, 10000))
            << session.toStdString();
    }
}

TEST(LiveCapture, ANetworkCameraStillAwayIsTriedAgainAtEachPollUntilItIsBack) {
    TestSupport::TempDir folder;
    Harness harness;
    LiveCapture::Options options = harness.options();
    options.waitPollSeconds = 0.05;
    bool away = false;
    int starts = 0;
    options.makeRTSPSource = [&](const QUrl&, const std::optional<RTSPCredentials>&, double,
                                 LiveCapture::SourceReady ready) {
        ++starts;
        LiveCapture::StartedSource started;
        if (!away)
            started.source = std::make_unique<FakeSource>(320, 240, harness.stops);
        ready(std::move(started));
    };
    LiveCapture capture(options);
    harness.watch(capture);
    const std::optional<bool> started =
        startStreamAndWait(capture, QUrl(QStringLiteral("rtsp://camera.invalid/live")), folder.path());
    ASSERT_TRUE(started.has_value());
    ASSERT_TRUE(*started);
    const double first = Platform::Media::HostClock::nowSeconds();
    for (int frame = 0; frame < 15; ++frame)
        capture.capture()->onVideoSample(Platform::Media::SampleBuffer::video(
            DistortionTest::stripedPicture(320, 240, AV_PIX_FMT_YUV420P),
            Platform::MediaTime::fromSeconds(first + frame / 30.0, 90000), Platform::MediaTime(1, 30)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return capture.liveEdgeSeconds() > 0; }, 10000));

    // The camera goes away: the lost connection starts a reconnect, which finds nobody. Without a
    // stall verdict (the clock stands still) it is tried again at each poll of the wait.
    away = true;
    capture.capture()->onRuntimeError(QStringLiteral("The connection to the feed was lost."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return starts >= 5; }, 5000)) << starts << " starts";
    EXPECT_TRUE(capture.isCapturing());

    // Back: the next poll reattaches it, and the tries end.
    away = false;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return capture.capture() && !capture.isRecovering() && !capture.isAwaitingDevice(); }, 5000));
    const int reattachedAfter = starts;
    QTest::qWait(300);
    EXPECT_EQ(starts, reattachedAfter);
    capture.discard();
}

// The recovery line names the stream as every other line does: without a login or a query, where
// some cameras carry a password.
TEST(LiveCapture, TheRecoveryLineHidesTheAddresssQuery) {
    TestSupport::TempDir folder;
    Harness harness;
    LiveCapture::Options options = harness.options();
    options.makeStreamSource = harness.streamSources();
    QStringList lines;
    Platform::Log::setSink([&](Platform::Log::Level, const QString& line) { lines << line; });
    LiveCapture capture(options);
    harness.watch(capture);
    const std::optional<bool> started = startStreamAndWait(
        capture, QUrl(QStringLiteral("https://cam.example/live.m3u8?user=coach&pass=secret")), folder.path());
    ASSERT_TRUE(started.has_value());
    ASSERT_TRUE(*started);
    harness.clock.set(1015.0);
    capture.checkFrameStall();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !capture.isRecovering(); }, 5000));
    capture.discard();
    Platform::Log::setSink({});
    const QString all = lines.join(u'\n');
    EXPECT_TRUE(all.contains("stream reconnect to https://cam.example/live.m3u8")) << all.toStdString();
    EXPECT_FALSE(all.contains("secret")) << all.toStdString();
}
