#pragma once

#include "Controls/MenuCommandRouter.h"
#include "Platform/MediaTime.h"
#include "Shared/SourceGroup.h"
#include "Stack/StackTypes.h"
#include "TagWindows/CustomTagTypes.h"
#include "Tagging/VideoTag.h"
#include "Track/TimelineSources.h"

#include <QPoint>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QMimeData;
class QWidget;
class StackManager;
class TagWindowState;
class TrackSelectionManager;

// What the project window asks of the three panes beside the player. Each pane's owner (the
// timeline controller, the stack editor, the tag-window controller) implements one of these; the
// window controller installs the callbacks and reads nothing else. Main thread only; every callback
// runs synchronously inside the pane's own handling.

class TimelinePane {
public:
    virtual ~TimelinePane() = default;

    // The view placed in the timeline's quadrant.
    virtual QWidget* containerView() const = 0;
    // The timeline view's selection model; lives as long as the pane.
    virtual TrackSelectionManager& selectionManager() = 0;
    virtual bool hasActiveSelections() const = 0;
    // The editing controller's key handling ("delete", "d" with Control); false when not taken.
    virtual bool handleKeyboardShortcut(const QString& key, Qt::KeyboardModifiers modifiers) = 0;
    // The tag whose start and end the boundary commands move; none when there is none.
    virtual std::optional<VideoTag> tagForBoundaryEdit() const = 0;
    virtual bool isTagNavigationEngaged() const = 0;

    // The user's "add row": the view names a new row, adds it and reports it through onRowAdded.
    virtual void addNewRow() = 0;
    // Adds a row with this label again (redo); reports nothing.
    virtual void addRow(const QString& label) = 0;
    // Removes the row with this label; nothing when no row has it. Reports nothing.
    virtual void removeRow(const QString& label) = 0;
    // Renames the row in the view (the window has renamed the stored row and the tags); reports nothing.
    virtual void applyRowRename(const QString& from, const QString& to) = 0;
    // Puts the rows into this order (labels, top to bottom); reports nothing.
    virtual void setRowOrder(const QStringList& order) = 0;

    // --- what the window's timeline commands read and ask of the timeline view --------------------
    // The videos the timeline shows and how their times map onto its one global timeline: global
    // starts, trim bounds. Default: no video.
    virtual TimelineSources timelineSources() const { return {}; }
    // The row labels in the order of the timeline's tag buttons, top to bottom.
    virtual QStringList rowOrder() const { return {}; }
    // Makes the tag the track's tag for editing (the keyboard editor's tag); the timeline reports it
    // back through onTagEditingStarted.
    virtual void selectTagForEditing(const VideoTag& tag) { (void)tag; }
    // Redraws which instance is the editable one, from the selection's editable tag.
    virtual void refreshEditableHighlights() {}
    // The coalesced redraw: one refresh 0.1 s after the last request.
    virtual void refreshViews() {}
    // The held-button previews: a growing box on the button's row (times on the global timeline).
    virtual void startPreview(const CustomTagButton& button, Platform::MediaTime start,
                              Platform::MediaTime current) {
        (void)button;
        (void)start;
        (void)current;
    }
    virtual void updatePreview(const CustomTagButton& button, Platform::MediaTime current) {
        (void)button;
        (void)current;
    }
    // Every row that shows a preview box; rows without one are not touched.
    virtual void updateAllPreviews(Platform::MediaTime current) { (void)current; }
    // One row per tag button (label buttons make none) before any tag exists; and the rows made so
    // that no tag has used yet, dropped again.
    virtual void prepopulateRows(const std::vector<CustomTagButton>& buttons) { (void)buttons; }
    virtual void clearUnusedPrepopulatedRows() {}
    virtual void stopPreview(const CustomTagButton& button) { (void)button; }
    virtual void updatePreviewLabels(const CustomTagButton& button, const QStringList& labels) {
        (void)button;
        (void)labels;
    }

