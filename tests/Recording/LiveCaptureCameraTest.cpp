// The camera source of a live capture with stand-in devices: a camera that fails while it runs is
// told at once and the capture's recovery starts without waiting for its watchdog, and the camera's
// microphone is played live unless muted, never when it is built into the computer.
#include "Platform/Log.h"
#include "Platform/Media/CaptureDeviceInput.h"
#include "Recording/LiveCapture.h"
#include "Recording/LiveCaptureSession.h"
#include "RecordingTestSupport.h"
#include "support/TempDir.h"

#include <QTest>

#include <gtest/gtest.h>

using Platform::Media::CaptureDevice;
namespace SimulatedCaptureDevices = Platform::Media::SimulatedCaptureDevices;

namespace {

void addCamera(const QString& id, const QString& graph) {
    SimulatedCaptureDevices::add({CaptureDevice::Kind::camera, id, id}, graph);
}

} // namespace

// A camera that stops delivering (unplugged: its reads fail; a stand-in: its picture runs out) is
// reported by its session as soon as reading ends, and the capture escalates at once: the clock of
// the watchdog never moves here, so no stall verdict can have started the rebuild.
TEST(LiveCaptureCamera, ACameraThatFailsWhileRunningIsRebuiltAtOnce) {
    addCamera(QStringLiteral("test:ending-camera"),
              QStringLiteral("testsrc2=size=320x240:rate=30:duration=2"));
    TestSupport::TempDir folder;
    QStringList lines;
    Platform::Log::setSink([&](Platform::Log::Level, const QString& line) { lines << line; });
    RecordingTest::FakeClock clock;
    LiveCapture::Options options;
    options.clock = clock.function();
    options.inhibitSleep = [](const QString&) { return std::make_shared<int>(1); };
    options.liveReview = false;
    options.cameraWarmupSeconds = 0;
    options.rebuildWarmupSeconds = 0;
    options.recoverySettleSeconds = 0;
    options.resetUSBDevice = [](const QString&, const QString&, bool) { return false; };
    LiveCapture capture(options);
    QStringList errors;
    capture.presentError = [&](const QString& message) { errors << message; };
    std::optional<bool> started;
    capture.start(QStringLiteral("test:ending-camera"), std::nullopt, LiveCaptureQuality::p720f30,
                  CaptureDestination{folder.path(), QStringLiteral("Game")}, [&](bool ok) { started = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.has_value(); }, 20000));
    ASSERT_TRUE(*started) << errors.join(QStringLiteral(" | ")).toStdString();

    ASSERT_TRUE(QTest::qWaitFor([&] { return capture.recoveryStage() >= 1; }, 10000))
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(
        lines.filter(QStringLiteral("runtime error: The camera stopped delivering pictures.")).isEmpty())
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(lines.filter(QStringLiteral("recovery stage 1: session rebuild")).isEmpty());
    EXPECT_TRUE(lines.filter(QStringLiteral("watchdog:")).isEmpty()) << "no stall verdict was needed";
    EXPECT_TRUE(capture.isCapturing());
    Platform::Log::setSink(nullptr);
    capture.discard();
    SimulatedCaptureDevices::removeAll();
}

// The microphone is monitored live: silent while the capture's monitor is muted (as it starts),
// heard once unmuted; a microphone of the computer's own sound card stays silent whatever the user
// chooses, since the speakers would feed back into it.
TEST(LiveCaptureCamera, TheCamerasMicrophoneIsMonitoredLiveUnlessMutedOrBuiltIn) {
    addCamera(QStringLiteral("test:monitored-camera"), QStringLiteral("testsrc2=size=320x240:rate=30"));
    SimulatedCaptureDevices::add(
        {CaptureDevice::Kind::microphone, QStringLiteral("test:monitored-mic"), QStringLiteral("Mic")},
        QStringLiteral("sine=frequency=440:sample_rate=48000:samples_per_frame=1024"));
    LiveCaptureSession session;
    LiveCaptureSession::StartRequest request;
    request.videoDeviceID = QStringLiteral("test:monitored-camera");
    request.audioDeviceUID = QStringLiteral("test:monitored-mic");
    std::optional<bool> started;
    session.start(request, [&](bool ok) { started = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.has_value(); }, 20000));
    ASSERT_TRUE(*started) << session.failureText().toStdString();
    ASSERT_TRUE(session.recordsAudio());
    ASSERT_TRUE(session.monitorsAudio());
    EXPECT_TRUE(session.isMonitorSilent()) << "a capture starts with its monitor muted";

    session.setLiveAudioMuted(false);
    EXPECT_FALSE(session.isMonitorSilent());
    const double heard = session.monitoredSeconds();
    EXPECT_TRUE(QTest::qWaitFor([&] { return session.monitoredSeconds() > heard + 0.5; }, 10000))
        << "the microphone's sound reaches the monitor";
    session.setLiveAudioMuted(true);
    EXPECT_TRUE(session.isMonitorSilent());
    session.stop();
    EXPECT_FALSE(session.monitorsAudio());
    SimulatedCaptureDevices::removeAll();

    struct Case {
        const char* id;
        bool builtIn;
    };
    const Case cases[] = {
        {"alsa_input.pci-0000_00_1f.3.analog-stereo", true},
        {"alsa_input.platform-snd_aloop.0.analog-stereo", true},
        {"alsa_input.usb-Elgato_Cam_Link_4K-03.analog-stereo", false},
        {"bluez_input.00_11_22_33_44_55.0", false},
        {"test:monitored-mic", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LiveCaptureSession::isBuiltInMicrophone(QString::fromLatin1(c.id)), c.builtIn) << c.id;
}
