// The live-review writer: session opening and silence, segments and playlist read back by ffmpeg over
// the loopback server, stop, failure dump and the launch sweep.
#include "LiveReviewTestSupport.h"
#include "RecordingTestSupport.h"

#include "Recording/LiveHLSWriter.h"
#include "Recording/LiveReviewServer.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using Platform::MediaTime;
using Platform::Media::AssetWriter;
using Platform::Media::SampleBuffer;

namespace {

QString reviewLog() {
    QFile file(RecordingWriter::diagnosticLogPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

struct ReviewFixture : ::testing::Test {
    TestSupport::TempDir home;
    QString root;
    void SetUp() override {
        QFile::remove(RecordingWriter::diagnosticLogPath());
        root = home.filePath(QStringLiteral("live-review"));
    }
    std::shared_ptr<LiveHLSWriter> make(bool includesAudio, std::function<double()> clock = {}) {
        LiveHLSWriter::Options options;
        options.root = root;
        options.clock = std::move(clock);
        options.averageBitRate = 400'000;
        return LiveHLSWriter::create(320, 240, includesAudio, options);
    }
};

void feed(LiveHLSWriter& writer, const SampleBuffer& sample) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return writer.isEncoderReady(); }, 20000));
    if (sample.mediaType() == SampleBuffer::MediaType::video)
        writer.appendVideo(sample);
    else
        writer.appendAudio(sample);
    writer.drainForTesting();
}

void stopAndWait(LiveHLSWriter& writer, bool deleteSegments) {
    std::atomic<bool> done{false};
    writer.stop(deleteSegments, [&] { done = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 30000));
}

QByteArray runFfmpeg(const QStringList& arguments, int* exitCode) {
    TestSupport::ChildProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-v"), QStringLiteral("error")} + arguments);
    if (!ffmpeg.waitForFinished(60000))
        ffmpeg.kill();
    *exitCode = ffmpeg.exitCode(); // -1 when killed
    return ffmpeg.readAllStandardOutput();
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int framemd5Count(const QByteArray& output) {
    int count = 0;
    for (const QByteArray& line : output.split('\n'))
        count += line.startsWith("0,") ? 1 : 0;
    return count;
}

} // namespace

TEST(LiveHLSWriterSize, KeepsTheAspectUnder1080EvenLines) {
    struct Case {
        int width, height;
        QSize expected;
    };
    const Case cases[] = {
        {1920, 1080, {1920, 1080}},
        {3840, 2160, {1920, 1080}},
        {2560, 1440, {1920, 1080}},
        {720, 1280, {608, 1080}},
        {1000, 563, {1000, 562}},
        {1, 1, {2, 2}},
        {0, 720, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LiveHLSWriter::outputSize(c.width, c.height), c.expected) << c.width << "x" << c.height;
}

TEST_F(ReviewFixture, RefusesAnEmptyPictureOrALinkedRootAndLeavesNothing) {
    EXPECT_FALSE(LiveHLSWriter::create(0, 720, true, {root}));
    EXPECT_FALSE(QFileInfo::exists(root));
    TestSupport::TempDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), root));
    EXPECT_FALSE(make(true));
    EXPECT_TRUE(TestSupport::folderEntries(elsewhere.path()).isEmpty());
    // Neither refusal starts a writer or logs one (an earlier test's writer may still log its end).
    const QString log = reviewLog();
    EXPECT_FALSE(log.contains(QStringLiteral("[Zentu.LiveHLS] started"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("[Zentu.LiveHLS] disabled"))) << log.toStdString();
}