    // The note editor on the tag's box, with its caption and initial text (none: the placeholder);
    // `onCommit` gets the entered text, Escape discards it. False when the tag has no box.
    virtual bool beginNoteEdit(const VideoTag& tag, const QString& caption,
                               const std::optional<QString>& text,
                               std::function<void(const QString& text)> onCommit) {
        (void)tag;
        (void)caption;
        (void)text;
        (void)onCommit;
        return false;
    }
    // Dims the tags the label search does not match again (the search reads notes too).
    virtual void applyLabelSearchFilter() {}

    // A closed timeline hides its rows behind its empty state.
    virtual bool isTrackClosed() const = 0;
    virtual void setTrackClosed(bool closed) = 0;
    // Redraws the rows 0.1 s later, replacing a redraw still pending; nothing while tag navigation
    // runs.
    virtual void scheduleRefresh() {}

    // --- the window's footage (what the loaded video and the source group tell the timeline) -----
    // Loads the video with its duration (zero while it is not known).
    virtual void loadVideo(const QUrl& url, Platform::MediaTime duration) {
        (void)url;
        (void)duration;
    }
    // The project's sources changed: the timeline lays its rows over this group (empty outside a
    // project).
    virtual void setSourceGroup(const SourceGroup& sourceGroup) { (void)sourceGroup; }
    // Turns a source key into its file; none when it cannot be found.
    virtual void setSourceURLResolver(std::function<std::optional<QUrl>(const QString& sourceKey)> resolver) {
        (void)resolver;
    }
    // True when the player's times are on the whole timeline (a composition plays).
    virtual void setPlayerReportsGlobalTime(bool global) { (void)global; }
    // The source the player shows now; rows follow without being rebuilt.
    virtual void setCurrentVideoURL(const QUrl& url) { (void)url; }
    // Moves the playhead, the ruler and the scroll position to a time.
    virtual void updateCurrentTime(Platform::MediaTime time) { (void)time; }
    // Moves only the ruler's time display.
    virtual void updateRulerTime(Platform::MediaTime time) { (void)time; }
    // Pushes the player's current time into the view.
    virtual void forceSynchronization() {}
    // While set, the timeline does not follow the player's time (a presentation plays on it).
    virtual void setSuppressTimeUpdates(bool suppress) { (void)suppress; }

    // Set by the window.
    std::function<void(bool active)> onScrubGestureActive;
    std::function<void(Platform::MediaTime time)> onSeekRequested;
    std::function<void(const VideoTag& tag)> onTagSelected;
    std::function<void()> onDeleteSelectionRequested;
    std::function<void(const std::optional<VideoTag>& tag)> onTagSelectedForEditing;
    std::function<void()> onRowEditModeStarted;
    std::function<void()> onRowLabelClicked;
    std::function<void(const QString& oldName, const QString& newName)> onRowRenamed;
    std::function<void(const QString& label)> onRowAdded;
    std::function<void(const QStringList& oldOrder, const QStringList& newOrder)> onRowOrderChanged;
    std::function<void(const VideoTag& tag)> onTagEditingStarted;
    std::function<void()> onCloseTrack;
    // The closed timeline came back (its reopen arrow, an undo, a new tag).
    std::function<void()> onTrackReopened;
    // The edit bar's add-to-stack button ("=").
    std::function<void()> onAddToStackRequested;
    // The "Send to Stack" submenu of a tag's context menu (the caller owns it).
    std::function<std::unique_ptr<QMenu>()> sendToStackMenuProvider;
};

class StackPane {
public:
    virtual ~StackPane() = default;

    // The view placed in the stack's quadrant; it exists for the window's whole life.
    virtual QWidget* containerView() const = 0;

    // The stack editor's part; meaningful while the window has a stack.
    virtual QSet<QUuid> selectedItemIds() const = 0;
    virtual void clearSelection() = 0;
    virtual void addNewRow() = 0;
    // Clip navigation when playback leaves the current clip.
    virtual bool isTrimDragging() const = 0;
    virtual QSet<QUuid> selectedRowIds() const = 0;
    virtual std::optional<QUuid> nowPlayingItemId() const = 0;
    // The clip before or after `from`, within one row when given; none at the ends.
    virtual std::optional<QUuid> adjacentClipId(const QUuid& from, bool forward,
                                                const std::optional<QUuid>& withinRow) const = 0;
    // Selects a clip and shows it, entered at `seekTo` seconds when given.
    virtual void selectClip(const QUuid& itemId, std::optional<double> seekTo) = 0;
    virtual void restoreRowSelection(const QUuid& rowId) = 0;
    virtual void setNowPlaying(const QUuid& itemId) = 0;
    // The player is at `sourceSeconds` of `source` while the window plays `itemId` from the stack:
    // that clip draws the playhead; none draws it for none. Nothing until an editor exists.
    virtual void showPlayhead(const std::optional<QUuid>& itemId, const QUrl& source, double sourceSeconds) {
        (void)itemId;
        (void)source;
        (void)sourceSeconds;
    }
    // The number of clips a movie export would take.
    virtual int exportItemCount() const = 0;

