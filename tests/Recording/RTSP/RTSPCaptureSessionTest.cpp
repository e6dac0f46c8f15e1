// The RTSP capture session against a real RTSP server (GStreamer's, started by the test on
// 127.0.0.1): pictures and sound on the host clock, the preview, logins, and a server that goes away.
#include "Recording/RTSP/RTSPCaptureSession.h"

#include "Platform/Media/PreviewSurface.h"
#include "Platform/Media/SampleBuffer.h"

#include "Recording/RecordingWriter.h"

#include "support/EventWait.h"
#include "support/MovieProbe.h"
#include "support/RTSPTestServer.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>

using Platform::Media::SampleBuffer;

namespace {

using TestSupport::waitUntil;

// Starts `session` and waits for the outcome.
// The session's start limit is the program's 10 s, stretched as far as a busy machine may stretch a
// wait: the test server shares the cores with the session, and the load of the minute before the
// start can be far below the load while it runs.
RTSPCaptureSession::StartResult startAndWait(RTSPCaptureSession& session, const QString& url,
                                             const std::optional<RTSPCredentials>& credentials = std::nullopt,
                                             double timeoutSeconds = TestSupport::stretchedMost(10)) {
    std::optional<RTSPCaptureSession::StartResult> outcome;
    session.startThrowing(QUrl(url), credentials, timeoutSeconds,
                          [&](RTSPCaptureSession::StartResult result) { outcome = result; });
    EXPECT_TRUE(
        waitUntil([&] { return outcome.has_value(); }, static_cast<int>(timeoutSeconds * 2000) + 2000));
    return outcome.value_or(RTSPFailure::of(RTSPFailure::Kind::TimedOut));
}

QString failureText(const RTSPCaptureSession::StartResult& result) {
    const auto* failure = std::get_if<RTSPFailure>(&result);
    return failure ? failure->description() : QStringLiteral("started");
}

// Skips where GStreamer cannot serve here; a server that does not answer in time fails the test.
#define START_SERVER_OR_SKIP(server, ...)                                                                    \
    do {                                                                                                     \
        QString why;                                                                                         \
        if (!(server).start(QStringList{__VA_ARGS__}, &why)) {                                               \
            ASSERT_FALSE((server).timedOut()) << why.toStdString();                                          \
            GTEST_SKIP() << why.toStdString();                                                               \
        }                                                                                                    \
    } while (false)

struct CapturedSamples {
    std::mutex mutex;
    std::vector<SampleBuffer> video;
    std::vector<SampleBuffer> audio;
};

struct AudioCase {
    const char* audio;
    double sampleRate;
};

class RTSPCaptureAudioTest : public ::testing::TestWithParam<AudioCase> {};

TEST_P(RTSPCaptureAudioTest, CapturesHostTimedPicturesAndSoundAndShowsThePreview) {
    RTSPTestServer server;
    START_SERVER_OR_SKIP(server, "--audio", GetParam().audio);
    RTSPCaptureSession session;
    session.setLiveAudioMuted(true);
    CapturedSamples captured;
    session.onVideoSample = [&](const SampleBuffer& sample) {
        std::lock_guard lock(captured.mutex);
        captured.video.push_back(sample);
    };
    session.onAudioSample = [&](const SampleBuffer& sample) {
        std::lock_guard lock(captured.mutex);
        captured.audio.push_back(sample);
    };
    const auto result = startAndWait(session, server.url());
    ASSERT_TRUE(std::holds_alternative<QSize>(result)) << failureText(result).toStdString();
    EXPECT_EQ(std::get<QSize>(result), QSize(320, 240));
    EXPECT_EQ(session.outputWidth(), 320);
    EXPECT_EQ(session.outputHeight(), 240);
    EXPECT_TRUE(session.hasAudio());
    // Past the preview clock's settling, with some three seconds of the sender's pictures, however
    // long a busy machine takes to bring them, and while both still flow: a starved test server can
    // stop sending pictures for seconds and then catch up.
    waitUntil(
        [&] {
            std::lock_guard lock(captured.mutex);
            const auto shown = session.displayLayer().surface;
            const double now = Platform::Media::HostClock::nowSeconds();
            const auto flowing = [now](const std::vector<SampleBuffer>& samples) {
                return !samples.empty() && now - samples.back().presentationTime().seconds() < 1.0;
            };
            return captured.video.size() > 80u && session.presentationClock().isSettled() && shown &&
                   shown->frameCount() > 10 && session.liveSoundBuffersPlayed() > 0 &&
                   flowing(captured.video) && flowing(captured.audio);
        },
        30000);

    const auto preview = session.displayLayer();
    ASSERT_TRUE(preview.surface);
    EXPECT_TRUE(session.presentationClock().isSettled());
    EXPECT_GT(preview.surface->frameCount(), 10) << "the pump shows pictures once the clock settled";
    EXPECT_EQ(preview.surface->pictureSize(), QSize(320, 240));
    EXPECT_GT(session.liveSoundBuffersPlayed(), 0) << "the live sound follows the settled preview delay";
    session.stop();
    // GStreamer stamps no sender clock: the stop says so in the recording log, with the preview's figures.
    QFile log(RecordingWriter::diagnosticLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains("sender clock: NOT MEASURED — this feed does not stamp a sender clock"));
    EXPECT_TRUE(text.contains("[Zentu.RTSP] live preview: framesDropped=0 "));
    EXPECT_TRUE(text.contains("[Zentu.RTSP] audio decoded frames="));

    std::lock_guard lock(captured.mutex);
    ASSERT_GT(captured.video.size(), 80u);
    std::vector<double> steps;
    for (std::size_t i = 1; i < captured.video.size(); ++i) {
        const double step = captured.video[i].presentationTime().seconds() -
                            captured.video[i - 1].presentationTime().seconds();
        EXPECT_GT(step, 0.0) << "presentation times increase strictly";
        steps.push_back(step);
    }
    std::sort(steps.begin(), steps.end());
    EXPECT_NEAR(steps[steps.size() / 2], 1.0 / 30, 0.002) << "the sender's 30 pictures a second";
    const SampleBuffer& lastPicture = captured.video.back();
    EXPECT_EQ(lastPicture.duration(), Platform::MediaTime(1, 30));
    const double now = Platform::Media::HostClock::nowSeconds();
    EXPECT_NEAR(lastPicture.presentationTime().seconds(), now, 2.0) << "pictures are on the host clock";
    for (const std::int64_t interval : session.rtpIntervals())
        EXPECT_NEAR(static_cast<double>(interval), 3000, 300);

    ASSERT_GT(captured.audio.size(), 10u);
    const SampleBuffer& sound = captured.audio.back();
    ASSERT_TRUE(sound.audioFormat());
    EXPECT_EQ(sound.audioFormat()->sampleRate, GetParam().sampleRate);
    EXPECT_EQ(sound.audioFormat()->channelsPerFrame, 2u);
    EXPECT_EQ(sound.audioFormat()->bitsPerChannel, 16u);
    // Either decoder may hold back its last second on a busy machine when the capture stops, so
    // sound and picture are compared where both came: there, there is as much sound as picture, which
    // also holds only while both are stamped on the host clock.
    const double firstPictureAt = captured.video.front().presentationTime().seconds();
    const double lastPictureAt = lastPicture.presentationTime().seconds();
    const double soundEnd = (sound.presentationTime() + sound.duration()).seconds();
    const double from = std::max(firstPictureAt, captured.audio.front().presentationTime().seconds());
    const double to = std::min(lastPictureAt, soundEnd);
    ASSERT_GT(to - from, 2.0) << "sound and picture come together";
    double soundSeconds = 0;
    for (const SampleBuffer& buffer : captured.audio) {
        const double at = buffer.presentationTime().seconds();
        const double end = at + buffer.duration().seconds();
        soundSeconds += std::max(0.0, std::min(end, to) - std::max(at, from));
    }
    EXPECT_NEAR(soundSeconds, to - from, 0.3) << "as much sound as picture";
    EXPECT_NEAR(soundEnd, lastPictureAt, TestSupport::stretchedNow(0.5))
        << "the sound keeps up with the picture";
}

INSTANTIATE_TEST_SUITE_P(Audio, RTSPCaptureAudioTest,
                         ::testing::Values(AudioCase{"aac", 44100}, AudioCase{"pcma", 8000},
                                           AudioCase{"pcmu", 8000}),
                         [](const auto& info) { return std::string(info.param.audio); });

TEST(RTSPCaptureSessionTest, ACameraThatEchoesOneChannelPairForBothTracksIsRecorded) {
    RTSPTestServer server;
    // Every SETUP reply names channels 0-1; the sound still comes on 2-3, where it was asked for.
    START_SERVER_OR_SKIP(server, "--audio", "pcmu", "--reply-channels", "0-1");
    RTSPCaptureSession session;
    session.setLiveAudioMuted(true);
    std::atomic<int> pictures{0};
    std::atomic<int> sounds{0};
    session.onVideoSample = [&](const SampleBuffer&) { ++pictures; };
    session.onAudioSample = [&](const SampleBuffer&) { ++sounds; };
    const auto result = startAndWait(session, server.url());
    ASSERT_TRUE(std::holds_alternative<QSize>(result)) << failureText(result).toStdString();
    EXPECT_EQ(std::get<QSize>(result), QSize(320, 240));
    EXPECT_TRUE(session.hasAudio());
    EXPECT_TRUE(waitUntil([&] { return pictures.load() >= 30 && sounds.load() >= 10; }, 30000))
        << pictures.load() << " pictures, " << sounds.load() << " sound buffers";
    session.stop();
}

TEST(RTSPCaptureSessionTest, SamplesRecordAMovieThatFfprobeReads) {
    RTSPTestServer server;
    START_SERVER_OR_SKIP(server, "--audio", "aac");
    TestSupport::TempDir folder;
    // The server's picture size and sound are known here; the coordinator learns them from the start.
    auto writer = RecordingWriter::create(folder.filePath("live.mov"), 320, 240, true,
                                          RecordingWriter::Profile::liveCapture, 1'000'000, 30);
    ASSERT_TRUE(writer);
    RTSPCaptureSession session;
    session.setLiveAudioMuted(true);
    // Decoding threads. The times are the ends of what was given on the host clock.
    std::atomic<int> given{0};
    std::atomic<double> firstPictureAt{0};
    std::atomic<double> picturesEnd{0};
    session.onVideoSample = [writer, &given, &firstPictureAt, &picturesEnd](const SampleBuffer& sample) {
        writer->appendVideo(sample);
        if (given++ == 0)
            firstPictureAt = sample.presentationTime().seconds();
        picturesEnd = (sample.presentationTime() + sample.duration()).seconds();
    };
    std::atomic<double> soundEnd{0};
    session.onAudioSample = [writer, &soundEnd](const SampleBuffer& sample) {
        writer->appendAudio(sample);
        soundEnd = (sample.presentationTime() + sample.duration()).seconds();
    };
    const auto result = startAndWait(session, server.url());
    ASSERT_TRUE(std::holds_alternative<QSize>(result)) << failureText(result).toStdString();
    EXPECT_EQ(std::get<QSize>(result), QSize(320, 240));
    EXPECT_TRUE(session.hasAudio());
    // Three seconds of the sender's pictures, however long a busy machine takes to bring them.
    ASSERT_TRUE(waitUntil([&] { return given.load() >= 90; }, 30000)) << given.load() << " pictures came";
    session.stop();
    // A busy machine may bring a late burst before the stop: the pictures given are what counts.
    const int gave = given.load();
    std::optional<std::optional<QString>> finished;
    writer->finalize([&](std::optional<QString> path) { finished = path; });
    ASSERT_TRUE(waitUntil([&] { return finished.has_value(); }, 30000));
    ASSERT_TRUE(finished->has_value());
    const TestSupport::ProbedMovie movie = TestSupport::probeMovie(**finished);
    ASSERT_TRUE(movie.video());
    EXPECT_EQ(movie.video()->width, 320);
    EXPECT_EQ(movie.video()->height, 240);
    ASSERT_TRUE(movie.audio());
    EXPECT_EQ(movie.audio()->codecName, "aac");
    // The movie runs from its first picture to the later end of what was given: a busy machine
    // decodes the pictures later than the sound arrives, and the tracks end together.
    const double givenEnd = std::max(picturesEnd.load(), soundEnd.load());
    EXPECT_NEAR(movie.duration, givenEnd - firstPictureAt, 0.3)
        << "sound given up to " << soundEnd - firstPictureAt << " s";
    // The server's sound is continuous (44.1 kHz, stamped in nanoseconds): none of it is taken for
    // a step back and left out, and no silence is put in.
    const RecordingWriter::Counters counts = writer->counters();
    EXPECT_EQ(counts.audioDroppedBackwards, 0);
    EXPECT_EQ(counts.audioGapCount, 0);
    // Every picture the session gave is in the movie or counted as dropped: a live writer whose
    // encoder falls behind (on two busy cores it may keep only half) lets a picture go rather than
    // fall further behind the live edge, and its log says how many.
    EXPECT_EQ(static_cast<int>(movie.frameTimes.size()), counts.videoAppended + counts.blackAppended);
    EXPECT_EQ(counts.videoAppended + counts.videoDroppedNotReady, gave) << "pictures lost without a count";
}

TEST(RTSPCaptureLoginTest, LoginsAcceptedOrRefusedWithTheirTexts) {
    struct Case {
        const char* auth;
        std::optional<RTSPCredentials> login;
        const char* loginInAddress;
        std::optional<RTSPFailure::Kind> failure;
    };
    const Case cases[] = {
        {"digest", RTSPCredentials{"coach", "pitch"}, "", std::nullopt},
        {"digest", std::nullopt, "coach:pi%74ch", std::nullopt}, // the login written in the address
        {"digest", RTSPCredentials{"coach", "wrong"}, "", RTSPFailure::Kind::Unauthorized},
        {"digest", std::nullopt, "", RTSPFailure::Kind::AuthenticationRequired},
        {"basic", std::nullopt, "", RTSPFailure::Kind::AuthenticationRequired},
        // Basic over plain rtsp:// only where the user allowed it for this camera.
        {"basic", RTSPCredentials{"coach", "pitch"}, "", RTSPFailure::Kind::BasicLoginInClear},
        {"basic", std::nullopt, "coach:pitch", RTSPFailure::Kind::BasicLoginInClear},
        {"basic", RTSPCredentials{"coach", "pitch", true}, "", std::nullopt},
        {"basic", RTSPCredentials{"coach", "wrong", true}, "", RTSPFailure::Kind::Unauthorized},
    };
    RTSPTestServer digest;
    START_SERVER_OR_SKIP(digest, "--auth", "digest", "--audio", "none");
    RTSPTestServer basic;
    START_SERVER_OR_SKIP(basic, "--auth", "basic", "--audio", "none");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.auth) + " " +
                     (c.login ? c.login->password.toStdString() : c.loginInAddress));
        RTSPCaptureSession session;
        const RTSPTestServer& server = std::string(c.auth) == "digest" ? digest : basic;
        const auto result = startAndWait(session, server.url(c.loginInAddress), c.login);
        if (!c.failure) {
            EXPECT_TRUE(std::holds_alternative<QSize>(result)) << failureText(result).toStdString();
        } else {
            ASSERT_TRUE(std::holds_alternative<RTSPFailure>(result));
            EXPECT_EQ(std::get<RTSPFailure>(result).kind, *c.failure) << failureText(result).toStdString();
            if (*c.failure == RTSPFailure::Kind::Unauthorized) {
                EXPECT_EQ(failureText(result), "The username or password was rejected.");
            }
            if (*c.failure == RTSPFailure::Kind::BasicLoginInClear) {
                EXPECT_TRUE(failureText(result).contains("anyone on the network could read"))
                    << failureText(result).toStdString();
            }
        }
        session.stop();
    }
}

