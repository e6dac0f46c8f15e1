/*
 * Runs the real stack pane inside a main window with a fake timeline, driving it with Qt drag,
 * drop and mouse events and with the window's own commands. RealStackPaneWindow stores the stack
 * "Main" in the document and installs it; from then on edits pass through the pane's
 * StackController or the window into the shared StackManager, and tests read the result from the
 * live stack, the widgets and the undo manager. Grouping by event is switched off, so a test that
 * wants one undo step opens and closes the group itself. Event processing matters too: widgets
 * need their layout before points in them can be used.
 */
#include "Annotations/ui/AnnotationOverlayView.h"
#include "App/Selection/WindowSelection.h"
#include "App/StackControllerPane.h"
#include "Controls/ui/EditBarButton.h"
#include "Controls/ui/StopFrameImageOverlay.h"
#include "Player/ui/CombinedControlBar.h"
#include "Player/ui/VideoPlayerView.h"
#include "PlayerTestSupport.h"
#include "ProjectWindowTestSupport.h"
#include "Stack/FrameCaptureUtility.h"
#include "Stack/ui/StackClipView.h"
#include "Stack/ui/StackContainerView.h"
#include "Stack/ui/StackController.h"
#include "Stack/ui/StackEditBarView.h"
#include "Stack/ui/StackRowView.h"
#include "StackTestWindow.h"
#include "Track/TrackStackTransfer.h"
#include "support/AnnotationFixtures.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A project window whose stack quadrant is the real stack pane (the other panes are stand-ins),
// shown offscreen with the stack "Main": row "Shot" with two clips and row "Pass" with one.
struct RealStackPaneWindow {
    // The order matters: the makers, row store, stack manager and document provider are in place
    // before loadView, and the raw pane pointers stay null until their maker has run, so timeline
    // is first used well after that.
    RealStackPaneWindow() {
        // The window owns the pane it is given; timeline only borrows it, and must not be used
        // once the window is gone.
        window.paneMakers.timeline = [this](MainWindowController& owner) {
            auto pane = std::make_unique<FakeTimelinePane>(owner.tagManager.get());
            timeline = pane.get();
            return pane;
        };
        window.paneMakers.stack = [this](MainWindowController& owner) {
            std::unique_ptr<StackPane> pane = StackControllerPane::make(owner);
            // The cast is unchecked and relies on StackControllerPane::make returning a
            // StackControllerPane.
            stack = static_cast<StackControllerPane*>(pane.get());
            return pane;
        };
        window.paneMakers.tagWindow = nullptr;
        window.trackRowStore = &rows;
        window.stackManager = std::make_shared<StackManager>(Stack::make());
        window.documentProvider = [this] { return document.get(); };
        window.setFootageDialogs(dialogs);
        window.loadView();
        // Groups are opened and closed by hand in the tests, so what belongs to one undo step does
        // not depend on when the event loop runs.
        window.globalUndoManager()->setGroupsByEvent(false);
        window.stackLifecycle().setupStackController();
        timeline->selection.loadVideo(video);

        // The document stores encoded bytes, so adding the second clip to "Shot" takes a decode, a
        // change and a new encode. Both the bytes and the current name must be set before the
        // install, which reads them.
        document->stacksData["Main"] = StackTests::stackWithRows({"Shot", "Pass"}, 1, video).encode();
        Stack main = Stack::decode(document->stacksData["Main"]);
        main.rows[0].items.push_back(StackTests::clip(video, 20, 24));
        document->stacksData["Main"] = main.encode();
        document->currentStackName = "Main";
        window.installActiveStackManager(*document);

        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(window.view());
        host.resize(1600, 1000);
        host.show();
        // Lets the layout and show events run, so that rows and buttons have real positions for
        // the drags and clicks.
        QApplication::processEvents();
    }

