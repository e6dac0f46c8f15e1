#include "TimelineViewFixture.h"

#include "Track/TrackStackTransfer.h"

#include <QMimeData>

namespace {

class TimelineDragsTest : public TimelineViewFixture {
protected:
    TimelineDragsTest() {
        // Row 0 "Pass": 40…42 s. Row 1 "Shot": 10…12 s and 30 s (a moment).
        load({shotA, shotMoment, pass});
    }

    // A mouse event as the drag's application-wide watcher sees it, at a view point.
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent event(type, at, view.mapToGlobal(at), button, buttons, modifiers);
        QApplication::sendEvent(&view, &event);
    }

    VideoTag storedTag(const QUuid& id) const { return *store.tag(id); }

    VideoTag shotA = buttonTag("Shot", 10);
    VideoTag shotMoment = buttonTag("Shot", 30, std::nullopt);
    VideoTag pass = buttonTag("Pass", 40);
};

TEST_F(TimelineDragsTest, StackPayloadCarriesTheStretchesInRowOrder) {
    // Unselected: the grabbed tag alone.
    std::unique_ptr<QMimeData> alone(view.makeStackDragData(pass));
    ASSERT_TRUE(alone);
    auto payload = TrackStackTransfer::decodeDragPayload(alone.get());
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->tagIDs, std::vector<QUuid>{pass.id});
    EXPECT_EQ(payload->trackRowOrder, (QStringList{"Pass", "Shot"}));
    // Selected: the whole selection, moments left out, by row then time.
    view.selectionManager()->selectTagsByIds({shotA.id, shotMoment.id, pass.id});
    std::unique_ptr<QMimeData> all(view.makeStackDragData(shotA));
    payload = TrackStackTransfer::decodeDragPayload(all.get());
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->tagIDs, (std::vector<QUuid>{pass.id, shotA.id}));
    // A moment alone has nothing to carry.
    view.selectionManager()->clearAllSelections();
    EXPECT_EQ(view.makeStackDragData(shotMoment), nullptr);
}

