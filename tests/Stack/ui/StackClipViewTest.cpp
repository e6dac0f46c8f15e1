#include "Stack/ui/StackClipView.h"
#include "Stack/ui/StackClipModifierWatcher.h"
#include "Utilities/ColorShades.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

std::string clipViewTestNumber(double value) {
    return QString::number(value, 'g', 6).toStdString();
}

std::string clipViewTestPoint(QPointF p) {
    return clipViewTestNumber(p.x()) + "," + clipViewTestNumber(p.y());
}

// A 100 × 20 box at (50, 10) of a plain parent window, so a window point is the box point + (50, 10).
// Every report is logged in order as a short string ("click@down", "trim s=12").
class StackClipViewTest : public ::testing::Test {
protected:
    StackClipViewTest() {
        window.resize(400, 60);
        clip = new StackClipView(QUuid::createUuid(), QColor(200, 60, 40), &window);
        clip->setGeometry(50, 10, 100, 20);
        clip->trimStart = 10;
        clip->trimEnd = 20;
        clip->pixelsPerSecond = 10;
        clip->onClicked = [this](const QUuid&) { log.push_back("click@" + phase); };
        clip->onShiftClicked = [this](const QUuid&) { log.push_back("shift@" + phase); };
        clip->onSecondaryClicked = [this](const QUuid&) { log.push_back("secondary"); };
        clip->onMoveStarted = [this](const QUuid&, QPointF p) {
            log.push_back("moveStart " + clipViewTestPoint(p));
        };
        clip->onMoveDragged = [this](const QUuid&, QPointF p) {
            log.push_back("moveDrag " + clipViewTestPoint(p));
        };
        clip->onMoveEnded = [this](const QUuid&, QPointF p) {
            log.push_back("moveEnd " + clipViewTestPoint(p) +
                          " alpha=" + clipViewTestNumber(clip->alphaValue()));
        };
        clip->onTrimUndoRegistration = [this](const QUuid&, double start, double end) {
            log.push_back("undo " + clipViewTestNumber(start) + "," + clipViewTestNumber(end));
        };
        clip->onTrimDragged = [this](const QUuid&, std::optional<double> start, std::optional<double> end) {
            log.push_back(start ? "trim s=" + clipViewTestNumber(*start)
                                : "trim e=" + clipViewTestNumber(end.value_or(-1)));
        };
        clip->onTrimEnded = [this](const QUuid&, StackClipView::TrimEdge edge) {
            log.push_back(edge == StackClipView::TrimEdge::start ? "ended start" : "ended end");
        };
    }

    // Pointer positions are window points: the box moves under the pointer during a start trim.
    void press(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        phase = "down";
        QTest::mousePress(clip, Qt::LeftButton, modifiers, clip->mapFrom(&window, at.toPoint()));
    }
    void drag(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        phase = "drag";
        const QPointF local = clip->mapFrom(&window, at);
        QMouseEvent event(QEvent::MouseMove, local, clip->mapToGlobal(local), Qt::NoButton, Qt::LeftButton,
                          modifiers);
        QApplication::sendEvent(clip, &event);
    }
    void release(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        phase = "up";
        QTest::mouseRelease(clip, Qt::LeftButton, modifiers, clip->mapFrom(&window, at.toPoint()));
    }
    // A press at the box point `from`, drags by each horizontal step from there, then the release.
    void dragFrom(QPointF from, const std::vector<double>& steps, Qt::KeyboardModifiers modifiers) {
        const QPointF start = clip->mapTo(&window, from);
        press(start, modifiers);
        for (double dx : steps) {
            drag(start + QPointF(dx, 0), modifiers);
        }
        release(start + QPointF(steps.empty() ? 0 : steps.back(), 0), modifiers);
    }

    QWidget window;
    StackClipView* clip = nullptr;
    Strings log;
    std::string phase;
};