    VideoTag addTag(const QString& title, double start, double duration) {
        VideoTag made = ProjectWindowTests::tag(video, start, title, QUuid::createUuid());
        made.duration = duration;
        // setTags takes the whole list, so the tags already there are copied and the new one is
        // added at the end. The returned copy carries the id that tests later look for as a clip's
        // sourceTagId.
        std::vector<VideoTag> tags = window.tagManager->tags();
        tags.push_back(made);
        window.tagManager->setTags(tags);
        return made;
    }

    // Fetched anew on each call, because an install can replace the manager and its stack.
    const Stack& shown() const { return window.stackManager->stack(); }
    StackContainerView& container() const { return *stack->stackContainerView(); }
    // A point of the container over the middle of a row, left of its first clip.
    QPointF overRow(size_t row) const {
        const StackRowView* view = container().rowView(shown().rows.at(row).id);
        // Two pixels from the row's left edge, so the drop slot under the point is index 0. A row
        // index out of range throws in at().
        return view->mapTo(&container(), QPointF(2, 12));
    }

    QWidget host; // holds the window's view; goes last, after the controller (as in a project window)
    TrackRowStore rows;
    std::unique_ptr<ProjectDocument> document = std::make_unique<ProjectDocument>();
    std::shared_ptr<FakeFootageDialogs> dialogs = std::make_shared<FakeFootageDialogs>();
    // Declared after rows and document and so destroyed before them: it holds a pointer to rows,
    // and its provider reads document.
    MainWindowController window;
    FakeTimelinePane* timeline = nullptr;
    StackControllerPane* stack = nullptr;
    QUrl video = ProjectWindowTests::video(QStringLiteral("match.mov"));
};

} // namespace

