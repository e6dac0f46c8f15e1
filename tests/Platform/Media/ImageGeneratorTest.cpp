// Frame capture: the exact frame, turned upright, on the main thread; failure and cancellation.
#include "MediaTestSupport.h"

#include "Platform/Media/ImageGenerator.h"
#include "Platform/Media/Player.h"
#include "Platform/SerialQueue.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace Platform;
using namespace Platform::Media;
using TestSupport::MediaFixtures;
using TestSupport::MovieRecipe;

namespace {

// Stills taken from generated movies are compared with ffmpeg's pictures of the same file and
// time, or with a second decode. Most requests go through this helper, which turns the
// asynchronous answer into a return value: it waits on the main thread until the callback has run,
// and expects the callback on that same thread. A failed capture therefore comes back as an empty
// optional after a real answer, while a missing answer fails the test. Tests that cancel, or wait
// from another thread, call the generator directly.
std::optional<GeneratedImage> capture(ImageGenerator& generator, double seconds) {
    // The outer optional says whether the callback has run, the inner one whether it brought an
    // image. A single optional could not tell a reported failure from no answer yet.
    std::optional<std::optional<GeneratedImage>> answer;
    bool onMain = false;
    generator.generateImage(MediaTime::fromSeconds(seconds, 600), [&](std::optional<GeneratedImage> image) {
        onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        answer = std::move(image);
    });
    EXPECT_TRUE(MediaTest::waitUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(onMain);
    return answer ? *answer : std::nullopt;
}

} // namespace

TEST(ImageGenerator, TakesTheExactFrameAsFfmpegShowsIt) {
    MovieRecipe recipe;
    recipe.keyFrameInterval = 30;
    recipe.drawFrameNumbers = true;
    const QString path = MediaFixtures::movie(recipe);
    ImageGenerator generator(QUrl::fromLocalFile(path));
    // With a key frame every 30 frames, 29 is the last frame before the next key frame, 7 goes
    // back in time, and 45 lies midway through the second group. In 600ths of a second they are
    // 580, 140 and 900, so no request time is rounded.
    for (const int frame : {29, 7, 45}) {
        const double at = frame / 30.0;
        const auto image = capture(generator, at);
        ASSERT_TRUE(image) << "frame " << frame;
        EXPECT_NEAR(image->actualTime.seconds(), at, 0.001);
        const double same = MediaTest::meanDifference(image->image, MediaTest::ffmpegPicture(path, at));
        const double next =
            MediaTest::meanDifference(image->image, MediaTest::ffmpegPicture(path, at + 1.0 / 30));
        EXPECT_LT(same, 3.0) << "frame " << frame;
        // A low difference alone could also fit a neighbour in a nearly still picture. If the
        // right frame differs by 2, the next must differ by more than 6.
        EXPECT_LT(same * 3, next) << "frame " << frame << " must look unlike its neighbour";
    }
}

TEST(ImageGenerator, TurnsRotatedVideoUprightAndHonoursTheMaximumSize) {
    const QString path = MediaTest::rotatedMovie();
    ImageGenerator generator(QUrl::fromLocalFile(path));
    const auto upright = capture(generator, 0.5);
    ASSERT_TRUE(upright);
    EXPECT_EQ(upright->image.size(), QSize(240, 320));
    // ffmpeg turns the picture by the same display matrix.
    EXPECT_LT(MediaTest::meanDifference(upright->image, MediaTest::ffmpegPicture(path, 0.5)), 3.0);

    // The limit applies to requests made after it and keeps the aspect ratio of the upright
    // picture: 320 shrinks to 120, a factor of 0.375, so 240 becomes 90.
    generator.setMaximumSize(QSize(120, 120));
    const auto small = capture(generator, 0.5);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->image.size(), QSize(90, 120));
}

TEST(ImageGenerator, ToleranceAllowsTheNearbyKeyFrame) {
    MovieRecipe recipe;
    recipe.keyFrameInterval = 30;
    ImageGenerator generator(QUrl::fromLocalFile(MediaFixtures::movie(recipe)));
    generator.setToleranceBefore(MediaTime::fromSeconds(0.5));
    generator.setToleranceAfter(MediaTime::fromSeconds(0.5));
    // The tolerances accept 0.7 s to 1.7 s, which includes the key frame at 1.0 s. An exact
    // capture would report 1.2 s instead.
    const auto image = capture(generator, 1.2);
    ASSERT_TRUE(image);
    EXPECT_DOUBLE_EQ(image->actualTime.seconds(), 1.0);
}

