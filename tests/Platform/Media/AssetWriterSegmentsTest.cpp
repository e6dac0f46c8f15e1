// The movie writer's segmented output: an initialization segment and one-second media segments
// handed to a callback, each opening on a key frame, read back by ffprobe and played as HLS by ffmpeg.
#include "MediaTestSupport.h"

#include "Platform/Media/AssetWriter.h"
#include "support/ChildProcess.h"
#include "support/MovieProbe.h"
#include "support/TempDir.h"

#include <QFile>
#include <QPainter>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace Platform;
using namespace Platform::Media;

namespace {

// One call of the segment callback, kept as it came. `videoSeconds` is the length the writer
// reports, which the test also puts into the playlist.
struct DeliveredSegment {
    AssetWriter::SegmentType type;
    QByteArray bytes;
    double videoSeconds;
};

// Gathers the segments in the order they are delivered. The mutex is there because the writer may
// call back from a thread other than the test's.
struct SegmentCollector {
    std::mutex mutex;
    std::vector<DeliveredSegment> segments;
    AssetWriter::SegmentOutput output() {
        // The callback holds a pointer to this collector, so the collector must outlive the
        // writer. The test declares it first, which makes it the last to be destroyed.
        return [this](AssetWriter::SegmentType type, QByteArray bytes, double seconds) {
            std::lock_guard lock(mutex);
            segments.push_back({type, std::move(bytes), seconds});
        };
    }
};

// Settings that can be segmented: no file path, since the bytes go to the callback, and both
// tracks present. The refusal test starts from these and spoils one thing at a time.
AssetWriter::Settings segmentedSettings(AssetWriter::SegmentOutput output) {
    AssetWriter::Settings settings;
    settings.segmentOutput = std::move(output);
    settings.segmentIntervalSeconds = 1.0;
    settings.expectsMediaDataInRealTime = true;
    AssetWriter::VideoSettings video;
    video.size = QSize(160, 120);
    video.averageBitRate = 500'000;
    video.allowsFrameReordering = false;
    video.timeScale = 90000;
    video.lowLatency = true;
    // Thirty pictures at 30 a second are one second, the same as the segment interval, so a key
    // frame is due exactly where each segment has to start.
    video.maxKeyFrameInterval = 30;
    settings.video = video;
    settings.audio = AssetWriter::AudioSettings{48000, 2, 128'000};
    return settings;
}

QImage segmentPicture(int index) {
    QImage image(QSize(160, 120), QImage::Format_RGB32);
    image.fill(QColor(30, 90, 150));
    QPainter painter(&image);
    // The bar moves 5 pixels per picture and starts over after 32, so neighbouring pictures differ
    // and the encoder has real changes to code.
    painter.fillRect(QRect((index * 5) % 160, 0, 20, 120), Qt::yellow);
    return image;
}

// Writes `pictures` pictures at 30 a second from time zero, with sound beside them, and finishes.
void writeSegmented(AssetWriter& writer, int pictures) {
    // Counts stereo sound frames appended so far, which is also the time of the next block in
    // units of 1/48000 s.
    std::int64_t sound = 0;
    for (int i = 0; i < pictures; ++i) {
        ASSERT_TRUE(
            MediaTest::waitUntil([&] { return writer.isReadyForMoreMediaData(AssetWriter::Input::video); }));
        // 3000 ticks of the 90000 clock are 1/30 s, so picture 30 is at exactly 1 s.
        ASSERT_TRUE(writer.appendVideo(VideoSample{segmentPicture(i), nullptr, MediaTime(i * 3000, 90000)}));
        // Keeps the sound at or past the end of the current picture. Picture 0 needs 1600 frames,
        // which takes two blocks of 1024 and leaves the sound at 2048.
        while (sound < std::int64_t(i + 1) * 48000 / 30) {
            ASSERT_TRUE(MediaTest::waitUntil(
                [&] { return writer.isReadyForMoreMediaData(AssetWriter::Input::audio); }));
            ASSERT_TRUE(
                writer.appendAudio(AudioSample{std::vector<float>(2048, 0.0f), MediaTime(sound, 48000)}));
            sound += 1024;
        }
    }
    std::atomic<bool> done{false};
    // The completion may run on another thread and sets a local by reference, so the function
    // waits for it before returning. An ASSERT that fails here leaves only this helper; the caller
    // notices through the writer's status.
    writer.finishWriting([&] { done = true; });
    ASSERT_TRUE(MediaTest::waitUntil([&] { return done.load(); }, 60000));
}

} // namespace

TEST(AssetWriterSegments, CutsOneSecondSegmentsThatEachOpenOnAKeyFrameAndPlayAsHls) {
    SegmentCollector collector;
    MediaError error;
    auto writer = AssetWriter::create(segmentedSettings(collector.output()), &error);
    ASSERT_TRUE(writer) << error.description.toStdString();
    ASSERT_TRUE(writer->startWriting());
    writeSegmented(*writer, 105); // 3.5 s
    ASSERT_EQ(writer->status(), AssetWriter::Status::completed);

    // Held until the test ends, so reading the list can't overlap with a delivery.
    std::lock_guard lock(collector.mutex);
    ASSERT_EQ(collector.segments.size(), 5u); // the header and 1 + 1 + 1 + 0.5 s
    EXPECT_EQ(collector.segments[0].type, AssetWriter::SegmentType::initialization);
    // The header must announce both tracks, here by their handler types, and hold no `moof`, which
    // would mean that media had slipped into it.
    EXPECT_TRUE(collector.segments[0].bytes.contains("vide") && collector.segments[0].bytes.contains("soun"));
    EXPECT_FALSE(collector.segments[0].bytes.contains("moof"));
    // 105 pictures divide into three runs of 30 and a last one of 15, which is 0.5 s.
    const double expected[] = {1.0, 1.0, 1.0, 0.5};
    for (int i = 1; i < 5; ++i) {
        const DeliveredSegment& segment = collector.segments[i];
        EXPECT_EQ(segment.type, AssetWriter::SegmentType::media) << i;
        // An MP4 box starts with four bytes of size followed by its type, so the type is at offset
        // 4.
        EXPECT_EQ(segment.bytes.mid(4, 4), "moof") << i;
        EXPECT_NEAR(segment.videoSeconds, expected[i - 1], 0.001) << i;
    }

    // The pieces laid end to end are one fragmented movie with a key frame every 30 pictures only.
    TestSupport::TempDir folder;
    QByteArray whole;
    QByteArray playlist = "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:1\n#EXT-X-PLAYLIST-TYPE:EVENT\n"
                          "#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-MAP:URI=\"init.mp4\"\n";
    folder.write(QStringLiteral("init.mp4"), collector.segments[0].bytes);
    // The header goes into the joined movie but gets no playlist entry, because EXT-X-MAP already
    // names it. Numbering is shifted by one for that reason: segments[1] becomes seg0.m4s.
    for (std::size_t i = 0; i < collector.segments.size(); ++i) {
        whole += collector.segments[i].bytes;
        if (i == 0)
            continue;
        const QString name = QStringLiteral("seg%1.m4s").arg(i - 1);
        folder.write(name, collector.segments[i].bytes);
        playlist += QStringLiteral("#EXTINF:%1,\n%2\n")
                        .arg(collector.segments[i].videoSeconds, 0, 'f', 5)
                        .arg(name)
                        .toUtf8();
    }
    playlist += "#EXT-X-ENDLIST\n";
    const QString movie = folder.write(QStringLiteral("whole.mp4"), whole);
    const TestSupport::ProbedMovie probed = TestSupport::probeMovie(movie);
    ASSERT_TRUE(probed.video() && probed.audio());
    EXPECT_EQ(probed.video()->codecName, QStringLiteral("h264"));
    EXPECT_EQ(probed.audio()->codecName, QStringLiteral("aac"));
    // Asserted, so that the loop below looks at a full list of 105 flags and expects key frames at
    // 0, 30, 60 and 90.
    ASSERT_EQ(probed.keyFrames.size(), 105u);
    for (std::size_t i = 0; i < probed.keyFrames.size(); ++i)
        EXPECT_EQ(probed.keyFrames[i], i % 30 == 0) << "picture " << i;

    // ffmpeg's HLS reader plays the segments through a playlist, every picture of them.
    const QString index = folder.write(QStringLiteral("index.m3u8"), playlist);
    TestSupport::ChildProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), index,
                  QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-f"),
                  QStringLiteral("framemd5"), QStringLiteral("-")});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    const QList<QByteArray> lines = ffmpeg.readAllStandardOutput().split('\n');
    // The framemd5 output has one line per picture, starting with the stream number and a comma;
    // its header lines start with '#' and are not counted.
    const auto frames = std::count_if(lines.begin(), lines.end(),
                                      [](const QByteArray& line) { return line.startsWith("0,"); });
    EXPECT_EQ(frames, 105);
}

TEST(AssetWriterSegments, RefusesSettingsItCannotSegment) {
    struct Case {
        const char* name;
        std::function<void(AssetWriter::Settings&)> change;
    };
    // Each entry spoils a single setting of an otherwise valid set, so a refusal can be put down
    // to that setting.
    const Case cases[] = {
        {"a file as well", [](AssetWriter::Settings& s) { s.path = QStringLiteral("/tmp/movie.mp4"); }},
        {"no pictures", [](AssetWriter::Settings& s) { s.video.reset(); }},
        {"a QuickTime movie",
         [](AssetWriter::Settings& s) { s.fileType = AssetWriter::FileType::quickTimeMovie; }},
        {"no interval", [](AssetWriter::Settings& s) { s.segmentIntervalSeconds = 0; }},
    };
    for (const Case& c : cases) {
        // The callback ignores its arguments; it has to be there because without one these would
        // not be segmented settings.
        AssetWriter::Settings settings = segmentedSettings([](auto, auto, auto) {});
        c.change(settings);
        MediaError error;
        EXPECT_FALSE(AssetWriter::create(settings, &error)) << c.name;
    }
}
