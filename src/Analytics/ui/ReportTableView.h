#pragma once

#include "Analytics/ReportAggregationEngine.h"
#include "Analytics/ReportSelectionState.h"
#include "Analytics/ReportTableSorts.h"
#include "Analytics/ui/ReportSheetView.h"

#include <QColor>
#include <QHash>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class ValueTypePopover;

// The rendered tables: the report drawn read-only with its computed values, every table at its own
// origin on one sheet of equal rows (a table's origin column is 110 points wide, others 80). Cells,
// headers and whole tables can be selected; a table can be sorted by a header's values, totals
// staying in place. Changes of value types and colours go out through the callbacks; every index
// that leaves the view is the original one, whatever the sort. Main thread.
class ReportTableView : public ReportSheetView {
    Q_OBJECT
public:
    using HeaderColor = std::function<std::optional<QColor>(const ReportDimension&)>;

    static constexpr double cellHeight = 28;
    static constexpr double minColumnWidth = 80;
    static constexpr double headerColumnWidth = 110;

    explicit ReportTableView(QWidget* parent = nullptr);
    ~ReportTableView() override;

    std::function<void(const ReportCell&)> onCellClicked;
    std::function<void(const std::vector<QUuid>&)> onSelectionTagsChanged;
    std::function<void(const QUuid&, ReportAxis, qint64, QWidget* anchor)> onDimensionColorPickRequested;
    std::function<void(const QUuid&, ReportAxis, qint64)> onDimensionColorCleared;
    std::function<void(ReportValueType)> onDefaultValueTypeChanged;
    std::function<void(const QUuid&, ReportAxis, qint64, std::optional<ReportValueType>)>
        onHeaderValueTypeChanged;
    std::function<void(const QUuid&, qint64, qint64, std::optional<ReportValueType>)> onCellValueTypeChanged;
    // Test seam: shows a context menu (empty: QMenu::exec at the position).
    std::function<void(QMenu*, const QPoint&)> menuPresenter;

    void render(const ReportTemplate& reportTemplate, const QHash<QUuid, ReportGrid>& grids,
                HeaderColor headerColor);
    const std::optional<ReportTemplate>& renderedTemplate() const { return m_renderedTemplate; }

    qint64 sheetRowCount() const override { return m_extent.row; }
    qint64 sheetColumnCount() const override { return m_extent.col; }
    double columnLeft(qint64 column) const override;
    double columnWidth(qint64 column) const override;
    // The frames of the tables together: the empty sheet above and left of them is left out.
    QRect occupiedRect() const override;
    std::optional<ReportCellContainer> cell(qint64 sheetRow, qint64 sheetCol) const {
        return cellAt(sheetRow, sheetCol);
    }

    // --- Selection ---
    const ReportSelectionState& selection() const { return m_selection; }
    std::optional<ReportSelection> currentSelection() const { return m_selection.current(); }
    // Drops the selection and the tag highlight (nothing is removed from the report); false when
    // nothing was selected.
    bool deleteSelectedCell();
    void selectCell(const std::optional<ReportSelection::Cell>& cell);
    void selectHeader(const std::optional<ReportSelection::Header>& header);
    void selectTables(const std::vector<QUuid>& tableIds);
    void toggleTableMembership(const QUuid& tableId);
    void toggleHeaderSelection(const QUuid& tableId, ReportAxis axis, qint64 index);
    // The tags behind the selected header or tables, in grid order (duplicates kept).
    std::vector<QUuid> selectionTagIds() const;
    std::vector<QRectF> selectionOutlines() const;

    // --- Sorting ---
    const ReportTableSorts& sorts() const { return m_sorts; }
    void setSort(const QUuid& tableId, const ReportTableSort& sort);
    void clearSort(const QUuid& tableId);

    // The header menu of a slot (null for other slots); the caller owns it.
    std::unique_ptr<QMenu> contextMenu(qint64 sheetRow, qint64 sheetCol);
    ValueTypePopover* valueTypePopover() const { return m_valueTypePopover.get(); }

protected:
    std::optional<ReportCellContainer> cellAt(qint64 row, qint64 column) const override;
    qint64 columnNear(double x) const override;
    void cellClicked(const Slot& slot, Qt::KeyboardModifiers modifiers) override;
    void cellContextRequested(const Slot& slot, const QPoint& globalPosition) override;
    void paintOverlays(QPainter& painter) override;

private:
    // A sheet position inside a table: the corner, a header (original index) or a value cell.
    struct Place {
        enum class Kind { corner, columnHeader, rowHeader, value } kind = Kind::corner;
        const ReportTable* table = nullptr;
        qint64 row = 0;
        qint64 column = 0;
    };
    std::optional<Place> placeAt(qint64 sheetRow, qint64 sheetCol) const;
    const ReportCell& computedCell(const QUuid& tableId, qint64 row, qint64 column) const;
    std::optional<QColor> headerColor(const ReportDimension& dimension) const;
    void rerender();
    void selectionChanged(bool sendTags);
    void openPopover(const Slot& slot, ReportValueType resolved, bool overridden, bool allowsDefault,
                     std::function<void(std::optional<ReportValueType>)> onCommit);
    QWidget* anchorOver(const Slot& slot);

    std::optional<ReportTemplate> m_renderedTemplate;
    QHash<QUuid, ReportGrid> m_grids;
    HeaderColor m_headerColor;
    SheetPoint m_extent;
    // The origin columns of the tables, sorted and unique: those columns are wider.
    std::vector<qint64> m_originColumns;
    ReportSelectionState m_selection{ReportSelectionState::Style::rendered};
    ReportTableSorts m_sorts;
    std::unique_ptr<ValueTypePopover> m_valueTypePopover;
    QWidget* m_anchor = nullptr;
};
