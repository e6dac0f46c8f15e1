#pragma once

#include "Controls/MenuCommandRouter.h"
#include "Platform/MediaTime.h"
#include "Shared/SourceGroup.h"
#include "TagWindows/CustomTagTypes.h"
#include "Tagging/TagManager.h" // QPointer needs the complete type in every file that holds one
#include "Tagging/TrackTimeShift.h"
#include "Tagging/VideoTag.h"
#include "Track/TimelineGeometry.h"
#include "Track/TimelineSources.h"
#include "Track/TrackBoxLayout.h"
#include "Track/TrackTagGhost.h"
#include "Track/TrimDragProbe.h"
#include "Track/ui/TrackTagDragController.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <variant>
#include <vector>

class ColumnDividerView;
class FrozenTagColumnView;
class ProfessionalPlayhead;
class ProfessionalTrackHeader;
class MultiSelectLabelPopover;
class QMenu;
class TrackSelectionExporter;
class QMimeData;
class QScrollArea;
class TagWindowTrackRow;
class TrackRowLabel;
class TrackRowStore;
class TrackSelectionManager;

// The timeline pane: a ruler across the top, a frozen column of row labels, and right of it the rows
// of tag boxes (one row per tag button) in a scroll area, with the playhead over ruler and rows. Its
// owner (the timeline controller) gives it the tag store, the row store and the video, forwards the
// store's changes and the player's clock, and receives every user action through the on… callbacks;
// the view never edits tags itself. Main thread only.
class MultiRowTrackView : public QWidget {
public:
    using MediaTime = Platform::MediaTime;

    explicit MultiRowTrackView(QWidget* parent = nullptr);
    ~MultiRowTrackView() override;

    // --- Data the owner sets.
    void setTagManager(TagManager* tagManager);
    TagManager* tagManager() const { return m_tagManager; }
    // The document's rows; the owner clears it before the store goes away.
    TrackRowStore* trackRowStore = nullptr;
    std::function<std::optional<QUrl>(const QString& sourceKey)> sourceURLResolver;
    bool playerReportsGlobalTime = false;
    std::optional<QStringList> customRowOrder;

    // --- Callbacks and providers; each is optional.
    std::function<void(MediaTime)> onSeekRequested;
    std::function<void(bool)> onScrubGestureActive;
    std::function<void(const VideoTag&)> onTagClicked;
    std::function<void(const std::optional<VideoTag>&)> onTagSelectedForEditing;
    std::function<void()> onDeleteSelectionRequested;
    std::function<std::vector<CustomTagButton>()> labelButtonsProvider;
    std::function<std::unique_ptr<QMenu>()> sendToStackMenuProvider;
    // Where the box menu's window commands go (note, set start and end, extend, add to stack).
    MenuCommandRouter menuCommandRouter;
    std::function<void(const VideoTag&, const CustomTagButton&)> onTagLabelToggleRequested;
    std::function<void(const VideoTag&, const std::vector<CustomTagButton>&)> onTagLabelBatchToggleRequested;
    std::function<void(const QUuid&, double start, double end, TrackTrimEdge)> onTrackTrimStarted;
    std::function<void(const QUuid&, double start, double end, TrackTrimEdge)> onTrackTrimChanged;
    std::function<void(const QUuid&, double start, double end, TrackTrimEdge)> onTrackTrimEnded;
    std::function<void(const QUuid&)> onTrackTrimCancelled;
    std::function<void(double)> onZoomChanged;
    std::function<void(const QString& oldLabel, const QString& newLabel)> onRowRenamed;
    std::function<void(const QStringList& labels, QWidget* anchor)> onRowRecolorRequested;
    // The user added an empty row; the main window registers its undo.
    std::function<void(const QString& label)> onRowAdded;
    std::function<void()> onRowEditModeStarted;
    std::function<void()> onRowLabelClicked;
    std::function<void(const QStringList& oldOrder, const QStringList& newOrder)> onRowOrderChanged;
    std::function<void(double)> onExportProgressUpdated;
    std::function<void(const QUrl&)> onExportFinished;
    std::function<void()> onExportFailed;
    std::function<double()> stackRowWidthProvider;
    std::function<TrackTimeShift::Limits(const VideoTag&)> timeShiftLimitsProvider;
    std::function<void(double)> onDynamicMaxZoomChanged;

