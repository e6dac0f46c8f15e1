// The camera and the microphone of a screen recording, fed by lavfi stand-ins (no machine here has
// a camera or a microphone): what reaches the preview and the sound callback, the fallback to the
// default device, and that a stop queued after a start is never overtaken by it.
#include "Platform/Media/CameraCapture.h"
#include "Platform/Media/MicCapture.h"

#include "support/EventWait.h"

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace Platform::Media;

namespace {

// Runs the camera and microphone classes against simulated devices held in a list that is shared
// through static functions. The guard object here registers its devices when a test begins and
// empties the whole list when it goes out of scope. Tests declare it before their capture objects,
// so those are destroyed while the devices are still listed. Results come back through callbacks,
// so the tests wait for them with a time limit, or wait for the camera to settle, before they look
// at its state.
struct StandIns {
    StandIns() {
        SimulatedCaptureDevices::add({CaptureDevice::Kind::camera, "stand-in:camera-a", "Stand-in Camera A"},
                                     "testsrc2=size=640x360:rate=30");
        SimulatedCaptureDevices::add({CaptureDevice::Kind::camera, "stand-in:camera-b", "Stand-in Camera B"},
                                     "testsrc=size=320x240:rate=15");
        // 960 samples at 48000 per second make blocks of 20 ms, which the microphone test relies
        // on for its block size and spacing.
        SimulatedCaptureDevices::add({CaptureDevice::Kind::microphone, "stand-in:mic", "Stand-in Microphone"},
                                     "sine=frequency=440:sample_rate=48000:samples_per_frame=960,"
                                     "aformat=sample_fmts=s16:channel_layouts=stereo");
    }
    ~StandIns() { SimulatedCaptureDevices::removeAll(); }
};

// Only the id is compared; the kind of device follows from the list the caller passes.
bool isStandIn(const std::vector<CaptureDevice>& devices, const QString& id) {
    return std::any_of(devices.begin(), devices.end(),
                       [&](const CaptureDevice& d) { return d.uniqueID == id; });
}

} // namespace

TEST(CameraCapture, FeedsItsPreviewAndFallsBackToTheDefaultCamera) {
    StandIns standIns;
    const std::vector<CaptureDevice> cameras = CameraCapture::availableDevices();
    ASSERT_TRUE(isStandIn(cameras, "stand-in:camera-a"));
    struct Case {
        std::optional<QString> wanted;
        QString expected;
    };
    // Without a camera of its own, the machine's default is the first one listed.
    const QString fallback = cameras.front().uniqueID;
    // The three cases are a listed camera, an id that is not listed and no wish at all; the last
    // two must end at the same default.
    for (const Case& c :
         {Case{QString("stand-in:camera-b"), "stand-in:camera-b"},
          Case{QString("/dev/v4l/by-id/gone-camera"), fallback}, Case{std::nullopt, fallback}}) {
        SCOPED_TRACE(c.wanted.value_or("none").toStdString());
        CameraCapture camera;
        int changes = 0;
        camera.previewLayer()->onImageChanged = [&] { ++changes; };
        // Empty until the callback has run, which keeps "no answer yet" apart from "did not
        // start".
        std::optional<bool> running;
        camera.start(c.wanted, [&](bool value) { running = value; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return running.has_value(); }, 10000));
        if (!c.expected.startsWith("stand-in"))
            continue; // a real camera of this machine: nothing more to check here
        EXPECT_TRUE(*running);
        EXPECT_EQ(camera.currentDeviceID(), c.expected);
        // Three changes, not one, show that pictures keep coming after the first.
        ASSERT_TRUE(QTest::qWaitFor([&] { return changes >= 3; }, 10000)) << "the preview follows the camera";
        const QImage image = camera.previewLayer()->image();
        // The limit holds for the longer side, whichever that is.
        EXPECT_LE(std::max(image.width(), image.height()), CameraPreview::kMaxSide);
        camera.stop();
    }
}

TEST(CameraCapture, AStopRightAfterAStartLeavesItStoppedAndASwitchChangesTheCamera) {
    StandIns standIns;
    {
        CameraCapture camera;
        camera.start(QString("stand-in:camera-a"), [](bool) {});
        camera.stop();
        // Both requests have been dealt with once this returns. Without it the checks below could
        // look at the camera before the queued start had its chance to run.
        camera.waitUntilSettled();
        EXPECT_TRUE(camera.currentDeviceID().isEmpty());
        // Counted only now, because a picture delivered before the stop took effect is allowed.
        const std::int64_t frames = camera.previewLayer()->frameCount();
        // At 30 pictures per second a camera still running would add about nine in this time.
        QTest::qWait(300);
        EXPECT_EQ(camera.previewLayer()->frameCount(), frames) << "no picture after the stop";
    }
    CameraCapture camera;
    camera.start(QString("stand-in:camera-a"), [](bool) {});
    // Requested without waiting for the first camera, so the switch has to hold even when it
    // follows directly on a start.
    camera.switchDevice(QString("stand-in:camera-b"));
    camera.waitUntilSettled();
    EXPECT_EQ(camera.currentDeviceID(), "stand-in:camera-b");
    camera.switchDevice(std::nullopt); // the default camera
    camera.waitUntilSettled();
    EXPECT_EQ(camera.currentDeviceID(), CameraCapture::availableDevices().front().uniqueID);
}

