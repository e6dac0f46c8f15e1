/*
 * Drives tag drags with synthetic mouse and key events sent to a host widget. A drag starts with
 * begin and a context of tags, limits and callbacks; moves then update the preview or the ghost,
 * and a release commits a time shift or a row. Escape, another key or another button ends it
 * without a commit. The fixture records commits and previews, and expectIdle checks that nothing
 * of a drag is left behind.
 */
#include "Track/ui/TrackTagDragController.h"
#include "Track/ui/TrackTagGhostView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using Mode = TrackTagDragController::Mode;
using TrackTimeShift::Limits;

namespace {

// Lasts one second, so a tag at 10 ends at 11; the limits below are worked out from that end.
VideoTag tagAt(double start) {
    VideoTag tag;
    tag.id = QUuid::createUuid();
    tag.title = "Pass";
    tag.timestamp = start;
    tag.duration = 1;
    return tag;
}

} // namespace

class TrackTagDragControllerTest : public ::testing::Test {
protected:
    TrackTagDragControllerTest() {
        host.resize(800, 300);
        host.show();
        controller.onCommitSlide = [this](double seconds) { slides.push_back(seconds); };
        controller.onCommitCopy = [this](const QString& row) { copies.push_back(row); };
    }

    TrackTagDragController::Context context(std::vector<VideoTag> tags, Limits limits = Limits::none()) {
        TrackTagDragController::Context c;
        c.tags = std::move(tags);
        // Turns pointer travel into time: 20 points make one second.
        c.secondsPerPoint = 0.05;
        c.limits = [limits](const VideoTag&) { return limits; };
        // Anything above y 100 is the row "Top" and the rest is no row, so a test picks a hit or a
        // miss by height alone.
        c.rowLabelAt = [](QPointF point) -> std::optional<QString> {
            if (point.y() < 100) {
                return QString("Top");
            }
            return std::nullopt;
        };
        c.ghostPieces = [] {
            return std::vector<TrackTagGhost::Piece>{{"Pass", "Pass", Qt::red, 0, 1},
                                                     {"Pass", "Pass", Qt::red, 2, 1}};
        };
        c.ghostPointsPerSecond = 10;
        c.ghostOriginX = 30;
        c.previewShift = [this](const QSet<QUuid>&, double points) { previews.push_back(points); };
        c.endPreview = [this] { ++previewEnds; };
        return c;
    }

    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF global = host.mapToGlobal(at);
        // The event carries the buttons still held after it: a release passes none, a move during
        // a drag the left one. sendEvent delivers at once, so results can be checked on the next
        // line.
        QMouseEvent event(type, at, global, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&host, &event);
    }
    void moveTo(QPointF at) { mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
    void release(QPointF at) { mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }
    bool key(int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&host, &event);
        return event.isAccepted();
    }
    void expectIdle() {
        EXPECT_FALSE(controller.isDragging());
        EXPECT_FALSE(controller.hasMonitor());
        EXPECT_EQ(controller.ghost(), nullptr);
        EXPECT_TRUE(controller.draggedIds().isEmpty());
    }

    // Declared before the controller, so the controller is destroyed while its host still exists.
    QWidget host;
    TrackTagDragController controller{&host};
    std::vector<double> slides;
    std::vector<QString> copies;
    std::vector<double> previews;
    int previewEnds = 0;
};

TEST_F(TrackTagDragControllerTest, SlideStopsAtTheLimitAndCommitsOnce) {
    controller.begin(Mode::slide, {100, 50}, context({tagAt(10)}, Limits{0, 14.0}));
    EXPECT_TRUE(controller.hasMonitor());
    controller.begin(Mode::copyToRow, {0, 0}, context({tagAt(1)})); // ignored while one runs
    EXPECT_EQ(controller.mode(), Mode::slide);
    moveTo({300, 50}); // 200 points at 0.05 s: 10 s asked, 3 s allowed (the tag's end stays at 14 s)
    ASSERT_EQ(previews.size(), 1u);
    // The allowed 3 s at 0.05 s per point are 60 points. The preview gets this limited distance,
    // not the 200 points the pointer moved.
    EXPECT_NEAR(previews[0], 60, 1e-9);
    release({300, 50});
    EXPECT_EQ(slides.size(), 1u);
    EXPECT_NEAR(slides[0], 3, 1e-9);
    EXPECT_EQ(previewEnds, 1);
    expectIdle();

    controller.begin(Mode::slide, {100, 50}, context({tagAt(10)}));
    EXPECT_TRUE(controller.hasMonitor()); // a fresh one
    release({100, 50});                   // back at the start: nothing
    EXPECT_EQ(slides.size(), 1u);
    expectIdle();
}

