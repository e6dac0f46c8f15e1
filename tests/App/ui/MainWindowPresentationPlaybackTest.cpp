/*
 * Drives presentation playback in a wired project window and checks where the clock, the player,
 * the still and the drawings stand after each move. The helpers lay clips and stop frames end to
 * end in a sequence, and PresentationWindow writes that sequence into the session state before
 * configuring it. Tests then seek, or set the clock's start back and call the display tick by
 * hand. Elapsed times count from the start of the sequence, clip and capture times from the start
 * of a video. Tests that read the player load a real movie first and wait for clip seeks, which
 * land later.
 */
#include "Annotations/StopFrameAnnotations.h"
#include "Annotations/ui/AnnotationOverlayView.h"
#include "App/Footage/VideoLoading.h"
#include "App/Presentation/PresentationPlayback.h"
#include "App/Presentation/WindowPresentation.h"
#include "App/TimelineCommands/TagNavigation.h"
#include "Controls/ui/StopFrameImageOverlay.h"
#include "Input/ui/TransportCommands.h"
#include "Platform/Media/Composition.h"
#include "Platform/Media/Player.h"
#include "Player/ui/VideoPlayerView.h"
#include "PlayerTestSupport.h"
#include "ProjectWindowTestSupport.h"
#include "Stack/FrameCaptureUtility.h"
#include "support/AnnotationFixtures.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sys/stat.h>

namespace {

using Platform::MediaTime;

QUrl playbackMovie(double seconds) {
    return PlayerTests::silentMovie(seconds);
}

// The span is passed twice, as the trim and as the original tag, so the clip is untrimmed. It runs
// end − start: a clip from 10 to 12 takes 2 s of the presentation.
StackItem playbackClip(const QUrl& video, double start, double end) {
    return StackItem::make(StackItemContent::clip({QUuid::createUuid(), video, start, end, start, end}));
}

// A stop frame whose still is stored in the video's frames folder.
StackItem playbackStopFrame(const QUrl& video, double captureTime, double duration) {
    // The still is saved under this id, so the item has to carry the same one; it replaces the id
    // that StackItem::make gave it.
    const QUuid id = QUuid::createUuid();
    QImage still(32, 18, QImage::Format_RGB32);
    still.fill(Qt::darkCyan);
    // If the still cannot be saved, the file name stays empty and the item is built without a
    // picture; the helper itself reports nothing.
    const QString filename = FrameCaptureUtility::saveFrameImage(still, id, video).value_or(QString());
    StackItem item = StackItem::make(StackItemContent::stopFrame({video, captureTime, duration, filename}));
    item.id = id;
    return item;
}

// Each item starts where the one before ends. A clip from 10 to 12, a 2 s stop frame and a clip
// from 30 to 33 start at 0, 2 and 4, and the sequence is 7 s long.
StackPresentationSequence playbackSequence(const std::vector<StackItem>& items) {
    StackPresentationSequence sequence;
    double start = 0;
    for (const StackItem& item : items) {
        sequence.items.push_back({item, start});
        start += item.content.runningTime();
    }
    return sequence;
}

// A project window with a presentation session set up by hand (paused at `start`), driven by moving
// the clock's anchor instead of waiting.
struct PresentationWindow : ProjectWindow {
    PresentationWindow() {
        // Replaces the view's alerts with nothing, so that a file that fails to load cannot hold a
        // test at a dialog.
        view()->alertPresenter = [](const QString&, const QString&) {};
    }

    VideoPlayerView* view() const { return window.videoPlayerView(); }
    Platform::Media::Player* player() const { return view()->player(); }
    AnnotationOverlayView* drawings() const { return view()->annotationOverlay(); }
    // Needs a loaded movie, since it dereferences the player; tests that work with a bare URL must
    // not call it.
    double playerSeconds() const { return player()->currentTime().seconds(); }

    // Without a composition the movie plays from its own file. The result tells whether the view
    // became ready in time, so callers wrap it in ASSERT_TRUE.
    bool load(const QUrl& movie, std::optional<Platform::Media::Composition> composition = std::nullopt) {
        view()->loadVideo(movie, std::move(composition));
        return PlayerTests::waitUntilReady(*view());
    }

    // Fills in the state before configurePresentation, which works on it. The index is fixed at 0,
    // so `start` must lie in the first item. playbackStartDate is left alone: a test that calls
    // runClock before this arrives at the item playing, otherwise it arrives paused.
    void present(const StackPresentationSequence& sequence, double start = 0) {
        window.presentation().stateForTesting().active = true;
        window.presentation().playback().stateForTesting().sequence = sequence;
        window.presentation().playback().stateForTesting().currentIndex = 0;
        window.presentation().playback().stateForTesting().elapsedWhenPaused = start;
        window.presentation().playback().stateForTesting().playbackAnchorElapsed = start;
        window.presentation().playback().stateForTesting().displayedElapsed = start;
        window.presentation().playback().configurePresentation(start, true);
    }

