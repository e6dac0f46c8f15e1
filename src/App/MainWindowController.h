#pragma once

#include "App/MainWindowPanes.h"
#include "Input/InputContext.h"
#include "Input/InputRouter.h"
#include "Input/KeyRoutingTargets.h"
#include "Platform/MediaTime.h"
#include "Platform/NotificationCenter.h"
#include "Player/VideoControlActions.h"
#include "Tagging/VideoTag.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class CombinedControlBar;
class CustomTagManager;
class ProjectDocument;
class TagWindowPlayer;
class FileDropRootView;
class KeyboardInputHandler;
class LiveCaptureCoordinator;
class MainWindowCommandTable;
class MainWindowHoverMonitor;
class QuadrantLayoutController;
class StackManager;
class TagManager;
class TagModePlayer;
class TagOverlayView;
class TrackRowStore;
class TrackpadGestureHandler;
class TransportCommands;
class VideoPlayerView;

namespace Platform {
class UndoManager;
}

// The hub of one project window: it holds the window's models and its one undo manager, builds the
// panes and wires them to one another, tracks the pane under the pointer, keeps one pane's
// selection at a time and answers the window's menu commands. Its extensions live in the
// MainWindow*.cpp files beside this one, one concern each.
//
// Life cycle: construct, inject the models (the project document does), loadView(), then put
// view() into a window; the window's first show runs viewDidAppear(). Every callback it installs
// holds it weakly (a QPointer) and does nothing once it is gone. Main thread only.
// It is the router of its window's key and scroll handlers and the target of their commands
// (KeyRoutingTargets: what exists of the window overrides the defaults).
class MainWindowController : public QObject,
                             public VideoControlActions,
                             public InputRouter,
                             public KeyRoutingTargets {
    Q_OBJECT
public:
    enum class HoveredQuadrant { video, track, stack, tagWindow };
    using TrackStackHover = ::TrackStackHover;
    using VideoInputContext = ::VideoInputContext;
    enum class SelectionSource { track, stack, buildMode, tagMode };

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

    // Builds the whole window content, once.
    void loadView();
    bool isViewLoaded() const { return m_view != nullptr; }
    // The window content (the file-drop root view); owned by whoever the caller gives it to.
    QWidget* view() const { return m_view; }
    // Runs when the view is shown in its window; may run more than once.
    void viewDidAppear();

    // --- what the set-up made ----------------------------------------------------------------------
    const std::shared_ptr<Platform::UndoManager>& globalUndoManager() const { return m_globalUndoManager; }
    QuadrantLayoutController* quadrantLayoutController() const { return m_layout; }
    VideoPlayerView* videoPlayerView() const;
    TagOverlayView* tagOverlay() const;
    CombinedControlBar* controlPanel() const { return m_controlPanel.get(); }
    TimelinePane* timelinePane() const { return m_timeline.get(); }
    StackPane* stackPane() const { return m_stack.get(); }
    TagWindowPane* tagWindowPane() const { return m_tagWindow.get(); }
    // Tag mode reads the player through this; it keeps only a weak reference.
    std::shared_ptr<TagModePlayer> tagModePlayer() const { return m_tagModePlayer; }
    std::shared_ptr<TagWindowPlayer> tagWindowPlayer() const { return m_tagWindowPlayer; }
    MainWindowCommandTable& commands() const { return *m_commands; }
    TransportCommands& transport() const { return *m_transport; }
    KeyboardInputHandler* keyboardHandler() const { return m_keyboardHandler; }
    TrackpadGestureHandler* trackpadHandler() const { return m_trackpadHandler; }
    // The window closes: its key and scroll filters and its hover monitor go; showing it again
    // brings them back.
    void viewWillClose();

    // --- window state -------------------------------------------------------------------------------
    std::optional<QUrl> currentVideoURL;
    // The bottom pane that video keys and menu commands act on.
    VideoInputContext videoInputContext() const override { return m_videoInputContext; }
    void setVideoInputContext(VideoInputContext context) { m_videoInputContext = context; }
    TrackStackHover lastTrackStackHover = TrackStackHover::track;
    std::optional<HoveredQuadrant> hoveredQuadrant;
    std::optional<VideoTag> selectedTagForEditing;
    bool isClearingSelections = false;
    bool isPresentationModeActive = false;
    bool presentationPendingEnter = false;
    bool stopFrameSeekToEnd = false;
    std::map<QUuid, QImage> adjacentClipFrameCache;
    // Builds the stack's presentation sequence; true when there is one. Unset: nothing to present.
    std::function<bool()> presentationSequenceBuilder;
    // Starts a movie export of the stack in mode 0 (single video), 1 (row by row) or 2 (clips).
    // Unset: the export commands are not offered.
    std::function<void(int mode)> stackExportPerformer;
    // Dropped files go here (the import and open paths); unset, drops are ignored.
    std::function<void(const QList<QUrl>& urls)> handleDroppedFiles;
    // The player's empty state asks for a video; unset, nothing happens.
    std::function<void()> onOpenVideoRequested;

    // Loads a video file into the player and makes it the window's video.
    void loadVideoFile(const QUrl& url, bool startPlaying);

    // --- live capture ------------------------------------------------------------------------------
    // The window's live capture, while it has one; the shell asks it before closing and quitting.
    std::shared_ptr<LiveCaptureCoordinator> liveCaptureCoordinator;

    // --- input routing ---------------------------------------------------------------------------------
    // The player that keys and gestures drive now (the transport commands decide).
    VideoControlActions* activePlayerForInput() override;
    KeyRoutingTargets* keyRoutingTargets() override { return this; }
    void togglePlayPause() override;
    void nextFrame() override;
    void previousFrame() override;
    void seek(Direction direction, double seconds) override;
    void scrub(Direction direction, double velocity) override;

    // --- what the key routing reaches (MainWindowKeyTargets.cpp) ---------------------------------------
    bool isPresentationModeEnabled() const override;
    void menuPlayPause() override;
    void menuNextFrame() override;
    void menuPreviousFrame() override;
    void menuSeekForwardHalf() override;
    void menuSeekBackwardHalf() override;
    void menuSeekForward1_5() override;
    void menuSeekBackward1_5() override;
    bool shouldTrackHandleDeleteKey() override;
    bool handleTrackEditingShortcut(const QString& key, Qt::KeyboardModifiers modifiers) override;
    bool hasSelectedStackClip() override;
    bool hasTagForBoundaryEdit() override;
    bool handleCodingShortcut(const QString& key) override;
    bool shouldBuildModeHandleDeleteKey() override;
    bool handleBuildModeDeleteKey() override;
    void switchToTagMode() override;
    void switchToBuildMode() override;

    // --- undo (MainWindowUndo.cpp) -----------------------------------------------------------------
    void globalUndo() override;
    void globalRedo() override;
    // Registers the undo of an edit just made: `undo` on undo, `redo` on redo, alternating for ever
    // under `actionName`.
    void registerPingPongUndo(const QString& actionName, std::function<void(MainWindowController&)> undo,
                              std::function<void(MainWindowController&)> redo);

    // --- cross-pane selection (MainWindowSelection.cpp) -------------------------------------------
    void handleDominanceChange(const Platform::Notification& notification);
    void clearOtherSelections(SelectionSource except);
    void handleStackSelectionCleared();
    // Escape on the timeline; true when it cleared something.
    bool clearTrackSelectionByEscape() override;
    // A report's tags become the timeline's selection and the player moves to the earliest of them.
    void selectReportTags(const std::vector<QUuid>& tagIds);

    // --- hover (MainWindowHover.cpp) -----------------------------------------------------------------
    void addNewRowByHover() override;
    bool shouldRouteSaveToTemplate() const;
    // Where a point (global coordinates) lies: the first of player, timeline, tag window, stack.
    void updateHover(const QPoint& globalPosition);

    // --- close, export and tool commands (MainWindowCloseCommands.cpp) -------------------------------
    void menuExportStack();
    void menuExportStackInMode(int mode);
    void menuSelectTool(int tag);
    void menuDuplicateTag();
    void menuCloseVideo();
    void menuCloseTrack();
    void menuCloseStack();
    void menuCloseTemplate();
    // The control bar's tool picker: segment 0 … 4 is freehand, line, arrow, circle, highlight.
    void toolPickerChanged(int segmentIndex);

    // Playback left the current stack clip (the control bar's boundary check): moves to the
    // neighbouring clip in that direction.
    void handleBoundaryCrossed(bool forward);

    // Moves the player to a tag's start.
    void jumpToTag(const VideoTag& tag);
    // The multi-source timeline's global seek; false when the project plays one file (the plain
    // player seek applies then).
    bool seekToGlobalContinuous(double globalSeconds);

private:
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
    void handleRowAdded(const QString& label);
    void handleRowRenamed(const QString& oldName, const QString& newName);
    void handleRowOrderChanged(const QStringList& oldOrder, const QStringList& newOrder);
    void clearTimelineSelection();
    void resetControlBarTimeAndRange();
    bool eventFilter(QObject* watched, QEvent* event) override;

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
    std::unique_ptr<MainWindowHoverMonitor> m_hoverMonitor;
    std::unique_ptr<TransportCommands> m_transport;
    KeyboardInputHandler* m_keyboardHandler = nullptr;   // a child of this controller
    TrackpadGestureHandler* m_trackpadHandler = nullptr; // a child of this controller
    Platform::ObserverToken m_dominanceObserver;
};
