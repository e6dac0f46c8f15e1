// The player view: picture placement, rotation, readiness, frame sizing and overlays.
#include "Platform/ui/PlayerView.h"
#include "support/MediaFixtures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Platform;
using namespace Platform::Media;
using TestSupport::MediaFixtures;
using TestSupport::MovieRecipe;

namespace {

bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(5);
    }
    return true;
}

QString rotatedMovie() {
    MovieRecipe recipe;
    recipe.withAudio = false;
    const QString plain = MediaFixtures::movie(recipe);
    return MediaFixtures::cachedFfmpegOutput("rotated-view.mp4",
                                             {"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90"});
}

} // namespace

TEST(PlayerView, FitsContentWithItsAspectKept) {
    struct Case {
        QSizeF content;
        QRectF bounds;
        QRectF expected;
    };
    const Case cases[] = {
        {{1920, 1080}, {0, 0, 1000, 600}, {0, 18.75, 1000, 562.5}},
        {{1080, 1920}, {0, 0, 1000, 600}, {331.25, 0, 337.5, 600}},
        {{640, 480}, {10, 20, 640, 480}, {10, 20, 640, 480}},
        {{0, 0}, {0, 0, 100, 100}, {0, 0, 0, 0}},
        {{1920, 1080}, {0, 0, 100, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlayerView::aspectFitRect(c.content, c.bounds), c.expected);
}

TEST(PlayerView, ShowsRotatedVideoUprightAndSignalsWhenReady) {
    Player player;
    PlayerView view;
    view.resize(400, 400);
    view.setPlayer(&player);
    view.show();
    QSignalSpy ready(&view, &PlayerView::readyForDisplayChanged);
    player.replaceCurrentItem(PlayerItem::create(QUrl::fromLocalFile(rotatedMovie())));
    EXPECT_FALSE(view.isReadyForDisplay());
    ASSERT_TRUE(waitUntil([&] { return view.isReadyForDisplay(); }));
    ASSERT_EQ(ready.count(), 1);
    EXPECT_TRUE(ready.first().first().toBool());

    // 320 x 240 stored with a quarter turn: upright 240 x 320, fitted to 300 x 400 and centred.
    EXPECT_EQ(view.videoRect(), QRect(50, 0, 300, 400));
    // Frames are rendered at the size they are shown: seek once more and the new frame fits exactly.
    player.seek(MediaTime::fromSeconds(1.0), MediaTime::zero(), MediaTime::zero());
    ASSERT_TRUE(
        waitUntil([&] { return player.currentFrame() && player.currentFrame()->time.seconds() > 0.9; }));
    EXPECT_EQ(player.currentFrame()->image.size(), QSize(300, 400) * view.devicePixelRatioF());

    QTest::qWait(20);
    const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage frame = player.currentFrame()->image.convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.copy(50, 0, 300, 400), frame.scaled(300, 400)) << "the picture fills its rectangle";

    // A new item makes the view not ready until its first picture arrives.
    player.replaceCurrentItem(PlayerItem::create(QUrl::fromLocalFile(MediaFixtures::movie({}))));
    EXPECT_FALSE(view.isReadyForDisplay());
    ASSERT_TRUE(waitUntil([&] { return view.isReadyForDisplay(); }));
    EXPECT_EQ(view.videoRect(), QRect(0, 50, 400, 300));
}

TEST(PlayerView, ChildWidgetsAreDrawnOverThePicture) {
    QWidget window;
    window.resize(320, 240);
    window.setAutoFillBackground(true);
    QPalette background = window.palette();
    background.setColor(QPalette::Window, QColor(60, 60, 60));
    window.setPalette(background);
    Player player;
    auto* view = new PlayerView(&window);
    view->setGeometry(0, 0, 320, 240);
    view->setPlayer(&player);
    auto* overlay = new QWidget(view);
    overlay->setGeometry(100, 100, 40, 40);
    overlay->setAutoFillBackground(true);
    QPalette palette = overlay->palette();
    palette.setColor(QPalette::Window, QColor(255, 0, 0));
    overlay->setPalette(palette);
    window.show();
    player.replaceCurrentItem(PlayerItem::create(QUrl::fromLocalFile(MediaFixtures::movie({}))));
    ASSERT_TRUE(waitUntil([&] { return view->isReadyForDisplay(); }));
    QTest::qWait(20);
    const QImage shown = window.grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(120, 120)), QColor(255, 0, 0));
    EXPECT_NE(QColor(shown.pixel(20, 20)), QColor(60, 60, 60)) << "the picture shows around the overlay";
    EXPECT_GT(view->framesPainted(), 0);
}
