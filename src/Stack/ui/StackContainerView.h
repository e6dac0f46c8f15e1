#pragma once

#include "Stack/StackTypes.h"

#include <QColor>
#include <QEvent>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class ColumnDividerView;
class FlippedFrozenColumn;
class QMimeData;
class QNativeGestureEvent;
class StackBackdropClipView;
class StackEditBarView;
class StackEmptyStateView;
class StackRowLabelField;
class StackRowView;
class TimelineRulerView;
class ZoomController;

// The stack pane of the main window. From top to bottom: the stack edit bar, the time ruler and the
// row area, which is split into the frozen column of row labels at the left and a scroll area whose
// document view holds one StackRowView per stack row; a draggable divider sets the label column's
// width (60 to 200, 120 at first), and the empty state covers the whole pane while the stack has no
// rows. The view owns no model: the stack controller rebuilds the rows through reloadRows(), places
// the clip views into them and listens to the callbacks (clicks, rectangle selection, label clicks,
// row drags, pinches); the window wires the drags of timeline tags. Row geometry: row i spans y 24·i
// to 24·(i + 1) in the document view and in the label column alike. Main thread only.
class StackContainerView : public QWidget {
public:
    static constexpr double defaultLabelWidth = 120;

    // A drag of timeline tags over the pane, as the window's callbacks see it.
    struct TrackDragInfo {
        const QMimeData* mimeData = nullptr;
        QPointF locationInWindow;
        // Read from the keyboard during the drag (the drag events carry the drag's own modifiers).
        Qt::KeyboardModifiers modifiers;
        Qt::DropActions possibleActions;
    };

    explicit StackContainerView(QWidget* parent = nullptr);
    ~StackContainerView() override;

    // --- parts ---------------------------------------------------------------------------------------
    StackEditBarView* editBar() const { return m_editBar; }
    TimelineRulerView* timelineRuler() const { return m_timelineRuler; }
    StackBackdropClipView* scrollView() const { return m_scrollView; }
    // The scroll area's document view; the row views are its children, stacked from y 0.
    QWidget* documentView() const { return m_documentView; }
    StackEmptyStateView* emptyState() const { return m_emptyState; }
    FlippedFrozenColumn* frozenLabelColumn() const { return m_frozenLabelColumn; }
    QWidget* frozenColumnSeparator() const { return m_frozenColumnSeparator; }
    QWidget* frozenColumnSeparatorOverlay() const { return m_frozenColumnSeparatorOverlay; }
    ColumnDividerView* columnDivider() const { return m_columnDivider; }
    // The overlay's height below the ruler: the total height of the rows.
    int frozenColumnSeparatorOverlayBottomConstant() const { return m_overlayHeight; }

    // The document view's width, set by the clip layout (400 at first).
    double documentWidth() const { return m_documentWidth; }
    void setDocumentWidth(double width);
    // The current width of the label column (the divider's).
    double labelColumnWidth() const;

    const std::map<QUuid, StackRowView*>& rowViews() const { return m_rowViews; }
    const std::map<QUuid, StackRowLabelField*>& labelViews() const { return m_labelViews; }
    StackRowView* rowView(const QUuid& rowId) const;
    StackRowLabelField* labelView(const QUuid& rowId) const;
    // The row views top to bottom.
    const std::vector<StackRowView*>& orderedRowViews() const { return m_orderedRowViews; }

    // The stack timeline's zoom, stored for the owner; the view does not read it.
    ZoomController* zoomController = nullptr;

    // --- rows and the empty state -------------------------------------------------------------------
    // Rebuilds the rows, labels and label-column separators from the stack's rows; removes a row
    // drag's ghost and line. Without rows the empty state shows and onEmptyStateShown is called.
    void reloadRows(const Stack& stack,
                    const std::function<std::optional<QColor>(const StackRow&)>& clipColorProvider = {},
                    const std::function<std::optional<QColor>(const StackRow&)>& textColorProvider = {});
    // Shows the empty state and hides the rows; reports nothing.
    void showEmptyState();

    // --- row drag feedback ---------------------------------------------------------------------------
    // The floating image of a dragged row, centred on `point` (container coordinates), its origin on
    // device pixels. Removes any previous ghost and the insertion line.
    void showRowDragGhost(const QString& text, const std::optional<QColor>& color, QPointF point);
    // Moves the ghost, keeping its size, so that it is centred on `point` (container coordinates).
    void moveRowDragGhost(QPointF point);
    // The insertion line at `y` in the label column's coordinates.
    void showRowInsertionLine(double y);
    void removeRowDragFeedback();
    QWidget* rowDragGhost() const { return m_rowDragGhost; }
    QWidget* rowInsertionLine() const { return m_rowInsertionLine; }
    // Where a ghost of `size` centred on `point` is placed: snapped to the pixels of `scale`,
    // halves away from zero.
    static QPointF ghostOrigin(QPointF point, QSizeF size, double scale);
    // A point of the label column (sheet coordinates) in the container's coordinates.
    QPointF containerPointFromLabelColumn(QPointF point) const;

