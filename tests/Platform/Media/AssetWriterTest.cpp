// The movie writer: what it writes (checked with ffprobe), how it pulls samples, and how it fails.
#include "MediaTestSupport.h"

#include "Platform/Media/AssetWriter.h"
#include "Platform/SerialQueue.h"
#include "support/MovieProbe.h"
#include "support/TempDir.h"

#include <QFile>
#include <QPainter>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

using namespace Platform;
using namespace Platform::Media;

namespace {

QImage picture(int index, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 80, 160));
    QPainter painter(&image);
    painter.fillRect(QRect((index * 4) % size.width(), 0, 24, size.height()), Qt::yellow);
    return image;
}

AssetWriter::Settings movieSettings(const QString& path, QSize size, bool withAudio) {
    AssetWriter::Settings settings;
    settings.path = path;
    AssetWriter::VideoSettings video;
    video.size = size;
    video.averageBitRate = 2'000'000;
    settings.video = video;
    if (withAudio)
        settings.audio = AssetWriter::AudioSettings{};
    return settings;
}

// Pulls `frames` pictures at 30 fps and as much sound into the writer and finishes it; true when
// the completion came.
bool writeThrough(AssetWriter& writer, int frames, bool withAudio) {
    auto videoQueue = std::make_shared<SerialQueue>("test.video");
    auto audioQueue = std::make_shared<SerialQueue>("test.audio");
    std::atomic<int> done{withAudio ? 0 : 1};
    bool videoEnded = false; // each pump counts its end once, on its own queue
    bool audioEnded = false;
    int nextFrame = 0;
    std::int64_t nextSample = 0;
    const std::int64_t samples = std::int64_t(frames) * 44100 / 30;
    const QSize size = writer.settings().video->size;
    writer.requestMediaDataWhenReady(AssetWriter::Input::video, videoQueue, [&] {
        if (videoEnded)
            return;
        while (writer.isReadyForMoreMediaData(AssetWriter::Input::video)) {
            if (nextFrame >= frames) {
                writer.markAsFinished(AssetWriter::Input::video);
                videoEnded = true;
                ++done;
                return;
            }
            if (!writer.appendVideo(VideoSample{picture(nextFrame, size), nullptr, MediaTime(nextFrame, 30)}))
                break;
            ++nextFrame;
        }
        if (writer.status() != AssetWriter::Status::writing && !videoEnded) {
            videoEnded = true;
            ++done;
        }
    });
    if (withAudio) {
        writer.requestMediaDataWhenReady(AssetWriter::Input::audio, audioQueue, [&] {
            if (audioEnded)
                return;
            while (writer.isReadyForMoreMediaData(AssetWriter::Input::audio)) {
                if (nextSample >= samples) {
                    writer.markAsFinished(AssetWriter::Input::audio);
                    audioEnded = true;
                    ++done;
                    return;
                }
                const int count = int(std::min<std::int64_t>(1024, samples - nextSample));
                AudioSample sample;
                sample.time = MediaTime(nextSample, 44100);
                for (int i = 0; i < count; ++i) {
                    const float value =
                        float(0.3 * std::sin(2 * M_PI * 440 * double(nextSample + i) / 44100));
                    sample.interleaved.push_back(value);
                    sample.interleaved.push_back(value);
                }
                if (!writer.appendAudio(std::move(sample)))
                    break;
                nextSample += count;
            }
            if (writer.status() != AssetWriter::Status::writing && !audioEnded) {
                audioEnded = true;
                ++done;
            }
        });
    }
    if (!MediaTest::waitUntil([&] { return done.load() == 2; }, 60000))
        return false;
    writer.requestMediaDataWhenReady(AssetWriter::Input::video, nullptr, nullptr);
    writer.requestMediaDataWhenReady(AssetWriter::Input::audio, nullptr, nullptr);
    videoQueue->stop();
    audioQueue->stop();
    std::atomic<int> completions{0};
    writer.finishWriting([&] { ++completions; });
    return MediaTest::waitUntil([&] { return completions.load() == 1; }, 60000);
}

