// Pointer gestures on the canvas, driven with offscreen mouse events: the 5-point threshold, the
// marquee, Command (Ctrl) clicks and axis locks, Shift drag-copies, group drops, grip resizes, link
// drags with Control (Meta) and Option (Alt), and dragging a new button in from the toolbar.
#include "BuildModeFixture.h"

#include "Controls/ui/KeyboardShortcutRecorderField.h"

using namespace BuildModeTest;

using BuildModePointer = BuildCanvas;

namespace {

// On macOS Qt reports Command as ControlModifier and the Control key as MetaModifier, so these
// constants carry the names on the keyboard.
constexpr Qt::KeyboardModifiers kCommand = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kControl = Qt::MetaModifier;
constexpr Qt::KeyboardModifiers kOption = Qt::AltModifier;

// Growing one rectangle by 2 on each side makes a gap under 2 points a collision. A gap of exactly
// 2 is clear, because QRectF::intersects() does not count edges that merely touch.
bool collide(const QRectF& a, const QRectF& b) {
    return a.adjusted(-2, -2, 2, 2).intersects(b);
}

} // namespace

TEST_F(BuildModePointer, AClickOpensTheEditorAndFivePointsStartADrag) {
    load({{"A", {100, 100}}, {"B", {400, 100}}});
    const QPointF start = centre("A");
    press(start);
    dragTo(start + QPointF(4.9, 0));
    release(start + QPointF(4.9, 0));
    EXPECT_EQ(view->selectedButtonView.get(), buttonView("A")) << "still a click";
    EXPECT_FALSE(view->editingPanel()->isHidden());
    EXPECT_EQ(stored("A").position, QPointF(100, 100));
    EXPECT_FALSE(undo->canUndo());

    // Exactly 5 points in a single move, so no smaller step comes first. The button travels the
    // full distance, from 100 to 105; the threshold is not subtracted.
    drag(start, start + QPointF(5, 0), {}, 1);
    settle();
    EXPECT_EQ(stored("A").position, QPointF(105, 100));
    EXPECT_EQ(frame("A").topLeft(), QPointF(105, 100));
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Move Tags"));
    undo->undo();
    settle();
    EXPECT_EQ(stored("A").position, QPointF(100, 100));
    EXPECT_EQ(frame("A").topLeft(), QPointF(100, 100));
    EXPECT_FALSE(undo->canRedo()) << "a move has no redo";
}

TEST_F(BuildModePointer, PressingAButtonOfASelectionKeepsItAndADoubleClickSelectsItAlone) {
    load({{"A", {100, 100}}, {"B", {300, 100}}});
    click(centre("A"));
    click(centre("B"), kCommand);
    ASSERT_EQ(view->selectionManager.selectionCount(), 2);
    // A plain click on a member keeps the group and makes "B" the one being edited. The double
    // click below is what narrows the selection to one.
    click(centre("B"));
    EXPECT_EQ(view->selectionManager.selectionCount(), 2);
    EXPECT_EQ(buttonView("B")->selectionState(), TagButtonView::SelectionState::singleSelectedForEditing);
    EXPECT_EQ(buttonView("A")->selectionState(), TagButtonView::SelectionState::multiSelected);

    doubleClick(centre("A"));
    EXPECT_EQ(view->selectionManager.selectedButtons(), QSet<QUuid>{id("A")});
    EXPECT_EQ(view->selectedButtonView.get(), buttonView("A"));
}

TEST_F(BuildModePointer, AMarqueeSelectsWhatItTouchesAndLetsGoOfWhatItLeaves) {
    load({{"A", {20, 20}}, {"B", {120, 20}}, {"C", {20, 120}}});
    press({300, 300});
    dragTo({290, 290});
    // The marquee now covers x 90..300 and y 40..300. "A" and "C" span x 20..100, so an overlap of
    // 10 points is enough to select them.
    dragTo({90, 40});
    EXPECT_EQ(view->selectionManager.selectedButtons(), (QSet<QUuid>{id("A"), id("B"), id("C")}));
    // From x 150 on, the marquee misses "A" and "C". They were selected a moment ago, so the
    // selection has to shrink during the drag and not just grow.
    dragTo({150, 40});
    EXPECT_EQ(view->selectionManager.selectedButtons(), QSet<QUuid>{id("B")});
    release({150, 40});
    EXPECT_FALSE(view->isMarqueeSelecting());
    EXPECT_EQ(view->selectionManager.selectedButtons(), QSet<QUuid>{id("B")});
}

