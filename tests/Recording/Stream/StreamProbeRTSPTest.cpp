// The stream probe's RTSP check against a real RTSP server (GStreamer's, on 127.0.0.1): what a
// started session tells, the frame rate read afterwards, logins, an absent camera and a check
// abandoned while it starts.
#include "Recording/Stream/StreamProbe.h"

#include "support/EventWait.h"
#include "support/RTSPTestServer.h"

#include <QCoreApplication>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <future>

namespace RTSPProbeTest {

// Runs the blocking check off the main thread while the main thread serves the session; `during`
// runs once on the main thread right after the check began.
std::variant<StreamProbeResult, StreamError> runServingMain(StreamProbe& probe, const QUrl& url,
                                                            const std::optional<RTSPCredentials>& login = {},
                                                            const std::function<void()>& during = {}) {
    auto running = std::async(std::launch::async, [&] { return probe.run(url, login); });
    if (during)
        during();
    while (running.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        QCoreApplication::processEvents();
    return running.get();
}

} // namespace RTSPProbeTest

using namespace RTSPProbeTest;

#define START_RTSP_OR_SKIP(server, ...)                                                                      \
    do {                                                                                                     \
        QString why;                                                                                         \
        if (!(server).start(QStringList{__VA_ARGS__}, &why, 30000))                                          \
            GTEST_SKIP() << why.toStdString();                                                               \
    } while (false)

TEST(StreamProbeRTSP, ChecksACameraAndReadsItsFrameRateAfterwards) {
    RTSPTestServer server;
    START_RTSP_OR_SKIP(server, "--width", "320", "--height", "240", "--fps", "25", "--audio", "aac");
    StreamProbe probe;
    std::optional<double> rate;
    probe.onFrameRate = [&](double fps) { rate = fps; };
    const auto outcome = runServingMain(probe, QUrl(server.url()));
    ASSERT_TRUE(std::holds_alternative<StreamProbeResult>(outcome))
        << StreamFailureCopy::diagnosis(std::get<StreamError>(outcome)).toStdString();
    const auto& result = std::get<StreamProbeResult>(outcome);
    EXPECT_EQ(result.summaryLine(), QString::fromUtf8("H.264 · 320 × 240 · with audio"));
    EXPECT_FALSE(result.frameRate) << "the rate comes later, through onFrameRate";
    ASSERT_TRUE(TestSupport::waitUntil([&] { return rate.has_value(); }, 5000))
        << "no frame rate within the readings";
    EXPECT_NEAR(*rate, 25.0, 0.5);

    // Without sound, and a second check on the same probe.
    server.stop();
    START_RTSP_OR_SKIP(server, "--audio", "none");
    const auto silent = runServingMain(probe, QUrl(server.url()));
    ASSERT_TRUE(std::holds_alternative<StreamProbeResult>(silent));
    EXPECT_EQ(std::get<StreamProbeResult>(silent).summaryLine(),
              QString::fromUtf8("H.264 · 320 × 240 · no audio"));
}

TEST(StreamProbeRTSP, FailuresAreTheClientsOwnAndAnAbandonedCheckIsSuperseded) {
    RTSPTestServer server;
    START_RTSP_OR_SKIP(server, "--auth", "digest", "--user", "coach", "--password", "pitch");
    StreamProbe probe;
    struct Case {
        const char* name;
        std::optional<RTSPCredentials> login;
        std::optional<RTSPFailure::Kind> failure; // none: the check succeeds
    };
    const std::vector<Case> cases = {
        {"no login", std::nullopt, RTSPFailure::Kind::AuthenticationRequired},
        {"wrong password", RTSPCredentials{"coach", "bench"}, RTSPFailure::Kind::Unauthorized},
        {"right login", RTSPCredentials{"coach", "pitch"}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto outcome = runServingMain(probe, QUrl(server.url()), c.login);
        if (!c.failure) {
            EXPECT_TRUE(std::holds_alternative<StreamProbeResult>(outcome)) << c.name;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<StreamError>(outcome)) << c.name;
        const auto& error = std::get<StreamError>(outcome);
        EXPECT_EQ(error.kind, StreamError::Kind::Rtsp) << c.name;
        EXPECT_EQ(error.rtsp.kind, *c.failure) << c.name << ": " << error.rtsp.description().toStdString();
    }

    // Nobody listens on the port: unreachable, at once.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    const auto absent = runServingMain(probe, QUrl(QStringLiteral("rtsp://127.0.0.1:%1/live").arg(port)));
    ASSERT_TRUE(std::holds_alternative<StreamError>(absent));
    EXPECT_EQ(std::get<StreamError>(absent).rtsp.kind, RTSPFailure::Kind::Unreachable);

    // A camera that takes the connection and never answers, abandoned while the check starts: a
    // cancellation at once, not after the 15 s limit, and the next check runs normally.
    QTcpServer mute;
    ASSERT_TRUE(mute.listen(QHostAddress::LocalHost));
    const auto began = std::chrono::steady_clock::now();
    const auto abandoned = runServingMain(
        probe, QUrl(QStringLiteral("rtsp://127.0.0.1:%1/live").arg(mute.serverPort())), {}, [&] {
            TestSupport::spin(300);
            probe.cancel();
        });
    ASSERT_TRUE(std::holds_alternative<StreamError>(abandoned));
    EXPECT_EQ(std::get<StreamError>(abandoned).kind, StreamError::Kind::Cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(8));
    EXPECT_TRUE(std::holds_alternative<StreamProbeResult>(
        runServingMain(probe, QUrl(server.url()), RTSPCredentials{"coach", "pitch"})));
}
