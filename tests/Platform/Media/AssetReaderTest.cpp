// Reading a composition as a movie is written from it: constant-rate pictures on the canvas, mixed
// sound, decoded pictures passed on when nothing changes them, and sources that cannot be read.
#include "MediaTestSupport.h"

#include "Platform/Media/AssetReader.h"
#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

using namespace Platform;
using namespace Platform::Media;
using TestSupport::MediaFixtures;
using TestSupport::MovieRecipe;

namespace {

// A key frame every 10 pictures means that a read starting in mid-movie, such as at 0.5 s, does
// not begin at the movie's first key frame.
QString withSound() {
    MovieRecipe recipe;
    recipe.keyFrameInterval = 10;
    return MediaFixtures::movie(recipe);
}

QString silent() {
    MovieRecipe recipe;
    recipe.withAudio = false;
    recipe.keyFrameInterval = 10;
    recipe.durationSeconds = 1;
    return MediaFixtures::movie(recipe);
}

// All three numbers are seconds: `start` and `duration` pick the stretch of the source, and `at`
// is where it begins in the composition.
CompositionSegment segment(const QString& path, double start, double duration, double at) {
    CompositionSegment s;
    s.sourceUrl = QUrl::fromLocalFile(path);
    s.sourceRange = MediaTimeRange{MediaTime::fromSeconds(start), MediaTime::fromSeconds(duration)};
    s.destinationStart = MediaTime::fromSeconds(at);
    return s;
}

// Two seconds in all: 0.5 to 1.5 s of the first movie, then the first second of the silent one
// from 1.0 s on. The segments touch without overlapping, which open() would refuse.
Composition twoSources() {
    Composition composition;
    composition.addSegment(segment(withSound(), 0.5, 1.0, 0));
    composition.addSegment(segment(silent(), 0, 1.0, 1.0));
    return composition;
}

} // namespace

TEST(AssetReader, ReadsEveryFrameTimeOnceAndTheWholeSound) {
    MediaError error;
    auto reader = AssetReader::open(twoSources(), {}, {}, &error);
    ASSERT_TRUE(reader) << error.description.toStdString();
    EXPECT_EQ(reader->renderSize(), QSize(320, 240));
    EXPECT_EQ(reader->frameDuration(), MediaTime(1, 30));
    ASSERT_TRUE(reader->hasAudio());

    std::vector<VideoSample> pictures;
    // The pictures are drained completely before any sound is read, so the reader must not need
    // the two streams to be taken in turn.
    while (auto sample = reader->copyNextVideoSample())
        pictures.push_back(*sample);
    ASSERT_EQ(pictures.size(), 60u);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        // Times are compared as exact fractions, so picture 45 must be at 45/30 s, with no drift
        // across the join at picture 30.
        EXPECT_EQ(pictures[i].time, MediaTime(std::int64_t(i), 30));
        EXPECT_EQ(pictures[i].image.size(), QSize(320, 240));
    }
    // The first picture is the source's frame at 0.5 s; the 31st the silent source's first.
    EXPECT_LT(MediaTest::meanDifference(pictures[0].image.convertToFormat(QImage::Format_RGB32),
                                        MediaTest::ffmpegPicture(withSound(), 0.5)),
              3.0);
    // Picture 30 falls at 1.0 s, where the second segment starts at its source's time zero. The
    // small tolerance allows for differences in colour conversion.
    EXPECT_LT(MediaTest::meanDifference(pictures[30].image.convertToFormat(QImage::Format_RGB32),
                                        MediaTest::ffmpegPicture(silent(), 0)),
              3.0);

    std::int64_t frames = 0;
    while (auto sound = reader->copyNextAudioSample())
        frames += sound->frameCount(2);
    // Two seconds at 44100 Hz are 88200 stereo frames. The second half comes from a source without
    // sound, so it has to be filled for the total to come out; the tolerance is 1024 frames.
    EXPECT_NEAR(double(frames), 2.0 * 44100, 1024);
    // Checked after both streams have returned their last sample.
    EXPECT_EQ(reader->status(), AssetReader::Status::completed);
}

TEST(AssetReader, PassesDecodedPicturesOnOnlyWhenNothingChangesThem) {
    struct Case {
        QSize canvas;
        bool decoded;
    };
    // An unset canvas leaves the pictures at the source's size, so nothing has to be redrawn. A
    // canvas of 160 by 120 forces scaling, and a scaled picture can't be the decoded one.
    for (const Case& c : {Case{QSize(), true}, Case{QSize(160, 120), false}}) {
        Composition composition;
        composition.addSegment(segment(withSound(), 1.0, 0.5, 0));
        composition.setRenderSize(c.canvas);
        AssetReader::Settings settings;
        settings.passDecodedPictures = true;
        MediaError error;
        auto reader = AssetReader::open(composition, settings, {}, &error);
        ASSERT_TRUE(reader);
        const std::optional<VideoSample> first = reader->copyNextVideoSample();
        ASSERT_TRUE(first);
        // A sample carries either the decoded frame or an image, and these two checks together
        // require exactly one of them.
        EXPECT_EQ(first->frame != nullptr, c.decoded);
        EXPECT_EQ(first->image.isNull(), c.decoded);
        if (c.decoded) {
            // The very frame ffmpeg decodes at 1.0 s (frame 30).
            const auto reference = MediaTest::framemd5(withSound());
            // Entry 30 is read next, so the list must hold at least 31.
            ASSERT_GT(reference.size(), 30u);
            EXPECT_EQ(MediaTest::frameMd5(first->frame.get()), reference[30].md5);
        }
    }
}

TEST(AssetReader, SourcesThatCannotBeReadFailBeforeAnythingIsRead) {
    // A sound file that opens properly but has no picture track, to tell that failure apart from a
    // missing file.
    const QString audioOnly = MediaTest::customMovie("reader-audio-only.m4a",
                                                     {"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac"});
    Composition missing;
    missing.addSegment(segment("/nonexistent/gone.mp4", 0, 1, 0));
    Composition noPicture;
    noPicture.addSegment(segment(audioOnly, 0, 1, 0));
    Composition overlapping;
    overlapping.addSegment(segment(withSound(), 0, 1, 0));
    overlapping.addSegment(segment(withSound(), 0, 1, 0.5));
    // The overlapping pair covers 0 to 1 s and 0.5 to 1.5 s, so both claim the half second from
    // 0.5 s. The last case is a composition with no segments at all.
    for (const Composition& composition : {missing, noPicture, overlapping, Composition()}) {
        MediaError error;
        EXPECT_FALSE(AssetReader::open(composition, {}, {}, &error));
        // Failure has to come with a description as well as a null reader.
        EXPECT_FALSE(error.description.isEmpty());
    }
}

TEST(AssetReader, FrameDurationsOfCommonRates) {
    // Rates close to the NTSC ones must give exact fractions over 1001: 59.94 is slightly below
    // 60000/1001, yet must still give 1001/60000. A rate of 0, as from a source that does not
    // state one, falls back to 30 a second.
    const std::vector<std::pair<double, MediaTime>> cases{{30, MediaTime(1, 30)},
                                                          {29.97002997, MediaTime(1001, 30000)},
                                                          {25, MediaTime(1, 25)},
                                                          {59.94, MediaTime(1001, 60000)},
                                                          {0, MediaTime(1, 30)}};
    for (const auto& [rate, duration] : cases)
        EXPECT_EQ(AssetReader::frameDurationForRate(rate), duration) << rate;
}
