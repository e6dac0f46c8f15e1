#pragma once

#include "Annotations/DrawingTool.h"
#include "App/MainWindowContext.h"
#include "App/MainWindowPanes.h"
#include "App/ProjectStateSnapshot.h"
#include "Core/ProjectDocument.h"
#include "Core/SourceGroup.h"
#include "Input/InputContext.h"
#include "Input/InputRouter.h"
#include "Input/KeyRoutingTargets.h"
#include "Platform/Media/Composition.h"
#include "Platform/MediaTime.h"
#include "Platform/NotificationCenter.h"
#include "Player/ContinuousVideoComposition.h"
#include "Player/VideoControlActions.h"
#include "Stack/StackPresentation.h"
#include "Tagging/CodableColor.h"
#include "Tagging/VideoTag.h"
#include "Track/TrackStackTransfer.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class AnnotationLayer;
class CombinedControlBar;
class QMenu;
class QMimeData;
class CustomTagManager;
class FootageDialogs;
class TagWindowPlayer;
class FileDropRootView;
class KeyboardInputHandler;
class PlaylistWindowController;
class NativeColorPicker;
class LiveCaptureCoordinator;
class MainWindowCommandTable;
class MainWindowHoverMonitor;
class QuadrantLayoutController;
class SendToStackCoordinator;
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
class WindowEditRouting;
class WindowStackExport;
struct SendToStackTarget;
class TagManager;
class TagModePlayer;
class TagOverlayView;
class TrackRowStore;
class TrackpadGestureHandler;
class TransportCommands;
class VideoPlayerView;
class VideoReorderViewController;
class WindowPresentation;
struct StackStopFrame;
struct StackItem;

