// Probing media files: what an asset reports, and how damaged, hostile or unusual inputs end.
#include "MediaTestSupport.h"

#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/Player.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Platform;
using namespace Platform::Media;
using TestSupport::MediaFixtures;
using TestSupport::MovieRecipe;

namespace {

std::shared_ptr<MediaAsset> probe(const QString& path) {
    return MediaAsset::loadSync(MediaLocation::localFile(path), 5000);
}

// Gives a whole file's bytes, from which the tests below write shortened copies.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

TEST(MediaAsset, ReportsTracksSizesRatesAndCodecs) {
    MovieRecipe recipe;
    recipe.audioDurationSeconds = 3.0; // sound outlasts the picture by a second
    const auto asset = probe(MediaFixtures::movie(recipe));
    ASSERT_EQ(asset->status(), MediaAsset::Status::Loaded);
    // The asset lasts as long as its longest track, here the sound. An AAC frame of 1024 samples
    // at 48 kHz is about 0.021 s, so the tolerance of 0.05 s covers a file rounded up to whole
    // frames.
    EXPECT_NEAR(asset->duration().seconds(), 3.0, 0.05);
    EXPECT_NEAR(asset->effectiveVideoDurationSeconds(), 2.0, 0.05) << "the picture's end, not the sound's";

    const auto video = asset->firstVideoTrack();
    ASSERT_TRUE(video);
    EXPECT_EQ(video->naturalSize, QSize(320, 240));
    EXPECT_EQ(video->uprightSize(), QSize(320, 240));
    EXPECT_TRUE(video->preferredTransform.isIdentity());
    EXPECT_FLOAT_EQ(video->nominalFrameRate, 30.0f);
    EXPECT_TRUE(video->isDecodable);
    EXPECT_EQ(video->codecFourCC, "avc1");
    EXPECT_NEAR(video->timeRange.duration.seconds(), 2.0, 0.05);

    const auto audio = asset->firstDecodableAudioTrack();
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->codecFourCC, "mp4a");
    EXPECT_EQ(audio->sampleRate, 48000);
    EXPECT_NEAR(audio->timeRange.duration.seconds(), 3.0, 0.05);
}

TEST(MediaAsset, ReadsTheDisplayMatrixAsAPreferredTransform) {
    const auto asset = probe(MediaTest::rotatedMovie());
    ASSERT_EQ(asset->status(), MediaAsset::Status::Loaded);
    const auto video = asset->firstVideoTrack();
    ASSERT_TRUE(video);
    // The natural size stays that of the stored frame, and only the upright size swaps its sides.
    // Code that lays out the picture has to choose between the two.
    EXPECT_EQ(video->naturalSize, QSize(320, 240));
    EXPECT_EQ(video->uprightSize(), QSize(240, 320));
    // One and three quarter turns both pass, so the test requires a sideways picture without
    // fixing the direction.
    EXPECT_EQ(video->quarterTurns() % 2, 1);
    // The transform maps the stored frame onto the upright picture's rectangle.
    EXPECT_EQ(video->preferredTransform.mapRect(QRectF(0, 0, 320, 240)), QRectF(0, 0, 240, 320));
}

TEST(MediaAsset, NonSquarePixelsWidenTheNaturalSize) {
    // DV-style anamorphic picture: 720 x 480 stored, shown 32:27 wider.
    const QString path = MediaTest::customMovie(
        "anamorphic.mkv", {"-f", "lavfi", "-i", "testsrc2=size=720x480:rate=25:duration=1", "-vf",
                           "setsar=32/27", "-c:v", "libx264", "-preset", "ultrafast"});
    const auto asset = probe(path);
    const auto video = asset->firstVideoTrack();
    ASSERT_TRUE(video);
    // 720 × 32 / 27 is 853.33, which is reported as 853. The height keeps its stored 480 lines.
    EXPECT_EQ(video->naturalSize, QSize(853, 480));
}