TEST(MainWindowRealStackPane, TimelineTagsDroppedOnARowAreOneUndoStep) {
    RealStackPaneWindow w;
    ASSERT_TRUE(w.stack->controller());
    // The later tag is made first and also comes first in the drag payload. The clips must still
    // land by start time, 30 before 40, so payload order cannot pass for time order.
    const VideoTag late = w.addTag("Pass", 40, 2);
    const VideoTag early = w.addTag("Pass", 30, 4);
    const std::vector<QUuid> passBefore{w.shown().rows[1].items[0].id};
    QMimeData data;
    data.setData(
        TrackStackTransfer::pasteboardType(),
        TrackStackTransfer::encode(TrackStackTransfer::DragPayload{{late.id, early.id}, {"Shot", "Pass"}}));

    const QPointF over = w.overRow(1);
    QDragEnterEvent enter(over.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers synchronously, so the accepted flag and the drop target can be read right
    // after each event.
    QCoreApplication::sendEvent(&w.container(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(over.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w.container(), &move);
    ASSERT_TRUE(move.isAccepted());
    EXPECT_TRUE(w.stack->isExternalTrackDragActive());
    ASSERT_TRUE(w.stack->currentExternalDropTarget());
    EXPECT_EQ(w.stack->currentExternalDropTarget()->rowId, w.shown().rows[1].id);
    EXPECT_EQ(w.stack->currentExternalDropTarget()->index, 0);

    // Both clips are inserted inside this one group, which is why the single undo below has to
    // remove them together.
    w.window.globalUndoManager()->beginUndoGrouping();
    QDropEvent drop(over, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w.container(), &drop);
    w.window.globalUndoManager()->endUndoGrouping();
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_FALSE(w.stack->isExternalTrackDragActive()) << "the drop ends the drag";

    const std::vector<StackItem>& pass = w.shown().rows[1].items;
    ASSERT_EQ(pass.size(), 3u);
    // Slot 0 lies before the clip already in "Pass", so the row reads early, late, old clip.
    EXPECT_EQ(pass[0].content.asClip()->sourceTagId, early.id) << "at the slot, in time order";
    EXPECT_EQ(pass[1].content.asClip()->sourceTagId, late.id);
    EXPECT_EQ(pass[2].id, passBefore[0]);
    EXPECT_GT(w.stack->virtualTimelineDuration(), 0);
    EXPECT_EQ(w.window.globalUndoManager()->undoActionName(), "Drag to Stack");

    w.window.globalUndoManager()->undo();
    std::vector<QUuid> passAfterUndo;
    // Read again from the manager, because the reference taken before the undo need not survive
    // the change to the row.
    for (const StackItem& item : w.shown().rows[1].items)
        passAfterUndo.push_back(item.id);
    EXPECT_EQ(passAfterUndo, passBefore) << "both clips go in one step";
    EXPECT_EQ(w.shown().rows[0].items.size(), 2u);
}

TEST(MainWindowRealStackPane, AddToStackFilesTheTagThroughTheEditor) {
    RealStackPaneWindow w;
    const VideoTag shot = w.addTag("Shot", 50, 3);
    // The command takes its tag from the window's selection. The tag's title matches row 0,
    // "Shot", where the new clip goes after the two already there.
    w.window.selection().setEditedTag(shot);
    w.window.globalUndoManager()->beginUndoGrouping();
    w.window.keyTargets().addSelectedTagToStack();
    w.window.globalUndoManager()->endUndoGrouping();
    ASSERT_EQ(w.shown().rows[0].items.size(), 3u);
    EXPECT_EQ(w.shown().rows[0].items.back().content.asClip()->sourceTagId, shot.id);
    EXPECT_EQ(w.window.globalUndoManager()->undoActionName(), "Add to Stack");
}

TEST(MainWindowRealStackPane, TheEditBarsCloseButtonClosesTheStack) {
    RealStackPaneWindow w;
    StackEditBarView* bar = w.container().editBar();
    ASSERT_TRUE(bar);
    ASSERT_TRUE(bar->closeButton());
    // Checked before the click, so the empty state seen afterwards can only come from the close
    // button.
    ASSERT_FALSE(w.stack->isShowingEmptyState());
    QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(w.stack->isShowingEmptyState());
    EXPECT_TRUE(bar->isHidden());
}

TEST(MainWindowRealStackPane, SendToStackReachesTheClipMenuAndTheEditBar) {
    RealStackPaneWindow w;
    // A second stored stack gives the menu somewhere to send to; "Main", the stack shown, does not
    // count as a target.
    w.document->stacksData["Other"] = Stack::make(w.video).encode();
    const QUuid clipId = w.shown().rows[0].items[0].id;
    StackController& editor = *w.stack->controller();

    std::unique_ptr<QMenu> menu = editor.makeClipContextMenu(clipId, editor.clipView(clipId));
    ASSERT_TRUE(menu);
    QAction* send = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == "Send to Stack")
            send = action;
    }
    ASSERT_TRUE(send);
    EXPECT_TRUE(send->isEnabled());
    ASSERT_TRUE(send->menu());
    EXPECT_EQ(send->menu()->actions().size(), 2) << "the project's heading and its other stack";

    w.document->stacksData.erase("Other");
    // Assigning the new menu deletes the first one along with the actions it owns, so send must
    // not be used from here on; the loop looks the action up again.
    menu = editor.makeClipContextMenu(clipId, editor.clipView(clipId));
    for (QAction* action : menu->actions()) {
        if (action->text() == "Send to Stack") {
            EXPECT_FALSE(action->isEnabled()) << "no other stack: shown disabled";
            EXPECT_FALSE(action->menu());
        }
    }

    // The progress stands in the export button's place while it is shown.
    StackEditBarView* bar = w.container().editBar();
    // An update on its own does not bring up the progress view; it appears with
    // showExportProgress.
    w.stack->updateExportProgress(0.5);
    EXPECT_FALSE(bar->exportProgressView());
    w.stack->showExportProgress();
    ASSERT_TRUE(bar->exportProgressView());
    EXPECT_TRUE(bar->exportButton()->isHidden());
    w.stack->hideExportProgress();
    EXPECT_FALSE(bar->exportProgressView());
}

// A click on the stack's empty area takes the stop frame on screen away as a whole: its still and its
// drawings leave the player (the drawings stay stored in the item), and the time display leaves the
// stop frame's span for the video's own time at once, though the paused player reports none.
TEST(MainWindowRealStackPane, AClickOnTheEmptyAreaTakesTheWholeStopFrameAway) {
    RealStackPaneWindow w;
    // The movie's length of 6 seconds is the total the time display must return to at the end.
    const QUrl movie = PlayerTests::silentMovie(6);
    VideoPlayerView* player = w.window.videoPlayerView();
    player->loadVideo(movie);
    ASSERT_TRUE(PlayerTests::waitUntilReady(*player));
    QImage picture(64, 36, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QString filename = FrameCaptureUtility::frameFilename(QUuid::createUuid());
    // The picture has to be on disk under this name before the stop frame that refers to it is
    // shown.
    ASSERT_TRUE(FrameCaptureUtility::saveImageAnnotation(picture, filename, movie));
    const StackItem still =
        StackItem::make(StackItemContent::stopFrame(StackStopFrame{movie, 2, 3, filename}));
    w.window.stackManager->appendStandaloneStopFrame(still, "Frames");
    // The pane needs a turn of the event loop to take in the new item before its clip view is
    // looked up and clicked.
    QApplication::processEvents();
    StackController& editor = *w.stack->controller();
    ASSERT_NE(editor.clipView(still.id), nullptr);
    // Taken before the click, so the wait below can tell the synchronization the click causes from
    // earlier ones.
    const int synchronizations = w.timeline->synchronizations;
    QTest::mouseClick(editor.clipView(still.id), Qt::LeftButton, {}, QPoint(6, 10));

    const QLabel* time = w.window.controlPanel()->timeLabel();
    AnnotationOverlayView* drawings = player->annotationOverlay();
    ASSERT_FALSE(player->stopFrameOverlay()->isHidden());
    ASSERT_TRUE(drawings->stopFrameMode());
    EXPECT_EQ(time->text(), "00:00 / 00:03");
    // The still's seek has landed (the timeline follows it).
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.timeline->synchronizations > synchronizations; }, 10000));
    const auto stroke = TestSupport::freehandStroke();
    w.window.globalUndoManager()->beginUndoGrouping();
    // The overlay is in stop frame mode, so the stroke is filed under the still's id. The test
    // keeps its own pointer to the stroke to watch its hidden flag change.
    drawings->insertAnnotationLayer(stroke);
    w.window.globalUndoManager()->endUndoGrouping();
    ASSERT_EQ(drawings->annotationLayers(still.id).size(), 1u);
    ASSERT_FALSE(stroke->hidden);

    // Below the rows, where the user clicks on nothing.
    const QPoint below =
        w.container().mapTo(&w.host, QPoint(w.container().width() / 2, w.container().height() - 6));
    // The click goes to the host's native window, not to a chosen widget, so Qt itself finds what
    // lies under the point. That is why the point is mapped to host coordinates.
    QTest::mouseClick(w.host.windowHandle(), Qt::LeftButton, {}, below);
    ASSERT_TRUE(editor.selectedItemIds.isEmpty());
    EXPECT_TRUE(player->stopFrameOverlay()->isHidden());
    EXPECT_TRUE(player->stopFrameOverlay()->image().isNull());
    EXPECT_FALSE(drawings->stopFrameMode());
    EXPECT_TRUE(stroke->hidden);
    // Clearing the screen must not touch the data: the stroke is hidden in the player, yet the
    // item still has its one annotation.
    EXPECT_EQ(w.window.stackManager->item(still.id)->annotations.size(), 1u);
    // The stop frame was taken at second 2 of the 6 second movie, so leaving it gives 00:02 /
    // 00:06 in place of the frame's own 00:03 span.
    EXPECT_EQ(time->text(), "00:02 / 00:06") << "the stop frame's span stays on the display";
}