struct FaultScope {
    explicit FaultScope(std::function<bool(AssetWriter::FaultPoint, std::int64_t)> injector) {
        AssetWriter::setFaultInjector(std::move(injector));
    }
    ~FaultScope() { AssetWriter::setFaultInjector({}); }
};

} // namespace

TEST(AssetWriter, WritesH264AndAacWithTheIndexAtTheFront) {
    TestSupport::TempDir dir;
    const QString path = dir.filePath("movie.mp4");
    MediaError error;
    auto writer = AssetWriter::create(movieSettings(path, QSize(320, 240), true), &error);
    ASSERT_TRUE(writer) << error.description.toStdString();
    ASSERT_TRUE(writer->startWriting());
    ASSERT_TRUE(writeThrough(*writer, 75, true));
    ASSERT_EQ(writer->status(), AssetWriter::Status::completed);
    EXPECT_EQ(writer->writtenVideoFrameCount(), 75);

    const TestSupport::ProbedMovie movie = TestSupport::probeMovie(path);
    ASSERT_TRUE(movie.video());
    ASSERT_TRUE(movie.audio());
    EXPECT_EQ(movie.video()->codecName, "h264");
    EXPECT_EQ(movie.video()->pixelFormat, "yuv420p");
    EXPECT_EQ(movie.video()->width, 320);
    EXPECT_EQ(movie.video()->height, 240);
    EXPECT_EQ(movie.audio()->codecName, "aac");
    EXPECT_EQ(movie.audio()->sampleRate, 44100);
    EXPECT_EQ(movie.audio()->channels, 2);
    EXPECT_NEAR(movie.video()->duration, 2.5, 1.0 / 30);
    EXPECT_EQ(movie.frameTimes.size(), 75u);
    EXPECT_LE(movie.largestKeyFrameDistance(), 30);
    EXPECT_TRUE(movie.indexAtFront()) << movie.topLevelBoxes.join(' ').toStdString();
}

TEST(AssetWriter, SoundIsHeldBackOnceItLeadsThePictureBy1Second) {
    TestSupport::TempDir dir;
    MediaError error;
    auto writer = AssetWriter::create(movieSettings(dir.filePath("lead.mp4"), QSize(64, 48), true), &error);
    ASSERT_TRUE(writer && writer->startWriting());
    ASSERT_TRUE(writer->appendVideo(VideoSample{picture(0, QSize(64, 48)), nullptr, MediaTime(0, 30)}));
    std::int64_t appended = 0;
    while (writer->isReadyForMoreMediaData(AssetWriter::Input::audio) && appended < 44100 * 3) {
        AudioSample sample{std::vector<float>(2048, 0.0f), MediaTime(appended, 44100)};
        ASSERT_TRUE(writer->appendAudio(std::move(sample)));
        appended += 1024;
    }
    // Held back just past 1 s, whatever the worker has written meanwhile.
    EXPECT_GT(appended, 44100);
    EXPECT_LT(appended, 44100 + 2048);
    // The picture catching up lets the sound go on.
    ASSERT_TRUE(writer->appendVideo(VideoSample{picture(1, QSize(64, 48)), nullptr, MediaTime(15, 30)}));
    EXPECT_TRUE(
        MediaTest::waitUntil([&] { return writer->isReadyForMoreMediaData(AssetWriter::Input::audio); }));
    // So does the picture's end.
    writer->markAsFinished(AssetWriter::Input::video);
    EXPECT_TRUE(writer->isReadyForMoreMediaData(AssetWriter::Input::audio) || MediaTest::waitUntil([&] {
                    return writer->isReadyForMoreMediaData(AssetWriter::Input::audio);
                }));
    writer->cancelWriting();
}

