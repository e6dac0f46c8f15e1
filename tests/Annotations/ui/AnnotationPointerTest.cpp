#include "Annotations/LayerGeometry.h"
#include "Annotations/ui/AnnotationOptionsPanel.h"
#include "Annotations/ui/AnnotationOverlayView.h"
#include "Annotations/ui/CenteredInlineTextView.h"
#include "Annotations/ui/SelectionHandleView.h"
#include "Controls/ui/TestEvents.h"
#include "Platform/UndoManager.h"
#include "Platform/UserDefaults.h"
#include "support/DragDelivery.h"

#include <QMimeData>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The layer's position is left at its default, so the path's points are overlay points and any
// later position reads directly as the distance the drawing was moved.
std::shared_ptr<ShapeAnnotationLayer> stroke(QPointF from, QPointF to, const QString& tool = "freehand") {
    auto layer = std::make_shared<ShapeAnnotationLayer>();
    AnnotationPath path;
    path.moveTo(from);
    path.lineTo(to);
    layer->path = path;
    layer->lineWidth = 4;
    layer->setValue(AnnotationKeys::tool, tool);
    return layer;
}

// The player under the overlay: counts the presses and takes the drops that reach it.
class PlayerStandIn : public TestEvents::PressRecorder {
public:
    using PressRecorder::PressRecorder;
    // Counts accumulate over the life of the widget, so a test that delivers several drags has to
    // reset this between them.
    int drops = 0;
    // Checked when a drag enters, not when it drops: with false the enter event is ignored, while
    // a drop that still arrived would be counted and accepted.
    bool takesDrops = true;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (takesDrops)
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dropEvent(QDropEvent* event) override {
        ++drops;
        event->acceptProposedAction();
    }
};

struct PointerFixture : ::testing::Test {
    PointerFixture() {
        // This setting lives in the shared user defaults and outlasts a single test. It is cleared
        // before the overlay is built and again in the destructor, because the right-click test
        // stores 0.5 under it and later tests would otherwise start from that value.
        Platform::UserDefaults::standard().remove("zentu.highlightFillOpacity");
        player.resize(400, 200);
        // The player is the Qt parent and deletes the overlay, so the raw pointer must not be
        // deleted by the fixture.
        overlay = new AnnotationOverlayView(&player);
        // With the same size and the default origin, a point in the overlay widget has the same
        // coordinates in the player, which lets at() also serve clicks sent to the player's
        // window.
        overlay->resize(400, 200);
        undo.setGroupsByEvent(false);
        overlay->annotationUndoManager = undoOwner;
        player.show();
    }
    ~PointerFixture() override { Platform::UserDefaults::standard().remove("zentu.highlightFillOpacity"); }

    // Inserting gets a group of its own, so undoing a later edit leaves the drawing in place, and
    // it takes one more undo to remove the drawing itself.
    void add(const AnnotationLayerPtr& layer) {
        undo.beginUndoGrouping();
        overlay->insertAnnotationLayer(layer);
        undo.endUndoGrouping();
    }
    // Overlay points are y-up; the widget's events are y-down.
    QPointF at(QPointF overlayPoint) const {
        // With a height of 200, the overlay point (100, 101) becomes (100, 99) in the widget. The
        // height is read at each call, so the mapping stays right if the overlay is resized.
        return {overlayPoint.x(), overlay->height() - overlayPoint.y()};
    }
    void press(QPointF p, Qt::MouseButton button = Qt::LeftButton) {
        TestEvents::press(overlay, at(p), button);
    }
    void dragTo(QPointF p) { TestEvents::drag(overlay, at(p)); }
    void release(QPointF p) { TestEvents::release(overlay, at(p)); }
    void click(QPointF p) {
        press(p);
        release(p);
    }
    void doubleClick(QPointF p) {
        // Follows the order in which Qt reports a double-click: press, release, then a
        // double-click event in place of the second press, then the last release. The first click
        // therefore has its normal selecting effect before the double-click arrives.
        click(p);
        TestEvents::mouse(overlay, QEvent::MouseButtonDblClick, at(p), Qt::LeftButton, Qt::LeftButton);
        release(p);
    }
    // Every change is registered as its own undo group, as the window's event grouping does.
    void inOneStep(const std::function<void()>& edit) {
        // The group stays open for the whole callback, so a press, its drags and the release
        // passed in one lambda can be taken back by one undo().
        undo.beginUndoGrouping();
        edit();
        undo.endUndoGrouping();
    }

