/*
 * Checks how wheel and trackpad scrolling over a player turns into frame scrubbing. The fixture
 * sends QWheelEvents to real widgets; the handler either takes an event, which can then show up as
 * a scrub in fake.log, or lets it pass on to the probe watching the widget. Expectations look at
 * both sides, what was logged and what got through. A mouse wheel makes one frame per 120 angle
 * units, a trackpad one per 2 points, and positive deltas run backward. Remainder and axis live in
 * the handler's scrub state between events, so the order of the phases matters.
 */
#include "FakeInputWindow.h"
#include "Input/ui/TrackpadGestureHandler.h"
#include "Platform/UserDefaults.h"
#include "Player/ScrubSettings.h"
#include "Player/ui/VideoPlayerView.h"

#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Counts the wheel events that reach the widgets it watches: those the scrubbing did not take.
class WheelProbe : public QObject {
public:
    // Stays the same when the handler takes an event, so comparing it before and after a send
    // tells who got the event.
    int received = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        received += event->type() == QEvent::Wheel ? 1 : 0;
        // Watching must not consume: the event goes on to the widget as if the probe were not
        // there.
        return false;
    }
};

// A window with a player on its left half and another pane on its right half.
struct ScrubWindow : ::testing::Test {
    ScrubWindow() {
        // A stored axis mode would change which scrolls are taken, so it is cleared before the
        // handler exists. The destructor clears it again for the tests that set one.
        Platform::UserDefaults::standard().remove(ScrubSettings::kAxisModeKey);
        window.resize(400, 200);
        player = new VideoPlayerView(&window);
        player->setGeometry(0, 0, 200, 200);
        otherPane = new QWidget(&window);
        otherPane->setGeometry(200, 0, 200, 200);
        player->installEventFilter(&probe);
        otherPane->installEventFilter(&probe);
        window.show();
        // EXPECT, since ASSERT returns from the function and a constructor does not allow that.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        handler = std::make_unique<TrackpadGestureHandler>(&fake, player);
    }
    ~ScrubWindow() override { Platform::UserDefaults::standard().remove(ScrubSettings::kAxisModeKey); }

    // Sends one wheel event over `target` (the player unless given): pixel deltas for trackpads,
    // angle deltas for wheels. True when it was taken (it did not reach the window).
    bool scroll(QPoint pixel, QPoint angle, Qt::ScrollPhase phase, QWidget* target = nullptr) {
        target = target ? target : player;
        const QPointF local(target->width() / 2.0, target->height() / 2.0);
        QWheelEvent event(local, target->mapToGlobal(local), pixel, angle, Qt::NoButton, Qt::NoModifier,
                          phase, false);
        // Timestamps grow by one per event, starting at 1001, so no two events of a test carry the
        // same time.
        event.setTimestamp(++timestamp);
        // As from the platform.
        QSpontaneKeyEvent::setSpontaneous(&event);
        const int before = probe.received;
        QApplication::sendEvent(target, &event);
        return probe.received == before;
    }
    bool wheel(int angleX, int angleY, QWidget* target = nullptr) {
        // An empty pixel delta and no phase mark the event as coming from a mouse wheel.
        return scroll({}, {angleX, angleY}, Qt::NoScrollPhase, target);
    }
    bool swipe(double dx, double dy, Qt::ScrollPhase phase) {
        // The angle stays small beside the pixels: 8 points carry 32 units, far below a notch of
        // 120, so the frames expected of a swipe come from its pixel delta.
        return scroll(QPoint(qRound(dx), qRound(dy)), QPoint(qRound(dx * 4), qRound(dy * 4)), phase);
    }

    // Members are destroyed in reverse. The handler goes first, while the fake and the player it
    // was given still exist; the window then deletes its two child panes, and the probe watching
    // them goes last.
    WheelProbe probe;
    QWidget window;
    VideoPlayerView* player = nullptr;
    QWidget* otherPane = nullptr;
    FakeInputWindow fake;
    std::unique_ptr<TrackpadGestureHandler> handler;
    quint64 timestamp = 1000;
};

} // namespace

TEST_F(ScrubWindow, MouseWheelNotchesStepOneFrameEachOnEitherAxis) {
    EXPECT_TRUE(wheel(0, 120));
    EXPECT_TRUE(wheel(0, -240));
    EXPECT_TRUE(wheel(360, 0));
    EXPECT_TRUE(wheel(0, 60)); // half a notch: kept for the next one
    // 60 + 60 makes one notch and so one frame. The first half is taken as well, although it logs
    // nothing.
    EXPECT_TRUE(wheel(0, 60));
    EXPECT_EQ(fake.log, (QStringList{"player.scrub backward 1", "player.scrub forward 2",
                                     "player.scrub backward 3", "player.scrub backward 1"}));
    EXPECT_EQ(probe.received, 0);
}

TEST_F(ScrubWindow, HorizontalOnlyLetsVerticalScrollingThrough) {
    ScrubSettings::setAxisMode("horizontalOnly");
    EXPECT_FALSE(wheel(0, 120));
    // 8 against 1 makes this gesture vertical, so it is not taken, and neither is the update that
    // follows.
    EXPECT_FALSE(swipe(1, 8, Qt::ScrollBegin));
    EXPECT_FALSE(swipe(0, 8, Qt::ScrollUpdate));
    EXPECT_TRUE(fake.log.isEmpty());
    EXPECT_EQ(probe.received, 3) << "each event goes on to the player";

    // The horizontal axis still scrubs in this mode.
    EXPECT_TRUE(wheel(-120, 0));
    EXPECT_EQ(fake.log, QStringList{"player.scrub forward 1"});
}

