#include "Recording/Stream/StreamCaptureSession.h"
#include "../RecordingTestSupport.h"
#include "LiveHlsEncoder.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/VideoFrame.h"
#include "Recording/RecordingWriter.h"
#include "Recording/Stream/StreamCaptureCore.h"
#include "StreamTestServer.h"
#include "StreamTestSupport.h"
#include "support/ChildProcess.h"
#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <future>

using namespace StreamTest;

namespace {

// Runs the blocking start off the main thread while the main thread serves the player.
// What the tests give a start: far more than a free machine needs, as two busy cores need.
constexpr double kStartSeconds = 30.0;
// The seconds of a live stream that is to last the whole test: longer than all of its waits on a
// starved machine together (the encoder goes with the test), so the capture never runs out of stream.
constexpr int kLongerThanTheWaits = 240;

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
    ASSERT_TRUE(startPumping(session, server.url("/master.m3u8"), kStartSeconds)) << log.all().toStdString();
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

// Without sound in its segments the stream is recorded from the player's pictures, silent; the
// preview playing to the end of a finished stream ends the capture. A main thread held up (a busy
// machine, the coach's tagging) leaves the player pictures too late to show: they are recorded all
// the same, each at the time it was due, so that the recording gets every picture once, in order.
TEST(StreamCaptureSession, PullsFramesWhenSegmentsCarryNoSoundAndReportsTheEnd) {
    TestSupport::TempDir folder;
    makeHls(folder.path(), 3.0, {"-hls_playlist_type", "vod"}, false);
    Server server(folder.path());
    LogLines log;
    StreamCaptureSession session;
    Captured captured;
    captured.wire(session);
    std::vector<std::pair<std::int64_t, double>> pulled; // the picture's own time, its stamp
    session.onVideoSample = [&](const Platform::Media::SampleBuffer& sample) {
        std::lock_guard lock(captured.mutex);
        pulled.emplace_back(sample.imageBuffer()->best_effort_timestamp, sample.presentationTime().seconds());
        ++captured.pictures;
    };
    ASSERT_TRUE(startPumping(session, server.url("/index.m3u8"), kStartSeconds)) << log.all().toStdString();
    EXPECT_FALSE(session.recordsAudio());
    EXPECT_TRUE(session.ladder().empty());
    EXPECT_FALSE(session.lastSourceProgressAt().has_value());
    TestSupport::waitUntil([&] { return captured.pictures > 10; }, 5000);
    EXPECT_GT(captured.pictures.load(), 10);
    EXPECT_EQ(captured.sounds.load(), 0);
    EXPECT_TRUE(log.all().contains("segments carry no audio of their own — recording video only"));
    QThread::msleep(250); // seven pictures fall due while the main thread is away
    TestSupport::waitUntil(
        [&] {
            std::lock_guard lock(captured.mutex);
            return !captured.errors.isEmpty();
        },
        10000);
    {
        std::lock_guard lock(captured.mutex);
        EXPECT_EQ(captured.errors, QStringList{"The stream ended"}) << "reported once";
    }
    session.stop();
    ASSERT_GT(pulled.size(), 20u);
    const std::int64_t step = pulled[1].first - pulled[0].first;
    ASSERT_GT(step, 0);
    std::string irregular;
    for (std::size_t i = 1; i < pulled.size(); ++i) {
        if (pulled[i].first - pulled[i - 1].first != step || !(pulled[i].second > pulled[i - 1].second))
            irregular += std::to_string(i) + ": " + std::to_string(pulled[i - 1].first) + " at " +
                         std::to_string(pulled[i - 1].second) + " -> " + std::to_string(pulled[i].first) +
                         " at " + std::to_string(pulled[i].second) + "; ";
    }
    EXPECT_TRUE(irregular.empty()) << "pictures left out, repeated or stamped out of order: " << irregular;
}

// A preview that fails to open fails the start at once with its reason; one that shows no picture
// fails at the time-out.
TEST(StreamCaptureSession, StartFailuresAreToldAtOnceOrAtTheTimeOut) {
    TestSupport::TempDir folder;
    folder.write("notes.txt", "hello");
    folder.write("stuck.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n"); // live, and never a segment
    Server server(folder.path());
    struct Case {
        const char* name;
        const char* path;
        double timeout;
        const char* line;
        double within; // seconds
    };
    const Case cases[] = {
        {"404", "/missing.m3u8", 10.0, "start failed: ", 4.0},
        {"not a playlist", "/notes.txt", 10.0, "start failed: ", 4.0},
        {"a list without segments", "/stuck.m3u8", 10.0, "start failed: ", 4.0},
        // The list is read for its rungs first (8 s at most), then the time-out runs.
        {"a server that never answers", "/_/mute", 2.0, "start timed out — no decodable frame within 2s",
         14.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogLines log;
        StreamCaptureSession session;
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(startPumping(session, server.url(c.path), c.timeout));
        EXPECT_LT(clock.elapsed() / 1000.0, c.within);
        EXPECT_TRUE(log.all().contains(c.line)) << log.all().toStdString();
    }
}

// A master playlist may declare a best rung larger than the first picture: the file is sized for
// it, however low the rung the capture starts on, when the pictures bear it out (its shape, 8K).
TEST(StreamCaptureSession, TheFrameSizeComesFromThePictures) {
    struct Fit {
        int ceilingWidth, ceilingHeight, width, height;
        bool fits;
    };
    const Fit fits[] = {
        {1920, 1080, 1280, 720, true},   {1920, 1080, 640, 360, true},   {3840, 2160, 1920, 1080, true},
        {1920, 1080, 416, 234, true},    {1920, 1080, 426, 240, true},   {1920, 1080, 320, 180, true},
        {3840, 2160, 640, 360, true},    {7680, 4320, 3840, 2160, true}, {16000, 16000, 160, 120, false},
        {16000, 9000, 1600, 900, false}, {1920, 1080, 160, 120, false},  {1920, 1080, 1024, 768, false},
        {8192, 4320, 4096, 2160, false}, {0, 1080, 1280, 720, false},
    };
    for (const Fit& f : fits)
        EXPECT_EQ(StreamCaptureCore::ceilingFitsPictures(f.ceilingWidth, f.ceilingHeight, f.width, f.height),
                  f.fits)
            << f.ceilingWidth << "x" << f.ceilingHeight << " over " << f.width << "x" << f.height;

    // Recorded from the rung whose size is declared: its pictures are that rung's own, so the file
    // takes their size, and the writer accounts for every one of them.
    // Five seconds: a busy machine's start has been seen to use up two and more of them.
    TestSupport::TempDir folder;
    makeHls(folder.path(), 5.0, {"-hls_playlist_type", "vod"});
    struct Master {
        const char* name;
        const char* variants;
        const char* declared;
    };
    const Master masters[] = {
        {"a size no picture has", "#EXT-X-STREAM-INF:BANDWIDTH=100000,RESOLUTION=16000x16000\nindex.m3u8\n",
         "16000x16000"},
        {"one variant declaring 8K lines of the pictures' shape",
         "#EXT-X-STREAM-INF:BANDWIDTH=100000,RESOLUTION=5760x4320\nindex.m3u8\n", "5760x4320"},
        {"a ladder started on its best rung",
         "#EXT-X-STREAM-INF:BANDWIDTH=1000,RESOLUTION=80x60\nindex.m3u8?low\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=100000,RESOLUTION=5760x4320\nindex.m3u8\n",
         "5760x4320"},
    };
    Server server(folder.path());
    int serial = 0;
    for (const Master& m : masters) {
        SCOPED_TRACE(m.name);
        const QString name = QStringLiteral("master-%1.m3u8").arg(++serial);
        folder.write(name, QByteArray("#EXTM3U\n") + m.variants);
        LogLines log;
        StreamCaptureSession session;
        Captured captured;
        captured.wire(session);
        // The recording is made once the start has said its size; what comes before is not counted.
        std::mutex writerLock;
        std::shared_ptr<RecordingWriter> writer;
        int handed = 0;
        session.onVideoSample = [&](const Platform::Media::SampleBuffer& sample) {
            std::lock_guard lock(writerLock);
            if (writer) {
                ++handed;
                writer->appendVideo(sample);
            }
        };
        session.onAudioSample = [&](const Platform::Media::SampleBuffer& sample) {
            std::lock_guard lock(writerLock);
            if (writer)
                writer->appendAudio(sample);
        };
        ASSERT_TRUE(startPumping(session, server.url("/" + name), kStartSeconds)) << log.all().toStdString();
        EXPECT_EQ(session.ladderIndex(), int(session.ladder().size()) - 1);
        EXPECT_EQ(session.outputWidth(), 160);
        EXPECT_EQ(session.outputHeight(), 120);
        EXPECT_TRUE(
            log.all().contains(QStringLiteral("the stream declares %1 for its best rung, which its "
                                              "pictures (160x120) do not bear out — recording at 160x120")
                                   .arg(m.declared)))
            << log.all().toStdString();
        {
            std::lock_guard lock(writerLock);
            writer = RecordingWriter::create(folder.filePath(QStringLiteral("game-%1.mov").arg(serial)),
                                             session.outputWidth(), session.outputHeight(), true,
                                             RecordingWriter::Profile::liveCapture, 1'000'000, 30);
            ASSERT_TRUE(writer);
        }
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] {
                std::lock_guard lock(captured.mutex);
                return !captured.errors.isEmpty();
            },
            20000))
            << "the stream ends";
        session.stop();
        writer->waitUntilIdle();
        const RecordingWriter::Counters counts = writer->counters();
        // However much of the stream a busy machine's start used up, enough is left to show it.
        EXPECT_GE(handed, 10);
        // A starved encoder may leave pictures out; each is counted, to be told as not recorded.
        EXPECT_EQ(counts.videoAppended + counts.videoDroppedNotReady, handed);
        EXPECT_EQ(counts.videoDroppedFailed, 0);
        const std::optional<QString> saved = RecordingTest::finalizeAndWait(*writer);
        ASSERT_TRUE(saved.has_value());
        // The sound that runs on past the last picture (pictures left out) is matched with black ones.
        const RecordingWriter::Counters finished = writer->counters();
        EXPECT_EQ(RecordingTest::probeTrack(*saved, "v:0").packets.size(),
                  std::size_t(finished.videoAppended + finished.blackAppended))
            << "the saved movie holds every picture written";
    }
}

