#pragma once

#include "Controls/MenuCommandRouter.h"
#include "Stack/StackClipLayout.h"
#include "Stack/StackSelectionQueries.h"
#include "Stack/StackTypes.h"
#include "Stack/ui/RowRenameHandler.h"
#include "Stack/ui/StackContainerView.h" // QPointer needs the complete type
#include "Tagging/TagManager.h"          // QPointer needs the complete type
#include "Track/ZoomController.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class StackClipView;
class StackManager;
class StackRowView;
class StackRowLabelField;
struct CustomTagButton;
struct VideoTag;

// The stack editor of one main window and one loaded stack. It binds the window's StackManager to
// the stack pane's views (container, rows, frozen labels, ruler, edit bar, one clip view per item),
// keeps the editor's transient state (clip views, selection, drags, zoom, thumbnails), turns
// clicks, drags, pinches and drops into selection, layout and stack edits, and reports what it
// cannot do itself to the window through the on... callbacks; what it needs from the window it asks
// through the ...Provider callbacks. The window builds a new controller when it loads another stack.
//
// The stack is only ever changed through the manager; the manager's change reports come back
// through handleStackModelChanged(). Main thread only. Every callback the controller leaves on a
// view, menu item or the rename handler holds it weakly and does nothing once it is gone. The
// container view normally outlives the controller (it is held weakly all the same); the clip views
// are children of the row views' clip containers and are tracked in clipViews, which the controller
// keeps in step with the rows.
//
// The code is split by concern into StackController*.cpp files, one per section below.
class StackController : public QObject {
public:
    // The row and insertion index under a drag onto the stack; the index counts positions in the
    // target row without the moved item.
    struct ExternalDropTarget {
        QUuid rowId;
        qint64 index = 0;
        friend bool operator==(const ExternalDropTarget&, const ExternalDropTarget&) = default;
    };

    // The preferred and the absolute lower bound of a clip's on-screen width, in points.
    static constexpr double preferredMinimumClipPixels = 4.0;
    static constexpr double absoluteMinimumClipPixels = 1.0;

    // The container must have built its edit bar and ruler. The manager is shared with the window;
    // the tag store is held weakly.
    StackController(StackContainerView* containerView, std::shared_ptr<StackManager> stackManager,
                    TagManager* tagManager);
    ~StackController() override;
    StackController(const StackController&) = delete;
    StackController& operator=(const StackController&) = delete;

    StackContainerView* containerView() const { return m_containerView; }
    StackManager& stackManager() const { return *m_stackManager; }
    const std::shared_ptr<StackManager>& sharedStackManager() const { return m_stackManager; }
    TagManager* tagManager() const { return m_tagManager; }
    ZoomController& zoomController() { return m_zoomController; }
    const ZoomController& zoomController() const { return m_zoomController; }

