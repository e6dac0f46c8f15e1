// Exact seeks of the video reader against the frames the ffmpeg command line decodes from the same
// file, across containers, frame rates and key-frame layouts.
#include "MediaTestSupport.h"

#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/VideoTrackReader.h"
#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace Platform;
using namespace Platform::Media;
using TestSupport::MediaFixtures;
using TestSupport::MovieRecipe;

namespace {

struct FixtureCase {
    const char* name;
    std::function<QString()> make;
};
void PrintTo(const FixtureCase& fixture, std::ostream* out) {
    *out << fixture.name;
}

QString keyFrameEvery10() {
    MovieRecipe recipe;
    recipe.keyFrameInterval = 10;
    recipe.drawFrameNumbers = true;
    return MediaFixtures::movie(recipe);
}

// Refresh pictures further apart than frame threads read ahead of the picture they give out (one
// thread per core and one more, at most 16 of them): past a seek's target, the next one is read
// after the seek.
QString keyFrameEvery30() {
    MovieRecipe recipe;
    recipe.keyFrameInterval = 30;
    recipe.durationSeconds = 3.0;
    recipe.drawFrameNumbers = true;
    return MediaFixtures::movie(recipe);
}

QString ntscRate() {
    return MediaTest::customMovie("ntsc.mp4",
                                  {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30000/1001:duration=2",
                                   "-c:v", "libx264", "-preset", "ultrafast", "-g", "12"});
}

QString variableRate() {
    // Every fourth frame is left out with the others keeping their times: intervals of 1/30 and 2/30 s.
    return MediaTest::customMovie("vfr.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=2",
                                              "-vf", "select='not(eq(mod(n\\,4)\\,3))'", "-vsync", "vfr",
                                              "-c:v", "libx264", "-preset", "ultrafast", "-g", "10"});
}

QString transportStreamMovie() {
    // Starts at 1.4 s on the stream clock; the asset's timeline starts at zero.
    MovieRecipe recipe;
    recipe.container = "ts";
    recipe.keyFrameInterval = 15;
    return MediaFixtures::movie(recipe);
}

QString matroskaWithBFrames() {
    return MediaTest::customMovie("bframes.mkv",
                                  {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-c:v",
                                   "libx264", "-preset", "fast", "-bf", "3", "-g", "20"});
}

QString defaultPresetWithBFrames() {
    // What cameras and editors more often give: x264's default preset (several reference pictures,
    // B-pyramid, weighted prediction) at 60 pictures a second.
    return MediaTest::customMovie("medium.mp4",
                                  {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=60:duration=2", "-c:v",
                                   "libx264", "-preset", "medium", "-g", "30", "-pix_fmt", "yuv420p"});
}

std::unique_ptr<VideoTrackReader> openReader(const QString& path, int threads = 2) {
    const auto asset = MediaAsset::loadSync(MediaLocation::localFile(path));
    EXPECT_EQ(asset->status(), MediaAsset::Status::Loaded);
    MediaError error;
    auto reader = VideoTrackReader::open(
        asset->location(), -1, MediaTime::fromSeconds(asset->originSeconds(), 1000000), threads, &error);
    EXPECT_TRUE(reader) << error.description.toStdString();
    return reader;
}

QString openGroupsOfPictures() {
    // Key frames that are not refresh pictures: the B pictures after each are shown before it and
    // refer to the group before.
    return MediaTest::customMovie(
        "opengop.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=2", "-c:v", "libx264",
                        "-preset", "fast", "-bf", "2", "-g", "10", "-x264-params", "open-gop=1"});
}

// Each fixture with a fixed count of decoding threads and with the player's changing decoder.
class ExactSeek : public ::testing::TestWithParam<std::tuple<FixtureCase, int>> {
protected:
    QString makeFixture() const { return std::get<0>(GetParam()).make(); }
    std::unique_ptr<VideoTrackReader> openReader(const QString& path) const {
        return ::openReader(path, std::get<1>(GetParam()));
    }
};

// ffmpeg lists times from the file's start quantised to its output rate; our times keep the video
// track's own offset from the file's start (a transport stream's video may start after its sound).
double videoOffset(VideoTrackReader& reader) {
    MediaError error;
    const auto first = reader.seek(MediaTime::zero(), SeekTolerance::exact(), MediaTime::zero(), {}, &error);
    return first ? first->time.seconds() : 0.0;
}

} // namespace