    // --- labels --------------------------------------------------------------------------------------
    void setFrozenLabelHighlighted(const QUuid& rowId, bool highlighted);
    void clearFrozenLabelHighlights();
    void restoreLabelOriginalColor(const QUuid& rowId);
    const QSet<QUuid>& highlightedLabelIds() const { return m_highlightedLabelIds; }
    // The row colour and the label text colour a row's label was loaded with; none when the reload
    // had no provider for them (or the row has no label).
    std::optional<QColor> labelOriginalColor(const QUuid& rowId) const;
    std::optional<QColor> labelTextColor(const QUuid& rowId) const;
    // The row whose label contains a label-column point, if any.
    std::optional<QUuid> rowIdAtLabelPoint(QPointF point) const;
    // Applies a new label-column width (the divider's report).
    void updateColumnWidth(double width);

    // The row fills behind the rows, in document-view coordinates, top to bottom.
    std::vector<std::pair<QRect, QColor>> currentRowStripes() const;

    // --- callbacks (unset ones are skipped) ----------------------------------------------------------
    // The label column's new width. May stay empty: the container lays its rows out itself.
    std::function<void(double)> onColumnWidthChanged;
    // Every event of a pinch over the pane.
    std::function<void(const QNativeGestureEvent&)> onMagnificationGesture;
    std::function<void()> onEmptySpaceClicked;
    // Rectangle selection; window coordinates.
    std::function<void(QPointF)> onContainerRectSelectionStarted;
    std::function<void(QPointF)> onContainerRectSelectionDragged;
    std::function<void(QPointF)> onContainerRectSelectionEnded;
    bool containerRectSelecting() const { return m_containerRectSelecting; }
    std::function<void(const QUuid&, Qt::KeyboardModifiers)> onFrozenLabelClicked;
    std::function<void(const QUuid&, StackRowLabelField*)> onFrozenLabelDoubleClicked;
    std::function<void(const QUuid&)> onFrozenLabelRightClicked;
    // Row drags; label-column coordinates.
    std::function<void(const QUuid&, QPointF)> onRowDragStarted;
    std::function<void(QPointF)> onRowDragMoved;
    std::function<void(QPointF)> onRowDragEnded;
    // The column abandoned a row drag (another button, focus lost); the ghost and line are gone.
    std::function<void()> onRowDragCancelled;
    // Drags of timeline tags; the answer is the operation offered, or whether the drop was taken.
    std::function<Qt::DropAction(const TrackDragInfo&)> onTrackDragEntered;
    std::function<Qt::DropAction(const TrackDragInfo&)> onTrackDragUpdated;
    std::function<void()> onTrackDragExited;
    std::function<bool(const TrackDragInfo&)> onTrackDragDropped;
    // The scroll area's width changed by more than a point.
    std::function<void()> onLayoutChanged;
    std::function<void()> onEmptyStateShown;

    // Whether a press whose first receiver is `target` (a descendant) goes to the container instead.
    bool routesPressToContainer(QWidget* target, Qt::KeyboardModifiers modifiers) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setup();
    void setupFrozenLabelColumn();
    void setupScrollView();
    void layoutParts();
    void layoutDocument();
    void scrollViewDidScroll();
    bool liesIn(QWidget* view, const QWidget* ancestor) const;
    bool liesInClipView(QWidget* view) const;
    bool isInteractiveControl(QWidget* view) const;
    bool handlePressAt(QMouseEvent* event);
    StackRowLabelField* createFrozenLabel(const QString& name, double y,
                                          const std::optional<QColor>& rowColor,
                                          const std::optional<QColor>& textColor);
    void applyLabelBackground(StackRowLabelField* label, const std::optional<QColor>& rowColor) const;
    void handleFrozenColumnClick(QPointF point, Qt::KeyboardModifiers modifiers);
    void handleFrozenColumnDoubleClick(QPointF point);
    void handleFrozenColumnRightClick(QPointF point);
    void handleFrozenColumnDragStart(QPointF point);
    TrackDragInfo trackDragInfo(const QDropEvent& event) const;

    StackEditBarView* m_editBar = nullptr;
    TimelineRulerView* m_timelineRuler = nullptr;
    StackBackdropClipView* m_scrollView = nullptr;
    QWidget* m_documentView = nullptr;
    StackEmptyStateView* m_emptyState = nullptr;
    FlippedFrozenColumn* m_frozenLabelColumn = nullptr;
    QWidget* m_frozenColumnSeparator = nullptr;
    QWidget* m_frozenColumnSeparatorOverlay = nullptr;
    ColumnDividerView* m_columnDivider = nullptr;
    int m_overlayHeight = 0;
    double m_documentWidth = 400;
    double m_labelColumnWidth = defaultLabelWidth;
    std::map<QUuid, StackRowView*> m_rowViews;
    std::vector<StackRowView*> m_orderedRowViews;
    std::map<QUuid, StackRowLabelField*> m_labelViews;
    std::vector<QWidget*> m_labelSeparators;
    bool m_containerRectSelecting = false;
    int m_lastScrollViewWidth = 0;
    int m_lastViewportWidth = 0;
    bool m_layingOutParts = false;
    QSet<QUuid> m_highlightedLabelIds;
    std::map<QUuid, std::optional<QColor>> m_labelOriginalColors;
    std::map<QUuid, QColor> m_labelTextColors;
    QPointer<QWidget> m_rowDragGhost;
    QPointer<QWidget> m_rowInsertionLine;
    Qt::DropAction m_trackDragAction = Qt::IgnoreAction;
    // The press last routed by eventFilter, to know its copies offered to the parents.
    struct PressKey {
        QEvent::Type type = QEvent::None;
        quint64 timestamp = 0;
        QPointF globalPosition;
        friend bool operator==(const PressKey&, const PressKey&) = default;
    };
    PressKey m_lastRoutedPress;
};
