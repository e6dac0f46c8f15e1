/*
 * Runs presentation sessions against a project window and checks what is played, what the window
 * looks like meanwhile and what the editor gets back afterwards. Most tests build a SessionWindow,
 * fill the stack or select timeline tags, enter through the menu command, a key or a direct call,
 * and then read the state of the window, the drawings and the playback. A full-screen session has
 * two stages each way: a request is recorded first, and the session starts or ends once
 * answerFullScreen() changes the window state. A windowed recording session has no such wait, so
 * its effects are checked right after the call. The last test uses a real MainWindow to write
 * pictures.
 */
#include "Annotations/AnnotationLayer.h"
#include "Annotations/ui/AnnotationOverlayView.h"
#include "Annotations/ui/MinimalisticToolPicker.h"
#include "App/AppDelegate.h"
#include "App/ApplicationTheme.h"
#include "App/Footage/VideoLoading.h"
#include "App/MainWindow.h"
#include "App/MainWindowCommandTable.h"
#include "App/MultiRowTrackControllerPane.h"
#include "App/Presentation/PresentationPlayback.h"
#include "App/Presentation/WindowPresentation.h"
#include "Controls/ui/StopFrameImageOverlay.h"
#include "Controls/ui/TransientNotice.h"
#include "Input/ui/KeyboardInputHandler.h"
#include "Layout/ui/QuadrantLayoutController.h"
#include "Platform/Media/Composition.h"
#include "Platform/Media/Player.h"
#include "Player/ui/CombinedControlBar.h"
#include "Player/ui/VideoPlayerView.h"
#include "ProjectWindowTestSupport.h"
#include "Stack/FrameCaptureUtility.h"
#include "StackTestWindow.h"
#include "Track/ui/MultiRowTrackController.h"
#include "Track/ui/MultiRowTrackView.h"
#include "support/AnnotationFixtures.h"
#include "support/MediaFixtures.h"

#include <QAction>
#include <QKeyEvent>
#include <QPainter>
#include <QTest>

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

using Platform::MediaTime;

namespace {

using SessionScope = StackPresentationSelectionScope::Kind;

// One URL shared by the footage, the player, the tags and the stack clips, so that they all refer
// to the same source. Tests that need a second source make their own URL.
const QUrl sessionVideo = ProjectWindowTests::video(QStringLiteral("presented.mov"));

// A window with stand-in panes whose player holds a 60-second video. Its full-screen requests are
// recorded and held: answerFullScreen() then changes the window's state the way the window reports
// it once it got there.
struct SessionWindow : WiredWindow {
    SessionWindow() {
        window.footage().setCurrentVideoURL(sessionVideo);
        // The requester replaces the real window change. It leaves the window state alone, so a
        // session entered through it stays in pendingEnter until the test answers. The lambda
        // keeps this, so the object has to stay where it was built.
        window.presentation().windowFullScreenRequester = [this](QWidget&, bool fullScreen) {
            requests.push_back(fullScreen);
        };
        Platform::Media::Composition composition;
        composition.appendSegment(sessionVideo, {MediaTime::fromSeconds(0), MediaTime::fromSeconds(60)});
        // Set before the load, so that an alert raised by loadVideo() ends in this empty function
        // instead of interrupting the test.
        player()->alertPresenter = [](const QString&, const QString&) {};
        player()->loadVideo(sessionVideo, composition);
        // Has to follow loadVideo(), which is given the composition but not a finished reading of
        // the file. The playhead cases below are measured against these 60 seconds.
        player()->playerState.duration = MediaTime::fromSeconds(60); // as once the file is read
        timeline->selection.loadVideo(sessionVideo);
    }

    VideoPlayerView* player() const { return window.videoPlayerView(); }
    AnnotationOverlayView* drawings() const { return player()->annotationOverlay(); }
    MinimalisticToolPicker* picker() const { return window.controlPanel()->toolPicker(); }
    // Looked up on each call, because the presentation window changes when a test puts the view
    // into another widget, as the Ctrl+Shift+F test does with its host.
    QWidget& topLevel() const { return *window.presentation().presentationWindow(); }
    QuadrantLayoutController& layout() const { return *window.quadrantLayoutController(); }
    double playerSeconds() const { return player()->player()->currentTime().seconds(); }

    void answerFullScreen() {
        // The assertion leaves this helper and not the calling test, which goes on and fails at
        // its own checks. The latest request is read but not removed, so tests can still compare
        // the whole list afterwards.
        ASSERT_FALSE(requests.empty());
        topLevel().setWindowState(requests.back() ? Qt::WindowFullScreen : Qt::WindowNoState);
    }

    // Rows "Attack" and "Defence" of two clips each; the stack shown from now on.
    Stack showStack() {
        // Gives four clips: rows[0] is Attack and rows[1] is Defence, each with items[0] and
        // items[1]. The stack is returned so that tests can name rows and clips by the same ids
        // the manager holds.
        Stack stack =
            StackTests::stackWithRows({QStringLiteral("Attack"), QStringLiteral("Defence")}, 2, sessionVideo);
        window.stackManager = std::make_shared<StackManager>(stack);
        return stack;
    }

