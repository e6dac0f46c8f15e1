// Taking slices out of a template (copy), and moving and copying headers and tables through them.
#include "Analytics/ReportSlicePayload.h"
#include "Analytics/ReportTemplate.h"

#include <algorithm>

namespace {

// The explicit content of the cell that crosses two headers, or none.
std::optional<ReportSlicePayload::SliceCell> definedContent(const ReportTable& table, const QString& firstKey,
                                                            const QString& secondKey) {
    // slicePayload passes the copied header's key first, be it a row or a column, while
    // cellPayload passes the row's, so the lookups have to take the pair in either order.
    const ReportCellBinding* binding = table.binding(firstKey, secondKey);
    const ReportCellValueOverride* override = table.valueOverride(firstKey, secondKey);
    if (!binding && !override) {
        return std::nullopt;
    }
    ReportSlicePayload::SliceCell cell;
    if (binding) {
        cell.dimensions = binding->dimensions;
    }
    if (override) {
        cell.valueType = override->valueType;
    }
    return cell;
}

ReportSlicePayload::Kind sliceKind(ReportAxis axis) {
    return axis == ReportAxis::row ? ReportSlicePayload::Kind::row : ReportSlicePayload::Kind::column;
}

} // namespace

// The slice carries the whole other axis but only the cells with explicit content, which lets
// pastingSliceAsNewTable rebuild a table around the header. None when the table is unknown or the
// index is out of range.
std::optional<ReportSlicePayload> ReportTemplate::slicePayload(const QUuid& tableId, ReportAxis axis,
                                                               qint64 index) const {
    const ReportTable* source = table(tableId);
    if (!source) {
        return std::nullopt;
    }
    const auto& list = source->dimensions(axis);
    const auto& counterpart = source->dimensions(axis.other());
    if (index < 0 || index >= qint64(list.size())) {
        return std::nullopt;
    }
    const ReportDimension& header = list[size_t(index)];
    const QString headerKey = header.identityKey();
    std::map<qint64, ReportSlicePayload::SliceCell> cells;
    for (size_t j = 0; j < counterpart.size(); ++j) {
        // Keyed by place on the other axis: content in the second and fourth of four columns gives
        // keys 1 and 3.
        if (auto cell = definedContent(*source, headerKey, counterpart[j].identityKey())) {
            cells.emplace(qint64(j), std::move(*cell));
        }
    }
    ReportSlicePayload payload;
    payload.kind = sliceKind(axis);
    payload.dimension = header;
    if (!cells.empty()) {
        payload.cells = std::move(cells);
    }
    payload.counterpartDimensions = counterpart;
    return payload;
}

// Walks the template's own tables, not the ids, so an unknown id is passed over and a repeated one
// yields its table once.
std::optional<ReportSlicePayload> ReportTemplate::tablesPayload(const std::vector<QUuid>& tableIds) const {
    std::vector<ReportTable> chosen;
    std::copy_if(tables.begin(), tables.end(), std::back_inserter(chosen),
                 [&tableIds](const ReportTable& table) {
                     return std::find(tableIds.begin(), tableIds.end(), table.id()) != tableIds.end();
                 });
    if (chosen.empty()) {
        return std::nullopt;
    }
    // Top to bottom, then left to right; tables with the same origin keep the template's order.
    std::stable_sort(chosen.begin(), chosen.end(), [](const ReportTable& a, const ReportTable& b) {
        return a.originRow != b.originRow ? a.originRow < b.originRow : a.originCol < b.originCol;
    });
    ReportSlicePayload payload;
    payload.kind = ReportSlicePayload::Kind::table;
    // Has to be copied before `chosen` is moved from.
    payload.table = chosen.front();
    payload.tables = std::move(chosen);
    return payload;
}

// None also for a cell inside the table that has neither a binding nor a value override. The
// content goes under key 0, where pastingCell looks for it.
std::optional<ReportSlicePayload> ReportTemplate::cellPayload(const QUuid& tableId, qint64 row,
                                                              qint64 column) const {
    const ReportTable* source = table(tableId);
    if (!source || row < 0 || row >= qint64(source->rows.size()) || column < 0 ||
        column >= qint64(source->columns.size())) {
        return std::nullopt;
    }
    auto cell = definedContent(*source, source->rows[size_t(row)].identityKey(),
                               source->columns[size_t(column)].identityKey());
    if (!cell) {
        return std::nullopt;
    }
    ReportSlicePayload payload;
    payload.kind = ReportSlicePayload::Kind::cell;
    payload.cells = std::map<qint64, ReportSlicePayload::SliceCell>{{0, std::move(*cell)}};
    return payload;
}

