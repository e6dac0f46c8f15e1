/*
 * Checks what the Delete key does to drawings on a real player view, from the key press through
 * KeyboardInputHandler to the overlay and its undo manager. The fake window supplies the answers
 * of the other delete consumers and logs the order in which they are asked. Together the tests fix
 * the place of the drawings in that chain, the single undo step and the case without an undo
 * manager.
 */
#include "Annotations/AnnotationLayer.h"
#include "Annotations/ui/AnnotationOverlayView.h"
#include "FakeInputWindow.h"
#include "Input/ui/KeyboardInputHandler.h"
#include "Platform/UndoManager.h"
#include "Player/ui/VideoPlayerView.h"

#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

using Stroke = ShapeAnnotationLayer;

// A window whose active player is a real player view with a drawing overlay on the window's undo
// manager.
struct DrawingWindow : ::testing::Test {
    // The window must be active before the player gets the focus, and the handler is installed
    // before the first key is sent.
    DrawingWindow() {
        window.resize(640, 480);
        player = new VideoPlayerView(&window);
        player->resize(640, 480);
        player->setFocusPolicy(Qt::StrongFocus);
        // The overlay and the fixture share one undo manager, so the tests can undo and redo what
        // the key press recorded.
        overlay()->annotationUndoManager = undoManager;
        fake.player = player;
        handler = std::make_unique<KeyboardInputHandler>(&fake, &window);
        handler->setupKeyEventMonitoring();
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        player->setFocus();
    }
    AnnotationOverlayView* overlay() const { return player->annotationOverlay(); }
    // A pinned drawing at 3 s and one that is not pinned.
    void draw() {
        // Set before pinning, since the pinned drawing takes this time as its timestamp, 3.0 in
        // expectDrawings.
        overlay()->currentTime = Platform::MediaTime::fromSeconds(3);
        overlay()->registerTransientAnnotation(pinned);
        // Pins the drawing registered just before; the loose one must come afterwards to stay
        // ephemeral.
        overlay()->pinCurrentAnnotation();
        overlay()->registerTransientAnnotation(loose);
        overlay()->ephemeralPointAnnotations.push_back({QPointF(1, 1), QPointF(2, 2)});
    }
    void pressDelete() {
        QTest::keyClick(player, Qt::Key_Backspace);
        QTest::qWait(0); // closes the event's undo group
    }
    // The layers are compared as pointers, so undo has to bring back the same objects and not
    // equal copies. A failed ASSERT leaves only this helper, and the calling test goes on.
    void expectDrawings() {
        ASSERT_EQ(overlay()->persistentAnnotations().size(), 1u);
        EXPECT_EQ(overlay()->persistentAnnotations()[0].layer, pinned);
        EXPECT_EQ(overlay()->persistentAnnotations()[0].timestamp, 3.0);
        EXPECT_EQ(overlay()->ephemeralAnnotations(), std::vector<std::shared_ptr<AnnotationLayer>>{loose});
        EXPECT_EQ(overlay()->ephemeralPointAnnotations.size(), 1u);
    }

    std::shared_ptr<Platform::UndoManager> undoManager = std::make_shared<Platform::UndoManager>();
    std::shared_ptr<AnnotationLayer> pinned = std::make_shared<Stroke>();
    std::shared_ptr<AnnotationLayer> loose = std::make_shared<Stroke>();
    QWidget window;
    VideoPlayerView* player = nullptr;
    FakeInputWindow fake;
    // Declared last and so destroyed first, while the window and the fake it was given still
    // exist.
    std::unique_ptr<KeyboardInputHandler> handler;
};

} // namespace

TEST_F(DrawingWindow, DeleteClearsTheDrawingsAsOneStepThatUndoBringsBack) {
    draw();
    pressDelete();
    EXPECT_FALSE(overlay()->hasAnyAnnotations());
    // Both consumers refused, then the drawings took the key, so nothing later in the chain was
    // asked.
    EXPECT_EQ(fake.log, (QStringList{"deleteSelectedAnnotation", "deleteSelectedStopFrame"}));
    ASSERT_TRUE(undoManager->canUndo());

    undoManager->undo();
    expectDrawings();
    // One undo empties the stack, which proves that pinned, loose and point drawings went in a
    // single step.
    EXPECT_FALSE(undoManager->canUndo());
    ASSERT_TRUE(undoManager->canRedo());

    undoManager->redo();
    EXPECT_FALSE(overlay()->hasAnyAnnotations());
    undoManager->undo();
    expectDrawings();
}

TEST_F(DrawingWindow, DeleteTakesASelectedDrawingFirstAndOtherSelectionsBeforeAnEmptyOverlay) {
    draw();
    // The fake only claims the key and removes nothing, so the overlay must be left as it was.
    fake.state.answers = {"deleteSelectedAnnotation"};
    pressDelete();
    EXPECT_TRUE(overlay()->hasAnyAnnotations()) << "only the selected drawing goes";

    // Drawings go before stack clips; the next Delete reaches the clips.
    fake.state.answers = {"deleteSelectedStackClips"};
    fake.log.clear();
    pressDelete();
    EXPECT_FALSE(overlay()->hasAnyAnnotations());
    EXPECT_EQ(fake.log, (QStringList{"deleteSelectedAnnotation", "deleteSelectedStopFrame"}));
    fake.log.clear();
    pressDelete();
    // Only the last entry counts here: the overlay is empty now, so the chain runs on to the
    // clips.
    EXPECT_EQ(fake.log.last(), "deleteSelectedStackClips");

    // With nothing anywhere the key is still taken by the player, and no empty undo step is made.
    fake.state.answers = {};
    // Drops the step left by the clear above, which would otherwise make canUndo true at the end.
    undoManager->removeAllActions();
    // Handed straight to the handler, because keyClick doesn't report whether the key was taken.
    QKeyEvent deleteKey(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    EXPECT_TRUE(handler->handleKeyEvent(deleteKey));
    QTest::qWait(0);
    EXPECT_FALSE(undoManager->canUndo());
}

TEST_F(DrawingWindow, AClearWithoutUndoManagerStillClears) {
    overlay()->annotationUndoManager.reset();
    draw();
    pressDelete();
    EXPECT_FALSE(overlay()->hasAnyAnnotations());
}