    // --- the stack editor's side of the window's timeline commands (nothing until it exists) ---------
    // Moves the clip selection to the next or previous clip across rows (seeking the player).
    virtual void navigateClips(bool forward) { (void)forward; }
    // Rebuilds the rows and clips from the stack model.
    virtual void reloadClips() {}
    // Exactly one item is selected and it is a stop frame.
    virtual bool selectedItemIsStopFrame() const { return false; }

    // --- what the window's clip commands ask of the stack editor -----------------------------------
    // Runs an edit whose change report the editor answers by reconciling its clip views (deletes,
    // pastes, moves, splits) instead of reloading them.
    virtual void performStructuralChange(const std::function<void()>& body) { body(); }
    // Runs a trim of one item whose change report the editor ignores; that clip view is refreshed
    // afterwards.
    virtual void applyTrimMutation(const QUuid& itemId, const std::function<void()>& body) {
        (void)itemId;
        body();
    }
    // Selects exactly these items (several clips at once).
    virtual void selectClips(const QSet<QUuid>& itemIds) { (void)itemIds; }
    // Forgets the cached still of a stop-frame picture the window wrote again.
    virtual void invalidateThumbnail(const QString& filename) { (void)filename; }

    // --- presentation (sessions) ---
    // --- stop frames and title cards at the playhead ---
    // --- row title slides ---
    // --- split, notes and the drawing clipboard ---
    // Opens the clip-note editor on that item; the editor reports a saved note through onNoteEdited.
    virtual void beginNoteEdit(const QUuid& itemId) { (void)itemId; }
    // --- clip deletion, clipboard, moves and copy drags ---
    // Selects one whole row exclusively with its items, and reports it.
    virtual void selectRow(const QUuid& rowId) { (void)rowId; }
    // From the stack editor: two or more clips dragged as one block, the first to `index` of the row
    // counted without any of them.
    std::function<void(const std::vector<QUuid>& itemIds, const QUuid& rowId, qint64 index)> onClipsMoved;
    // --- trims ---
    // --- Send to Stack ---
    // The edit bar's progress in the export button's place: shown, filled (a fraction; nothing
    // while it is not shown) and put away.
    virtual void showExportProgress() {}
    virtual void updateExportProgress(double fraction) { (void)fraction; }
    virtual void hideExportProgress() {}
    // The row label colour a row started for `tag` keeps; none without an editor.
    virtual std::optional<CodableColor> resolveFrozenTextColor(const VideoTag& tag) const {
        (void)tag;
        return std::nullopt;
    }
    // Set by the window: the "Send to Stack" submenu of a clip's context menu (the caller owns it).
    std::function<std::unique_ptr<QMenu>()> sendToStackMenuProvider;
    // Set by the window: where the clip menu's window commands go.
    MenuCommandRouter menuCommandRouter;
    // --- stack editor: pane wiring still to come ---

    // Closing hides the edit bar and the ruler and shows the empty state; reopening shows them
    // again, reloads the clips and hides the empty state.
    virtual void showEmptyState() = 0;
    virtual void restoreContent() = 0;
    virtual bool isShowingEmptyState() const = 0;

    // The window replaced its stack manager: the pane chooses its empty state afresh, shows it, then
    // rebuilds the editor over `manager` and loads its clips.
    virtual void stackManagerReplaced(const std::shared_ptr<StackManager>& manager) { (void)manager; }
    // The stack changed through the new manager: the clip views follow (reconciled or reloaded),
    // unless a trim drag or a held-back reload is under way.
    virtual void stackContentChanged() {}
    // The stack pop-up lists the project's stacks again.
    virtual void refreshStackMenu() {}
    // --- a video was loaded into the window ----------------------------------------------------
    // Shows the empty state when the current stack has nothing in it.
    virtual void refreshEmptyState() {}
    // Builds the stack editor again over the window's stack store.
    virtual void rebuildEditor() {}

