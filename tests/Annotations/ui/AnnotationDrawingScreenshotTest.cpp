// Writes docs/screenshots/annotations-drawing.png and annotations-selection.png when
// ZENTU_SCREENSHOT_DIR names a folder (run under Xvfb with the xcb platform): drawings made with the
// mouse over a paused video in the project window, then one of them selected with its options open.
// Skipped otherwise.
#include "Annotations/ui/AnnotationOverlayView.h"
#include "App/Footage/VideoLoading.h"
#include "App/MainWindowController.h"
#include "Platform/Media/Player.h"
#include "Player/ui/VideoPlayerView.h"
#include "support/MediaFixtures.h"

#include <QGuiApplication>
#include <QScreen>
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

// A project window showing a paused video.
struct PausedVideoWindow {
    QWidget host;
    MainWindowController window;
    VideoPlayerView* player = nullptr;

    void open() {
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
        window.footage().loadVideoFile(QUrl::fromLocalFile(TestSupport::MediaFixtures::movie(recipe)), true);
        player = window.videoPlayerView();
        ASSERT_NE(player, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([this] { return player->player() != nullptr; }, 15000));
        player->player()->play(); // whether or not the settings start videos by themselves
        ASSERT_TRUE(QTest::qWaitFor([this] { return player->player()->rate() > 0; }, 15000));
        QTest::qWait(700);
        player->player()->pause();
        ASSERT_TRUE(QTest::qWaitFor([this] { return player->player()->rate() == 0; }, 3000));
        QTest::qWait(300);
    }
};

} // namespace

TEST(AnnotationDrawingScreenshot, SelectedDrawingWithItsOptions) {
    if (qEnvironmentVariableIsEmpty("ZENTU_SCREENSHOT_DIR")) {
        GTEST_SKIP() << "set ZENTU_SCREENSHOT_DIR to write the picture";
    }
    PausedVideoWindow paused;
    ASSERT_NO_FATAL_FAILURE(paused.open());
    AnnotationOverlayView* overlay = paused.player->annotationOverlay();
    const QRect picture = overlay->videoRect().toAlignedRect();
    const QPoint c(picture.center().x(), overlay->height() - picture.center().y());
    const int unit = picture.width() / 12;

    overlay->setCurrentTool(DrawingTool::arrow);
    drag(overlay,
         {{c.x() - 5 * unit, c.y() + 2 * unit}, {c.x() - 3 * unit, c.y() + unit}, {c.x() - unit, c.y()}});
    overlay->setCurrentTool(DrawingTool::circle);
    drag(overlay, {{c.x(), c.y() - unit}, {c.x() + unit, c.y()}, {c.x() + 3 * unit, c.y() + 2 * unit}});
    overlay->setCurrentTool(DrawingTool::off);
    ASSERT_EQ(overlay->layers().size(), 2u);

    // Select the circle by its ring, then ask for its options.
    const QPoint ring(c.x() + 3 * unit / 2, c.y() - unit);
    QTest::mouseClick(overlay, Qt::LeftButton, {}, ring);
    ASSERT_EQ(overlay->selectedAnnotationLayer(), overlay->layers().back());
    QTest::mousePress(overlay, Qt::RightButton, {}, ring);
    QTest::mouseRelease(overlay, Qt::RightButton, {}, ring);
    ASSERT_NE(overlay->shapeOptionsPopover(), nullptr);
    QTest::qWait(700);

    // The popover is a window of its own: the picture is taken from the screen.
    QWidget* popover = overlay->shapeOptionsPopover();
    const QRect area =
        QRect(paused.host.mapToGlobal(QPoint(0, 0)), paused.host.size()).united(popover->frameGeometry());
    const QPixmap shot =
        QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const QString folder = qEnvironmentVariable("ZENTU_SCREENSHOT_DIR");
    EXPECT_TRUE(shot.save(folder + "/annotations-selection.png"));
}

TEST(AnnotationDrawingScreenshot, DrawingsOverAPausedVideo) {
    if (qEnvironmentVariableIsEmpty("ZENTU_SCREENSHOT_DIR")) {
        GTEST_SKIP() << "set ZENTU_SCREENSHOT_DIR to write the picture";
    }
    PausedVideoWindow paused;
    ASSERT_NO_FATAL_FAILURE(paused.open());
    VideoPlayerView* player = paused.player;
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
    EXPECT_TRUE(paused.host.grab().save(folder + "/annotations-drawing.png"));
}