// A stream whose playlists start to come one byte every two seconds: stopping and dropping the
// capture on the main thread returns at once (the follower sits in a playlist download then).
TEST(StreamCaptureSession, StoppingNeverWaitsForADownload) {
    TestSupport::TempDir folder;
    makeHls(folder.path(), 2.0,
            {"-hls_playlist_type", "vod", "-hls_segment_filename", folder.path() + "/seg%d.ts"});
    // A live list of those segments (no end): the follower keeps reading it.
    folder.write("live.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n"
                              "#EXTINF:0.5,\nseg0.ts\n#EXTINF:0.5,\nseg1.ts\n#EXTINF:0.5,\nseg2.ts\n");
    Server server(folder.path());
    LogLines log;
    Captured captured; // outlives the session, whose callbacks reach it
    auto session = std::make_unique<StreamCaptureSession>();
    captured.wire(*session);
    ASSERT_TRUE(startPumping(*session, server.url("/live.m3u8"), 10.0)) << log.all().toStdString();
    ASSERT_TRUE(session->recordsAudio());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return captured.pictures > 5; }, 8000));

    Platform::Media::StreamDownload::Request trickle;
    trickle.url = server.url("/_/trickle-lists/40");
    trickle.rules.allowsLocalAddresses = true;
    ASSERT_TRUE(Platform::Media::StreamDownload().fetch(trickle).ok());
    TestSupport::spin(4500); // the follower's next reading of the list has begun, and trickles
    QElapsedTimer clock;
    clock.start();
    session->stop();
    session.reset();
    EXPECT_LT(clock.elapsed(), 500) << "the window never waits for a download";
    const int pictures = captured.pictures;
    TestSupport::spin(300);
    EXPECT_EQ(captured.pictures.load(), pictures) << "nothing is handed on after the stop";
}