    // Three selected timeline tags, two rows of the timeline's store.
    void selectTags() {
        // Defence is put before Attack on purpose: by time the tags run 5, 20, 30, but by row they
        // run 20, 5, 30. A sequence built in the wrong order therefore shows.
        rows.replaceAll({ProjectWindowTests::row(QStringLiteral("Defence"), 1),
                         ProjectWindowTests::row(QStringLiteral("Attack"), 2)});
        std::vector<VideoTag> tags;
        QSet<QUuid> ids;
        // The first element spells out std::pair and so fixes the element type of the list; the
        // other two can then be plain braces.
        for (const auto& [title, start] : {std::pair{"Attack", 5.0}, {"Defence", 20.0}, {"Attack", 30.0}}) {
            tags.push_back(ProjectWindowTests::tag(sessionVideo, start, title, QUuid::createUuid()));
            ids.insert(tags.back().id);
        }
        window.tagManager->setTags(tags);
        timeline->selection.selectTagsByIds(ids);
    }

    // True once the session has really begun. While a full-screen request is still open this is
    // false, although keyTargets().isPresentationModeEnabled() already answers true.
    bool isPresenting() const { return window.presentation().isPresentationModeActive(); }

    std::vector<bool> requests; // true: enter full screen
};

// --- what to play ------------------------------------------------------------------------------------

struct SessionSourceCase {
    // Becomes the suffix of the generated test name, so it must be unique within the suite and
    // consist of letters, digits and underscores.
    const char* name;
    bool stackClips;
    bool selectRow;
    bool selectTags;
    // Seconds in the 60-second video, set on the player before the sequence is built.
    double playhead;
    SessionScope scope;
    size_t items;
    // Expected initialTotalTime, counted in seconds from the beginning of the presentation.
    double start;
};

class MainWindowPresentationSessionSource : public ::testing::TestWithParam<SessionSourceCase> {};

// Checks the choice of source alone: the sequence is built directly and no session is entered. The
// stack wins if it has clips, then come the selected tags, and the whole video is what remains.
TEST_P(MainWindowPresentationSessionSource, PlaysTheStackThenTheSelectedTagsThenTheWholeVideo) {
    const SessionSourceCase& c = GetParam();
    SessionWindow w;
    if (c.stackClips) {
        const Stack stack = w.showStack();
        // The row id can be taken only after showStack() has made the stack. Index 1 is Defence,
        // whose two clips give the expected item count of 2.
        if (c.selectRow)
            w.stack->rowIds = {stack.rows[1].id};
    }
    if (c.selectTags)
        w.selectTags();
    w.player()->player()->seek(MediaTime::fromSeconds(c.playhead));

    const std::optional<StackPresentationSequence> sequence =
        w.window.presentation().buildPresentationSequence();
    ASSERT_TRUE(sequence);
    EXPECT_EQ(sequence->scope.kind(), c.scope);
    EXPECT_EQ(sequence->items.size(), c.items);
    EXPECT_DOUBLE_EQ(sequence->initialTotalTime, c.start);
}

// The playhead at 12 counts for the whole video alone: there the start is 12, while the stack and
// tag cases start at 0 with the same playhead. At 59.95 only 0.05 of the 60 seconds remain, less
// than a tenth, so the start falls back to 0 instead of presenting almost nothing.
INSTANTIATE_TEST_SUITE_P(
    MainWindowPresentationSessions, MainWindowPresentationSessionSource,
    ::testing::Values(
        SessionSourceCase{"StackWinsOverSelectedTags", true, false, true, 12, SessionScope::wholeStack, 4, 0},
        SessionSourceCase{"SelectedRowOfTheStack", true, true, true, 12, SessionScope::selectedRows, 2, 0},
        SessionSourceCase{"EmptyStackPlaysTheSelectedTags", false, false, true, 12,
                          SessionScope::trackSelection, 3, 0},
        SessionSourceCase{"WholeVideoFromThePlayhead", false, false, false, 12, SessionScope::wholeVideo, 1,
                          12},
        SessionSourceCase{"PlayheadInTheLastTenthStartsAtZero", false, false, false, 59.95,
                          SessionScope::wholeVideo, 1, 0}),
    [](const ::testing::TestParamInfo<SessionSourceCase>& info) { return info.param.name; });

TEST(MainWindowPresentationSessions, SelectedTagsPlayInTimelineRowOrderFromTheirOwnVideos) {
    SessionWindow w;
    w.selectTags();
    // A second source of the project: its tag plays from its own file.
    const QUrl otherSource = ProjectWindowTests::video(QStringLiteral("second-half.mov"));
    // Both sources are named as belonging to the timeline, so the tag of the second video counts
    // as a timeline tag along with those of the first.
    w.timeline->selection.timelineSourceKeysProvider = [otherSource] {
        return QStringList{sessionVideo.toString(), otherSource.toString()};
    };
    // The present tags are read, extended and set again as one list, which keeps the three from
    // selectTags() next to the new one.
    std::vector<VideoTag> tags = w.window.tagManager->tags();
    tags.push_back(ProjectWindowTests::tag(otherSource, 1, QStringLiteral("Attack"), QUuid::createUuid()));
    w.window.tagManager->setTags(tags);
    QSet<QUuid> ids;
    for (const VideoTag& tag : tags)
        ids.insert(tag.id);
    w.timeline->selection.selectTagsByIds(ids);

    const std::optional<StackPresentationSequence> sequence =
        w.window.presentation().buildPresentationSequence();
    ASSERT_TRUE(sequence);
    // Each item is reduced to its clip start and its video, which is enough to show both the order
    // and the file it plays from.
    std::vector<std::pair<double, QUrl>> played;
    for (const StackPresentationItem& item : sequence->items)
        played.emplace_back(item.stackItem.content.asClip()->trimStart, item.stackItem.content.videoURL());
    // Defence comes first with its tag at 20. The Attack row follows by start time across both
    // videos: 1 from the other source, then 5 and 30 from the session video.
    const std::vector<std::pair<double, QUrl>> expected{
        {20, sessionVideo}, {1, otherSource}, {5, sessionVideo}, {30, sessionVideo}};
    EXPECT_EQ(played, expected) << "the store's rows in order, Defence first";
}

TEST(MainWindowPresentationSessions, NothingToPlayEntersNothingAndTheMenuOffersNothing) {
    SessionWindow w;
    w.window.footage().setCurrentVideoURL(std::nullopt); // an empty stack, no tags, no video
    EXPECT_FALSE(w.window.commands().validate({QStringLiteral("menuTogglePresentation")}).enabled);

    // Both ways in are tried. Neither may leave a trace: no enabled mode, no sequence, no
    // full-screen request and no presentation layout.
    w.window.presentation().enterPresentationMode();
    w.window.presentation().enterWindowedPresentationForRecording();
    EXPECT_FALSE(w.window.keyTargets().isPresentationModeEnabled());
    EXPECT_FALSE(w.window.presentation().playback().state().sequence);
    EXPECT_TRUE(w.requests.empty());
    EXPECT_FALSE(w.layout().isPresentationMode());

    // The current video is still unset here, so it is the clips of the stack alone that make the
    // command available.
    w.showStack();
    const MenuCommandState state = w.window.commands().validate({QStringLiteral("menuTogglePresentation")});
    EXPECT_TRUE(state.enabled);
    EXPECT_EQ(state.title, QStringLiteral("Start Presentation"));
}

// --- sessions ----------------------------------------------------------------------------------------

TEST(MainWindowPresentationSessions, FullScreenSessionHidesThePanesAndGivesEverythingBack) {
    SessionWindow w;
    const Stack stack = w.showStack();
    // The first Defence clip. Its id is compared again at the end, to show that the session gives
    // the editor's selection back unchanged.
    const QUuid selected = stack.rows[1].items[0].id;
    w.stack->selected = {selected};
    w.window.setVideoInputContext(VideoInputContext::stack);
    // The arrow and the width 2.5 differ from the freehand tool and the width 4.0 that the session
    // sets, so both the switch and the restore can be seen.
    w.picker()->setSelectedTool(DrawingTool::arrow);
    w.drawings()->style.lineWidth = 2.5;

    w.window.commands().perform({QStringLiteral("menuTogglePresentation")});
    // Between request and answer the mode is enabled but not active. The layout must not change
    // yet, or the panes would vanish in a window that is not full screen.
    EXPECT_EQ(w.requests, std::vector<bool>{true});
    EXPECT_TRUE(w.window.presentation().state().pendingEnter);
    EXPECT_TRUE(w.window.keyTargets().isPresentationModeEnabled());
    EXPECT_FALSE(w.isPresenting()) << "the session waits for the window";
    EXPECT_FALSE(w.layout().isPresentationMode());

    w.answerFullScreen();
    // No event loop runs in between: Qt delivers the state change within setWindowState(), so the
    // session has to be running when answerFullScreen() returns.
    ASSERT_TRUE(w.isPresenting());
    EXPECT_FALSE(w.window.presentation().state().pendingEnter);
    EXPECT_TRUE(w.layout().isPresentationMode());
    EXPECT_TRUE(w.timeline->view->isHidden());
    EXPECT_TRUE(w.stack->view->isHidden());
    EXPECT_TRUE(w.timeline->suppressesTimeUpdates);
    EXPECT_EQ(w.window.videoInputContext(), VideoInputContext::stack);
    EXPECT_EQ(w.drawings()->currentTool(), DrawingTool::freehand);
    EXPECT_EQ(w.picker()->selectedTool(), DrawingTool::freehand);
    EXPECT_DOUBLE_EQ(w.drawings()->style.lineWidth, 4.0);
    EXPECT_TRUE(w.drawings()->presentationReadOnlyMode);
    EXPECT_DOUBLE_EQ(w.window.presentation().playback().currentPresentationElapsed(), 0);
    w.window.keyTargets().menuNextFrame(); // a frame of the presentation, not of the video underneath
    // One frame step is a thirtieth of a second on the presentation's own clock, which stood at 0
    // just before.
    EXPECT_NEAR(w.window.presentation().playback().currentPresentationElapsed(), 1.0 / 30, 1e-9);
    // The presenter's pen.
    w.drawings()->registerTransientAnnotation(std::make_shared<ShapeAnnotationLayer>());
    // Proves that the mark was registered, so that the empty list after the session means it was
    // removed and not that it was never there.
    ASSERT_EQ(w.drawings()->presentationAnnotations().size(), 1u);

    w.stack->selectedWithSeek = 99; // the restore shows the selected clip again, unseeked
    w.window.keyTargets().menuTogglePresentation();
    EXPECT_EQ(w.requests, (std::vector<bool>{true, false}));
    // Leaving mirrors entering: the request goes out, pendingExit is set, and the session stays
    // active until the window reports its new state.
    EXPECT_TRUE(w.window.presentation().state().pendingExit);
    EXPECT_TRUE(w.isPresenting()) << "the session ends when the window is back";

    w.answerFullScreen();
    EXPECT_FALSE(w.window.keyTargets().isPresentationModeEnabled());
    EXPECT_FALSE(w.window.presentation().state().pendingExit);
    EXPECT_FALSE(w.window.presentation().playback().state().sequence);
    EXPECT_FALSE(w.layout().isPresentationMode());
    EXPECT_FALSE(w.timeline->view->isHidden());
    EXPECT_FALSE(w.stack->view->isHidden());
    EXPECT_FALSE(w.timeline->suppressesTimeUpdates);
    EXPECT_EQ(w.drawings()->currentTool(), DrawingTool::arrow);
    EXPECT_EQ(w.picker()->selectedTool(), DrawingTool::arrow);
    EXPECT_DOUBLE_EQ(w.drawings()->style.lineWidth, 2.5);
    EXPECT_FALSE(w.drawings()->presentationReadOnlyMode);
    EXPECT_FALSE(w.drawings()->stopFrameMode());
    EXPECT_TRUE(w.drawings()->presentationAnnotations().empty());
    EXPECT_EQ(w.stack->selected, QSet<QUuid>{selected});
    EXPECT_EQ(w.stack->selectedWithSeek, std::nullopt);
    EXPECT_EQ(w.window.videoInputContext(), VideoInputContext::stack);
}

TEST(MainWindowPresentationSessions, AMaximizedWindowComesBackMaximized) {
    SessionWindow w;
    w.showStack();
    // With no requester set, the window really changes state, which may take a while; hence the
    // waits of up to two seconds instead of direct checks.
    w.window.presentation().windowFullScreenRequester = nullptr; // the window's own full screen
    w.topLevel().setWindowState(Qt::WindowMaximized);
    w.window.presentation().enterPresentationMode();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isPresenting(); }, 2000));
    EXPECT_TRUE(w.topLevel().isFullScreen());
    w.window.presentation().exitPresentationMode();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.window.keyTargets().isPresentationModeEnabled(); }, 2000));
    // Both flags matter: merely dropping full screen would leave a normal window and lose the
    // maximized state it had before.
    EXPECT_FALSE(w.topLevel().isFullScreen());
    EXPECT_TRUE(w.topLevel().windowState().testFlag(Qt::WindowMaximized));
}