    // --- callbacks to the owner (unset ones are skipped) ------------------------------------------
    // One clip became the chosen item; times are seconds on the clip's own video.
    std::function<void(const QUuid& itemId, double trimStart, double trimEnd, double seekTime)>
        onClipSelected;
    std::function<void(const QUuid& itemId, const QString& imageFilename, const QUrl& videoURL,
                       double captureTime, double displayDuration)>
        onStopFrameSelected;
    std::function<void()> onSelectionCleared;
    // After every change of selection or now-playing mark.
    std::function<void(const std::optional<QUuid>& itemId)> onSelectedItemChanged;
    // A clip view begins a trim drag: the trims before it, for the drag's one undo step.
    std::function<void(const QUuid& itemId, double trimStart, double trimEnd)> onTrimUndoRegistration;
    // During a clip trim drag: the dragged edge's new source time.
    std::function<void(double time, const QUrl& videoURL)> onTrimSeekRequested;
    // The largest trim end and the smallest trim start allowed for clips of a video.
    std::function<std::optional<double>(const QUrl& videoURL)> sourceDurationProvider;
    std::function<std::optional<double>(const QUrl& videoURL)> sourceFloorProvider;
    std::function<void(const QUuid& itemId, const QUuid& toRowId, qint64 index)> onClipMoved;
    std::function<void(const std::vector<QUuid>& itemIds, const QUuid& toRowId, qint64 index)> onClipsCopied;
    std::function<void()> onAddStopFrameRequested;
    std::function<void()> onAddTitleCardRequested;
    std::function<void()> onSplitClipRequested;
    std::function<void()> onStackActivated;
    std::function<void(const QUuid& rowId)> onRowSelected;
    std::function<void()> onRowEditModeStarted;
    std::function<void()> onExportRequested;
    std::function<void()> onDeleteSelectionRequested;
    // The new mode: true is edit, false is play.
    std::function<void(bool isEditMode)> onModeToggled;
    std::function<void(const QUuid& itemId, const std::optional<QString>& oldNote,
                       const std::optional<QString>& newNote)>
        onNoteEdited;
    std::function<void(const QUuid& rowId)> onAddRowTitleSlideRequested;
    std::function<void(const QUuid& rowId, const QString& oldName, const QString& newName)> onRowRenamed;
    std::function<void(const QUuid& rowId, const QString& name)> onRowAdded;
    std::function<void(qint64 fromIndex, qint64 toGap)> onRowReordered;
    std::function<std::vector<CustomTagButton>()> labelButtonsProvider;
    // The "Send to Stack" submenu; the caller owns it.
    std::function<std::unique_ptr<QMenu>()> sendToStackMenuProvider;
    // Where the clip menu's window commands go (note, trims, split, stop frame, title card, export).
    MenuCommandRouter menuCommandRouter;
    std::function<std::vector<CustomTagButton>()> allTagWindowButtonsProvider;
    std::function<void(const QUuid& itemId, const std::vector<CustomTagButton>& buttons)>
        onStackItemLabelBatchToggleRequested;

    // --- change reports and layout ----------------------------------------------------------------
    // Rebuilds every row and clip view from the stack.
    void reloadClips();
    // Re-places the existing clip views after a change of width or zoom; builds nothing.
    void relayoutClips();
    // Patches the clip views to the stack; rebuilds when rows were added, removed or reordered.
    void reconcileClipViews();
    // The window's answer to every change report of the stack manager.
    void handleStackModelChanged();
    // Runs an edit whose report is answered by reconcileClipViews() (deletes, pastes, moves).
    void performStructuralChange(const std::function<void()>& body);
    // Runs a trim edit whose report is ignored; the one clip view is refreshed afterwards.
    void applyTrimMutation(const QUuid& itemId, const std::function<void()>& body);

    // The x of a stack time (seconds) in the rows' document view at the current scale, as the
    // clip layout places boxes before any minimum width pushes them right.
    double xForTime(double seconds) const;
    double pixelsPerSecond() const { return m_pixelsPerSecond; }

    // Item id -> its clip view, for every item on screen.
    const QHash<QUuid, StackClipView*>& clipViews() const { return m_clipViews; }
    StackClipView* clipView(const QUuid& itemId) const { return m_clipViews.value(itemId, nullptr); }
    bool isTrimDragging() const { return m_isTrimDragging; }
    // The span the visible width shows at zoom 1 (0 until the first clip sets it); the window's
    // transfer of timeline tags sets it like a drop does.
    double virtualTimelineDuration() const { return m_virtualTimelineDuration; }
    void setVirtualTimelineDuration(double seconds) { m_virtualTimelineDuration = seconds; }
    bool suppressFullReload() const { return m_suppressFullReload; }
    bool preferReconcile() const { return m_preferReconcile; }

    // One step of a pinch over the pane: the zoom changes by the magnification step and the time
    // under the pointer (container coordinates) stays under it.
    void handleCursorAnchoredPinch(double magnification, QPointF locationInContainer);

    // --- durations --------------------------------------------------------------------------------
    // The longest row, and the sum over all items, in seconds.
    double stackContentDuration() const;
    double totalAllClipsDuration() const;