// Within one axis of one table this only reorders the list, so the header keeps its identity and
// its cell records. Any other move is a cut and paste through a slice.
std::optional<ReportTemplate> ReportTemplate::movingDimension(const ReportHeaderAddress& from,
                                                              const ReportHeaderAddress& to) const {
    const ReportTable* source = table(from.tableId);
    if (!source || !table(to.tableId)) {
        return std::nullopt;
    }
    const auto& sourceList = source->dimensions(from.axis);
    if (from.index < 0 || from.index >= qint64(sourceList.size())) {
        return std::nullopt;
    }
    if (from.tableId == to.tableId && from.axis == to.axis) {
        std::vector<ReportDimension> list = sourceList;
        ReportDimension moved = list[size_t(from.index)];
        list.erase(list.begin() + from.index);
        // The slot counts before the removal; a negative slot means the first place.
        const qint64 slot = std::max<qint64>(to.index, 0);
        // Taking the header out shifts later slots down by one. With A, B, C, D, moving A to slot
        // 3 gives target 2 and B, C, A, D; moving D to slot 1 gives A, D, B, C. A slot past the
        // end becomes the last place.
        const qint64 target = std::min<qint64>(from.index < slot ? slot - 1 : slot, qint64(list.size()));
        // For a header at index 1, slots 1 and 2 both lead back to where it stands, which is no
        // move.
        if (target == from.index) {
            return std::nullopt;
        }
        list.insert(list.begin() + target, std::move(moved));
        ReportTemplate reordered = *this;
        reordered.mutableTable(from.tableId)->dimensions(from.axis) = std::move(list);
        return reordered;
    }
    // Taken before the removal, since the header and its cells cannot be read from the reduced
    // template.
    std::optional<ReportSlicePayload> slice = slicePayload(from.tableId, from.axis, from.index);
    if (!slice) {
        return std::nullopt;
    }
    const std::optional<ReportTemplate> removed = removingDimension(from.tableId, from.axis, from.index);
    if (!removed) {
        return std::nullopt;
    }
    // Cell keys are plain places, so they serve the new axis too: a row's content under column 2
    // goes to row 2 once the header becomes a column.
    slice->kind = sliceKind(to.axis);
    return removed->pastingSlice(*slice, to.tableId, to.index);
}

// Pastes into this template with the source header still in place, so the canAdmit check in
// pastingSlice decides whether the copy may join it.
std::optional<ReportTemplate> ReportTemplate::copyingDimension(const ReportHeaderAddress& from,
                                                               const ReportHeaderAddress& to) const {
    std::optional<ReportSlicePayload> slice = slicePayload(from.tableId, from.axis, from.index);
    if (!slice) {
        return std::nullopt;
    }
    slice->kind = sliceKind(to.axis);
    return pastingSlice(*slice, to.tableId, to.index);
}

// The header keeps its axis in the new table; `copying` decides whether that table is added to the
// full template or to one without the header.
std::optional<ReportTemplate> ReportTemplate::extractingDimensionToNewTable(const ReportHeaderAddress& from,
                                                                            qint64 atRow, qint64 col,
                                                                            bool copying) const {
    const std::optional<ReportSlicePayload> slice = slicePayload(from.tableId, from.axis, from.index);
    if (!slice) {
        return std::nullopt;
    }
    const std::optional<ReportTemplate> base =
        copying ? std::optional(*this) : removingDimension(from.tableId, from.axis, from.index);
    if (!base) {
        return std::nullopt;
    }
    return base->pastingSliceAsNewTable(*slice, atRow, col);
}

// For a single table the group's corner is its own origin, so the copy lands exactly at (toRow,
// col).
std::optional<ReportTemplate> ReportTemplate::copyingTable(const QUuid& tableId, qint64 toRow,
                                                           qint64 col) const {
    const std::optional<ReportSlicePayload> slice = tablesPayload({tableId});
    if (!slice) {
        return std::nullopt;
    }
    return pastingSliceAsNewTable(*slice, toRow, col);
}