TEST_F(ScrubWindow, TrackpadMovementCarriesItsRemainderAndBatchesWholeFrames) {
    EXPECT_TRUE(swipe(1, 0, Qt::ScrollBegin));
    EXPECT_TRUE(fake.log.isEmpty()) << "1 point makes no step";
    // 1 + 2 = 3 points: two of them make a frame and 1 stays for the next event.
    EXPECT_TRUE(swipe(2, 0, Qt::ScrollUpdate));
    EXPECT_EQ(fake.log, QStringList{"player.scrub backward 1"});
    EXPECT_DOUBLE_EQ(handler->scrubState().accumulatedScroll(), 1.0);

    fake.log.clear();
    EXPECT_TRUE(swipe(7, 0, Qt::ScrollUpdate)); // 1 + 7 = 8 points: one call of four frames
    EXPECT_EQ(fake.log, QStringList{"player.scrub backward 4"});
    EXPECT_DOUBLE_EQ(handler->scrubState().accumulatedScroll(), 0.0);

    fake.log.clear();
    // Division cuts toward zero in both directions: -7 / 2 gives three frames forward and leaves
    // -1, not four frames and +1.
    EXPECT_TRUE(swipe(-7, 0, Qt::ScrollUpdate));
    EXPECT_EQ(fake.log, QStringList{"player.scrub forward 3"});
    EXPECT_DOUBLE_EQ(handler->scrubState().accumulatedScroll(), -1.0);

    // A new gesture starts from nothing.
    fake.log.clear();
    EXPECT_TRUE(swipe(1, 0, Qt::ScrollBegin));
    // The -1 left over above is gone; had it been kept, -1 + 1 would give 0 here.
    EXPECT_DOUBLE_EQ(handler->scrubState().accumulatedScroll(), 1.0);
    EXPECT_TRUE(fake.log.isEmpty());
}

TEST_F(ScrubWindow, AGestureKeepsTheAxisItStartedOnThroughItsMomentum) {
    // 6 against 2 picks the horizontal axis, and the 6 points make three frames.
    EXPECT_TRUE(swipe(6, 2, Qt::ScrollBegin));
    EXPECT_TRUE(swipe(0, 20, Qt::ScrollUpdate)); // turned vertical: still horizontal, no movement
    // Momentum still reads the horizontal part: 4 points give two frames and the 20 vertical ones
    // count for nothing.
    EXPECT_TRUE(swipe(4, 20, Qt::ScrollMomentum));
    // An end without movement is taken too, so the player does not see the tail of a gesture whose
    // start it never got.
    EXPECT_TRUE(swipe(0, 0, Qt::ScrollEnd));
    EXPECT_EQ(fake.log, (QStringList{"player.scrub backward 3", "player.scrub backward 2"}));

    fake.log.clear();
    EXPECT_TRUE(swipe(1, -6, Qt::ScrollBegin)); // the next gesture chooses again
    EXPECT_EQ(fake.log, QStringList{"player.scrub forward 3"});
    EXPECT_EQ(handler->scrubState().latchedAxis(), ScrollScrubState::Axis::vertical);
}

TEST_F(ScrubWindow, ScrollingPassesAwayFromThePlayerOrWithoutAnActivePlayer) {
    EXPECT_FALSE(wheel(0, 120, otherPane));
    fake.state.hasPlayer = false;
    EXPECT_FALSE(wheel(0, 120));
    EXPECT_FALSE(swipe(0, 0, Qt::ScrollBegin));
    EXPECT_TRUE(fake.log.isEmpty());
    // One event on the other pane and two on the player; the same probe watches both.
    EXPECT_EQ(probe.received, 3);
}

TEST_F(ScrubWindow, ScrollingInAnotherWindowIsNotLookedAt) {
    QWidget other;
    other.resize(200, 200);
    other.installEventFilter(&probe);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    // Even at a screen position that lies over this window's player.
    const QPointF global = player->mapToGlobal(QPointF(100, 100));
    // Built by hand because scroll() aims at the centre of its target, while this position must
    // lie over the player although another window receives the event.
    QWheelEvent event(other.mapFromGlobal(global), global, {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&other, &event);
    EXPECT_EQ(probe.received, 1);
    EXPECT_TRUE(fake.log.isEmpty());
}

TEST_F(ScrubWindow, FiltersComeAndGoWithTheirHandlers) {
    // The fixture's handler is already included here, which is why the reset below lowers the
    // count by one.
    const int before = TrackpadGestureHandler::installedFilterCount();
    handler.reset();
    EXPECT_EQ(TrackpadGestureHandler::installedFilterCount(), before - 1);
    EXPECT_FALSE(wheel(0, 120));
    TrackpadGestureHandler compare(&fake, nullptr, player, nullptr);
    // The monitor is started by an explicit call here, whereas the fixture's two-argument
    // constructor needed none.
    compare.setupScrollWheelMonitor();
    EXPECT_EQ(TrackpadGestureHandler::installedFilterCount(), before);
    EXPECT_TRUE(wheel(0, 120)) << "the compare view's left player scrubs too";

    // A window that closes takes its handler's filter with it.
    auto* closing = new QWidget;
    auto* closingPlayer = new VideoPlayerView(closing);
    TrackpadGestureHandler closingHandler(&fake, closingPlayer);
    EXPECT_EQ(TrackpadGestureHandler::installedFilterCount(), before + 1);
    // closingHandler outlives these widgets: the count has to fall now, and its destructor runs at
    // the end of the test with the player already gone.
    delete closing;
    EXPECT_EQ(TrackpadGestureHandler::installedFilterCount(), before);
}