// The drag after a press that used to leave no origin starts where that press was.
TEST_F(BuildModePointer, EveryPressRecordsWhereADragStarts) {
    load({{"A", {100, 100}}});
    drag(centre("A"), centre("A") + QPointF(0, 60)); // a finished drag resets the old origin
    settle();
    // "A" now lies at x 100..180, y 160..192. A marquee from the old press at (140, 116) to (420,
    // 420) would catch it; one from (400, 400) cannot.
    press({400, 400}, kCommand);
    dragTo({420, 420}, kCommand);
    EXPECT_TRUE(view->isMarqueeSelecting());
    EXPECT_FALSE(view->selectionManager.hasSelection()) << "the marquee runs from the press, far from A";
    release({420, 420}, kCommand);
}

TEST_F(BuildModePointer, ACommandDragMovesTheSelectionAlongOneAxis) {
    load({{"A", {100, 100}}, {"B", {300, 100}}, {"Other", {100, 400}}});
    click(centre("A"));
    click(centre("B"), kCommand);
    // The move of (40, 5) is mainly horizontal, so the 5 is dropped and both buttons shift by 40.
    // "B" is already selected when the Command press lands on it, and it must move with the group
    // instead of being toggled out.
    drag(centre("B"), centre("B") + QPointF(40, 5), kCommand);
    settle();
    EXPECT_EQ(stored("A").position, QPointF(140, 100));
    EXPECT_EQ(stored("B").position, QPointF(340, 100));
    EXPECT_EQ(view->dragConstraintDirection(), BuildModeView::DragConstraintDirection::none)
        << "cleared at the drop";
    undo->undo();
    settle();
    EXPECT_EQ(stored("A").position, QPointF(100, 100));
    EXPECT_EQ(stored("B").position, QPointF(300, 100));
}

TEST_F(BuildModePointer, AGroupDroppedOnAnotherButtonLandsClearOfIt) {
    load({{"A", {100, 100}}, {"B", {182, 100}}, {"C", {100, 200}}});
    click(centre("A"));
    click(centre("B"), kCommand);
    // Puts "A" at y 196..228, on top of "C" at 200..232. "B" starts at x 182, exactly 2 points
    // clear of "C", so one member collides and yet the group has to give way as a whole.
    drag(centre("A"), centre("A") + QPointF(0, 96));
    settle();
    const QRectF a(stored("A").position, stored("A").size);
    const QRectF b(stored("B").position, stored("B").size);
    const QRectF c(stored("C").position, stored("C").size);
    EXPECT_FALSE(collide(a, c));
    EXPECT_FALSE(collide(b, c));
    EXPECT_EQ(b.left() - a.right(), 2) << "the members keep their spacing";
    EXPECT_EQ(frame("A"), a);
    undo->undo();
    settle();
    EXPECT_EQ(frame("A"), QRectF(100, 100, 80, 32));
    EXPECT_EQ(frame("B"), QRectF(182, 100, 80, 32));
}

TEST_F(BuildModePointer, AShiftDragCopiesTheSelectionWithNamesUniqueAcrossTheBatch) {
    load({{"Shot", {100, 100}}, {"shot (1)", {300, 100}}, {"C", {100, 300}}});
    // Gives "shot (1)" a link to an outside button, so the test can see whether its copy takes the
    // link along.
    state->modifySelectedTemplate([&](std::optional<TagWindowTemplate>& tagTemplate) {
        tagTemplate->tagWindow.addLink(id("shot (1)"), id("C"), LinkType::exclusive);
    });
    settle();
    click(centre("Shot"));
    click(centre("shot (1)"), kCommand);
    drag(centre("Shot"), centre("Shot") + QPointF(0, 100), Qt::ShiftModifier);
    settle();

    // The copies follow the three originals, at indexes 3 and 4. The reference leads into the
    // current template, so the checks after undo() call window() again.
    const std::vector<CustomTagButton>& row = window().rows[0].buttons;
    ASSERT_EQ(row.size(), 5u);
    // Case is ignored when names are compared. "shot (1)" blocks "Shot (1)", so the first copy
    // becomes "Shot (2)"; that blocks "shot (2)", so the second becomes "shot (3)".
    EXPECT_EQ(row[3].label, QStringLiteral("Shot (2)"));
    EXPECT_EQ(row[4].label, QStringLiteral("shot (3)"));
    EXPECT_EQ(row[3].position, QPointF(100, 200));
    EXPECT_EQ(row[4].position, QPointF(300, 200));
    EXPECT_FALSE(row[3].keyboardShortcut);
    EXPECT_EQ(stored("Shot").position, QPointF(100, 100)) << "the originals stay";
    EXPECT_EQ(row[4].exclusiveWith, std::vector<QUuid>{id("C")});
    EXPECT_EQ(stored("C").exclusiveWith, (std::vector<QUuid>{id("shot (1)"), row[4].id})) << "mirrored";
    EXPECT_EQ(view->selectionManager.selectedButtons(), (QSet<QUuid>{row[3].id, row[4].id}));
    EXPECT_TRUE(view->dragCopyViews().empty());

    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Copy Tags"));
    undo->undo();
    settle();
    EXPECT_EQ(window().rows[0].buttons.size(), 3u);
    EXPECT_EQ(stored("C").exclusiveWith, std::vector<QUuid>{id("shot (1)")});
    EXPECT_FALSE(view->selectionManager.hasSelection());
}

