#include "Analytics/ui/ReportGridView.h"

#include "Analytics/ReportDimensionPasteboard.h"
#include "Analytics/ui/ValueTypePopover.h"
#include "Utilities/SystemColors.h"

#include <QKeyEvent>
#include <QPainter>

#include <cmath>

ReportGridView::ReportGridView(QWidget* parent)
    : ReportSheetView(parent)
    , m_anchor(new QWidget(this)) {
    m_anchor->hide();
    setAcceptDrops(true);
    setFocusPolicy(Qt::ClickFocus);
}

ReportGridView::~ReportGridView() = default;

void ReportGridView::render(const ReportTemplate& reportTemplate, const QHash<QUuid, ReportGrid>& grids,
                            const QSizeF& availableSize, HeaderColor headerColor) {
    endInlineRename(false);
    clearFeedback();
    m_headerColor = std::move(headerColor);
    m_renderedTemplate = reportTemplate;
    m_grids = grids;
    m_tableIndex.clear();
    for (qsizetype i = qsizetype(reportTemplate.tables.size()) - 1; i >= 0; --i) {
        m_tableIndex.insert(reportTemplate.tables[size_t(i)].id(), i); // the first of two equal ids wins
    }
    m_slotCounts = slotCounts(availableSize, &reportTemplate);
    m_selection.prune(reportTemplate, m_slotCounts);
    updateSheetSize();
    update();
}

double ReportGridView::columnLeft(qint64 column) const {
    return double(column) * (ReportGridLayout::kSlotWidth + ReportGridLayout::kSpacing);
}

qint64 ReportGridView::columnNear(double x) const {
    const qint64 column = qint64(std::floor(x / (ReportGridLayout::kSlotWidth + ReportGridLayout::kSpacing)));
    return std::clamp(column, qint64(0), std::max(qint64(0), m_slotCounts.columns - 1));
}

ReportGridRole ReportGridView::roleAt(qint64 sheetRow, qint64 sheetCol) const {
    if (!m_renderedTemplate) {
        return ReportGridRole::free();
    }
    return ReportGridLayout::role(sheetRow, sheetCol, *m_renderedTemplate);
}

const ReportTable* ReportGridView::renderedTable(const QUuid& tableId) const {
    const auto found = m_tableIndex.constFind(tableId);
    if (!m_renderedTemplate || found == m_tableIndex.cend()) {
        return nullptr;
    }
    return &m_renderedTemplate->tables[size_t(found.value())];
}

std::optional<SheetRect> ReportGridView::lineSheetRect(const QUuid& tableId, ReportAxis axis,
                                                       qint64 index) const {
    const ReportTable* table = renderedTable(tableId);
    if (!table) {
        return std::nullopt;
    }
    if (axis == ReportAxis::row) {
        return SheetRect{table->originRow + 1 + index, table->originCol, 1,
                         qint64(table->columns.size()) + 1};
    }
    return SheetRect{table->originRow, table->originCol + 1 + index, qint64(table->rows.size()) + 1, 1};
}

// --- Selection ---------------------------------------------------------------------------------

void ReportGridView::selectionChanged(bool takeFocus) {
    update();
    if (takeFocus) {
        setFocus(Qt::OtherFocusReason);
    }
}

void ReportGridView::selectCell(const std::optional<ReportSelection::Cell>& cell) {
    m_selection.selectCell(cell);
    selectionChanged(cell.has_value());
}

void ReportGridView::selectHeader(const std::optional<ReportSelection::Header>& header) {
    m_selection.selectHeader(header);
    selectionChanged(header.has_value());
}

void ReportGridView::selectTables(const std::vector<QUuid>& tableIds) {
    m_selection.selectTables(tableIds, m_renderedTemplate ? &*m_renderedTemplate : nullptr);
    selectionChanged(!tableIds.empty());
}

void ReportGridView::selectFreeCell(const std::optional<ReportSelection::FreeCell>& freeCell) {
    m_selection.selectFreeCell(freeCell);
    selectionChanged(freeCell.has_value());
}

void ReportGridView::toggleTableMembership(const QUuid& tableId) {
    m_selection.toggleTableMembership(tableId, m_renderedTemplate ? &*m_renderedTemplate : nullptr);
    selectionChanged(!m_selection.tableIds().empty());
}

