#pragma once

#include "Analytics/ReportAggregationEngine.h"
#include "Analytics/ReportDimensionDragPayload.h"
#include "Analytics/ReportDropRules.h"
#include "Analytics/ReportGridLayout.h"
#include "Analytics/ReportSelectionState.h"
#include "Analytics/ui/ReportSheetView.h"

#include <QColor>
#include <QHash>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QDrag;
class QMenu;
class QMimeData;
class ValueTypePopover;

// The builder grid: an editable sheet of equal slots on which the report's tables stand at their
// origins, with padding cells and empty header slots beside each table and free slots around them.
// It never changes the report: every gesture ends in one of the callbacks below, which the report
// screen turns into one undoable edit. Drops of pills, headers and tables follow ReportDropRules.
// Main thread.
class ReportGridView : public ReportSheetView {
    Q_OBJECT
public:
    using HeaderColor = std::function<std::optional<QColor>(const ReportDimension&)>;
    enum class FeedbackStyle { footprint, insertionLine };

    explicit ReportGridView(QWidget* parent = nullptr);
    ~ReportGridView() override;

    // --- Callbacks, all set by the report screen ---
    std::function<void(const ReportCell&)> onCellClicked;
    std::function<void(ReportValueType)> onDefaultValueTypeChanged;
    std::function<void(const QUuid&, ReportAxis, qint64, std::optional<ReportValueType>)>
        onHeaderValueTypeChanged;
    std::function<void(const QUuid&, qint64, qint64, std::optional<ReportValueType>)> onCellValueTypeChanged;
    std::function<void(const QUuid&, const ReportDimension&, ReportAxis, qint64)> onDimensionDropped;
    std::function<void(const QUuid&, ReportAxis, qint64, const ReportDimension&)> onDimensionReplaced;
    std::function<void(const ReportHeaderAddress& from, const ReportHeaderAddress& to)> onDimensionMoved;
    std::function<void(const QUuid&, ReportAxis, qint64)> onDimensionRemoved;
    std::function<void(const QUuid&, ReportAxis, const QString&)> onCustomDimensionCreated;
    std::function<void(const QUuid&, ReportAxis, qint64, const QString&)> onDimensionRenamed;
    std::function<void(ReportDimension::Kind, const QString& name, const QString& alias)> onDimensionMatched;
    std::function<void(ReportDimension::Kind, const QString& name, const QString& alias)>
        onDimensionUnmatched;
    // Button names offered under "Match to Button": label buttons when asked with true.
    std::function<QStringList(bool labelButtons)> matchCandidatesProvider;
    // The anchor is a widget placed over the header's cell.
    std::function<void(const QUuid&, ReportAxis, qint64, QWidget* anchor)> onDimensionColorPickRequested;
    std::function<void(const QUuid&, ReportAxis, qint64)> onDimensionColorCleared;
    std::function<void(const QUuid&, qint64, qint64, const ReportDimension&)> onCellBindingDropped;
    std::function<void(const QUuid&, qint64, qint64, const std::optional<ReportDimension>&)>
        onCellBindingRemoved;
    std::function<void(const QUuid&, qint64 row, const ReportDimension&)> onCellBindingToNewColumn;
    std::function<void(const QUuid&, qint64 column, const ReportDimension&)> onCellBindingToNewRow;
    std::function<void(const ReportHeaderAddress& from, const ReportHeaderAddress& to)> onDimensionCopied;
    std::function<void(const QUuid&, qint64 sheetRow, qint64 sheetCol)> onTableMoved;
    std::function<void(const QUuid&, qint64 sheetRow, qint64 sheetCol)> onTableCopied;
    std::function<void(const QUuid&, const QString&)> onTableRenamed;
    std::function<void(const ReportHeaderAddress&, qint64 sheetRow, qint64 sheetCol, bool copying)>
        onHeaderExtractedToNewTable;
    std::function<void(const ReportDimension&, qint64 sheetRow, qint64 sheetCol)> onNewTableFromPill;
    std::function<void(const QUuid&)> onTableDuplicated;
    std::function<void(const std::vector<QUuid>&)> onTablesDeleted;
    std::function<void(const QUuid&, qint64, qint64)> onCellDeleted;
    std::function<void()> onDragActivityEnded;

