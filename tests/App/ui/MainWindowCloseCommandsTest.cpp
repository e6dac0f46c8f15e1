#include "Annotations/ui/AnnotationOverlayView.h"
#include "Annotations/ui/MinimalisticToolPicker.h"
#include "App/Commands/WindowCommands.h"
#include "App/Footage/VideoLoading.h"
#include "App/MainWindowCommandTable.h"
#include "App/Selection/WindowSelection.h"
#include "App/Stacks/StackPlayback.h"
#include "Player/ui/CombinedControlBar.h"
#include "Player/ui/VideoPlayerView.h"
#include "WindowTestSupport.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {

using Window = MainWindowController;

const QUrl kVideo = QUrl::fromLocalFile("/videos/match.mp4");

// A window "showing" a video (the close commands need only its URL), with a clip range on the bar.
struct OpenWindow : WiredWindow {
    OpenWindow() {
        window.footage().setCurrentVideoURL(kVideo);
        // Range and time are both non-zero, so the later checks for no range and "00:00 / 00:00"
        // cannot pass by default.
        window.controlPanel()->setPlaybackRange(2.0, 4.0);
        window.controlPanel()->updateTimeDisplay(Platform::MediaTime::fromSeconds(3),
                                                 Platform::MediaTime::fromSeconds(90));
    }
    QString timeText() const { return window.controlPanel()->timeLabel()->text(); }
};

// Each piece of state that the close must clear is filled first: history, selection, input
// context, edited tag and frame cache. Without that, the checks after the command would hold on a
// new window too.
TEST(MainWindowCloseCommands, CloseVideoResetsTheWindowAndItsHistory) {
    OpenWindow open;
    Window& window = open.window;
    open.timeline->rows = {"A"};
    // The rename puts a real step into the history, so there is something for the close to
    // discard.
    open.userStep([&] { open.timeline->onRowRenamed("A", "B"); });
    open.stack->selected = {QUuid::createUuid()};
    window.setVideoInputContext(Window::VideoInputContext::stack);
    window.selection().setEditedTag(VideoTag{});
    window.stackPlayback().cacheAdjacentClipFrame(QUuid::createUuid(), QImage(4, 4, QImage::Format_RGB32));

    window.windowCommands().menuCloseVideo();
    EXPECT_FALSE(window.footage().currentVideoURL());
    EXPECT_EQ(open.timeText(), "00:00 / 00:00");
    EXPECT_FALSE(window.controlPanel()->playbackRangeStart());
    EXPECT_TRUE(open.timeline->closed);
    EXPECT_TRUE(open.stack->selected.isEmpty());
    EXPECT_TRUE(open.stack->emptyState);
    // Closing the video drops the stack model itself, unlike closing the stack, which keeps the
    // model and only empties the pane.
    EXPECT_FALSE(window.stackManager);
    EXPECT_EQ(window.videoInputContext(), Window::VideoInputContext::track);
    EXPECT_FALSE(window.selection().editedTag());
    EXPECT_TRUE(window.stackPlayback().adjacentClipFrameCache().empty());
    // Nothing recorded before the close can be undone any more.
    EXPECT_FALSE(open.undo().canUndo());
    // Redo is checked as well, since a history that was merely undone would still offer its steps
    // there.
    EXPECT_FALSE(open.undo().canRedo());

    // A second close finds no video and changes nothing.
    open.timeline->closed = false;
    // The fake's flag was lowered by hand, so it would rise again if this second call reached the
    // timeline.
    window.windowCommands().menuCloseVideo();
    EXPECT_FALSE(open.timeline->closed);
}

