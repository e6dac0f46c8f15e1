/*
 * Checks how the window controller connects the models, player and panes it is given: one undo
 * manager for all of them, callbacks that change selection and input context, and event filters
 * that follow the window's showing and closing. Two tests fill in a bare controller and call
 * loadView() themselves; the others start from WiredWindow, whose timeline, stack and tag window
 * record what reaches them. Edits that must be undone one by one go through userStep(). Some tests
 * destroy the window midway to show that nothing outside it keeps its parts alive or reaches into
 * it afterwards.
 */
#include "App/MainWindowController.h"
#include "Annotations/ui/AnnotationOverlayView.h"
#include "App/Footage/VideoLoading.h"
#include "App/Hover/HoverMonitor.h"
#include "App/Hover/WindowHover.h"
#include "App/Selection/WindowSelection.h"
#include "Input/ui/KeyboardInputHandler.h"
#include "Input/ui/TrackpadGestureHandler.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UndoManager.h"
#include "Player/ui/CombinedControlBar.h"
#include "Player/ui/VideoPlayerView.h"
#include "Stack/StackManager.h"
#include "TagWindows/TagModePlayer.h"
#include "Tagging/TagManager.h"
#include "Tagging/ui/TagOverlayView.h"
#include "Track/TrackRowStore.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Window = MainWindowController;

// A free-standing tag that no tag manager holds, enough as the argument of a click callback.
VideoTag makeTag(const QString& title, double start) {
    return VideoTag::make(Platform::MediaTime::fromSeconds(start), QUuid::createUuid(), title, {}, {},
                          Platform::MediaTime::fromSeconds(2), std::nullopt, {},
                          QDateTime::currentDateTimeUtc());
}

TEST(MainWindowController, InjectedModelsShareTheOneUndoManager) {
    auto tags = std::make_shared<TagManager>();
    // Declared before the window, which keeps a plain pointer to it, so the store is destroyed
    // after the window.
    TrackRowStore rows;
    auto stack = std::make_shared<StackManager>(Stack::make());
    Window window;
    // The models have to be in place before loadView(), because that call creates the undo manager
    // and hands it to them.
    window.tagManager = tags;
    window.trackRowStore = &rows;
    window.stackManager = stack;
    EXPECT_FALSE(window.globalUndoManager()); // nothing exists before the view loads
    window.loadView();

    // Bound by reference on purpose: a shared_ptr copy would be a second owner and make
    // use_count() below 2. The lock() calls in between only create temporaries, which are gone by
    // the end of their statements.
    const std::shared_ptr<Platform::UndoManager>& undo = window.globalUndoManager();
    ASSERT_TRUE(undo);
    EXPECT_EQ(undo->levelsOfUndo(), 50);
    EXPECT_EQ(window.tagManager, tags); // used, not replaced
    EXPECT_EQ(tags->undoManagerProvider.lock(), undo);
    EXPECT_EQ(rows.undoManager.lock(), undo);
    EXPECT_EQ(stack->undoManager.lock(), undo);
    EXPECT_EQ(window.videoPlayerView()->annotationOverlay()->annotationUndoManager.lock(), undo);
    // Held weakly: the models never keep the window's undo manager alive.
    EXPECT_EQ(undo.use_count(), 1);

    // The player, its tag overlay over it and the control bar in its bottom band exist.
    VideoPlayerView* player = window.videoPlayerView();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->tagOverlay, window.tagOverlay());
    EXPECT_EQ(window.tagOverlay()->tagManager(), tags.get());
    EXPECT_EQ(window.controlPanel()->sliderStack()->parentWidget(), player);
    EXPECT_EQ(window.controlPanel()->controlStack()->parentWidget(), player);
}

// Only the tag manager gets a replacement, filled with as many categories as the default set. The
// row store and the stack manager stay null, so code using them has to allow for that.
TEST(MainWindowController, MissingModelsGetFallbacks) {
    Window window;
    window.loadView();
    ASSERT_TRUE(window.tagManager);
    EXPECT_EQ(window.tagManager->undoManagerProvider.lock(), window.globalUndoManager());
    EXPECT_EQ(window.tagManager->categories().size(), TagCategory::defaultCategories().size());
    EXPECT_EQ(window.trackRowStore, nullptr);
    EXPECT_FALSE(window.stackManager); // never made here
    // The quadrants without their panes stay usable.
    window.selection().clearOtherSelections(WindowSelection::Source::tagMode);
    // This call has no result to check; it passes by returning although there is no timeline pane.
    // The escape call below returns false because there is no track selection to clear.
    window.keyTargets().addNewRowByHover();
    EXPECT_FALSE(window.keyTargets().clearTrackSelectionByEscape());
}