TEST_F(TimelineDragsTest, SlideCommitsTheDraggedTagsNotTheLaterSelection) {
    view.selectionManager()->selectTagsByIds({shotA.id, pass.id});
    const QPointF start = pointAt(11, 1);
    view.beginTrackTagDrag(TrackTagDragController::Mode::slide, shotA, start);
    ASSERT_TRUE(view.tagDragController().isDragging());
    mouse(QEvent::MouseMove, start + QPointF(50, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(view.rows()[1]->instanceViews()[0].frame.x(), 150); // previewed, not yet moved
    EXPECT_DOUBLE_EQ(storedTag(shotA.id).timestamp, 10);
    view.selectionManager()->selectTagsByIds({shotMoment.id}); // the selection changes mid-drag
    mouse(QEvent::MouseButtonRelease, start + QPointF(50, 0), Qt::LeftButton, Qt::NoButton);
    EXPECT_DOUBLE_EQ(storedTag(shotA.id).timestamp, 15);
    EXPECT_DOUBLE_EQ(storedTag(pass.id).timestamp, 45);
    EXPECT_DOUBLE_EQ(storedTag(shotMoment.id).timestamp, 30);
}

TEST_F(TimelineDragsTest, SlideStopsAtTheLimits) {
    view.timeShiftLimitsProvider = [](const VideoTag&) { return TrackTimeShift::Limits{8, 100}; };
    const QPointF start = pointAt(11, 1);
    view.beginTrackTagDrag(TrackTagDragController::Mode::slide, shotA, start);
    mouse(QEvent::MouseMove, start - QPointF(60, 0), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, start - QPointF(60, 0), Qt::LeftButton, Qt::NoButton);
    EXPECT_DOUBLE_EQ(storedTag(shotA.id).timestamp, 8);
}

TEST_F(TimelineDragsTest, CopyLandsOnTheRowUnderTheRelease) {
    const QPointF start = pointAt(41, 0);
    view.beginTrackTagDrag(TrackTagDragController::Mode::copyToRow, pass, start);
    mouse(QEvent::MouseMove, pointAt(41, 1), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, pointAt(41, 1), Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(store.tags().size(), 4u);
    const VideoTag& copy = store.tags().back();
    EXPECT_EQ(copy.title, "Shot");
    EXPECT_DOUBLE_EQ(copy.timestamp, 40);
    EXPECT_TRUE(copy.notes.startsWith("Button: Shot"));
    EXPECT_EQ(view.rowLabel(pointAt(41, 0)), std::optional<QString>("Pass"));
    EXPECT_FALSE(view.rowLabel(QPointF(500, 290)).has_value());
}

TEST_F(TimelineDragsTest, ChordDragOnABoxAsksForItsGesture) {
    // Ctrl+Alt+Shift drag past 3 pixels on a box starts a slide of that box.
    const QPoint at = view.contentView()->mapFrom(&view, pointAt(11, 1)).toPoint();
    const auto chord = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;
    QTest::mousePress(view.contentView(), Qt::LeftButton, chord, at);
    QMouseEvent small(QEvent::MouseMove, at + QPointF(2.9, 0),
                      view.contentView()->mapToGlobal(at + QPointF(2.9, 0)), Qt::NoButton, Qt::LeftButton,
                      chord);
    QApplication::sendEvent(view.contentView(), &small);
    EXPECT_FALSE(view.tagDragController().isDragging());
    QMouseEvent far(QEvent::MouseMove, at + QPointF(4, 0),
                    view.contentView()->mapToGlobal(at + QPointF(4, 0)), Qt::NoButton, Qt::LeftButton, chord);
    QApplication::sendEvent(view.contentView(), &far);
    EXPECT_TRUE(view.tagDragController().isDragging());
    EXPECT_EQ(view.tagDragController().mode(), TrackTagDragController::Mode::slide);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&view, &escape);
    EXPECT_FALSE(view.tagDragController().isDragging());
    QTest::mouseRelease(view.contentView(), Qt::LeftButton, {}, at);
    EXPECT_DOUBLE_EQ(storedTag(shotA.id).timestamp, 10);
}

// A box dragged without any key held goes to the stack, once the pointer has moved the platform's
// drag distance; a click that wobbles a few pixels stays a click.
TEST_F(TimelineDragsTest, APlainDragOfABoxTakesItToTheStack) {
    std::vector<QUuid> requested;
    view.rows()[1]->onInstanceDragRequested = [&](const VideoTag& tag, QMouseEvent*) {
        requested.push_back(tag.id);
    };
    const QPoint at = view.contentView()->mapFrom(&view, pointAt(11, 1)).toPoint();
    const auto moveBy = [&](double dx) {
        const QPointF to = at + QPointF(dx, 0);
        QMouseEvent move(QEvent::MouseMove, to, view.contentView()->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.contentView(), &move);
    };
    QTest::mousePress(view.contentView(), Qt::LeftButton, Qt::NoModifier, at);
    moveBy(QApplication::startDragDistance() - 1);
    EXPECT_TRUE(requested.empty()) << "still a click";
    moveBy(QApplication::startDragDistance() + 2);
    moveBy(QApplication::startDragDistance() + 30);
    EXPECT_EQ(requested, std::vector<QUuid>{shotA.id}) << "asked once per press";
    QTest::mouseRelease(view.contentView(), Qt::LeftButton, {}, at);
    EXPECT_FALSE(view.tagDragController().isDragging()) << "not a slide";
}

class TimelineTrimTest : public TimelineDragsTest {
protected:
    TimelineTrimTest() {
        view.onTrackTrimStarted = [this](const QUuid&, double s, double e, TrackTrimEdge) {
            events.push_back({'S', s, e});
        };
        view.onTrackTrimChanged = [this](const QUuid&, double s, double e, TrackTrimEdge) {
            events.push_back({'C', s, e});
        };
        view.onTrackTrimEnded = [this](const QUuid&, double s, double e, TrackTrimEdge) {
            events.push_back({'E', s, e});
        };
        view.onTrackTrimCancelled = [this](const QUuid&) { events.push_back({'X', 0, 0}); };
    }
    struct Event {
        char kind;
        double start;
        double end;
    };
    void press(QPointF viewPoint, Qt::KeyboardModifiers keys = Qt::ShiftModifier) {
        QTest::mousePress(view.contentView(), Qt::LeftButton, keys,
                          view.contentView()->mapFrom(&view, viewPoint).toPoint());
    }
    void moveTo(QPointF viewPoint, Qt::KeyboardModifiers keys = Qt::ShiftModifier) {
        const QPointF at = view.contentView()->mapFrom(&view, viewPoint);
        QMouseEvent move(QEvent::MouseMove, at, view.contentView()->mapToGlobal(at), Qt::NoButton,
                         Qt::LeftButton, keys);
        QApplication::sendEvent(view.contentView(), &move);
    }
    void release(QPointF viewPoint, Qt::KeyboardModifiers keys = Qt::ShiftModifier) {
        QTest::mouseRelease(view.contentView(), Qt::LeftButton, keys,
                            view.contentView()->mapFrom(&view, viewPoint).toPoint());
    }
    std::vector<Event> events;
};

TEST_F(TimelineTrimTest, ShiftDragOnAnEndTrimsWithinTheBounds) {
    // The box is 100…120 in its row: its end zone is 112…120.
    EXPECT_FALSE(view.trimHit(pointAt(11, 1)).has_value());   // the middle
    EXPECT_FALSE(view.trimHit(pointAt(30.2, 1)).has_value()); // a moment has no edges
    const auto hit = view.trimHit(QPointF(120 + 118, 30 + 24 + 12));
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->edge, TrackTrimEdge::end);
    press(QPointF(120 + 118, 30 + 24 + 12));
    moveTo(QPointF(120 + 118 + 30, 30 + 24 + 12));
    moveTo(QPointF(120 + 118 + 2000, 30 + 24 + 12)); // far past the end: the timeline's end
    release(QPointF(120 + 118 - 500, 30 + 24 + 12)); // far before the start: 0.1 s remain
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].kind, 'S');
    EXPECT_NEAR(events[1].end, 15, 1e-9);
    EXPECT_NEAR(events[2].end, 100, 1e-9);
    EXPECT_EQ(events[4].kind, 'E');
    EXPECT_NEAR(events[4].start, 10, 1e-9);
    EXPECT_NEAR(events[4].end, 10.1, 1e-9);
    EXPECT_FALSE(view.isTrimming());
}

