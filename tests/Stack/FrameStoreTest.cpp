/*
 * Checks the store of still pictures kept for a video, the blur, and the capture of single frames.
 * The store finds a picture by the text of the video's URL, which picks the folder, and a plain
 * file name inside it; the video itself need not exist. Captures answer later through a callback,
 * so those tests run the event loop until it arrives. Expected pictures come from independent
 * sources: a direct Gaussian and a frame cut by ffmpeg.
 */
#include "Stack/FrameCaptureUtility.h"

#include "Platform/Media/Player.h"
#include "Shared/StableTextHash.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// RGB32 pixels read back with an alpha of 0xff, which is why the colours compared below are
// written with it.
QImage filled(QRgb colour, QSize size = QSize(16, 12)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// An exact Gaussian (sampled kernel out to 4 sigma, edges repeated) of one channel, to hold the
// recursive filter against.
QImage referenceBlur(const QImage& image, double sigma) {
    // A sigma of 1.5 reaches 6 pixels each way, 13 weights in all; a sigma of 20 reaches 80, more
    // than the test picture's height.
    const int reach = int(std::ceil(4 * sigma));
    std::vector<double> kernel(size_t(2 * reach + 1));
    double total = 0;
    for (int k = -reach; k <= reach; ++k) {
        // Stores the weight and adds it to the total in one step. The weights stay unscaled, so
        // both passes divide by the total.
        total += kernel[size_t(k + reach)] = std::exp(-k * k / (2 * sigma * sigma));
    }
    const int w = image.width();
    const int h = image.height();
    // A Gaussian can be applied to rows and then to columns. The row results stay doubles so that
    // rounding happens once, at the end.
    std::vector<double> rows(size_t(w * h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            for (int k = -reach; k <= reach; ++k) {
                // Clamping repeats the border pixel beyond the edge. Only red is read, so the
                // input must be grey.
                sum += kernel[size_t(k + reach)] * qRed(image.pixel(std::clamp(x + k, 0, w - 1), y));
            }
            rows[size_t(y * w + x)] = sum / total;
        }
    }
    QImage result(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            for (int k = -reach; k <= reach; ++k) {
                sum += kernel[size_t(k + reach)] * rows[size_t(std::clamp(y + k, 0, h - 1) * w + x)];
            }
            const int value = int(std::lround(sum / total));
            result.setPixel(x, y, qRgb(value, value, value));
        }
    }
    return result;
}

} // namespace

class FrameStoreTest : public ::testing::Test {
protected:
    // Must be declared before `video`, because members are initialised in order and the URL is
    // built from this folder's path.
    TestSupport::TempDir temp;
    const QUrl video = QUrl::fromLocalFile(temp.filePath("game.mov"));
};

TEST_F(FrameStoreTest, EachUrlTextHasItsOwnFolder) {
    // Both values fit a hash that starts at 5381 and takes h * 33 + c for each character: "abc"
    // goes 177670, 5863208, 193485963. Stored folders are found by this number, so a changed hash
    // would lose them.
    EXPECT_EQ(stableTextHashText(""), "5381");
    EXPECT_EQ(stableTextHashText("abc"), "193485963");
    const QString folder = FrameCaptureUtility::framesDirectory(video);
    EXPECT_TRUE(folder.endsWith("/stack-frames/" + stableTextHashText(video.toString(QUrl::FullyEncoded))));
    EXPECT_TRUE(QDir(folder).exists());

    // The same file through another URL text is another folder.
    const QUrl other = QUrl::fromLocalFile(temp.filePath("./game.mov"));
    // Guards the premise: if "./" were dropped from the URL, both would name one folder and the
    // check below would mean nothing.
    ASSERT_NE(other.toString(), video.toString());
    const QUuid id = QUuid::createUuid();
    ASSERT_TRUE(FrameCaptureUtility::saveFrameImage(filled(Qt::red), id, video));
    EXPECT_FALSE(FrameCaptureUtility::readFrameFile(other, FrameCaptureUtility::frameFilename(id)));
}

