/*
 * Builds one window's controller and joins its feature objects, panes and player through
 * callbacks. The constructor creates the feature objects and wires them, but widgets come only
 * with loadView(), which makes the root view, the undo manager, the layout with its player, the
 * panes, the control bar and the input handlers, in that order. After that the code mostly
 * forwards: a callback from a pane or the player goes to the feature object that handles it,
 * guarded by a QPointer to the controller. Tags, rows, stacks, drawings and custom tags share the
 * one undo manager. Showing the root view starts the input and hover monitors, and viewWillClose()
 * stops them.
 */
#include "App/MainWindowController.h"

#include "Annotations/ui/AnnotationOverlayView.h"
#include "App/ClipNotes/ClipNoteBand.h"
#include "App/ClipPlaylist/WindowClipPlaylist.h"
#include "App/Commands/WindowCommands.h"
#include "App/EditRouting/WindowEditRouting.h"
#include "App/Export/WindowStackExport.h"
#include "App/Footage/PlayerSeeking.h"
#include "App/Footage/ProjectFootageCommands.h"
#include "App/Footage/ProjectStateUndo.h"
#include "App/Footage/SourceHealth.h"
#include "App/Footage/VideoLoading.h"
#include "App/Footage/VideoOpening.h"
#include "App/FootageDialogs.h"
#include "App/Hover/WindowHover.h"
#include "App/Interchange/WindowInterchange.h"
#include "App/LiveCapture/WindowLiveCapture.h"
#include "App/MainWindowCommandTable.h"
#include "App/MultiRowTrackControllerPane.h"
#include "App/Presentation/PresentationPlayback.h"
#include "App/Presentation/WindowPresentation.h"
#include "App/Recording/WindowRecording.h"
#include "App/Selection/WindowSelection.h"
#include "App/StackClips/RowTitleSlides.h"
#include "App/StackClips/SplitAndNotes.h"
#include "App/StackClips/StackClipEditing.h"
#include "App/StackClips/StackTrimCommands.h"
#include "App/StackClips/StopFrameEditing.h"
#include "App/StackClips/TimelineToStackTransfer.h"
#include "App/StackControllerPane.h"
#include "App/Stacks/StackEditorUndo.h"
#include "App/Stacks/StackLifecycle.h"
#include "App/Stacks/StackPlayback.h"
#include "App/Stacks/WindowSendToStack.h"
#include "App/TagWindowMenuCommands.h"
#include "App/TagWindowViewControllerPane.h"
#include "App/TimelineCommands/SelectionLoopPlayback.h"
#include "App/TimelineCommands/TagBoundaryCommands.h"
#include "App/TimelineCommands/TagNavigation.h"
#include "App/TimelineCommands/TimelineRowCommands.h"
#include "App/WindowControlBar.h"
#include "App/WindowPlayhead.h"
#include "App/WindowTimeline.h"
#include "Controls/ui/NativeColorPicker.h"
#include "Controls/ui/TransientNotice.h"
#include "Input/KeyboardShortcutManager.h"
#include "Input/TrackEditingShortcuts.h"
#include "Input/ui/KeyboardInputHandler.h"
#include "Input/ui/TrackpadGestureHandler.h"
#include "Input/ui/TransportCommands.h"
#include "Layout/ui/FileDropRootView.h"
#include "Layout/ui/QuadrantLayoutController.h"
#include "Platform/Media/Player.h"
#include "Platform/UndoManager.h"
#include "Player/ui/CombinedControlBar.h"
#include "Player/ui/ControlPanelFactory.h"
#include "Player/ui/VideoPlayerEmptyStateView.h"
#include "Player/ui/VideoPlayerTagModePlayer.h"
#include "Player/ui/VideoPlayerView.h"
#include "Recording/LiveCaptureCoordinator.h"
#include "Stack/StackManager.h"
#include "TagWindows/CustomTagManager.h"
#include "TagWindows/TagWindowState.h"
#include "TagWindows/ui/TagWindowViewController.h"
#include "Tagging/TagManager.h"
#include "Tagging/ui/TagOverlayView.h"
#include "Track/TrackRowStore.h"
#include "Track/TrackSelectionManager.h"

#include <QEvent>
#include <QGestureEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

using Platform::MediaTime;