TEST_F(ReviewFixture, SessionFolderIsPrivateAndThePlaylistFollowsTheSegments) {
    auto writer = make(true);
    ASSERT_TRUE(writer);
    const QString folder = writer->sessionDirectory();
    EXPECT_FALSE(QUuid::fromString(QFileInfo(folder).fileName()).isNull());
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x0077, 0); // nothing for the group or others
    EXPECT_EQ(QFile::permissions(root) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    EXPECT_TRUE(reviewLog().contains(QStringLiteral("[Zentu.LiveHLS] started 320x240 → ") +
                                     QFileInfo(folder).fileName()));
    // The encoder's own header arrives first; the media segments here are the test's.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(folder + QStringLiteral("/init.mp4")); }, 10000));

    const QString header = QStringLiteral("#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:%1\n#EXT-X-"
                                          "PLAYLIST-TYPE:EVENT\n#EXT-X-MEDIA-SEQUENCE:0\n"
                                          "#EXT-X-MAP:URI=\"init.mp4\"\n");
    writer->handleSegment(AssetWriter::SegmentType::media, "one", 1.0);
    EXPECT_EQ(writer->playlistText(), header.arg(1) + QStringLiteral("#EXTINF:1.00000,\nseg0.m4s\n"));
    // A longer segment raises the target duration for good; a missing or unusable length counts 1 s.
    writer->handleSegment(AssetWriter::SegmentType::media, "two", 1.48);
    writer->handleSegment(AssetWriter::SegmentType::media, "three", 0);
    EXPECT_TRUE(writer->playlistUrl().isEmpty()); // three segments are not enough
    writer->handleSegment(AssetWriter::SegmentType::media, "four", std::numeric_limits<double>::infinity());
    const QString expected =
        header.arg(2) + QStringLiteral("#EXTINF:1.00000,\nseg0.m4s\n#EXTINF:1.48000,\nseg1.m4s\n"
                                       "#EXTINF:1.00000,\nseg2.m4s\n#EXTINF:1.00000,\nseg3.m4s\n");
    EXPECT_EQ(writer->playlistText(), expected);
    QFile playlist(folder + QStringLiteral("/index.m3u8"));
    ASSERT_TRUE(playlist.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(playlist.readAll()), expected);
    QFile fourth(folder + QStringLiteral("/seg3.m4s"));
    ASSERT_TRUE(fourth.open(QIODevice::ReadOnly));
    EXPECT_EQ(fourth.readAll(), "four");
    const QUrl url = writer->playlistUrl();
    EXPECT_EQ(url.host(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(url.path().endsWith(QStringLiteral("/index.m3u8")));
    // The token is in the address handed to the player and nowhere in the log.
    const QString token = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts).first();
    EXPECT_TRUE(reviewLog().contains(QStringLiteral("[Zentu.LiveHLS] playlist ready")));
    EXPECT_FALSE(reviewLog().contains(token));

    // The failure dump: a listing of at most 12 files in name order, the refused requests, the
    // playlist's head.
    for (int i = 4; i < 14; ++i)
        writer->handleSegment(AssetWriter::SegmentType::media, "more", 1.0);
    writer->dumpDiagnostics();
    const QString log = reviewLog();
    EXPECT_TRUE(log.contains(QStringLiteral("[Zentu.LiveHLS] FAILURE DUMP\\n  dir: ") + folder));
    EXPECT_TRUE(log.contains(QStringLiteral("segmentsWritten: 14  filesOnDisk: 17")));
    EXPECT_TRUE(log.contains(QStringLiteral("listing: .lock:0 index.m3u8:")));
    EXPECT_TRUE(log.contains(QStringLiteral("seg0.m4s:3 seg1.m4s:3 seg10.m4s:4 seg11.m4s:4 seg12.m4s:4 "
                                            "seg13.m4s:4 seg2.m4s:5 seg3.m4s:4 seg4.m4s:4 …")));
    EXPECT_TRUE(log.contains(QStringLiteral("refusedByServer: []\\n  playlist head:\\n    #EXTM3U\\n")));

    // After the stop begins, a delivery writes nothing.
    stopAndWait(*writer, false);
    writer->handleSegment(AssetWriter::SegmentType::media, "late", 1.0);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/seg14.m4s")));
    EXPECT_TRUE(reviewLog().contains(
        QStringLiteral("[Zentu.LiveHLS] finalize: video=0 audio=0 notReady=0 audioNotReady=0 "
                       "preSession=0v/0a backlogDropped=0 segments=14\n")));
    EXPECT_TRUE(QFileInfo::exists(folder)); // kept when asked; the next launch sweeps it
}

TEST_F(ReviewFixture, AHeaderWithoutASoundTrackDisablesTheReview) {
    auto writer = make(true);
    ASSERT_TRUE(writer);
    const QString init = writer->sessionDirectory() + QStringLiteral("/init.mp4");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(init); }, 10000));
    QFile written(init);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(LiveHLSWriter::initSegmentDeclaresBothTracks(written.readAll())); // the encoder's own header
    written.close();
    QFile::remove(init);
    writer->handleSegment(AssetWriter::SegmentType::initialization,
                          QByteArray("....vide....") + QByteArray(88, 'x'), 0);
    EXPECT_TRUE(writer->isDisabled());
    EXPECT_FALSE(QFile::exists(init));
    EXPECT_TRUE(reviewLog().contains(
        QStringLiteral("[Zentu.LiveHLS] DISABLED: initialization segment declares only one "
                       "track (100 bytes) — every media segment")));
    // Later samples are ignored and not counted; a disabled review still stops normally.
    writer->appendVideo(RecordingTest::at(RecordingTest::pictures(1).front(), 0.1));
    writer->drainForTesting();
    EXPECT_EQ(writer->counters().pendingSessionFrames, 0);
    const QString folder = writer->sessionDirectory();
    stopAndWait(*writer, true);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(reviewLog().contains(QStringLiteral("segments=0\n")));
}