// A live stream and an outage (3 s, shortened from a longer one): the link indicator warns with the
// seconds missed, and the capture goes on afterwards.
TEST(StreamCaptureSession, AnOutageRaisesTheSlowLinkWarning) {
    TestSupport::TempDir folder;
    Server server(folder.path());
    TestSupport::ChildProcess encoder;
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
    ASSERT_TRUE(encoder.started());
    TestSupport::waitUntil([&] { return QFileInfo::exists(folder.filePath("index.m3u8")); }, 8000);

    StreamCaptureSession session;
    session.setSupervisionIntervalMs(500);
    Captured captured;
    captured.wire(session);
    ASSERT_TRUE(startPumping(session, server.url("/index.m3u8"), kStartSeconds));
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
    // A server that resets every connection before it answers is the server's, not a slow link (but
    // for what a starved machine lost to its link before).
    EXPECT_TRUE(seen.warningNote().subject == "STREAM SERVER FAILING" ||
                (missedBefore > 0 && seen.warningNote().subject == "SLOW LINK"))
        << seen.warningNote().subject.toStdString();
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

// A live stream whose list, a few seconds in, gives one segment a duration of 1e308 seconds: the
// capture records on through it and after it, nothing counts as missed, and the badge tells a bad
// stream rather than a slow link.
TEST(StreamCaptureSession, AnAbsurdDurationIsToldAsABadStreamAndRecordedOn) {
    TestSupport::TempDir folder;
    LiveHlsEncoder encoder(folder.path(), kLongerThanTheWaits, 6);
    ASSERT_TRUE(encoder.started());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return encoder.hasPlaylist(); }, 15000));
    Server server(folder.path(), {"--absurd-after", "3"}); // ffmpeg lists half seconds with no target (0)
    LogLines log;
    Captured captured;
    StreamCaptureSession session;
    session.setSupervisionIntervalMs(500);
    captured.wire(session);
    ASSERT_TRUE(startPumping(session, server.url("/index.m3u8"), kStartSeconds)) << log.all().toStdString();
    ASSERT_TRUE(session.recordsAudio());

    LinkStatus seen;
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            seen = session.linkStatus();
            return seen.kind() == LinkStatus::Kind::Warning;
        },
        15000))
        << log.all().toStdString();
    EXPECT_EQ(seen.warningNote().subject, "BAD STREAM");
    EXPECT_EQ(seen.warningNote().detail, "FAULTY PLAYLIST");
    EXPECT_TRUE(log.all().contains("s long (target none) — a fault of the stream itself"))
        << log.all().toStdString();
    const int before = captured.pictures;
    ASSERT_TRUE(TestSupport::waitUntil([&] { return captured.pictures > before + 90; }, 10000))
        << "recorded on, after the faulty segment too";
    // The faulty duration itself costs nothing. A starved follower may still fall behind the list and
    // miss segments, which it tells as such; those count, at the segments' own lengths, never at the
    // faulty one.
    const QString told = log.all();
    const bool fellBehind = told.contains("expired before they could be fetched") ||
                            told.contains("of game is not in the recording");
    EXPECT_LT(session.failedSeconds(), fellBehind ? 30.0 : 1.0) << told.toStdString();
    EXPECT_LT(session.lostMediaSeconds(), fellBehind ? 30.0 : 3.0) << told.toStdString();
    {
        std::lock_guard lock(captured.mutex);
        EXPECT_TRUE(captured.errors.isEmpty());
    }
    session.stop();
}