    // Test seam: shows a context menu (empty: QMenu::exec at the position).
    std::function<void(QMenu*, const QPoint&)> menuPresenter;
    // Test seam: runs a drag started from the grid (empty: QDrag::exec).
    std::function<Qt::DropAction(QDrag*)> dragRunner;

    // --- Rendering ---
    // Shows the template with its computed grids on a sheet that fills `availableSize`, discarding an
    // open rename and pruning the selection to what still exists.
    void render(const ReportTemplate& reportTemplate, const QHash<QUuid, ReportGrid>& grids,
                const QSizeF& availableSize, HeaderColor headerColor);
    static ReportSlotCounts slotCounts(const QSizeF& availableSize, const ReportTemplate* reportTemplate) {
        return ReportGridLayout::slotCounts(availableSize, reportTemplate);
    }
    const std::optional<ReportTemplate>& renderedTemplate() const { return m_renderedTemplate; }
    ReportSlotCounts renderedSlotCounts() const { return m_slotCounts; }
    ReportGridRole roleAt(qint64 sheetRow, qint64 sheetCol) const;
    std::optional<ReportCellContainer> cell(qint64 sheetRow, qint64 sheetCol) const {
        return cellAt(sheetRow, sheetCol);
    }
    bool isDraggingHeader() const { return m_isDraggingHeader; }
    bool isDropTargetActive() const { return m_isDropTargetActive; }

    qint64 sheetRowCount() const override { return m_slotCounts.rows; }
    qint64 sheetColumnCount() const override { return m_slotCounts.columns; }
    double columnLeft(qint64 column) const override;
    double columnWidth(qint64) const override { return ReportGridLayout::kSlotWidth; }
    // The rectangle of a table's header line and its value cells.
    std::optional<SheetRect> lineSheetRect(const QUuid& tableId, ReportAxis axis, qint64 index) const;

    // --- Selection ---
    const ReportSelectionState& selection() const { return m_selection; }
    void showSelection(const ReportSelection& selection);
    std::optional<ReportSelection> currentSelection() const { return m_selection.current(); }
    // Deletes what is selected through the callbacks (a free cell is only deselected); false when
    // nothing is selected.
    bool deleteSelection();
    // The table and axis of the empty header slot at that position, if it is one.
    std::optional<std::pair<QUuid, ReportAxis>> growthHeaderTarget(qint64 sheetRow, qint64 sheetCol) const;
    void selectCell(const std::optional<ReportSelection::Cell>& cell);
    void selectHeader(const std::optional<ReportSelection::Header>& header);
    void selectTables(const std::vector<QUuid>& tableIds);
    void selectFreeCell(const std::optional<ReportSelection::FreeCell>& freeCell);
    void toggleTableMembership(const QUuid& tableId);
    void toggleHeaderSelection(const QUuid& tableId, ReportAxis axis, qint64 index);
    // The outlines now shown, in this view's coordinates.
    std::vector<QRectF> selectionOutlines() const;

