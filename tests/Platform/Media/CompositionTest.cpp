// Compositions: three files of different sizes end to end, checked against ffmpeg's concat demuxer;
// the canvas, gaps, seams and validation.
#include "MediaTestSupport.h"

#include "Platform/Media/Composition.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/Player.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Platform;
using namespace Platform::Media;
using TestSupport::MediaFixtures;
using TestSupport::MovieRecipe;

namespace {

// Builds compositions from generated movies, plays them through a player and compares the frames
// shown with hashes that ffmpeg computes from the same files. Recipes become files, files become
// loaded assets, and the URLs and durations of those become segments of a composition, which the
// player takes as its item. Loading, seeking and stepping finish later, so the helpers and tests
// wait for a result before they look at the current frame. Paths and assets are filled in the same
// order, so one index means the same movie in both.
struct Sources {
    QStringList paths;
    std::vector<std::shared_ptr<MediaAsset>> assets;
};

// 4:3 with sound, a smaller 4:3 without, and 16:9 with sound.
Sources threeSources() {
    Sources sources;
    MovieRecipe large;
    large.durationSeconds = 1;
    large.keyFrameInterval = 10;
    // Copied from the first recipe, so the movies share their length and key frame spacing and
    // differ only in size and sound.
    MovieRecipe small = large;
    small.width = 160;
    small.height = 120;
    small.withAudio = false;
    MovieRecipe wide = large;
    wide.width = 320;
    wide.height = 180;
    for (const MovieRecipe& recipe : {large, small, wide}) {
        sources.paths << MediaFixtures::movie(recipe);
        sources.assets.push_back(MediaAsset::loadSync(MediaLocation::localFile(sources.paths.back())));
    }
    return sources;
}

// End to end at each file's own length, as ffmpeg's concat demuxer places them.
Composition endToEnd(const Sources& sources, QSize canvas) {
    Composition composition;
    composition.setRenderSize(canvas);
    // Uses the length each asset reports, not the nominal second; otherwise a small difference
    // would move the later seams away from those of the reference.
    for (const auto& asset : sources.assets)
        composition.appendSegment(asset->url(), MediaTimeRange{MediaTime::zero(), asset->duration()});
    return composition;
}

std::unique_ptr<Player> playerFor(Composition composition) {
    auto player = std::make_unique<Player>();
    player->replaceCurrentItem(PlayerItem::create(std::move(composition)));
    // A non-fatal check, because the fatal kind cannot be used in a function that returns a value.
    // The player is returned even if no frame came.
    EXPECT_TRUE(MediaTest::waitUntil([&] { return player->currentFrame() != nullptr; }));
    return player;
}

bool seekExactly(Player& player, double seconds) {
    std::optional<bool> finished;
    // Zero tolerance on both sides asks for the exact frame and not a nearby key frame.
    player.seek(MediaTime::fromSeconds(seconds, 600), MediaTime::zero(), MediaTime::zero(),
                [&](bool f) { finished = f; });
    // False stands for two outcomes: no answer in time, or an answer that the seek did not finish.
    return MediaTest::waitUntil([&] { return finished.has_value(); }) && *finished;
}

// Allows small values in each channel, so black that is slightly off after conversion still
// counts.
bool isBlack(QRgb pixel) {
    return qRed(pixel) < 20 && qGreen(pixel) < 20 && qBlue(pixel) < 20;
}

} // namespace

TEST(Composition, ThreeFilesOfDifferentSizesShowTheFramesFfmpegConcatShows) {
    const Sources sources = threeSources();
    TestSupport::TempDir dir;
    QByteArray list = "ffconcat version 1.0\n";
    for (const QString& path : sources.paths)
        list += "file '" + QFile::encodeName(path) + "'\n";
    const QString listPath = dir.write("list.txt", list);
    // "-safe 0" lets concat open paths it would otherwise refuse, such as absolute ones. "-vsync
    // 0" keeps frames from being dropped or repeated, and "-autoscale 0" leaves each at its own
    // size; scaling to the first file's size would change the hashes of the other two.
    const auto reference =
        MediaTest::framemd5(listPath, {"-f", "concat", "-safe", "0"},
                            {"-vsync", "0", "-autoscale", "0", "-enc_time_base:v", "1/90000"});
    // Three movies of one second at 30 frames per second.
    ASSERT_EQ(reference.size(), 90u);

    auto player = playerFor(endToEnd(sources, QSize(320, 240)));
    ASSERT_TRUE(player);
    // The last reference time is where the last frame starts, so one frame's length is added to
    // reach the end.
    EXPECT_NEAR(player->currentItem()->duration().seconds(), reference.back().seconds + 1.0 / 30, 0.05);
    // Samples every seventh frame but goes one by one around the seams. The frames visited are 0,
    // 1, 8, 15, 22, 29, 30, 31, 38 and so on to 89, so the last frame before each seam and the
    // first two after it are always checked.
    for (std::size_t i = 0; i < reference.size();
         i += (i % 30 == 28 || i % 30 == 29 || i % 30 == 0) ? 1 : 7) {
        ASSERT_TRUE(seekExactly(*player, reference[i].seconds));
        EXPECT_EQ(MediaTest::shownMd5(*player), reference[i].md5)
            << "frame " << i << " at " << reference[i].seconds;
        EXPECT_EQ(player->currentFrame()->image.size(), QSize(320, 240))
            << "every segment is drawn on one canvas";
    }
}