TEST_P(ExactSeek, EveryFrameInShuffledOrderMatchesFfmpeg) {
    const QString path = makeFixture();
    const auto reference = MediaTest::framemd5(path, {}, {"-vsync", "0"});
    ASSERT_GT(reference.size(), 20u);
    auto reader = openReader(path);
    ASSERT_TRUE(reader);
    const double offset = videoOffset(*reader);

    std::vector<std::size_t> order(reference.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::mt19937 random(7);
    std::shuffle(order.begin(), order.end(), random);
    for (const std::size_t index : order) {
        // Callers express times at 1/600 s; the frame must still be found.
        const MediaTime target = MediaTime::fromSeconds(reference[index].seconds + offset, 600);
        MediaError error;
        const auto frame = reader->seek(target, SeekTolerance::exact(), MediaTime(1, 1200), {}, &error);
        ASSERT_TRUE(frame) << "frame " << index << ": " << error.description.toStdString();
        EXPECT_EQ(MediaTest::frameMd5(frame->frame.get()), reference[index].md5) << "frame " << index;
    }
}

TEST_P(ExactSeek, TimesBetweenFramesShowTheEarlierFrameAndStepsContinueInOrder) {
    const QString path = makeFixture();
    const auto reference = MediaTest::framemd5(path, {}, {"-vsync", "0"});
    auto reader = openReader(path);
    ASSERT_TRUE(reader);
    const double offset = videoOffset(*reader);
    for (const std::size_t index : {std::size_t(3), reference.size() / 2, reference.size() - 2}) {
        const double between = (reference[index].seconds + reference[index + 1].seconds) / 2 + offset;
        MediaError error;
        auto frame = reader->seek(MediaTime::fromSeconds(between, 1000000), SeekTolerance::exact(),
                                  MediaTime::zero(), {}, &error);
        ASSERT_TRUE(frame);
        EXPECT_EQ(MediaTest::frameMd5(frame->frame.get()), reference[index].md5) << "between " << index;
        // The frames after a seek come in order without another seek.
        auto next = reader->next({});
        ASSERT_TRUE(next);
        EXPECT_EQ(MediaTest::frameMd5(next->frame.get()), reference[index + 1].md5);
        EXPECT_NEAR(next->time.seconds(), reference[index + 1].seconds + offset, 0.002);
    }
}

// Kept while scrubbing back, the frames decoded on the way to one target answer the next targets
// back: each is still the frame ffmpeg decodes, each key-frame interval is decoded about once, and
// the frames after a target follow in order, also once the kept frames are let go.
TEST_P(ExactSeek, ScrubbingBackWithTheRunKeptDecodesEachIntervalOnce) {
    const QString path = makeFixture();
    const auto reference = MediaTest::framemd5(path, {}, {"-vsync", "0"});
    auto reader = openReader(path);
    ASSERT_TRUE(reader);
    const double offset = videoOffset(*reader);
    auto seekTo = [&](std::size_t index) {
        const MediaTime target = MediaTime::fromSeconds(reference[index].seconds + offset, 600);
        MediaError error;
        const auto frame = reader->seek(target, SeekTolerance::exact(), MediaTime(1, 1200), {}, &error);
        ASSERT_TRUE(frame) << "frame " << index << ": " << error.description.toStdString();
        EXPECT_EQ(MediaTest::frameMd5(frame->frame.get()), reference[index].md5) << "frame " << index;
    };
    auto expectNext = [&](std::size_t index) {
        const auto next = reader->next({});
        ASSERT_TRUE(next) << "after " << index - 1;
        EXPECT_EQ(MediaTest::frameMd5(next->frame.get()), reference[index].md5) << "step to " << index;
    };

    reader->keepDecodedRun(true);
    const std::int64_t decodedBefore = reader->decodedFrameCount();
    for (std::size_t index = reference.size() - 1; index-- > 0;) {
        seekTo(index);
        if (index % 7 == 3)
            expectNext(index + 1); // a step forward in between
    }
    // Without the kept frames a walk back decodes about half an interval per frame.
    EXPECT_LE(reader->decodedFrameCount() - decodedBefore,
              static_cast<std::int64_t>(reference.size() * 3 / 2));

    // Let go while frames after the target are still kept: they come first, then decoding goes on.
    const std::size_t middle = reference.size() / 2;
    seekTo(middle + 4);
    seekTo(middle);
    reader->keepDecodedRun(false);
    for (std::size_t index = middle + 1; index < reference.size(); ++index)
        expectNext(index);
    EXPECT_FALSE(reader->next({}));
    EXPECT_TRUE(reader->atEnd());
}

TEST_P(ExactSeek, TargetsOutsideTheTrackLandOnTheFirstOrLastFrame) {
    const QString path = makeFixture();
    const auto reference = MediaTest::framemd5(path, {}, {"-vsync", "0"});
    auto reader = openReader(path);
    ASSERT_TRUE(reader);
    MediaError error;
    auto last =
        reader->seek(MediaTime::fromSeconds(60), SeekTolerance::exact(), MediaTime::zero(), {}, &error);
    ASSERT_TRUE(last);
    EXPECT_EQ(MediaTest::frameMd5(last->frame.get()), reference.back().md5);
    auto first =
        reader->seek(MediaTime::fromSeconds(-1), SeekTolerance::exact(), MediaTime::zero(), {}, &error);
    ASSERT_TRUE(first);
    EXPECT_EQ(MediaTest::frameMd5(first->frame.get()), reference.front().md5);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ExactSeek,
    ::testing::Combine(::testing::Values(FixtureCase{"KeyFrameEvery10", keyFrameEvery10},
                                         FixtureCase{"Ntsc2997", ntscRate},
                                         FixtureCase{"VariableRate", variableRate},
                                         FixtureCase{"TransportStream", transportStreamMovie},
                                         FixtureCase{"MatroskaBFrames", matroskaWithBFrames},
                                         FixtureCase{"OpenGroups", openGroupsOfPictures},
                                         FixtureCase{"DefaultPresetBFrames", defaultPresetWithBFrames}),
                       ::testing::Values(2, VideoTrackReader::kAdaptiveThreads)),
    [](const auto& info) {
        const bool adaptive = std::get<1>(info.param) == VideoTrackReader::kAdaptiveThreads;
        return std::string(std::get<0>(info.param).name) + (adaptive ? "_Adaptive" : "_TwoThreads");
    });

TEST(ToleranceSeek, LandsInsideTheWindowAndPrefersAKeyFrameThere) {
    MovieRecipe recipe;
    recipe.keyFrameInterval = 30;
    recipe.durationSeconds = 3;
    const QString path = MediaFixtures::movie(recipe);
    auto reader = openReader(path);
    ASSERT_TRUE(reader);
    MediaError error;
    // A key frame sits at 1.0 s: a target 0.05 s before it with 0.1 s after takes the key frame.
    auto frame = reader->seek(MediaTime::fromSeconds(0.95),
                              SeekTolerance{MediaTime::zero(), MediaTime::fromSeconds(0.1)},
                              MediaTime::zero(), {}, &error);
    ASSERT_TRUE(frame);
    EXPECT_DOUBLE_EQ(frame->time.seconds(), 1.0);
    // A player's seek that decodes lands on the frame shown at the target, not on the first frame
    // inside the window: a backward window is never its length early, and a key frame inside it
    // before the target is only where the decoding starts.
    const struct {
        double target;
        double before;
        double after;
        double shown;
    } decoded[] = {
        {1.5, 0.1, 0.1, 1.5},        {2.45, 0.1, 0.0, 73.0 / 30}, {1.55, 0.1, 0.0, 46.0 / 30},
        {2.05, 0.1, 0.0, 61.0 / 30}, {1.2, 0.1, 0.0, 1.2},
    };
    for (const auto& c : decoded) {
        SCOPED_TRACE(c.target);
        frame = reader->seek(
            MediaTime::fromSeconds(c.target),
            SeekTolerance{MediaTime::fromSeconds(c.before), MediaTime::fromSeconds(c.after), true},
            MediaTime::zero(), {}, &error);
        ASSERT_TRUE(frame);
        EXPECT_NEAR(frame->time.seconds(), c.shown, 1e-9);
    }
}

TEST(ToleranceSeek, ACancelledSeekGivesUpWithoutAFrame) {
    MovieRecipe recipe;
    recipe.keyFrameInterval = 60;
    const QString path = MediaFixtures::movie(recipe);
    auto reader = openReader(path);
    ASSERT_TRUE(reader);
    MediaError error;
    int checks = 0;
    const auto frame = reader->seek(
        MediaTime::fromSeconds(1.9), SeekTolerance::exact(), MediaTime::zero(), [&] { return ++checks > 3; },
        &error);
    EXPECT_FALSE(frame);
    EXPECT_EQ(error.code, static_cast<int>(MediaErrorCode::Cancelled));
    // The reader is still usable afterwards.
    EXPECT_TRUE(
        reader->seek(MediaTime::fromSeconds(1.0), SeekTolerance::exact(), MediaTime::zero(), {}, &error));
}

// An asset loaded to be played hands the container its probe opened to one reader, once, so the
// file is not opened twice; seeks on that container land on ffmpeg's frames like any other.
TEST(VideoTrackReader, ReadsFromTheContainerTheAssetProbeOpened) {
    const QString path = keyFrameEvery10();
    const auto reference = MediaTest::framemd5(path, {}, {"-vsync", "0"});
    ASSERT_GE(reference.size(), 40u);
    std::shared_ptr<MediaAsset> loaded;
    const auto asset = MediaAsset::loadForPlayback(MediaLocation::localFile(path),
                                                   [&](const std::shared_ptr<MediaAsset>& a) { loaded = a; });
    ASSERT_TRUE(MediaTest::waitUntil([&] { return loaded != nullptr; }));
    ASSERT_EQ(asset->status(), MediaAsset::Status::Loaded);
    auto input = asset->takeOpenedInput();
    ASSERT_TRUE(input);
    EXPECT_FALSE(asset->takeOpenedInput());
    EXPECT_FALSE(MediaAsset::loadSync(MediaLocation::localFile(path))->takeOpenedInput());

    MediaError error;
    auto reader = VideoTrackReader::open(std::move(input), -1, MediaTime::zero(), 2, &error);
    ASSERT_TRUE(reader) << error.description.toStdString();
    for (const std::size_t index : {std::size_t(0), std::size_t(17), std::size_t(3), reference.size() - 1}) {
        const auto frame = reader->seek(MediaTime::fromSeconds(reference[index].seconds, 600),
                                        SeekTolerance::exact(), MediaTime(1, 1200), {}, &error);
        ASSERT_TRUE(frame) << "frame " << index;
        EXPECT_EQ(MediaTest::frameMd5(frame->frame.get()), reference[index].md5) << "frame " << index;
    }
}

namespace {

// Reads frames `from` to `to` (exclusive) in order and checks each against ffmpeg's.
void expectFramesInOrder(VideoTrackReader& reader, const std::vector<MediaTest::ReferenceFrame>& reference,
                         std::size_t from, std::size_t to) {
    for (std::size_t index = from; index < to; ++index) {
        const auto next = reader.next({});
        ASSERT_TRUE(next) << "frame " << index;
        EXPECT_EQ(MediaTest::frameMd5(next->frame.get()), reference[index].md5) << "frame " << index;
    }
}

} // namespace

// The player's reader decodes a seek's burst on frame threads and playback on one thread, changing
// over at a refresh picture; a consumer that fell behind moves it to frame threads at the next one.
// Every frame on the way is still ffmpeg's. (The refresh pictures the burst's frame threads read
// past the target during the seek are not where playback changes: with key frames every ten
// pictures, a machine of fourteen cores or more reads two of them.)
TEST(AdaptiveDecoding, ChangesDecoderAtRefreshPicturesAndKeepsEveryFrame) {
    const QString path = keyFrameEvery30();
    const auto reference = MediaTest::framemd5(path, {}, {"-vsync", "0"});
    ASSERT_GE(reference.size(), 80u);
    auto reader = openReader(path, VideoTrackReader::kAdaptiveThreads);
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->decodesOnOneThread()) << "a small picture starts on one thread";

    MediaError error;
    const auto sought = reader->seek(MediaTime::fromSeconds(reference[7].seconds, 600),
                                     SeekTolerance::exact(), MediaTime(1, 1200), {}, &error);
    ASSERT_TRUE(sought);
    EXPECT_EQ(MediaTest::frameMd5(sought->frame.get()), reference[7].md5);
    EXPECT_FALSE(reader->decodesOnOneThread()) << "seven pictures past a key frame decode on frame threads";

    expectFramesInOrder(*reader, reference, 8, 35);
    EXPECT_TRUE(reader->decodesOnOneThread()) << "playing on past key frame 30";

    reader->preferThreadedDecoding();
    expectFramesInOrder(*reader, reference, 35, reference.size());
    EXPECT_FALSE(reader->next({}));
    EXPECT_FALSE(reader->decodesOnOneThread()) << "changed at key frame 60";
}