TEST(MainWindowPresentationSessions, TheWindowsMenuBarStepsAsideWhilePresenting) {
    SessionWindow w;
    w.showStack();
    // Declared after w and so destroyed before it. As a central widget the view belongs to the
    // frame, which would delete it; that is why it is taken out again at the end.
    QMainWindow frame;
    frame.setCentralWidget(w.window.view());
    frame.setMenuBar(new QMenuBar);
    QAction* stopRecording = frame.menuBar()->addMenu(QStringLiteral("Recording"))->addAction("Stop");
    stopRecording->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    int stops = 0;
    QObject::connect(stopRecording, &QAction::triggered, [&] { ++stops; });
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    const int barHeight = frame.menuBar()->height();
    // A bar without height from the beginning would make the later wait for height 0 pass without
    // proving anything. The same value is what the bar must return to.
    ASSERT_GT(barHeight, 0);
    w.window.presentation().enterWindowedPresentationForRecording();
    ASSERT_TRUE(w.isPresenting());
    // The test looks at the height and not at visibility, because the bar has to give up its space
    // while its actions keep answering their shortcuts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame.menuBar()->height() == 0; }, 2000))
        << "nothing but the picture";
    QTest::keyClick(&frame, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(stops, 1) << "the menu's shortcuts still answer while presenting";
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape goes straight to the keyboard handler, past the menu. The session is a windowed one,
    // so it is over when the call returns.
    EXPECT_TRUE(w.window.keyboardHandler()->handleKeyEvent(escape)) << "the window's keys need no menu";
    EXPECT_FALSE(w.window.keyTargets().isPresentationModeEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame.menuBar()->height() == barHeight; }, 2000));
    frame.takeCentralWidget(); // the test's window keeps its view
}