// Each feature object receives a controller that is still being constructed, so its own
// constructor may keep the reference but cannot count on the other members yet. C++ initialises
// members in the order the class declares them, whatever the order of this list.
MainWindowController::MainWindowController()
    : m_footageDialogs(FootageDialogs::makeDefault())
    , m_commands(std::make_unique<MainWindowCommandTable>(*this))
    , m_presentation(std::make_unique<WindowPresentation>(*this))
    , m_stackTrims(std::make_unique<StackTrimCommands>(*this))
    , m_stackClipEditing(std::make_unique<StackClipEditing>(*this))
    , m_clipNotes(std::make_unique<ClipNoteBand>(*this))
    , m_rowTitleSlides(std::make_unique<RowTitleSlides>(*this))
    , m_splitAndNotes(std::make_unique<SplitAndNotes>(*this))
    , m_stackTransfer(std::make_unique<TimelineToStackTransfer>(*this))
    , m_tagNavigation(std::make_unique<TagNavigation>(*this))
    , m_selectionLoopPlayback(std::make_unique<SelectionLoopPlayback>(*this))
    , m_tagBoundaries(std::make_unique<TagBoundaryCommands>(*this))
    , m_rowCommands(std::make_unique<TimelineRowCommands>(*this))
    , m_stopFrames(std::make_unique<StopFrameEditing>(*this))
    , m_stackLifecycle(std::make_unique<StackLifecycle>(*this))
    , m_stackEditorUndo(std::make_unique<StackEditorUndo>(*this))
    , m_stackPlayback(std::make_unique<StackPlayback>(*this))
    , m_sendToStack(std::make_unique<WindowSendToStack>(*this))
    , m_selection(std::make_unique<WindowSelection>(*this))
    , m_hover(std::make_unique<WindowHover>(*this))
    , m_windowCommands(std::make_unique<WindowCommands>(*this))
    , m_clipPlaylist(std::make_unique<WindowClipPlaylist>(*this))
    , m_footage(std::make_unique<VideoLoading>(*this))
    , m_videoOpening(std::make_unique<VideoOpening>(*this))
    , m_playerSeeking(std::make_unique<PlayerSeeking>(*this))
    , m_sourceHealth(std::make_unique<SourceHealth>(*this))
    , m_projectFootage(std::make_unique<ProjectFootageCommands>(*this))
    , m_projectState(std::make_unique<ProjectStateUndo>(*this))
    , m_recording(std::make_unique<WindowRecording>(*this))
    , m_liveCapture(std::make_unique<WindowLiveCapture>(*this))
    , m_interchange(std::make_unique<WindowInterchange>(*this))
    , m_editRouting(std::make_unique<WindowEditRouting>(*this))
    , m_stackExport(std::make_unique<WindowStackExport>(*this))
    , m_keyTargets(std::make_unique<WindowKeyTargets>(*this)) {
    // The makers are only stored here and are called during loadView(), so a maker replaced or set
    // to null before that takes effect. A null maker leaves its pane out, and the setup code then
    // skips the callbacks for it.
    paneMakers.timeline = &MultiRowTrackControllerPane::make;
    paneMakers.tagWindow = &TagWindowViewControllerPane::make;
    paneMakers.stack = &StackControllerPane::make;
    // Wiring starts in the body because one feature is wired to others: wireInterchange(), for
    // one, writes into m_videoOpening and captures calls to m_stackLifecycle and m_projectFootage.
    // The player, the panes and the transport do not exist yet, so a wired callback has to look
    // them up when it runs and not capture them now.
    wirePresentation();
    wireStackTrims();
    wireStackClipEditing();
    wireClipNotes();
    wireRowTitleSlides();
    wireSplitAndNotes();
    wireStackTransfer();
    wireTagNavigation();
    wireSelectionLoopPlayback();
    wireTagBoundaries();
    wireStopFrames();
    wireStackLifecycle();
    wireStackEditorUndo();
    wireStackPlayback();
    wireSendToStack();
    wireSelection();
    wireHover();
    wireWindowCommands();
    wireClipPlaylist();
    wireFootage();
    wireRecording();
    wireLiveCapture();
    wireInterchange();
    wireEditRouting();
    wireStackExport();
}

// --- the hooks several features share ---------------------------------------------------------------

std::function<bool()> MainWindowController::presentingHook() {
    // The hooks in this group capture a QPointer, so they can be stored by objects that outlive
    // the window. Once the controller is gone this one answers false, the same as when
    // presentation mode is off.
    return [weakSelf = QPointer<MainWindowController>(this)] {
        return weakSelf && weakSelf->m_presentation->isPresentationModeEnabled();
    };
}

// Asks a different question from presentingHook(): active, not enabled. The two are separate
// queries on m_presentation, so one hook cannot stand in for the other.
std::function<bool()> MainWindowController::presentationActiveHook() {
    return [weakSelf = QPointer<MainWindowController>(this)] {
        return weakSelf && weakSelf->m_presentation->isPresentationModeActive();
    };
}

std::function<void(const QString&)> MainWindowController::refuseHook() {
    return [weakSelf = QPointer<MainWindowController>(this)](const QString& reason) {
        if (weakSelf)
            weakSelf->m_windowCommands->refuseCommand(reason);
    };
}

// An empty result has two causes, no tag being edited or a controller that is gone, and the caller
// cannot tell them apart.
std::function<std::optional<VideoTag>()> MainWindowController::editedTagHook() {
    return [weakSelf = QPointer<MainWindowController>(this)]() -> std::optional<VideoTag> {
        return weakSelf ? weakSelf->m_selection->editedTag() : std::nullopt;
    };
}

std::function<void(const std::optional<VideoTag>&)> MainWindowController::editedTagChangedHook() {
    return [weakSelf = QPointer<MainWindowController>(this)](const std::optional<VideoTag>& tag) {
        if (weakSelf)
            weakSelf->m_selection->setEditedTag(tag);
    };
}

// Goes straight to the player seek. The timeline's onSeekRequested tries stack playback and a
// global seek first, so this hook suits callers whose time already belongs to the player.
std::function<void(MediaTime)> MainWindowController::seekPlayerHook() {
    return [weakSelf = QPointer<MainWindowController>(this)](MediaTime time) {
        if (weakSelf)
            weakSelf->m_playerSeeking->seekVideoPlayer(time);
    };
}

