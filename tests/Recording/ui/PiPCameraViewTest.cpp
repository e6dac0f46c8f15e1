// The camera picture over the window: where it first appears, how its grip resizes it, how a
// release pulls it back inside and saves it, which clicks it takes, and what it paints.
#include "RecordingUiTestSupport.h"

#include "Platform/Media/CameraCapture.h"
#include "Recording/RecordingSettings.h"
#include "Recording/ui/PiPCameraView.h"

#include <QTest>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

using namespace RecordingUiTest;

namespace {

// A host of `size` with a PiP of `frame`.
struct Host {
    // The view is created as a child of this widget, so the widget must be declared first and its
    // destructor deletes the view; the raw pointer below owns nothing.
    QWidget widget;
    PiPCameraView* view;
    explicit Host(QSize size, QRect frame, std::shared_ptr<Platform::Media::CameraPreview> preview = nullptr)
        : view(new PiPCameraView(std::move(preview), &widget)) {
        widget.resize(size);
        widget.show();
        view->setGeometry(frame);
        view->show();
    }
};

// Drags the grip by (dx, dy) in the host's coordinates.
void dragGrip(Host& host, QPoint delta) {
    // gripCentre() is in the view's own coordinates, as are the positions QTest takes. A resize
    // leaves the view's top-left corner in place, so grip + delta names the same point before and
    // after the drag.
    const QPoint grip = host.view->gripCentre().toPoint();
    QTest::mouseMove(host.view, grip);
    QTest::mousePress(host.view, Qt::LeftButton, Qt::NoModifier, grip);
    QTest::mouseMove(host.view, grip + delta);
    QTest::mouseRelease(host.view, Qt::LeftButton, Qt::NoModifier, grip + delta);
}

} // namespace

TEST(PiPCameraView, FirstAppearsAtItsSavedFrameOrInTheLowerLeftCorner) {
    struct Case {
        QSize host;
        std::optional<QRectF> saved;
        QRect expected;
    };
    // Expected frames count y from the top, while a saved frame counts it from the bottom: a saved
    // y of 0 with height 200 in a host 700 high gives 700 - 0 - 200 = 500. Without a saved frame
    // the margin is 24 on the left and below, and the diameter follows the host, 140 for 700 high
    // but 120, the minimum, for 400.
    for (const Case& c : {Case{QSize(1000, 700), std::nullopt, QRect(24, 700 - 24 - 140, 140, 140)},
                          Case{QSize(600, 400), std::nullopt, QRect(24, 400 - 24 - 120, 120, 120)},
                          Case{QSize(1000, 700), QRectF(0, 0, 200, 200), QRect(0, 500, 200, 200)}})
        EXPECT_EQ(PiPCameraView::initialFrame(c.host, c.saved), c.expected);
}

TEST(PiPCameraView, TheGripResizesWithinHalfTheSmallerSideAndNeverBelowTheMinimum) {
    StandIns clean;
    struct Case {
        const char* name;
        QSize host;
        QRect frame; // its grip lies inside the host, where the pointer can reach it
        QPoint drag;
        int diameter; // after the release
    };
    const QRect usual(10, 10, 168, 168);
    // The cap is half the smaller side: 168 + 300 = 468 is cut to 700 / 2 = 350. The minimum of
    // 120 wins over the cap, so a host 150 high allows 120 and not 75. Only a host smaller than
    // the minimum goes below it, when the release fits the picture to 100.
    for (const Case& c :
         {Case{"grows to half the smaller side", QSize(1200, 700), usual, QPoint(300, 0), 350},
          Case{"shrinks to the minimum", QSize(1200, 700), usual, QPoint(-300, 0), 120},
          Case{"vertical movement does nothing", QSize(1200, 700), usual, QPoint(0, 120), 168},
          Case{"a small host still allows the minimum", QSize(200, 150), QRect(10, 10, 120, 120),
               QPoint(50, 0), 120},
          Case{"a tiny host shrinks it on release", QSize(100, 100), QRect(-10, -10, 120, 120), QPoint(5, 0),
               100}}) {
        SCOPED_TRACE(c.name);
        Host host(c.host, c.frame);
        // A grip outside the host could not be grabbed by a real pointer, so a badly chosen frame
        // stops the test here instead of giving a misleading size.
        ASSERT_TRUE(
            QRect(QPoint(0, 0), c.host).contains(c.frame.topLeft() + host.view->gripCentre().toPoint()));
        dragGrip(host, c.drag);
        // The release's clamp animates over 0.1 s.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return QRect(QPoint(0, 0), c.host).contains(host.view->geometry()); }, 5000));
        EXPECT_EQ(host.view->width(), c.diameter);
        EXPECT_EQ(host.view->height(), c.diameter);
        EXPECT_TRUE(QRect(QPoint(0, 0), c.host).contains(host.view->geometry())) << "pulled back inside";
        const std::optional<QRectF> saved = RecordingSettings::savedPiPFrame();
        ASSERT_TRUE(saved.has_value()) << "saved on release";
        // Feeding the saved frame back through initialFrame() checks the flip of y both ways: a
        // picture at y 10 with height 350 in a 700 host is saved with y 340. It also ties the
        // value to this case, since earlier cases saved a frame too.
        EXPECT_EQ(PiPCameraView::initialFrame(c.host, saved), host.view->geometry());
    }
}

