#include "Recording/Stream/StreamCaptureSession.h"
#include "StreamTestServer.h"
#include "StreamTestSupport.h"
#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <future>

using namespace StreamTest;

namespace {

// Runs the blocking start off the main thread while the main thread serves the player.
bool startPumping(StreamCaptureSession& session, const QUrl& url, double timeout) {
    auto started = std::async(std::launch::async, [&] { return session.start(url, timeout); });
    while (started.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        QCoreApplication::processEvents();
    return started.get();
}

struct Captured {
    std::atomic<int> pictures{0};
    std::atomic<int> sounds{0};
    std::mutex mutex;
    QStringList errors;
    void wire(StreamCaptureSession& session) {
        session.onVideoSample = [this](const Platform::Media::SampleBuffer&) { ++pictures; };
        session.onAudioSample = [this](const Platform::Media::SampleBuffer&) { ++sounds; };
        session.onRuntimeError = [this](const QString& text) {
            std::lock_guard lock(mutex);
            errors << text;
        };
    }
};

} // namespace

// A master playlist of two rungs with sound: the best rung the link carries is recorded from its
// segments, with sound; the preview is the session's own player; the ended stream ends the capture.
TEST(StreamCaptureSession, RecordsSegmentsWithSoundFromTheBestRung) {
    TestSupport::TempDir folder;
    makeHls(folder.path(), 3.0, {"-hls_playlist_type", "vod", "-master_pl_name", "master.m3u8"});
    // A second, lower rung pointing at the same media.
    QFile master(folder.filePath("master.m3u8"));
    ASSERT_TRUE(master.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(master.readAll()) +
                         "#EXT-X-STREAM-INF:BANDWIDTH=1000,RESOLUTION=80x60\nindex.m3u8?low\n";
    master.close();
    writeText(folder.filePath("master.m3u8"), text);
    Server server(folder.path());
    LogLines log;

    StreamCaptureSession session;
    Captured captured;
    captured.wire(session);
    ASSERT_TRUE(startPumping(session, server.url("/master.m3u8"), 10.0)) << log.all().toStdString();
    EXPECT_EQ(session.ladder().size(), 2u);
    EXPECT_EQ(session.ladderIndex(), 1) << "a local link carries the top rung";
    EXPECT_TRUE(session.recordsAudio());
    EXPECT_EQ(session.outputWidth(), 160);
    EXPECT_EQ(session.outputHeight(), 120);
    EXPECT_EQ(session.displayLayer().player != nullptr, true);
    EXPECT_TRUE(log.all().contains("connected: 160x120 (segments, with sound) from "));
    TestSupport::waitUntil([&] { return captured.pictures > 60 && captured.sounds > 0; }, 8000);
    EXPECT_GT(captured.pictures.load(), 60);
    EXPECT_GT(captured.sounds.load(), 0);
    EXPECT_TRUE(session.lastSourceProgressAt().has_value());
    TestSupport::waitUntil(
        [&] {
            std::lock_guard lock(captured.mutex);
            return !captured.errors.isEmpty();
        },
        8000);
    {
        std::lock_guard lock(captured.mutex);
        EXPECT_EQ(captured.errors, QStringList{"The stream ended"});
    }
    session.stop();
    session.stop();
}

// Without sound in its segments the stream is recorded from the player's pictures, silent; an
// address that shows no picture in time fails the start.
TEST(StreamCaptureSession, PullsFramesWhenSegmentsCarryNoSoundAndTimesOut) {
    TestSupport::TempDir folder;
    makeHls(folder.path(), 3.0, {"-hls_playlist_type", "vod"}, false);
    Server server(folder.path());
    LogLines log;
    {
        StreamCaptureSession session;
        Captured captured;
        captured.wire(session);
        ASSERT_TRUE(startPumping(session, server.url("/index.m3u8"), 10.0)) << log.all().toStdString();
        EXPECT_FALSE(session.recordsAudio());
        EXPECT_TRUE(session.ladder().empty());
        EXPECT_FALSE(session.lastSourceProgressAt().has_value());
        TestSupport::waitUntil([&] { return captured.pictures > 10; }, 5000);
        EXPECT_GT(captured.pictures.load(), 10);
        EXPECT_EQ(captured.sounds.load(), 0);
        EXPECT_TRUE(log.all().contains("segments carry no audio of their own — recording video only"));
        session.stop();
    }
    StreamCaptureSession missing;
    EXPECT_FALSE(startPumping(missing, server.url("/missing.m3u8"), 1.0));
    EXPECT_TRUE(log.all().contains("start timed out — no decodable frame within 1s"));
}

// A live stream and an outage (3 s, shortened from a longer one): the link indicator warns with the
// seconds missed, and the capture goes on afterwards.
TEST(StreamCaptureSession, AnOutageRaisesTheSlowLinkWarning) {
    TestSupport::TempDir folder;
    Server server(folder.path());
    QProcess encoder;
    encoder.start("ffmpeg", {"-hide_banner",
                             "-loglevel",
                             "error",
                             "-re",
                             "-f",
                             "lavfi",
                             "-i",
                             "testsrc=size=160x120:rate=30",
                             "-f",
                             "lavfi",
                             "-i",
                             "sine=frequency=440:sample_rate=48000",
                             "-t",
                             "30",
                             "-c:v",
                             "libx264",
                             "-preset",
                             "ultrafast",
                             "-g",
                             "15",
                             "-pix_fmt",
                             "yuv420p",
                             "-c:a",
                             "aac",
                             "-f",
                             "hls",
                             "-hls_time",
                             "0.5",
                             "-hls_list_size",
                             "2",
                             "-hls_flags",
                             "delete_segments",
                             folder.filePath("index.m3u8")});
    ASSERT_TRUE(encoder.waitForStarted());
    TestSupport::waitUntil([&] { return QFileInfo::exists(folder.filePath("index.m3u8")); }, 8000);

    StreamCaptureSession session;
    session.setSupervisionIntervalMs(500);
    Captured captured;
    captured.wire(session);
    ASSERT_TRUE(startPumping(session, server.url("/index.m3u8"), 10.0));
    ASSERT_TRUE(session.recordsAudio());
    TestSupport::waitUntil([&] { return captured.pictures > 30; }, 6000);
    // A busy machine may already have let a segment of this one-second list expire: then the warning
    // is up for that, and only what the outage adds is counted below.
    const double missedBefore = session.failedSeconds() + session.lostMediaSeconds();
    EXPECT_TRUE(session.linkStatus().isQuiet() || missedBefore > 0);

    Platform::Media::StreamDownload::Request outage;
    outage.url = server.url("/_/outage/3");
    outage.rules.allowsLocalAddresses = true;
    ASSERT_TRUE(Platform::Media::StreamDownload().fetch(outage).ok());
    LinkStatus seen;
    TestSupport::waitUntil(
        [&] {
            seen = session.linkStatus();
            return seen.kind() == LinkStatus::Kind::Warning &&
                   session.failedSeconds() + session.lostMediaSeconds() > missedBefore + 1.0;
        },
        9000);
    EXPECT_EQ(seen.warningNote().subject, "SLOW LINK");
    EXPECT_TRUE(seen.warningNote().detail.endsWith("s MISSED")) << seen.warningNote().detail.toStdString();
    // The outage's footage is missed either way: failed while the server refused it, or expired from
    // the list before a slowed follower fetched it (a loaded machine sees both).
    EXPECT_GT(session.failedSeconds() + session.lostMediaSeconds() - missedBefore, 1.0);
    const int before = captured.pictures;
    TestSupport::waitUntil([&] { return captured.pictures > before + 30; }, 8000);
    EXPECT_GT(captured.pictures.load(), before + 30) << "the capture goes on after the outage";
    session.stop();
    encoder.kill();
    encoder.waitForFinished();
}