    // --- Time and video.
    MediaTime timelineDuration() const;
    // The videos the rows show and how their times map onto the one timeline.
    TimelineSources timelineSources() const { return sources(); }
    double activeSourceOffset() const { return sources().activeSourceOffset(); }
    void setSourceGroup(const std::optional<SourceGroup>& group);
    const std::optional<SourceGroup>& sourceGroup() const { return m_sourceGroup; }
    double dynamicMaxZoom() const;
    double trimStartBoundary(const VideoTag& tag) const { return sources().trimStartBoundary(tag); }
    double trimEndBoundary(const VideoTag& tag) const { return sources().trimEndBoundary(tag); }
    void loadVideo(const QUrl& url, MediaTime duration);
    void updateVideoURL(const QUrl& url);
    void updateLiveDuration(MediaTime duration);
    void updateCurrentTime(MediaTime playerTime);
    double globalTime(const VideoTag& tag) const {
        return tag.timestamp + sourceCache().offset(tag.videoURL);
    }
    double globalTime(double local, const QUrl& source) const { return local + sourceCache().offset(source); }
    // Merges rebuild requests: one rebuild 0.1 s after the last request.
    void scheduleRefresh();
    void performOptimizedRefresh();
    bool isRefreshPending() const { return m_refreshTimer.isActive(); }
    void seekToNextTag(bool forward);

    const std::optional<QUrl>& videoURL() const { return m_videoURL; }
    MediaTime duration() const { return m_duration; }
    MediaTime currentTime() const { return m_currentTime; }
    bool pendingInitialLayout() const { return m_pendingInitialLayout; }

    // --- Rows.
    void setTemplateButtons(const std::vector<CustomTagButton>& buttons);
    void updateActiveButtons();
    void updateLayout();
    void reorderExistingRows();
    void clearPreviousVideoRows();
    const std::vector<CustomTagButton>& activeButtons() const { return m_activeButtons; }
    const std::vector<TagWindowTrackRow*>& rows() const { return m_rows; }
    const std::vector<TrackRowLabel*>& labelViews() const { return m_labels; }
    // The row and label of one button, wired to this view, not yet placed in the row list.
    TagWindowTrackRow* createTagWindowRow(const CustomTagButton& button, double y, int rowIndex);

    // --- Single-row changes (no full rebuild).
    void addRowIfMissing(const CustomTagButton& button);
    void addRowAtIndex(const CustomTagButton& button, size_t index);
    // Appends an empty grey row "New Row" (numbered when taken) and fixes the user's order.
    void addNewRow();
    // Removes the rows of these labels; the result (former index → button) restores them.
    std::map<int, CustomTagButton> removeRows(const QSet<QString>& labels);
    void restoreRows(const std::map<int, CustomTagButton>& rows);
    void removeRowsLightweight(const std::set<int>& indices);
    QStringList pinnableRowOrder() const;
    QStringList canonicalTrackRowOrder() const;
    // The row fills painted behind the rows, in content coordinates.
    std::vector<std::pair<QRect, QColor>> currentRowStripes() const;
    QSet<QString> timelineTagTitles() const;

    // --- Label search and live previews.
    // Dims the boxes whose label names and own notes do not match the store's label search.
    void applyLabelSearchFilter();
    // A held tag button started its live preview: its row appears at once.
    void registerButtonActivation(const CustomTagButton& button);
    // Forgets previews whose label no tag on the timeline carries, then rebuilds.
    void clearUnusedPreviewActivations();
    // A held button was released: its label is no preview button any more (the row stays until the
    // next rebuild finds no tag for it).
    void forgetPreviewButton(const QString& label);