TEST_F(BuildModePointer, TheFrontMostButtonTakesThePress) {
    load({{"Under", {100, 100}}, {"Over", {140, 110}}});
    // The point lies inside both buttons, x 140..180 and y 110..132 being their overlap. The one
    // loaded later is in front.
    click({150, 120});
    EXPECT_EQ(view->selectedButtonView.get(), buttonView("Over"));
}

TEST_F(BuildModePointer, TheGripResizesOnTheFourPointGridWithUndoAndRedo) {
    load({{"A", {100, 100}, {100, 40}}});
    click(centre("A"));
    ASSERT_TRUE(buttonView("A")->hasResizeGrip());
    // Pulls the lower right corner by (3, 1): 103 × 41 goes to the nearest multiples of 4, 104 ×
    // 40. The pull is shorter than 5 points and still resizes, so the grip does not wait for the
    // drag threshold.
    drag({195, 135}, {198, 136});
    settle();
    EXPECT_EQ(stored("A").size, QSizeF(104, 40));
    EXPECT_EQ(stored("A").position, QPointF(100, 100));
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Resize Tag"));
    undo->undo();
    settle();
    EXPECT_EQ(stored("A").size, QSizeF(100, 40));
    EXPECT_EQ(frame("A").size(), QSizeF(100, 40));
    ASSERT_TRUE(undo->canRedo());
    undo->redo();
    settle();
    EXPECT_EQ(stored("A").size, QSizeF(104, 40));

    // A release that changes nothing stores nothing.
    click(centre("A"));
    const int before = undo->canUndo() ? 1 : 0;
    // A width of 104.5 goes back to 104, which is already stored.
    drag({199, 135}, {199.5, 135});
    EXPECT_EQ(undo->canUndo() ? 1 : 0, before);
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Resize Tag"));
}

TEST_F(BuildModePointer, ADropWithNoTemplateLeavesTheCanvasAsTheModelIs) {
    load({{"A", {100, 100}, {100, 40}}});
    click(centre("A"));
    press({195, 135});
    dragTo({250, 160});
    state->setSelectedTemplate(std::nullopt); // not delivered before the release
    // The button's view still exists at this point, but the model has no button left to resize.
    // The check reads frame(), because stored() needs a selected template.
    release({250, 160});
    EXPECT_EQ(frame("A"), QRectF(100, 100, 100, 40)) << "the resize is put back";

    load({{"B", {100, 100}}});
    press(centre("B"));
    dragTo(centre("B") + QPointF(100, 0));
    state->setSelectedTemplate(std::nullopt);
    // Rebuilding now would delete the view under the pointer before its release. So the change
    // waits: the release puts "B" back first, and the settle() after it shows the empty canvas.
    settle(); // delivered during the drag: held back
    release(centre("B") + QPointF(100, 0));
    EXPECT_EQ(frame("B").topLeft(), QPointF(100, 100)) << "the move is put back";
    settle();
    EXPECT_TRUE(view->buttonViews().isEmpty()) << "and the held-back template is shown after the drop";
}