TEST(MainWindowController, UndoManagerKeepsFiftyLevels) {
    WiredWindow wired;
    // Each row is its own user step, 60 in all. The undo manager drops the 10 oldest, so 50 undos
    // are possible and the first 10 rows remain.
    for (int i = 0; i < 60; ++i)
        wired.userStep([&] { wired.timeline->addNewRow(); });
    int undone = 0;
    while (wired.window.globalUndoManager()->canUndo()) {
        wired.window.keyTargets().globalUndo();
        ++undone;
    }
    EXPECT_EQ(undone, 50);
    EXPECT_EQ(wired.timeline->rows.size(), 10);
}

TEST(MainWindowController, TimelineCallbacksReachTheirOwners) {
    WiredWindow wired;
    Window& window = wired.window;
    const VideoTag tag =
        *window.tagManager->addTag(Platform::MediaTime::fromSeconds(1), QUuid::createUuid(), "Pass", {}, {});

    // Choosing a tag keeps the timeline's selection and clears the stack's and Build mode's.
    wired.stack->selectClip();
    // The stack's and Build mode's selections and the stack context are all set first, so that
    // each change the callback makes is visible.
    wired.tagWindow->buildSelection = true;
    window.setVideoInputContext(Window::VideoInputContext::stack);
    wired.timeline->onTagSelected(tag);
    EXPECT_EQ(window.selection().editedTag()->id, tag.id);
    EXPECT_EQ(window.videoInputContext(), Window::VideoInputContext::track);
    EXPECT_TRUE(wired.stack->selected.isEmpty());
    EXPECT_FALSE(wired.tagWindow->buildSelection);

    // A seek requested by the timeline also takes the input context back.
    window.setVideoInputContext(Window::VideoInputContext::stack);
    // Selected again because choosing the tag cleared it; without this the check after the seek
    // would pass by itself.
    wired.stack->selectClip();
    wired.timeline->onSeekRequested(Platform::MediaTime::fromSeconds(0.5));
    EXPECT_EQ(window.videoInputContext(), Window::VideoInputContext::track);
    EXPECT_TRUE(wired.stack->selected.isEmpty());

    // Delete reaches the editing controller only with something selected.
    wired.timeline->onDeleteSelectionRequested();
    EXPECT_TRUE(wired.timeline->shortcuts.isEmpty());
    // The fake timeline's own selection decides here: choosing a tag through the callback above
    // did not fill it, so the first delete request was dropped.
    wired.timeline->selection.selectRow("Pass");
    wired.timeline->onDeleteSelectionRequested();
    // Exactly one entry: the request made without a selection has left nothing behind.
    EXPECT_EQ(wired.timeline->shortcuts, QStringList{"delete"});

    // The close buttons of the timeline and the stack's edit bar run the close commands.
    window.footage().setCurrentVideoURL(QUrl::fromLocalFile("/videos/match.mp4"));
    wired.userStep([&] { wired.timeline->onCloseTrack(); });
    EXPECT_TRUE(wired.timeline->closed);
    EXPECT_EQ(window.globalUndoManager()->undoActionName(), "Close Track");
    // A second step on top of Close Track, so the undo action name now belongs to the stack's
    // closing.
    wired.userStep([&] { wired.stack->onCloseRequested(); });
    EXPECT_TRUE(wired.stack->emptyState);
    EXPECT_EQ(window.globalUndoManager()->undoActionName(), "Close Stack");
}

