#pragma once

#include "App/Input/WindowKeyTargets.h"
#include "App/MainWindowContext.h"
#include "App/MainWindowPanes.h"
#include "Document/ProjectDocument.h"
#include "Input/InputContext.h"
#include "Input/InputRouter.h"
#include "Player/VideoControlActions.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CombinedControlBar;
class CustomTagManager;
class FootageDialogs;
class TagWindowPlayer;
class KeyboardInputHandler;
class LiveCaptureCoordinator;
class MainWindowCommandTable;
class QuadrantLayoutController;
class StackManager;
class StackTrimCommands;
class StackClipEditing;
class ClipNoteBand;
class RowTitleSlides;
class SplitAndNotes;
class TimelineToStackTransfer;
class TagNavigation;
class SelectionLoopPlayback;
class TagBoundaryCommands;
class TimelineRowCommands;
class StopFrameEditing;
class StackLifecycle;
class StackPlayback;
class StackEditorUndo;
class WindowSendToStack;
class VideoLoading;
class VideoOpening;
class PlayerSeeking;
class SourceHealth;
class ProjectFootageCommands;
class ProjectStateUndo;
class WindowInterchange;
class WindowEditRouting;
class WindowStackExport;
class TagManager;
class TagModePlayer;
class TagOverlayView;
class TrackRowStore;
class TrackpadGestureHandler;
class TransportCommands;
class VideoPlayerView;
class WindowPresentation;
class WindowSelection;
class WindowHover;
class WindowCommands;
class WindowClipPlaylist;
class WindowRecording;
class WindowLiveCapture;

namespace Platform {
class MediaTime;
class UndoManager;
} // namespace Platform
struct VideoTag;