TEST(MicCapture, DeliversTimedSoundFromTheChosenOrTheDefaultInput) {
    StandIns standIns;
    EXPECT_TRUE(isStandIn(AudioDeviceEnumerator::inputDevices(), "stand-in:mic"));
    for (const std::optional<QString>& wanted :
         {std::optional<QString>("stand-in:mic"), std::optional<QString>()}) {
        MicCapture mic;
        // Guards the blocks, since the sound callback may run on another thread than the test.
        std::mutex mutex;
        std::vector<SampleBuffer> blocks;
        mic.onSample = [&](const SampleBuffer& sample) {
            std::lock_guard lock(mutex);
            blocks.push_back(sample);
        };
        const bool started = mic.start(wanted);
        if (!wanted && !started)
            continue;
        ASSERT_TRUE(started);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // The lock is held for one look at a time, so the callback can go on adding blocks
                // between the polls.
                std::lock_guard lock(mutex);
                return blocks.size() >= 10;
            },
            10000));
        // Stopped before the lock is taken: were the lock held here, a stop that waits for a
        // running callback could wait for ever.
        mic.stop();
        std::lock_guard lock(mutex);
        if (!wanted)
            continue; // the machine's own default microphone: its format is its own
        const auto& format = blocks.front().audioFormat();
        ASSERT_TRUE(format.has_value());
        EXPECT_EQ(format->sampleRate, 48000);
        EXPECT_EQ(format->channelsPerFrame, 2u);
        EXPECT_EQ(blocks.front().numSamples(), 960);
        // 960 / 48000 is 0.02 s. So narrow a tolerance fits times that follow the sample count,
        // not the moments at which blocks happen to arrive.
        for (std::size_t i = 1; i < blocks.size(); ++i)
            EXPECT_NEAR((blocks[i].presentationTime() - blocks[i - 1].presentationTime()).seconds(), 0.02,
                        1e-6);
    }
}

TEST(SimulatedCaptureDevices, TheEnvironmentOnlySwitchesTheFixedStandInsOn) {
    // Only the exact value "1" counts; a source description must not be taken as a device to add.
    // "1" has to stay last, because the delivery checks after the loop use the devices this round
    // leaves behind.
    for (const char* value : {"", "0", "testsrc=size=64x64", "1"}) {
        SCOPED_TRACE(value);
        // Devices from the round before would otherwise be counted in this one.
        SimulatedCaptureDevices::removeAll();
        qputenv("ZENTU_CAPTURE_STAND_INS", value);
        SimulatedCaptureDevices::addStandInsFromEnvironment();
        SimulatedCaptureDevices::addStandInsFromEnvironment(); // a second call adds nothing
        const bool on = QByteArray(value) == "1";
        const auto cameras = SimulatedCaptureDevices::list(CaptureDevice::Kind::camera);
        const auto microphones = SimulatedCaptureDevices::list(CaptureDevice::Kind::microphone);
        EXPECT_EQ(cameras.size(), on ? 1u : 0u);
        EXPECT_EQ(microphones.size(), on ? 1u : 0u);
        if (on) {
            EXPECT_EQ(cameras[0].uniqueID, "stand-in:camera");
            EXPECT_EQ(microphones[0].uniqueID, "stand-in:microphone");
        }
    }
    // The stand-ins deliver: a picture to the camera's preview and sound to the microphone.
    CameraCapture camera;
    // Atomic because the callbacks may count on other threads while the test reads.
    std::atomic<int> pictures{0};
    camera.previewLayer()->onImageChanged = [&] { ++pictures; };
    std::optional<bool> cameraRunning;
    camera.start(QString("stand-in:camera"), [&](bool running) { cameraRunning = running; });
    MicCapture mic;
    std::atomic<int> blocks{0};
    mic.onSample = [&](const SampleBuffer&) { ++blocks; };
    EXPECT_TRUE(mic.start(QString("stand-in:microphone")));
    // The camera says it runs on the main thread, which a busy machine may reach after its first picture.
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] { return pictures.load() > 0 && blocks.load() > 0 && cameraRunning.has_value(); }, 10000));
    EXPECT_EQ(cameraRunning, std::optional<bool>(true));
    camera.stop();
    mic.stop();
    // The environment belongs to the whole process, so a value left set could reach tests that run
    // later.
    qunsetenv("ZENTU_CAPTURE_STAND_INS");
    SimulatedCaptureDevices::removeAll();
}