TEST_F(TrackTagDragControllerTest, GroupStopsWhenTheFirstTagReachesItsFloor) {
    controller.begin(Mode::slide, {500, 50}, context({tagAt(3), tagAt(10)}));
    // 500 points to the left ask for -25 s, but the tag at 3 s can go back only 3 s. The whole
    // group moves by that much, so the second tag goes from 10 s to 7 s and the spacing is kept.
    release({0, 50});
    ASSERT_EQ(slides.size(), 1u);
    EXPECT_NEAR(slides[0], -3, 1e-9);
}

TEST_F(TrackTagDragControllerTest, KeysAndOtherButtonsCancel) {
    controller.begin(Mode::copyToRow, {100, 50}, context({tagAt(1)}));
    ASSERT_NE(controller.ghost(), nullptr);
    // The controller lets go of its ghost at once, while the view itself may live a little longer.
    // QPointer turns null when the view is deleted, which the wait below looks for.
    QPointer<TrackTagGhostView> ghost = controller.ghost();
    int escapesSeen = 0;
    // Sits on the host and sees just the key presses the controller lets through; it returns
    // false, so it holds none back itself.
    struct Counter : QObject {
        int* seen;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress) {
                ++*seen;
            }
            return false;
        }
    } counter;
    counter.seen = &escapesSeen;
    host.installEventFilter(&counter);
    key(Qt::Key_Escape);
    EXPECT_EQ(escapesSeen, 0);
    expectIdle();
    EXPECT_EQ(previewEnds, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ghost.isNull(); }, 2000));

    controller.begin(Mode::slide, {100, 50}, context({tagAt(1)}));
    key(Qt::Key_A);
    EXPECT_EQ(escapesSeen, 1); // passed on
    expectIdle();

    controller.begin(Mode::slide, {100, 50}, context({tagAt(1)}));
    mouse(QEvent::MouseButtonPress, {120, 50}, Qt::RightButton, Qt::RightButton | Qt::LeftButton);
    expectIdle();
    // The drag ended with the right press, so the late release of the left button commits nothing.
    release({300, 50});
    EXPECT_TRUE(slides.empty());
    host.removeEventFilter(&counter);
}

TEST_F(TrackTagDragControllerTest, CopyGhostFollowsVerticallyAndCommitsTheRow) {
    controller.begin(Mode::copyToRow, {100, 50}, context({tagAt(1), tagAt(2)}));
    ASSERT_NE(controller.ghost(), nullptr);
    EXPECT_EQ(controller.ghost()->x(), 30);
    EXPECT_EQ(controller.ghost()->parentWidget(), &host);
    const double height = controller.ghost()->height();
    moveTo({400, 80.3});
    const double scale = host.devicePixelRatioF();
    // The ghost is centred on the pointer's height and then set on a whole device pixel. With a
    // height of 20 and a ratio of 2, 70.3 becomes 141 / 2 = 70.5.
    EXPECT_DOUBLE_EQ(controller.ghostTop(), std::round((80.3 - height / 2) * scale) / scale);
    EXPECT_EQ(controller.ghost()->x(), 30); // keeps its horizontal place
    EXPECT_TRUE(previews.empty());
    release({400, 80});
    EXPECT_EQ(copies, std::vector<QString>{"Top"});

    controller.begin(Mode::copyToRow, {100, 50}, context({tagAt(1)}));
    release({100, 250}); // below every row
    EXPECT_EQ(copies.size(), 1u);
    expectIdle();
}

TEST_F(TrackTagDragControllerTest, EmptyContextAndDestructionDuringADrag) {
    // With no tags there is nothing to drag, so begin leaves the controller idle.
    controller.begin(Mode::slide, {0, 0}, context({}));
    expectIdle();
    {
        TrackTagDragController other(&host);
        other.begin(Mode::copyToRow, {10, 10}, context({tagAt(1)}));
        EXPECT_TRUE(other.hasMonitor());
    }
    // A filter left on the host would now be called on a dead object; getting past this line is
    // the test.
    moveTo({20, 20}); // the destroyed controller's filter is gone
    SUCCEED();
}