TEST(MainWindowPresentationSessions, WindowedRecordingSessionLeavesFullScreenAlone) {
    SessionWindow w;
    w.showStack();
    w.window.presentation().enterWindowedPresentationForRecording();
    EXPECT_TRUE(w.isPresenting()) << "starts at once, inside the window";
    EXPECT_TRUE(w.layout().isPresentationMode());

    // The same toggle command that asks for full screen elsewhere ends this session on the spot.
    // The request list stays empty from start to end.
    w.window.keyTargets().menuTogglePresentation();
    EXPECT_FALSE(w.window.keyTargets().isPresentationModeEnabled());
    EXPECT_FALSE(w.layout().isPresentationMode());
    EXPECT_TRUE(w.requests.empty());
    EXPECT_FALSE(w.topLevel().isFullScreen());
}

TEST(MainWindowPresentationSessions, AWindowAlreadyFullScreenStaysFullScreen) {
    SessionWindow w;
    w.showStack();
    // Set before entering, so there is nothing to request and nothing to wait for: the session is
    // active as soon as the call returns.
    w.topLevel().setWindowState(Qt::WindowFullScreen);
    w.window.presentation().enterPresentationMode();
    EXPECT_TRUE(w.isPresenting());

    w.window.presentation().exitPresentationMode();
    EXPECT_FALSE(w.window.keyTargets().isPresentationModeEnabled());
    EXPECT_TRUE(w.requests.empty());
    // The session did not bring the window into full screen, so it must not take it out either.
    EXPECT_TRUE(w.topLevel().isFullScreen());
}