TEST_F(ReviewFixture, ReviewsARecordingWhileItGrowsFromAnySegment) {
    auto writer = make(true);
    ASSERT_TRUE(writer);
    const std::vector<SampleBuffer> pictures = RecordingTest::pictures(150);
    const std::vector<SampleBuffer> blocks = RecordingTest::sound(240);
    ASSERT_EQ(pictures.size(), 150u);
    ASSERT_EQ(blocks.size(), 240u);
    // Pictures from 10.300 s; sound at 10.250 s (before them: dropped) and from 10.350 s on.
    std::vector<SampleBuffer> samples;
    samples.push_back(RecordingTest::at(blocks[0], 10.25));
    std::size_t nextBlock = 1;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const double time = 10.3 + double(i) / 30;
        // Sound comes a little ahead of the pictures, as it does from a capture.
        while (nextBlock < blocks.size() && 10.35 + double(nextBlock - 1) * 1024 / 48000 <= time + 0.05) {
            samples.push_back(
                RecordingTest::at(blocks[nextBlock], 10.35 + double(nextBlock - 1) * 1024 / 48000));
            ++nextBlock;
        }
        samples.push_back(RecordingTest::at(pictures[i], time));
    }
    for (const SampleBuffer& sample : samples)
        feed(*writer, sample);
    EXPECT_TRUE(reviewLog().contains(QStringLiteral("[Zentu.LiveHLS] session opened with both tracks at "
                                                    "10.300 (first segment 0.70s; sound is 50 ms behind "
                                                    "the picture; 2 silent chunks bridge it)")));
    ASSERT_TRUE(writer->publishedSessionOrigin().has_value());
    EXPECT_NEAR(writer->publishedSessionOrigin()->seconds(), 10.3, 1e-6);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !writer->playlistUrl().isEmpty(); }, 30000));
    const LiveHLSWriter::Counters counters = writer->counters();
    EXPECT_EQ(counters.videoAppended, 150);
    EXPECT_EQ(counters.droppedBacklog + counters.droppedNotReady, 0);
    EXPECT_EQ(counters.segmentCount, 4);

    // ffmpeg reads the growing playlist from its first segment, over the loopback server.
    const QString url = writer->playlistUrl().toString();
    int exitCode = -1;
    const QByteArray all =
        runFfmpeg({QStringLiteral("-live_start_index"), QStringLiteral("0"), QStringLiteral("-i"), url,
                   QStringLiteral("-t"), QStringLiteral("3"), QStringLiteral("-map"), QStringLiteral("0:v"),
                   QStringLiteral("-f"), QStringLiteral("framemd5"), QStringLiteral("-")},
                  &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_GE(framemd5Count(all), 88);
    EXPECT_LE(framemd5Count(all), 90);
    // A reader that starts at a later segment decodes from it on: every segment opens on a key frame.
    const QByteArray later =
        runFfmpeg({QStringLiteral("-live_start_index"), QStringLiteral("2"), QStringLiteral("-i"), url,
                   QStringLiteral("-t"), QStringLiteral("1"), QStringLiteral("-map"), QStringLiteral("0:v"),
                   QStringLiteral("-f"), QStringLiteral("framemd5"), QStringLiteral("-")},
                  &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_GE(framemd5Count(later), 29);

    const QString folder = writer->sessionDirectory();
    stopAndWait(*writer, true);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(reviewLog().contains(QStringLiteral("[Zentu.LiveHLS] finalize: video=150 ")));
}

// A capture faster than the review's rate: the review keeps evenly spaced pictures, at most 30 a second,
// still cut into 1 s segments that each open on their one key frame, with the sound (real, or silence
// that follows every picture, the skipped ones too) covering them.
TEST_F(ReviewFixture, AFasterCaptureGivesAtMostThirtyPicturesASecondStillCutEverySecond) {
    struct Case {
        int rate;
        bool includesAudio;
        int keptPerSecond;
    };
    const Case cases[] = {{60, true, 30}, {60, false, 30}, {50, true, 25}};
    const std::vector<SampleBuffer> frames = RecordingTest::pictures(30);
    const std::vector<SampleBuffer> blocks = RecordingTest::sound(47);
    ASSERT_EQ(frames.size(), 30u);
    ASSERT_EQ(blocks.size(), 47u);
    for (const Case& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("%1 fps%2").arg(c.rate).arg(c.includesAudio ? "" : ", no sound").toStdString());
        auto writer = make(c.includesAudio);
        ASSERT_TRUE(writer);
        // 3.5 s from 10.300 s on; the sound starts with the pictures and runs a little ahead of them.
        const int count = c.rate * 7 / 2;
        int block = 0;
        int heldBeforeTheSession = 0;
        for (int i = 0; i < count; ++i) {
            const double time = 10.3 + double(i) / c.rate;
            while (c.includesAudio && 10.3 + block * RecordingTest::kBlock <= time + 0.05) {
                feed(*writer, RecordingTest::at(blocks[block % 47], 10.3 + block * RecordingTest::kBlock));
                ++block;
            }
            if (i == 0)
                heldBeforeTheSession = block;
            feed(*writer, RecordingTest::at(frames[i % 30], time));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return writer->counters().segmentCount >= 3; }, 30000));
        const LiveHLSWriter::Counters counters = writer->counters();
        EXPECT_EQ(counters.droppedBacklog + counters.droppedNotReady, 0);
        EXPECT_EQ(counters.videoAppended + counters.skippedOverRate, count);
        EXPECT_EQ(counters.videoAppended, (count + 1) / 2); // every other picture
        if (c.includesAudio) // of the sound held for the opening only the first block is used
            EXPECT_EQ(counters.audioAppended, block - heldBeforeTheSession + 1);
        else // the silence reached the last picture, skipped or not
            EXPECT_EQ(counters.audioAppended, int(std::ceil((count - 1.0) / c.rate / RecordingTest::kBlock)));
        const QString folder = writer->sessionDirectory();
        stopAndWait(*writer, false);

        // The segments as written, read back in one piece.
        const QString playlist = QString::fromUtf8(fileBytes(folder + QStringLiteral("/index.m3u8")));
        QByteArray whole = fileBytes(folder + QStringLiteral("/init.mp4"));
        int segments = 0;
        for (const QString& line : playlist.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("#EXTINF:"))) {
                EXPECT_NEAR(line.mid(8).chopped(1).toDouble(), 1.0, 1.0 / 30) << line.toStdString();
            }
            if (line.endsWith(QLatin1String(".m4s"))) {
                whole += fileBytes(folder + QLatin1Char('/') + line);
                ++segments;
            }
        }
        ASSERT_GE(segments, 3);
        const QString path =
            home.write(QStringLiteral("whole-%1-%2.mp4").arg(c.rate).arg(c.includesAudio), whole);
        const QJsonArray packets = RecordingTest::ffprobe({"-select_streams", "v:0", "-show_entries",
                                                           "packet=pts_time,flags", path})["packets"]
                                       .toArray();
        ASSERT_EQ(packets.size(), qsizetype(segments) * c.keptPerSecond);
        const double first = packets[0].toObject()["pts_time"].toString().toDouble();
        double previous = 0;
        int keys = 0;
        for (qsizetype i = 0; i < packets.size(); ++i) {
            const QJsonObject packet = packets[i].toObject();
            const double time = packet["pts_time"].toString().toDouble() - first;
            // In decoding order, rising, evenly spaced after the first (which the muxer stretches by the
            // sound encoder's priming); a key frame opens each second, and only there.
            EXPECT_GT(time - previous, i == 0 ? -1 : 0.75 / 30) << i;
            if (i > 1) {
                EXPECT_NEAR(time - previous, 1.0 / c.keptPerSecond, 0.002) << i;
            }
            const bool key = packet["flags"].toString().startsWith(QLatin1Char('K'));
            EXPECT_EQ(key, i % c.keptPerSecond == 0) << i << " at " << time;
            keys += key ? 1 : 0;
            previous = time;
        }
        EXPECT_EQ(keys, segments);
        const RecordingTest::Track sound = RecordingTest::probeTrack(path, QStringLiteral("a:0"));
        EXPECT_NEAR(sound.start(), first, 0.03);
        EXPECT_GE(sound.end(), first + previous);
        EXPECT_LT(sound.largestHole(), 0.01) << sound.holes();
    }
}