    // --- small operations the window calls ---------------------------------------------------------
    // Flips the edit bar's play/edit mode, which reports through onModeToggled.
    void toggleMode();
    // Clears a label search that holds text and answers true; otherwise false.
    bool clearLabelSearch();
    // Opens the note editor when exactly one item is selected.
    void beginNoteEditOnSelection();
    // The "Row" menu of a row label ("Add Row Title Slide", "Rename Row…"), as a secondary click
    // on the label pops it up.
    std::unique_ptr<QMenu> makeRowMenu(const QUuid& rowId);
    void performNoteEdit(const QUuid& itemId, const std::optional<QString>& note);
    void performRename(const QUuid& rowId, const QString& newName);
    void removeRow(const QUuid& rowId);
    bool showsClipNotes() const;
    void setShowsClipNotes(bool shows);
    void reorderRowsToMatch(const QStringList& rowNames);

    // --- selection (StackControllerSelection.cpp) ---
public:
    // Plain selection of one item: drops every other item and row, clears the now-playing mark and
    // reports the clip (entered at `seekTo`, else its trim start) or the stop frame.
    void selectClip(const QUuid& itemId, std::optional<double> seekTo = std::nullopt);
    // Command-click: adds or removes one item; the now-playing mark stays.
    void toggleClipSelection(const QUuid& itemId);
    // Shift-click: adds the items from the anchor to this one, across rows; without a usable anchor
    // it is a plain click.
    void shiftClickClipSelection(const QUuid& itemId);
    // The window's multi-select (send to stack, undo of a delete).
    void selectClips(const QSet<QUuid>& itemIds);
    void clearSelection();
    // A whole row and its items; the label-click route highlights labels and row backgrounds.
    void selectRow(const QUuid& rowId);
    void toggleRowSelection(const QUuid& rowId);
    // The rows from the row anchor to this one; without an anchor, this row alone.
    void shiftClickRowSelection(const QUuid& rowId);
    // Puts a row selection back on top of the item selection while the window steps through it.
    void restoreRowSelection(const QUuid& rowId);
    void setNowPlaying(const std::optional<QUuid>& itemId);
    // The only selected item; none with zero or several.
    std::optional<QUuid> selectedItemId() const;
    // The item the window shows: the now-playing one, else the only selected one.
    std::optional<QUuid> displayedItemId() const;
    // The neighbour of an item within one row (or the whole stack); the ends wrap.
    std::optional<QUuid> adjacentClipId(const QUuid& from, bool forward,
                                        const std::optional<QUuid>& withinRowId) const;
    // The ruler's span and the timer's stack total.
    void refreshTimelineMetrics();
    // The player is at `sourceSeconds` of `source` while it plays `itemId`: that clip's box draws the
    // playhead there; every other box (and every box for none, a stop frame or another video) none.
    void showPlayhead(const std::optional<QUuid>& itemId, const QUrl& source, double sourceSeconds);
    // The time in its video a click at `fraction` of a clip's box stands for; none for a stop frame.
    std::optional<double> clipTimeAt(const QUuid& itemId, double fraction) const;

    // Reports of the clip and row views, routed here by the layout.
    // `fraction`: where in the box the click landed; a clip is entered there (the selected one too).
    void handleClipClicked(const QUuid& itemId, std::optional<double> fraction = std::nullopt);
    void handleClipShiftClicked(const QUuid& itemId);
    void handleRowEmptySpaceClicked();
    // Route a view's clicks and rectangle drags here (each holds the controller weakly): the
    // container's once, at construction; each clip and row view's when the layout makes it. A new
    // clip view also takes its selected look from the selection.
    void installSelectionCallbacks();
    void routeClipViewSelection(StackClipView& view);
    void routeRowViewSelection(StackRowView& view);

    // Rectangle selection (Shift-drag over empty space); window coordinates.
    void handleRectSelectionStart(QPointF locationInWindow);
    void handleRectSelectionDrag(QPointF locationInWindow);
    void handleRectSelectionEnd(QPointF locationInWindow);

