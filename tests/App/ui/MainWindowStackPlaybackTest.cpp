/*
 * Checks what selecting clips and stop frames of a stack does to the player, the playback range,
 * the sound and the overlays. Clip times are relative to their own video, while the player holds
 * one composition of several videos, so a position is shifted by the length of the sources before
 * it. The tests call the stackPlayback() handlers directly and read the result from the control
 * panel and the player. Consecutive stop frames form a run that remembers the mute state from
 * before it; selecting a clip or clearing the selection ends the run.
 */
#include "Annotations/ui/AnnotationOverlayView.h"
#include "App/Selection/WindowSelection.h"
#include "App/Stacks/StackPlayback.h"
#include "App/WindowTimeline.h"
#include "Controls/ui/StopFrameImageOverlay.h"
#include "Platform/Media/Composition.h"
#include "Platform/Media/Player.h"
#include "Player/ui/CombinedControlBar.h"
#include "Player/ui/VideoPlayerView.h"
#include "Stack/FrameCaptureUtility.h"
#include "StackTestWindow.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using Platform::MediaTime;
using StackTests::clip;

namespace {

// A project of three videos (10 s, 20 s and 30 s) whose composition the player holds.
struct PlaybackWindow : StackTestWindow {
    PlaybackWindow() {
        Platform::Media::Composition composition;
        // The source group and the composition are filled in the same order with the same lengths,
        // because offsets looked up in the one are used to seek in the other. Here a starts at 0,
        // b at 10 and c at 30 seconds.
        for (const auto& [name, seconds] : {std::pair{"a.mov", 10.0}, {"b.mov", 20.0}, {"c.mov", 30.0}}) {
            const QUrl url = ProjectWindowTests::video(name);
            document->sourceGroup.append(ProjectWindowTests::key(url), seconds);
            composition.appendSegment(url, {MediaTime::fromSeconds(0), MediaTime::fromSeconds(seconds)});
        }
        // Replaced before loadVideo, so that an alert raised while loading is swallowed and not
        // presented during the test.
        player()->alertPresenter = [](const QString&, const QString&) {};
        player()->loadVideo(ProjectWindowTests::video("a.mov"), composition);
    }
    VideoPlayerView* player() const { return window.videoPlayerView(); }
    // Works on a copy of the shown stack and shows the result again as "Main", so clips from
    // earlier calls stay in place. A stack without rows gets one first, because the clip goes into
    // rows[0]. The returned id is the one the handlers and the pane's selection use.
    QUuid addClip(const QUrl& video, double start, double end) {
        Stack stack = window.stackManager->stack();
        if (stack.rows.empty())
            stack.rows.push_back(StackRow::make("Row"));
        const StackItem item = clip(video, start, end);
        stack.rows[0].items.push_back(item);
        showStack("Main", stack);
        return item.id;
    }
    // Both ends are optional and empty while no range is set, so a single comparison can also
    // check that a range was never made.
    std::pair<std::optional<double>, std::optional<double>> range() const {
        return {window.controlPanel()->playbackRangeStart(), window.controlPanel()->playbackRangeEnd()};
    }
};

TEST(StackPlayback, ClipsPlayAtTheirPlaceOnTheProjectsTimeline) {
    PlaybackWindow w;
    const QUuid item = w.addClip(ProjectWindowTests::video("c.mov"), 4, 9);
    // The last argument is where to seek, in the clip's own video. c starts at 10 + 20 = 30, so
    // the clip from 4 to 9 becomes the range 34 to 39 and the seek to 4 lands on 34.
    w.window.stackPlayback().handleStackClipSelected(item, 4, 9, 4);
    EXPECT_EQ(w.range(), std::make_pair(std::optional<double>(34), std::optional<double>(39)));
    EXPECT_DOUBLE_EQ(w.player()->playerState.currentTime.seconds(), 34);
    EXPECT_TRUE(w.player()->isCompositionLoaded()) << "a source of the composition loads nothing";
    EXPECT_EQ(w.window.videoInputContext(), VideoInputContext::stack);
    EXPECT_EQ(w.timeline->playheadTime, MediaTime::fromSeconds(34, 600));

    w.window.stackPlayback().handleStackClipSelected(item, 4, 9, 7.5);
    EXPECT_DOUBLE_EQ(w.player()->playerState.currentTime.seconds(), 37.5) << "a seek request inside the clip";
}

TEST(StackPlayback, AClipOfAnotherVideoPlaysItsOwnFile) {
    // Declared before the window and so destroyed after it, which keeps the file on disk for as
    // long as the window may use it.
    TestSupport::TempDir dir;
    // The file has to exist, since a clip whose file is missing is not loaded. Its content does
    // not matter, because only the chosen URL and the range are checked.
    const QUrl ownFile = QUrl::fromLocalFile(dir.write("elsewhere.mov", "not really a movie"));
    PlaybackWindow w;
    const QUuid item = w.addClip(ownFile, 4, 9);
    w.window.stackPlayback().handleStackClipSelected(item, 4, 9, 4);
    EXPECT_FALSE(w.player()->isCompositionLoaded()) << "never the composition at offset 0";
    EXPECT_EQ(w.player()->currentVideoURL(), ownFile);
    // Outside the composition there is no offset to add, so the range stays in the file's own
    // time.
    EXPECT_EQ(w.range(), std::make_pair(std::optional<double>(4), std::optional<double>(9)));
}

TEST(StackPlayback, AClipWhoseFileIsMissingChangesOnlyTheSelectionContext) {
    PlaybackWindow w;
    const QUuid item = w.addClip(ProjectWindowTests::video("gone.mov"), 4, 9);
    w.window.stackPlayback().handleStackClipSelected(item, 4, 9, 4);
    EXPECT_TRUE(w.player()->isCompositionLoaded());
    EXPECT_EQ(w.range(), std::make_pair(std::optional<double>(), std::optional<double>()));
    // The input context moves to the stack even though nothing could be played, so it must not
    // depend on the file being found.
    EXPECT_EQ(w.window.videoInputContext(), VideoInputContext::stack);
}

TEST(StackPlayback, StopFramesShowTheirSpanAndMuteOncePerRun) {
    PlaybackWindow w;
    const QUrl video = ProjectWindowTests::video("b.mov");
    QImage still(16, 9, QImage::Format_RGB32);
    still.fill(Qt::darkGreen);
    // Saves the same picture under a new id each time, which gives two distinct stop frames for
    // one run.
    auto stopFrame = [&] {
        const QUuid id = QUuid::createUuid();
        return std::make_pair(id, *FrameCaptureUtility::saveFrameImage(still, id, video));
    };
    const auto first = stopFrame();
    const auto second = stopFrame();
    // Starts from a known state with sound, so that a remembered false can be told apart from a
    // mute left by the run itself.
    w.player()->setMuted(false);

    w.window.stackPlayback().setStopFrameSeekToEnd(true);
    // The last two arguments are the position in the video and the length shown. b starts at 10,
    // so 12 becomes 22, and 3 seconds later the span ends at 25.
    w.window.stackPlayback().handleStopFrameSelected(first.first, first.second, video, 12, 3);
    EXPECT_EQ(w.range(), std::make_pair(std::optional<double>(22), std::optional<double>(25)));
    EXPECT_DOUBLE_EQ(w.player()->playerState.currentTime.seconds(), 25) << "entered at its end";
    // The request to enter at the end holds for one stop frame only. Left set, it would send the
    // next one to its end as well.
    EXPECT_FALSE(w.window.stackPlayback().stopFrameSeekToEnd());
    EXPECT_TRUE(w.player()->stopFrameOverlay()->isVisibleTo(w.player()));
    const QObjectList& layers = w.player()->children(); // later children are drawn on top
    EXPECT_LT(layers.indexOf(w.player()->stopFrameOverlay()), layers.indexOf(w.player()->annotationOverlay()))
        << "the stop frame's drawings stay over its still and take the pointer";
    EXPECT_EQ(w.player()->annotationOverlay()->currentStopFrameId, first.first);
    EXPECT_TRUE(w.player()->player()->isMuted());
    // This compares the value inside the optional: a run is active and the sound was on before it.
    // The EXPECT_FALSE checks further down test for an empty optional instead, meaning that no run
    // is active.
    EXPECT_EQ(w.window.stackPlayback().stopFramePreMuteState(), false);

    w.window.stackPlayback().handleStopFrameSelected(second.first, second.second, video, 20, 2);
    // 10 + 20 = 30, the start of the span, because the seek-to-end request was used up by the
    // first stop frame.
    EXPECT_DOUBLE_EQ(w.player()->playerState.currentTime.seconds(), 30);
    EXPECT_EQ(w.window.stackPlayback().stopFramePreMuteState(), false)
        << "the state from before the run, not the run's mute";

    // Dropping the stack's selection takes the stop frame off the screen, its drawings with it.
    w.window.selection().handleStackSelectionCleared();
    EXPECT_FALSE(w.player()->stopFrameOverlay()->isVisibleTo(w.player()));
    EXPECT_FALSE(w.player()->annotationOverlay()->stopFrameMode());
    EXPECT_FALSE(w.player()->annotationOverlay()->currentStopFrameId);
    EXPECT_FALSE(w.player()->player()->isMuted()) << "the sound from before the run";
    EXPECT_FALSE(w.window.stackPlayback().stopFramePreMuteState());
    // Begins a new run, so that the clip selected below has one to end.
    w.window.stackPlayback().handleStopFrameSelected(second.first, second.second, video, 20, 2);

    const QUuid item = w.addClip(video, 4, 9);
    w.window.stackPlayback().handleStackClipSelected(item, 4, 9, 4);
    EXPECT_FALSE(w.window.stackPlayback().stopFramePreMuteState()) << "the clip ended the run";
    EXPECT_FALSE(w.player()->annotationOverlay()->stopFrameMode());
}

// A stop frame plays silent without taking the user's volume: what the user has (and what the volume
// control shows) stays theirs, a mute they choose while looking at it outlives it, and leaving the
// stop frame by any way gives the sound back.
TEST(StackPlayback, AStopFrameSilencesThePlayerNotTheUsersVolume) {
    PlaybackWindow w;
    const QUrl video = ProjectWindowTests::video("b.mov");
    QImage still(16, 9, QImage::Format_RGB32);
    still.fill(Qt::darkGreen);
    const QUuid id = QUuid::createUuid();
    const QString file = *FrameCaptureUtility::saveFrameImage(still, id, video);
    w.player()->setMuted(false);

    w.window.stackPlayback().handleStopFrameSelected(id, file, video, 12, 3);
    // Two mute states are compared here: the inner player's is what is heard, and
    // playerState.isMuted is the user's choice. A stop frame may change only the first.
    EXPECT_TRUE(w.player()->player()->isMuted()) << "a still plays silent";
    EXPECT_FALSE(w.player()->playerState.isMuted) << "the user's mute is not the stop frame's";

    w.player()->setMuted(true); // the user mutes while looking at it
    // Sound was on when the stop frame was entered, but the user has muted since. Restoring the
    // state from entry would undo that choice, so leaving has to follow the user's current one.
    w.window.selection().handleStackSelectionCleared();
    EXPECT_TRUE(w.player()->playerState.isMuted);
    EXPECT_TRUE(w.player()->player()->isMuted()) << "the user's own mute outlives the stop frame";
    w.player()->setMuted(false);
    EXPECT_FALSE(w.player()->player()->isMuted());

    w.window.stackPlayback().handleStopFrameSelected(id, file, video, 12, 3);
    // No selection handler runs here, so the sound has to come back from the overlay being hidden
    // and not only from the usual ways of leaving a stop frame.
    w.player()->stopFrameOverlay()->hide(); // taken off the screen some other way
    EXPECT_FALSE(w.player()->player()->isMuted()) << "the still left: the sound comes back";
    EXPECT_FALSE(w.player()->playerState.isMuted);
}

TEST(StackPlayback, AStopFrameWithoutItsStillChangesNothingOnScreen) {
    PlaybackWindow w;
    w.player()->setMuted(false);
    // No still was saved under this file name. The seek happens all the same, to 10 + 12 = 22,
    // while the overlay, the mute and the remembered state stay untouched.
    w.window.stackPlayback().handleStopFrameSelected(QUuid::createUuid(), "missing.png",
                                                     ProjectWindowTests::video("b.mov"), 12, 3);
    EXPECT_FALSE(w.player()->stopFrameOverlay()->isVisibleTo(w.player()));
    EXPECT_FALSE(w.player()->player()->isMuted());
    EXPECT_FALSE(w.window.stackPlayback().stopFramePreMuteState());
    EXPECT_DOUBLE_EQ(w.player()->playerState.currentTime.seconds(), 22) << "the seek state was reset";
}

TEST(StackPlayback, AutoAdvanceStopsAtTheEndOfTheStack) {
    PlaybackWindow w;
    const QUuid first = w.addClip(ProjectWindowTests::video("a.mov"), 0, 2);
    const QUuid last = w.addClip(ProjectWindowTests::video("a.mov"), 3, 5);
    // The editor's neighbours wrap around: the last clip's next is the first.
    w.stack->order = {last, first};
    // In the stack's row, last is the final clip, but the pane's order names first as its
    // neighbour. Crossing the end must not follow that wrap, or playback would loop back to the
    // start.
    w.stack->selected = {last};
    w.window.controlPanel()->onBoundaryCrossed(true);
    EXPECT_EQ(w.stack->selected, QSet<QUuid>{last});

    // The same wrap backwards: first has nothing before it in the stack, although the pane's order
    // puts last there.
    w.stack->selected = {first};
    w.window.controlPanel()->onBoundaryCrossed(false);
    EXPECT_EQ(w.stack->selected, QSet<QUuid>{first});
    w.stack->order = {first, last};
    w.window.controlPanel()->onBoundaryCrossed(true);
    EXPECT_EQ(w.stack->selected, QSet<QUuid>{last}) << "within the stack it moves on";
}

} // namespace

TEST(StackPlayback, ASourceWhoseNameHasASpaceKeepsItsPlace) {
    StackTestWindow w;
    Platform::Media::Composition composition;
    // The key is made from the URL, where a space may be written in more than one form. The group
    // and the lookup must agree on it for the source to be found.
    for (const auto& [name, seconds] : {std::pair{"first half.mov", 10.0}, {"second half.mov", 20.0}}) {
        const QUrl url = ProjectWindowTests::video(name);
        w.document->sourceGroup.append(ProjectWindowTests::key(url), seconds);
        composition.appendSegment(url, {MediaTime::fromSeconds(0), MediaTime::fromSeconds(seconds)});
    }
    w.window.videoPlayerView()->alertPresenter = [](const QString&, const QString&) {};
    w.window.videoPlayerView()->loadVideo(ProjectWindowTests::video("first half.mov"), composition);
    // The second source starts where the 10 seconds of the first one end.
    EXPECT_DOUBLE_EQ(WindowTimeline::sourceOffset(w.window, ProjectWindowTests::video("second half.mov")),
                     10);
}