void ReportGridView::toggleHeaderSelection(const QUuid& tableId, ReportAxis axis, qint64 index) {
    m_selection.toggleHeader(ReportSelection::Header{tableId, axis, index});
    selectionChanged(m_selection.header().has_value());
}

void ReportGridView::showSelection(const ReportSelection& selection) {
    switch (selection.kind()) {
    case ReportSelection::Kind::cell:
        selectCell(std::get<ReportSelection::Cell>(selection.value));
        break;
    case ReportSelection::Kind::header:
        selectHeader(std::get<ReportSelection::Header>(selection.value));
        break;
    case ReportSelection::Kind::tables:
        selectTables(std::get<ReportSelection::Tables>(selection.value).tableIds);
        break;
    case ReportSelection::Kind::freeCell:
        selectFreeCell(std::get<ReportSelection::FreeCell>(selection.value));
        break;
    }
}

bool ReportGridView::deleteSelection() {
    if (const std::optional<ReportSelection::Cell> cell = m_selection.cell()) {
        selectCell(std::nullopt);
        if (onCellDeleted) {
            onCellDeleted(cell->tableId, cell->row, cell->column);
        }
        return true;
    }
    if (const std::optional<ReportSelection::Header> header = m_selection.header()) {
        selectHeader(std::nullopt);
        if (onDimensionRemoved) {
            onDimensionRemoved(header->tableId, header->axis, header->index);
        }
        return true;
    }
    if (!m_selection.tableIds().empty()) {
        const std::vector<QUuid> ids = m_selection.tableIds();
        selectTables({});
        if (onTablesDeleted) {
            onTablesDeleted(ids);
        }
        return true;
    }
    if (m_selection.freeCell()) {
        m_selection.selectFreeCell(std::nullopt);
        update();
        return true;
    }
    return false;
}

std::optional<std::pair<QUuid, ReportAxis>> ReportGridView::growthHeaderTarget(qint64 sheetRow,
                                                                               qint64 sheetCol) const {
    if (!m_renderedTemplate) {
        return std::nullopt;
    }
    const ReportGridRole role = roleAt(sheetRow, sheetCol);
    if (role.isHeader() && !role.occupied) {
        return std::pair(role.tableId, role.headerAxis());
    }
    return std::nullopt;
}

std::vector<QRectF> ReportGridView::selectionOutlines() const {
    std::vector<SheetRect> blocks;
    if (!m_selection.tableIds().empty()) {
        if (m_renderedTemplate) {
            for (const QUuid& id : m_selection.tableIds()) {
                if (const ReportTable* table = renderedTable(id)) {
                    blocks.push_back(table->frame());
                }
            }
        }
    } else if (const auto& cell = m_selection.cell()) {
        if (const ReportTable* table = renderedTable(cell->tableId)) {
            blocks.push_back({table->originRow + 1 + cell->row, table->originCol + 1 + cell->column, 1, 1});
        }
    } else if (const auto& header = m_selection.header()) {
        if (const std::optional<SheetRect> line =
                lineSheetRect(header->tableId, header->axis, header->index)) {
            blocks.push_back(*line);
        }
    } else if (const auto& free = m_selection.freeCell()) {
        blocks.push_back({free->sheetRow, free->sheetCol, 1, 1});
    }
    std::vector<QRectF> outlines;
    for (const SheetRect& block : blocks) {
        if (const std::optional<QRectF> rect = pixelRect(block)) {
            outlines.push_back(outlineFrame(*rect));
        }
    }
    return outlines;
}

void ReportGridView::paintOverlays(QPainter& painter) {
    paintOutlines(painter, selectionOutlines());
    if (!m_dropFeedback) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = SystemColors::accent();
    if (m_feedbackStyle == FeedbackStyle::insertionLine) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawRoundedRect(*m_dropFeedback, 1.5, 1.5);
    } else {
        painter.setPen(QPen(accent, 2));
        painter.setBrush(SystemColors::withAlpha(accent, 0.22));
        painter.drawRoundedRect(m_dropFeedback->adjusted(1, 1, -1, -1), 3, 3);
    }
    painter.restore();
}

// --- Keys ----------------------------------------------------------------------------------------

void ReportGridView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && deleteSelection()) {
        event->accept();
        return;
    }
    if (key == Qt::Key_Escape && !m_selection.isEmpty()) {
        if (m_selection.cell()) {
            selectCell(std::nullopt);
        } else if (m_selection.header()) {
            selectHeader(std::nullopt);
        } else if (!m_selection.tableIds().empty()) {
            selectTables({});
        } else {
            m_selection.selectFreeCell(std::nullopt);
            update();
        }
        event->accept();
        return;
    }
    ReportSheetView::keyPressEvent(event);
}