    // Declared before the player, so it is destroyed after it: the overlay dies with the player
    // while the undo manager it was given still exists.
    std::shared_ptr<Platform::UndoManager> undoOwner = std::make_shared<Platform::UndoManager>();
    Platform::UndoManager& undo = *undoOwner;
    PlayerStandIn player;
    AnnotationOverlayView* overlay = nullptr;
};

} // namespace

TEST_F(PointerFixture, WithoutAToolClicksSelectDrawingsAndEmptyPicturePassesThrough) {
    // Clicks sent through the window handle need a window that is really on screen, so the test
    // stops here if it never gets exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&player));
    const auto line = stroke({50, 100}, {150, 100});
    add(line);
    // Through the window system, so Qt picks the receiver as it does for a real click.
    QTest::mouseClick(player.windowHandle(), Qt::LeftButton, {}, at({100, 101}).toPoint());
    EXPECT_EQ(overlay->selectedAnnotationLayer(), line);
    EXPECT_FALSE(overlay->selectionHandleView()->isHidden());
    EXPECT_EQ(player.presses, 0) << "a click on a drawing stays with the drawings";

    QTest::mouseClick(player.windowHandle(), Qt::LeftButton, {}, at({300, 40}).toPoint());
    EXPECT_EQ(overlay->selectedAnnotationLayer(), nullptr) << "a click beside it lets it go";
    EXPECT_EQ(player.presses, 1) << "and reaches the player below";

    overlay->presentationReadOnlyMode = true;
    // The point lies on the line, which the first click of this test selected, so an empty
    // selection here comes from the mode and not from a miss.
    click({100, 100});
    EXPECT_EQ(overlay->selectedAnnotationLayer(), nullptr) << "presenting: the selection tool only clears";
}

TEST_F(PointerFixture, DraggingMovesADrawingAsOneUndoStep) {
    const auto line = stroke({50, 100}, {150, 100});
    add(line);
    // Captured after add(), so whatever inserting writes into the layer belongs to the state that
    // undo has to restore.
    const LayerGeometry before = LayerGeometry::capture(*line);
    inOneStep([&] {
        press({100, 100});
        dragTo({110, 90});
        dragTo({130, 80});
        release({130, 80});
    });
    // From the press at (100, 100) to (130, 80) is (30, -20). Adding up the offsets of both drag
    // events, (10, -10) and (30, -20), would give (40, -30) instead.
    EXPECT_EQ(line->position, QPointF(30, -20)) << "offset from the press, not summed per step";
    EXPECT_EQ(overlay->selectedAnnotationLayer(), line) << "a moved drawing stays selected";
    EXPECT_EQ(line->value("origPosition").toPointF(), QPointF(30, -20)) << "the move is the new stamp";
    EXPECT_EQ(overlay->selectionHandleView()->frameInOverlay().center(), line->box().center());

    undo.undo();
    EXPECT_EQ(LayerGeometry::capture(*line), before) << "one undo puts back the whole geometry";
    undo.redo();
    EXPECT_EQ(line->position, QPointF(30, -20));

    // A drag that comes back to where it started records nothing: one undo still reaches the move.
    inOneStep([&] {
        // After the redo the line runs from (80, 80) to (180, 80), so this press lands on it. If
        // the round trip had recorded a step, the undo below would take back that empty step and
        // leave the line at (30, -20).
        press({130, 80});
        dragTo({160, 80});
        dragTo({130, 80});
        release({130, 80});
    });
    undo.undo();
    EXPECT_EQ(LayerGeometry::capture(*line), before);
}