// The rate's edges: a 30 fps capture whose clock jitters keeps every picture; one at 40 fps, whose
// pictures are each far enough apart, is cut off at 30 in every second of the review.
TEST_F(ReviewFixture, AJitteringCaptureKeepsItsPicturesAndNoSecondHoldsMoreThanThirty) {
    struct Case {
        double spacing;
        double jitter; // added to every other picture
        int kept;
    };
    const Case cases[] = {{1.0 / 30, 0.006, 60}, {1.0 / 40, 0, 60}};
    const std::vector<SampleBuffer> frames = RecordingTest::pictures(30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spacing);
        auto writer = make(false);
        ASSERT_TRUE(writer);
        const int count = int(std::lround(2.0 / c.spacing));
        for (int i = 0; i < count; ++i)
            feed(*writer, RecordingTest::at(frames[i % 30], 10.0 + i * c.spacing + (i % 2 ? c.jitter : 0)));
        const LiveHLSWriter::Counters counters = writer->counters();
        EXPECT_EQ(counters.videoAppended, c.kept);
        EXPECT_EQ(counters.skippedOverRate, count - c.kept);
        stopAndWait(*writer, true);
    }
}

// The recording writer's queue hands samples over while a segment waits for the disk: the hand-over
// and the counters never wait for that write. The segment's file is a pipe here, which holds the write
// until the test reads it.
TEST_F(ReviewFixture, HandingSamplesOverNeverWaitsForASegmentBeingWritten) {
    auto writer = make(true);
    ASSERT_TRUE(writer);
    const QString folder = writer->sessionDirectory();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(folder + QStringLiteral("/init.mp4")); }, 10000));
    const QByteArray pipe = QFile::encodeName(folder + QStringLiteral("/.seg0.m4s.part"));
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    std::thread delivery(
        [&] { writer->handleSegment(AssetWriter::SegmentType::media, QByteArray(1000, 's'), 1.0); });
    QTest::qWait(200); // the delivery now waits for a reader of its segment
    const SampleBuffer picture = RecordingTest::at(RecordingTest::pictures(1).front(), 0.1);
    const SampleBuffer block = RecordingTest::at(RecordingTest::sound(1).front(), 0.1);
    auto handOver = std::async(std::launch::async, [&] {
        writer->appendAudio(block);
        writer->appendVideo(picture);
        return writer->counters().segmentCount;
    });
    const bool handedOver = handOver.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    EXPECT_TRUE(handedOver) << "the hand-over waited for the segment's write";
    QByteArray written;
    const int reader = ::open(pipe.constData(), O_RDONLY);
    ASSERT_GE(reader, 0);
    char buffer[4096];
    for (ssize_t count; (count = ::read(reader, buffer, sizeof buffer)) > 0;)
        written.append(buffer, count);
    ::close(reader);
    delivery.join();
    EXPECT_EQ(handOver.get(), 0); // counted once it is on disk
    EXPECT_EQ(written, QByteArray(1000, 's'));
    EXPECT_EQ(writer->counters().segmentCount, 1);
    EXPECT_TRUE(writer->playlistText().endsWith(QStringLiteral("#EXTINF:1.00000,\nseg0.m4s\n")));
    writer->drainForTesting();
    EXPECT_EQ(writer->counters().pendingSessionFrames, 1);
    stopAndWait(*writer, true);
}