    // Playing, with the clock `seconds` past its anchor.
    void runClock(double seconds) {
        // The time in the presentation is the anchor plus the time since this date. With the
        // anchor at 2, runClock(1.9) therefore means 3.9 s. Setting the date also makes the
        // session count as playing, but it starts no timer.
        window.presentation().playback().stateForTesting().playbackStartDate =
            std::chrono::steady_clock::now() -
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(seconds));
    }

    // The pending time is cleared when the seek lands. With no seek pending this returns true at
    // once, so it can follow a seek that may have been skipped.
    bool clipSeekSettled() {
        return QTest::qWaitFor([&] { return !window.presentation().playback().state().pendingSeekLocalTime; },
                               10000);
    }
};

} // namespace

// Without a player the wall clock runs every item; the tick moves on at each boundary and stops at
// the end, where the session stays, paused.
TEST(MainWindowPresentationPlayback, TheClockMovesFromItemToItemAndStopsAtTheEnd) {
    PresentationWindow w;
    const QUrl video = ProjectWindowTests::video("match.mov");
    w.present(playbackSequence(
        {playbackClip(video, 10, 12), playbackStopFrame(video, 20, 2), playbackClip(video, 30, 33)}));
    // Resuming creates the display timer. The test calls the tick itself and does not wait for the
    // timer to fire.
    w.window.presentation().playback().resumePresentationPlayback();
    ASSERT_TRUE(w.window.presentation().playback().state().displayTimer);
    EXPECT_EQ(w.window.presentation().playback().state().displayTimer->timerType(), Qt::PreciseTimer);
    EXPECT_TRUE(w.window.presentation().playback().state().displayTimer->isActive());

    // pastAnchor counts from the current anchor, not from the start. 2.05 s from 0 passes the
    // first clip's 2 s, and the anchor becomes exactly 2. From there 1.9 gives 3.9, still in the
    // stop frame, and 2.1 gives 4.1, in the last clip anchored at 4.
    struct Step {
        const char* name;
        double pastAnchor;
        qsizetype index;
        double anchor;
    } steps[] = {
        {"inside the first clip", 1.0, 0, 0},
        {"into the stop frame, anchored at its start", 2.05, 1, 2},
        {"the stop frame runs its display duration", 1.9, 1, 2},
        {"into the last clip", 2.1, 2, 4},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        w.runClock(step.pastAnchor);
        w.window.presentation().playback().handlePresentationDisplayTick();
        EXPECT_EQ(w.window.presentation().playback().state().currentIndex, step.index);
        EXPECT_DOUBLE_EQ(w.window.presentation().playback().state().playbackAnchorElapsed, step.anchor);
        // A lower bound, since real time passes between runClock and the tick.
        EXPECT_GE(w.window.presentation().playback().state().displayedElapsed, step.anchor);
    }

    // 4 + 3.5 = 7.5 lies beyond the 7 s of the sequence, so the elapsed time must be cut to 7
    // rather than left past the end.
    w.runClock(3.5);
    w.window.presentation().playback().handlePresentationDisplayTick();
    EXPECT_FALSE(w.window.presentation().playback().state().playbackStartDate) << "paused at the end";
    EXPECT_FALSE(w.window.presentation().playback().state().displayTimer);
    EXPECT_EQ(w.window.presentation().playback().state().currentIndex, 2) << "the last item stays on screen";
    EXPECT_DOUBLE_EQ(w.window.presentation().playback().state().elapsedWhenPaused, 7);
    EXPECT_DOUBLE_EQ(w.window.presentation().playback().state().displayedElapsed, 7);
    EXPECT_TRUE(w.window.presentation().isPresentationModeActive());

    w.window.presentation().playback().togglePresentationPlayback();
    EXPECT_TRUE(w.window.presentation().playback().state().playbackStartDate)
        << "play at the end starts there";
    w.window.presentation().playback().handlePresentationDisplayTick();
    EXPECT_FALSE(w.window.presentation().playback().state().playbackStartDate)
        << "and stops again at the next tick";
}