// A marker on the player differs from a tag chosen in the timeline: input context, stack selection
// and edited tag all stay as they were.
TEST(MainWindowController, TagMarkerClickOnlyJumps) {
    WiredWindow wired;
    Window& window = wired.window;
    wired.stack->selectClip();
    window.setVideoInputContext(Window::VideoInputContext::stack);
    // Checked before the call, because calling an empty callback would end the test with an
    // exception instead of a clear failure.
    ASSERT_TRUE(window.tagOverlay()->onTagClicked);
    window.tagOverlay()->onTagClicked(makeTag("Shot", 3));
    EXPECT_EQ(window.videoInputContext(), Window::VideoInputContext::stack);
    EXPECT_FALSE(wired.stack->selected.isEmpty());
    EXPECT_FALSE(window.selection().editedTag());
}

TEST(MainWindowController, CallbacksDoNothingOnceTheWindowIsGone) {
    auto wired = std::make_unique<WiredWindow>();
    // Needed only to copy the callback; the pointer dangles after reset(). The callbacks are
    // copied as their owners are destroyed along with the window.
    VideoPlayerView* player = wired->window.videoPlayerView();
    auto onContinuousSeek = player->onContinuousSeek;
    auto onTagClicked = wired->window.tagOverlay()->onTagClicked;
    auto onRowAdded = wired->timeline->onRowAdded;
    wired.reset();
    // False reports the seek as not handled, since no window is left to carry it out.
    EXPECT_FALSE(onContinuousSeek(3.0));
    onTagClicked(makeTag("Shot", 3)); // must not touch the destroyed window
    onRowAdded("Row 1");
}

} // namespace

namespace {

TEST(MainWindowController, OneKeyAndScrollFilterPerShownWindow) {
    // The counts cover more than this one window, so the test compares with the values found at
    // the start and not with 0 and 1.
    const int keysBefore = KeyboardInputHandler::installedFilterCount();
    const int wheelsBefore = TrackpadGestureHandler::installedFilterCount();
    {
        WiredWindow wired;
        QWidget* view = wired.window.view();
        // The view is shown twice and viewDidAppear() is called on top, yet just one filter of
        // each kind may be installed. A second one would handle each key or scroll twice.
        view->show();
        view->hide();
        view->show();
        wired.window.viewDidAppear();
        EXPECT_EQ(KeyboardInputHandler::installedFilterCount(), keysBefore + 1);
        EXPECT_EQ(TrackpadGestureHandler::installedFilterCount(), wheelsBefore + 1);

        wired.window.viewWillClose();
        EXPECT_EQ(KeyboardInputHandler::installedFilterCount(), keysBefore);
        EXPECT_EQ(TrackpadGestureHandler::installedFilterCount(), wheelsBefore);
        EXPECT_TRUE(wired.window.hover().findChildren<HoverMonitor*>().isEmpty());

        // Closing is not final: showing the view again installs the filter anew. The block then
        // ends with the window still shown, so its destruction has to remove the filters.
        view->hide();
        view->show();
        EXPECT_EQ(KeyboardInputHandler::installedFilterCount(), keysBefore + 1);
    }
    EXPECT_EQ(KeyboardInputHandler::installedFilterCount(), keysBefore);
    EXPECT_EQ(TrackpadGestureHandler::installedFilterCount(), wheelsBefore);
}

// Keys reach the window through its own routing: Ctrl+Z undoes on the window's undo manager.
TEST(MainWindowController, UndoKeyReachesTheWindowsUndoManager) {
    WiredWindow wired;
    QWidget* view = wired.window.view();
    view->resize(900, 600);
    view->show();
    view->activateWindow();
    // The key events below take the window's real routing, so the test stops here if the window
    // never becomes active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    // Set directly and not as a user step, so "A" is the state beneath the rename and one undo
    // leads back to it.
    wired.timeline->rows = {"A"};
    wired.userStep([&] { wired.timeline->onRowRenamed("A", "B"); });
    wired.window.videoPlayerView()->playerState.isHovered = true; // keys act while a player does
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(wired.timeline->rows, QStringList{"A"});
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(wired.timeline->rows, QStringList{"B"});
}

TEST(MainWindowController, TagModeReadsThePlayerWeakly) {
    auto wired = std::make_unique<WiredWindow>();
    // A weak pointer adds no owner. That it expires with the window shows that nothing else held
    // the player.
    std::weak_ptr<TagModePlayer> player = wired->window.tagModePlayer();
    ASSERT_FALSE(player.expired());
    EXPECT_FALSE(player.lock()->currentVideoURL());
    wired.reset();
    EXPECT_TRUE(player.expired());
}

} // namespace