TEST_F(BuildModePointer, ModifierDragsMakeLinks) {
    const struct {
        const char* what;
        Qt::KeyboardModifiers keys;
        LinkType type;
    } cases[] = {
        {"Control: activate", kControl, LinkType::activate},
        {"Option: deactivate", kOption, LinkType::deactivate},
        {"Control and Option: exclusive", kControl | kOption, LinkType::exclusive},
    };
    // Each case loads a fresh template, so a link from the case before cannot satisfy the check.
    for (const auto& c : cases) {
        load({{"A", {100, 100}}, {"B", {400, 100}}});
        drag(centre("A"), centre("B"), c.keys);
        const CustomTagButton& a = stored("A");
        const std::vector<QUuid>& list = c.type == LinkType::activate     ? a.activatesButtons
                                         : c.type == LinkType::deactivate ? a.deactivatesButtons
                                                                          : a.exclusiveWith;
        EXPECT_EQ(list, std::vector<QUuid>{id("B")}) << c.what;
        EXPECT_EQ(stored("A").position, QPointF(100, 100)) << c.what << ": nothing moves";
        EXPECT_FALSE(view->canvasView()->ghostLine()) << c.what;
        EXPECT_FALSE(undo->canUndo()) << c.what << ": making a link is not an undo step";
    }
    load({{"A", {100, 100}}, {"B", {400, 100}}});
    // Far enough to count as a drag, but from the centre (140, 116) it ends at (160, 121), still
    // inside "A".
    drag(centre("A"), centre("A") + QPointF(20, 5), kControl);
    EXPECT_TRUE(stored("A").activatesButtons.empty()) << "released over itself";
    drag(centre("A"), {600, 500}, kControl);
    EXPECT_TRUE(stored("A").activatesButtons.empty()) << "released over nothing";
}

TEST_F(BuildModePointer, ANewButtonDraggedInFromTheToolbarLandsWhereItIsDropped) {
    load({{"New Label", {20, 20}}});
    auto* toolbar = new QWidget(host.get());
    toolbar->setGeometry(0, 0, 30, 30);
    toolbar->show();
    QWidget* canvas = view->canvasView();
    // After a press, Qt keeps sending the mouse to the widget that took it, so real moves would
    // reach the toolbar even over the canvas. The helper turns canvas points into the toolbar's
    // coordinates.
    const auto send = [&](QEvent::Type type, QPointF canvasPoint) {
        const QPointF global = canvas->mapToGlobal(canvasPoint);
        QMouseEvent event(type, toolbar->mapFromGlobal(global), global, global,
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(toolbar, &event);
    };
    QMouseEvent start(QEvent::MouseMove, QPointF(5, 5), canvas->mapToGlobal(QPointF(300, 300)),
                      canvas->mapToGlobal(QPointF(300, 300)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    view->startButtonDragOperation(&start, CustomTagButtonKind::label);
    ASSERT_TRUE(view->dragToCreatePreview());
    // The placeholder is centred on the pointer: 300 - 80 / 2 = 260 and 300 - 32 / 2 = 284.
    EXPECT_EQ(view->dragToCreatePreview()->pos(), QPoint(260, 284));
    send(QEvent::MouseMove, {400, 300});
    EXPECT_EQ(view->dragToCreatePreview()->pos(), QPoint(360, 284));
    send(QEvent::MouseMove, {-10, 300});
    // Centring would give -10 - 40 = -50, which is held at 0.
    EXPECT_EQ(view->dragToCreatePreview()->pos().x(), 0) << "the placeholder stays on the canvas";
    send(QEvent::MouseMove, {400, 300});
    send(QEvent::MouseButtonRelease, {400, 300});
    settle();
    EXPECT_FALSE(view->isDragToCreateActive());
    EXPECT_FALSE(view->dragToCreatePreview());
    // The new button is appended to the first row. "New Label" is already in use, hence the "(1)".
    const CustomTagButton& made = window().rows[0].buttons.back();
    EXPECT_EQ(made.label, QStringLiteral("New Label (1)"));
    EXPECT_EQ(made.kind, CustomTagButtonKind::label);
    EXPECT_EQ(made.tagBehavior, TagBehavior::toggle);
    EXPECT_EQ(made.position, QPointF(360, 284));
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Create Tag"));
    undo->undo();
    settle();
    EXPECT_EQ(window().allButtons().size(), 1u);

    // With the layout frozen, the same start event must not begin a drag at all.
    view->setLayoutFrozen(true);
    view->startButtonDragOperation(&start, CustomTagButtonKind::tag);
    EXPECT_FALSE(view->isDragToCreateActive());
}