// The root view and the player both use this hook, so a drop is treated alike on either. The inner
// handler is read at the moment of the drop, which lets handleDroppedFiles be replaced after the
// hook was handed out; while it is unset, drops are ignored.
std::function<void(const QList<QUrl>&)> MainWindowController::droppedFilesHook() {
    return [weakSelf = QPointer<MainWindowController>(this)](const QList<QUrl>& urls) {
        if (weakSelf && weakSelf->handleDroppedFiles)
            weakSelf->handleDroppedFiles(urls);
    };
}

// Qt clears a QPointer in the QObject base destructor, after this body and the members are done,
// so the weak guards still pass while this runs. The parts that can call back are therefore taken
// down here by hand, while the feature objects they call still exist.
MainWindowController::~MainWindowController() {
    // The panes' callbacks hold this controller weakly; the input handlers and the hover monitor go
    // with it, so no application filter of a closed window stays behind.
    delete m_keyboardHandler;
    delete m_trackpadHandler;
    // This may be the second stop, since viewWillClose() stops the monitor too. It is repeated for
    // a controller destroyed without that call.
    m_hover->stopMonitoring();
    // The bar was built on the player view and its two rows are children of that view, so it goes
    // before the view can be deleted below.
    m_controlPanel.reset();
    // The stack editor works on a container inside the root view: it goes before the view does.
    m_stack.reset();
    if (m_view && !m_view->parent())
        delete m_view; // not placed in a window: the view is still the controller's
}

// Asked of m_footage each time; the controller keeps no copy that would have to be updated when
// the video changes.
std::optional<QUrl> MainWindowController::shownVideoURL() const {
    return m_footage->currentVideoURL();
}

// Assigned in setupQuadrantLayout(), so there is a player to return only after loadView().
VideoPlayerView* MainWindowController::videoPlayerView() const {
    return m_playerView;
}

TagOverlayView* MainWindowController::tagOverlay() const {
    return m_tagOverlay;
}

// Runs once; later calls return at the first test. The order of the steps matters: the layout step
// hands the undo manager to the stores, and the input step needs the player and checks which panes
// were made.
void MainWindowController::loadView() {
    if (m_view)
        return;
    // 1-2. The root view takes dropped files.
    auto* root = new FileDropRootView;
    m_view = root;
    m_view->setFocusPolicy(Qt::StrongFocus); // the controller can take the window's keys first
    m_view->setMouseTracking(true);
    // eventFilter() gets the root view's Show event, which starts the monitors, and its pan
    // gesture from here.
    m_view->installEventFilter(this);
    root->onFilesDropped = droppedFilesHook();

    // 3. One undo manager for every edit of the window, made before anything that registers on it.
    m_globalUndoManager = std::make_shared<Platform::UndoManager>();
    m_globalUndoManager->setLevelsOfUndo(kLevelsOfUndo);

    // 4-6.
    setupTrackEditingShortcuts();
    setupQuadrantLayout();
    setupInputHandlers();
    // Comes last because it dereferences m_transport, which exists only after setupInputHandlers()
    // has called setupTransport().
    m_presentation->registerCommands(*m_commands, *m_transport);
}

// The shortcut manager comes from shared() and is not owned by this window; it is given a raw
// pointer to m_keyTargets, which the controller owns. This runs before the layout and the panes
// are made, so no pane pointer could be passed at this point.
void MainWindowController::setupTrackEditingShortcuts() {
    TrackEditingShortcuts::registerAll(KeyboardShortcutManager::shared(), this, m_keyTargets.get());
}