TEST(RTSPCaptureSessionTest, CallbacksMayBeReplacedWhileSamplesFlow) {
    // The coordinator wires a source's callbacks on the main thread after its start, while the
    // source already delivers pictures and sound from its own threads; a recovery does it again.
    RTSPTestServer server;
    START_SERVER_OR_SKIP(server, "--audio", "pcmu");
    RTSPCaptureSession session;
    session.setLiveAudioMuted(true);
    const auto result = startAndWait(session, server.url());
    ASSERT_TRUE(std::holds_alternative<QSize>(result)) << failureText(result).toStdString();
    std::atomic<int> pictures{0};
    std::atomic<int> sounds{0};
    QElapsedTimer clock;
    clock.start();
    int replacements = 0;
    while ((pictures < 30 || sounds < 30 || replacements < 2000) && clock.elapsed() < 20000) {
        // A fresh, larger capture each time, as wireCallbacks' are.
        auto counted = std::make_shared<std::array<int, 8>>();
        session.onVideoSample = [&pictures, counted](const SampleBuffer&) {
            ++pictures;
            ++(*counted)[0];
        };
        session.onAudioSample = [&sounds, counted](const SampleBuffer&) {
            ++sounds;
            ++(*counted)[1];
        };
        session.onVideoSample = nullptr;
        session.onVideoSample = [&pictures, counted](const SampleBuffer&) {
            ++pictures;
            ++(*counted)[2];
        };
        if (++replacements % 50 == 0)
            QCoreApplication::processEvents();
    }
    EXPECT_GE(pictures.load(), 30);
    EXPECT_GE(sounds.load(), 30);
    session.stop();
}

