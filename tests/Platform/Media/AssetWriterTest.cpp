// The movie writer: what it writes (checked with ffprobe), how it pulls samples, and how it fails.
#include "MediaTestSupport.h"

#include "Platform/Media/AssetWriter.h"
#include "Platform/SerialQueue.h"
#include "support/FileSizeLimit.h"
#include "support/MovieProbe.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    // The bar moves 4 pixels per picture and starts over when it has crossed the width, after 16
    // pictures at 64 wide or 40 at 160. Consecutive pictures therefore differ.
    painter.fillRect(QRect((index * 4) % size.width(), 0, 24, size.height()), Qt::yellow);
    return image;
}

// The base for the other settings in these tests: a path, one video track and, if asked for, sound
// with the default format, which the first test finds to be 44100 Hz stereo.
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

// A QuickTime movie in half-second fragments, as a live capture writes it.
AssetWriter::Settings fragmentedSettings(const QString& path, bool withAudio, MediaTime frameDuration) {
    AssetWriter::Settings settings = movieSettings(path, QSize(160, 120), withAudio);
    settings.fileType = AssetWriter::FileType::quickTimeMovie;
    settings.movieFragmentIntervalSeconds = 0.5;
    // Real-time inputs do not hold each other back, which the tests need when sound runs far ahead
    // or starts late.
    settings.expectsMediaDataInRealTime = true;
    // Fragments already written stay on disk after a failure or a cancel; the tests for both read
    // the file afterwards.
    settings.removesFileOnFailure = false;
    settings.video->allowsFrameReordering = false;
    // A 90 kHz clock holds 1/30 s (3000 ticks) and 1/60 s (1500 ticks) exactly, and the small
    // jitter some tests add as well.
    settings.video->timeScale = 90000;
    // Only the expected spacing. Some tests feed pictures at another rate on purpose to show that
    // cuts and times follow the pictures' own stamps.
    settings.video->frameDuration = frameDuration;
    settings.video->lowLatency = true;
    return settings;
}

// An MPEG-4 movie in half-second fragments made ordinary when it is finished, as a screen recording
// writes it.
AssetWriter::Settings finishedFragmentsSettings(const QString& path) {
    AssetWriter::Settings settings = movieSettings(path, QSize(160, 120), true);
    settings.video->allowsFrameReordering = false;
    settings.movieFragmentIntervalSeconds = 0.5;
    // Sets this apart from fragmentedSettings: the file grows in fragments, but the finished movie
    // must have its index in front and no fragments left.
    settings.finishesWithIndexInFront = true;
    settings.expectsMediaDataInRealTime = true;
    settings.removesFileOnFailure = false;
    settings.video->timeScale = 90000;
    return settings;
}

// Appends pictures at 30 a second (and the sound with them) from picture `from` on, until `enough`.
bool appendUntil(AssetWriter& writer, int& next, std::int64_t& sound, const std::function<bool()>& enough,
                 int limit = 600) {
    // `next` and `sound` belong to the caller and carry over between calls, so a second call goes
    // on where the first stopped. The settings must have a video track, since its size is read
    // here.
    const QSize size = writer.settings().video->size;
    // A bound of 600 pictures, 20 s of movie, ends the loop if the condition does not come true.
    for (const int end = next + limit; next < end; ++next) {
        // Asked before each picture, so nothing more is appended once it holds: with `next >= 90`,
        // pictures 0 to 89 are in and 90 is not.
        if (enough())
            return true;
        // When the writer stops taking samples, the answer is still what `enough` says. A caller
        // waiting for the writer to fail gets true here, and one waiting for more fragments gets
        // false.
        if (!MediaTest::waitUntil([&] { return writer.isReadyForMoreMediaData(AssetWriter::Input::video); }))
            return enough();
        if (!writer.appendVideo(VideoSample{picture(next, size), nullptr, MediaTime(next, 30)}))
            return enough();
        // Sound is brought level with the end of this picture. Picture 0 needs 1470 frames, so two
        // blocks of 1024 go in and `sound` stands at 2048.
        while (sound < std::int64_t(next + 1) * 44100 / 30) {
            if (!MediaTest::waitUntil(
                    [&] { return writer.isReadyForMoreMediaData(AssetWriter::Input::audio); }) ||
                !writer.appendAudio(AudioSample{std::vector<float>(2048, 0.0f), MediaTime(sound, 44100)}))
                return enough();
            sound += 1024;
        }
    }
    return enough();
}

