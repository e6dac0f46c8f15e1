// The coordinator's own network-camera source against a real RTSP server: started, recorded into a
// readable movie, a wrong password refused with the camera's text, and a camera that hangs for a spell
// taken up again after it.
#include "Recording/LiveCapture.h"
#include "RecordingTestSupport.h"
#include "support/LogLines.h"
#include "support/RTSPTestServer.h"
#include "support/TempDir.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

namespace {

LiveCapture::Options networkOptions() {
    LiveCapture::Options options;
    options.inhibitSleep = [](const QString&) { return std::make_shared<int>(1); };
    options.liveReview = false;
    return options;
}

// Runs the event loop until the start has answered. After 40 seconds without an answer it records
// a failure and returns an empty optional, so callers choose a `value_or` default that makes a
// missing answer fail their own check too.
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
    // A machine that cannot run the server skips the test with the server's reason instead of
    // failing it.
    if (!server.start({QStringLiteral("--audio"), QStringLiteral("aac")}, &why))
        GTEST_SKIP() << why.toStdString();
    // Declared before the capture, so it is destroyed after it: the folder outlives the capture
    // that writes into it.
    TestSupport::TempDir folder;
    LiveCapture capture(networkOptions());
    QStringList errors;
    capture.presentError = [&](const QString& message) { errors << message; };
    std::optional<QString> saved;
    capture.onFinalized = [&](const QString& path) { saved = path; };

    const std::optional<bool> started = startStreamAndWait(capture, QUrl(server.url()), std::nullopt, folder);
    // Stops the test here on a failed start, since the lines below dereference the capture's
    // source.
    ASSERT_TRUE(started.value_or(false)) << errors.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(capture.capture()->outputWidth(), 320);
    EXPECT_EQ(capture.capture()->displayLayer().surface != nullptr, true) << "its preview is pushed frames";
    // Half a second more than the duration asked of the saved movie below, so that a little lost
    // at either end does not fail the test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return capture.liveEdgeSeconds() > 1.5; }, 20000));
    capture.stop();
    // The path and the end of finalising are both awaited, whichever comes first; `saved` is
    // dereferenced right after.
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.has_value() && !capture.isFinalizing(); }, 60000));
    const QJsonObject probe =
        RecordingTest::ffprobe({QStringLiteral("-show_entries"), QStringLiteral("format=duration"), *saved});
    // ffprobe writes the duration as a JSON string, hence text first and then a number. A missing
    // field or an unreadable movie ends up as 0.0 and fails the comparison.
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

    // The user name matches the server's, so only the password can cause the refusal.
    const std::optional<bool> started =
        startStreamAndWait(capture, QUrl(server.url()),
                           RTSPCredentials{QStringLiteral("coach"), QStringLiteral("wrong")}, folder);
    // An empty answer counts as true here, so a start that timed out is not taken for a refusal.
    EXPECT_FALSE(started.value_or(true));
    EXPECT_FALSE(capture.isCapturing());
    // The message may arrive after the start's answer, so the event loop gets time to deliver it.
    // Exactly one is expected: a refusal must not be told twice.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, 5000));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QStringLiteral("username or password was rejected")))
        << errors.first().toStdString();
}

// A camera that, for a spell, passes nothing on and accepts new connections without ever answering
// them, then answers again: the watchdog's reconnects in the spell give up, and close their
// connections, and one after it takes the camera up again, with no restart; the capture records on.
TEST(LiveCaptureNetwork, ACameraThatHangsForASpellIsTakenUpAgainAfterIt) {
    // One constant sets the server's spell, the deadline computed from it and the waits, which
    // have to agree.
    constexpr int kSpellSeconds = 30;
    TestSupport::TempDir folder;
    // Only a path so far. The server is told to watch it, and the test creates the file once the
    // recording is running.
    const QString spell = folder.path() + QStringLiteral("/spell");
    RTSPTestServer server;
    QString why;
    if (!server.start({QStringLiteral("--audio"), QStringLiteral("aac"), QStringLiteral("--hang"),
                       QString::number(kSpellSeconds), QStringLiteral("--hang-file"), spell},
                      &why))
        GTEST_SKIP() << why.toStdString();
    // Set up before the capture so that it collects its lines from the start.
    TestSupport::LogLines log;
    LiveCapture capture(networkOptions());
    QStringList errors;
    capture.presentError = [&](const QString& message) { errors << message; };
    std::optional<QString> saved;
    capture.onFinalized = [&](const QString& path) { saved = path; };
    const std::optional<bool> started = startStreamAndWait(capture, QUrl(server.url()), std::nullopt, folder);
    ASSERT_TRUE(started.value_or(false)) << errors.join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return capture.liveEdgeSeconds() > 1.5; }, 20000));

    // Opening for writing creates the empty file, which begins the spell; the temporary QFile
    // closes it again at once.
    QFile(spell).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.errors().contains(QStringLiteral("SPELL")); }, 20000));
    // Taken after the server has reported the spell, so this moment falls slightly after its real
    // end, not before it. The steady clock is unaffected by changes to the system time.
    const auto answersAt = std::chrono::steady_clock::now() + std::chrono::seconds(kSpellSeconds);
    // The watchdog reconnects within the spell, to a camera that does not answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.all().contains(QStringLiteral("stream reconnect to")); },
                                kSpellSeconds * 1000))
        << log.all().toStdString();
    // Waiting out the whole spell lets the next check cover all of it; the event loop keeps
    // turning, so the watchdog goes on trying meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::chrono::steady_clock::now() > answersAt; },
                                kSpellSeconds * 1000 + 30000));
    EXPECT_FALSE(log.all().contains(QStringLiteral("frames flowing again"))) << "taken up in the spell\n"
                                                                             << log.all().toStdString();
    // The allowance is long because the camera is taken up only by a try made after the spell, and
    // an earlier one may first have to give up.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return log.all().contains(QStringLiteral("frames flowing again")); }, 90000))
        << "the camera is not taken up again\n"
        << log.all().toStdString();
    EXPECT_TRUE(capture.isCapturing());
    // None of the connections the camera left unanswered is held by the capture any longer.
    const auto held = [&] {
        // The server's output accumulates, so the last HELD line is the current count. With "HELD
        // 2" starting at 10 and its line break at 16, the number starts at 15 and is 16 - 10 - 5 =
        // 1 character long. No such line counts as 0.
        const QString told = server.errors();
        const qsizetype at = told.lastIndexOf(QStringLiteral("HELD "));
        return at < 0 ? 0 : told.mid(at + 5, told.indexOf(u'\n', at) - at - 5).toInt();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return held() == 0; }, 60000)) << held() << " connections still held\n"
                                                                     << server.errors().toStdString();
    // Measured after the camera is back, so the three seconds of growth must come from new
    // recording and not from what was there before.
    const double edge = capture.liveEdgeSeconds();
    EXPECT_TRUE(QTest::qWaitFor([&] { return capture.liveEdgeSeconds() > edge + 3.0; }, 30000))
        << "the recording grows again";
    capture.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.has_value() && !capture.isFinalizing(); }, 60000));
    // The spell was recovered from without presenting any error to the user.
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QStringLiteral(" | ")).toStdString();
}