// Makes the layout and its player first, then everything that attaches to the player, then the
// timeline. The stores are read here: a tag, row, stack or custom tag store assigned to the
// controller later does not get the window's undo manager from this code.
void MainWindowController::setupQuadrantLayout() {
    QPointer<MainWindowController> weakSelf(this);

    // 1-2. The tag store (the document normally gives one) and its callbacks.
    if (!tagManager)
        tagManager = std::make_shared<TagManager>();
    // Set on a store given from outside as well as on a new one, so tag edits are undone together
    // with the window's other edits.
    tagManager->undoManagerProvider = m_globalUndoManager;

    // 3. The four-pane layout fills the root view; it makes the player.
    m_layout = new QuadrantLayoutController(this);
    auto* rootLayout = new QVBoxLayout(m_view);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->addWidget(m_layout->view());
    m_playerView = m_layout->videoPlayerView();
    // One adapter is held in both members, so tag mode and the tag window drive the same player
    // and cannot drift apart.
    auto windowPlayer = std::make_shared<VideoPlayerTagModePlayer>(m_playerView);
    m_tagModePlayer = windowPlayer;
    m_tagWindowPlayer = windowPlayer;

    // 4. Dominance of this window's layout only.
    m_selection->observeLayoutDominance();

    // The calls from here to the capture handler need the player made above; moved before the
    // layout they would find none.
    installPlayerTickAndScopedSeek();
    m_presentation->playback().installPlayback();
    m_clipNotes->installRenderer();
    m_clipPlaylist->installCaptureHandler();

    // 5-6. The tag overlay and the player's callbacks.
    m_tagOverlay = new TagOverlayView;
    // The overlay gets a raw pointer, so the tagManager member has to keep the store alive while
    // the overlay uses it. Giving the controller another store later also means calling
    // setTagManager() again.
    m_tagOverlay->setTagManager(tagManager.get());
    m_playerView->tagOverlay = m_tagOverlay;
    // A click on the overlay only jumps to the tag. Clicking it in the timeline also makes it the
    // edited tag, see onTagSelected in setupTimelineCallbacks().
    m_tagOverlay->onTagClicked = [weakSelf](const VideoTag& tag) {
        if (weakSelf)
            weakSelf->m_tagNavigation->jumpToTag(tag);
    };
    m_playerView->onFilesDropped = droppedFilesHook();
    // A video that fails while playing is told as a sheet on this window, not as a free-standing box.
    m_playerView->alertPresenter = [weakSelf](const QString& title, const QString& text) {
        // The window is looked up when the failure happens, because the root view may be placed in
        // a window only after this callback was set.
        if (weakSelf && weakSelf->m_footageDialogs && weakSelf->m_view)
            weakSelf->m_footageDialogs->showSheetAlert(weakSelf->m_view->window(), title, text);
    };
    m_playerView->emptyStateView()->onOpenVideo = [weakSelf] {
        if (weakSelf && weakSelf->onOpenVideoRequested)
            weakSelf->onOpenVideoRequested();
    };
    m_playerView->emptyStateView()->onStartLiveCapture = [weakSelf] {
        if (weakSelf)
            weakSelf->m_liveCapture->menuToggleLiveCapture();
    };

    // 8. The timeline, with the window's undo manager for its rows and the drawings.
    if (trackRowStore)
        trackRowStore->undoManager = m_globalUndoManager;
    // The row store has its undo manager before the pane is made. If there is no maker or it gives
    // nothing, the timeline callbacks below and the transport's row command are left out.
    if (paneMakers.timeline)
        m_timeline = paneMakers.timeline(*this);
    if (stackManager)
        stackManager->undoManager = m_globalUndoManager;
    m_playerView->annotationOverlay()->annotationUndoManager = m_globalUndoManager;
    m_stopFrames->installAnnotationOverlayHandlers();
    // Like the tag store, the custom tags are created when none were given. A missing row store or
    // stack manager stays missing, and the stack commands in setupTransport() test for that when
    // they run.
    if (!customTagManager)
        customTagManager = std::make_shared<CustomTagManager>();
    customTagManager->undoManager = m_globalUndoManager;

    // 9. Timeline callbacks.
    if (m_timeline)
        setupTimelineCallbacks();
    m_tagNavigation->followTagEdits(); // after the timeline, which listens to the same store callbacks

    setupQuadrantContent();
}

// Puts the overlay and the panes in place and then adds the controls. The tag window and stack
// makers run here, after the tag stores and the undo manager are ready, so a pane may use them
// while it is being made.
void MainWindowController::setupQuadrantContent() {
    // 1. The tag overlay over the whole player.
    m_tagOverlay->setParent(m_playerView);
    // No layout manages the overlay's size. It is fitted once here and again by
    // layoutControlStacks() whenever the player is resized.
    m_tagOverlay->setGeometry(m_playerView->rect());
    m_tagOverlay->show();

    // 2-5. The panes that exist replace the layout's placeholders.
    if (m_timeline)
        m_layout->setTrackView(m_timeline->containerView());
    if (paneMakers.tagWindow)
        m_tagWindow = paneMakers.tagWindow(*this);
    if (m_tagWindow) {
        setupTagWindowCallbacks();
        m_layout->setTagWindowView(m_tagWindow->view());
    }
    if (paneMakers.stack)
        m_stack = paneMakers.stack(*this);
    if (m_stack) {
        setupStackCallbacks();
        m_layout->setStackTrackView(m_stack->containerView());
    }
    m_sendToStack->installSendToStackMenuProviders();
    // The hover monitor sees moves over every pane.
    for (QWidget* pane : {m_layout->view(), static_cast<QWidget*>(m_playerView), trackPaneView(),
                          tagWindowPaneView(), stackPaneView()}) {
        // Without mouse tracking Qt reports moves only while a button is held. The setting does
        // not pass to child widgets, so each pane needs its own call. The pane getters can return
        // null, hence the test.
        if (pane)
            pane->setMouseTracking(true);
    }
    // Must follow the overlay's setParent(): Qt puts a newly added child above its siblings, so
    // the control rows made here lie over the tag overlay and stay visible and clickable.
    setupControls();
}

// The three pane getters ask the layout and not m_timeline, m_tagWindow or m_stack, so they return
// whatever widget the layout holds there. Before loadView() they return null.
QWidget* MainWindowController::trackPaneView() const {
    return m_layout ? m_layout->trackView() : nullptr;
}

QWidget* MainWindowController::tagWindowPaneView() const {
    return m_layout ? m_layout->tagWindowView() : nullptr;
}

QWidget* MainWindowController::stackPaneView() const {
    return m_layout ? m_layout->stackTrackView() : nullptr;
}