    // --- Tag changes forwarded by the owner from the tag store.
    void addButtonInstance(const VideoTag& tag);
    void refreshTagWindowRow(const VideoTag& tag);
    void handleTagDeleted(const VideoTag& tag);
    void handleTagsBatchDeleted(const std::vector<VideoTag>& tags);
    void handleTagsRetimed(const std::vector<VideoTag>& tags);
    void handleTagsBatchRestored(const std::vector<VideoTag>& tags);
    const std::vector<CustomTagButton>& previewButtons() const { return m_previewButtons; }
    const std::vector<CustomTagButton>& suspendedPreviewButtons() const { return m_suspendedPreviewButtons; }

    // --- The label column.
    void handleRowLabelSelection(int rowIndex, Qt::KeyboardModifiers modifiers);
    std::optional<int> firstSelectedRowIndex() const;
    void seekToFirstTagInRow(const QString& label);
    // The label's menu: "Recolor Row…" (or "Recolor N Rows…" for a selection) and "Rename Row…".
    QMenu* makeRowLabelMenu(int rowIndex);
    void beginInlineRename(int rowIndex);
    // The field of a running rename, if any.
    QLineEdit* renameField() const { return m_renameField; }
    // Names a row may not take: every shown row, stored row and tag title, ignoring case.
    bool isRowNameTaken(const QString& name) const;
    static int trackInsertionIndex(double y, int rowCount);
    void handleFrozenColumnDragStart(QPointF point);
    void handleFrozenColumnDragMove(QPointF point);
    void handleFrozenColumnDragEnd(QPointF point);
    void handleFrozenColumnDragCancel();
    QWidget* trackInsertionLine() const { return m_insertionLine; }
    QWidget* trackDragGhost() const { return m_dragGhost; }

    // --- The box menu, labels and notes.
    struct TagAtPoint {
        VideoTag tag;
        QRectF rectInContent;
    };
    // The box under a content point that the label search does not dim; no near zone.
    std::optional<TagAtPoint> tagAtContentPoint(QPointF contentPoint) const;
    // The "Clip" menu for the box under a view point (selecting it first when it is not selected);
    // none over empty space.
    std::unique_ptr<QMenu> makeTagContextMenu(QPointF viewPoint);
    void handleRightClick(QPointF viewPoint, QPoint globalPosition);
    // False when there are no label buttons.
    bool showLabelsMenu(const VideoTag& tag, const QRectF& anchorInContent);
    MultiSelectLabelPopover* labelPopover() const { return m_labelPopover.get(); }
    // False when the tag has no box on the timeline.
    bool beginNoteEdit(const VideoTag& tag, const QString& caption, const std::optional<QString>& text,
                       std::function<void(const QString&)> onCommit);

    // --- Exporting the selection. Without an exporter the owner keeps the export button disabled.
    void setExportManager(std::shared_ptr<TrackSelectionExporter> exporter);
    TrackSelectionExporter* exportManager() const { return m_exportManager.get(); }
    void handleExportRequest(const std::vector<VideoTag>& tags);
    // These may be called on any thread; they reach the owner on the main thread.
    void handleExportProgress(double fraction);
    void handleExportCompleted(const QUrl& movie);
    void handleExportError(const QString& message);
    // "Export Failed" with the message, application-modal; shown through the presenter when one is
    // set (tests answer it), else as a warning box.
    void showExportError(const QString& message);
    // A test seam: unset, a warning box.
    std::function<void(const QString& title, const QString& text)> alertPresenter;

    // --- Drags out of the timeline. A drag takes the selection when the grabbed tag is selected,
    // else the grabbed tag alone.
    std::vector<VideoTag> draggedTags(const VideoTag& grabbed) const;
    // The drag to the stack: the transfer payload under its private type; none when no dragged tag
    // is a stretch.
    QMimeData* makeStackDragData(const VideoTag& grabbed) const;
    void beginTrackToStackDrag(const VideoTag& grabbed, QPointF viewPoint);
    void beginTrackTagDrag(TrackTagDragController::Mode mode, const VideoTag& grabbed, QPointF viewPoint);
    TrackTagDragController& tagDragController();
    std::optional<QString> rowLabel(QPointF viewPoint) const;
    std::optional<QUuid> categoryId(const QString& rowLabel) const;
    std::vector<TrackTagGhost::Piece> ghostPieces(const std::vector<VideoTag>& tags) const;
    double ghostPointsPerSecond() const;
    double ghostOriginX(const std::vector<VideoTag>& tags, const VideoTag& grabbed) const;
    // Commit the tags the drag carried, as one undoable step.
    std::vector<VideoTag> carriedTags() const;
    void commitTimeSlide(double seconds);
    void commitRowCopy(const QString& rowLabel);