// The hub of one project window: it holds the window's models and its one undo manager, builds the
// panes and the feature classes (the sub-folders beside this file), installs the features' hooks on
// one another in its wire…() functions (the MainWindow*.cpp files) and registers their commands.
// It is the router of its window's key and scroll handlers; the keys' commands go to its
// WindowKeyTargets, which hands each to the feature that owns it.
//
// Life cycle: construct, inject the models (the project document does), loadView(), then put
// view() into a window; the window's first show runs viewDidAppear(). Every callback it installs
// holds it weakly (a QPointer) and does nothing once it is gone. Main thread only.
class MainWindowController : public QObject,
                             public VideoControlActions,
                             public InputRouter,
                             public MainWindowContext {
    Q_OBJECT
public:
    using TrackStackHover = ::TrackStackHover;
    using VideoInputContext = ::VideoInputContext;

    static constexpr int kLevelsOfUndo = 50;

    // The panes that later parts of the program provide; an empty maker leaves that quadrant with
    // its placeholder. Set before loadView().
    struct PaneMakers {
        std::function<std::unique_ptr<TimelinePane>(MainWindowController&)> timeline;
        std::function<std::unique_ptr<StackPane>(MainWindowController&)> stack;
        std::function<std::unique_ptr<TagWindowPane>(MainWindowController&)> tagWindow;
    };

    MainWindowController();
    ~MainWindowController() override;

    // --- models the project document injects before loadView() ---------------------------------
    std::shared_ptr<TagManager> tagManager;
    TrackRowStore* trackRowStore = nullptr; // the document's; outlives the window
    std::shared_ptr<StackManager> stackManager;
    // The tag-window library; the set-up makes one when none was given.
    std::shared_ptr<CustomTagManager> customTagManager;
    // The project document of the window; none outside a project.
    std::function<ProjectDocument*()> documentProvider;
    // The tag window defaults to the tag-window controller; clear it to keep the placeholder.
    PaneMakers paneMakers;

    // --- the shell's hooks -------------------------------------------------------------------------
    // Dropped files go here (the import and open paths; installed by the window's interchange);
    // unset, drops are ignored.
    std::function<void(const QList<QUrl>& urls)> handleDroppedFiles;
    // The player's empty state asks for a video; unset, nothing happens.
    std::function<void()> onOpenVideoRequested;
    // The window's live capture, while it has one; the shell asks it before closing and quitting.
    std::shared_ptr<LiveCaptureCoordinator> liveCaptureCoordinator;

    // --- life cycle --------------------------------------------------------------------------------
    // Builds the whole window content, once.
    void loadView();
    bool isViewLoaded() const { return m_view != nullptr; }
    // The window content (the file-drop root view); owned by whoever the caller gives it to.
    QWidget* view() const override { return m_view; }
    // Runs when the view is shown in its window; may run more than once.
    void viewDidAppear();
    // The window closes: its key and scroll filters and its hover monitor go; showing it again
    // brings them back.
    void viewWillClose();

    // --- what the set-up made (the context every feature reads) ------------------------------------
    const std::shared_ptr<Platform::UndoManager>& globalUndoManager() const override {
        return m_globalUndoManager;
    }
    QuadrantLayoutController* quadrantLayoutController() const override { return m_layout; }
    VideoPlayerView* videoPlayerView() const override;
    TagOverlayView* tagOverlay() const override;
    CombinedControlBar* controlPanel() const override { return m_controlPanel.get(); }
    TimelinePane* timelinePane() const override { return m_timeline.get(); }
    StackPane* stackPane() const override { return m_stack.get(); }
    TagWindowPane* tagWindowPane() const override { return m_tagWindow.get(); }
    TagManager* tagStore() const override { return tagManager.get(); }
    TrackRowStore* rowStore() const override { return trackRowStore; }
    const std::shared_ptr<StackManager>& currentStackManager() const override { return stackManager; }
    void setCurrentStackManager(std::shared_ptr<StackManager> manager) override {
        stackManager = std::move(manager);
    }
    ProjectDocument* currentDocument() const override {
        return documentProvider ? documentProvider() : nullptr;
    }
    std::optional<QUrl> shownVideoURL() const override;
    const std::shared_ptr<FootageDialogs>& footageDialogs() const override { return m_footageDialogs; }
    // Replaces the panels and alerts of the window's commands (a default set is made with the window).
    void setFootageDialogs(std::shared_ptr<FootageDialogs> dialogs) { m_footageDialogs = std::move(dialogs); }
    // The bottom pane that video keys and menu commands act on.
    VideoInputContext videoInputContext() const override { return m_videoInputContext; }
    void setVideoInputContext(VideoInputContext context) override { m_videoInputContext = context; }
    // Tag mode reads the player through this; it keeps only a weak reference.
    std::shared_ptr<TagModePlayer> tagModePlayer() const { return m_tagModePlayer; }
    std::shared_ptr<TagWindowPlayer> tagWindowPlayer() const { return m_tagWindowPlayer; }
    MainWindowCommandTable& commands() const { return *m_commands; }
    TransportCommands& transport() const { return *m_transport; }

    // --- input routing -----------------------------------------------------------------------------
    KeyboardInputHandler* keyboardHandler() const { return m_keyboardHandler; }
    TrackpadGestureHandler* trackpadHandler() const { return m_trackpadHandler; }
    // What the keys reach: each hands its key to one feature.
    WindowKeyTargets& keyTargets() const { return *m_keyTargets; }
    KeyRoutingTargets* keyRoutingTargets() override { return m_keyTargets.get(); }
    // The player that keys and gestures drive now (the transport commands decide).
    VideoControlActions* activePlayerForInput() override;
    void togglePlayPause() override;
    void nextFrame() override;
    void previousFrame() override;
    void seek(Direction direction, double seconds) override;
    void scrub(Direction direction, double velocity) override;

    // --- the window's features -----------------------------------------------------------------------
    // One pane's selection at a time and the edited tag.
    WindowSelection& selection() const { return *m_selection; }
    // The pane under the pointer and the commands that follow it.
    WindowHover& hover() const { return *m_hover; }
    // Closing parts of the view, the drawing tools, duplicate, the stack's export and refusals.
    WindowCommands& windowCommands() const { return *m_windowCommands; }
    // Presentation sessions and their playback.
    WindowPresentation& presentation() const { return *m_presentation; }
    // The screen recording.
    WindowRecording& recording() const { return *m_recording; }
    // The live game capture and its live session.
    WindowLiveCapture& liveCapture() const { return *m_liveCapture; }
    // File ▸ Export and Import, dropped and handed-over files.
    WindowInterchange& interchange() const { return *m_interchange; }
    // The Edit menu's Cut, Copy, Paste, Delete and Select All, and Delete on the report screen.
    WindowEditRouting& editRouting() const { return *m_editRouting; }
    // The clip playlist (its window and "Add to Clip Playlist").
    WindowClipPlaylist& clipPlaylist() const { return *m_clipPlaylist; }

    // The footage: the video shown and the player's loading, the sources as one timeline.
    VideoLoading& footage() const { return *m_footage; }
    // The Open Video command, the routing of opened videos and the files that came with them.
    VideoOpening& videoOpening() const { return *m_videoOpening; }
    // Every committed seek of the window's player.
    PlayerSeeking& playerSeeking() const { return *m_playerSeeking; }
    // Source lengths healed, missing videos offered for locating, media advice.
    SourceHealth& sourceHealth() const { return *m_sourceHealth; }
    // New project from videos, append, relocation, foreign project merge, combine.
    ProjectFootageCommands& projectFootage() const { return *m_projectFootage; }
    // Whole-project snapshots and their undo steps.
    ProjectStateUndo& projectState() const { return *m_projectState; }

    // The timeline: Tab and Shift+Tab, the tag boundary commands, the row commands and the loop.
    TagNavigation& tagNavigation() const { return *m_tagNavigation; }
    TagBoundaryCommands& tagBoundaries() const { return *m_tagBoundaries; }
    TimelineRowCommands& rowCommands() const { return *m_rowCommands; }
    SelectionLoopPlayback& selectionLoopPlayback() const { return *m_selectionLoopPlayback; }

    // The stack side: its stacks, the editor's own undo steps, playing its items, timeline tags sent
    // into it, clip edits, trims, split and notes, stop frames, title slides, the clip-note band,
    // Send to Stack and the export.
    StackLifecycle& stackLifecycle() const { return *m_stackLifecycle; }
    StackEditorUndo& stackEditorUndo() const { return *m_stackEditorUndo; }
    StackPlayback& stackPlayback() const { return *m_stackPlayback; }
    TimelineToStackTransfer& stackTransfer() const { return *m_stackTransfer; }
    StackClipEditing& stackClipEditing() const { return *m_stackClipEditing; }
    StackTrimCommands& stackTrims() const { return *m_stackTrims; }
    SplitAndNotes& splitAndNotes() const { return *m_splitAndNotes; }
    StopFrameEditing& stopFrames() const { return *m_stopFrames; }
    RowTitleSlides& rowTitleSlides() const { return *m_rowTitleSlides; }
    ClipNoteBand& clipNotes() const { return *m_clipNotes; }
    WindowSendToStack& sendToStack() const { return *m_sendToStack; }
    WindowStackExport& stackExport() const { return *m_stackExport; }

    // --- what spans features ---------------------------------------------------------------------------
    // The label buttons of the tag window's template, in its order (none without a template).
    std::vector<CustomTagButton> currentLabelButtons() const;
    // The clip-note band follows the stack item shown.
    void refreshClipNoteOverlayForCurrentItem();
    // "Show Clip Notes" (the clip-note band's switch).
    void menuToggleClipNotes();
    // The menu's "Insert Stop Frame" (through the transport commands).
    void menuInsertStopFrame();
    // The document's current stack becomes the window's stack (a stack it cannot read is left alone).
    void installActiveStackManager(ProjectDocument& doc);
    // Shows the first item of a stack row.
    void seekToFirstClipInRow(const QUuid& rowId);

private:
    // The menu command and the transport's route to the stop frame at the playhead (once, at set-up).
    void installStopFrameCommands();
    // Gives the features the window's handlers for what other features own.
    void wirePresentation();
    void wireStackTrims();
    void wireStackClipEditing();
    void wireClipNotes();
    void wireRowTitleSlides();
    void wireSplitAndNotes();
    void wireStackTransfer();
    void wireTagNavigation();
    void wireSelectionLoopPlayback();
    void wireTagBoundaries();
    void wireStopFrames();
    // The stack side (MainWindowStackWiring.cpp).
    void wireStackLifecycle();
    void wireStackEditorUndo();
    void wireStackPlayback();
    void wireSendToStack();
    void wireSelection();
    void wireHover();
    void wireWindowCommands();
    void wireClipPlaylist();
    void wireFootage();
    // Before a video loads: a new project shows the stack's empty state, a window without a stack
    // store takes the document's stack (after Close Video) or gets a new one, and the stack editor is
    // built over the window's stack.
    void prepareStackForVideo(const QUrl& url, bool isNewProject);
    void wireRecording();
    void wireLiveCapture();
    void wireInterchange();
    void wireEditRouting();
    void wireStackExport();
    void setupQuadrantLayout();
    void setupQuadrantContent();
    void setupTimelineCallbacks();
    void setupStackCallbacks();
    void setupTagWindowCallbacks();
    void setupControls();
    void layoutControlStacks();
    void setupTrackEditingShortcuts();
    void setupTransport();
    void setupInputHandlers();
    void installInputMonitors();
    QWidget* trackPaneView() const;
    QWidget* tagWindowPaneView() const;
    QWidget* stackPaneView() const;
    // The stack pane's reports reach the features (MainWindowStackWiring.cpp).
    void wireStackPaneCallbacks();
    // The player's tick drives the held-button previews and the selection loop; its scoped seek is
    // the selection loop's.
    void installPlayerTickAndScopedSeek();
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The hooks several features take from the window, each holding it weakly: presentation mode is
    // on; a presentation is shown; a refused command is told; the edited tag is read and set; the
    // player seeks; dropped files go to handleDroppedFiles.
    std::function<bool()> presentingHook();
    std::function<bool()> presentationActiveHook();
    std::function<void(const QString& reason)> refuseHook();
    std::function<std::optional<VideoTag>()> editedTagHook();
    std::function<void(const std::optional<VideoTag>& tag)> editedTagChangedHook();
    std::function<void(Platform::MediaTime time)> seekPlayerHook();
    std::function<void(const QList<QUrl>& urls)> droppedFilesHook();

    std::shared_ptr<FootageDialogs> m_footageDialogs;
    QPointer<QWidget> m_view; // a FileDropRootView
    std::shared_ptr<Platform::UndoManager> m_globalUndoManager;
    QuadrantLayoutController* m_layout = nullptr; // a child of this controller
    QPointer<VideoPlayerView> m_playerView;
    VideoInputContext m_videoInputContext = VideoInputContext::track;
    QPointer<TagOverlayView> m_tagOverlay;
    std::unique_ptr<CombinedControlBar> m_controlPanel;
    std::unique_ptr<TimelinePane> m_timeline;
    std::unique_ptr<StackPane> m_stack;
    std::unique_ptr<TagWindowPane> m_tagWindow;
    std::shared_ptr<TagModePlayer> m_tagModePlayer;
    std::shared_ptr<TagWindowPlayer> m_tagWindowPlayer; // the same adapter as m_tagModePlayer
    std::unique_ptr<MainWindowCommandTable> m_commands;
    std::unique_ptr<WindowPresentation> m_presentation;
    std::unique_ptr<StackTrimCommands> m_stackTrims;
    std::unique_ptr<StackClipEditing> m_stackClipEditing;
    std::unique_ptr<ClipNoteBand> m_clipNotes;
    std::unique_ptr<RowTitleSlides> m_rowTitleSlides;
    std::unique_ptr<SplitAndNotes> m_splitAndNotes;
    std::unique_ptr<TimelineToStackTransfer> m_stackTransfer;
    std::unique_ptr<TagNavigation> m_tagNavigation;
    std::unique_ptr<SelectionLoopPlayback> m_selectionLoopPlayback;
    std::unique_ptr<TagBoundaryCommands> m_tagBoundaries;
    std::unique_ptr<TimelineRowCommands> m_rowCommands;
    std::unique_ptr<StopFrameEditing> m_stopFrames;
    std::unique_ptr<StackLifecycle> m_stackLifecycle;
    std::unique_ptr<StackEditorUndo> m_stackEditorUndo;
    std::unique_ptr<StackPlayback> m_stackPlayback;
    std::unique_ptr<WindowSendToStack> m_sendToStack;
    std::unique_ptr<WindowSelection> m_selection;
    std::unique_ptr<WindowHover> m_hover;
    std::unique_ptr<WindowCommands> m_windowCommands;
    std::unique_ptr<WindowClipPlaylist> m_clipPlaylist;
    std::unique_ptr<VideoLoading> m_footage;
    std::unique_ptr<VideoOpening> m_videoOpening;
    std::unique_ptr<PlayerSeeking> m_playerSeeking;
    std::unique_ptr<SourceHealth> m_sourceHealth;
    std::unique_ptr<ProjectFootageCommands> m_projectFootage;
    std::unique_ptr<ProjectStateUndo> m_projectState;
    std::unique_ptr<WindowRecording> m_recording;
    std::unique_ptr<WindowLiveCapture> m_liveCapture;
    std::unique_ptr<WindowInterchange> m_interchange;
    std::unique_ptr<WindowEditRouting> m_editRouting;
    std::unique_ptr<WindowStackExport> m_stackExport;
    std::unique_ptr<TransportCommands> m_transport;
    std::unique_ptr<WindowKeyTargets> m_keyTargets;
    KeyboardInputHandler* m_keyboardHandler = nullptr;   // a child of this controller
    TrackpadGestureHandler* m_trackpadHandler = nullptr; // a child of this controller
};
