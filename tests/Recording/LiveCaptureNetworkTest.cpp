// The coordinator's own network-camera source against a real RTSP server: started, recorded into a
// readable movie, and a wrong password refused with the camera's text.
#include "Recording/LiveCapture.h"
#include "RecordingTestSupport.h"
#include "support/RTSPTestServer.h"
#include "support/TempDir.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

LiveCapture::Options networkOptions() {
    LiveCapture::Options options;
    options.inhibitSleep = [](const QString&) { return std::make_shared<int>(1); };
    options.liveReview = false;
    return options;
}

std::optional<bool> startStreamAndWait(LiveCapture& capture, const QUrl& url,
                                       const std::optional<RTSPCredentials>& login,
                                       const TestSupport::TempDir& folder) {
    std::optional<bool> started;
    capture.startStream(url, login, CaptureDestination{folder.path(), QStringLiteral("Camera")},
                        [&](bool ok) { started = ok; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return started.has_value(); }, 40000));
    return started;
}

} // namespace

TEST(LiveCaptureNetwork, ANetworkCameraIsRecordedThroughItsOwnSession) {
    RTSPTestServer server;
    QString why;
    if (!server.start({QStringLiteral("--audio"), QStringLiteral("aac")}, &why))
        GTEST_SKIP() << why.toStdString();
    TestSupport::TempDir folder;
    LiveCapture capture(networkOptions());
    QStringList errors;
    capture.presentError = [&](const QString& message) { errors << message; };
    std::optional<QString> saved;
    capture.onFinalized = [&](const QString& path) { saved = path; };

    const std::optional<bool> started = startStreamAndWait(capture, QUrl(server.url()), std::nullopt, folder);
    ASSERT_TRUE(started.value_or(false)) << errors.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(capture.capture()->outputWidth(), 320);
    EXPECT_EQ(capture.capture()->displayLayer().surface != nullptr, true) << "its preview is pushed frames";
    ASSERT_TRUE(QTest::qWaitFor([&] { return capture.liveEdgeSeconds() > 1.5; }, 20000));
    capture.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.has_value() && !capture.isFinalizing(); }, 60000));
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

TEST(LiveCaptureNetwork, AWrongPasswordIsRefusedWithTheCamerasText) {
    RTSPTestServer server;
    QString why;
    if (!server.start({QStringLiteral("--auth"), QStringLiteral("digest"), QStringLiteral("--user"),
                       QStringLiteral("coach"), QStringLiteral("--password"), QStringLiteral("right")},
                      &why))
        GTEST_SKIP() << why.toStdString();
    TestSupport::TempDir folder;
    LiveCapture capture(networkOptions());
    QStringList errors;
    capture.presentError = [&](const QString& message) { errors << message; };

    const std::optional<bool> started =
        startStreamAndWait(capture, QUrl(server.url()),
                           RTSPCredentials{QStringLiteral("coach"), QStringLiteral("wrong")}, folder);
    EXPECT_FALSE(started.value_or(true));
    EXPECT_FALSE(capture.isCapturing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, 5000));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QStringLiteral("username or password was rejected")))
        << errors.first().toStdString();
}