TEST_F(PointerFixture, ClicksSelectAndASecondClickDeselects) {
    const auto line = stroke({50, 100}, {150, 100});
    add(line);
    click({100, 100});
    EXPECT_EQ(overlay->selectedAnnotationLayer(), line);
    // Same point, no drag between press and release: a release without movement on the selected
    // drawing toggles it off, whereas the release after a real move keeps it selected.
    click({100, 100});
    EXPECT_EQ(overlay->selectedAnnotationLayer(), nullptr) << "a second click on the selection lets it go";
    EXPECT_FALSE(overlay->isDraggingAnnotation);

    // A text box is moved by its centre, kept inside the overlay and stamped.
    auto label = std::make_shared<TextAnnotationLayer>();
    label->frame = QRectF(300, 100, 80, 30); // away from every snapping line
    label->text = "Box";
    add(label);
    inOneStep([&] {
        // The press is at the box's centre. Moving it by 100 would put the box at x 400 to 480,
        // outside the 400 wide overlay, so its left edge is held at 400 - 80 = 320.
        press({340, 115});
        dragTo({440, 115});
        release({440, 115});
    });
    EXPECT_EQ(label->frame, QRectF(320, 100, 80, 30)) << "pushed back to the right edge";
    EXPECT_EQ(label->value("origFrame").toRectF(), label->frame);
    EXPECT_EQ(overlay->snapGuideLayer(), nullptr) << "the guides go with the release";
}

TEST_F(PointerFixture, DoubleClickingATextOpensItsEditWithTheTextOptions) {
    auto label = std::make_shared<TextAnnotationLayer>();
    label->frame = QRectF(100, 80, 120, 40);
    label->text = "Label";
    label->foregroundColor = Qt::yellow;
    add(label);
    // The centre of the box is (160, 100), as it spans x 100 to 220 and y 80 to 120.
    doubleClick({160, 100});
    ASSERT_NE(overlay->inlineEditTextView(), nullptr);
    EXPECT_EQ(overlay->editingTextLayer(), label);
    ASSERT_NE(overlay->textEditPopover(), nullptr);
    auto* options = overlay->textEditPopover()->findChild<AnnotationOptionsPanel*>();
    ASSERT_NE(options, nullptr) << "the overlay's own text options";
    EXPECT_EQ(options->kind(), AnnotationOptionsKind::text);
    EXPECT_EQ(options->selectedColor(), QColor(Qt::yellow));

    // The options act on the edited text; the edit with its changes is one undo step.
    ASSERT_TRUE(options->onColorChanged);
    options->onColorChanged(Qt::cyan);
    // Selecting everything makes the typed text replace "Label" instead of being added to it.
    overlay->inlineEditTextView()->selectAll();
    QTest::keyClicks(overlay->inlineEditTextView(), "Renamed");
    // The colour change and the typing above happen outside any group. Only the Return key runs
    // inside one, so the commit has to record the text and the colour together for the single undo
    // below to restore both.
    inOneStep([&] { QTest::keyClick(overlay->inlineEditTextView(), Qt::Key_Return); });
    EXPECT_EQ(label->text, "Renamed");
    EXPECT_EQ(label->foregroundColor, QColor(Qt::cyan));
    undo.undo();
    EXPECT_EQ(label->text, "Label");
    EXPECT_EQ(label->foregroundColor, QColor(Qt::yellow));
    EXPECT_TRUE(overlay->containsLayer(label));
    undo.redo();
    EXPECT_EQ(label->text, "Renamed");
    EXPECT_EQ(label->foregroundColor, QColor(Qt::cyan));
}