    // Set by the window.
    std::function<void()> onSelectionMade;    // a clip, stop frame or row was chosen
    std::function<void()> onSelectionCleared; // the stack's selection went away
    std::function<void()> onCloseRequested;   // the edit bar's close button

    // --- the window's stack wiring ---------------------------------------------------------------
    // What the pane forwards from the stack editor it builds (the editor's callbacks of the same
    // names) and what the window asks of the editor, its edit bar and its empty state. The window
    // sets the callbacks once; the pane keeps them across every rebuild of its editor.
    struct DropTarget {
        QUuid rowId;
        qint64 index = 0;
        friend bool operator==(const DropTarget&, const DropTarget&) = default;
    };
    enum class EmptyStateMode { noVideo, emptyStack, newStackBack };

    // The default placement of a tag's clip (the row named after its title); none when refused.
    virtual std::optional<StackItem> addTagToStack(const VideoTag& tag) {
        (void)tag;
        return std::nullopt;
    }
    // A tag's clip at `index` of the row `rowId` (a drop's slot); none when refused or the row is gone.
    virtual std::optional<StackItem> addTagToStack(const VideoTag& tag, const QUuid& rowId, qint64 index) {
        (void)tag;
        (void)rowId;
        (void)index;
        return std::nullopt;
    }
    // An outside drag of timeline tags over the stack: begun, moved, read and ended. Points are in
    // the window's coordinates.
    virtual bool isExternalTrackDragActive() const { return false; }
    virtual void beginExternalTrackDrag(const std::vector<VideoTag>& tags, const QPoint& locationInWindow) {
        (void)tags;
        (void)locationInWindow;
    }
    virtual void handleExternalTrackDragMove(const QPoint& locationInWindow) { (void)locationInWindow; }
    virtual std::optional<DropTarget> currentExternalDropTarget() const { return std::nullopt; }
    virtual void clearExternalTrackDrag() {}
    // The span the visible width shows at zoom 1 (0 until the first clip sets it).
    virtual double virtualTimelineDuration() const { return 0; }
    virtual void setVirtualTimelineDuration(double seconds) { (void)seconds; }
    virtual void refreshTimelineMetrics() {}
    // Shows the edit bar and the ruler when they are hidden.
    virtual void revealEditBar() {}
    // The edit bar's stack pop-up: the names, the current one and the clip-notes item's check.
    virtual void setStackMenu(const QStringList& names, const QString& currentName, bool showsClipNotes) {
        (void)names;
        (void)currentName;
        (void)showsClipNotes;
    }
    virtual void setEmptyStateMode(EmptyStateMode mode) { (void)mode; }
    // The edit bar's stack pop-up button, where the name popovers open; null without an edit bar.
    virtual QWidget* stackMenuAnchor() const { return nullptr; }
    // The visible width of the stack rows (0 without an editor).
    virtual double visibleRowWidth() const { return 0; }
    // The edit bar's play/edit switch.
    virtual void toggleMode() {}