namespace Platform {
class UndoManager;
}
namespace Platform::Media {
class MediaAsset;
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
                             public KeyRoutingTargets,
                             public MainWindowContext {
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
    QWidget* view() const override { return m_view; }
    // Runs when the view is shown in its window; may run more than once.
    void viewDidAppear();

    // --- what the set-up made ----------------------------------------------------------------------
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
    std::optional<QUrl> shownVideoURL() const override { return currentVideoURL; }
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
    void setVideoInputContext(VideoInputContext context) override { m_videoInputContext = context; }
    TrackStackHover lastTrackStackHover = TrackStackHover::track;
    std::optional<HoveredQuadrant> hoveredQuadrant;
    std::optional<VideoTag> selectedTagForEditing;
    bool isClearingSelections = false;
    bool stopFrameSeekToEnd = false;
    std::map<QUuid, QImage> adjacentClipFrameCache;
    // Starts a movie export of the stack in mode 0 (single video), 1 (row by row) or 2 (clips).
    // Installed by wireStackExport() (the stack export feature); unset, the export commands are not
    // offered.
    std::function<void(int mode)> stackExportPerformer;
    // Dropped files go here (the import and open paths); unset, drops are ignored.
    std::function<void(const QList<QUrl>& urls)> handleDroppedFiles;
    // The player's empty state asks for a video; unset, nothing happens.
    std::function<void()> onOpenVideoRequested;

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
    // An inline drawing text edit is open in this window: the key is left to it.
    bool keepKeyForDrawingTextEditor() override;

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
    void duplicateTag() override { menuDuplicateTag(); }
    // A stop frame is on screen or a drawing tool is active: the digit keys choose drawing tools.
    bool digitKeysChooseDrawingTools() override;
    void selectDrawingTool(int index) override { menuSelectTool(index); }
    void menuCloseVideo();
    void menuCloseTrack();
    void menuCloseStack();
    // The clip-note band over the video lives in its own feature; the stack side refreshes it here.
    ClipNoteBand& clipNotes() const { return *m_clipNotes; }
    void refreshClipNoteOverlayForCurrentItem();
    void menuCloseTemplate();
    // The control bar's tool picker: segment 0 … 4 is freehand, line, arrow, circle, highlight.
    void toolPickerChanged(int segmentIndex);

    // Playback left the current stack clip (the control bar's boundary check): moves to the
    // neighbouring clip in that direction.
    void handleBoundaryCrossed(bool forward);

    // --- footage: opening, loading and playing videos ---------------------------------------------
    // (MainWindowOpenVideos, MainWindowVideoLoading, MainWindowContinuous, MainWindowSeeking,
    // MainWindowSourceHealth, MainWindowEmbeddedRemaps, MainWindowTemplateOrder)

    // Files that came with videos, imported once the first video's duration is known.
    struct PendingImports {
        QList<QUrl> tracks;
        QList<QUrl> stacks;
        QList<QUrl> templates;
        QList<QUrl> tagData;
        bool isEmpty() const {
            return tracks.isEmpty() && stacks.isEmpty() && templates.isEmpty() && tagData.isEmpty();
        }
    };
    using DurationResults = std::vector<std::pair<QUrl, double>>;

    std::optional<PendingImports> pendingDropImports;
    // How long one file may take to be measured before it counts as 0 s.
    int probeTimeoutMs = 8000;
    // The relocation prompt was shown in this window (never reset).
    bool didPromptMissingSources = false;
    // Sources (absolute URL texts) whose media advice this window has shown.
    std::set<QString> advisedMediaCapabilitySources;
    // Outside stack edit mode the control bar moves on to the next source at a boundary.
    bool stackEditMode = false;
    // Opens a new, untitled project window (made, shown and registered by the shell) and gives its
    // controller; unset or null: videos cannot open in a new window.
    std::function<MainWindowController*()> newProjectWindowProvider;
    // Imports the files that came with videos; installed by the tag and file interchange (not built
    // yet). Unset: they are dropped.
    std::function<void(const PendingImports& imports)> processDropImports;
    // Offers a tag list found beside the loaded video; installed by the tag and file interchange.
    std::function<void()> offerSiblingTagListIfPresent;
    // Fills the timeline's rows from the tag window when the setting asks for it. Unset: nothing.
    std::function<void()> applyPrepopulateIfEnabled;
    // The live edge of the window's recording in seconds while a live capture records; installed by
    // the live capture (not built yet), unset or none otherwise.
    std::function<std::optional<double>()> recordingLiveEdgeProvider;

    // The project document of the window; none outside a project.
    ProjectDocument* currentDocument() const override {
        return documentProvider ? documentProvider() : nullptr;
    }

    // The Open Video command: a free-standing panel, then handleOpenedVideoURLs.
    void openVideo();
    // Into this window while it shows no video, else into a new project window.
    void handleOpenedVideoURLs(const QList<QUrl>& urls);
    void openVideosInNewWindow(const QList<QUrl>& urls, std::optional<PendingImports> pendingImports);
    // Shows the reorder sheet on this window and hands the arranged list on; a cancel drops the
    // pending imports.
    void presentReorderSheet(const QList<QUrl>& urls,
                             std::function<void(const QList<QUrl>& urls)> completion);
    // The reorder sheet on screen, if any.
    VideoReorderViewController* reorderSheet() const;

    // The one way footage enters the window. `isNewProject`: the footage was just chosen or captured
    // for this window (the document takes it as its video when it has none).
    void loadVideoFile(const QUrl& url, bool isNewProject);
    // Where the video at `url` lies on the project's continuous timeline (the player's offset and
    // total).
    void applyTimelineContext(const QUrl& url, ProjectDocument* doc);

    // The sources laid end to end at their stored places, each cut to its stored length; none with
    // fewer than two sources placed. Opens no file (the player item loads them).
    std::optional<Platform::Media::Composition> buildContinuousComposition(ProjectDocument& doc);
    // Reloads the player from the current source group, keeping play state and position (converted
    // between the file's and the whole timeline's time when the mode changes).
    void rebuildContinuousComposition();
    // The multi-source timeline's global seek; false when the project plays one file (the plain
    // player seek applies then).
    bool seekToGlobalContinuous(double globalSeconds);
    // Tag navigation (Tab, Shift+Tab and the jump to a tag) lives in its own feature; the key routing
    // reaches it here.
    TagNavigation& tagNavigation() const { return *m_tagNavigation; }
    void navigateToNextTag(bool includeEnds) override;
    void navigateToPreviousTag(bool includeEnds) override;

    // The tag boundary commands live in their own feature; the key routing reaches them here.
    TagBoundaryCommands& tagBoundaries() const { return *m_tagBoundaries; }
    void setTagStartTimeToPlayhead() override;
    void setTagEndTimeToPlayhead() override;
    void extendTagStartTime() override;   // 5 s earlier
    void extendTagEndTime() override;     // 5 s later
    void extendStartTimeSmall() override; // 2.5 s earlier
    void extendEndTimeSmall() override;   // 2.5 s later

    // Held-button previews, label toggles, row rename and recolour live in their own feature.
    TimelineRowCommands& rowCommands() const { return *m_rowCommands; }
    // The label buttons of the tag window's template, in its order (none without a template).
    std::vector<CustomTagButton> currentLabelButtons() const;

    // Playback confined to the selected tags lives in its own feature.
    SelectionLoopPlayback& selectionLoopPlayback() const { return *m_selectionLoopPlayback; }
    // A quick preview while the control bar's slider is dragged.
    void previewGlobalScrub(double globalSeconds);
    // Shows the loaded source's place on the whole timeline; true when there is a timeline total.
    bool seedContinuousTimerIfNeeded();
    // True from a composition's load until the sizes of its sources have been read and, when they
    // differ, the composition has been loaded again on one canvas that fits them all.
    bool isCompositionCanvasPending() const { return m_compositionCanvasPending; }

    // Every committed seek of the window's player: live edge first, then an exact seek; the control
    // bar and the ruler show the target, the timeline resynchronises when the seek finished.
    void seekVideoPlayer(Platform::MediaTime time);
    // Shows the first item of a stack row.
    void seekToFirstClipInRow(const QUuid& rowId);

    // Durations of video files, measured concurrently off the main thread (each with the media
    // time-out; a file that cannot be measured gives 0); one completion on the main thread, in the
    // order asked.
    void probeDurations(const QList<QUrl>& urls,
                        std::function<void(const DurationResults& results)> completion);
    // Measures the sources whose stored duration is not positive and stores what it measured.
    void healZeroDurationSources(ProjectDocument& doc, std::function<void()> then);
    // At most once per window: offers to locate the document's missing videos.
    void promptRelocateMissingSourcesIfNeeded();
    // At most once per source and window: why a video will not play or has no sound.
    void adviseOnMediaCapabilityIfNeeded(const QUrl& url, const Platform::Media::MediaAsset& asset);

    // The live window follows videos that moved (into the package, or located again).
    void updateEmbeddedVideoURL(const QUrl& url);
    void applyEmbeddedSourceRemapsLive(const std::vector<ProjectDocument::SourceRemap>& remaps,
                                       const SourceGroup& sourceGroup);

    // The selected tag-window template's row order: label to order, and labels in order.
    QHash<QString, int> currentTemplateOrders() const;
    QStringList currentTemplateRowOrder() const;

    // --- footage: projects of several videos ------------------------------------------------------
    // The panels and alerts of the commands below; a default one is made with the controller.
    std::shared_ptr<FootageDialogs> footageDialogs;
    // Shows a project document made by a command of this window in a window of its own and adds it
    // to the open documents; returns it as the shell keeps it, or null. Unset: nothing is opened.
    std::function<ProjectDocument*(std::unique_ptr<ProjectDocument> document)> openNewProjectDocument;
    // Opens the project package at a path in a window of its own; an error text when it cannot.
    std::function<std::optional<QString>(const QString& packagePath)> openProjectPackage;

    // New Project from Videos and the window's own project as one timeline
    // (MainWindowContinuousProject.cpp).
    void newProjectFromVideos();
    void openVideosAsTimeline(const QList<QUrl>& urls);
    // Append Video(s) and Append Project (MainWindowAppend.cpp).
    void appendVideosToProject();
    // `then` runs once the videos are in the group (not when the window went away meanwhile).
    void appendVideos(const QList<QUrl>& urls, ProjectDocument& doc, std::function<void()> then = {});
    void applySourceGroupWithUndo(const SourceGroup& group, const SourceGroup& previous,
                                  const QString& actionName, ProjectDocument& doc);
    void appendProjectToCurrentProject();
    // Merges another project's sources, rows, categories, tags and stacks into `doc` as one undoable
    // step (MainWindowForeignProject.cpp).
    void appendForeignProject(const ProjectDocument& foreign, ProjectDocument& doc, const QString& actionName,
                              const std::optional<QString>& activateStackNamed);
    // Asks for each missing source in turn and points the project at the files chosen
    // (MainWindowRelocation.cpp).
    void relocateMissingSources(const std::vector<QString>& keys, ProjectDocument& doc);
    // Combine into New Project (MainWindowCombine.cpp).
    void combineIntoNewProject();

    // Whole-project snapshots (MainWindowProjectState.cpp). Capturing first stores the live stack in
    // the document.
    ProjectStateSnapshot captureProjectState(ProjectDocument& doc);
    void applyProjectState(const ProjectStateSnapshot& snapshot, ProjectDocument& doc);
    void applyProjectStateWithUndo(const ProjectStateSnapshot& after, const QString& actionName,
                                   ProjectDocument& doc);
    void installActiveStackManager(ProjectDocument& doc);

    // --- the stack side of the window ---------------------------------------------------------------
    // Timeline tags into the stack live in their own feature; the key routing reaches "Add to Stack"
    // here.
    TimelineToStackTransfer& stackTransfer() const { return *m_stackTransfer; }
    void addSelectedTagToStack() override;

    // Wiring of the stack pane to the current manager (MainWindowStackWiring.cpp).
    void setupStackController();
    void refreshStackMenu();
    // "Show Clip Notes" (the clip-note band's switch).
    void menuToggleClipNotes();
    // The latest trim end and earliest trim start allowed for clips of a video, in its own seconds.
    std::optional<double> stackSourceDuration(const QUrl& videoURL) const;
    std::optional<double> stackSourceFloor(const QUrl& videoURL) const;

    // Stack lifecycle (MainWindowStackLifecycle.cpp).
    void switchToStack(const QString& name);
    std::optional<QString> stackBackTarget() const;
    void refreshStackEmptyState();
    void promptCreateNewStack();
    void promptRenameCurrentStack();
    void promptDeleteCurrentStack();
    // True when the stack exists afterwards and is shown.
    bool createStack(const QString& name);
    bool renameCurrentStack(const QString& name);
    // The stack's name in the document, or none outside a project.
    std::optional<QString> currentStackName() const;

    // Playing stack items (MainWindowStackPlayback.cpp).
    void handleStackClipSelected(const QUuid& itemId, double trimStart, double trimEnd, double seekTarget);
    void handleStopFrameSelected(const QUuid& itemId, const QString& imageFilename, const QUrl& videoURL,
                                 double captureTime, double displayDuration);
    void precacheAdjacentFrames(const QUuid& itemId);
    void saveCurrentStopFrameAnnotations(bool endingEdit);
    // Takes a stop frame off the screen: the still goes, the drawings leave stop-frame mode (so they
    // do not stay over the video) and the sound comes back. Store its drawings first.
    void leaveStopFrameDisplay();
    // Delete and Paste while a stop frame is on screen; each answers whether it took the command.
    bool deleteSelectedAnnotation() override;
    bool deleteSelectedStopFrame() override;
    bool pasteImageInStopFrame() override;
    // The player's mute state before the current run of stop frames muted it; none outside a run.
    std::optional<bool> stopFramePreMuteState;
    // Where a stack item's video starts on the player's timeline and whether it is loaded there.
    struct StackItemPlacement {
        double offset = 0;
        bool playable = true; // false: the item's own file is missing and another one is loaded
    };
    StackItemPlacement placeStackItemVideo(const std::optional<QUrl>& videoURL);
    // When the player holds a file that is not the project's video (a stack clip or a presentation
    // loaded it), loads the project's video (or its sources' composition) again at `timelineSeconds`
    // of the timeline and answers true; false when the player shows the project's video already.
    bool showProjectVideoForTimeline(double timelineSeconds);

    // The stack's export as movies and as a project package lives in its own feature.
    WindowStackExport& stackExport() const { return *m_stackExport; }
    // The Edit menu's Cut, Copy, Paste, Delete and Select All, and Delete on the report screen.
    WindowEditRouting& editRouting() const { return *m_editRouting; }
    bool deleteSelectedReportCell() override;

    // The presentation (its sessions and their playback) lives in its own feature.
    WindowPresentation& presentation() const { return *m_presentation; }
    void menuNextPresentationItem() override;
    void menuPreviousPresentationItem() override;
    void menuTogglePresentation() override;

    // Stop frames and title cards at the playhead, pictures dropped on a stop frame and the drawings
    // on stop frames live in their own feature; the key routing reaches its commands here.
    StopFrameEditing& stopFrames() const { return *m_stopFrames; }
    void addStopFrameAtPlayhead() override;
    void addTitleCardAtPlayhead() override;
    // The menu's "Insert Stop Frame" (through the transport commands).
    void menuInsertStopFrame();

private:
    // The menu command and the transport's route to addStopFrameAtPlayhead (once, at set-up).
    void installStopFrameCommands();

public:
    // Row title slides live in their own feature; the stack lifecycle refreshes their pictures here.
    RowTitleSlides& rowTitleSlides() const { return *m_rowTitleSlides; }
    void refreshAutoTitleBackdrops();
    // Sounds the system beep; a test seam, unset the default QApplication::beep() sounds.
    std::function<void()> systemBeep;
    // A command the user gave did nothing: the beep, and `reason` over the player for a few seconds
    // (MainWindowRefusals.cpp).
    void refuseCommand(const QString& reason);

    // --- the clip playlist (MainWindowClipPlaylist.cpp) ---------------------------------------------
    // The window's clip playlist: made with the first captured clip, kept with the window.
    PlaylistWindowController* playlistWindowController() const { return m_playlistWindow.get(); }
    // "Add to Clip Playlist" of a tag's menu: the tag being edited, when it is on the video on screen,
    // is captured by the player for the playlist.
    void addTagToClipPlaylist();

private:
    // The player's captured clips go to the playlist with the drawings made inside them (loadView()).
    void installClipPlaylist();
    std::unique_ptr<PlaylistWindowController> m_playlistWindow;

public:
    // Split, the note editors and the drawing clipboard live in their own feature; the key routing
    // reaches them here.
    SplitAndNotes& splitAndNotes() const { return *m_splitAndNotes; }
    void splitClipAtPlayhead() override;
    void editStackClipNote() override;
    void editTrackTagNote() override;
    bool copySelectedAnnotation() override;
    bool pasteAnnotation() override;

private:
public:
    // Deleting, the clip clipboard, moves and copy drags of the shown stack live in their own feature;
    // the key routing reaches them here.
    StackClipEditing& stackClipEditing() const { return *m_stackClipEditing; }
    bool deleteSelectedStackClips() override;
    bool copySelectedStackClips() override;
    bool pasteStackClips() override;

private:
public:
    // The trims of one stack item live in their own feature.
    StackTrimCommands& stackTrims() const { return *m_stackTrims; }

private:
    // --- Send to Stack (MainWindowSendToStack.cpp) -------------------------------------------------
public:
    // Where the selection to send comes from: the stack editor's selected clips or the timeline's
    // selected tags.
    enum class SendToStackOrigin { stackSelection, trackSelection };
    // One open project window, as the menu of destinations sees it.
    struct SendToStackWindow {
        ProjectDocument* document = nullptr;
        QPointer<MainWindowController> controller;
        QString title; // the window's title
    };
    // The open project windows in the shell's order, this one among them. Unset: this window alone.
    std::function<std::vector<SendToStackWindow>()> sendToStackWindowsProvider;
    // The send in progress; set when a send starts and cleared by its completion. One at a time.
    std::shared_ptr<SendToStackCoordinator> sendToStackCoordinator;
    // This window's project document; none outside a project.
    ProjectDocument* sendToStackDocument() const;
    // Every stack of every open project except the one this window works in, grouped by window in
    // the shell's order and sorted by name within a window.
    std::vector<SendToStackTarget> sendToStackTargets();
    // The "Send to Stack" submenu, built anew each time; none without a destination.
    std::unique_ptr<QMenu> sendToStackMenu(SendToStackOrigin from);
    // Hands the selection to a coordinator; progress on the edit bar, alerts at the end.
    void sendSelection(SendToStackOrigin from, const SendToStackTarget& to);
    // The selection as a stack of its own named `named`; none when nothing in it can be sent.
    std::optional<Stack> buildSendSelection(SendToStackOrigin from, const QString& named);

private:
    // Gives the stack editor and the timeline their "Send to Stack" submenus.
    void installSendToStackMenuProviders();

private:
    void pickVideos(const QString& title, const QString& message,
                    std::function<void(const QList<QUrl>& urls)> completion);
    void buildContinuousProject(const QList<QUrl>& urls);
    void promptSaveCombined(std::shared_ptr<ProjectDocument> other, ProjectDocument& base);
    void buildSelfContainedCombined(const std::shared_ptr<ProjectDocument>& other, ProjectDocument& base,
                                    const QString& outPath);
    // The alert of a command that needs a project with a video; true when there is one.
    ProjectDocument* documentWithVideoOrAlert();
    void registerProjectStateUndo(const ProjectStateSnapshot& state, const QString& actionName);
    // Combined projects being written: each document lives until its copy has completed.
    struct CombineJob;
    std::vector<std::shared_ptr<CombineJob>> m_combineJobs;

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
    void handleRowAdded(const QString& label);
    // The stack pane's reports (MainWindowStackWiring.cpp).
    void wireStackPaneCallbacks();
    void wireStackMenuCallbacks();
    void handleStackRowRenamed(const QUuid& rowId, const QString& oldName, const QString& newName);
    void handleStackRowAdded(const QUuid& rowId);
    void handleStackRowReordered();
    void handleStackNoteEdited(const QUuid& itemId, const std::optional<QString>& oldNote,
                               const std::optional<QString>& newNote);
    void handleStackModeToggled(bool editMode);
    // Registers an undo step on the stack shown now: it targets that stack's manager, so replacing
    // the manager removes it, and it does nothing once that manager is gone. `undo` and `redo`
    // alternate for ever under `actionName`; the manager's own registrations stay out of both.
    void registerStackUndo(const QString& actionName, std::function<void(StackManager&)> undo,
                           std::function<void(StackManager&)> redo);
    // Makes `manager` the window's stack manager: the old manager's undo steps go, the new one
    // saves into the document under its current name and tells the pane of its changes.
    enum class StackChangeHandling { reconcile, reload };
    void installStackManager(std::shared_ptr<StackManager> manager, ProjectDocument& doc,
                             StackChangeHandling handling);
    void storeShownStack(ProjectDocument& doc);
    void showStackAlert(const QString& message, const QString& informativeText = {});
    void handleRowRenamed(const QString& oldName, const QString& newName);
    // The player's tick drives the held-button previews and the selection loop; its scoped seek is
    // the selection loop's.
    void installPlayerTickAndScopedSeek();
    void handleRowOrderChanged(const QStringList& oldOrder, const QStringList& newOrder);
    void clearTimelineSelection();
    void resetControlBarTimeAndRange();
    // The control bar's time and slider from the player's current time.
    void refreshControlBarTime();
    // The stack pane on the screen (empty when it is not shown), which the stack's name cards stay in.
    QRect stackPaneBounds() const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Footage (see the public block).
    void loadPlayer(const QUrl& url, std::optional<Platform::Media::Composition> composition, bool resume,
                    std::optional<Platform::MediaTime> seekTo);
    void refineCompositionCanvas(const Platform::Media::Composition& composition);
    void applyRefinedCanvas(const Platform::Media::Composition& composition, quint64 generation,
                            const ContinuousVideoComposition::TrackLookup& lookup);
    void videoDurationLoaded(const QUrl& loadedURL, const std::shared_ptr<Platform::Media::MediaAsset>& asset,
                             bool compositionLoaded);
    void advanceToNextSourceIfNeeded();
    // The player failed for good on the video this window's document had just taken as its own:
    // the document and the window give it back, so a failed open leaves them as they were.
    void abandonFailedVideoLoad();
    // Opens in a new window only the videos that can be read; the others are said here.
    void openReadableVideosInNewWindow(const QList<QUrl>& urls);
    void sourceDurationsHealed(ProjectDocument& doc);
    void switchToSource(const QUrl& url, std::optional<Platform::MediaTime> seekTo,
                        Platform::MediaTime tolerance, bool resume);
    void showSeekTarget(Platform::MediaTime time);
    Platform::MediaTime limitedToLiveEdge(Platform::MediaTime time) const;
    void showVideoInOverlays(const QUrl& url);
    std::function<std::optional<QUrl>(const QString&)> sourceResolver();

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
    std::unique_ptr<WindowEditRouting> m_editRouting;
    std::unique_ptr<WindowStackExport> m_stackExport;
    std::unique_ptr<MainWindowHoverMonitor> m_hoverMonitor;
    std::unique_ptr<TransportCommands> m_transport;
    KeyboardInputHandler* m_keyboardHandler = nullptr;   // a child of this controller
    TrackpadGestureHandler* m_trackpadHandler = nullptr; // a child of this controller
    Platform::ObserverToken m_dominanceObserver;

    // Footage.
    quint64 m_playerLoadGeneration = 0; // one more for every load of the player by the window
    bool m_compositionCanvasPending = false;
    // The video a new project took on its opening, until its length is read (then it stays).
    struct TentativeVideoLoad {
        QUrl url;
        bool documentWasEdited = false;
    };
    std::optional<TentativeVideoLoad> m_tentativeVideoLoad;
};