// True means only that the completion came; a failed movie completes too, so callers check the
// status separately.
bool finishAndWait(AssetWriter& writer) {
    std::atomic<bool> completed{false};
    writer.finishWriting([&] { completed = true; });
    return MediaTest::waitUntil([&] { return completed.load(); }, 60000);
}

// True when the file is a row of whole boxes, none cut off at its end.
bool endsOnAWholeBox(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Hops from box to box by the size each one states, without looking inside. An empty file
    // counts as whole.
    qint64 at = 0;
    while (at + 8 <= file.size()) {
        file.seek(at);
        const QByteArray header = file.read(8);
        // The size is four bytes, highest first, and includes the header itself. The casts to
        // uchar keep bytes of 0x80 and above from turning negative.
        const qint64 size = (qint64(uchar(header[0])) << 24) | (qint64(uchar(header[1])) << 16) |
                            (qint64(uchar(header[2])) << 8) | qint64(uchar(header[3]));
        // A size under 8 can't cover its own header, and a size of 0 would keep the loop in place.
        // The special values 0 and 1 that the format allows are thus rejected too.
        if (size < 8)
            return false;
        at += size;
    }
    // A box cut short makes the sum overshoot: boxes of 40 and 80 in a file of 100 bytes end at
    // 120. A stray tail of fewer than 8 bytes leaves the sum short instead.
    return at == file.size();
}

// The pictures (the samples of track 1) of each fragment of a fragmented movie, in file order.
std::vector<int> picturesPerFragment(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // Reads a big-endian 32-bit number, the byte order of MP4 boxes, at an offset into the whole
    // file.
    auto be32 = [&](qsizetype at) {
        return (quint32(uchar(bytes[at])) << 24) | (quint32(uchar(bytes[at + 1])) << 16) |
               (quint32(uchar(bytes[at + 2])) << 8) | quint32(uchar(bytes[at + 3]));
    };
    std::vector<int> fragments;
    // Goes through the boxes between two offsets and calls itself for the containers that matter,
    // which is why it is a std::function it can refer to by name. `track` is passed by reference
    // so that what a `tfhd` sets is still known at the `trun` after it.
    std::function<void(qsizetype, qsizetype, quint32&)> walk = [&](qsizetype from, qsizetype to,
                                                                   quint32& track) {
        for (qsizetype at = from; at + 8 <= to;) {
            const qsizetype size = be32(at);
            const QByteArray type = bytes.mid(at + 4, 4);
            // Stops at a size that is too small or runs past the enclosing box, so a torn file
            // gives the counts found up to there.
            if (size < 8 || at + size > to)
                return;
            if (type == "moof") {
                // Every `moof` opens a new count, even if it turns out to hold no pictures, so a
                // fragment with sound alone shows up as 0.
                fragments.push_back(0);
                walk(at + 8, at + size, track);
            } else if (type == "traf") {
                walk(at + 8, at + size, track);
            } else if (type == "tfhd") {
                // After 8 bytes of header and 4 of version and flags comes the track number. In a
                // `trun` the sample count is at the same offset.
                track = be32(at + 12);
            } else if (type == "trun" && track == 1) {
                // Added up, because one fragment may hold several runs for the same track.
                fragments.back() += int(be32(at + 12));
            }
            at += size;
        }
    };
    quint32 track = 0;
    walk(0, bytes.size(), track);
    return fragments;
}