TEST(MediaAsset, TransportStreamTimesStartAtZero) {
    MovieRecipe recipe;
    recipe.container = "ts";
    const auto asset = probe(MediaFixtures::movie(recipe));
    ASSERT_EQ(asset->status(), MediaAsset::Status::Loaded);
    EXPECT_GT(asset->originSeconds(), 1.0); // the stream clock starts at 1.4 s
    const auto video = asset->firstVideoTrack();
    ASSERT_TRUE(video);
    // Track times are reported relative to the asset's origin, so a picture that starts at 1.4 s
    // on the stream's clock comes out near zero.
    EXPECT_LT(video->timeRange.start.seconds(), 0.1);
    // This is the same code as the default recipe gives, although the container is a different
    // one.
    EXPECT_EQ(video->codecFourCC, "avc1");
    EXPECT_NEAR(asset->duration().seconds(), 2.0, 0.1);
}

TEST(MediaAsset, AnEmptyLoadAnswersOnTheMainThreadOnce) {
    MovieRecipe recipe;
    int answers = 0;
    const auto asset = MediaAsset::load(MediaLocation::localFile(MediaFixtures::movie(recipe)),
                                        [&](const std::shared_ptr<MediaAsset>&) { ++answers; });
    ASSERT_TRUE(MediaTest::waitUntil([&] { return answers > 0; }));
    // The wait above ends at the first answer. Running on for a moment gives a second, unwanted
    // answer the chance to arrive and be counted.
    MediaTest::spin(50);
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(asset->status(), MediaAsset::Status::Loaded);
}

// Damaged and hostile files: each ends in a clear failed status of the media domain, quickly.
struct BrokenCase {
    const char* name;
    // Builds the input inside the test's own temporary folder and returns its path. It runs when
    // the test runs, so listing the tests creates no files.
    std::function<QString(const TestSupport::TempDir&)> make;
    // The code expected from the player item, which must fail in every case, even where the asset
    // itself loads.
    MediaErrorCode expected;
    bool assetLoads;       // the container opens; only playing it fails
    const char* says = ""; // a phrase the user's message must hold
};
// GoogleTest finds this function through the argument's type, so it must stay in the same
// namespace as BrokenCase. Failures then show the case's name instead of the raw bytes of the
// struct.
void PrintTo(const BrokenCase& c, std::ostream* out) {
    *out << c.name;
}

class BrokenInput : public ::testing::TestWithParam<BrokenCase> {};

// Each input goes through two routes: a direct probe, which may succeed, and a player item, which
// must end as failed with the expected code. The seek at the end checks that a failed item still
// answers its callers.
TEST_P(BrokenInput, FailsWithAClearStatusInsteadOfCrashingOrHanging) {
    TestSupport::TempDir dir;
    const QString path = GetParam().make(dir);
    // Started after the input is built, so the time ffmpeg needs to make a file does not count
    // towards the limit checked below.
    QElapsedTimer timer;
    timer.start();
    const auto asset = probe(path);
    EXPECT_EQ(asset->status() == MediaAsset::Status::Loaded, GetParam().assetLoads);

    Player player;
    auto item = PlayerItem::create(QUrl::fromLocalFile(path));
    player.replaceCurrentItem(item);
    // This wait is longer than the 6 s allowed below, so a failure that comes slightly late still
    // has its error checked before the time limit reports it.
    ASSERT_TRUE(MediaTest::waitUntil([&] { return item->status() != PlayerItem::Status::Unknown; }, 8000));
    EXPECT_EQ(item->status(), PlayerItem::Status::Failed);
    ASSERT_TRUE(item->error());
    EXPECT_EQ(item->error()->domain, "Zentu.Media");
    EXPECT_EQ(item->error()->code, static_cast<int>(GetParam().expected))
        << item->error()->description.toStdString();
    EXPECT_FALSE(item->error()->description.isEmpty());
    EXPECT_TRUE(item->error()->description.contains(QString::fromUtf8(GetParam().says)))
        << item->error()->description.toStdString();
    EXPECT_LT(timer.elapsed(), 6000);
    // A seek on a failed item completes at once as not finished.
    std::optional<bool> finished;
    player.seek(MediaTime::fromSeconds(1), [&](bool f) { finished = f; });
    // The optional tells a callback that never came from one that came with false. Only the second
    // is the wanted result.
    ASSERT_TRUE(MediaTest::waitUntil([&] { return finished.has_value(); }));
    EXPECT_FALSE(*finished);
}