    // From the stack editor.
    std::function<void(const QUuid& itemId, double trimStart, double trimEnd, double seekTarget)>
        onClipSelected;
    std::function<void(const QUuid& itemId, const QString& imageFilename, const QUrl& videoURL,
                       double captureTime, double displayDuration)>
        onStopFrameSelected;
    std::function<void(const std::optional<QUuid>& itemId)> onSelectedItemChanged;
    std::function<void(const QUuid& itemId, double trimStart, double trimEnd)> onTrimUndoRegistration;
    std::function<void(double time, const QUrl& videoURL)> onTrimSeekRequested;
    std::function<void(const QUuid& itemId, const QUuid& rowId, qint64 index)> onClipMoved;
    std::function<void(const std::vector<QUuid>& itemIds, const QUuid& rowId, qint64 index)> onClipsCopied;
    std::function<void(const QUuid& rowId)> onRowSelected;
    std::function<void()> onStackActivated;
    std::function<void()> onRowEditModeStarted;
    std::function<void(bool editMode)> onModeToggled;
    std::function<void()> onAddStopFrameRequested;
    std::function<void()> onAddTitleCardRequested;
    std::function<void(const QUuid& rowId)> onAddRowTitleSlideRequested;
    std::function<void()> onSplitClipRequested;
    std::function<void()> onExportRequested;
    std::function<void()> onDeleteSelectionRequested;
    // The editor already renamed, added or moved the row through the stack manager.
    std::function<void(const QUuid& rowId, const QString& oldName, const QString& newName)> onRowRenamed;
    std::function<void(const QUuid& rowId, const QString& name)> onRowAdded;
    std::function<void(qint64 from, qint64 to)> onRowReordered;
    // The note popover saved a changed note (already stored).
    std::function<void(const QUuid& itemId, const std::optional<QString>& oldNote,
                       const std::optional<QString>& newNote)>
        onNoteEdited;
    std::function<void(const VideoTag& tag, const CustomTagButton& button)> onTagLabelToggleRequested;
    std::function<void(const VideoTag& tag, const std::vector<CustomTagButton>& buttons)>
        onTagLabelBatchToggleRequested;
    std::function<void(const QUuid& itemId, const std::vector<CustomTagButton>& buttons)>
        onStackItemLabelBatchToggleRequested;
    std::function<std::vector<CustomTagButton>()> labelButtonsProvider;
    std::function<std::vector<CustomTagButton>()> allTagWindowButtonsProvider;
    std::function<std::optional<double>(const QUrl& videoURL)> sourceDurationProvider;
    std::function<std::optional<double>(const QUrl& videoURL)> sourceFloorProvider;
    // From the container: a drag carrying the timeline's private type is over the stack, left it or
    // was dropped. Entered and updated answer whether the drag may copy here.
    std::function<bool(const QMimeData* data, const QPoint& locationInWindow)> onTrackDragUpdated;
    std::function<void()> onTrackDragExited;
    std::function<bool(const QMimeData* data)> onTrackDragDropped;
    // From the edit bar's stack pop-up and the empty state.
    std::function<void(const QString& name)> onSelectStack;
    std::function<void()> onNewStack;
    std::function<void()> onRenameStack;
    std::function<void()> onDeleteStack;
    std::function<void()> onToggleClipNotes;
    std::function<void()> onBackClicked;
    std::function<void()> onEmptyStateShown;
};

class TagWindowPane {
public:
    virtual ~TagWindowPane() = default;

    virtual QWidget* view() const = 0;
    virtual TagWindowState& windowState() = 0;
    // Clears the Build-mode canvas's selection and its highlight; nothing without a Build-mode view.
    virtual void clearBuildModeSelection() = 0;
    // Closes the template (asking first when its own rules say so; the user may decline).
    virtual void closeTemplate() = 0;
    virtual void restoreTemplate(const TagWindowTemplate& tagWindowTemplate,
                                 std::optional<TagWindowMode> mode) = 0;
    // A tag button's hotkey typed in the window ("shift+1", "q"); false when no button has it.
    virtual bool handleCodingShortcut(const QString& text) {
        (void)text;
        return false;
    }
    // Build mode shows a selection that Delete would remove.
    virtual bool hasBuildModeSelection() const { return false; }
    // Delete in Build mode; false when nothing was removed.
    virtual bool handleBuildModeDeleteKey() { return false; }
    virtual void switchToMode(TagWindowMode mode) { (void)mode; }
    // The report screen in place of the tag buttons (the timeline bar's Analytics switch).
    virtual bool canShowReportScreen() const { return false; }
    virtual bool isReportScreenShown() const { return false; }
    virtual void setReportScreenShown(bool shown) { (void)shown; }
    // The window loaded this video into its player.
    virtual void videoDidLoad(const QUrl& url) { (void)url; }

    // Set by the window.
    std::function<void()> onBuildModeSelectionMade;
    std::function<void()> onBuildModeSelectionCleared;
    std::function<void()> onTagModeInteraction; // every press in Tag mode
};