TEST(MainWindowPresentationSessions, LeavingBeforeTheWindowIsFullScreenCancelsTheStart) {
    SessionWindow w;
    w.showStack();
    w.window.presentation().enterPresentationMode();
    ASSERT_TRUE(w.window.presentation().state().pendingEnter);

    // Must also drop the pending start. If pendingEnter survived, the late state change further
    // down would begin a session that the user has already cancelled.
    w.window.presentation().exitPresentationMode();
    EXPECT_FALSE(w.window.keyTargets().isPresentationModeEnabled());
    EXPECT_EQ(w.requests, std::vector<bool>{true}) << "the window is not full screen: nothing to leave";

    w.answerFullScreen(); // the window gets there after all
    EXPECT_FALSE(w.isPresenting());
    EXPECT_FALSE(w.layout().isPresentationMode());
    EXPECT_TRUE(w.topLevel().isFullScreen()) << "the user leaves full screen as usual";
}

TEST(MainWindowPresentationSessions, LeavingFullScreenByTheWindowEndsTheSession) {
    SessionWindow w;
    w.showStack();
    w.window.presentation().enterPresentationMode();
    w.answerFullScreen();
    ASSERT_TRUE(w.isPresenting());

    // The state changes without a request from the session. It has to notice this and end, and the
    // list keeps its single entry because the window has already left full screen.
    w.topLevel().setWindowState(Qt::WindowNoState); // the window's own control
    EXPECT_FALSE(w.window.keyTargets().isPresentationModeEnabled());
    EXPECT_FALSE(w.layout().isPresentationMode());
    EXPECT_EQ(w.requests, std::vector<bool>{true});
}

TEST(MainWindowPresentationSessions, TheStopFrameOnScreenKeepsItsDrawingsAndPresentsThem) {
    SessionWindow w;
    auto stack = std::make_shared<StackManager>(Stack::make());
    const StackItem still =
        StackItem::make(StackItemContent::stopFrame({sessionVideo, 3, 2, QStringLiteral("still.png")}));
    stack->appendStandaloneStopFrame(still, QStringLiteral("Frames"));
    w.window.stackManager = stack;
    w.drawings()->resize(400, 200);
    // The overlay is told which stop frame it shows, as a click in the editor would leave it; the
    // stroke below carries the same id.
    w.drawings()->currentStopFrameId = still.id;
    w.drawings()->setStopFrameMode(true);
    // A drawing on the stop frame that the item does not hold yet.
    const auto stroke = TestSupport::freehandStroke();
    w.drawings()->restoreAnnotation({stroke, MediaTime::zero(), 0, still.id});
    // Makes sure that the stroke exists on the overlay alone, so that the one annotation found on
    // the item later must have been stored by entering the session.
    ASSERT_TRUE(stack->item(still.id)->annotations.empty());

    w.window.presentation().enterWindowedPresentationForRecording();
    ASSERT_TRUE(w.isPresenting());
    // The order inside entering matters: the drawings have to reach the stack item before the
    // sequence is built, since the sequence is checked for them too.
    EXPECT_EQ(stack->item(still.id)->annotations.size(), 1u);
    ASSERT_EQ(w.window.presentation().playback().state().sequence->items.size(), 1u);
    EXPECT_EQ(w.window.presentation().playback().state().sequence->items[0].stackItem.annotations.size(), 1u)
        << "the presentation shows the drawings as they are now";
}