TEST(AssetWriter, AFailureEndsWritingRemovesTheFileAndCompletesOnce) {
    struct Case {
        const char* name;
        AssetWriter::FaultPoint point;
        std::int64_t index;
    };
    const std::vector<Case> cases{
        {"start", AssetWriter::FaultPoint::startWriting, 0},
        {"fifth picture", AssetWriter::FaultPoint::videoFrame, 4},
        {"third sound sample", AssetWriter::FaultPoint::audioFrame, 2},
        {"finish", AssetWriter::FaultPoint::finishWriting, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultScope fault([c](AssetWriter::FaultPoint point, std::int64_t index) {
            return point == c.point && index == c.index;
        });
        TestSupport::TempDir dir;
        const QString path = dir.filePath("failing.mp4");
        MediaError error;
        auto writer = AssetWriter::create(movieSettings(path, QSize(64, 48), true), &error);
        ASSERT_TRUE(writer);
        if (writer->startWriting())
            EXPECT_TRUE(writeThrough(*writer, 30, true));
        else
            writer->finishWriting([] {});
        EXPECT_EQ(writer->status(), AssetWriter::Status::failed);
        EXPECT_TRUE(writer->error().has_value());
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST(AssetWriter, PicturesOutOfOrderOrOfAnotherSizeFailTheMovie) {
    const std::vector<std::pair<VideoSample, VideoSample>> cases{
        {VideoSample{picture(0, QSize(64, 48)), nullptr, MediaTime(2, 30)},
         VideoSample{picture(1, QSize(64, 48)), nullptr, MediaTime(2, 30)}},
        {VideoSample{picture(0, QSize(64, 48)), nullptr, MediaTime(0, 30)},
         VideoSample{picture(1, QSize(66, 48)), nullptr, MediaTime(1, 30)}},
    };
    for (const auto& [first, second] : cases) {
        TestSupport::TempDir dir;
        const QString path = dir.filePath("bad.mp4");
        MediaError error;
        auto writer = AssetWriter::create(movieSettings(path, QSize(64, 48), false), &error);
        ASSERT_TRUE(writer && writer->startWriting());
        writer->appendVideo(first);
        writer->appendVideo(second);
        writer->markAsFinished(AssetWriter::Input::video);
        std::atomic<bool> completed{false};
        writer->finishWriting([&] { completed = true; });
        ASSERT_TRUE(MediaTest::waitUntil([&] { return completed.load(); }));
        EXPECT_EQ(writer->status(), AssetWriter::Status::failed);
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST(AssetWriter, RefusesSettingsItCannotWrite) {
    TestSupport::TempDir dir;
    const QString path = dir.filePath("x.mp4");
    AssetWriter::Settings noTrack;
    noTrack.path = path;
    AssetWriter::Settings odd = movieSettings(path, QSize(65, 48), false);
    AssetWriter::Settings empty = movieSettings(path, QSize(0, 48), false);
    AssetWriter::Settings noTiming = movieSettings(path, QSize(64, 48), false);
    noTiming.video->frameDuration = MediaTime::zero();
    AssetWriter::Settings noPath = movieSettings(QString(), QSize(64, 48), false);
    for (const AssetWriter::Settings& settings : {noTrack, odd, empty, noTiming, noPath}) {
        MediaError error;
        EXPECT_FALSE(AssetWriter::create(settings, &error));
        EXPECT_FALSE(error.description.isEmpty());
    }
}

TEST(AssetWriter, CancellingRemovesThePartlyWrittenFile) {
    TestSupport::TempDir dir;
    const QString path = dir.filePath("cancelled.mp4");
    MediaError error;
    auto writer = AssetWriter::create(movieSettings(path, QSize(64, 48), false), &error);
    ASSERT_TRUE(writer && writer->startWriting());
    for (int i = 0; i < 3; ++i)
        writer->appendVideo(VideoSample{picture(i, QSize(64, 48)), nullptr, MediaTime(i, 30)});
    writer->cancelWriting();
    EXPECT_EQ(writer->status(), AssetWriter::Status::cancelled);
    writer.reset();
    EXPECT_FALSE(QFile::exists(path));
}
