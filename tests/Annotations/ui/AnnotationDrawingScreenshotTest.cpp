// Writes docs/screenshots/annotations-drawing.png when ZENTU_SCREENSHOT_DIR names a folder (run under
// Xvfb with the xcb platform): a freehand stroke, an arrow and a circle drawn with the mouse over a
// paused video in the project window. Skipped otherwise.
#include "Annotations/ui/AnnotationOverlayView.h"
#include "App/MainWindowController.h"
#include "Platform/Media/Player.h"
#include "Player/ui/VideoPlayerView.h"
#include "support/MediaFixtures.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// A press, drag steps and a release through the overlay's own mouse handling (widget coordinates).
void drag(QWidget* overlay, const std::vector<QPoint>& points) {
    QTest::mousePress(overlay, Qt::LeftButton, {}, points.front());
    for (size_t i = 1; i < points.size(); ++i) {
        QTest::mouseMove(overlay, points[i]);
    }
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, points.back());
}

} // namespace

TEST(AnnotationDrawingScreenshot, DrawingsOverAPausedVideo) {
    if (qEnvironmentVariableIsEmpty("ZENTU_SCREENSHOT_DIR")) {
        GTEST_SKIP() << "set ZENTU_SCREENSHOT_DIR to write the picture";
    }
    QWidget host;
    MainWindowController window;
    window.loadView();
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(window.view());
    host.resize(1400, 900);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    TestSupport::MovieRecipe recipe;
    recipe.width = 1280;
    recipe.height = 720;
    window.loadVideoFile(QUrl::fromLocalFile(TestSupport::MediaFixtures::movie(recipe)), true);
    VideoPlayerView* player = window.videoPlayerView();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(
        QTest::qWaitFor([player] { return player->player() && player->player()->rate() > 0; }, 15000));
    QTest::qWait(700);
    player->player()->pause();
    ASSERT_TRUE(QTest::qWaitFor([player] { return player->player()->rate() == 0; }, 3000));
    QTest::qWait(300);

    AnnotationOverlayView* overlay = player->annotationOverlay();
    const QRect picture = overlay->videoRect().toAlignedRect();
    const QPoint c(picture.center().x(), overlay->height() - picture.center().y());
    const int unit = picture.width() / 12;

    overlay->setCurrentTool(DrawingTool::freehand);
    std::vector<QPoint> wave;
    for (int i = 0; i <= 40; ++i) {
        wave.emplace_back(c.x() - 5 * unit + i * unit / 10,
                          c.y() - 2 * unit + static_cast<int>(unit * 0.6 * std::sin(i / 4.0)));
    }
    drag(overlay, wave);

    overlay->setCurrentTool(DrawingTool::arrow);
    drag(overlay,
         {{c.x() - 4 * unit, c.y() + 2 * unit}, {c.x() - unit, c.y() + unit}, {c.x() + unit, c.y()}});

    overlay->setCurrentTool(DrawingTool::circle);
    drag(overlay,
         {{c.x() + unit, c.y() - unit}, {c.x() + 2 * unit, c.y()}, {c.x() + 4 * unit, c.y() + unit}});
    overlay->setCurrentTool(DrawingTool::off);
    ASSERT_EQ(overlay->layers().size(), 3u);
    QTest::qWait(500);

    const QString folder = qEnvironmentVariable("ZENTU_SCREENSHOT_DIR");
    EXPECT_TRUE(host.grab().save(folder + "/annotations-drawing.png"));
}