TEST(Composition, FitsEachSourceIntoTheCanvasAndStepsAcrossSeams) {
    const Sources sources = threeSources();
    auto player = playerFor(endToEnd(sources, QSize(320, 240)));
    ASSERT_TRUE(player);
    // The seams are worked out from the reported durations, just as the composition was built.
    const double secondStart = sources.assets[0]->duration().seconds();
    const double thirdStart = secondStart + sources.assets[1]->duration().seconds();

    // The small 4:3 source is enlarged to fill the 4:3 canvas: no black border.
    ASSERT_TRUE(seekExactly(*player, secondStart + 0.5));
    EXPECT_EQ(player->currentFrame()->segmentIndex, 1);
    // Drawn at its own 160x120 in the middle of the canvas, the picture would leave this corner
    // black.
    EXPECT_FALSE(isBlack(player->currentFrame()->image.pixel(2, 2)));
    // The 16:9 source is letterboxed: black bands above and below, picture in the middle.
    ASSERT_TRUE(seekExactly(*player, thirdStart + 0.5));
    const QImage wide = player->currentFrame()->image;
    // 320x180 on a canvas 240 high leaves 60 rows, so the bands are rows 0 to 29 and 210 to 239;
    // rows 5 and 234 lie inside them.
    EXPECT_TRUE(isBlack(wide.pixel(160, 5)));
    EXPECT_TRUE(isBlack(wide.pixel(160, 234)));
    // One bright point of the two is enough, since the picture itself may be dark at either.
    EXPECT_FALSE(isBlack(wide.pixel(2, 120)) && isBlack(wide.pixel(160, 120)));

    // Stepping forward from the last frame of the first source shows the first of the second.
    const auto secondFrames = MediaTest::framemd5(sources.paths[1]);
    // 10 ms before the seam is still within the last frame, which lasts about 33 ms.
    ASSERT_TRUE(seekExactly(*player, secondStart - 0.01));
    player->stepByCount(1);
    // The step is given no callback, so the test polls until the expected picture is shown.
    ASSERT_TRUE(
        MediaTest::waitUntil([&] { return MediaTest::shownMd5(*player) == secondFrames.front().md5; }, 5000));
    EXPECT_NEAR(player->currentTime().seconds(), secondStart, 0.002);
}

TEST(Composition, GapsAreBlackAndPlaybackRunsThroughThemToTheEnd) {
    const Sources sources = threeSources();
    Composition composition;
    composition.appendSegment(sources.assets[0]->url(),
                              MediaTimeRange{MediaTime::zero(), MediaTime::fromSeconds(0.5)});
    CompositionSegment later;
    later.sourceUrl = sources.assets[2]->url();
    later.sourceRange = MediaTimeRange{MediaTime::fromSeconds(0.5), MediaTime::fromSeconds(0.5)};
    later.destinationStart = MediaTime::fromSeconds(1.0); // 0.5 s of nothing before it
    composition.addSegment(later);
    EXPECT_NEAR(composition.duration().seconds(), 1.5, 1e-9);

    auto player = playerFor(composition);
    ASSERT_TRUE(player);
    EXPECT_EQ(player->currentItem()->presentationSize(), QSize(320, 240))
        << "the first source sets the canvas";
    // The gap runs from 0.5 to 1.0 s, and this is its middle. Index -1 and a missing decoded frame
    // mark a gap, yet there is still a black image to show.
    ASSERT_TRUE(seekExactly(*player, 0.75));
    EXPECT_EQ(player->currentFrame()->segmentIndex, -1);
    EXPECT_EQ(player->currentFrame()->decoded, nullptr);
    EXPECT_TRUE(isBlack(player->currentFrame()->image.pixel(160, 120)));

    // The second segment starts with its source's frame at 0.5 s.
    const auto wideFrames = MediaTest::framemd5(sources.paths[2]);
    ASSERT_TRUE(seekExactly(*player, 1.0));
    // 0.5 s at 30 frames per second is frame 15.
    EXPECT_EQ(MediaTest::shownMd5(*player), wideFrames[15].md5);

    int ended = 0;
    QObject::connect(player->currentItem().get(), &PlayerItem::didPlayToEndTime, [&] { ++ended; });
    ASSERT_TRUE(seekExactly(*player, 0.3));
    std::vector<int> segmentsShown;
    // Connected only after the seek has finished, so frames from the earlier positions do not
    // enter the list.
    QObject::connect(player.get(), &Player::frameChanged, [&] {
        // Notes a segment only when it differs from the last one noted, so many frames of one
        // segment give a single entry.
        if (player->currentFrame() &&
            (segmentsShown.empty() || segmentsShown.back() != player->currentFrame()->segmentIndex))
            segmentsShown.push_back(player->currentFrame()->segmentIndex);
    });
    player->play();
    ASSERT_TRUE(MediaTest::waitUntil([&] { return ended == 1; }, 8000));
    EXPECT_EQ(segmentsShown, (std::vector<int>{0, -1, 1})) << "segment 0, the gap, then segment 1";
    EXPECT_NEAR(player->currentTime().seconds(), 1.5, 1e-6);
}