// Key frames of open groups are followed by pictures shown before them that refer to the group
// before: a fresh decoder cannot start there, so the reader keeps the decoder it has.
TEST(AdaptiveDecoding, KeepsItsDecoderAcrossKeyFramesOfOpenGroups) {
    const QString path = openGroupsOfPictures();
    const auto reference = MediaTest::framemd5(path, {}, {"-vsync", "0"});
    ASSERT_GE(reference.size(), 50u);
    auto reader = openReader(path, VideoTrackReader::kAdaptiveThreads);
    ASSERT_TRUE(reader);
    ASSERT_TRUE(reader->decodesOnOneThread());
    expectFramesInOrder(*reader, reference, 0, 3); // past the refresh picture that starts the file
    reader->preferThreadedDecoding();
    expectFramesInOrder(*reader, reference, 3, reference.size());
    EXPECT_FALSE(reader->next({}));
    EXPECT_TRUE(reader->decodesOnOneThread());
}

// Played fast enough that one thread would not keep up, the reader moves to frame threads at the
// next refresh picture, and back to one thread once the pace is slow again.
TEST(AdaptiveDecoding, FollowsThePlaybackRateAtRefreshPictures) {
    const QString path = keyFrameEvery10();
    const auto reference = MediaTest::framemd5(path, {}, {"-vsync", "0"});
    ASSERT_GE(reference.size(), 60u);
    auto reader = openReader(path, VideoTrackReader::kAdaptiveThreads);
    ASSERT_TRUE(reader);
    expectFramesInOrder(*reader, reference, 0, 3);
    // 320 x 240 at 30 pictures a second: beyond what one thread decodes only at a rate of hundreds.
    reader->setPlaybackRate(500);
    expectFramesInOrder(*reader, reference, 3, 8);
    EXPECT_TRUE(reader->decodesOnOneThread()) << "no refresh picture since the rate changed";
    expectFramesInOrder(*reader, reference, 8, 15);
    EXPECT_FALSE(reader->decodesOnOneThread()) << "changed at key frame 10";
    reader->setPlaybackRate(1);
    // Frame threads may have read a refresh picture or two ahead already; the next one changes back.
    expectFramesInOrder(*reader, reference, 15, reference.size());
    EXPECT_TRUE(reader->decodesOnOneThread()) << "changed back at a later key frame";
}