TEST_F(ReviewFixture, SynthesisedSilenceStandsInWithoutAnAudioDevice) {
    auto writer = make(false);
    ASSERT_TRUE(writer);
    const std::vector<SampleBuffer> pictures = RecordingTest::pictures(20);
    // 0.700 lies in the second half of its second: no session; 0.800 neither; 1.000 opens it.
    feed(*writer, RecordingTest::at(pictures[0], 0.7));
    feed(*writer, RecordingTest::at(pictures[1], 0.8));
    EXPECT_FALSE(writer->counters().sessionStarted);
    for (int i = 0; i < 16; ++i)
        feed(*writer, RecordingTest::at(pictures[2 + i], 1.0 + i / 30.0));
    EXPECT_TRUE(reviewLog().contains(QStringLiteral(
        "[Zentu.LiveHLS] session opened with both tracks at 1.000 (first segment 1.00s; no audio device")));
    // Sound follows the pictures, at most one chunk ahead of the last one (15/30 s after the first).
    const int chunks = writer->counters().audioAppended;
    EXPECT_GE(chunks, int(std::ceil(0.5 / (1024.0 / 48000))));
    EXPECT_LE(chunks, int(std::ceil(0.5 / (1024.0 / 48000))) + 1);
    feed(*writer, RecordingTest::at(RecordingTest::sound(1).front(), 1.6));
    EXPECT_EQ(writer->counters().realAudioIgnoredWhileSynthetic, 1);
    stopAndWait(*writer, true);
    EXPECT_TRUE(reviewLog().contains(QStringLiteral(" audioTrack=SYNTHESISED (real audio ignored: 1)\n")));
}