// The last argument turns each case's name into part of the test's name, so names must be unique
// and consist of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Files, BrokenInput,
    ::testing::Values(
        BrokenCase{"Missing", [](const auto& dir) { return dir.filePath("nothing-here.mp4"); },
                   MediaErrorCode::OpenFailed, false},
        BrokenCase{"Empty", [](const auto& dir) { return dir.write("empty.mp4", {}); },
                   MediaErrorCode::InvalidMedia, false, "is empty"},
        BrokenCase{"RandomBytes",
                   [](const auto& dir) {
                       QByteArray noise(200000, '\0');
                       // A formula instead of a random source gives the same bytes on every run:
                       // the first is 13, the second (7919 + 13) % 251 = 151. The largest product,
                       // 199999 × 7919, is about 1.58 billion and still fits an int.
                       for (int i = 0; i < noise.size(); ++i)
                           noise[i] = static_cast<char>((i * 7919 + 13) % 251);
                       return dir.write("noise.mp4", noise);
                   },
                   MediaErrorCode::UnsupportedFormat, false},
        BrokenCase{"TruncatedBeforeTheMovieHeader",
                   [](const auto& dir) {
                       // ffmpeg writes the movie header at the end: cut it off.
                       const QByteArray whole = bytesOf(MediaFixtures::movie({}));
                       // The size is multiplied before it is divided, because 6 / 10 alone would
                       // be zero in integers. A file of 1000 bytes keeps its first 600.
                       return dir.write("truncated.mp4", whole.left(whole.size() * 6 / 10));
                   },
                   MediaErrorCode::InvalidMedia, false, "damaged or incomplete"},
        BrokenCase{"PlaylistNamedLikeAVideo",
                   [](const auto& dir) {
                       // A playlist makes FFmpeg read the files it lists: a real clip here, which would
                       // play if playlists were allowed.
                       MovieRecipe recipe;
                       recipe.container = "ts";
                       // The clip is copied next to the playlist because the list names it by a
                       // relative path.
                       QFile::copy(MediaFixtures::movie(recipe), dir.filePath("segment.ts"));
                       return dir.write("clip.mp4",
                                        "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\nsegment.ts\n"
                                        "#EXT-X-ENDLIST\n");
                   },
                   MediaErrorCode::UnsupportedFormat, false},
        BrokenCase{"ConcatListNamedLikeAVideo",
                   [](const auto& dir) {
                       // The list names a real clip beside it, so a reader that followed the list
                       // would get a playable video and the case would fail.
                       QFile::copy(MediaFixtures::movie({}), dir.filePath("other.mp4"));
                       return dir.write("clip.mov", "ffconcat version 1.0\nfile 'other.mp4'\n");
                   },
                   MediaErrorCode::UnsupportedFormat, false},
        BrokenCase{"NamedPipe",
                   [](const auto& dir) {
                       // Opening a FIFO for reading blocks until a writer comes: refused up front.
                       const QString path = dir.filePath("pipe.mp4");
                       ::mkfifo(QFile::encodeName(path).constData(), 0600);
                       return path;
                   },
                   MediaErrorCode::OpenFailed, false},
        BrokenCase{
            "SoundOnly",
            [](const auto& dir) {
                // A sound file is valid media, so the probe loads it. Only the player item fails,
                // because it has no picture to show.
                const QString path = dir.filePath("sound.m4a");
                MediaFixtures::runFfmpeg({"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac", path});
                return path;
            },
            MediaErrorCode::NoVideoTrack, true},
        BrokenCase{"HugeDimensions",
                   [](const auto& dir) {
                       // Only the width is extreme. 16400 × 16 is 262,400 pixels, fewer than the
                       // 307,200 of a 640 × 480 picture, so a limit on the pixel count alone would
                       // not catch it.
                       const QString path = dir.filePath("huge.mkv");
                       MediaFixtures::runFfmpeg({"-f", "lavfi", "-i", "color=size=16400x16:rate=1:duration=1",
                                                 "-c:v", "mjpeg", "-pix_fmt", "yuvj420p", path});
                       return path;
                   },
                   MediaErrorCode::NotDecodable, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MediaAsset, AddressesThatAreNotLocalFilesAreRefused) {
    const auto asset =
        MediaAsset::loadSync(MediaLocation::localFile(QUrl("http://example.com/clip.mp4")), 2000);
    // The refusal has its own code, NotAllowed, which sets it apart from OpenFailed, the code
    // expected for a missing file.
    ASSERT_EQ(asset->status(), MediaAsset::Status::Failed);
    EXPECT_EQ(asset->error()->code, static_cast<int>(MediaErrorCode::NotAllowed));
}

TEST(MediaLocation, OnlyLoopbackHttpWithAPortMayBeALiveReviewAddress) {
    struct Case {
        const char* url;
        bool accepted;
    };
    // Each refused HTTP address breaks one rule: it has no port, a host name instead of the
    // literal address, another host, the https scheme, or a user name and password. Even localhost
    // is refused, although it normally means the same machine.
    for (const Case& c :
         {Case{"http://127.0.0.1:8123/live/index.m3u8", true}, Case{"http://127.0.0.1/index.m3u8", false},
          Case{"http://localhost:8123/index.m3u8", false}, Case{"http://10.0.0.2:8123/index.m3u8", false},
          Case{"https://127.0.0.1:8123/index.m3u8", false},
          Case{"http://user:pw@127.0.0.1:8123/index.m3u8", false}, Case{"file:///tmp/index.m3u8", false}}) {
        EXPECT_EQ(MediaLocation::liveReview(QUrl(c.url)).has_value(), c.accepted) << c.url;
    }
}

TEST(PlayerItem, OddDimensionsPlay) {
    TestSupport::TempDir dir;
    // Full-resolution colour (yuv444p) is needed because x264 does not accept odd sizes with
    // halved colour planes. Scaling to 321 × 241 would also leave pixels that are not quite
    // square, which setsar=1 resets.
    const QString path =
        MediaTest::customMovie("odd.mkv", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=1",
                                           "-vf", "scale=321:241,setsar=1", "-c:v", "libx264", "-preset",
                                           "ultrafast", "-pix_fmt", "yuv444p"});
    Player player;
    player.replaceCurrentItem(PlayerItem::create(QUrl::fromLocalFile(path)));
    ASSERT_TRUE(MediaTest::waitUntil([&] { return player.currentFrame() != nullptr; }));
    // The exact size shows that neither side was rounded to an even number on the way to the shown
    // image.
    EXPECT_EQ(player.currentFrame()->image.size(), QSize(321, 241));
}