    // --- Edge trims (Shift drag on a box's end).
    struct TrimHit {
        int rowIndex = 0;
        VideoTag tag;
        TrackTrimEdge edge = TrackTrimEdge::start;
    };
    std::optional<TrimHit> trimHit(QPointF viewPoint) const;
    bool isTrimming() const { return m_trim.has_value(); }
    void beginTrim(const TrimHit& hit);
    void updateActiveTrimDrag(double deltaX);
    void endTrim(double deltaX);
    void cancelTrim();
    const TrimDragProbe& trimProbe() const { return m_trimProbe; }

    // --- Layout and zoom.
    double zoomLevel() const { return m_zoomLevel; }
    double scrollOffset() const { return m_scrollOffset; }
    double labelColumnWidth() const;
    TimelineGeometry geometry() const;
    void updateLayoutForZoom();
    void updateColumnWidth(double width);
    void setZoomLevel(double zoom, std::optional<double> anchorTime, std::optional<double> anchorViewX);
    void setZoomLevelPinnedToPlayhead(double zoom);
    // One step of a pinch: the increment since the previous step, at a view x.
    void applyPinch(double magnification, double viewX);
    double timeForPosition(double viewX) const { return geometry().timeForPosition(viewX); }

    // --- Selection display and clicks.
    TrackSelectionManager* selectionManager() const { return m_selectionManager.get(); }
    void updateSelectionVisualFeedback();
    void updateRowLabelVisualFeedbackOptimized();
    void handleSelectionChanged(const std::vector<VideoTag>& tags);
    // Selects one tag alone, reports it for editing and, with `seek`, moves the player to its start
    // on the timeline.
    void selectTagInstance(const VideoTag& tag, bool seek);
    void clearAllSelections();
    void deselectAllForLiveReturn();
    const std::optional<VideoTag>& selectedTag() const { return m_selectedTag; }
    // Rectangle selection between two view points: drawn over the rows, it replaces the selection
    // with the boxes it touches when released.
    void createSelectionRectView();
    void updateSelectionRect(QPointF start, QPointF current);
    void finalizeShiftDragSelection(QPointF start, QPointF end);
    void removeSelectionRect();
    QWidget* selectionRectView() const { return m_selectionRect; }
    struct TagHit {
        VideoTag tag;
        int rowIndex = 0;
        size_t boxIndex = 0;
    };
    struct EmptySpaceHit {
        int rowIndex = 0;
    };
    struct OutsideRows {};
    using HitTestResult = std::variant<TagHit, EmptySpaceHit, OutsideRows>;
    HitTestResult performUnifiedHitTest(QPointF contentPoint) const;
    // A left click at a view point.
    void handleClick(QPointF viewPoint, Qt::KeyboardModifiers modifiers);
    std::optional<int> firstClickedRowIndex() const { return m_firstClickedRowIndex; }
    // The cursor over the rows says what a drag would do with the keys held: a slide, a copy to a
    // row, or (with Shift, on a box's end) a trim. One watcher serves the whole timeline: it follows
    // the pointer and the modifier keys.
    void updateHoverCursor(QPointF contentPoint, Qt::KeyboardModifiers modifiers);