TEST_F(PointerFixture, APlacedLabelAndItsFirstEditAreOneUndoStep) {
    inOneStep([&] {
        // Choosing the tool and placing the label share one group. The first edit is committed in
        // a second group further down, yet one undo must take away both.
        overlay->setCurrentTool(DrawingTool::label);
        click({200, 100});
    });
    // The field need not be open as soon as the click returns, so the wait keeps the event loop
    // running until it appears.
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->inlineEditTextView() != nullptr; }));
    const auto label = overlay->editingTextLayer();
    QTest::keyClicks(overlay->inlineEditTextView(), "Offside");
    inOneStep([&] { QTest::keyClick(overlay->inlineEditTextView(), Qt::Key_Return); });
    EXPECT_EQ(label->text, "Offside");
    undo.undo();
    EXPECT_FALSE(overlay->containsLayer(label)) << "undo takes the new label away at once";
    undo.redo();
    EXPECT_TRUE(overlay->containsLayer(label));
    EXPECT_EQ(label->text, "Offside") << "and redo brings it back as typed";
}

TEST_F(PointerFixture, DraggingASpotlightMovesOnlyItsHole) {
    // The video fills the overlay, so the spotlight's normalized corners scale by 400 and 200:
    // (0.25, 0.25) is the point (100, 50) and (0.5, 0.75) is (200, 150).
    overlay->setVideoRect({0, 0, 400, 200});
    auto spotlight = std::make_shared<ShapeAnnotationLayer>();
    spotlight->setValue(AnnotationKeys::tool, "circle");
    spotlight->setValue(AnnotationKeys::circleStyle, "spotlight");
    spotlight->setValue(AnnotationKeys::lineStart, QPointF(0.25, 0.25));
    spotlight->setValue(AnnotationKeys::lineEnd, QPointF(0.5, 0.75));
    spotlight->path = overlay->buildSpotlightPath({0.25, 0.25}, {0.5, 0.75});
    // Veil and hole are one path. The even-odd rule leaves the inner outline unfilled, which is
    // what makes it a hole.
    spotlight->evenOddFill = true;
    spotlight->fillColor = QColor(25, 25, 25, 150);
    add(spotlight);
    const LayerGeometry before = LayerGeometry::capture(*spotlight);

    // On the veil, outside the hole: selected, but the veil does not move.
    inOneStep([&] {
        press({20, 20});
        dragTo({60, 60});
        release({60, 60});
    });
    EXPECT_EQ(LayerGeometry::capture(*spotlight), before);
    EXPECT_EQ(overlay->selectedAnnotationLayer(), spotlight);
    EXPECT_FALSE(overlay->selectionHandleView()->isHidden()) << "a click on a spotlight shows where it is";
    EXPECT_EQ(overlay->selectionHandleView()->frameInOverlay(), QRectF(0, 0, 400, 200));

    // In the hole: under 3 points nothing moves; then the hole follows the pointer.
    inOneStep([&] {
        press({150, 100});
        // One point each way is a distance of about 1.4, below the threshold, so the corner keys
        // must still be untouched while the button is down.
        dragTo({151, 101});
        EXPECT_EQ(spotlight->pointValue(AnnotationKeys::lineStart), QPointF(0.25, 0.25));
        // The offset counts from the press at (150, 100), not from where the threshold was passed:
        // (40, -20) divided by 400 x 200 is (0.1, -0.1), which takes the start corner from (0.25,
        // 0.25) to (0.35, 0.15).
        dragTo({190, 80});
        release({190, 80});
    });
    EXPECT_EQ(spotlight->pointValue(AnnotationKeys::lineStart), QPointF(0.35, 0.15));
    EXPECT_EQ(spotlight->pointValue(AnnotationKeys::lineEnd), QPointF(0.6, 0.65));
    EXPECT_EQ(spotlight->path, overlay->buildSpotlightPath(*spotlight->pointValue(AnnotationKeys::lineStart),
                                                           *spotlight->pointValue(AnnotationKeys::lineEnd)));
    EXPECT_EQ(overlay->selectedAnnotationLayer(), nullptr) << "a moved hole leaves nothing selected";

    undo.undo();
    EXPECT_EQ(LayerGeometry::capture(*spotlight), before)
        << "one step (the veil drag recorded none): the hole and its corner keys come back";
    // The relayout builds the mask again from the stored corners, so it would bring back the moved
    // hole if undo had restored the path alone.
    overlay->relayoutSpotlightMasks();
    EXPECT_EQ(spotlight->path, before.path) << "so a later relayout keeps the undone hole";
}