// Appends, as a live source does, sound in step up to `until` (in 1024-frame blocks at 44.1 kHz).
void appendSoundUntil(AssetWriter& writer, std::int64_t& next, double until) {
    // `next` counts sound frames and `until` is in seconds. Whole blocks are appended, so the
    // sound ends at or just past the mark: from zero to 0.5 s (22050 frames) takes 22 blocks, or
    // 22528 frames.
    while (double(next) / 44100 < until) {
        ASSERT_TRUE(
            MediaTest::waitUntil([&] { return writer.isReadyForMoreMediaData(AssetWriter::Input::audio); }));
        ASSERT_TRUE(writer.appendAudio(AudioSample{std::vector<float>(2048, 0.0f), MediaTime(next, 44100)}));
        next += 1024;
    }
}

// Pulls `frames` pictures at 30 fps and as much sound into the writer and finishes it; true when
// the completion came.
bool writeThrough(AssetWriter& writer, int frames, bool withAudio) {
    // Each input gets its own queue, so the two pumps run independently, as they would for a real
    // source.
    auto videoQueue = std::make_shared<SerialQueue>("test.video");
    auto audioQueue = std::make_shared<SerialQueue>("test.audio");
    // Counts finished pumps. Without sound it starts at 1, so the wait below is for 2 in both
    // cases.
    std::atomic<int> done{withAudio ? 0 : 1};
    bool videoEnded = false; // each pump counts its end once, on its own queue
    bool audioEnded = false;
    int nextFrame = 0;
    std::int64_t nextSample = 0;
    const std::int64_t samples = std::int64_t(frames) * 44100 / 30;
    const QSize size = writer.settings().video->size;
    writer.requestMediaDataWhenReady(AssetWriter::Input::video, videoQueue, [&] {
        // The writer may call again after the pump has ended, and that call must not count the end
        // twice or mark the input finished again.
        if (videoEnded)
            return;
        // Appends as long as the writer takes more, then returns; the next call picks up at
        // `nextFrame`, which lives outside the callback.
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
        // A writer that has failed takes no more samples, so the pump would not reach its last
        // picture. Counting it as ended here lets the wait below finish, and the caller can then
        // look at the failure.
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
                // The last block is cut to fit: 75 pictures need 110250 sound frames, which is 107
                // full blocks and one of 682.
                const int count = int(std::min<std::int64_t>(1024, samples - nextSample));
                AudioSample sample;
                sample.time = MediaTime(nextSample, 44100);
                for (int i = 0; i < count; ++i) {
                    // A quiet 440 Hz tone whose phase comes from the position in the whole movie,
                    // so there is no click between blocks. The same value goes to left and right.
                    const float value =
                        float(0.3 * std::sin(2 * M_PI * 440 * double(nextSample + i) / 44100));
                    sample.interleaved.push_back(value);
                    sample.interleaved.push_back(value);
                }
                if (!writer.appendAudio(std::move(sample)))
                    break;
                // Moves on by what was really appended, and only after the append succeeded.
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
    // The callbacks refer to this function's locals, so they are withdrawn and their queues
    // stopped before finishing and returning.
    writer.requestMediaDataWhenReady(AssetWriter::Input::video, nullptr, nullptr);
    writer.requestMediaDataWhenReady(AssetWriter::Input::audio, nullptr, nullptr);
    videoQueue->stop();
    audioQueue->stop();
    std::atomic<int> completions{0};
    writer.finishWriting([&] { ++completions; });
    return MediaTest::waitUntil([&] { return completions.load() == 1; }, 60000);
}

// Installs a fault for the length of a scope. The injector is shared by all writers, so the
// destructor clears it even when an ASSERT leaves the test early; otherwise the next test would
// inherit the fault.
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
    // 75 pictures at 30 a second are 2.5 s, with one picture's length of tolerance.
    EXPECT_NEAR(movie.video()->duration, 2.5, 1.0 / 30);
    EXPECT_EQ(movie.frameTimes.size(), 75u);
    // No more than 30 pictures, a second at this rate, from one key frame to the next keeps
    // seeking quick.
    EXPECT_LE(movie.largestKeyFrameDistance(), 30);
    EXPECT_TRUE(movie.indexAtFront()) << movie.topLevelBoxes.join(' ').toStdString();
}

TEST(AssetWriter, SoundIsHeldBackOnceItLeadsThePictureBy1Second) {
    TestSupport::TempDir dir;
    MediaError error;
    auto writer = AssetWriter::create(movieSettings(dir.filePath("lead.mp4"), QSize(64, 48), true), &error);
    ASSERT_TRUE(writer && writer->startWriting());
    // One picture at time zero fixes the picture's position, so from here on the sound's own
    // position is its lead.
    ASSERT_TRUE(writer->appendVideo(VideoSample{picture(0, QSize(64, 48)), nullptr, MediaTime(0, 30)}));
    std::int64_t appended = 0;
    // The limit of 3 s of sound ends the loop if the writer does not hold it back, and the checks
    // below then fail.
    while (writer->isReadyForMoreMediaData(AssetWriter::Input::audio) && appended < 44100 * 3) {
        AudioSample sample{std::vector<float>(2048, 0.0f), MediaTime(appended, 44100)};
        ASSERT_TRUE(writer->appendAudio(std::move(sample)));
        appended += 1024;
    }
    // Held back just past 1 s, whatever the worker has written meanwhile.
    EXPECT_GT(appended, 44100);
    // 43 blocks are 44032 frames, still under a second; the 44th brings them to 45056. The range
    // accepts that and one block more.
    EXPECT_LT(appended, 44100 + 2048);
    // The picture catching up lets the sound go on.
    ASSERT_TRUE(writer->appendVideo(VideoSample{picture(1, QSize(64, 48)), nullptr, MediaTime(15, 30)}));
    // The new picture is at 0.5 s, so the sound, at a little over 1 s, now leads by only about
    // half a second.
    EXPECT_TRUE(
        MediaTest::waitUntil([&] { return writer->isReadyForMoreMediaData(AssetWriter::Input::audio); }));
    // So does the picture's end.
    writer->markAsFinished(AssetWriter::Input::video);
    // Once the picture input has ended, no later picture could lift the limit, so the sound must
    // be let through without one.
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
    // The indexes count from zero: the fifth picture is 4 and the third sound sample is 2.
    // Together the cases cover the start, both inputs and the finish.
    const std::vector<Case> cases{
        {"start", AssetWriter::FaultPoint::startWriting, 0},
        {"fifth picture", AssetWriter::FaultPoint::videoFrame, 4},
        {"third sound sample", AssetWriter::FaultPoint::audioFrame, 2},
        {"finish", AssetWriter::FaultPoint::finishWriting, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case is captured by value, so the injector does not depend on the loop's variable.
        // It fires at one point and index and lets everything else through.
        FaultScope fault([c](AssetWriter::FaultPoint point, std::int64_t index) {
            return point == c.point && index == c.index;
        });
        TestSupport::TempDir dir;
        const QString path = dir.filePath("failing.mp4");
        MediaError error;
        auto writer = AssetWriter::create(movieSettings(path, QSize(64, 48), true), &error);
        ASSERT_TRUE(writer);
        // With the start fault there is nothing to pump, but the writer must still accept
        // finishWriting. In the other cases writeThrough returns true although the movie fails,
        // because the completion has to come either way.
        if (writer->startWriting())
            EXPECT_TRUE(writeThrough(*writer, 30, true));
        else
            writer->finishWriting([] {});
        EXPECT_EQ(writer->status(), AssetWriter::Status::failed);
        EXPECT_TRUE(writer->error().has_value());
        // These settings leave removal on failure at its default, so no partial file may remain.
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST(AssetWriter, PicturesOutOfOrderOrOfAnotherSizeFailTheMovie) {
    // The first pair has two pictures at the same time, 2/30 s, so times must strictly increase.
    // In the second pair the times are fine, but the second picture is 66 wide in a movie of 64.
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
        // What the appends return is not looked at; the test judges by the status after the
        // completion, whenever the failure was noticed.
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
    // Has a path but neither video nor sound, so there would be nothing to write.
    AssetWriter::Settings noTrack;
    noTrack.path = path;
    // The movies are yuv420p, which stores colour at half the width and height, so an odd width
    // such as 65 does not divide.
    AssetWriter::Settings odd = movieSettings(path, QSize(65, 48), false);
    AssetWriter::Settings empty = movieSettings(path, QSize(0, 48), false);
    AssetWriter::Settings noTiming = movieSettings(path, QSize(64, 48), false);
    // A picture length of zero gives the track no usable timing.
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
    // Cancelled with the input still open and no finishWriting, as when a user stops an export
    // midway.
    writer->cancelWriting();
    EXPECT_EQ(writer->status(), AssetWriter::Status::cancelled);
    // The writer is destroyed before the file is looked for, so anything it still had open or
    // pending is over by then.
    writer.reset();
    EXPECT_FALSE(QFile::exists(path));
}

TEST(AssetWriter, AFragmentedMovieCanBeReadWhileItGrowsAndIsKeptWhenItEndsEarly) {
    TestSupport::TempDir dir;
    const QString path = dir.filePath("growing.mov");
    MediaError error;
    auto writer = AssetWriter::create(fragmentedSettings(path, true, MediaTime(1, 30)), &error);
    ASSERT_TRUE(writer && writer->startWriting()) << error.description.toStdString();
    // Nothing has been flushed yet, so a reader would find no complete fragment.
    EXPECT_FALSE(writer->isFileReadable());
    std::int64_t sound = 0;
    for (int i = 0; i < 90; ++i) {
        ASSERT_TRUE(
            MediaTest::waitUntil([&] { return writer->isReadyForMoreMediaData(AssetWriter::Input::video); }));
        // Capture clocks are not frame-exact: pictures come a little early or late.
        const MediaTime time((i * 3000) + (i % 3) * 200, 90000);
        // Picture 4 is at 12200 ticks instead of 12000, and picture 5 at 15400 instead of 15000;
        // the times still rise, so the writer must take them.
        ASSERT_TRUE(writer->appendVideo(VideoSample{picture(i, QSize(160, 120)), nullptr, time}));
        // Real-time inputs never wait for each other: the sound runs two seconds ahead.
        while (sound < std::int64_t(i + 60) * 44100 / 30) {
            // Before the first picture's turn is over, 88200 frames of sound go in. An ordinary
            // movie would hold the sound back at a lead of one second; real-time settings must
            // not.
            ASSERT_TRUE(writer->isReadyForMoreMediaData(AssetWriter::Input::audio) ||
                        MediaTest::waitUntil(
                            [&] { return writer->isReadyForMoreMediaData(AssetWriter::Input::audio); }));
            ASSERT_TRUE(
                writer->appendAudio(AudioSample{std::vector<float>(2048, 0.0f), MediaTime(sound, 44100)}));
            sound += 1024;
        }
    }
    // Three seconds of pictures make about six half-second fragments, and three of them are enough
    // to show that the file grows before it is finished.
    ASSERT_TRUE(MediaTest::waitUntil([&] { return writer->flushedFragmentCount() >= 3; }, 30000));
    EXPECT_TRUE(writer->isFileReadable());
    const TestSupport::ProbedMovie growing = TestSupport::probeMovie(path);
    // Three fragments hold about 45 pictures; asking for 30 leaves room for uneven cuts.
    EXPECT_GE(growing.frameTimes.size(), 30u) << "read before the movie is finished";
    // The header has to come first, so that a reader can make sense of whatever fragments follow
    // it so far.
    EXPECT_EQ(growing.topLevelBoxes.mid(0, 2), QStringList({"ftyp", "moov"}));
    EXPECT_TRUE(growing.topLevelBoxes.contains("moof"));

    writer->cancelWriting();
    writer.reset();
    ASSERT_TRUE(QFile::exists(path)) << "a fragmented movie is kept when told so";
    // Cancelling must not take back pictures that could already be read.
    EXPECT_GE(TestSupport::probeMovie(path).frameTimes.size(), growing.frameTimes.size());
}

TEST(AssetWriter, AFragmentEndsWithThePictureThatCompletesItsHalfSecondAndKeepsItsTimes) {
    // `time` gives a picture's stamp in ticks of 1/90000 s from its index, so each case describes
    // its source's rhythm without regard to the expected frame length.
    struct Case {
        const char* name;
        MediaTime expectedFrame;               // the settings' frame duration
        std::function<std::int64_t(int)> time; // of each picture, on a 90 kHz clock
        bool withAudio;
        int picturesPerFragment; // 0: not checked
    };
    const std::vector<Case> cases{
        {"60 a second", MediaTime(1, 60), [](int i) { return i * 1500; }, true, 30},
        {"30 a second where 60 were expected", MediaTime(1, 60), [](int i) { return i * 3000; }, true, 15},
        {"30 a second on a clock that jitters", MediaTime(1, 30),
         [](int i) { return i * 3000 + (i % 3) * 200; }, false, 15},
        // A source that stalls to five pictures a second for a while, then catches up at 60.
        {"a rate that changes", MediaTime(1, 30),
         [](int i) {
             // Ordinary pace up to picture 29 at 87000 ticks, then steps of 18000 (0.2 s) up to
             // picture 34 at 177000, then steps of 1500 (1/60 s), so picture 35 is at 178500. The
             // pieces join without a jump back.
             return i < 30 ? i * 3000 : i < 35 ? 87000 + (i - 29) * 18000 : 177000 + (i - 34) * 1500;
         },
         true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir dir;
        const QString path = dir.filePath("cut.mov");
        MediaError error;
        auto writer = AssetWriter::create(fragmentedSettings(path, c.withAudio, c.expectedFrame), &error);
        ASSERT_TRUE(writer && writer->startWriting()) << error.description.toStdString();
        std::vector<double> times;
        std::int64_t sound = 0;
        // Runs to 3 s whatever the rate: 180 pictures at 60 a second, 90 at 30.
        for (int i = 0; c.time(i) < 3 * 90000; ++i) {
            const MediaTime time(c.time(i), 90000);
            // Kept in seconds for the comparison with what ffprobe finds at the end.
            times.push_back(time.seconds());
            ASSERT_TRUE(MediaTest::waitUntil(
                [&] { return writer->isReadyForMoreMediaData(AssetWriter::Input::video); }));
            ASSERT_TRUE(writer->appendVideo(VideoSample{picture(i, QSize(160, 120)), nullptr, time}));
            if (c.withAudio)
                appendSoundUntil(*writer, sound, MediaTime(c.time(i + 1), 90000).seconds());
        }
        std::atomic<bool> completed{false};
        writer->finishWriting([&] { completed = true; });
        ASSERT_TRUE(MediaTest::waitUntil([&] { return completed.load(); }, 30000));
        ASSERT_EQ(writer->status(), AssetWriter::Status::completed);

        const std::vector<int> fragments = picturesPerFragment(path);
        // Three seconds cut every half second.
        EXPECT_GE(fragments.size(), 6u);
        if (c.picturesPerFragment > 0) {
            // The last fragment is full too, because 3 s is a whole number of half seconds. In the
            // second case a cut by expected frames would give 30 pictures a fragment; 15 shows
            // that the cut goes by time.
            for (int count : fragments)
                EXPECT_EQ(count, c.picturesPerFragment);
        }
        // The pictures keep their times across the cuts (measured from the second: the first one of
        // a movie with sound starts the movie, before the sound's encoder delay).
        const std::vector<double> probed = TestSupport::probeMovie(path).frameTimes;
        // Must be equal before the loop compares the two lists index by index.
        ASSERT_EQ(probed.size(), times.size());
        for (std::size_t i = 2; i < probed.size(); ++i)
            EXPECT_NEAR(probed[i] - probed[1], times[i] - times[1], 1e-4) << "picture " << i;
    }
}

TEST(AssetWriter, AFragmentedMovieDoesNotWaitForATrackThatHasNotStarted) {
    TestSupport::TempDir dir;
    const QString path = dir.filePath("late-sound.mov");
    MediaError error;
    auto writer = AssetWriter::create(fragmentedSettings(path, true, MediaTime(1, 30)), &error);
    ASSERT_TRUE(writer && writer->startWriting()) << error.description.toStdString();
    // 45 pictures are 1.5 s, enough for several half-second fragments before any sound arrives.
    for (int i = 0; i < 45; ++i) {
        ASSERT_TRUE(
            MediaTest::waitUntil([&] { return writer->isReadyForMoreMediaData(AssetWriter::Input::video); }));
        ASSERT_TRUE(writer->appendVideo(VideoSample{picture(i, QSize(160, 120)), nullptr, MediaTime(i, 30)}));
    }
    // No sound yet: the pictures still reach the file, fragment by fragment.
    EXPECT_TRUE(MediaTest::waitUntil([&] { return writer->flushedFragmentCount() >= 2; }));
    // Two fragments of 15 pictures, read from the file while the sound track is still empty.
    EXPECT_GE(TestSupport::probeMovie(path).frameTimes.size(), 30u);

    // 66150 sound frames, which is 1.5 s: the sound begins at the time of picture 45, not at zero.
    std::int64_t sound = 45 * 44100 / 30;
    for (int i = 45; i < 90; ++i) {
        ASSERT_TRUE(
            MediaTest::waitUntil([&] { return writer->isReadyForMoreMediaData(AssetWriter::Input::video); }));
        ASSERT_TRUE(writer->appendVideo(VideoSample{picture(i, QSize(160, 120)), nullptr, MediaTime(i, 30)}));
        // Sound follows each picture to its end, so both tracks finish at 3 s.
        appendSoundUntil(*writer, sound, (i + 1) / 30.0);
    }
    std::atomic<bool> completed{false};
    writer->finishWriting([&] { completed = true; });
    ASSERT_TRUE(MediaTest::waitUntil([&] { return completed.load(); }, 30000));
    ASSERT_EQ(writer->status(), AssetWriter::Status::completed);
    const TestSupport::ProbedMovie movie = TestSupport::probeMovie(path);
    EXPECT_EQ(movie.frameTimes.size(), 90u);
    ASSERT_TRUE(movie.audio());
    // The late sound keeps its place: it ends with the pictures (the muxer starts every track at the
    // movie's start, its first packet lasting until the next).
    EXPECT_NEAR(movie.audio()->duration, 3.0, 0.05);
}

TEST(AssetWriter, AMovieWrittenInFragmentsIsReadableMeanwhileAndFinishesAsAnOrdinaryOne) {
    TestSupport::TempDir dir;
    const QString path = dir.filePath("screen.mp4");
    MediaError error;
    auto writer = AssetWriter::create(finishedFragmentsSettings(path), &error);
    ASSERT_TRUE(writer && writer->startWriting()) << error.description.toStdString();
    int next = 0;
    std::int64_t sound = 0;
    // Live count and position are kept in `next` and `sound`, so the writing can be resumed below
    // after the growing file has been looked at.
    ASSERT_TRUE(appendUntil(*writer, next, sound, [&] { return writer->flushedFragmentCount() >= 3; }));
    // What a crash would leave now: the fragments written so far, readable.
    EXPECT_TRUE(writer->isFileReadable());
    const TestSupport::ProbedMovie growing = TestSupport::probeMovie(path);
    EXPECT_GE(growing.frameTimes.size(), 30u);
    EXPECT_TRUE(growing.topLevelBoxes.contains("moof")) << growing.topLevelBoxes.join(' ').toStdString();
    // Taken while the movie is growing, because finishing may put another file in its place, whose
    // permissions would have to be made to match.
    const QFile::Permissions permissions = QFile::permissions(path);

    // Continues the same movie to exactly 90 pictures. This relies on the first call having
    // stopped before that, and the exact count below would show if it had not.
    ASSERT_TRUE(appendUntil(*writer, next, sound, [&] { return next >= 90; }));
    ASSERT_TRUE(finishAndWait(*writer));
    ASSERT_EQ(writer->status(), AssetWriter::Status::completed);
    const TestSupport::ProbedMovie movie = TestSupport::probeMovie(path);
    EXPECT_TRUE(movie.indexAtFront()) << movie.topLevelBoxes.join(' ').toStdString();
    // No fragment may be left: the finished movie has to look like one written in a single go.
    EXPECT_FALSE(movie.topLevelBoxes.contains("moof")) << movie.topLevelBoxes.join(' ').toStdString();
    ASSERT_EQ(movie.frameTimes.size(), 90u);
    // Measured from the second picture: the first one starts the movie, before the sound's encoder delay.
    for (std::size_t i = 2; i < movie.frameTimes.size(); ++i)
        EXPECT_NEAR(movie.frameTimes[i] - movie.frameTimes[i - 1], 1.0 / 30, 1e-3) << "picture " << i;
    ASSERT_TRUE(movie.audio());
    EXPECT_NEAR(movie.audio()->duration, 3.0, 0.05);
    EXPECT_EQ(QFile::permissions(path), permissions) << "the finished movie is shared as the growing one was";
    // Hidden files are listed as well, so a temporary copy would be found even under a dotted
    // name.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"screen.mp4"})
        << "the copy made to finish the movie is gone";
}

TEST(AssetWriter, ADiskThatFillsFailsTheMovieAndKeepsEveryWholeFragment) {
    struct Case {
        const char* name;
        AssetWriter::Settings settings;
    };
    // Created outside the loop because the settings in the cases already contain paths inside it,
    // and it must live until the last case is done.
    TestSupport::TempDir dir;
    const std::vector<Case> cases{
        {"finished as an ordinary movie", finishedFragmentsSettings(dir.filePath("screen.mp4"))},
        {"fragmented to the end", fragmentedSettings(dir.filePath("live.mov"), true, MediaTime(1, 30))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.settings.path;
        MediaError error;
        auto writer = AssetWriter::create(c.settings, &error);
        ASSERT_TRUE(writer && writer->startWriting()) << error.description.toStdString();
        int next = 0;
        std::int64_t sound = 0;
        // Two whole fragments are on disk before the space runs out, so there is something worth
        // keeping.
        ASSERT_TRUE(appendUntil(*writer, next, sound, [&] { return writer->flushedFragmentCount() >= 2; }));
        // Remembered for the comparison below: a fragment that did not fit must not be counted as
        // flushed.
        const std::int64_t fragments = writer->flushedFragmentCount();
        const qint64 limit = QFileInfo(path).size() + 700; // the next fragment does not fit
        {
            // Limits how large a file may grow, in place of a disk that is really full. The block
            // ends the limit before the file is examined.
            TestSupport::FileSizeLimit full(static_cast<std::uint64_t>(limit));
            ASSERT_TRUE(full.active());
            // Appending goes on until the writer reports failure; a refused sample counts as
            // success here if the status is already failed.
            EXPECT_TRUE(appendUntil(*writer, next, sound,
                                    [&] { return writer->status() == AssetWriter::Status::failed; }));
            // Finishing happens while the limit is still in force, so completing a failed movie
            // must not depend on space becoming free.
            ASSERT_TRUE(finishAndWait(*writer));
        }
        EXPECT_EQ(writer->status(), AssetWriter::Status::failed);
        ASSERT_TRUE(writer->error().has_value());
        // The cause has to arrive as the specific code, so that a caller can tell a full disk from
        // other write errors.
        EXPECT_EQ(writer->error()->code, static_cast<int>(MediaErrorCode::DiskFull))
            << writer->error()->description.toStdString();
        EXPECT_EQ(writer->flushedFragmentCount(), fragments);
        ASSERT_TRUE(QFile::exists(path)) << "what was written is kept";
        // Smaller than the limit means that the part of the fragment that did fit was cut away
        // again.
        EXPECT_LT(QFileInfo(path).size(), limit);
        EXPECT_TRUE(endsOnAWholeBox(path)) << "the fragment cut off by the full disk is taken away";
        const TestSupport::ProbedMovie kept = TestSupport::probeMovie(path);
        // At 30 a second, 15 pictures are one half-second fragment, a low bound for a file that
        // had two.
        EXPECT_GE(kept.frameTimes.size(), 15u);
        EXPECT_TRUE(kept.audio());
    }
}