TEST_F(ReviewFixture, SilenceTakesOverWhenNoUsableSoundComesAndAnEarlyStopOnlyCleansUp) {
    std::atomic<double> clock{100.0};
    auto writer = make(true, [&] { return clock.load(); });
    ASSERT_TRUE(writer);
    const std::vector<SampleBuffer> pictures = RecordingTest::pictures(3);
    const std::vector<SampleBuffer> blocks = RecordingTest::sound(14);
    feed(*writer, RecordingTest::at(pictures[0], 0.2));
    // Sound that starts before the held picture never opens the session; 13 held push out the oldest.
    for (int i = 0; i < 13; ++i)
        feed(*writer, RecordingTest::at(blocks[i], 0.0 + i * 0.01));
    EXPECT_EQ(writer->counters().heldAudio, LiveHLSWriter::kMaxHeldAudio);
    clock = 106.0;
    feed(*writer, RecordingTest::at(pictures[1], 0.25));
    EXPECT_FALSE(writer->counters().sessionStarted);
    const QString folder = writer->sessionDirectory();
    auto early = make(true);
    ASSERT_TRUE(early);
    const QString earlyFolder = early->sessionDirectory();
    clock = 106.5;
    feed(*writer, RecordingTest::at(pictures[2], 0.3));
    EXPECT_TRUE(
        reviewLog().contains(QStringLiteral("[Zentu.LiveHLS] no usable audio 6.5s after the first frame (3 "
                                            "frames held) — opening the review session with a "
                                            "SYNTHESISED SILENT track")));
    EXPECT_TRUE(writer->counters().sessionStarted);
    EXPECT_TRUE(reviewLog().contains(
        QStringLiteral("session opened with both tracks at 0.300 (first segment 0.70s; no audio device")));

    // A stop before the session opened: summary with no segment, folder gone, encoder never finished.
    stopAndWait(*early, true);
    EXPECT_FALSE(QFileInfo::exists(earlyFolder));
    EXPECT_TRUE(reviewLog().contains(QStringLiteral("preSession=0v/0a backlogDropped=0 segments=0\n")));
    stopAndWait(*writer, true);
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(ReviewFixture, LaunchSweepRemovesOnlyLeftoverSessionFoldersOfDeadCaptures) {
    QDir().mkpath(root);
    auto leftover = [&](qint64 bytes) {
        const QString folder =
            root + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/seg0.m4s"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(bytes));
        return folder;
    };
    const QStringList orphans = {leftover(1'500'000), leftover(800'000), leftover(0)};
    // Not ours: a folder of another name, and a session-named link to a folder elsewhere.
    QDir().mkpath(root + QStringLiteral("/keep-me"));
    TestSupport::TempDir elsewhere;
    elsewhere.write(QStringLiteral("precious"), "data");
    const QString linked =
        root + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    ASSERT_TRUE(QFile::link(elsewhere.path(), linked));
    // A capture that still runs (here or in another instance) holds its folder's lock.
    auto running = make(true);
    ASSERT_TRUE(running);

    LiveHLSWriter::sweepOrphans(root);
    for (const QString& orphan : orphans)
        EXPECT_FALSE(QFileInfo::exists(orphan));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/keep-me")));
    EXPECT_TRUE(QFileInfo(linked).isSymLink());
    EXPECT_TRUE(QFile::exists(elsewhere.filePath(QStringLiteral("precious"))));
    EXPECT_TRUE(QFileInfo::exists(running->sessionDirectory()));
    EXPECT_TRUE(reviewLog().contains(
        QStringLiteral("[Zentu.LiveHLS] swept 3 orphaned live-review directories (2 MB)\n")));

    // Once the capture is gone (its process ended without a stop), the next sweep takes its folder.
    const QString runningFolder = running->sessionDirectory();
    const std::weak_ptr<LiveHLSWriter> gone = running;
    running.reset();
    // A task of its queue may hold the writer a moment longer, and its last owner's thread then runs
    // the destructor that lets the lock go: sweep until the folder is free.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone.expired(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            LiveHLSWriter::sweepOrphans(root);
            return !QFileInfo::exists(runningFolder);
        },
        10000));
    EXPECT_TRUE(reviewLog().contains(QStringLiteral("swept 1 orphaned live-review directory (0 MB)\n")));

    // A root that is a link is never swept through.
    const QString linkedRoot = home.filePath(QStringLiteral("linked-root"));
    const QString victim = leftover(10);
    ASSERT_TRUE(QFile::link(root, linkedRoot));
    LiveHLSWriter::sweepOrphans(linkedRoot);
    EXPECT_TRUE(QFileInfo::exists(victim));
}