TEST_F(PointerFixture, RightClickOpensTheShapeOptionsOfThatDrawing) {
    auto highlight = stroke({50, 50}, {150, 150}, "highlight");
    AnnotationPath box;
    box.addRect({50, 50, 100, 100});
    // Replaces the diagonal from stroke() with a filled square, so that the click at its centre
    // hits an area, and the zero line width below means it starts without a border.
    highlight->path = box;
    highlight->fillColor = QColor(255, 255, 0, 77);
    highlight->lineWidth = 0;
    add(highlight);
    const auto line = stroke({200, 100}, {350, 100});
    add(line);
    bool reported = false;
    overlay->onStopFrameAnnotationsEdited = [&] { reported = true; };

    press({100, 100}, Qt::RightButton);
    ASSERT_NE(overlay->shapeOptionsPopover(), nullptr);
    auto* options = overlay->shapeOptionsPopover()->findChild<AnnotationOptionsPanel*>();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->kind(), AnnotationOptionsKind::highlight);
    EXPECT_EQ(options->shapeColor(), QColor(255, 255, 0)) << "the fill made opaque";
    EXPECT_NEAR(options->opacity(), 77 / 255.0, 0.01);
    EXPECT_EQ(overlay->selectedAnnotationLayer(), nullptr) << "a right-click selects nothing";

    // Calls the panel's callbacks directly, as its controls would. Opacity and width change the
    // drawing at once, but neither is on the undo stack until the options close.
    options->onOpacityChanged(0.5);
    options->onWidthChanged(3);
    EXPECT_NEAR(highlight->fillColor->alphaF(), 0.5, 0.01);
    EXPECT_EQ(highlight->lineWidth, 3);
    EXPECT_EQ(highlight->strokeColor, QColor(255, 255, 0)) << "a border in the fill's colour";
    EXPECT_EQ(Platform::UserDefaults::standard().object("zentu.highlightFillOpacity").toDouble(), 0.5);
    EXPECT_FALSE(reported) << "live video: nothing to store";

    // Closing the options records their changes as one step.
    inOneStep([&] { click({300, 30}); });
    EXPECT_EQ(overlay->shapeOptionsPopover(), nullptr);
    undo.undo();
    EXPECT_EQ(highlight->lineWidth, 0);
    EXPECT_EQ(highlight->fillColor, QColor(255, 255, 0, 77));

    // A plain shape offers colour and width; its colour becomes the style of later drawings.
    overlay->setStopFrameMode(true);
    press({275, 100}, Qt::RightButton);
    // The earlier panel belonged to the popover that has closed, so the pointer must be looked up
    // again before use.
    options = overlay->shapeOptionsPopover()->findChild<AnnotationOptionsPanel*>();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->kind(), AnnotationOptionsKind::shape);
    options->onShapeColorChanged(Qt::blue);
    EXPECT_EQ(line->strokeColor, QColor(Qt::blue));
    EXPECT_EQ(overlay->style.color, QColor(Qt::blue));
    EXPECT_TRUE(reported) << "on a stop frame every change is stored at once";

    // Right-clicking empty picture opens nothing and is left to the views below.
    overlay->setStopFrameMode(false);
    EXPECT_EQ(overlay->shapeOptionsPopover(), nullptr) << "leaving the stop frame closes the options";
    press({380, 180}, Qt::RightButton);
    EXPECT_EQ(overlay->shapeOptionsPopover(), nullptr);
}