TEST_F(FrameStoreTest, StillsAreWrittenAsPngAndReplaced) {
    const QUuid id = QUuid::createUuid();
    const std::optional<QString> name = FrameCaptureUtility::saveFrameImage(filled(0xff112233), id, video);
    ASSERT_TRUE(name);
    // The name is the id in upper case without braces, so the same id always leads to the same
    // file and a second save replaces it.
    EXPECT_EQ(*name, id.toString(QUuid::WithoutBraces).toUpper() + ".png");
    const QString path = FrameCaptureUtility::framesDirectory(video) + "/" + *name;
    EXPECT_EQ(QImage(path).pixel(0, 0), 0xff112233);
    ASSERT_TRUE(FrameCaptureUtility::saveFrameImage(filled(0xff445566), id, video));
    EXPECT_EQ(QImage(path).pixel(0, 0), 0xff445566);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(FrameCaptureUtility::framesDirectory(video)).entryList(QDir::Files), QStringList({*name}));
    // A null image yields no name.
    EXPECT_FALSE(FrameCaptureUtility::saveFrameImage(QImage(), id, video));

    FrameCaptureUtility::deleteFrameImage(*name, video);
    EXPECT_FALSE(QFile::exists(path));
    // Deleting a file that is already gone, or a name that leads out of the folder, must simply
    // return.
    FrameCaptureUtility::deleteFrameImage(*name, video);
    FrameCaptureUtility::deleteFrameImage("../escape.png", video);
}

// Unlike a captured still, a picture saved under an existing name leaves the first one in place,
// and the call still returns true. True therefore means that a file is there, not that this image
// was written.
TEST_F(FrameStoreTest, PastedPicturesAreWrittenOnce) {
    EXPECT_TRUE(FrameCaptureUtility::saveImageAnnotation(filled(0xff0000ff), "X_pasted.png", video));
    EXPECT_TRUE(FrameCaptureUtility::saveImageAnnotation(filled(0xff00ff00), "X_pasted.png", video));
    EXPECT_EQ(QImage(FrameCaptureUtility::framesDirectory(video) + "/X_pasted.png").pixel(0, 0), 0xff0000ff);
}

TEST_F(FrameStoreTest, NamesAndFoldersThatLeadElsewhereAreRefused) {
    // Only a plain file name is accepted: a parent step, a subfolder, an absolute path and an
    // empty name give no path and write nothing.
    for (const QString name : {"../escape.png", "sub/x.png", "/tmp/x.png", "..", ""}) {
        EXPECT_FALSE(FrameCaptureUtility::framePath(video, name)) << name.toStdString();
        EXPECT_FALSE(FrameCaptureUtility::saveImageAnnotation(filled(Qt::red), name, video));
    }
    // The eight bytes of the PNG signature are enough to be accepted; what follows here is not a
    // real picture. The explicit length keeps the signature exact.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + "data";
    EXPECT_EQ(FrameCaptureUtility::writeFrameFileIfMissing(video, "ok.png", "not a png"),
              FrameCaptureUtility::WriteResult::failed);
    // The result `written` also shows that the refused attempt above left no file behind, or it
    // would be alreadyPresent.
    EXPECT_EQ(FrameCaptureUtility::writeFrameFileIfMissing(video, "ok.png", png),
              FrameCaptureUtility::WriteResult::written);
    // The name decides, not the content: different bytes under a taken name are dropped, and the
    // read below still returns the first ones.
    EXPECT_EQ(FrameCaptureUtility::writeFrameFileIfMissing(video, "ok.png", png + "more"),
              FrameCaptureUtility::WriteResult::alreadyPresent);
    EXPECT_EQ(FrameCaptureUtility::readFrameFile(video, "ok.png"), png);

    // A frames folder that is a link to another place is neither read nor written.
    const QUrl linkedVideo = QUrl::fromLocalFile(temp.filePath("linked.mov"));
    const QString folder = FrameCaptureUtility::framesDirectory(linkedVideo);
    const QString elsewhere = temp.filePath("elsewhere");
    QDir().mkpath(elsewhere);
    temp.write("elsewhere/secret.png", png);
    // framesDirectory() has already made a real folder here, which must go before a link can take
    // its place.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere, folder));
    EXPECT_FALSE(FrameCaptureUtility::readFrameFile(linkedVideo, "secret.png"));
    EXPECT_FALSE(FrameCaptureUtility::saveFrameImage(filled(Qt::red), QUuid::createUuid(), linkedVideo));
    EXPECT_EQ(FrameCaptureUtility::writeFrameFileIfMissing(linkedVideo, "new.png", png),
              FrameCaptureUtility::WriteResult::failed);
    // The link's target still holds only its own file, so neither write followed the link.
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::Files), QStringList({"secret.png"}));
    QFile::remove(folder);

    // A file that is a link is not read either.
    const QString linkedFile = FrameCaptureUtility::framesDirectory(video) + "/link.png";
    // The target is the file written above, which does exist, so the refusal below comes from the
    // link and not from a missing file.
    ASSERT_TRUE(QFile::link(temp.filePath("elsewhere/secret.png"), linkedFile));
    EXPECT_FALSE(FrameCaptureUtility::readFrameFile(video, "link.png"));
}

