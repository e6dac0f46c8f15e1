/*
 * Runs a real window controller and checks how its annotation overlay, stack manager, undo manager
 * and key handling work together. Drawings made on the overlay are stored in a stack item chosen
 * by stop frame id, and undo has to reach that same item even when another is on screen. The other
 * tests ask keyTargets() who gets a key: an open text edit, the selected drawing, the drawing
 * tools or the next handler. Each test loads the view before it reaches for the overlay.
 */
#include "Annotations/ui/AnnotationOverlayView.h"
#include "App/MainWindowController.h"
#include "App/Presentation/WindowPresentation.h"
#include "Platform/UndoManager.h"
#include "Player/ui/VideoPlayerView.h"
#include "Stack/StackManager.h"
#include "support/AnnotationFixtures.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// An item that is not in the stack also counts as 0, so a 0 means "no drawings" only once the item
// is known to exist; the test asserts that for both stop frames before drawing.
size_t drawingsOf(const StackManager& stack, const QUuid& itemId) {
    const std::optional<StackItem> item = stack.item(itemId);
    return item ? item->annotations.size() : 0;
}

} // namespace

TEST(MainWindowStopFrameAnnotations, EditsAreStoredInTheStopFrameTheyBelongTo) {
    // The test shares the manager with the window, so it reads the stored drawings directly and
    // not through the overlay.
    auto stack = std::make_shared<StackManager>(Stack::make());
    const StackItem first = StackItem::make(
        StackItemContent::stopFrame({QUrl::fromLocalFile("/videos/game.mp4"), 1, 2, "first.png"}));
    const StackItem second = StackItem::make(
        StackItemContent::stopFrame({QUrl::fromLocalFile("/videos/game.mp4"), 3, 2, "second.png"}));
    stack->appendStandaloneStopFrame(first, "Frames");
    stack->appendStandaloneStopFrame(second, "Frames");
    ASSERT_TRUE(stack->item(first.id) && stack->item(second.id));
    MainWindowController window;
    window.stackManager = stack;
    window.loadView();
    AnnotationOverlayView* overlay = window.videoPlayerView()->annotationOverlay();
    overlay->resize(400, 200);
    Platform::UndoManager& undo = *window.globalUndoManager();
    // With grouping by event off, the begin and end calls around the stroke decide what one undo
    // step is. They must stay paired, and the whole stroke from press to release belongs between
    // them.
    undo.setGroupsByEvent(false);

    overlay->currentStopFrameId = first.id;
    overlay->setStopFrameMode(true);
    overlay->setCurrentTool(DrawingTool::freehand);
    undo.beginUndoGrouping();
    QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(20, 20));
    // Ten moves from x = 30 to 120. At the last one y is 20 + 120 / 3 = 60, the point where the
    // button is then released, so the stroke ends without a jump.
    for (int x = 30; x <= 120; x += 10) {
        QTest::mouseMove(overlay, QPoint(x, 20 + x / 3));
    }
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(120, 60));
    undo.endUndoGrouping();
    EXPECT_EQ(drawingsOf(*stack, first.id), 1u) << "a drawing on the stop frame on screen is stored at once";

    // The user moves on to the other stop frame, then undoes the drawing made on the first.
    overlay->currentStopFrameId = second.id;
    // Only the overlay changes over to the second stop frame; the undo step still belongs to the
    // first, which is what the counts below tell apart.
    overlay->setStopFrameMode(true);
    undo.undo();
    EXPECT_EQ(drawingsOf(*stack, first.id), 0u) << "the undo is stored in the stop frame it changed";
    EXPECT_EQ(drawingsOf(*stack, second.id), 0u);
    undo.redo();
    EXPECT_EQ(drawingsOf(*stack, first.id), 1u);
    EXPECT_EQ(drawingsOf(*stack, second.id), 0u) << "never in the one on screen";

    // While presenting nothing is written.
    window.presentation().stateForTesting().active = true;
    // Outside a presentation the same undo took the stored count from 1 to 0; here the count must
    // stay at 1.
    undo.undo();
    EXPECT_EQ(drawingsOf(*stack, first.id), 1u);
}