    // --- Sub-views, for the owner's layout and for tests.
    ProfessionalTrackHeader* header() const { return m_header; }
    ProfessionalPlayhead* playhead() const { return m_playhead; }
    FrozenTagColumnView* labelColumn() const { return m_labelColumn; }
    QScrollArea* scrollArea() const { return m_scrollArea; }
    QWidget* contentView() const { return m_content; }
    ColumnDividerView* columnDivider() const { return m_divider; }
    QWidget* columnSeparator() const { return m_separator; }
    QPointF contentPoint(QPointF viewPoint) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    TimelineSources sources() const;
    // Offsets per video, made on first use after the video, sources or length changed.
    TimelineSourceCache& sourceCache() const;
    void sourcesChanged() { m_sourceCache.reset(); }
    void setupUI();
    void setupPlayheadCallbacks();
    void setupSelectionManager();
    void placeSubviews();
    void publishTimelineDuration();
    void scrollToCurrentTime();
    void scrollViewDidScroll();
    void setScrollX(double x);
    double scrollX() const;
    void applyLabelStyling(int index);
    void rowRangeSelection(int row);
    void handleDefaultSeek(QPointF contentPoint);
    void handleTagInstanceClick(const TagHit& hit, Qt::KeyboardModifiers modifiers);
    bool handleContentMouse(QEvent* event);
    void clearRowsAndLabels();
    void placeRowsAndLabels();
    void afterRowCountChange();
    void finishInlineRename(bool commit);
    void removeDragReorderViews();
    // The row still showing the trimmed tag; none when it went away mid-drag.
    TagWindowTrackRow* trimRow() const;
    std::optional<size_t> rowIndexOfTag(const VideoTag& tag) const;

    QPointer<TagManager> m_tagManager;
    std::optional<QUrl> m_videoURL;
    MediaTime m_duration;
    std::optional<SourceGroup> m_sourceGroup;
    mutable std::optional<TimelineSourceCache> m_sourceCache;
    MediaTime m_currentTime;
    double m_zoomLevel = 1;
    double m_scrollOffset = 0;
    double m_lastReportedMaxZoom = 0;
    bool m_isZoomAnimationActive = false;
    bool m_pendingInitialLayout = false;
    double m_lastLaidOutContentWidth = -1;
    std::vector<CustomTagButton> m_activeButtons;
    std::vector<CustomTagButton> m_templateButtons;
    std::vector<CustomTagButton> m_previewButtons; // buttons with a running recording preview, by label
    std::vector<CustomTagButton> m_suspendedPreviewButtons;
    std::vector<TagWindowTrackRow*> m_rows;
    std::vector<TrackRowLabel*> m_labels;
    std::optional<int> m_firstClickedRowIndex;
    std::unique_ptr<TrackSelectionManager> m_selectionManager;
    std::optional<VideoTag> m_selectedTag;
    QPointer<QWidget> m_selectionRect;
    QPointer<QLineEdit> m_renameField;
    std::unique_ptr<MultiSelectLabelPopover> m_labelPopover;
    std::shared_ptr<TrackSelectionExporter> m_exportManager;
    std::unique_ptr<TrackTagDragController> m_tagDragController;
    bool m_stackDragActive = false;
    QSet<QUuid> m_dragCarriedIds; // the tags of the running slide or copy, fixed when it began
    struct ActiveTrim {
        int rowIndex = 0;
        QUuid tagId;
        TrackTrimEdge edge = TrackTrimEdge::start;
        double originalStart = 0;
        double originalEnd = 0;
        double maxEnd = 0;
        double minStart = 0;
        double start = 0;
        double end = 0;
    };
    std::optional<ActiveTrim> m_trim;
    TrimDragProbe m_trimProbe;
    QString m_renameOriginal;
    std::optional<QString> m_dragReorderLabel;
    std::optional<int> m_dragReorderSourceIndex;
    QPointer<QWidget> m_dragGhost;
    QPointer<QWidget> m_insertionLine;

    ProfessionalTrackHeader* m_header = nullptr;
    FrozenTagColumnView* m_labelColumn = nullptr;
    QScrollArea* m_scrollArea = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_separator = nullptr;
    QWidget* m_separatorOverlay = nullptr;
    ProfessionalPlayhead* m_playhead = nullptr;
    ColumnDividerView* m_divider = nullptr;
    QTimer m_refreshTimer;

    // The press of a mouse gesture on the rows, until its release.
    struct Press {
        QPointF contentPoint;
        QPointF viewPoint;
        std::optional<TagHit> box;
        bool dragRequested = false;
        bool moved = false;
        bool selectingRectangle = false;
        bool trimming = false;
        // A press without keys on a span's end: a drag past the platform's distance trims it.
        std::optional<TrimHit> edgeUnderPress;
    };
    std::optional<Press> m_press;
};