// Without keys the end of a span is trimmed by dragging it, as its resize cursor says; a click there
// still picks the tag, and the drag never takes the tag to the stack.
TEST_F(TimelineTrimTest, APlainDragOnAnEndTrimsAndAPlainClickThereSelects) {
    std::vector<QUuid> sentToStack;
    view.rows()[1]->onInstanceDragRequested = [&](const VideoTag& tag, QMouseEvent*) {
        sentToStack.push_back(tag.id);
    };
    const QPointF end(120 + 118, 30 + 24 + 12);
    press(end, Qt::NoModifier);
    release(end, Qt::NoModifier);
    EXPECT_TRUE(events.empty()) << "a click is no trim";
    EXPECT_TRUE(view.selectionManager()->isTagSelected(shotA));

    press(end, Qt::NoModifier);
    moveTo(end + QPointF(1, 0), Qt::NoModifier);
    EXPECT_TRUE(events.empty()) << "a wobble stays a click";
    moveTo(end + QPointF(30, 0), Qt::NoModifier);
    release(end + QPointF(30, 0), Qt::NoModifier);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front().kind, 'S');
    EXPECT_EQ(events.back().kind, 'E');
    EXPECT_NEAR(events.back().end, 15, 1e-9);
    EXPECT_TRUE(sentToStack.empty());
    EXPECT_FALSE(view.isTrimming());
}