TEST(RTSPCaptureSessionTest, AServerThatGoesAwayIsReportedOnceAndPlaysAgainWhenBack) {
    RTSPTestServer server;
    START_SERVER_OR_SKIP(server, "--audio", "none");
    RTSPCaptureSession session;
    QStringList errors;
    session.onRuntimeError = [&](const QString& text) { errors << text; };
    std::atomic<int> pictures{0};
    session.onVideoSample = [&](const SampleBuffer&) { ++pictures; };
    const auto result = startAndWait(session, server.url());
    ASSERT_TRUE(std::holds_alternative<QSize>(result)) << failureText(result).toStdString();
    server.stop();
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }, 8000));
    TestSupport::spin(300);
    EXPECT_EQ(errors, QStringList{RTSPFailure::of(RTSPFailure::Kind::Disconnected).description()});
    const int before = pictures.load();
    session.stop();
    TestSupport::spin(200);
    EXPECT_EQ(pictures.load(), before) << "nothing arrives after stop";

    // The camera comes back on the same port: a new session (as a recovery makes) plays it again.
    const int port = server.port();
    START_SERVER_OR_SKIP(server, "--audio", "none", "--port", QString::number(port));
    RTSPCaptureSession again;
    const auto restarted = startAndWait(again, server.url());
    EXPECT_TRUE(std::holds_alternative<QSize>(restarted)) << failureText(restarted).toStdString();
    again.stop();
}