TEST(MainWindowPresentationSessions, ASessionEndingOnAStopFrameGivesTheSoundAndThePlayerBack) {
    SessionWindow w;
    QImage picture(16, 9, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QUuid id = QUuid::createUuid();
    // The picture is saved under an id chosen beforehand, and the item is then given that same id
    // in place of the one from make(), so that still and file belong together.
    const std::optional<QString> file = FrameCaptureUtility::saveFrameImage(picture, id, sessionVideo);
    ASSERT_TRUE(file);
    StackItem still = StackItem::make(StackItemContent::stopFrame({sessionVideo, 3, 2, *file}));
    still.id = id;
    auto stack = std::make_shared<StackManager>(Stack::make());
    stack->appendStandaloneStopFrame(still, QStringLiteral("Frames"));
    w.window.stackManager = stack;
    // Starts with sound, so that the silence during the still comes from the session and its end
    // has something to restore.
    w.player()->setMuted(false);

    w.window.presentation().enterWindowedPresentationForRecording();
    ASSERT_TRUE(w.isPresenting());
    ASSERT_TRUE(w.player()->player()->isMuted()) << "a still plays silent";
    ASSERT_FALSE(w.player()->stopFrameOverlay()->isHidden());

    w.window.presentation().exitPresentationMode();
    EXPECT_FALSE(w.player()->player()->isMuted());
    // The remembered mute state must be cleared as well as applied; a leftover value could be
    // applied again after a later session.
    EXPECT_FALSE(w.window.presentation().playback().state().preStopFrameMuteState);
    EXPECT_TRUE(w.player()->stopFrameOverlay()->isHidden());
    EXPECT_TRUE(w.player()->stopFrameOverlay()->image().isNull());
    EXPECT_FALSE(w.drawings()->stopFrameMode());
    EXPECT_FALSE(w.drawings()->currentStopFrameId);
}

TEST(MainWindowPresentationSessions, TheTimelineDoesNotFollowThePlayerWhilePresenting) {
    // Declared before the window, which holds a plain pointer to it, so that the store outlives
    // the window.
    TrackRowStore rows;
    MainWindowController window; // with its real timeline
    window.paneMakers.stack = [](MainWindowController&) { return std::make_unique<FakeStackPane>(); };
    window.paneMakers.tagWindow = [](MainWindowController&) { return std::make_unique<FakeTagWindowPane>(); };
    window.trackRowStore = &rows;
    window.stackManager = std::make_shared<StackManager>(
        StackTests::stackWithRows({QStringLiteral("Attack")}, 1, sessionVideo));
    window.loadView();
    TimelinePane& timeline = *window.timelinePane();
    const MultiRowTrackView& view =
        *dynamic_cast<MultiRowTrackControllerPane&>(timeline).controller().trackView();

    window.presentation().enterWindowedPresentationForRecording();
    ASSERT_TRUE(window.presentation().isPresentationModeActive());
    const MediaTime before = view.currentTime();
    // The same call with the same time is made twice: it is ignored during the session and takes
    // effect after it. Only the session differs between the two.
    timeline.updateCurrentTime(MediaTime::fromSeconds(7));
    EXPECT_EQ(view.currentTime(), before);

    window.presentation().exitPresentationMode();
    timeline.updateCurrentTime(MediaTime::fromSeconds(7));
    EXPECT_EQ(view.currentTime(), MediaTime::fromSeconds(7));
}

// --- the editor afterwards ---------------------------------------------------------------------------

TEST(MainWindowPresentationSessions, FromTheTimelineThePlayerReturnsWhereItStood) {
    for (const bool pinnedLive : {false, true}) {
        SCOPED_TRACE(pinnedLive ? "pinned to the live edge" : "at the playhead");
        SessionWindow w;
        if (pinnedLive) {
            // The live edge at 50 differs from the playhead at 12 and from the 40 reached during
            // the session, so the final position tells which of the three was used.
            w.player()->liveEdgeProvider = [] { return 50.0; };
            w.player()->isPinnedToLiveEdge = true;
        }
        w.player()->player()->seek(MediaTime::fromSeconds(12));
        ASSERT_EQ(w.window.videoInputContext(), VideoInputContext::track);

        w.window.presentation().enterWindowedPresentationForRecording();
        ASSERT_TRUE(w.isPresenting());
        w.player()->player()->seek(MediaTime::fromSeconds(40)); // the presentation moved the player
        w.window.presentation().exitPresentationMode();

        // A pinned player goes to the live edge as it is now and not to the saved position: 50 in
        // one pass, 12 in the other.
        EXPECT_DOUBLE_EQ(w.playerSeconds(), pinnedLive ? 50 : 12);
        EXPECT_EQ(w.window.videoInputContext(), VideoInputContext::track);
        // A saved time left behind would belong to a session that is over.
        EXPECT_FALSE(w.window.presentation().state().savedVideoTime);
    }
}

// What the stack shows after a session, by the editor's selection then.
TEST(MainWindowPresentationSessions, FromTheStackTheEditorsSelectionIsShownAgain) {
    SessionWindow w;
    const Stack stack = w.showStack();
    const QUuid attackFirst = stack.rows[0].items[0].id;
    const QUuid defenceFirst = stack.rows[1].items[0].id;
    const QUuid defenceSecond = stack.rows[1].items[1].id;
    struct Case {
        const char* name;
        QSet<QUuid> items;
        QSet<QUuid> rows;
        QSet<QUuid> selectedAfter;
        std::optional<QUuid> nowPlayingAfter;
    };
    // In the first case a Defence and an Attack clip are selected without a row; only Attack's
    // first clip stays selected and nothing plays. In the second the row is selected too, so both
    // of its clips stay selected and the first becomes the playing one.
    const Case cases[] = {
        {"several clips: the first in stack order", {defenceSecond, attackFirst}, {}, {attackFirst}, {}},
        {"several clips of a selected row: its first clip plays",
         {defenceFirst, defenceSecond},
         {stack.rows[1].id},
         {defenceFirst, defenceSecond},
         defenceFirst},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.window.setVideoInputContext(VideoInputContext::stack);
        w.stack->selected = c.items;
        w.stack->rowIds = c.rows;
        // The cases share one window, so the clip playing from an earlier case must not count as
        // the result of this one.
        w.stack->nowPlaying.reset();
        w.window.presentation().enterWindowedPresentationForRecording();
        ASSERT_TRUE(w.isPresenting());
        w.window.presentation().exitPresentationMode();
        EXPECT_EQ(w.stack->selected, c.selectedAfter);
        EXPECT_EQ(w.stack->nowPlaying, c.nowPlayingAfter);
    }
}

TEST(MainWindowPresentationSessions, APresentationOfASelectionSaysSoAndWhereItsStepsEnd) {
    SessionWindow w;
    const Stack stack = w.showStack();
    struct Case {
        const char* name;
        QSet<QUuid> items;
        QSet<QUuid> rows;
        QString said; // on entering; empty: nothing is said
        // One less than the number of clips presented: 0 for one clip, 1 for two clips or a row of
        // two, 3 for the four clips of the whole stack.
        int stepsToTheEnd;
    };
    // Begins with a space because it is appended to the first sentence of each message.
    const QString wholeStack = " To present the whole stack, clear the selection first.";
    const Case cases[] = {
        {"one clip", {stack.rows[0].items[1].id}, {}, "Presenting the selected clip only." + wholeStack, 0},
        {"two clips",
         {stack.rows[0].items[0].id, stack.rows[1].items[1].id},
         {},
         "Presenting the 2 selected clips only." + wholeStack,
         1},
        {"one row", {}, {stack.rows[1].id}, "Presenting the selected row only." + wholeStack, 1},
        {"the whole stack", {}, {}, {}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.stack->selected = c.items;
        w.stack->rowIds = c.rows;
        w.window.presentation().enterWindowedPresentationForRecording();
        ASSERT_TRUE(w.isPresenting());
        const TransientNotice* notice = TransientNotice::current(w.player());
        // No notice counts as an empty text, which is what the whole-stack case expects.
        EXPECT_EQ(notice ? notice->text() : QString(), c.said);

        // Down steps while there is a next clip; at the last one it says why nothing moves.
        PresentationPlayback& playback = w.window.presentation().playback();
        for (int step = 0; step < c.stepsToTheEnd; ++step) {
            const double before = playback.currentPresentationElapsed();
            playback.stepPresentationItem(true);
            EXPECT_GT(playback.currentPresentationElapsed(), before);
        }
        // One step beyond the last clip. The notice must then appear in every case, including the
        // whole stack, where entering said nothing.
        playback.stepPresentationItem(true);
        notice = TransientNotice::current(w.player());
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->text().startsWith("This is the last clip of the presentation."))
            << notice->text().toStdString();
        // The closing notice mentions the selection exactly when the opening one did; for the
        // whole stack such a hint would make no sense.
        EXPECT_EQ(notice->text().contains("selected"), !c.said.isEmpty()) << notice->text().toStdString();
        w.window.presentation().exitPresentationMode();
        // Hidden so that the next case does not find this notice and take it for its own. The
        // pointer is held as const, while hide() changes the widget, hence the cast.
        const_cast<TransientNotice*>(notice)->hide();
    }
}

TEST(MainWindowPresentationSessions, WithoutAStackSelectionTheOtherSelectionsAreClearedToo) {
    SessionWindow w;
    w.showStack();
    // Tags are selected although the stack has clips. The stack is still what gets presented, and
    // the tag selection has to be gone after the session.
    w.selectTags();
    w.window.setVideoInputContext(VideoInputContext::stack);
    w.window.presentation().enterWindowedPresentationForRecording();
    ASSERT_TRUE(w.isPresenting());
    EXPECT_EQ(w.window.presentation().playback().state().sequence->scope.kind(), SessionScope::wholeStack);
    w.window.presentation().exitPresentationMode();
    EXPECT_TRUE(w.timeline->selection.getSelectedTagIds().isEmpty());
}

// --- keys --------------------------------------------------------------------------------------------

TEST(MainWindowPresentationSessions, ControlShiftFEntersAndEscapeLeaves) {
    SessionWindow w;
    w.showStack();
    QWidget host; // the project window
    w.window.view()->setParent(&host);
    host.resize(800, 600);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    // The presentation follows the top-level widget around the view, so answerFullScreen() now
    // changes the state of the host.
    ASSERT_EQ(w.window.presentation().presentationWindow(), &host);
    KeyboardInputHandler& keys = *w.window.keyboardHandler();

    QKeyEvent toggle(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(keys.handleKeyEvent(toggle));
    w.answerFullScreen();
    EXPECT_TRUE(w.isPresenting());
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        double elapsed;
    };
    // The positions add up from 0: Ctrl+Shift+Right goes forward 1.5 to 1.5, Ctrl+Left goes back
    // 0.5 to 1.0, and Right alone adds one frame of a thirtieth. Changing the order changes the
    // expected values.
    for (const Step& step :
         {Step{Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier, 1.5},
          Step{Qt::Key_Left, Qt::ControlModifier, 1.0}, Step{Qt::Key_Right, {}, 1.0 + 1.0 / 30}}) {
        QKeyEvent press(QEvent::KeyPress, step.key, step.modifiers);
        EXPECT_TRUE(keys.handleKeyEvent(press));
        EXPECT_NEAR(w.window.presentation().playback().currentPresentationElapsed(), step.elapsed, 1e-9);
    }
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    EXPECT_TRUE(keys.handleKeyEvent(space));
    EXPECT_TRUE(w.window.presentation().playback().state().playbackStartDate)
        << "Space plays the presentation";
    EXPECT_TRUE(keys.handleKeyEvent(space));
    // playbackStartDate is set only while the presentation runs, so the second Space, which
    // pauses, must empty it.
    EXPECT_FALSE(w.window.presentation().playback().state().playbackStartDate);

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(keys.handleKeyEvent(escape));
    // Escape merely asks for the window to leave full screen; the mode is off after this answer,
    // and only then can the key start afresh.
    w.answerFullScreen();
    EXPECT_FALSE(w.window.keyTargets().isPresentationModeEnabled());
    EXPECT_EQ(w.requests, (std::vector<bool>{true, false}));

    EXPECT_TRUE(keys.handleKeyEvent(toggle));
    EXPECT_TRUE(w.window.presentation().state().pendingEnter) << "the key enters again";
}

} // namespace