TEST(PiPCameraView, ADropPartlyOutsideSlidesBackAndADropInsideStays) {
    StandIns clean;
    Host host(QSize(800, 600), QRect(100, 100, 150, 150));
    // The centre of the circle is far from the grip, so this press moves the picture. Shifted 600
    // to the right, its right edge lies past 800, and the slide back ends at 800 - 150 = 650 with
    // y unchanged.
    QTest::mousePress(host.view, Qt::LeftButton, Qt::NoModifier, QPoint(75, 75));
    QTest::mouseMove(host.view, QPoint(75 + 600, 75));
    QTest::mouseRelease(host.view, Qt::LeftButton, Qt::NoModifier, QPoint(75 + 600, 75));
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.view->geometry() == QRect(650, 100, 150, 150); }, 5000))
        << "slides back inside";
    const QRect inside(200, 200, 150, 150);
    host.view->setGeometry(inside);
    host.view->clampToSuperview(true);
    EXPECT_EQ(host.view->geometry(), inside);
}

TEST(PiPCameraView, ClicksOutsideTheCircleReachTheViewsBeneathAndNearTheGripResize) {
    Host host(QSize(600, 400), QRect(100, 100, 200, 200));
    // childAt() honours a widget's mask. The point (3, 3) is about 137 from the centre of a circle
    // of radius 100, so the host finds no child there.
    EXPECT_EQ(host.widget.childAt(QPoint(100 + 3, 100 + 3)), nullptr) << "a corner of the square";
    EXPECT_EQ(host.widget.childAt(QPoint(200, 200)), host.view) << "the middle of the circle";
    EXPECT_FALSE(host.view->isGripVisible());
    const QPoint grip = host.view->gripCentre().toPoint();
    // The offset (10, 10) is about 14 long, inside the 18 that count as near.
    QTest::mouseMove(host.view, grip + QPoint(10, 10)); // within 18 points of the grip
    EXPECT_TRUE(host.view->isGripVisible());
    // Just outside the circle but near the grip: part of the view while the dot shows.
    EXPECT_EQ(host.widget.childAt(QPoint(100, 100) + grip + QPoint(10, 10)), host.view);
    // The centre is well away from the grip. The wait asks for both values because the flag may
    // change before the fade has ended.
    QTest::mouseMove(host.view, QPoint(100, 100));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !host.view->isGripVisible() && host.view->gripOpacity() == 0.0; }, 5000))
        << "the dot fades out once the pointer leaves it";

    // A press just outside the circle, near the shown dot, resizes rather than moves.
    const QPoint outside = grip + QPoint(10, 10);
    // The hover has to come first: only while the dot shows does this point belong to the view.
    // Dragging 20 to the left then gives 200 - 20 = 180, between the minimum of 120 and the cap of
    // 200, with the corner still at (100, 100); a move would have kept the size and changed x.
    QTest::mouseMove(host.view, outside);
    QTest::mousePress(host.view, Qt::LeftButton, Qt::NoModifier, outside);
    QTest::mouseMove(host.view, outside - QPoint(20, 0));
    QTest::mouseRelease(host.view, Qt::LeftButton, Qt::NoModifier, outside - QPoint(20, 0));
    EXPECT_EQ(host.view->geometry(), QRect(100, 100, 180, 180));
}

TEST(PiPCameraView, PaintsTheCameraPictureInsideARing) {
    auto preview = std::make_shared<Platform::Media::CameraPreview>();
    AVFrame* frame = av_frame_alloc();
    // av_frame_get_buffer() needs the format and both dimensions set beforehand.
    frame->format = AV_PIX_FMT_BGRA;
    frame->width = 64;
    frame->height = 48;
    ASSERT_GE(av_frame_get_buffer(frame, 0), 0);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            // Rows may be padded for alignment, so a row starts at a multiple of linesize and not
            // of 64 * 4 = 256 bytes.
            std::uint8_t* pixel = frame->data[0] + y * frame->linesize[0] + x * 4;
            pixel[0] = 30;  // blue
            pixel[1] = 200; // green
            pixel[2] = 40;  // red
            pixel[3] = 255;
        }
    preview->present(*frame);
    // The picture is presented before any view exists and the test's frame is released before
    // painting, so what appears rests on what the preview kept.
    av_frame_free(&frame);
    Host host(QSize(400, 300), QRect(50, 50, 160, 160), preview);
    const QImage painted = host.widget.grab().toImage();
    // The picture starts at 50 and is 160 wide, so 50 + 80 = 130 is its centre; (130, 50) below is
    // the topmost point of the circle, on the rim.
    const QColor middle = painted.pixelColor(130, 130);
    EXPECT_LT(std::abs(middle.green() - 200) + std::abs(middle.red() - 40), 40)
        << "the camera fills the circle";
    const QColor ring = painted.pixelColor(130, 50);
    EXPECT_GT(ring.red() + ring.blue(), middle.red() + middle.blue() + 150) << "a light ring at the rim";
}