// --- Gestures ------------------------------------------------------------------------------------

void ReportGridView::cellClicked(const Slot& slot, Qt::KeyboardModifiers modifiers) {
    const ReportGridRole role = roleAt(slot.row, slot.column);
    switch (role.kind) {
    case ReportGridRole::Kind::corner:
        if (modifiers & Qt::ControlModifier) {
            toggleTableMembership(role.tableId);
        } else if (m_selection.tableIds() == std::vector<QUuid>{role.tableId}) {
            selectTables({});
        } else {
            selectTables({role.tableId});
        }
        return;
    case ReportGridRole::Kind::columnHeader:
    case ReportGridRole::Kind::rowHeader: {
        const ReportTable* table = renderedTable(role.tableId);
        if (role.occupied && table && role.index >= 0 &&
            size_t(role.index) < table->dimensions(role.headerAxis()).size()) {
            toggleHeaderSelection(role.tableId, role.headerAxis(), role.index);
            return;
        }
        break;
    }
    case ReportGridRole::Kind::value: {
        selectCell(ReportSelection::Cell{role.tableId, role.index, role.column});
        const ReportTable* table = renderedTable(role.tableId);
        if (table && !valueCellKind(*table, role.index, role.column).undefinedCustom()) {
            const ReportCell& cell = computedCell(role.tableId, role.index, role.column);
            if (!cell.tagIds.empty() && onCellClicked) {
                onCellClicked(cell);
            }
        }
        return;
    }
    default:
        break;
    }
    // Free space, padding and empty header slots: a second click on the selected one deselects it.
    const std::optional<ReportSelection::FreeCell>& free = m_selection.freeCell();
    if (free && free->sheetRow == slot.row && free->sheetCol == slot.column) {
        m_selection.selectFreeCell(std::nullopt);
        update();
    } else {
        selectFreeCell(ReportSelection::FreeCell{slot.row, slot.column});
    }
}

void ReportGridView::cellRenameRequested(const Slot& slot) {
    const ReportGridRole role = roleAt(slot.row, slot.column);
    QPointer<ReportGridView> self(this);
    const QUuid tableId = role.tableId;
    if (role.kind == ReportGridRole::Kind::corner) {
        const ReportTable* table = renderedTable(tableId);
        beginInlineRename(slot, table ? table->name : QString(), [self, tableId](const QString& text) {
            if (self && !text.isEmpty() && self->onTableRenamed) {
                self->onTableRenamed(tableId, text);
            }
        });
        return;
    }
    if (!role.isHeader()) {
        return;
    }
    const ReportAxis axis = role.headerAxis();
    const ReportTable* table = renderedTable(tableId);
    const bool occupied =
        table && role.occupied && role.index >= 0 && size_t(role.index) < table->dimensions(axis).size();
    if (!occupied) {
        if (!canNameEmptySlot(role)) {
            return;
        }
        beginInlineRename(slot, QString(), [self, tableId, axis](const QString& text) {
            if (self && !text.isEmpty() && self->onCustomDimensionCreated) {
                self->onCustomDimensionCreated(tableId, axis, text);
            }
        });
        return;
    }
    const ReportDimension& dimension = table->dimensions(axis)[size_t(role.index)];
    if (dimension.kind == ReportDimension::Kind::total) {
        return;
    }
    const bool custom = dimension.kind == ReportDimension::Kind::custom;
    const qint64 index = role.index;
    beginInlineRename(slot, dimension.name, [self, tableId, axis, index, custom](const QString& text) {
        if (self && (custom || !text.isEmpty()) && self->onDimensionRenamed) {
            self->onDimensionRenamed(tableId, axis, index, text);
        }
    });
}

void ReportGridView::cellRemoveClicked(const Slot& slot) {
    const ReportGridRole role = roleAt(slot.row, slot.column);
    if (role.isHeader() && role.occupied && onDimensionRemoved) {
        onDimensionRemoved(role.tableId, role.headerAxis(), role.index);
    }
}

bool ReportGridView::canNameEmptySlot(const ReportGridRole& role) const {
    return m_renderedTemplate &&
           m_renderedTemplate->addingCustomDimension(role.tableId, role.headerAxis(), QStringLiteral("x"));
}