// An outage freezes the preview: from then on it is no longer shown as live (its drift grows with
// the seconds it stands still), and Go to Live asked meanwhile brings it back to the live edge once
// the stream is back, where it plays on.
TEST(StreamCaptureSession, AFrozenPreviewIsNotShownAsLive) {
    TestSupport::TempDir folder;
    LiveHlsEncoder encoder(folder.path(), kLongerThanTheWaits, 12);
    ASSERT_TRUE(encoder.started());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return encoder.hasPlaylist(); }, 15000));
    Server server(folder.path());
    LogLines log;
    Captured captured;
    StreamCaptureSession session;
    captured.wire(session);
    ASSERT_TRUE(startPumping(session, server.url("/index.m3u8"), kStartSeconds)) << log.all().toStdString();
    ASSERT_TRUE(session.recordsAudio());
    Platform::Media::Player* preview = session.displayLayer().player;
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return session.driftWatch().rawLagSeconds().has_value(); }, 10000));
    // Live: the badge's BEHIND begins at 3 s (a busy machine's preview may need a while to catch up).
    EXPECT_TRUE(TestSupport::waitUntil([&] { return session.pictureDriftSeconds() < 3.0; }, 30000))
        << session.pictureDriftSeconds();
    // The span's end has moved on: the drift shown looks back over its steps, not over the longest
    // window, which a span that has not moved yet gets.
    const double firstEnd = session.driftWatch().reading().seekableEnd.value_or(0.0);
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return session.driftWatch().reading().seekableEnd.value_or(0.0) > firstEnd; }, 10000));

    Platform::Media::StreamDownload::Request outage;
    // Long enough that the preview runs out of what it holds even when a busy machine keeps it a
    // few seconds behind.
    outage.url = server.url("/_/outage/14");
    outage.rules.allowsLocalAddresses = true;
    ASSERT_TRUE(Platform::Media::StreamDownload().fetch(outage).ok());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return session.pictureDriftSeconds() > 3.0; }, 14000))
        << "the frozen picture is told as behind, not as live";

    // Go to Live while it stands still; back, the preview is at the live edge and plays on from there.
    ASSERT_TRUE(preview->currentFrame());
    const double frozen = preview->currentFrame()->time.seconds();
    std::optional<double> closed;
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            closed = session.snapPictureToLiveEdge();
            return closed.has_value();
        },
        30000));
    EXPECT_GT(*closed, 3.0);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return preview->currentFrame()->time.seconds() > frozen + 4.0; },
                                       30000));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return session.pictureDriftSeconds() < 3.0; }, 30000))
        << "live again";
    session.stop();
}