TEST_F(ReviewFixture, ARecordingWriterFeedsAReviewThatPlays) {
    TestSupport::TempDir folder;
    RecordingWriter::Options options;
    RecordingTest::FakeClock clock;
    options.hostClock = clock.function();
    auto recording = RecordingWriter::create(folder.filePath(QStringLiteral("live.mov")), 320, 240, true,
                                             RecordingWriter::Profile::liveCapture, 1'000'000, 30, options);
    ASSERT_TRUE(recording);
    auto review = make(true);
    ASSERT_TRUE(review);
    recording->setLiveReviewSink(review);
    // 5.2 s from host time 1000 on, sound and pictures interleaved by time.
    LiveReviewTest::Capture(*recording, *review, clock).feed(5.2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !review->playlistUrl().isEmpty(); }, 30000));
    recording->setLiveReviewSink(nullptr);
    EXPECT_EQ(review->counters().droppedBacklog, 0);
    int exitCode = -1;
    const QByteArray played = runFfmpeg(
        {QStringLiteral("-live_start_index"), QStringLiteral("0"), QStringLiteral("-i"),
         review->playlistUrl().toString(), QStringLiteral("-t"), QStringLiteral("3"), QStringLiteral("-map"),
         QStringLiteral("0:v"), QStringLiteral("-f"), QStringLiteral("framemd5"), QStringLiteral("-")},
        &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_GE(framemd5Count(played), 88);
    stopAndWait(*review, true);
    EXPECT_TRUE(RecordingTest::finalizeAndWait(*recording).has_value());
}