TEST_F(PointerFixture, LeavingStopFrameModeEndsSelectionAndEditOnThatStopFrame) {
    const QUuid stopFrame = QUuid::createUuid();
    // The id is set before the label is added, because inserting in stop frame mode ties the
    // drawing to the current stop frame.
    overlay->currentStopFrameId = stopFrame;
    overlay->setStopFrameMode(true);

    auto label = std::make_shared<TextAnnotationLayer>();
    label->frame = QRectF(100, 80, 120, 40);
    label->text = "Before";
    add(label);
    overlay->beginTextEdit(label, true);
    ASSERT_NE(overlay->inlineEditTextView(), nullptr);
    overlay->inlineEditTextView()->selectAll();
    QTest::keyClicks(overlay->inlineEditTextView(), "After");
    int reports = 0;
    // Installed after the typing, so the count covers just what leaving the mode reports. Leaving
    // must commit the open edit first and hide the drawings afterwards, or the new text would not
    // reach the stop frame it belongs to.
    overlay->onStopFrameAnnotationsEdited = [&] { ++reports; };

    overlay->setStopFrameMode(false);
    EXPECT_EQ(overlay->inlineEditTextView(), nullptr);
    EXPECT_EQ(overlay->textEditPopover(), nullptr);
    EXPECT_EQ(overlay->selectedAnnotationLayer(), nullptr);
    EXPECT_EQ(label->text, "After");
    EXPECT_GE(reports, 1) << "the committed text is reported while its stop frame is still on screen";
    EXPECT_TRUE(label->hidden) << "back on the video, the stop frame's drawings hide";
}

TEST_F(PointerFixture, TheEditKeepsTheKeyboardAndEscapeEndsIt) {
    auto label = std::make_shared<TextAnnotationLayer>();
    label->frame = QRectF(100, 80, 120, 40);
    label->text = "Keep";
    add(label);
    overlay->beginTextEdit(label, false);
    CenteredInlineTextView* field = overlay->inlineEditTextView();
    ASSERT_NE(field, nullptr);
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        // Qt sends ShortcutOverride before it looks for a matching shortcut. Accepting it makes
        // the key arrive at the field as an ordinary key press, so Escape and Return can end the
        // edit.
        QKeyEvent override(QEvent::ShortcutOverride, key, Qt::NoModifier);
        QApplication::sendEvent(field, &override);
        EXPECT_TRUE(override.isAccepted()) << "no window shortcut may take key " << key;
    }
    // QApplication::focusWidget() reports a widget of the active window, so the focus check below
    // has no meaning until the player is active.
    player.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&player));
    overlay->setFocus(Qt::PopupFocusReason); // as when a popup took the keyboard for a moment
    ASSERT_NE(overlay->inlineEditTextView(), nullptr);
    overlay->restoreTextEditFocusIfNeeded();
    EXPECT_EQ(QApplication::focusWidget(), field) << "the keyboard goes back to the field";

    // The result is "x" and not "Keepx": typing replaces the text the field opened with.
    QTest::keyClicks(field, "x");
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(overlay->inlineEditTextView(), nullptr);
    EXPECT_EQ(label->text, "x") << "Escape keeps what was typed";
}