TEST_F(TimelineTrimTest, ATrimWhoseRowVanishesIsCancelled) {
    press(QPointF(120 + 101, 30 + 24 + 12)); // the start zone
    ASSERT_TRUE(view.isTrimming());
    moveTo(QPointF(120 + 105, 30 + 24 + 12));
    // The row goes away mid-drag (its last tag deleted elsewhere).
    store.deleteTags({shotA.id, shotMoment.id});
    view.handleTagsBatchDeleted({shotA, shotMoment});
    moveTo(QPointF(120 + 400, 30 + 24 + 12));
    release(QPointF(120 + 400, 30 + 24 + 12));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].kind, 'C');
    EXPECT_EQ(events[2].kind, 'X'); // cancelled, never ended
}

TEST_F(TimelineTrimTest, EscapeCancelsATrim) {
    press(QPointF(120 + 101, 30 + 24 + 12));
    QTest::keyClick(&view, Qt::Key_Escape);
    release(QPointF(120 + 150, 30 + 24 + 12));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].kind, 'X');
}

TEST_F(TimelineDragsTest, ShiftDragRectangleReplacesTheSelection) {
    view.selectionManager()->selectRow("Pass");
    const QPoint from = view.contentView()->mapFrom(&view, pointAt(5, 1, 2)).toPoint();
    const QPoint to = view.contentView()->mapFrom(&view, pointAt(32, 1, 20)).toPoint();
    QTest::mousePress(view.contentView(), Qt::LeftButton, Qt::ShiftModifier, from);
    QMouseEvent move(QEvent::MouseMove, to, view.contentView()->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(view.contentView(), &move);
    ASSERT_NE(view.selectionRectView(), nullptr);
    QTest::mouseRelease(view.contentView(), Qt::LeftButton, Qt::ShiftModifier, to);
    EXPECT_EQ(view.selectionRectView(), nullptr);
    EXPECT_EQ(view.selectionManager()->getSelectedTagIds(), (QSet<QUuid>{shotA.id, shotMoment.id}));
    EXPECT_TRUE(view.selectionManager()->getSelectedRowLabels().isEmpty());
    EXPECT_TRUE(view.rows()[1]->instanceViews()[1].isSelected);
}

} // namespace

namespace {

TEST_F(TimelineDragsTest, CursorZonesFollowTheKeysHeld) {
    // The 10…12 s box of row 1 lies at content x 100…120, y 26…46.
    struct Case {
        QPointF contentPoint;
        Qt::KeyboardModifiers modifiers;
        Qt::CursorShape shape;
    };
    const Case cases[] = {
        {{110, 36}, Qt::NoModifier, Qt::DragMoveCursor}, // a plain drag takes it to the stack
        {{102, 36}, Qt::NoModifier, Qt::SizeHorCursor},  // a plain drag on an end trims it
        {{118, 36}, Qt::NoModifier, Qt::SizeHorCursor},
        {{301, 36}, Qt::NoModifier, Qt::DragMoveCursor}, // a moment has no ends to trim
        {{500, 36}, Qt::NoModifier, Qt::ArrowCursor},    // empty space
        {{110, 36}, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, Qt::OpenHandCursor},
        {{110, 36}, Qt::ControlModifier | Qt::AltModifier, Qt::DragCopyCursor},
        {{102, 36}, Qt::ShiftModifier, Qt::SizeHorCursor},                   // start zone
        {{118, 36}, Qt::ShiftModifier, Qt::SizeHorCursor},                   // end zone
        {{110, 36}, Qt::ShiftModifier, Qt::ArrowCursor},                     // the middle trims nothing
        {{301, 36}, Qt::ShiftModifier, Qt::ArrowCursor},                     // a moment has no ends
        {{500, 36}, Qt::ControlModifier | Qt::AltModifier, Qt::ArrowCursor}, // empty space
    };
    for (const Case& c : cases) {
        view.updateHoverCursor(c.contentPoint, c.modifiers);
        EXPECT_EQ(view.contentView()->cursor().shape(), c.shape)
            << c.contentPoint.x() << " " << c.modifiers.toInt();
    }
}

} // namespace
