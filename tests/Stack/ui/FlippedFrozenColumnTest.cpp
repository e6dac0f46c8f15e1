#include "Stack/ui/FlippedFrozenColumn.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records every report of a column as one line of text.
struct ColumnRecorder {
    explicit ColumnRecorder(FlippedFrozenColumn& column) {
        column.onClicked = [this](QPointF p, Qt::KeyboardModifiers m) {
            log.push_back("click " + point(p) + (m & Qt::ControlModifier ? " ctrl" : ""));
        };
        column.onDoubleClicked = [this](QPointF p) { log.push_back("double " + point(p)); };
        column.onRightClicked = [this](QPointF p) { log.push_back("right " + point(p)); };
        column.onDragStarted = [this](QPointF p) { log.push_back("start " + point(p)); };
        column.onDragMoved = [this](QPointF p) { log.push_back("move " + point(p)); };
        column.onDragEnded = [this](QPointF p) { log.push_back("end " + point(p)); };
        column.onDragCancelled = [this] { log.push_back("cancel"); };
    }
    static std::string point(QPointF p) {
        return QStringLiteral("%1,%2").arg(p.x()).arg(p.y()).toStdString();
    }
    std::vector<std::string> log;
};

struct FrozenColumnFixture : ::testing::Test {
    FrozenColumnFixture() { column.resize(120, 200); }

    void send(QEvent::Type type, QPointF p, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent event(type, p, column.mapToGlobal(p), button, buttons, modifiers);
        QApplication::sendEvent(&column, &event);
    }
    void press(QPointF p) { send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton); }
    void move(QPointF p) { send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton); }
    void release(QPointF p, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, modifiers);
    }

    FlippedFrozenColumn column;
    ColumnRecorder recorder{column};
};

TEST_F(FrozenColumnFixture, ADragStartsOnlyBeyondThreePoints) {
    struct Case {
        QPointF to;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{13, 10}, {}},
        {{12.1, 12.1}, {}}, // 2.97 points away
        {{13.01, 10}, {"start 10,10", "move 13.01,10"}},
        {{10, 6}, {"start 10,10", "move 10,6"}},
    };
    for (const Case& c : cases) {
        recorder.log.clear();
        press({10, 10});
        move(c.to);
        EXPECT_EQ(recorder.log, c.expected) << c.to.x() << "," << c.to.y();
        release(c.to);
    }
}

TEST_F(FrozenColumnFixture, AClickReportsThePressPointAndTheReleaseModifiers) {
    press({20, 30});
    move({21, 31});
    release({22, 32}, Qt::ControlModifier);
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"click 20,30 ctrl"}));
}

TEST_F(FrozenColumnFixture, ADoubleClickReportsOneClickThenTheDoubleClick) {
    press({5, 40});
    release({5, 40});
    send(QEvent::MouseButtonDblClick, {5, 40}, Qt::LeftButton, Qt::LeftButton);
    release({5, 40});
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"click 5,40", "double 5,40"}));
}

TEST_F(FrozenColumnFixture, ReleasingADragEndsItOnceWithoutAClick) {
    press({10, 10});
    move({10, 30});
    move({10, 50});
    release({10, 55});
    EXPECT_EQ(recorder.log,
              (std::vector<std::string>{"start 10,10", "move 10,30", "move 10,50", "end 10,55"}));
    EXPECT_FALSE(column.isDragging());
}

TEST_F(FrozenColumnFixture, ADragIsCancelledByAnotherButtonOrTheWindowLosingFocus) {
    const std::vector<std::function<void()>> cancellers = {
        [&] {
            send(QEvent::MouseButtonPress, {10, 50}, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
        },
        [&] {
            send(QEvent::MouseButtonPress, {10, 50}, Qt::MiddleButton, Qt::LeftButton | Qt::MiddleButton);
        },
        [&] {
            QEvent deactivated(QEvent::ActivationChange); // the offscreen window is not active
            QApplication::sendEvent(&column, &deactivated);
        },
    };
    for (size_t i = 0; i < cancellers.size(); ++i) {
        recorder.log.clear();
        press({10, 10});
        move({10, 50});
        cancellers[i]();
        release({10, 60});
        EXPECT_EQ(recorder.log, (std::vector<std::string>{"start 10,10", "move 10,50", "cancel"})) << i;
        EXPECT_FALSE(column.isDragging());
    }
}

TEST_F(FrozenColumnFixture, RightClicksAndPointsFollowTheScrollOffset) {
    column.setContentHeight(480);
    column.setBoundsOriginY(100);
    EXPECT_EQ(column.sheet()->y(), -100);
    send(QEvent::MouseButtonPress, {10, 20}, Qt::RightButton, Qt::RightButton);
    press({10, 20});
    release({10, 20});
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"right 10,120", "click 10,120"}));
}

} // namespace