TEST_F(FrameStoreTest, BlurMatchesAGaussianAndKeepsItsEdges) {
    // An even picture stays even to its borders: nothing dark comes in from outside.
    const QImage even = FrameCaptureUtility::blurImage(filled(0xff808080, QSize(64, 48)), 20);
    EXPECT_EQ(even.size(), QSize(64, 48));
    for (const QPoint point : {QPoint(0, 0), QPoint(63, 47), QPoint(32, 0), QPoint(0, 24)}) {
        // The mask drops alpha, so only the colour is compared.
        EXPECT_EQ(even.pixel(point) & 0xffffff, 0x808080u);
    }

    QImage pattern(80, 60, QImage::Format_RGB32);
    for (int y = 0; y < pattern.height(); ++y) {
        for (int x = 0; x < pattern.width(); ++x) {
            // Cells of 7 by 5 pixels alternate between 0 and 200, with a ramp of 0 to 49 on top,
            // so the value never passes 249. At (7, 0) it is 200 + 21 = 221; at (10, 5) it is 0 +
            // 35.
            const int value = ((x / 7 + y / 5) % 2) * 200 + (x * 3 + y) % 50;
            pattern.setPixel(x, y, qRgb(value, value, value));
        }
    }
    // At 20 the kernel is wider than the picture, so repeated edges weigh on the result
    // everywhere; 1.5 tests the narrow end.
    for (const double sigma : {1.5, 4.0, 20.0}) {
        const QImage blurred = FrameCaptureUtility::blurImage(pattern, sigma);
        const QImage expected = referenceBlur(pattern, sigma);
        int worst = 0;
        for (int y = 0; y < pattern.height(); ++y) {
            for (int x = 0; x < pattern.width(); ++x) {
                worst = std::max(worst, std::abs(qRed(blurred.pixel(x, y)) - qRed(expected.pixel(x, y))));
            }
        }
        // The recursive filter only approximates a Gaussian, so it may differ by up to 3 of 255
        // levels.
        EXPECT_LE(worst, 3) << "sigma " << sigma;
    }
    // A sigma of 0 returns the picture unchanged, and a null image stays null.
    EXPECT_EQ(FrameCaptureUtility::blurImage(pattern, 0), pattern);
    EXPECT_TRUE(FrameCaptureUtility::blurImage(QImage(), 20).isNull());
}