TEST(PlayerItem, ATruncatedFileWithItsHeaderFirstPlaysWhatIsThere) {
    TestSupport::TempDir dir;
    // The faststart flag moves the index to the front, so it survives the cut. With -g 15 at 30
    // frames a second, key frames are at most half a second apart, so the remaining half holds
    // several places where decoding can start.
    const QString whole = MediaTest::customMovie(
        "faststart.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=3", "-c:v", "libx264",
                          "-preset", "ultrafast", "-g", "15", "-movflags", "+faststart"});
    const QByteArray bytes = bytesOf(whole);
    const QString path = dir.write("cut.mp4", bytes.left(bytes.size() / 2));
    Player player;
    auto item = PlayerItem::create(QUrl::fromLocalFile(path));
    player.replaceCurrentItem(item);
    ASSERT_TRUE(MediaTest::waitUntil([&] { return player.currentFrame() != nullptr; }));
    // The index still names the missing second half; a seek there shows the last frame that exists.
    std::optional<bool> finished;
    player.seek(MediaTime::fromSeconds(2.8), MediaTime::zero(), MediaTime::zero(),
                [&](bool f) { finished = f; });
    ASSERT_TRUE(MediaTest::waitUntil([&] { return finished.has_value(); }, 8000));
    EXPECT_TRUE(*finished);
    ASSERT_TRUE(player.currentFrame());
    // Half the bytes of a 3 s clip reach to roughly 1.5 s. The bound of 2.0 leaves room for frames
    // of uneven size, yet stays well below the 2.8 s asked for.
    EXPECT_LT(player.currentFrame()->time.seconds(), 2.0);
    // Running out of data during the seek must not turn the item into a failed one.
    EXPECT_EQ(item->status(), PlayerItem::Status::ReadyToPlay);
}