TEST(RTSPCaptureSessionTest, StartFailuresEndTheStart) {
    RTSPTestServer server;
    START_SERVER_OR_SKIP(server, "--audio", "none");
    {
        // Nobody listens: refused at once.
        RTSPCaptureSession session;
        const auto result = startAndWait(session, "rtsp://127.0.0.1:1/live", std::nullopt, 3);
        ASSERT_TRUE(std::holds_alternative<RTSPFailure>(result));
        EXPECT_EQ(std::get<RTSPFailure>(result).kind, RTSPFailure::Kind::Unreachable);
    }
    {
        // stop() while starting ends the start, once.
        RTSPCaptureSession session;
        int calls = 0;
        std::optional<RTSPCaptureSession::StartResult> outcome;
        session.startThrowing(QUrl(server.url()), std::nullopt, 10, [&](auto result) {
            ++calls;
            outcome = result;
        });
        session.stop();
        TestSupport::spin(500);
        ASSERT_EQ(calls, 1);
        EXPECT_EQ(std::get<RTSPFailure>(*outcome).kind, RTSPFailure::Kind::Cancelled);
        session.stop(); // twice is fine
        outcome.reset();
        session.startThrowing(QUrl(server.url()), std::nullopt, 10, [&](auto result) { outcome = result; });
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 2000));
        EXPECT_EQ(std::get<RTSPFailure>(*outcome).kind, RTSPFailure::Kind::Cancelled)
            << "one start per session";
    }
}

TEST(RTSPCaptureSessionTest, PreflightAcceptsAnH264FeedAndPassesLoginFailuresThrough) {
    RTSPTestServer server;
    START_SERVER_OR_SKIP(server, "--auth", "digest", "--audio", "none");
    struct Case {
        RTSPCredentials login;
        std::optional<RTSPFailure::Kind> failure;
    };
    for (const Case& c :
         {Case{{"coach", "pitch"}, std::nullopt}, Case{{"coach", "nope"}, RTSPFailure::Kind::Unauthorized}}) {
        std::optional<std::optional<RTSPFailure>> outcome;
        RTSPConnection::preflight(QUrl(server.url()), c.login, 5,
                                  [&](std::optional<RTSPFailure> failure) { outcome = failure; });
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 10000));
        EXPECT_EQ(outcome->has_value(), c.failure.has_value());
        if (c.failure && *outcome) {
            EXPECT_EQ((*outcome)->kind, *c.failure);
        }
    }
}

} // namespace