// Writes docs/screenshots/presentation-clip.png and presentation-stop-frame.png when
// ZENTU_SCREENSHOT_DIR names a folder (run under Xvfb with the xcb platform); skipped otherwise.
TEST(MainWindowPresentationSessions, Screenshot) {
    if (qEnvironmentVariableIsEmpty("ZENTU_SCREENSHOT_DIR"))
        GTEST_SKIP() << "set ZENTU_SCREENSHOT_DIR to write the pictures";
    ApplicationTheme::applyDark(*qApp);
    auto delegate = std::make_unique<AppDelegate>();
    // The hooks must be installed before the project is created, so that the delegate's window for
    // the document is a MainWindow and the cast below succeeds.
    MainWindow::installWindowHooks(delegate->windowHooks);
    ProjectDocument* document = delegate->newEmptyProject();
    ASSERT_NE(document, nullptr);
    auto* window = qobject_cast<MainWindow*>(delegate->window(document));
    ASSERT_NE(window, nullptr);
    MainWindowController& controller = window->controller();
    window->openVideo(TestSupport::MediaFixtures::movie(
        {.width = 640, .height = 360, .durationSeconds = 8.0, .drawFrameNumbers = true}));
    window->resize(1280, 760);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The video opens in its own time. The code below dereferences both the current URL and the
    // stack manager, so it must not run before both exist.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return controller.footage().currentVideoURL() && controller.stackManager; }, 10000));
    QTest::qWait(1000);

    // A clip with a note, then a stop frame with its still.
    StackManager& stack = *controller.stackManager;
    const QUrl video = *controller.footage().currentVideoURL();
    const std::optional<StackItem> clip =
        stack.addClipFromTag(QUuid::createUuid(), video, 1, 4, QStringLiteral("Attack"), QUuid(),
                             std::nullopt, {}, QStringLiteral("Press high after the turnover"));
    ASSERT_TRUE(clip);
    QImage picture(640, 360, QImage::Format_RGB32);
    picture.fill(QColor(30, 90, 60));
    {
        // The painter lives in its own block so that it has finished with the picture before the
        // picture is saved.
        QPainter painter(&picture);
        painter.setPen(Qt::white);
        painter.setFont(QFont(QStringLiteral("Sans"), 28));
        painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("Stop frame"));
    }
    const QUuid stillId = QUuid::createUuid();
    const std::optional<QString> file = FrameCaptureUtility::saveFrameImage(picture, stillId, video);
    ASSERT_TRUE(file);
    StackItem still = StackItem::make(StackItemContent::stopFrame({video, 4, 3, *file}));
    still.id = stillId;
    stack.appendStandaloneStopFrame(still, QStringLiteral("Attack"));
    stack.setShowsClipNotes(true);

    // No requester is replaced here, so the real window goes full screen and the session starts
    // some time after the call.
    controller.presentation().enterPresentationMode();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.presentation().isPresentationModeActive(); }, 5000));
    controller.presentation().playback().togglePresentationPlayback();
    // Lets the clip play for a moment, so that the picture shows a running presentation and not
    // its first frame.
    QTest::qWait(1500);
    const QString folder = qEnvironmentVariable("ZENTU_SCREENSHOT_DIR");
    EXPECT_TRUE(window->grab().save(folder + "/presentation-clip.png"));

    controller.presentation().playback().pausePresentationPlayback();
    // A position in the presentation and not in the video; it is chosen to show the stop frame
    // that follows the clip. Playback is paused first so that the position holds until the picture
    // is taken.
    controller.presentation().playback().seekPresentation(4.0);
    QTest::qWait(800);
    EXPECT_TRUE(window->grab().save(folder + "/presentation-stop-frame.png"));
    controller.presentation().exitPresentationMode();
    // Gives the window time to return from full screen before the test ends and its objects are
    // destroyed.
    QTest::qWait(300);
}