TEST(MainWindowStopFrameAnnotations, TheKeyboardStaysWithAnOpenDrawingTextEdit) {
    // Declared before the window so that it is destroyed after it: the window's view becomes a
    // child of this widget, and a QWidget deletes its children when it goes.
    QWidget host;
    MainWindowController window;
    window.loadView();
    window.view()->setParent(&host);
    host.resize(800, 600);
    window.view()->resize(800, 600);
    host.show();
    host.activateWindow();
    // Keyboard focus needs an active window, so the test stops here if the host never becomes
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    AnnotationOverlayView* overlay = window.videoPlayerView()->annotationOverlay();
    ASSERT_TRUE(overlay->contentFocusProvider);
    EXPECT_EQ(overlay->contentFocusProvider(), window.view()) << "an ended edit gives the keyboard back here";

    EXPECT_FALSE(window.keyTargets().keepKeyForDrawingTextEditor());
    auto label = std::make_shared<TextAnnotationLayer>();
    label->frame = QRectF(20, 20, 120, 40);
    label->text = "Label";
    overlay->insertAnnotationLayer(label);
    overlay->beginTextEdit(label, false);
    ASSERT_NE(overlay->inlineEditTextView(), nullptr);
    // The answer follows the edit: false before it begins, true while the inline editor is open,
    // false again once the text is committed.
    EXPECT_TRUE(window.keyTargets().keepKeyForDrawingTextEditor())
        << "the window's shortcuts leave the key alone";
    overlay->commitTextEdit();
    EXPECT_FALSE(window.keyTargets().keepKeyForDrawingTextEditor());
}

TEST(MainWindowStopFrameAnnotations, DeleteTakesTheSelectedDrawingOnly) {
    MainWindowController window;
    window.loadView();
    AnnotationOverlayView* overlay = window.videoPlayerView()->annotationOverlay();
    const auto kept = TestSupport::freehandStroke();
    const auto selected = TestSupport::freehandStroke();
    overlay->insertAnnotationLayer(kept);
    overlay->insertAnnotationLayer(selected);
    // The result says whether the key was used up: false passes Delete on, true means a drawing
    // was removed.
    EXPECT_FALSE(window.keyTargets().deleteSelectedAnnotation())
        << "nothing selected: Delete goes on down the chain";
    overlay->selectAnnotation(selected);
    EXPECT_TRUE(window.keyTargets().deleteSelectedAnnotation());
    EXPECT_FALSE(overlay->containsLayer(selected));
    EXPECT_TRUE(overlay->containsLayer(kept));

    auto title = std::make_shared<TextAnnotationLayer>();
    // This mark alone makes the difference: the layer is selected just like the stroke before it,
    // but the call returns false and the layer stays.
    title->setValue(AnnotationKeys::isTitleCard, true);
    overlay->insertAnnotationLayer(title);
    overlay->selectAnnotation(title);
    EXPECT_FALSE(window.keyTargets().deleteSelectedAnnotation())
        << "a title card is its stack clip's to delete";
    EXPECT_TRUE(overlay->containsLayer(title));
}

TEST(MainWindowStopFrameAnnotations, DigitKeysChooseDrawingToolsWhileTheUserDraws) {
    MainWindowController window;
    window.loadView();
    AnnotationOverlayView* overlay = window.videoPlayerView()->annotationOverlay();
    EXPECT_FALSE(window.keyTargets().digitKeysChooseDrawingTools())
        << "on the moving video the digits press tag buttons";

    overlay->setStopFrameMode(true);
    EXPECT_TRUE(window.keyTargets().digitKeysChooseDrawingTools())
        << "a stop frame on screen is being drawn on";
    // Index 0 is the freehand tool. Choosing it while it is already active turns drawing off, as
    // the second call below shows.
    window.keyTargets().selectDrawingTool(0);
    EXPECT_EQ(overlay->currentTool(), DrawingTool::freehand);
    EXPECT_TRUE(overlay->stopFrameMode()) << "choosing a tool leaves the stop frame on screen";

    // Leaving stop frame mode takes away one of the two reasons for the digits to choose tools;
    // the freehand tool is still active and is now the only one.
    overlay->setStopFrameMode(false);
    EXPECT_TRUE(window.keyTargets().digitKeysChooseDrawingTools()) << "an active tool keeps the digits";
    window.keyTargets().selectDrawingTool(0);
    EXPECT_EQ(overlay->currentTool(), DrawingTool::off) << "the active tool's key switches drawing off";
    EXPECT_FALSE(window.keyTargets().digitKeysChooseDrawingTools());
}