// Called only when a timeline exists. Several of the callbacks use m_timeline without a test and
// rely on it staying in place once they are installed.
void MainWindowController::setupTimelineCallbacks() {
    QPointer<MainWindowController> weakSelf(this);
    TimelinePane& timeline = *m_timeline;
    timeline.onScrubGestureActive = [weakSelf](bool active) {
        if (!weakSelf || !weakSelf->m_playerView)
            return;
        // The hold ends only on the report with false, so the timeline has to report the end of
        // each scrub as well as its start.
        if (active)
            weakSelf->m_playerView->beginExplicitScrubHold();
        else
            weakSelf->m_playerView->endExplicitScrubHold();
    };
    // Marks the track as the input context, clears the selections elsewhere, then tries three ways
    // to seek and stops at the first that accepts. For a click at 12.5 s,
    // showProjectVideoForTimeline(12.5) returning true ends it; otherwise
    // seekToGlobalContinuous(12.5) is tried, and only if that returns false does the player get
    // the time directly.
    timeline.onSeekRequested = [weakSelf](MediaTime time) {
        if (!weakSelf)
            return;
        weakSelf->setVideoInputContext(VideoInputContext::track);
        weakSelf->m_selection->clearOtherSelections(WindowSelection::Source::track);
        if (weakSelf->m_stackPlayback->showProjectVideoForTimeline(time.seconds()))
            return;
        if (!weakSelf->m_footage->seekToGlobalContinuous(time.seconds()))
            weakSelf->m_playerSeeking->seekVideoPlayer(time);
    };
    // The tag is stored in two places that have to agree: m_selection, which editedTagHook()
    // reads, and the timeline's own selection manager. A change that sets one has to set the other
    // too.
    timeline.onTagSelected = [weakSelf](const VideoTag& tag) {
        if (!weakSelf)
            return;
        weakSelf->m_tagNavigation->jumpToTag(tag);
        weakSelf->m_selection->setEditedTag(tag);
        weakSelf->setVideoInputContext(VideoInputContext::track);
        weakSelf->m_selection->clearOtherSelections(WindowSelection::Source::track);
        weakSelf->m_timeline->selectionManager().setEditableTag(tag);
    };
    // Sent through the same path as the Delete key without modifiers, so both ways of deleting
    // behave alike. With nothing selected the request is dropped.
    timeline.onDeleteSelectionRequested = [weakSelf] {
        if (weakSelf && weakSelf->m_timeline->hasActiveSelections())
            weakSelf->m_timeline->handleKeyboardShortcut(QStringLiteral("delete"), Qt::NoModifier);
    };
    // An empty tag means the timeline's selection was dropped, and it is passed on to both
    // holders. It then clears the other selections as well, unless a clearing run is already under
    // way: in that case the empty tag may be a result of that run and must not start another.
    timeline.onTagSelectedForEditing = [weakSelf](const std::optional<VideoTag>& tag) {
        if (!weakSelf)
            return;
        weakSelf->m_selection->setEditedTag(tag);
        weakSelf->m_timeline->selectionManager().setEditableTag(tag);
        if (!tag && !weakSelf->m_selection->isClearingSelections())
            weakSelf->m_selection->clearOtherSelections(WindowSelection::Source::track);
    };
    // Starting to edit a row, like clicking its label below, counts as a selection in the track,
    // so the other panes give theirs up although no tag is involved.
    timeline.onRowEditModeStarted = [weakSelf] {
        if (weakSelf)
            weakSelf->m_selection->clearOtherSelections(WindowSelection::Source::track);
    };
    timeline.onRowLabelClicked = [weakSelf] {
        if (weakSelf)
            weakSelf->m_selection->clearOtherSelections(WindowSelection::Source::track);
    };
    timeline.onRowRenamed = [weakSelf](const QString& oldName, const QString& newName) {
        if (weakSelf)
            weakSelf->m_rowCommands->handleRowRenamed(oldName, newName);
    };
    timeline.onRowAdded = [weakSelf](const QString& label) {
        if (weakSelf)
            weakSelf->m_rowCommands->handleRowAdded(label);
    };
    timeline.onRowOrderChanged = [weakSelf](const QStringList& oldOrder, const QStringList& newOrder) {
        if (weakSelf)
            weakSelf->m_rowCommands->handleRowOrderChanged(oldOrder, newOrder);
    };
    // Sets the edited tag in both holders as onTagSelected does, but neither seeks nor changes the
    // input context, so the player stays where it is when editing begins.
    timeline.onTagEditingStarted = [weakSelf](const VideoTag& tag) {
        if (!weakSelf)
            return;
        weakSelf->m_selection->setEditedTag(tag);
        weakSelf->m_timeline->selectionManager().setEditableTag(tag);
    };
    timeline.onCloseTrack = [weakSelf] {
        if (weakSelf)
            weakSelf->m_windowCommands->menuCloseTrack();
    };
    timeline.onAddToStackRequested = [weakSelf] {
        if (weakSelf)
            weakSelf->m_stackTransfer->addSelectedTagToStack();
    };
    // Closing the timeline cleared the time display; the paused player reports no new time, so the
    // display is filled again from the player when the timeline comes back.
    timeline.onTrackReopened = [weakSelf] {
        if (!weakSelf)
            return;
        WindowControlBar::refreshTime(*weakSelf);
        // After Close Video the arrow brings the video back too, so the track shows its tags.
        weakSelf->m_windowCommands->trackReopened();
    };
}