TEST_F(StackClipViewTest, ClicksAreReportedAtDownOrUpByModifiersAndSelection) {
    struct Case {
        const char* name;
        bool selected;
        Qt::KeyboardModifiers modifiers;
        double moveBy;
        Strings expected;
    };
    const Qt::KeyboardModifiers command = Qt::ControlModifier;
    const Case cases[] = {
        {"plain on unselected", false, Qt::NoModifier, 0, {"click@down"}},
        {"plain on selected", true, Qt::NoModifier, 0, {"click@up"}},
        {"small wobble is still a click", true, Qt::NoModifier, 3, {"click@up"}},
        {"selected then moved is a move",
         true,
         Qt::NoModifier,
         4,
         {"moveStart 104,20", "moveDrag 104,20", "moveEnd 104,20 alpha=1"}},
        {"command on unselected", false, command, 0, {"click@down"}},
        {"command on selected", true, command, 0, {"click@down"}},
        {"shift+command", false, command | Qt::ShiftModifier, 0, {"click@down"}},
        {"shift on unselected", false, Qt::ShiftModifier, 0, {"shift@up"}},
        {"shift on selected", true, Qt::ShiftModifier, 0, {"shift@up"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        clip->setSelected(c.selected);
        dragFrom({50, 10}, c.moveBy > 0 ? std::vector<double>{c.moveBy} : std::vector<double>{}, c.modifiers);
        EXPECT_EQ(log, c.expected);
    }
}

TEST_F(StackClipViewTest, RightClickReportsOnlyTheSecondaryClick) {
    QTest::mousePress(clip, Qt::RightButton, Qt::NoModifier, QPoint(50, 10));
    QTest::mouseRelease(clip, Qt::RightButton, Qt::NoModifier, QPoint(50, 10));
    EXPECT_EQ(log, Strings{"secondary"});
    EXPECT_EQ(clip->contextMenuPolicy(), Qt::PreventContextMenu); // the row's menu is not shown too
}

TEST_F(StackClipViewTest, DragBecomesATrimOnlyWithShiftOnAWideEnoughEdge) {
    struct Case {
        const char* name;
        int width;
        double startX;
        Qt::KeyboardModifiers pressModifiers;
        Qt::KeyboardModifiers dragModifiers;
        std::string firstReport;
    };
    const Case cases[] = {
        {"start edge with shift", 100, 5, Qt::ShiftModifier, Qt::ShiftModifier, "undo 10,20"},
        {"end edge with shift", 100, 95, Qt::ShiftModifier, Qt::ShiftModifier, "undo 10,20"},
        {"start edge without shift", 100, 5, Qt::NoModifier, Qt::NoModifier, "moveStart"},
        {"middle with shift", 100, 50, Qt::ShiftModifier, Qt::ShiftModifier, "moveStart"},
        {"narrow box with shift", 15, 5, Qt::ShiftModifier, Qt::ShiftModifier, "moveStart"},
        // Shift counts when the threshold is passed, not at mouse down.
        {"shift pressed after mouse down", 100, 5, Qt::NoModifier, Qt::ShiftModifier, "undo 10,20"},
        {"shift released before threshold", 100, 5, Qt::ShiftModifier, Qt::NoModifier, "moveStart"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        clip->setSelected(true);
        clip->setGeometry(50, 10, c.width, 20);
        press({50 + c.startX, 20}, c.pressModifiers);
        drag({55 + c.startX, 20}, c.dragModifiers);
        release({55 + c.startX, 20}, c.dragModifiers);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front().substr(0, c.firstReport.size()), c.firstReport);
    }
}

TEST_F(StackClipViewTest, StartTrimOfAClipIsBoundedAndRegistersItsUndoOnce) {
    clip->minTrimStartSeconds = 8;
    // 10 points per second: −40 → 6 s, held at the floor 8; +99 → 19.9 s keeps 0.1 s; +100 leaves
    // less than 0.1 s and is ignored.
    dragFrom({3, 10}, {-40, 30, 99, 100}, Qt::ShiftModifier);
    EXPECT_EQ(log,
              (Strings{"click@drag", "undo 10,20", "trim s=8", "trim s=13", "trim s=19.9", "ended start"}));
    // The box follows down to the 20-point minimum width; the last frame that fitted stays.
    EXPECT_EQ(clip->geometry(), QRect(80, 10, 70, 20));
}

TEST_F(StackClipViewTest, EndTrimStopsAtTheSourceAndTheBoxFollows) {
    clip->sourceDurationSeconds = 25;
    clip->setSelected(true);
    dragFrom({97, 10}, {20, 80}, Qt::ShiftModifier);
    EXPECT_EQ(log, (Strings{"undo 10,20", "trim e=22", "trim e=25", "ended end"}));
    EXPECT_EQ(clip->geometry(), QRect(50, 10, 150, 20));
}

TEST_F(StackClipViewTest, StopFrameStartEdgeChangesItsDurationAndItsEndIsUnbounded) {
    clip->setStopFrame(true);
    clip->setSelected(true);
    clip->trimStart = 0;
    clip->trimEnd = 4;
    clip->sourceDurationSeconds = 5; // not a bound for a stop frame
    clip->minTrimStartSeconds = 1;   // nor this
    dragFrom({2, 10}, {-20, 15}, Qt::ShiftModifier);
    EXPECT_EQ(log, (Strings{"undo 0,4", "trim e=6", "trim e=2.5", "ended start"}));
    log.clear();
    clip->setGeometry(50, 10, 100, 20);
    dragFrom({98, 10}, {100}, Qt::ShiftModifier);
    EXPECT_EQ(log, (Strings{"undo 0,4", "trim e=14", "ended end"}));
}

TEST_F(StackClipViewTest, TrimIsIgnoredBeforeTheFirstLayout) {
    clip->pixelsPerSecond = 0;
    clip->setSelected(true);
    dragFrom({97, 10}, {20}, Qt::ShiftModifier);
    EXPECT_EQ(log, Strings{"ended end"});
    EXPECT_EQ(clip->geometry(), QRect(50, 10, 100, 20));
}

TEST_F(StackClipViewTest, MoveReportsWindowPointsAndRestoresTheAlphaBeforeTheEnd) {
    clip->setSelected(true);
    press({70, 20});
    drag({80, 22});
    clip->setAlphaValue(0.3); // as the drag code dims the source
    drag({110, 25});
    release({111, 25});
    EXPECT_EQ(log,
              (Strings{"moveStart 80,22", "moveDrag 80,22", "moveDrag 110,25", "moveEnd 111,25 alpha=1"}));
}

TEST_F(StackClipViewTest, LabelTextsJoinNumberLabelsWholeSecondsAndNote) {
    struct Case {
        StackClipView::LabelContent content;
        bool includingNote;
        QString expected;
    };
    const Case cases[] = {
        {{3, {"Goal", "Shot"}, 12.9, std::nullopt}, false, "3 | Goal, Shot | 12"},
        {{3, {}, 12.9, std::nullopt}, false, "3 | 12"},
        {{2, {"A", "B"}, 7.99, std::nullopt}, false, "2 | A, B | 7"},
        {{1, {""}, 0.5, QString("Late run")}, true, "1 | 0  Late run"},
        {{4, {"A"}, 3, QString("")}, true, "4 | A | 3"},
        {{4, {"A"}, 3, QString("Press")}, false, "4 | A | 3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StackClipView::clipLabelString(c.content, c.includingNote), c.expected);
    }
}

TEST_F(StackClipViewTest, NoteShowsOnlyWhileItFitsTheBox) {
    window.show(); // a hidden box is laid out only when it shows
    clip->updateLabel(2, {"Goal"}, 7.5, QString("A long note about the pressing"));
    EXPECT_EQ(clip->clipLabelText(), "2 | Goal | 7");
    clip->resize(1000, 20); // zoomed in: room for the note
    EXPECT_EQ(clip->clipLabelText(), "2 | Goal | 7  A long note about the pressing");
    clip->resize(100, 20);
    EXPECT_EQ(clip->clipLabelText(), "2 | Goal | 7");
}

TEST_F(StackClipViewTest, SearchDimmingLetsClicksThroughAndFadesTheBox) {
    const QPoint inside(60, 20);
    EXPECT_EQ(window.childAt(inside), clip);
    clip->setDimmedBySearch(true);
    EXPECT_EQ(clip->alphaValue(), 0.25);
    EXPECT_EQ(window.childAt(inside), nullptr);
    clip->setAlphaValue(0.3);
    clip->setDimmedBySearch(true); // the same value changes nothing
    EXPECT_EQ(clip->alphaValue(), 0.3);
    clip->setDimmedBySearch(false);
    EXPECT_EQ(clip->alphaValue(), 1.0);
    EXPECT_EQ(window.childAt(inside), clip);
}

TEST_F(StackClipViewTest, SelectionDrawsTheDeepFillWithAWhiteBorder) {
    const QColor color(200, 60, 40);
    const auto pixel = [this](QPoint at) { return clip->grab().toImage().pixelColor(at); };
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
               std::abs(a.blue() - b.blue()) <= 3;
    };
    EXPECT_TRUE(near(pixel({50, 10}), ColorShades::designedDeeper(color, 0.58)));
    EXPECT_TRUE(near(pixel({50, 0}), ColorShades::designedDeeper(color, 1.0)));
    clip->setSelected(true);
    EXPECT_TRUE(near(pixel({50, 10}), ColorShades::designedDeeper(color, 1.0)));
    EXPECT_TRUE(near(pixel({50, 0}), Qt::white));
}

TEST_F(StackClipViewTest, ThumbnailTilesAtHalfOpacityAndIsScaledOnce) {
    clip->setStopFrame(true);
    clip->setClipLabelHidden(true);
    QImage picture(40, 20, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    clip->setThumbnail(picture);
    ASSERT_TRUE(clip->hasThumbnail());
    const QImage drawn = clip->grab().toImage();
    const QColor fill = ColorShades::designedDeeper(QColor(200, 60, 40), 0.58);
    const QColor middle = drawn.pixelColor(50, 10);
    // Half white over the fill.
    EXPECT_NEAR(middle.red(), (fill.red() + 255) / 2, 3);
    EXPECT_NEAR(middle.blue(), (fill.blue() + 255) / 2, 3);
    clip->setThumbnail(QImage());
    EXPECT_FALSE(clip->hasThumbnail());
}

TEST(TilingImageViewTest, DownsampleKeepsTheAspectAndThePointSize) {
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::green);
    const std::optional<QImage> scaled = TilingImageView::downsample(picture, 36, 2.0);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->size(), QSize(72, 36));
    EXPECT_EQ(scaled->deviceIndependentSize(), QSizeF(36, 18));
    EXPECT_FALSE(TilingImageView::downsample(QImage(), 36, 2.0));

    TilingImageView tiling;
    tiling.setTileImage(picture);
    QImage canvas(100, 20, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    tiling.draw(painter, QRectF(0, 0, 100, 18), 2.0);
    EXPECT_EQ(tiling.scaledForPixelHeight(), 36);
    tiling.draw(painter, QRectF(0, 0, 100, 18), 1.0);
    EXPECT_EQ(tiling.scaledForPixelHeight(), 18);
}

TEST_F(StackClipViewTest, EdgeCursorShowsWhileShiftIsHeldOverAWideBox) {
    StackClipModifierWatcher& watcher = StackClipModifierWatcher::shared();
    watcher.setShiftHeld(false);
    QEnterEvent enter(QPointF(3, 10), QPointF(53, 20), clip->mapToGlobal(QPointF(3, 10)));
    QApplication::sendEvent(clip, &enter);
    ASSERT_EQ(watcher.hoveredView(), clip);
    EXPECT_FALSE(clip->testAttribute(Qt::WA_SetCursor));
    watcher.setShiftHeld(true);
    ASSERT_TRUE(clip->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(clip->cursor().shape(), Qt::SizeHorCursor);
    watcher.setShiftHeld(false);
    EXPECT_FALSE(clip->testAttribute(Qt::WA_SetCursor));
    // A box narrower than 18 points has no trim zones.
    clip->resize(15, 20);
    watcher.setShiftHeld(true);
    EXPECT_FALSE(clip->testAttribute(Qt::WA_SetCursor));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(clip, &leave);
    EXPECT_EQ(watcher.hoveredView(), nullptr);
    watcher.setShiftHeld(false);
}

} // namespace