TEST(MainWindowCloseCommands, CloseTrackUndoesWithoutRedo) {
    OpenWindow open;
    open.userStep([&] { open.window.windowCommands().menuCloseTrack(); });
    EXPECT_TRUE(open.timeline->closed);
    EXPECT_EQ(open.timeText(), "00:00 / 00:00");
    EXPECT_FALSE(open.window.controlPanel()->playbackRangeStart());
    // The step is named before it is undone; after the undo there is no redo entry left to ask.
    EXPECT_EQ(open.undo().undoActionName(), "Close Track");

    open.window.keyTargets().globalUndo();
    EXPECT_FALSE(open.timeline->closed);
    EXPECT_FALSE(open.undo().canRedo());
}

TEST(MainWindowCloseCommands, CloseTrackKeepsASelectedClipsTimeAndRange) {
    OpenWindow open;
    // A random id that belongs to no model item is enough: a non-empty selection in the pane is
    // what makes the bar's time and range belong to the stack clip and outlive the track's close.
    open.stack->selected = {QUuid::createUuid()};
    const QString before = open.timeText();
    open.window.windowCommands().menuCloseTrack();
    EXPECT_TRUE(open.timeline->closed);
    EXPECT_EQ(open.timeText(), before);
    EXPECT_EQ(open.window.controlPanel()->playbackRangeStart(), 2.0);
}

TEST(MainWindowCloseCommands, CloseTrackAndStackNeedTheirContent) {
    WiredWindow wired;
    wired.window.windowCommands().menuCloseTrack(); // no video
    EXPECT_FALSE(wired.timeline->closed);
    // The wired window starts with a stack manager, so it has to be removed to reach the no-stack
    // case.
    wired.window.stackManager.reset();
    wired.window.windowCommands().menuCloseStack(); // no stack
    EXPECT_FALSE(wired.stack->emptyState);
    EXPECT_FALSE(wired.undo().canUndo());
}

TEST(MainWindowCloseCommands, CloseStackUndoReloadsTheClips) {
    OpenWindow open;
    open.stack->selected = {QUuid::createUuid()};
    open.window.setVideoInputContext(Window::VideoInputContext::stack);
    open.userStep([&] { open.window.windowCommands().menuCloseStack(); });
    EXPECT_TRUE(open.stack->emptyState);
    EXPECT_TRUE(open.stack->selected.isEmpty());
    EXPECT_EQ(open.window.videoInputContext(), Window::VideoInputContext::track);
    EXPECT_TRUE(open.window.stackManager); // the model stays

    open.window.keyTargets().globalUndo();
    EXPECT_FALSE(open.stack->emptyState);
    // The undo must reload the pane exactly once; the model was kept, so the clips are still there
    // to load.
    EXPECT_EQ(open.stack->reloads, 1);
    EXPECT_FALSE(open.undo().canRedo());
}

TEST(MainWindowCloseCommands, DeclinedTemplateCloseStillLeavesItsUndo) {
    OpenWindow open;
    TagWindowTemplate shown;
    shown.name = "Match";
    open.tagWindow->state.setSelectedTemplate(shown);
    open.tagWindow->state.setCurrentMode(TagWindowMode::build);
    // Makes the fake pane refuse to close, as when the user declines. The template stays, yet the
    // step named "Close Template" is recorded.
    open.tagWindow->acceptsClose = false;
    open.userStep([&] { open.window.windowCommands().menuCloseTemplate(); });
    EXPECT_TRUE(open.tagWindow->state.selectedTemplate());
    EXPECT_EQ(open.undo().undoActionName(), "Close Template");

    // Accepted: undo brings the template back in the mode it had.
    open.tagWindow->acceptsClose = true;
    // The mode is changed from build to tag between the two closes, so finding tag after the undo
    // shows that the second close recorded the mode of its own moment, not that of the declined
    // one.
    open.tagWindow->state.setCurrentMode(TagWindowMode::tag);
    open.userStep([&] { open.window.windowCommands().menuCloseTemplate(); });
    EXPECT_FALSE(open.tagWindow->state.selectedTemplate());
    open.window.keyTargets().globalUndo();
    // Must stop the test when no template came back, because the next line dereferences it.
    ASSERT_TRUE(open.tagWindow->state.selectedTemplate());
    EXPECT_EQ(open.tagWindow->state.selectedTemplate()->name, "Match");
    EXPECT_EQ(open.tagWindow->state.currentMode(), TagWindowMode::tag);
}

