// The values a live capture is chosen by: qualities a camera offers, a typed stream address and its
// login, the last address kept in the settings, the companion microphone and the USB device of a
// camera.

#include "Platform/UserDefaults.h"
#include "Recording/LiveCaptureQuality.h"
#include "Recording/LiveCaptureSession.h"
#include "Recording/LiveSourceChoice.h"
#include "Recording/RecordingSettings.h"
#include "Recording/USBDeviceReset.h"

#include <gtest/gtest.h>

using Platform::Media::CaptureDevice;
using Platform::Media::CaptureFormat;

TEST(LiveSourceValues, QualitiesFollowTheCamerasSizesAndRates) {
    using Q = LiveCaptureQuality;
    struct Case {
        const char* what;
        std::vector<CaptureFormat> formats;
        std::vector<Q> offered;
    };
    const std::vector<Case> cases = {
        {"a stand-in says nothing: the 30 fps qualities", {}, {Q::p720f30, Q::p1080f30}},
        {"720p at 30 only", {{"YUYV", 1280, 720, 30}}, {Q::p720f30}},
        {"1080p at 50 is no 60",
         {{"MJPG", 1920, 1080, 50}, {"MJPG", 1280, 720, 60}},
         {Q::p720f30, Q::p720f60, Q::p1080f30}},
        {"one 4K format at 60 is enough for all",
         {{"MJPG", 3840, 2160, 60}},
         {Q::p720f30, Q::p720f60, Q::p1080f30, Q::p1080f60}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LiveCaptureQualities::supported(c.formats), c.offered) << c.what;
    EXPECT_EQ(LiveCaptureQualities::fromRaw(QStringLiteral("1080p60")), Q::p1080f60);
    EXPECT_EQ(LiveCaptureQualities::fromRaw(QStringLiteral("1080P60")), std::nullopt);
    EXPECT_EQ(LiveCaptureQualities::bytesPerHour(Q::p1080f60), 2'700'000'000);
}

TEST(LiveSourceValues, ALoginTypedIntoAnAddressMovesToItsFields) {
    struct Case {
        QString text, user, password;
        QString url;
        std::optional<RTSPCredentials> login;
    };
    const Case cases[] = {
        {"rtsp://coach:s3cret@cam.local:554/live", "", "", "rtsp://cam.local:554/live",
         RTSPCredentials{"coach", "s3cret"}},
        {"rtsp://coach:s3cret@cam.local/live", "typed", "", "rtsp://cam.local/live",
         RTSPCredentials{"typed", "s3cret"}},
        {"https://example.com/live/index.m3u8", "", "", "https://example.com/live/index.m3u8", std::nullopt},
        {"not an address", "", "", "", std::nullopt},
    };
    for (const Case& c : cases) {
        const StreamAddress parsed = StreamAddress::parse(c.text, c.user, c.password);
        EXPECT_EQ(parsed.url.toString(), c.url) << c.text.toStdString();
        EXPECT_EQ(parsed.credentials, c.login) << c.text.toStdString();
        EXPECT_FALSE(parsed.url.toString().contains(QStringLiteral("s3cret")));
    }
}

TEST(LiveSourceValues, TheLastStreamAddressIsKeptWithoutItsLogin) {
    const QString key = QStringLiteral("ZentuLastStreamURL");
    RecordingSettings::setLastSavedFeedURLString(QStringLiteral("rtsp://coach:s3cret@cam.local/live"));
    EXPECT_EQ(Platform::UserDefaults::standard().string(key), QStringLiteral("rtsp://cam.local/live"));
    RecordingSettings::setLastSavedFeedURLString(QStringLiteral("https://example.com/a.m3u8"));
    EXPECT_EQ(Platform::UserDefaults::standard().string(key), QStringLiteral("https://example.com/a.m3u8"));
    RecordingSettings::setLastSavedFeedURLString(std::nullopt);
    EXPECT_FALSE(Platform::UserDefaults::standard().contains(key));
}

TEST(LiveSourceValues, TheCompanionMicrophoneAndTheCameraToOpen) {
    const std::vector<CaptureDevice> inputs = {
        {CaptureDevice::Kind::microphone, "mic-a", "USB Audio Device"},
        {CaptureDevice::Kind::microphone, "mic-b", "Elgato Cam Link 4K Audio"},
        {CaptureDevice::Kind::microphone, "mic-c", "cam link 4k"},
    };
    EXPECT_EQ(LiveCaptureSession::suggestedAudioUID("Cam Link 4K", inputs), QStringLiteral("mic-c"));
    EXPECT_EQ(LiveCaptureSession::suggestedAudioUID("Elgato HD60", inputs), QStringLiteral("mic-b"));
    EXPECT_EQ(LiveCaptureSession::suggestedAudioUID("HD Webcam", inputs), std::nullopt); // "hd" is too short

    const std::vector<CaptureDevice> cameras = {{CaptureDevice::Kind::camera, "/dev/v4l/by-id/a", "Box"},
                                                {CaptureDevice::Kind::camera, "/dev/v4l/by-id/b", "Cam"}};
    EXPECT_EQ(
        LiveCaptureSession::resolveVideoDevice(cameras, QString("gone"), QString("Cam"), true)->uniqueID,
        QStringLiteral("/dev/v4l/by-id/b"));
    EXPECT_EQ(LiveCaptureSession::resolveVideoDevice(cameras, QString("gone"), std::nullopt, false)->uniqueID,
              QStringLiteral("/dev/v4l/by-id/a"));
    EXPECT_FALSE(LiveCaptureSession::resolveVideoDevice(cameras, QString("gone"), std::nullopt, true));
}

TEST(LiveSourceValues, TheUSBDeviceOfACameraIsFoundByNameOrSerial) {
    const std::vector<USBDeviceReset::USBDevice> bus = {
        {"USB Receiver", "", 1, 2},
        {"Cam Link 4K", "0005AB12", 1, 5},
        {"Capture Device", "", 2, 3},
    };
    EXPECT_EQ(USBDeviceReset::matchingDevice("Elgato Cam Link 4K: Cam Link 4K", bus, false)->device, 5);
    EXPECT_FALSE(USBDeviceReset::matchingDevice("Camera 0005ab12", bus, false));
    EXPECT_EQ(USBDeviceReset::matchingDevice("Camera 0005ab12", bus, true)->device, 5);
    EXPECT_FALSE(USBDeviceReset::matchingDevice("", bus, true));
}