    // Next and previous clip: inside a selected row, else across the stack; both wrap.
    void selectNextClip();
    void selectPreviousClip();
    // The stack's items grouped by row for movie export (only the selected ones when any are).
    std::vector<StackSelectionQueries::NamedRowItems> getExportItems() const;
    // The selected items grouped by row id for the clip clipboard; none when nothing is selected.
    std::optional<std::vector<StackSelectionQueries::RowItems>> copySelectedClips() const;

private:
    void navigateClips(bool forward);
    void updateTimerForSelection();
    void setTimerSeconds(double seconds);
    void updateRowBackgrounds();
    void notifySingleItemSelected(const QUuid& itemId);
    void notifySelectionChanged();
    void setClipViewSelected(const QUuid& itemId, bool selected);
    void deselectAllClipViews();
    void addRowItemsToSelection(const QUuid& rowId);
    QPointF containerPointFromWindow(QPointF locationInWindow) const;
    // --- clip drag and drop (StackControllerDrag.cpp) ---
public:
    // A move of two or more clips, reported once instead of onClipMoved: the items in stack order
    // go as one block so that the first stands at `index` of the target row counted without any of
    // them (StackManager::moveItems; one batch, one undo step).
    std::function<void(const std::vector<QUuid>& itemIds, const QUuid& toRowId, qint64 index)> onClipsMoved;
    // The row and slot under a window point: the row the pointer's band overlaps most (with the
    // fallback, else the nearest row), the index before the first clip whose middle lies right of
    // the pointer; excluding the grabbed clip, the index counts the row without it. None outside
    // the visible stack area or over no row.
    std::optional<ExternalDropTarget> computeDropTarget(QPointF locationInWindow, bool excludingDraggedItem,
                                                        bool useClosestRowFallback) const;
    // The insertion line: made once, hidden; placed at the current target's slot or hidden.
    void ensureInsertionIndicator();
    void updateInsertionIndicator();
    // Removes the ghosts and the insertion line.
    void teardownDragOverlay();

private:
    // The clip views' move reports (makeClipView wires them).
    void handleDragStart(const QUuid& itemId, QPointF locationInWindow);
    void handleDragMove(const QUuid& itemId, QPointF locationInWindow);
    void handleDragEnd(const QUuid& itemId, QPointF locationInWindow);
    void updateDragTarget(QPointF locationInWindow);
    // The grabbed item alone, or every selected item in stack order when it is one of several.
    std::vector<QUuid> draggedItemsFor(const QUuid& itemId) const;
    // A slot counted without the grabbed clip, recounted without every dragged clip.
    qint64 blockIndexForDrop(const QUuid& rowId, qint64 indexWithoutGrabbed,
                             const std::vector<QUuid>& draggedItems) const;
    // --- track-tag drops (StackControllerTagDrop.cpp) ---
public:
    // Follows a drag of timeline tags over the pane (begins one on the first call with tags);
    // answers whether there is a drop target.
    bool updateExternalTrackDrag(const std::vector<VideoTag>& tags, QPointF locationInWindow);
    // The slot under the drag of tags, the index counting the unchanged row; none without one.
    std::optional<ExternalDropTarget> currentExternalDropTarget() const;
    // Ends a drag of tags (leaving the pane, or after the drop).
    void clearExternalTrackDrag();
    // Appends the tag's clip to the row named after the tag (made when missing; "Add Clip").
    // None for a tag without a positive duration.
    std::optional<StackItem> addTagToStack(const VideoTag& tag);
    // Inserts the tag's clip at a slot, without undo (the drop is the owner's undo step). None for
    // a tag without a positive duration and when nothing was inserted (the row has gone).
    std::optional<StackItem> addTagToStack(const VideoTag& tag, const QUuid& rowId, qint64 index);

private:
    void beginExternalTrackDrag(const std::vector<VideoTag>& tags, QPointF locationInWindow);
    void handleExternalTrackDragMove(QPointF locationInWindow);
    // A first clip spans 15 % of the timeline while the stack has no extent yet.
    void noteFirstTagExtent(const VideoTag& tag);
    // --- rows: rename and row editing (StackControllerRows.cpp) ---
public:
    // Runs every inline rename of a row label.
    RowRenameHandler renameHandler;
    // Wires the label double click, the row drags and the rename handler; the constructor calls it.
    void installRowCallbacks();
    // Makes a row's label editable in place. A row id that names no row still edits the label.
    void beginRowRename(const QUuid& rowId, StackRowLabelField* label);
    // Appends an empty row named "New Row" (numbered when taken), saves, reports onRowAdded (the
    // window registers "Add Row") and starts the row's rename 0.05 s later.
    void addNewRow();
    // Row drags of the label column; points in its coordinates. A drop that moves the row leaves the
    // manager's one "Move Row" step and reports onRowReordered.
    void handleRowDragStart(const QUuid& rowId, QPointF point);
    void handleRowDragMove(QPointF point);
    void handleRowDragEnd(QPointF point);
    // The column abandoned the drag: the drag state is cleared.
    void handleRowDragCancel();
    // "New Row", else "New Row n" with the smallest free n from 2; names compare exactly.
    static QString newRowName(const std::vector<StackRow>& rows);
    // The gap (0 … rowCount) nearest to a height in the label column.
    static qint64 rowGapIndex(double y, qint64 rowCount);
    // --- labels, search, menus and row colours (StackControllerLabels.cpp) ---
public:
    // Dims every clip view whose labels and note miss `text`; an empty text undims them all. Only
    // the views whose dimming changes are restyled.
    void applyLabelFilter(const QString& text);
    // The label text colour a row started for `tag` keeps: its source button's, else that of the
    // button named like its category.
    std::optional<CodableColor> resolveFrozenTextColor(const VideoTag& tag) const;
    // The tag a clip was made from (none for stop frames and deleted tags), the labels an item
    // shows, and the texts the label search reads (those labels' names, then the note).
    std::optional<VideoTag> sourceTag(const StackItem& item) const;
    std::vector<AssignedTagLabel> effectiveLabels(const StackItem& item) const;
    std::vector<QString> searchableText(const StackItem& item) const;
    // A row's fill (its category's colour, else grey) and its label text colour.
    QColor rowColor(const StackRow& row) const;
    std::optional<QColor> rowTextColor(const StackRow& row) const;
    // A secondary click on a clip: selects it alone unless it is already selected, then pops up
    // Labels…, Send to Stack and Delete at `globalPosition` (the pointer when none).
    void showContextMenu(const QUuid& itemId, QWidget* view,
                         std::optional<QPoint> globalPosition = std::nullopt);
    std::unique_ptr<QMenu> makeClipContextMenu(const QUuid& itemId, QWidget* view);
    // The labels popover of an item beside `viewPoint` of `view`; its commit asks the window to
    // toggle the changed labels. False when there are no label buttons or no such item.
    bool showLabelsMenu(const QUuid& itemId, QWidget* view, QPoint viewPoint);
    // The open labels popover, replaced by each new one and released after its commit.
    QObject* labelPopover() const { return m_labelPopover; }

private:
    QPointer<QObject> m_labelPopover;

public:
    // --- clip notes (StackControllerNotes.cpp) ---
public:
    // Opens the shared text card on the item's clip view, captioned with the note's number and the
    // row's name; a changed note is stored and reported through onNoteEdited.
    void beginNoteEdit(const QUuid& itemId);
    // Forgets the cached still of a stop-frame image after the window wrote a new one.
    void invalidateThumbnail(const QString& filename);
    // --- state shared by the sections ---------------------------------------------------------------
    // Selection: selected items and whole rows, the Shift-click anchors, the now-playing item.
    QSet<QUuid> selectedItemIds;
    QSet<QUuid> selectedRowIds;
    std::optional<QUuid> selectionAnchorId;
    std::optional<QUuid> rowSelectionAnchorId;
    std::optional<QUuid> nowPlayingItemId;
    // Clip drag: the dragged item and where it would land; the layout closes the moved clip's place
    // and opens a gap of the ghost's width at the target.
    QPointer<QWidget> dragGhostView;
    QPointer<QWidget> insertionIndicator;
    std::optional<QUuid> dragItemId;
    QPointF dragMouseOffset;
    std::optional<QUuid> dragTargetRowId;
    qint64 dragTargetIndex = 0;
    bool dragIsCopy = false;
    std::vector<QPointer<QWidget>> dragBundleGhosts;
    std::vector<double> dragBundleGhostOffsets;
    std::vector<QUuid> dragBundleItemIds;
    // Track tags from the timeline are being dragged over the stack (no gap opens for them).
    bool isExternalTrackDragActive = false;
    // Row drag: the row being moved and its index when the drag began.
    std::optional<QUuid> dragReorderRowId;
    std::optional<qint64> dragReorderSourceIndex;
    // Rectangle selection: the rubber band and where it began (window coordinates).
    QPointer<QWidget> rectSelectionView;
    QPointF rectSelectionStart;
    // Stop-frame stills by image file name; pruned only by the notes section.
    QHash<QString, QImage> thumbnailCache;

private:
    // --- core (StackController.cpp) ---
    void installContainerCallbacks();
    void installRowViewCallbacks(StackRowView* rowView);
    void handleFrozenLabelClicked(const QUuid& rowId, Qt::KeyboardModifiers modifiers);
    void showRowMenu(const QUuid& rowId);