TEST_F(FrameStoreTest, CaptureTakesTheExactFrameOnTheMainThread) {
    TestSupport::MovieRecipe recipe;
    recipe.keyFrameInterval = 30;
    recipe.withAudio = false;
    const QString movie = TestSupport::MediaFixtures::movie(recipe);
    // Frame 20 lies between key frames 0 and 30.
    const QString expectedPath = temp.filePath("frame.png");
    // 0.6666667 seconds is 20 / 30, the time asked of captureFrame below.
    ASSERT_EQ(TestSupport::MediaFixtures::runFfmpeg({"-y", "-ss", "0.6666667", "-i", movie, "-frames:v", "1",
                                                     "-pix_fmt", "bgra", expectedPath}),
              0);
    const QImage expected = QImage(expectedPath).convertToFormat(QImage::Format_RGB32);

    int calls = 0;
    std::optional<QImage> captured;
    bool onMain = false;
    FrameCaptureUtility::captureFrame(QUrl::fromLocalFile(movie), Platform::MediaTime(20, 30),
                                      [&](std::optional<QImage> image) {
                                          ++calls;
                                          // Callers may touch the user interface from the
                                          // callback, so it has to arrive on the application's
                                          // thread.
                                          onMain = QThread::currentThread() == qApp->thread();
                                          captured = std::move(image);
                                      });
    // Waiting this way keeps processing events, which a callback on this thread may need in order
    // to run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 20000));
    ASSERT_TRUE(captured);
    EXPECT_TRUE(onMain);
    // Must hold before the loop, which reads `expected` at coordinates taken from our own picture.
    ASSERT_EQ(captured->size(), expected.size());
    int worst = 0;
    const QImage ours = captured->convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < ours.height(); ++y) {
        for (int x = 0; x < ours.width(); ++x) {
            const QRgb a = ours.pixel(x, y);
            const QRgb b = expected.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    }
    // No tolerance: the frame and its colour conversion must both match what ffmpeg gives.
    EXPECT_EQ(worst, 0);

    // Two requests that yield no picture: 600 / 30 = 20 seconds into the movie, and a text file
    // named like a video.
    for (const auto& [url, time] : {std::pair{QUrl::fromLocalFile(movie), Platform::MediaTime(600, 30)},
                                    std::pair{QUrl::fromLocalFile(temp.write("not-a-video.mov", "text")),
                                              Platform::MediaTime(0, 30)}}) {
        int failures = 0;
        // Starts out holding an image, so it can end up empty only if the callback delivered an
        // empty result.
        std::optional<QImage> none = QImage(1, 1, QImage::Format_RGB32);
        FrameCaptureUtility::captureFrame(url, time, [&](std::optional<QImage> image) {
            ++failures;
            none = std::move(image);
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return failures > 0; }, 20000));
        // Leaves time for a second callback to show itself, since exactly one answer per request
        // is allowed.
        QTest::qWait(50);
        EXPECT_EQ(failures, 1);
        EXPECT_FALSE(none);
    }
}

// The frame a player shows is captured from that picture: no probe or read of the file (gone here).
TEST_F(FrameStoreTest, CaptureOfTheFrameAPlayerShowsNeedsNoFile) {
    TestSupport::MovieRecipe recipe;
    recipe.keyFrameInterval = 30;
    recipe.withAudio = false;
    const QString movie = TestSupport::MediaFixtures::movie(recipe);
    const QString copy = temp.filePath("shown.mp4");
    ASSERT_TRUE(QFile::copy(movie, copy));
    const auto capture = [](const QString& path) {
        // The outer optional tells whether the callback ran, the inner one whether it brought a
        // picture. A timeout is returned as no picture.
        std::optional<std::optional<QImage>> answer;
        FrameCaptureUtility::captureFrame(QUrl::fromLocalFile(path), Platform::MediaTime(20, 30),
                                          [&](std::optional<QImage> image) { answer = std::move(image); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 20000));
        return answer.value_or(std::nullopt);
    };
    // Taken through the original path before any player exists here, so it is the picture captured
    // from the file.
    const std::optional<QImage> expected = capture(movie);
    ASSERT_TRUE(expected);

    Platform::Media::Player player;
    player.replaceCurrentItem(Platform::Media::PlayerItem::create(QUrl::fromLocalFile(copy)));
    std::optional<bool> sought;
    // Zero tolerance on both sides asks for frame 20 itself; a looser seek could stop at another
    // frame, such as the key frame at 0.
    player.seek(Platform::MediaTime(20, 30), Platform::MediaTime::zero(), Platform::MediaTime::zero(),
                [&](bool finished) { sought = finished; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return sought.has_value(); }, 20000) && *sought);
    // Deleted only after the seek has finished, when the player already shows the frame. The
    // player must stay alive until the capture below is done, since its picture is the only source
    // left.
    ASSERT_TRUE(QFile::remove(copy));

    const std::optional<QImage> shown = capture(copy);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->convertToFormat(QImage::Format_RGB32), expected->convertToFormat(QImage::Format_RGB32));
}