// The general stack callbacks are wired first and the three below are assigned after them, so
// these are the ones in force if a member is set in both places.
void MainWindowController::setupStackCallbacks() {
    wireStackPaneCallbacks();
    QPointer<MainWindowController> weakSelf(this);
    m_stack->onSelectionMade = [weakSelf] {
        if (weakSelf)
            weakSelf->m_selection->clearOtherSelections(WindowSelection::Source::stack);
    };
    // Has its own handler, unlike a new selection, which goes to clearOtherSelections() with the
    // stack as its source.
    m_stack->onSelectionCleared = [weakSelf] {
        if (weakSelf)
            weakSelf->m_selection->handleStackSelectionCleared();
    };
    m_stack->onCloseRequested = [weakSelf] {
        if (weakSelf)
            weakSelf->m_windowCommands->menuCloseStack();
    };
}

// Build mode and tag mode report under separate sources, so the selection code can tell which half
// of the tag window was used. In build mode, making and clearing a selection both lead to the same
// call.
void MainWindowController::setupTagWindowCallbacks() {
    QPointer<MainWindowController> weakSelf(this);
    m_tagWindow->onBuildModeSelectionMade = [weakSelf] {
        if (weakSelf)
            weakSelf->m_selection->clearOtherSelections(WindowSelection::Source::buildMode);
    };
    m_tagWindow->onBuildModeSelectionCleared = [weakSelf] {
        if (weakSelf)
            weakSelf->m_selection->clearOtherSelections(WindowSelection::Source::buildMode);
    };
    m_tagWindow->onTagModeInteraction = [weakSelf] {
        if (weakSelf)
            weakSelf->m_selection->clearOtherSelections(WindowSelection::Source::tagMode);
    };
}

// Returns copies in the order of allButtons(), keeping only the label kind: from label, other,
// label come the first and third. The list is empty when there is no tag window, no selected
// template or no label button, and the caller cannot tell which.
std::vector<CustomTagButton> MainWindowController::currentLabelButtons() const {
    if (!m_tagWindow)
        return {};
    const std::optional<TagWindowTemplate>& selected = m_tagWindow->windowState().selectedTemplate();
    if (!selected)
        return {};
    std::vector<CustomTagButton> labels;
    for (const CustomTagButton& button : selected->tagWindow.allButtons()) {
        if (button.kind == CustomTagButtonKind::label)
            labels.push_back(button);
    }
    return labels;
}

// Needs the player and the tag overlay, because layoutControlStacks() places all of them together.
void MainWindowController::setupControls() {
    m_controlPanel = std::make_unique<CombinedControlBar>(
        m_playerView, std::make_shared<ProfessionalControlPanelFactory>());
    // The two rows sit in the player's bottom band, above everything else; clicks reach them first.
    m_controlPanel->sliderStack()->setParent(m_playerView);
    m_controlPanel->controlStack()->setParent(m_playerView);
    m_controlPanel->sliderStack()->show();
    m_controlPanel->controlStack()->show();
    m_playerView->registerPrioritizedInteractiveOverlay(m_controlPanel->sliderStack());
    m_playerView->registerPrioritizedInteractiveOverlay(m_controlPanel->controlStack());
    // Later resizes of the player reach layoutControlStacks() through this filter. The direct call
    // that follows covers the size the player already has, for which no new event will come.
    m_playerView->installEventFilter(this);
    layoutControlStacks();

    QPointer<MainWindowController> weakSelf(this);
    m_controlPanel->onScrubToGlobalTime = [weakSelf](double seconds) {
        if (weakSelf)
            weakSelf->m_footage->seekToGlobalContinuous(seconds);
    };
    m_controlPanel->onScrubPreviewGlobalTime = [weakSelf](double seconds) {
        if (weakSelf)
            weakSelf->m_footage->previewGlobalScrub(seconds);
    };
    // The player is told whether the seek was taken; false comes back when the footage declines it
    // or the controller is gone. The scrub callback of the bar above ignores that answer.
    m_playerView->onContinuousSeek = [weakSelf](double seconds) {
        return weakSelf && weakSelf->m_footage->seekToGlobalContinuous(seconds);
    };
    m_controlPanel->onBoundaryCrossed = [weakSelf](bool forward) {
        if (weakSelf)
            weakSelf->m_stackPlayback->handleBoundaryCrossed(forward);
    };
}

// For a player of 640 by 360 the slider row lies at y 302 to 322 and the buttons at 322 to 352,
// both 624 wide, with 8 px free below. A player narrower than 16 px gives width 0 and not a
// negative one. The control panel must exist: setupControls() has just made it, and eventFilter()
// tests for it.
void MainWindowController::layoutControlStacks() {
    const int width = m_playerView->width();
    const int height = m_playerView->height();
    // Buttons from 8 to 38 px above the bottom edge, the slider row from 38 to 58.
    m_controlPanel->sliderStack()->setGeometry(8, height - 38 - 20, std::max(width - 16, 0), 20);
    m_controlPanel->controlStack()->setGeometry(8, height - 8 - 30, std::max(width - 16, 0), 30);
    // The inset of 58 is the distance from the bottom edge to the top of the slider row. It has to
    // change together with the row positions above.
    TransientNotice::setBottomInset(m_playerView, 38 + 20); // messages stay above both rows
    m_tagOverlay->setGeometry(m_playerView->rect());
}