// A seek may come while the decoder in use gives out its last pictures and the prepared one has
// started on the refresh picture: the change is abandoned, and the seek and the pictures after it
// are still ffmpeg's. Stopped at each picture around the refresh picture of frame 30 (B-frames: the
// change-over spans two of these stops).
TEST(AdaptiveDecoding, ASeekDuringTheChangeOverKeepsEveryFrame) {
    const QString path = defaultPresetWithBFrames();
    const auto reference = MediaTest::framemd5(path, {}, {"-vsync", "0"});
    ASSERT_GE(reference.size(), 60u);
    for (std::size_t stop = 24; stop <= 31; ++stop) {
        SCOPED_TRACE(::testing::Message() << "seek after frame " << stop);
        auto reader = openReader(path, VideoTrackReader::kAdaptiveThreads);
        ASSERT_TRUE(reader);
        // A clock that never moves measures nothing: the prepared decoder is the one a seek's
        // burst asks for too.
        reader->setCostClock([] { return 0.0; });
        expectFramesInOrder(*reader, reference, 0, 3);
        reader->setPlaybackRate(500); // 320 x 240 at 60 a second: beyond one thread at this rate
        expectFramesInOrder(*reader, reference, 3, stop + 1);
        MediaError error;
        const auto sought = reader->seek(MediaTime::fromSeconds(reference[5].seconds, 600),
                                         SeekTolerance::exact(), MediaTime(1, 1200), {}, &error);
        ASSERT_TRUE(sought);
        EXPECT_EQ(MediaTest::frameMd5(sought->frame.get()), reference[5].md5);
        expectFramesInOrder(*reader, reference, 6, 40);
    }
}