    // --- layout (StackControllerLayout.cpp) ---
    double visibleWidth() const;
    double timelineSpan() const;
    StackClipLayout::DragState layoutDragState() const;
    // The scale for span D; also gives the ruler the zoom the boxes are drawn at.
    StackClipLayout::Scale applyScale(double span);
    // Frames for every placed item that has a view; `build` first makes the views that are missing.
    void placeClipViews(const StackClipLayout::Scale& scale, bool build);
    void applyDocumentWidth(double contentWidth);
    StackClipView* makeClipView(const StackItem& item, const StackRow& row, qint64 clipNumber,
                                double pixelsPerSecond);
    void installClipViewCallbacks(StackClipView* view);
    void showStopFrameThumbnail(StackClipView* view, const StackStopFrame& stopFrame);
    void handleTrimDragged(const QUuid& itemId, std::optional<double> start, std::optional<double> end);
    void handleTrimUndoRegistration(const QUuid& itemId, double trimStart, double trimEnd);
    void handleTrimEnded(const QUuid& itemId, bool startEdge);
    void openInteractiveEdit();
    void removeAllClipViews();

    // --- reconciliation (StackControllerReconcile.cpp) ---
    void refreshClipAfterTrim(const QUuid& itemId);
    void refreshClipLabel(StackClipView* view, const StackItem& item, qint64 clipNumber);
    // The row ids the row views were last built for, top to bottom.
    std::vector<QUuid> shownRowIds() const;

    // --- zoom (StackControllerZoom.cpp) ---
    void setupZoom();
    // The zoom controller's report: ruler, slider and clip layout follow.
    void handleZoomChanged(double zoom, double scroll);

    // Held weakly: a window that goes may delete its views before its panes.
    QPointer<StackContainerView> m_containerView;
    std::shared_ptr<StackManager> m_stackManager;
    QPointer<TagManager> m_tagManager;
    ZoomController m_zoomController;
    QHash<QUuid, StackClipView*> m_clipViews;
    bool m_isTrimDragging = false;
    // The anchor time handed to the zoom controller; nothing changes it.
    double m_currentTime = 0;
    double m_virtualTimelineDuration = 0;
    double m_lastReloadContentDuration = 0;
    double m_pixelsPerSecond = 0;
    bool m_suppressFullReload = false;
    bool m_preferReconcile = false;
};