// Two stop frames of 3 s make a sequence of 6 s. −5 is raised to 0, 4.5 falls in the second item,
// 60 is cut to 6 and stays on the last item, and 1 leads back to the first.
TEST(MainWindowPresentationPlayback, SeeksAreLimitedToTheSequenceAndKeepThePlayState) {
    PresentationWindow w;
    const QUrl video = ProjectWindowTests::video("match.mov");
    w.present(playbackSequence({playbackStopFrame(video, 1, 3), playbackStopFrame(video, 2, 3)}));
    struct Case {
        double requested;
        double expected;
        qsizetype index;
    } cases[] = {{-5, 0, 0}, {4.5, 4.5, 1}, {60, 6, 1}, {1, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        w.window.presentation().playback().seekPresentation(c.requested);
        EXPECT_DOUBLE_EQ(w.window.presentation().playback().state().elapsedWhenPaused, c.expected);
        EXPECT_DOUBLE_EQ(w.window.presentation().playback().currentPresentationElapsed(), c.expected);
        EXPECT_DOUBLE_EQ(w.window.presentation().playback().state().displayedElapsed, c.expected);
        EXPECT_EQ(w.window.presentation().playback().state().currentIndex, c.index);
        EXPECT_FALSE(w.window.presentation().playback().state().playbackStartDate);
    }

    w.window.presentation().playback().resumePresentationPlayback();
    w.runClock(0.5);
    // The clock stood at about 0.5. Without a new anchor the old one would go on counting from 0
    // and the elapsed time would jump back.
    w.window.presentation().playback().seekPresentation(4);
    EXPECT_DOUBLE_EQ(w.window.presentation().playback().state().playbackAnchorElapsed, 4)
        << "re-anchored where it landed";
    EXPECT_NEAR(w.window.presentation().playback().currentPresentationElapsed(), 4, 0.25)
        << "and the clock runs on from there";
    EXPECT_TRUE(w.window.presentation().playback().state().displayTimer);
}

TEST(MainWindowPresentationPlayback, TheTimelineAndTransportDriveThePresentation) {
    PresentationWindow w;
    const QUrl video = ProjectWindowTests::video("match.mov");
    w.present(playbackSequence({playbackStopFrame(video, 1, 3), playbackStopFrame(video, 2, 3)}));
    // Only the displayed time is changed and elapsedWhenPaused stays 0, so the provider's 2.5
    // shows which of the two it reports. The 6.0 beside it is the length of the sequence.
    w.window.presentation().playback().stateForTesting().displayedElapsed = 2.5;
    EXPECT_EQ(w.window.presentation().playback().presentationDisplayProvider()(),
              std::make_optional(std::pair(2.5, 6.0)));

    // The calls build on each other: 4.5, then 1.5 back to 3, which is the start of the second
    // item, then one frame of 1/30 s, the step used when no video is loaded.
    w.window.presentation().playback().presentationSeekHandler()(4.5);
    EXPECT_EQ(w.window.presentation().playback().state().currentIndex, 1);
    w.window.transport().seek(Direction::backward, 1.5);
    EXPECT_DOUBLE_EQ(w.window.presentation().playback().state().elapsedWhenPaused, 3);
    w.window.transport().nextFrame();
    EXPECT_DOUBLE_EQ(w.window.presentation().playback().state().elapsedWhenPaused, 3 + 1.0 / 30);
    w.window.transport().togglePlayPause();
    EXPECT_TRUE(w.window.presentation().playback().state().playbackStartDate);
    w.window.transport().togglePlayPause();
    EXPECT_FALSE(w.window.presentation().playback().state().playbackStartDate);

    // Without a sequence the provider has to return nothing, so that the timeline does not show a
    // presentation time.
    w.window.presentation().playback().stateForTesting().sequence.reset();
    EXPECT_FALSE(w.window.presentation().playback().presentationDisplayProvider()());
}

TEST(MainWindowPresentationPlayback, FrameStepsFollowThePlayersFrameRate) {
    struct Case {
        const char* name;
        std::optional<double> movieFrameRate;
        double step;
    } cases[] = {
        {"no video: 30 frames a second", std::nullopt, 1.0 / 30},
        {"the video's own rate", 10, 0.1},
        {"below one frame a second: one second", 0.5, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PresentationWindow w;
        QUrl video = ProjectWindowTests::video("match.mov");
        if (c.movieFrameRate) {
            TestSupport::MovieRecipe recipe;
            // Long enough that the slowest rate, 0.5 frames a second, still gives several
            // pictures.
            recipe.durationSeconds = 8;
            recipe.frameRate = *c.movieFrameRate;
            recipe.withAudio = false;
            video = QUrl::fromLocalFile(TestSupport::MediaFixtures::movie(recipe));
            ASSERT_TRUE(w.load(video));
        }
        // Starts at 2 in a 5 s stop frame, which leaves room on both sides. With a step of 1 s the
        // time goes to 3, then back twice to 1, so the last check expects 2 − step.
        w.present(playbackSequence({playbackStopFrame(video, 1, 5)}), 2);
        w.window.presentation().playback().stepPresentationFrame(true);
        EXPECT_NEAR(w.window.presentation().playback().state().elapsedWhenPaused, 2 + c.step, 1e-9);
        w.window.presentation().playback().stepPresentationFrame(false);
        w.window.presentation().playback().stepPresentationFrame(false);
        EXPECT_NEAR(w.window.presentation().playback().state().elapsedWhenPaused, 2 - c.step, 1e-9);
    }
}

// Stop frames pause and mute the player; the first of a run saves the mute state and the clip after
// the run gives it back.
TEST(MainWindowPresentationPlayback, ARunOfStopFramesMutesOnceAndTheNextClipRestoresTheSound) {
    const QUrl movie = playbackMovie(10);
    // Both starting states, because unmuting after the run would look right for a player that had
    // sound and be wrong for one the user had muted.
    for (const bool mutedBefore : {false, true}) {
        SCOPED_TRACE(mutedBefore);
        PresentationWindow w;
        ASSERT_TRUE(w.load(movie));
        w.view()->setMuted(mutedBefore);
        const StackItem first = playbackStopFrame(movie, 1, 2);
        w.present(playbackSequence(
            {playbackClip(movie, 0, 1), first, playbackStopFrame(movie, 3, 2), playbackClip(movie, 5, 8)}));

        // The first clip ends at 1 and the stop frames fill 1 to 3 and 3 to 5. So 1.5 is in the
        // first still, 3.5 in the second, and 6 in the last clip.
        w.window.presentation().playback().seekPresentation(1.5);
        EXPECT_TRUE(w.player()->isMuted());
        EXPECT_EQ(w.window.presentation().playback().state().preStopFrameMuteState, mutedBefore);
        // isVisibleTo asks whether the overlay would show if the view did; this window is never
        // shown, so isVisible would be false in any case.
        EXPECT_TRUE(w.view()->stopFrameOverlay()->isVisibleTo(w.view()));
        EXPECT_FALSE(w.view()->stopFrameOverlay()->image().isNull());
        const QObjectList& layers = w.view()->children(); // later children are drawn on top
        EXPECT_LT(layers.indexOf(w.view()->stopFrameOverlay()), layers.indexOf(w.view()->annotationOverlay()))
            << "the stop frame's drawings stay over its still";
        EXPECT_EQ(w.drawings()->currentStopFrameId, first.id);
        EXPECT_TRUE(w.drawings()->stopFrameMode());

        // The player is already muted by the first still. Saving the state again here would store
        // true and leave the last clip silent for a user who had sound.
        w.window.presentation().playback().seekPresentation(3.5);
        EXPECT_TRUE(w.player()->isMuted());
        EXPECT_EQ(w.window.presentation().playback().state().preStopFrameMuteState, mutedBefore)
            << "not the run's own mute";

        w.window.presentation().playback().seekPresentation(6);
        EXPECT_EQ(w.player()->isMuted(), mutedBefore);
        // The saved state is cleared once given back, so that the next run of stop frames saves
        // the state of its own time.
        EXPECT_FALSE(w.window.presentation().playback().state().preStopFrameMuteState);
        EXPECT_FALSE(w.view()->stopFrameOverlay()->isVisibleTo(w.view()));
        EXPECT_FALSE(w.drawings()->stopFrameMode());
        EXPECT_FALSE(w.drawings()->currentStopFrameId);
    }
}

// While playing, the player waits under a stop frame at the start of the clip that follows when that
// clip continues the same video; otherwise at the captured frame.
TEST(MainWindowPresentationPlayback, UnderAStopFrameThePlayerWaitsWhereTheNextClipStarts) {
    const QUrl movie = playbackMovie(10);
    const QUrl otherMovie = playbackMovie(4);
    struct Case {
        const char* name;
        QUrl nextVideo;
        bool playing;
        double expected;
    } cases[] = {
        {"next clip on the same video", movie, true, 5},
        {"next clip on another video", otherMovie, true, 1},
        {"paused", movie, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PresentationWindow w;
        ASSERT_TRUE(w.load(movie));
        // Has to come before present(): the player's waiting place is chosen when the stop frame
        // is set up, and by then the session must count as playing.
        if (c.playing)
            w.runClock(0); // arriving at the stop frame while playing
        w.present(playbackSequence({playbackStopFrame(movie, 1, 2), playbackClip(c.nextVideo, 5, 8)}));
        // 5 is the start of the following clip and 1 the captured time. Only in the first case can
        // the player go on from where it waits without a seek.
        EXPECT_NEAR(w.playerSeconds(), c.expected, 1e-3);
        EXPECT_EQ(w.player()->rate(), 0) << "the player stands under the still";
    }
}

TEST(MainWindowPresentationPlayback, AfterTheStopFrameTheClipPlaysOnFromThePreroll) {
    const QUrl movie = playbackMovie(10);
    PresentationWindow w;
    ASSERT_TRUE(w.load(movie));
    w.view()->setMuted(false);
    w.runClock(0);
    w.present(playbackSequence({playbackStopFrame(movie, 1, 2), playbackClip(movie, 5, 8)}));
    ASSERT_NEAR(w.playerSeconds(), 5, 1e-3);

    // Just past the 2 s of the still. The player has been waiting at 5, the clip's first picture,
    // so the clip can start without the gap a seek would make.
    w.runClock(2.05);
    w.window.presentation().playback().handlePresentationDisplayTick();
    EXPECT_EQ(w.window.presentation().playback().state().currentIndex, 1);
    EXPECT_FALSE(w.window.presentation().playback().state().pendingSeekLocalTime) << "already there: no seek";
    EXPECT_GT(w.player()->rate(), 0);
    EXPECT_FALSE(w.player()->isMuted());
    const double elapsed = w.window.presentation().playback().currentPresentationElapsed();
    // The clip begins at 2 in the presentation and at 5 in the movie, so the elapsed time follows
    // the player's distance from 5. It has barely started, hence the bound of 3.
    EXPECT_GE(elapsed, 2);
    EXPECT_LT(elapsed, 3) << "a playing clip reads its place from the player";
}

TEST(MainWindowPresentationPlayback, PausingOnAStopFrameKeepsItsPictureAndItsRemainingTime) {
    const QUrl video = ProjectWindowTests::video("match.mov");
    PresentationWindow w;
    w.present(playbackSequence({playbackStopFrame(video, 1, 2), playbackClip(video, 5, 8)}));
    // A QImage keeps its cacheKey while its content is shared and unchanged; a still read from
    // disk again would have another key.
    const qint64 picture = w.view()->stopFrameOverlay()->image().cacheKey();
    w.window.presentation().playback().togglePresentationPlayback();
    w.runClock(0.5);
    w.window.presentation().playback().togglePresentationPlayback();
    EXPECT_FALSE(w.window.presentation().playback().state().displayTimer)
        << "the timer exists only while playing";
    EXPECT_NEAR(w.window.presentation().playback().state().elapsedWhenPaused, 0.5, 0.25);

    w.window.presentation().playback().togglePresentationPlayback();
    EXPECT_EQ(w.view()->stopFrameOverlay()->image().cacheKey(), picture) << "not loaded again";
    EXPECT_NEAR(w.window.presentation().playback().state().playbackAnchorElapsed, 0.5, 0.25);
    // The anchor is about 0.5, so 1.4 gives 1.9, inside the 2 s still, and 1.6 gives 2.1, past it.
    // If the pause had lost the first half second, 1.6 would not be enough to move on.
    w.runClock(1.4);
    w.window.presentation().playback().handlePresentationDisplayTick();
    EXPECT_EQ(w.window.presentation().playback().state().currentIndex, 0);
    w.runClock(1.6);
    w.window.presentation().playback().handlePresentationDisplayTick();
    EXPECT_EQ(w.window.presentation().playback().state().currentIndex, 1) << "only the remaining 1.5 s";
}

TEST(MainWindowPresentationPlayback, ClipSeeksLandOnTheTrimmedSpanAndSmallOnesAreSkipped) {
    const QUrl movie = playbackMovie(10);
    PresentationWindow w;
    ASSERT_TRUE(w.load(movie));
    w.present(playbackSequence({playbackClip(movie, 2, 4), playbackClip(movie, 6, 9)}));
    ASSERT_TRUE(w.clipSeekSettled());
    EXPECT_NEAR(w.playerSeconds(), 2, 1e-3);

    // The second clip starts at 2 in the presentation and at 6 in the movie. 3.5 is 1.5 s into it,
    // so the pending time is 1.5 and the player must land on 7.5.
    w.window.presentation().playback().seekPresentation(3.5);
    EXPECT_EQ(w.window.presentation().playback().state().pendingSeekLocalTime, 1.5)
        << "kept until the seek lands";
    ASSERT_TRUE(w.clipSeekSettled());
    EXPECT_NEAR(w.playerSeconds(), 7.5, 1e-3);
    EXPECT_EQ(w.player()->rate(), 0) << "paused stays paused";

    // 3.51 asks for 7.51, just 0.01 s from where the player stands, so it is left where it is.
    w.window.presentation().playback().seekPresentation(3.51);
    EXPECT_FALSE(w.window.presentation().playback().state().pendingSeekLocalTime) << "within 0.02 s: no seek";
    EXPECT_NEAR(w.playerSeconds(), 7.5, 1e-3);

    w.window.presentation().playback().resumePresentationPlayback();
    // Leads back to 2.5 in the movie. A player left running until the seek lands would show
    // pictures from the old place.
    w.window.presentation().playback().seekPresentation(0.5);
    EXPECT_EQ(w.player()->rate(), 0) << "paused for the seek";
    ASSERT_TRUE(w.clipSeekSettled());
    EXPECT_GT(w.player()->rate(), 0) << "and started again when it lands";
}

// A clip seek still running when the clock moves on belongs to the clip it was made for: the next
// item starts at its beginning and the late completion starts nothing.
TEST(MainWindowPresentationPlayback, ASeekLeftBehindByTheNextItemIsDropped) {
    const QUrl movie = playbackMovie(10);
    struct Case {
        const char* name;
        StackItem next;
        double playerAfter;
    } cases[] = {
        {"a clip", playbackClip(movie, 8, 9), 8},
        {"a stop frame", playbackStopFrame(movie, 9, 2), 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PresentationWindow w;
        ASSERT_TRUE(w.load(movie));
        w.present(playbackSequence({playbackClip(movie, 0, 2), c.next}));
        ASSERT_TRUE(w.clipSeekSettled());
        // Between the seek and the tick no event loop runs in the test, which is what keeps the
        // seek pending. The ASSERT on the pending time makes sure the case is really the one
        // meant.
        w.window.presentation().playback().resumePresentationPlayback();
        w.window.presentation().playback().seekPresentation(
            1.5); // a clip seek, not finished before the clock moves on
        ASSERT_TRUE(w.window.presentation().playback().state().pendingSeekLocalTime);
        // 1.5 + 0.6 = 2.1 passes the first clip's 2 s. The player has not reached its target, so
        // the move to the next item has to come from the clock.
        w.runClock(0.6);
        w.window.presentation().playback().handlePresentationDisplayTick();
        EXPECT_EQ(w.window.presentation().playback().state().currentIndex, 1);
        // 8 is the start of the next clip, 9 the captured time of the still. The dropped seek
        // would have left the player at 1.5.
        EXPECT_NEAR(w.playerSeconds(), c.playerAfter, 1e-3) << "the next item from its beginning";
        if (c.next.content.isStopFrame()) {
            QTest::qWait(200); // the cancelled seek reports
            EXPECT_EQ(w.player()->rate(), 0) << "the late completion does not start the player";
        }
    }
}

// On a project of several videos played as one, an item's times are shifted by the videos before
// its own; a video outside the composition plays from its own file, a missing one plays nothing.
TEST(MainWindowPresentationPlayback, ItemsOfAProjectOfSeveralVideosPlayAtTheirOwnPlace) {
    const QUrl first = playbackMovie(4);
    const QUrl second = playbackMovie(6);
    const QUrl outside = playbackMovie(3);
    PresentationWindow w;
    Platform::Media::Composition composition;
    for (const auto& [url, seconds] : {std::pair{first, 4.0}, {second, 6.0}}) {
        // The document's group and the composition must list the same videos in the same order and
        // with the same lengths, since the offset of an item comes from the one and is used in the
        // other.
        w.document->sourceGroup.append(ProjectWindowTests::key(url), seconds);
        composition.appendSegment(url, {MediaTime::fromSeconds(0), MediaTime::fromSeconds(seconds)});
    }
    ASSERT_TRUE(w.load(first, composition));
    // The second video begins after the 4 s of the first, so its 1.5 is 5.5 on the joined
    // timeline. The first has nothing before it.
    EXPECT_DOUBLE_EQ(w.window.presentation().playback().playerSeekCoordinate(second, 1.5), 5.5);
    EXPECT_DOUBLE_EQ(w.window.presentation().playback().playerSeekCoordinate(first, 1.5), 1.5);
    EXPECT_DOUBLE_EQ(w.window.presentation().playback().playerSeekCoordinate(outside, 1.5), 1.5)
        << "an unknown source";

    // The items start at 0, 2, 3, 4 and 5. The first clip begins at 1 in the second video, so the
    // player lands on 4 + 1 = 5.
    w.present(playbackSequence({playbackClip(second, 1, 3), playbackStopFrame(second, 2, 1),
                                playbackClip(ProjectWindowTests::video("gone.mov"), 1, 2),
                                playbackStopFrame(outside, 2, 1), playbackClip(outside, 1, 2)}));
    ASSERT_TRUE(w.clipSeekSettled());
    EXPECT_NEAR(w.playerSeconds(), 5, 1e-3);
    // 2.5 is in the stop frame captured at 2 in the second video: 4 + 2 = 6.
    w.window.presentation().playback().seekPresentation(2.5);
    EXPECT_NEAR(w.playerSeconds(), 6, 1e-3) << "the stop frame's capture time on the joined timeline";

    // 3.5 is in the clip of the missing file. The player keeps the composition and the place of
    // the stop frame before it.
    w.window.presentation().playback().seekPresentation(3.5);
    EXPECT_TRUE(w.view()->isCompositionLoaded()) << "a missing file loads nothing";
    EXPECT_NEAR(w.playerSeconds(), 6, 1e-3) << "and moves nothing";
    w.window.presentation().playback().resumePresentationPlayback();
    EXPECT_EQ(w.player()->rate(), 0) << "nothing plays in its place";
    // Paused again so that the clock does not run on into the next item while the test goes on.
    w.window.presentation().playback().pausePresentationPlayback();

    w.window.presentation().playback().seekPresentation(4.5);
    EXPECT_FALSE(w.view()->isCompositionLoaded()) << "never the composition at offset 0";
    EXPECT_EQ(w.view()->currentVideoURL(), outside) << "a stop frame of another video loads its file";
    EXPECT_NEAR(w.playerSeconds(), 2, 1e-3);

    // Half a second into the last clip, which starts at 1 in its own file: 1.5, with no offset for
    // the joined videos.
    w.window.presentation().playback().seekPresentation(5.5);
    EXPECT_EQ(w.view()->currentVideoURL(), outside);
    ASSERT_TRUE(w.clipSeekSettled());
    EXPECT_NEAR(w.playerSeconds(), 1.5, 1e-3);
}

TEST(MainWindowPresentationPlayback, AStopFramesDrawingsAreRestoredOnceWithItsOwnVideo) {
    const QUrl video = ProjectWindowTests::video("match.mov");
    PresentationWindow w;
    // The same size as the one the stroke is recorded for below.
    w.drawings()->resize(400, 200);
    StackItem stopFrame = playbackStopFrame(video, 1, 2);
    stopFrame.annotations = {
        StopFrameAnnotations::record(*TestSupport::freehandStroke(), {400, 200}, {0, 0, 400, 200})};
    // Set to another video first, so that the check after present() shows that presenting the stop
    // frame changed it.
    w.drawings()->currentVideoURL = ProjectWindowTests::video("other.mov");
    // The same stop frame, with the same id, stands at 0 to 2 and again at 3 to 5, with a clip
    // between. Restoring its drawings on the second visit too would give two layers under that id.
    w.present(playbackSequence({stopFrame, playbackClip(video, 5, 6), stopFrame}));
    EXPECT_EQ(w.drawings()->currentVideoURL, video) << "image drawings look in this video's frames";
    EXPECT_EQ(w.drawings()->annotationLayers(stopFrame.id).size(), 1u);

    w.window.presentation().playback().seekPresentation(2.5);
    w.window.presentation().playback().seekPresentation(3.5);
    EXPECT_EQ(w.drawings()->annotationLayers(stopFrame.id).size(), 1u) << "a later visit restores nothing";
    EXPECT_TRUE(w.drawings()->stopFrameMode());
}

TEST(MainWindowPresentationPlayback, DrawingsMadeWhilePlayingLastOneUpdate) {
    const QUrl video = ProjectWindowTests::video("match.mov");
    PresentationWindow w;
    w.present(playbackSequence({playbackStopFrame(video, 1, 2), playbackStopFrame(video, 3, 2)}));
    // A drawing counts as passing only once it is registered as transient as well as added as a
    // layer.
    auto draw = [&] {
        const auto layer = TestSupport::freehandStroke();
        w.drawings()->addLayer(layer);
        w.drawings()->registerTransientAnnotation(layer);
    };
    draw();
    // No movie is loaded, so the test sends the update the player would send.
    w.view()->notifyTimeObservers(MediaTime::zero()); // the player's 1/30 s update
    EXPECT_EQ(w.drawings()->ephemeralAnnotations().size(), 1u) << "paused: the drawing stays";
    w.window.presentation().playback().seekPresentation(2.5);
    EXPECT_TRUE(w.drawings()->ephemeralAnnotations().empty()) << "another item clears it";

    // Drawn while still paused, so what clears it next is the start of playing and not an update.
    draw();
    w.window.presentation().playback().togglePresentationPlayback();
    EXPECT_TRUE(w.drawings()->ephemeralAnnotations().empty()) << "so does play";
    draw();
    w.view()->notifyTimeObservers(MediaTime::zero()); // the player's 1/30 s update
    EXPECT_TRUE(w.drawings()->ephemeralAnnotations().empty());
}

TEST(MainWindowPresentationPlayback, TheNoteBandShowsThePresentedItemsNote) {
    const QUrl video = ProjectWindowTests::video("match.mov");
    PresentationWindow w;
    StackItem noted = playbackClip(video, 1, 2);
    noted.note = "press high";
    Stack stack = Stack::make(video);
    stack.showsClipNotes = true;
    stack.rows.push_back(StackRow::make("Attack"));
    stack.rows[0].items = {playbackClip(video, 3, 4), noted};
    // The window gets the stack that holds the presented items, so the note can be looked up in
    // the same stack the sequence was built from.
    w.window.stackManager = std::make_shared<StackManager>(stack);
    w.present(playbackSequence(stack.rows[0].items));
    // The first clip has no note, so no band may show, although the stack has clip notes turned
    // on.
    EXPECT_FALSE(w.view()->clipNote());

    // The noted clip fills 1 to 2 in the presentation.
    w.window.presentation().playback().seekPresentation(1.5);
    ASSERT_TRUE(w.view()->clipNote());
    EXPECT_EQ(w.view()->clipNote()->text, "press high");
    EXPECT_EQ(w.window.presentation().currentPresentationStackItem()->id, noted.id);
    // Refreshing goes through the window and not the presentation, and must still find the item
    // being presented.
    w.window.refreshClipNoteOverlayForCurrentItem();
    EXPECT_EQ(w.view()->clipNote()->text, "press high") << "a refresh keeps the presented item's note";
}

// A clip whose file is there but does not decode never holds the presentation: its time runs on the
// wall clock and the next clip plays after it.
TEST(MainWindowPresentationPlayback, AClipWhoseFileDoesNotDecodeDoesNotHoldThePresentation) {
    TestSupport::TempDir dir;
    const QUrl good = playbackMovie(4);
    QFile source(good.toLocalFile());
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QByteArray garbled = source.readAll();
    const qsizetype mdat = garbled.indexOf("mdat");
    const qsizetype moov = garbled.indexOf("moov");
    ASSERT_GT(mdat, 0);
    // Overwrites the media data and keeps the container readable: mdat + 4 skips the type name,
    // and moov − 4 spares the size field in front of the next box. If moov comes first or is not
    // found, everything to the end of the file is overwritten. XOR with the position varies the
    // bytes.
    for (qsizetype i = mdat + 4; i < (moov > mdat ? moov - 4 : garbled.size()); ++i)
        garbled[i] = char(0x5a ^ (i & 0xff));
    struct Case {
        const char* what;
        // A function, so that each file or pipe is made just when its case runs.
        std::function<QUrl()> make;
    } cases[] = {
        {"pictures that do not decode",
         [&] { return QUrl::fromLocalFile(dir.write("garbled.mov", garbled)); }},
        {"no video format", [&] { return QUrl::fromLocalFile(dir.write("text.mov", "not a movie")); }},
        {"an empty file", [&] { return QUrl::fromLocalFile(dir.write("empty.mov", QByteArray())); }},
        {"a folder",
         [&] {
             QDir().mkpath(dir.filePath("folder.mov"));
             return QUrl::fromLocalFile(dir.filePath("folder.mov"));
         }},
        {"a file shorter than the clip's times", [&] { return playbackMovie(1); }},
        {"a pipe",
         [&] {
             ::mkfifo(QFile::encodeName(dir.filePath("pipe.mov")).constData(), 0600);
             // Nothing writes to this pipe. An ordinary open for reading would wait for a writer,
             // so a player that simply opened the file would hang the test.
             return QUrl::fromLocalFile(dir.filePath("pipe.mov"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PresentationWindow w;
        ASSERT_TRUE(w.load(good));
        // The unplayable clip runs from 2 to 3, so it has 1 s on the clock before the good clip
        // takes over. A 1 s movie has no picture at all in that span.
        w.present(playbackSequence({playbackClip(c.make(), 2, 3), playbackClip(good, 1, 3)}));
        // Here the real timer and the real clock run; the 6 s limits below leave ample room for
        // the 1 s clip and for loading the good file.
        w.window.presentation().playback().resumePresentationPlayback();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return w.window.presentation().playback().state().currentIndex == 1; }, 6000))
            << "still at " << w.window.presentation().playback().currentPresentationElapsed() << " s";
        // The view may be without a player while it changes files, so the pointer is tested on
        // each round.
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.player() && w.player()->rate() > 0; }, 6000));
        EXPECT_EQ(w.view()->currentVideoURL(), good);
        w.window.presentation().playback().pausePresentationPlayback();
    }
}

// A presentation (or a stack clip) that played a file other than the project's leaves it in the
// player; a seek or a tag chosen on the timeline then lands in the project's own video, and the
// speed the user chose stays through both loads.
TEST(MainWindowPresentationPlayback, TheTimelineSeeksInTheProjectsVideoAfterAnotherFilePlayed) {
    const QUrl project = playbackMovie(4);
    const QUrl outside = playbackMovie(3);
    PresentationWindow w;
    w.window.footage().setCurrentVideoURL(project);
    ASSERT_TRUE(w.load(project));
    for (const bool byTag : {false, true}) {
        SCOPED_TRACE(byTag ? "a tag chosen" : "a seek");
        // Set again on each pass, so the second does not depend on how the first one ended.
        w.view()->playerState.playbackRate = 1.5f;
        w.present(playbackSequence({playbackClip(outside, 1, 2)}));
        ASSERT_EQ(w.view()->currentVideoURL(), outside);
        EXPECT_FLOAT_EQ(w.view()->playerState.playbackRate, 1.5f) << "the clip's own file keeps the speed";
        ASSERT_TRUE(PlayerTests::waitUntilReady(*w.view()));
        // Ends the session by its flag alone, which leaves the other file in the player: the
        // situation the seek and the tag have to cope with.
        w.window.presentation().stateForTesting().active = false;

        if (byTag) {
            VideoTag tag;
            tag.id = QUuid::createUuid();
            tag.timestamp = 2.5;
            tag.duration = 1;
            tag.videoURL = project;
            w.window.tagNavigation().jumpToTag(tag);
        } else {
            // Called as the timeline calls it when the user seeks.
            w.timeline->onSeekRequested(MediaTime::fromSeconds(2.5));
        }
        // The other file is 3 s long, so 2.5 exists in it as well; the position alone would not
        // show that the project's video was loaded again.
        EXPECT_EQ(w.view()->currentVideoURL(), project);
        EXPECT_EQ(w.drawings()->currentVideoURL, project);
        ASSERT_TRUE(PlayerTests::waitUntilReady(*w.view()));
        // The seek may land after the load has finished, so the position is polled. 0.05 s allows
        // for the player not stopping exactly on 2.5.
        EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(w.playerSeconds() - 2.5) < 0.05; }, 10000))
            << w.playerSeconds();
        EXPECT_FLOAT_EQ(w.view()->playerState.playbackRate, 1.5f);
    }
}