// Watches the root view and the player. Resize and Show are only observed and go on to the widget
// as usual; a pan gesture alone can be consumed, depending on the trackpad handler's answer.
bool MainWindowController::eventFilter(QObject* watched, QEvent* event) {
    // The event's type is checked before `watched` is compared with a view: a view in its destructor
    // still sends events, and the comparison would take it for the view type it no longer is.
    const QEvent::Type type = event->type();
    // The destructor resets the control panel before the view goes, so a resize arriving during
    // teardown is ignored here.
    if (type == QEvent::Resize && m_controlPanel && watched == m_playerView)
        layoutControlStacks();
    // Show can arrive more than once, for example when the window is hidden and shown again, so
    // whatever viewDidAppear() calls has to bear repetition.
    if (type == QEvent::Show && watched == m_view)
        viewDidAppear();
    // The two-finger pan over the root view scrubs like the trackpad.
    if (type == QEvent::Gesture && m_trackpadHandler && watched == m_view) {
        // gesture() returns null when the event carries some other gesture; the event then takes
        // the normal path.
        if (QGesture* pan = static_cast<QGestureEvent*>(event)->gesture(Qt::PanGesture))
            return m_trackpadHandler->handleGesture(pan);
    }
    return QObject::eventFilter(watched, event);
}

// Runs after the panes are made, because it decides once, by their presence, which row commands
// the transport gets. For a missing pane the function is simply not assigned. The player is
// fetched through a function at each use and not stored.
void MainWindowController::setupTransport() {
    QPointer<MainWindowController> weakSelf(this);
    m_transport = std::make_unique<TransportCommands>(
        this, [weakSelf]() -> VideoPlayerView* { return weakSelf ? weakSelf->videoPlayerView() : nullptr; });
    m_transport->lastTrackStackHoverProvider = [weakSelf] {
        // Track is the answer when the controller is gone, so the caller always has a valid side
        // to work with.
        return weakSelf ? weakSelf->m_hover->lastTrackStackHover() : TrackStackHover::track;
    };
    if (m_timeline) {
        m_transport->addTimelineRow = [weakSelf] {
            if (weakSelf && weakSelf->m_timeline)
                weakSelf->m_timeline->addNewRow();
        };
    }
    if (m_stack) {
        m_transport->addStackRow = [weakSelf] {
            // The stack manager is tested when the command runs, not when it is installed, so the
            // command does nothing while no manager is set.
            if (weakSelf && weakSelf->m_stack && weakSelf->stackManager)
                weakSelf->m_stack->addNewRow();
        };
        m_transport->toggleStackEditorMode = [weakSelf] {
            if (weakSelf && weakSelf->m_stack && weakSelf->stackManager)
                weakSelf->m_stack->toggleMode();
        };
    }
    // Installed whether or not there is a stack pane. It calls the same method as the timeline's
    // onAddToStackRequested, so both ways in give the same result.
    m_transport->addTrackSelectionToStack = [weakSelf] {
        if (weakSelf)
            weakSelf->m_stackTransfer->addSelectedTagToStack();
    };
}

// The transport comes first, since the transport methods the controller offers for input, such as
// togglePlayPause(), do nothing without it. The trackpad handler takes m_playerView, so the layout
// must already be set up.
void MainWindowController::setupInputHandlers() {
    setupTransport();
    installStopFrameCommands();
    // 1-2. Key routing and scroll scrubbing, one application filter each for this window.
    m_keyboardHandler = new KeyboardInputHandler(this, m_view, this);
    m_trackpadHandler = new TrackpadGestureHandler(this, m_playerView, nullptr, nullptr, this);
    installInputMonitors();
    // 3. The two-finger pan on the root view.
    m_view->grabGesture(Qt::PanGesture);
}

// Called from setupInputHandlers() and again whenever the view is shown, so both setup calls must
// cope with a monitor that is already installed.
void MainWindowController::installInputMonitors() {
    if (m_keyboardHandler)
        m_keyboardHandler->setupKeyEventMonitoring();
    if (m_trackpadHandler)
        m_trackpadHandler->setupScrollWheelMonitor();
}

// Removes the monitors but keeps the handlers, so showing the window again can restart them
// through viewDidAppear(). The null tests allow a close before loadView() has run.
void MainWindowController::viewWillClose() {
    if (m_keyboardHandler)
        m_keyboardHandler->removeKeyEventMonitoring();
    if (m_trackpadHandler)
        m_trackpadHandler->removeScrollWheelMonitor();
    m_hover->stopMonitoring();
    m_recording->windowWillClose();
    m_liveCapture->windowWillClose();
}

// The counterpart of viewWillClose(), reached from the root view's Show event. It restarts what
// closing stopped, so a step added to one usually needs its match in the other.
void MainWindowController::viewDidAppear() {
    installInputMonitors(); // again after a close; once only while shown
    m_presentation->watchPresentationWindow();
    m_recording->windowDidAppear();
    // The focus request runs on a later turn of the event loop, and only if the window still exists.
    QPointer<MainWindowController> weakSelf(this);
    // The window is still being shown at this point. Waiting one turn also allows for a window
    // hidden again in the meantime, which then gets no focus. With the controller as context, Qt
    // drops the call if the controller is destroyed first.
    QTimer::singleShot(0, this, [weakSelf] {
        if (weakSelf && weakSelf->m_view && weakSelf->m_view->window()->isVisible())
            weakSelf->m_view->setFocus(Qt::OtherFocusReason);
    });
    // One hover monitor per window, replacing any installed before.
    m_hover->startMonitoring();
}