    // --- Menus, popover and drop feedback ---
    // The context menu of a slot (null for slots without one); the caller owns it.
    std::unique_ptr<QMenu> contextMenu(qint64 sheetRow, qint64 sheetCol);
    ValueTypePopover* valueTypePopover() const { return m_valueTypePopover.get(); }
    const std::optional<QRectF>& dropFeedback() const { return m_dropFeedback; }
    FeedbackStyle dropFeedbackStyle() const { return m_feedbackStyle; }
    // What a drop of the payload at the point would do; the copying flag as Alt or Shift gives it.
    std::optional<ReportDropKind> dropDestination(const ReportDimensionDragPayload& payload,
                                                  const QPointF& point, bool copying) const;

protected:
    std::optional<ReportCellContainer> cellAt(qint64 row, qint64 column) const override;
    qint64 columnNear(double x) const override;
    void cellClicked(const Slot& slot, Qt::KeyboardModifiers modifiers) override;
    void cellDragRequested(const Slot& slot, const QPoint& pressPosition) override;
    void cellRenameRequested(const Slot& slot) override;
    void cellRemoveClicked(const Slot& slot) override;
    void cellContextRequested(const Slot& slot, const QPoint& globalPosition) override;
    void paintOverlays(QPainter& painter) override;

    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Cells (ReportGridViewCells.cpp).
    struct ValueCellKind {
        bool custom = false;
        const ReportCellBinding* binding = nullptr;
        bool undefinedCustom() const { return custom && !binding; }
    };
    static ValueCellKind valueCellKind(const ReportTable& table, qint64 row, qint64 column);
    ReportCellContainer cornerCell(const QUuid& tableId) const;
    ReportCellContainer emptyHeaderSlotCell(const ReportGridRole& role) const;
    ReportCellContainer dimensionHeaderCell(const ReportDimension& dimension) const;
    ReportCellContainer valueCell(const ReportTable& table, qint64 row, qint64 column) const;
    const ReportCell& computedCell(const QUuid& tableId, qint64 row, qint64 column) const;
    const ReportTable* renderedTable(const QUuid& tableId) const;
    std::optional<QColor> headerColor(const ReportDimension& dimension) const;
    bool canNameEmptySlot(const ReportGridRole& role) const;
    void openCellPopover(const Slot& slot, const ReportGridRole& role);

    // Menus (ReportGridViewMenus.cpp).
    QWidget* anchorOver(const Slot& slot);
    void presentMenu(std::unique_ptr<QMenu> menu, const QPoint& globalPosition);

    // Drags and drops (ReportGridViewDrops.cpp).
    std::optional<ReportDimensionDragPayload> payloadOf(const QMimeData* mimeData) const;
    Qt::DropAction handleDragUpdate(const QMimeData* mimeData, const QPointF& point, bool copying);
    void showFeedback(const ReportDropKind& kind, const ReportDimensionDragPayload& payload,
                      const Slot& slot);
    void showFootprint(const std::optional<QRectF>& rect);
    void showInsertionLine(const QUuid& tableId, ReportAxis axis, qint64 insertionIndex);
    std::optional<QRectF> headerSlotRect(const QUuid& tableId, ReportAxis axis, qint64 slotIndex) const;
    std::optional<QRectF> paddingSlotRect(const QUuid& tableId, ReportGridRole::Kind kind,
                                          qint64 index) const;
    void clearFeedback();
    void endDropTarget();
    void fireDrop(const ReportDropKind& kind, const ReportDimensionDragPayload& payload);
    void startDrag(std::unique_ptr<QMimeData> mimeData, const std::optional<SheetRect>& footprint,
                   const Slot& grabbed, const QPoint& pressPosition);

    void selectionChanged(bool takeFocus);

    std::optional<ReportTemplate> m_renderedTemplate;
    QHash<QUuid, ReportGrid> m_grids;
    QHash<QUuid, qsizetype> m_tableIndex;
    HeaderColor m_headerColor;
    ReportSlotCounts m_slotCounts;
    ReportSelectionState m_selection{ReportSelectionState::Style::builder};
    std::unique_ptr<ValueTypePopover> m_valueTypePopover;
    QWidget* m_anchor = nullptr;
    bool m_isDraggingHeader = false;
    bool m_isDropTargetActive = false;
    std::optional<QRectF> m_dropFeedback;
    FeedbackStyle m_feedbackStyle = FeedbackStyle::footprint;
};