TEST(Composition, ValidationNamesWhatIsWrong) {
    const QUrl file = QUrl::fromLocalFile("/clips/a.mp4");
    // The arguments are the start in the source, the length, and the place on the timeline.
    auto segment = [&](double start, double duration, double at) {
        CompositionSegment s;
        s.sourceUrl = file;
        s.sourceRange = MediaTimeRange{MediaTime::fromSeconds(start), MediaTime::fromSeconds(duration)};
        s.destinationStart = MediaTime::fromSeconds(at);
        return s;
    };
    struct Case {
        const char* name;
        std::vector<CompositionSegment> segments;
        bool valid;
    };
    // Segments may touch but not overlap: after a first segment from 0 to 1 s, a second at 1 is
    // valid and one at 0.5 is not. A gap, as with the second at 3, is allowed.
    const Case cases[] = {
        {"empty", {}, false},
        {"one segment", {segment(0, 1, 0)}, true},
        {"end to end", {segment(0, 1, 0), segment(2, 1, 1)}, true},
        {"with a gap", {segment(0, 1, 0), segment(0, 1, 3)}, true},
        {"overlapping", {segment(0, 1, 0), segment(0, 1, 0.5)}, false},
        {"zero length", {segment(0, 0, 0)}, false},
        {"negative start", {segment(-1, 1, 0)}, false},
        {"no file",
         {CompositionSegment{QUrl(), {MediaTime::zero(), MediaTime::fromSeconds(1)}, MediaTime::zero()}},
         false},
    };
    for (const Case& c : cases) {
        Composition composition;
        for (const auto& s : c.segments)
            composition.addSegment(s);
        const auto problem = composition.validate();
        // No value from the validation means that nothing is wrong.
        EXPECT_EQ(!problem.has_value(), c.valid) << c.name;
        if (problem) {
            EXPECT_EQ(problem->code, static_cast<int>(MediaErrorCode::InvalidComposition));
        }
    }
    // An invalid composition fails its item instead of playing.
    Player player;
    auto item = PlayerItem::create(Composition{});
    player.replaceCurrentItem(item);
    // The failure is reported through the status some time after the item is handed to the player,
    // so it has to be waited for.
    ASSERT_TRUE(MediaTest::waitUntil([&] { return item->status() == PlayerItem::Status::Failed; }));
}

TEST(Composition, ASourceThatCannotBeOpenedFailsTheItemWithItsReason) {
    const Sources sources = threeSources();
    Composition composition;
    composition.appendSegment(sources.assets[0]->url(), {MediaTime::zero(), MediaTime::fromSeconds(1)});
    // The segment itself is well formed, with a URL and a positive length; the failure comes from
    // opening the file.
    composition.appendSegment(QUrl::fromLocalFile("/nowhere/missing.mp4"),
                              {MediaTime::zero(), MediaTime::fromSeconds(1)});
    Player player;
    auto item = PlayerItem::create(composition);
    player.replaceCurrentItem(item);
    // Waits for any decision, not just for a failure, so an item that wrongly became ready is
    // caught by the next check and not by a timeout.
    ASSERT_TRUE(MediaTest::waitUntil([&] { return item->status() != PlayerItem::Status::Unknown; }));
    EXPECT_EQ(item->status(), PlayerItem::Status::Failed);
    ASSERT_TRUE(item->error());
    EXPECT_EQ(item->error()->code, static_cast<int>(MediaErrorCode::OpenFailed));
    // With several sources in one composition, the message has to tell which of them could not be
    // opened.
    EXPECT_TRUE(item->error()->description.contains("missing.mp4"));
}