// --- transport: the transport commands carry them out ----------------------------------------------

VideoControlActions* MainWindowController::activePlayerForInput() {
    // Null until setupTransport() has run, so callers have to accept null. The transport methods
    // below make the same test and do nothing before then.
    return m_transport ? m_transport->activePlayerForInput() : nullptr;
}

void MainWindowController::togglePlayPause() {
    if (m_transport)
        m_transport->togglePlayPause();
}

void MainWindowController::nextFrame() {
    if (m_transport)
        m_transport->nextFrame();
}

void MainWindowController::previousFrame() {
    if (m_transport)
        m_transport->previousFrame();
}

void MainWindowController::seek(Direction direction, double seconds) {
    if (m_transport)
        m_transport->seek(direction, seconds);
}

void MainWindowController::scrub(Direction direction, double velocity) {
    if (m_transport)
        m_transport->scrub(direction, velocity);
}

// Connects m_interchange with the objects that open videos, projects and templates, in both
// directions. It runs from the constructor, before any view exists, so the callbacks find their
// targets only when called.
void MainWindowController::wireInterchange() {
    QPointer<MainWindowController> weakSelf(this);
    WindowInterchange& interchange = *m_interchange;
    interchange.registerCommands(*m_commands);
    // A returned text is the reason the project was not opened. The fixed text is given when the
    // controller is gone or nobody has set openProjectPackage.
    interchange.onOpenProject = [weakSelf](const QString& path) -> std::optional<QString> {
        if (!weakSelf || !weakSelf->m_projectFootage->openProjectPackage)
            return QStringLiteral("Projects cannot be opened here.");
        return weakSelf->m_projectFootage->openProjectPackage(path);
    };
    // The tag window is made later, in loadView(), so it is looked up on each call. The three
    // template callbacks copy this helper, and each does nothing while it returns null.
    const auto tagWindow = [weakSelf] {
        return weakSelf ? TagWindowMenuCommands::controller(*weakSelf) : nullptr;
    };
    interchange.onOpenTemplate = [tagWindow](const QString& path) {
        if (TagWindowViewController* tags = tagWindow())
            tags->openTemplateFromFile(path);
    };
    interchange.onExportTemplate = [tagWindow] {
        if (TagWindowViewController* tags = tagWindow())
            tags->exportTemplate();
    };
    interchange.onChooseTemplate = [tagWindow] {
        if (TagWindowViewController* tags = tagWindow())
            tags->openTemplateFromFile();
    };
    // An empty set of imports is passed on as no value at all, so the receiver need not tell an
    // empty set from a missing one.
    interchange.onOpenVideosInNewWindow = [weakSelf](const QList<QUrl>& videos, const DropImports& imports) {
        if (weakSelf)
            weakSelf->m_videoOpening->openVideosInNewWindow(
                videos, imports.isEmpty() ? std::nullopt : std::optional<DropImports>(imports));
    };
    // The imports are stored before the videos are handed over, so they are already in place if
    // the opening asks for them at once. An empty set is not stored, which leaves any imports
    // already pending as they were.
    interchange.onLoadVideosThenImport = [weakSelf](const QList<QUrl>& videos, const DropImports& imports) {
        if (!weakSelf)
            return;
        if (!imports.isEmpty())
            weakSelf->m_videoOpening->setPendingDropImports(imports);
        weakSelf->m_videoOpening->handleOpenedVideoURLs(videos);
    };
    interchange.onSwitchToStack = [weakSelf](const QString& name) {
        if (weakSelf)
            weakSelf->m_stackLifecycle->switchToStack(name);
    };
    interchange.onRefreshStackMenu = [weakSelf] {
        if (weakSelf)
            weakSelf->m_stackLifecycle->refreshStackMenu();
    };
    interchange.onRefreshStackEmptyState = [weakSelf] {
        if (weakSelf)
            weakSelf->m_stackLifecycle->refreshStackEmptyState();
    };
    // The document is passed by non-const reference, so relocation can change the caller's own
    // copy. If the controller is gone, it is left untouched.
    interchange.onRelocateMissingSources = [weakSelf](const std::vector<QString>& keys,
                                                      ProjectDocument& doc) {
        if (weakSelf)
            weakSelf->m_projectFootage->relocateMissingSources(keys, doc);
    };
    // The window's drops, the files that came with videos and the sibling offer go through it.
    handleDroppedFiles = [weakSelf](const QList<QUrl>& urls) {
        if (weakSelf)
            weakSelf->m_interchange->handleDroppedFiles(urls);
    };
    // Closes the loop begun in onLoadVideosThenImport: m_videoOpening holds the pending imports
    // and can hand them back through this callback to m_interchange for the actual import.
    m_videoOpening->processDropImports = [weakSelf](const VideoOpening::PendingImports& imports) {
        if (weakSelf)
            weakSelf->m_interchange->processDropImports(imports);
    };
    m_videoOpening->offerSiblingTagListIfPresent = [weakSelf] {
        if (weakSelf)
            weakSelf->m_interchange->offerSiblingTagListIfPresent();
    };
}