TEST(MainWindowCloseCommands, ExportRunsOnlyWithItems) {
    OpenWindow open;
    std::vector<int> modes;
    // Replaces the real export with a recorder, so the test sees the requested mode and no video
    // is written.
    open.window.windowCommands().stackExportPerformer = [&](int mode) { modes.push_back(mode); };
    open.window.windowCommands().menuExportStackInMode(1);
    EXPECT_TRUE(modes.empty()); // nothing to export
    open.stack->exportItems = 3;
    MainWindowCommandTable& table = open.window.commands();
    // These go through the command table by name and carry no mode; the table's entries supply it,
    // in this order 0 for the single video, 1 for row by row and 2 for individual clips.
    EXPECT_TRUE(table.perform({"menuExportSingleVideo"}));
    EXPECT_TRUE(table.perform({"menuExportRowByRow"}));
    EXPECT_TRUE(table.perform({"menuExportIndividualClips"}));
    EXPECT_EQ(modes, (std::vector<int>{0, 1, 2}));
}

TEST(MainWindowCloseCommands, ChoosingTheActiveToolSwitchesDrawingOff) {
    WiredWindow wired;
    AnnotationOverlayView* overlay = wired.window.videoPlayerView()->annotationOverlay();
    MinimalisticToolPicker* picker = wired.window.controlPanel()->toolPicker();
    // Index 2 is the arrow. Choosing it a second time turns drawing off, and a third time turns it
    // on again, with the overlay and the picker both following.
    wired.window.windowCommands().menuSelectTool(2);
    EXPECT_EQ(overlay->currentTool(), DrawingTool::arrow);
    EXPECT_EQ(picker->selectedTool(), DrawingTool::arrow);
    wired.window.windowCommands().menuSelectTool(2);
    EXPECT_EQ(overlay->currentTool(), DrawingTool::off);
    EXPECT_NE(picker->selectedTool(), DrawingTool::arrow);
    wired.window.windowCommands().menuSelectTool(2);
    EXPECT_EQ(overlay->currentTool(), DrawingTool::arrow);
    // The indexes just outside the range must leave the active tool alone, neither switching it
    // off nor choosing another.
    for (int outside : {-1, 6}) {
        wired.window.windowCommands().menuSelectTool(outside);
        EXPECT_EQ(overlay->currentTool(), DrawingTool::arrow);
    }
}

TEST(MainWindowCloseCommands, ToolPickerSegmentsMapToTools) {
    WiredWindow wired;
    AnnotationOverlayView* overlay = wired.window.videoPlayerView()->annotationOverlay();
    // The position in this array is the segment number, so segment 0 is freehand and segment 4 is
    // highlight.
    const DrawingTool expected[] = {DrawingTool::freehand, DrawingTool::line, DrawingTool::arrow,
                                    DrawingTool::circle, DrawingTool::highlight};
    for (int segment = 0; segment < 5; ++segment) {
        wired.window.windowCommands().toolPickerChanged(segment);
        EXPECT_EQ(overlay->currentTool(), expected[segment]) << segment;
    }
    // One past the last segment changes nothing, so the tool set by the loop's final pass,
    // highlight, stays.
    wired.window.windowCommands().toolPickerChanged(5);
    EXPECT_EQ(overlay->currentTool(), DrawingTool::highlight);
}

TEST(MainWindowCloseCommands, DuplicateGoesToTheEditingController) {
    WiredWindow wired;
    wired.window.windowCommands().menuDuplicateTag();
    // The command does no work in the window itself: it arrives at the timeline as the same
    // "ctrl+d" that the keyboard shortcut would send.
    EXPECT_EQ(wired.timeline->shortcuts, QStringList{"ctrl+d"});
}

} // namespace