// The views below answer a drag at its enter and have no say on its moves, as the player and the
// stop frame's still do: each move over the drawings is answered by the view below it then, also
// for a drag that came in over a view that refused it.
TEST_F(PointerFixture, DropsReachTheViewBelow) {
    // The stop frame's still lies under the drawings and takes dropped pictures; the player beside it.
    PlayerStandIn still(&player);
    still.setAcceptDrops(true);
    // Covers x from 0 up to 200, so path points at 250 or 300 are over the player alone, and those
    // at 150 or below are over the still.
    still.setGeometry(0, 0, 200, 200);
    // A new child widget is stacked above its siblings, so without this the still would cover the
    // overlay and receive the drag directly. It must also be shown explicitly, because its parent
    // is already visible.
    still.stackUnder(overlay);
    still.show();
    player.setAcceptDrops(true);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/clip.png")});
    // Path points are in the player's y-down coordinates and are not passed through at(). The
    // moves list holds one expected answer for each point of the path.
    struct Case {
        const char* what;
        std::vector<QPointF> path;
        bool stillShown;
        bool playerTakes;
        std::vector<bool> moves;
        int stillDrops;
        int playerDrops;
    };
    // In the refusing case, the points at x 300 and 250 lie over the player and are turned down,
    // while 150 and 100 lie over the still and are accepted. The refusal at the enter must not
    // stick to the rest of the drag.
    for (const Case& c : {
             Case{"over the still",
                  {{100, 100}, {110, 104}, {120, 108}},
                  true,
                  true,
                  {true, true, true},
                  1,
                  0},
             Case{"beside the still, the player", {{300, 100}, {310, 100}}, true, true, {true, true}, 0, 1},
             Case{"from the player onto the still",
                  {{300, 100}, {150, 100}, {100, 100}},
                  true,
                  true,
                  {true, true, true},
                  1,
                  0},
             Case{"from a refusing player onto the still",
                  {{300, 100}, {250, 100}, {150, 100}, {100, 100}},
                  true,
                  false,
                  {false, false, true, true},
                  1,
                  0},
             Case{"a hidden still takes nothing", {{100, 100}, {105, 100}}, false, true, {true, true}, 0, 1},
         }) {
        SCOPED_TRACE(c.what);
        still.setVisible(c.stillShown);
        player.takesDrops = c.playerTakes;
        still.drops = 0;
        player.drops = 0;
        const TestSupport::DragAnswers answers = TestSupport::deliverDrag(player, data, c.path);
        EXPECT_EQ(answers.moves, c.moves);
        // True for all cases, because each path ends over a view that accepts, even where the drag
        // began over one that refused.
        EXPECT_TRUE(answers.dropTaken);
        EXPECT_EQ(still.drops, c.stillDrops);
        EXPECT_EQ(player.drops, c.playerDrops);
    }
}

TEST_F(PointerFixture, TextCornersAreRoundedAndPicturesKeepTheirShape) {
    auto label = std::make_shared<TextAnnotationLayer>();
    label->frame = QRectF(20, 20, 100, 60);
    label->text = "";
    label->backgroundColor = QColor(Qt::white);
    overlay->addLayer(label);
    QImage wide(200, 100, QImage::Format_ARGB32);
    wide.fill(Qt::blue);
    auto picture = std::make_shared<ImageAnnotationLayer>(wide, "wide.png");
    picture->frame = QRectF(200, 20, 100, 100); // square frame, 2:1 picture
    overlay->addLayer(picture);

    // Starts from a transparent image and draws no window background, so a pixel that no drawing
    // covers keeps alpha 0 and can be told from a painted one.
    const auto shot = [&] {
        QImage image(overlay->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        overlay->render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    };
    // Widget (y-down) pixels: the label's top-left corner is (20, 120).
    EXPECT_EQ(qAlpha(shot().pixel(21, 121)), 255) << "square corners by default";
    label->cornerRadius = 10;
    overlay->update();
    // The corner arc has its centre at (30, 130) and radius 10. Pixel (21, 121) is about 12 away
    // from it and falls outside, while (70, 150) is the middle of the label.
    const QImage rounded = shot();
    EXPECT_EQ(qAlpha(rounded.pixel(21, 121)), 0) << "the corner is cut";
    EXPECT_EQ(qAlpha(rounded.pixel(70, 150)), 255);
    // The picture fills a 100 x 50 band in the middle of its square frame.
    EXPECT_EQ(qAlpha(rounded.pixel(250, 85)), 0) << "above the fitted picture";
    // In widget pixels the square frame runs from y 80 to 180, so the fitted band covers 105 to
    // 155: row 130 is inside it, 85 and 175 are in the empty strips.
    EXPECT_EQ(rounded.pixel(250, 130), QColor(Qt::blue).rgba());
    EXPECT_EQ(qAlpha(rounded.pixel(250, 175)), 0) << "below it";
}