// What a picture costs the single decoding thread decides, beside the picture's size and rate: a
// stream one thread decodes at this size and rate in too much of a core moves to frame threads at
// the next refresh picture, and a seek's burst then starts on frame threads too. The first
// pictures of a fresh decoder cost more and do not count. The cost comes from a clock that moves a
// fixed step per reading; every frame is still ffmpeg's.
struct DecodingCostCase {
    const char* name;
    double secondsPerPicture; // of the 30 pictures a second fixture
    double rate;
    bool staysOnOneThread;
    double firstPicturesCost = 0; // of the first twelve pictures, when it differs
};
void PrintTo(const DecodingCostCase& c, std::ostream* out) {
    *out << c.name;
}

class DecodingCost : public ::testing::TestWithParam<DecodingCostCase> {};

TEST_P(DecodingCost, DecidesBetweenOneThreadAndFrameThreads) {
    const DecodingCostCase& c = GetParam();
    const QString path = keyFrameEvery10();
    const auto reference = MediaTest::framemd5(path, {}, {"-vsync", "0"});
    ASSERT_GE(reference.size(), 60u);
    auto reader = openReader(path, VideoTrackReader::kAdaptiveThreads);
    ASSERT_TRUE(reader);
    // A picture's cost is the step of the clock's second reading for it.
    double now = 0;
    int readings = 0;
    reader->setCostClock([&] {
        const bool first = ++readings <= 24 && c.firstPicturesCost > 0;
        return now += first ? c.firstPicturesCost : c.secondsPerPicture;
    });
    reader->setPlaybackRate(c.rate);
    ASSERT_TRUE(reader->decodesOnOneThread()) << "a small picture starts on one thread";

    expectFramesInOrder(*reader, reference, 0, 45);
    EXPECT_NEAR(reader->secondsPerPictureOnOneThread(), c.secondsPerPicture, c.secondsPerPicture * 1e-6);
    EXPECT_EQ(reader->decodesOnOneThread(), c.staysOnOneThread) << "after key frames 20, 30 and 40";

    MediaError error;
    const auto sought = reader->seek(MediaTime::fromSeconds(reference[50].seconds, 600),
                                     SeekTolerance::exact(), MediaTime(1, 1200), {}, &error);
    ASSERT_TRUE(sought);
    EXPECT_EQ(MediaTest::frameMd5(sought->frame.get()), reference[50].md5);
    EXPECT_EQ(reader->decodesOnOneThread(), c.staysOnOneThread) << "a seek to key frame 50";
    expectFramesInOrder(*reader, reference, 51, reference.size());
}

INSTANTIATE_TEST_SUITE_P(Costs, DecodingCost,
                         ::testing::Values(
                             // 30 pictures of 12 ms a second: 36 % of a core; twice as fast, 72 %,
                             // what one thread still gets beside a busy program of lower priority.
                             DecodingCostCase{"LightAtNormalSpeed", 0.012, 1.0, true},
                             DecodingCostCase{"LightAtTwiceTheSpeed", 0.012, 2.0, true},
                             // Twice as fast at 14 ms: 84 %.
                             DecodingCostCase{"HeavierAtTwiceTheSpeed", 0.014, 2.0, false},
                             // The first twelve at 35 ms would be 210 %; the rest are 72 %.
                             DecodingCostCase{"DearFirstPicturesAtTwiceTheSpeed", 0.012, 2.0, true, 0.035},
                             // 30 pictures of 30 ms: 90 %.
                             DecodingCostCase{"HeavyAtNormalSpeed", 0.030, 1.0, false},
                             DecodingCostCase{"CheapAtTwiceTheSpeed", 0.002, 2.0, true}),
                         [](const auto& info) { return std::string(info.param.name); });