TEST(ImageGenerator, FailureAnswersWithNothingAndCancelledRequestsStaySilent) {
    ImageGenerator missing(QUrl::fromLocalFile("/nowhere/clip.mp4"));
    // The helper also checks that the failure is delivered as an answer on the main thread.
    EXPECT_FALSE(capture(missing, 1.0));

    MovieRecipe recipe;
    ImageGenerator generator(QUrl::fromLocalFile(MediaFixtures::movie(recipe)));
    // Each callback adds its own weight, so the sum shows which ones ran: 101 would mean the first
    // was not silenced, 110 the second.
    int calls = 0;
    ImageRequest first = generator.generateImage(MediaTime::fromSeconds(1.5), [&](auto) { ++calls; });
    first.cancel();
    generator.generateImage(MediaTime::fromSeconds(0.5), [&](auto) { calls += 10; });
    generator.cancelAllRequests();
    // Cancelling everything ends only the requests made before it; the generator still takes new
    // ones.
    ImageRequest last = generator.generateImage(MediaTime::fromSeconds(1.0), [&](auto) { calls += 100; });
    ASSERT_TRUE(MediaTest::waitUntil([&] { return calls >= 100; }));
    // The wait above ends once the last answer is in, so this gives a late callback from a
    // cancelled request time to show up.
    MediaTest::spin(100);
    EXPECT_EQ(calls, 100);

    // A worker thread may wait for the picture itself.
    std::optional<GeneratedImage> waited;
    ImageRequest request = generator.generateImage(MediaTime::fromSeconds(0.25), {});
    std::thread waiter([&] { waited = request.wait(); });
    // The main thread is blocked here and runs no events, so the wait can only end if the picture
    // is finished without it. Joining also makes the result visible to this thread.
    waiter.join();
    ASSERT_TRUE(waited);
    EXPECT_EQ(waited->image.size(), QSize(320, 240));
}

// A still of the frame a player shows is that picture, converted: the file is not read again (here
// it is gone), and the pixels are the ones a decode of the file gives. Any other frame, or a
// request with a tolerance, still needs the file.
TEST(ImageGenerator, TheFrameAPlayerShowsIsTakenWithoutReadingTheFile) {
    const QString original = MediaTest::rotatedMovie();
    TestSupport::TempDir folder;
    const QString copy = folder.filePath("shown.mp4");
    ASSERT_TRUE(QFile::copy(original, copy));
    const double shownAt = 14 / 30.0;
    ImageGenerator fromOriginal(QUrl::fromLocalFile(original));
    // Taken before any player exists, so this reference is decoded from the file.
    const auto expected = capture(fromOriginal, shownAt);
    ASSERT_TRUE(expected);

    Player player;
    player.replaceCurrentItem(PlayerItem::create(QUrl::fromLocalFile(copy)));
    ASSERT_TRUE(MediaTest::waitUntil([&] { return player.currentFrame() != nullptr; }));
    std::optional<bool> sought;
    player.seek(MediaTime::fromSeconds(shownAt, 600), MediaTime::zero(), MediaTime::zero(),
                [&](bool finished) { sought = finished; });
    ASSERT_TRUE(MediaTest::waitUntil([&] { return sought.has_value(); }) && *sought);
    // The file may go only after the seek has finished, when the player already holds the frame at
    // 14/30 s.
    ASSERT_TRUE(QFile::remove(copy));

    ImageGenerator fromCopy(QUrl::fromLocalFile(copy));
    EXPECT_TRUE(
        ImageGenerator::isShownByAPlayer(QUrl::fromLocalFile(copy), MediaTime::fromSeconds(shownAt, 600)));
    const auto shown = capture(fromCopy, shownAt);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->actualTime, expected->actualTime);
    // Both sides are brought to one pixel format, so the comparison is about the picture and not
    // how it is stored.
    EXPECT_EQ(shown->image.convertToFormat(QImage::Format_RGB32),
              expected->image.convertToFormat(QImage::Format_RGB32));

    EXPECT_FALSE(
        ImageGenerator::isShownByAPlayer(QUrl::fromLocalFile(copy), MediaTime::fromSeconds(15 / 30.0, 600)));
    // One frame later, 0.5 s instead of about 0.467 s, is not on show, so the request turns to the
    // removed file and fails.
    EXPECT_FALSE(capture(fromCopy, 15 / 30.0));
    ImageGenerator tolerant(QUrl::fromLocalFile(copy));
    tolerant.setToleranceBefore(MediaTime::fromSeconds(0.5));
    tolerant.setToleranceAfter(MediaTime::fromSeconds(0.5));
    EXPECT_FALSE(capture(tolerant, shownAt));
}
