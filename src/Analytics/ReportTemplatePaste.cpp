// Putting a slice into a template: a header into a table, tables or a header as new tables, and a
// cell into a cell.
#include "Analytics/ReportLimits.h"
#include "Analytics/ReportSlicePayload.h"
#include "Analytics/ReportTemplate.h"

#include <algorithm>

namespace {

using SliceCell = ReportSlicePayload::SliceCell;

// Binds what may be bound of the entry into the cell (row, column) and sets its value type.
void applyEntry(ReportTable& table, const SliceCell& entry, size_t row, size_t column) {
    // Bindings and value types are filed under the pair of identity keys, not under positions, so
    // they stay with their headers when a list is reordered.
    const QString rowKey = table.rows[row].identityKey();
    const QString colKey = table.columns[column].identityKey();
    for (const ReportDimension& dimension : entry.dimensions) {
        // A dimension that cannot be bound here is left out and the rest still go in, whereas
        // pastingCell refuses the whole entry.
        if (ReportTable::canBind(dimension, table.rows[row], table.columns[column])) {
            table.addBindingDimension(dimension, rowKey, colKey);
        }
    }
    if (entry.valueType) {
        table.setCellValueType(entry.valueType, rowKey, colKey);
    }
}

// Applies every entry whose key names a place on the other axis, in key order, to the cells that
// cross the header at `header` on `axis` with the other axis' element of that key.
void applyEntries(ReportTable& table, const std::optional<std::map<qint64, SliceCell>>& cells,
                  ReportAxis axis, size_t header) {
    if (!cells) {
        return;
    }
    const qint64 otherCount = qint64(table.dimensions(axis.other()).size());
    for (const auto& [key, entry] : *cells) {
        // With three headers on the other axis, entries under 0, 2 and 5 fill places 0 and 2, and
        // 5 is dropped. The check also keeps negative keys out of the size_t casts.
        if (key < 0 || key >= otherCount) {
            continue;
        }
        // applyEntry wants the row first: header 1 and key 2 mean cell (1, 2) for a row header but
        // (2, 1) for a column header.
        if (axis == ReportAxis::row) {
            applyEntry(table, entry, header, size_t(key));
        } else {
            applyEntry(table, entry, size_t(key), header);
        }
    }
}

// The pasting methods dereference payload.dimension only after this holds; a row or column payload
// without a header fails here.
bool isHeaderSlice(const ReportSlicePayload& payload) {
    return (payload.kind == ReportSlicePayload::Kind::row ||
            payload.kind == ReportSlicePayload::Kind::column) &&
           payload.dimension;
}

ReportAxis sliceAxis(const ReportSlicePayload& payload) {
    return payload.kind == ReportSlicePayload::Kind::row ? ReportAxis::row : ReportAxis::column;
}

bool sheetPositionInRange(qint64 row, qint64 col) {
    return row >= 0 && row <= ReportLimits::kMaxSheetIndex && col >= 0 && col <= ReportLimits::kMaxSheetIndex;
}

} // namespace

// Does not use counterpartDimensions: the slice's cells land by position on the headers the target
// table already has, not by matching those headers.
std::optional<ReportTemplate> ReportTemplate::pastingSlice(const ReportSlicePayload& payload,
                                                           const QUuid& tableId, qint64 at) const {
    if (!isHeaderSlice(payload)) {
        return std::nullopt;
    }
    const ReportAxis axis = sliceAxis(payload);
    ReportDimension pasted = *payload.dimension;
    if (pasted.kind == ReportDimension::Kind::custom || pasted.kind == ReportDimension::Kind::total) {
        pasted.id = QUuid::createUuid(); // never shares cell records with the copied header
    }
    // The map is ordered, so its last key is the largest; -1 for a slice without cells makes the
    // widening loop below do nothing.
    const qint64 maxKey = payload.cells && !payload.cells->empty() ? payload.cells->rbegin()->first : -1;
    return modifying(tableId, [&](ReportTable& table) {
        if (!table.canAdmit(pasted, axis)) {
            return false;
        }
        auto& list = table.dimensions(axis);
        const qint64 position = std::clamp<qint64>(at, 0, qint64(list.size()));
        list.insert(list.begin() + position, pasted);
        // A header copied from a wider table widens this one until every entry has a place.
        auto& other = table.dimensions(axis.other());
        // A largest key of 4 on an axis of three headers adds two nameless custom ones, making
        // places 0 to 4. The limit keeps a huge key from growing the axis without end.
        while (qint64(other.size()) <= maxKey &&
               qint64(other.size()) <= ReportLimits::kMaxDimensionsPerAxis) {
            other.push_back(ReportDimension::custom(QString()));
        }
        // Comes after insertion and widening because the entries look up their headers' keys by
        // position in the finished lists.
        applyEntries(table, payload.cells, axis, size_t(position));
        return true;
    });
}

// Builds on a copy of the template and returns it only when placeable() accepts the result, so the
// paste is there as a whole or not at all. A table slice keeps its layout; a header slice becomes
// one table.
std::optional<ReportTemplate> ReportTemplate::pastingSliceAsNewTable(const ReportSlicePayload& payload,
                                                                     qint64 atRow, qint64 col) const {
    // Beyond the sheet's range nothing can be placed; refusing first keeps the sums below in range.
    if (!sheetPositionInRange(atRow, col)) {
        return std::nullopt;
    }
    if (payload.kind == ReportSlicePayload::Kind::table) {
        const std::vector<ReportTable> copied = payload.allTables();
        if (copied.empty() || !std::all_of(copied.begin(), copied.end(), [](const ReportTable& table) {
                return sheetPositionInRange(table.originRow, table.originCol);
            })) {
            return std::nullopt;
        }
        // Row and column minimums are taken separately, so the group's corner may belong to no
        // table. Tables at (2, 5) and (4, 1) have the corner (2, 1); pasted at (10, 10) they land
        // at (10, 14) and (12, 10).
        qint64 minRow = copied.front().originRow;
        qint64 minCol = copied.front().originCol;
        for (const ReportTable& table : copied) {
            minRow = std::min(minRow, table.originRow);
            minCol = std::min(minCol, table.originCol);
        }
        ReportTemplate pasted = *this;
        for (const ReportTable& source : copied) {
            ReportTable copy = source.regeneratingIdentities();
            copy.originRow = atRow + (source.originRow - minRow);
            copy.originCol = col + (source.originCol - minCol);
            // Asked of `pasted` rather than of this template, so names given to earlier copies in
            // the loop count as taken.
            copy.name = pasted.uniqueTableName(source.name);
            pasted.tables.push_back(std::move(copy));
        }
        return pasted.placeable() ? std::optional(std::move(pasted)) : std::nullopt;
    }
    if (!isHeaderSlice(payload)) {
        return std::nullopt;
    }
    const ReportAxis axis = sliceAxis(payload);
    const QString name = payload.dimension->name.isEmpty() ? uniqueTableName() : payload.dimension->name;
    ReportTable built = ReportTable::make(name);
    // One header on its own axis, the copied counterparts on the other. Without counterparts that
    // axis is empty and applyEntries finds no place for any entry.
    built.dimensions(axis) = {*payload.dimension};
    built.dimensions(axis.other()) = payload.counterpartDimensions.value_or(std::vector<ReportDimension>());
    applyEntries(built, payload.cells, axis, 0);
    ReportTable placed = built.regeneratingIdentities();
    placed.originRow = atRow;
    placed.originCol = col;
    placed.name = uniqueTableName(name);
    ReportTemplate pasted = *this;
    pasted.tables.push_back(std::move(placed));
    return pasted.placeable() ? std::optional(std::move(pasted)) : std::nullopt;
}

// Adds to what the cell holds instead of clearing it first, and does so only if the whole entry
// fits.
std::optional<ReportTemplate> ReportTemplate::pastingCell(const ReportSlicePayload& payload,
                                                          const QUuid& tableId, qint64 row,
                                                          qint64 column) const {
    if (payload.kind != ReportSlicePayload::Kind::cell || !payload.cells || !payload.cells->contains(0)) {
        return std::nullopt;
    }
    const SliceCell& entry = payload.cells->at(0);
    return modifying(tableId, [&](ReportTable& table) {
        if (row < 0 || row >= qint64(table.rows.size()) || column < 0 ||
            column >= qint64(table.columns.size())) {
            return false;
        }
        const ReportDimension& rowDim = table.rows[size_t(row)];
        const ReportDimension& colDim = table.columns[size_t(column)];
        // Also holds for an entry without dimensions, so one that carries only a value type
        // passes.
        if (!std::all_of(entry.dimensions.begin(), entry.dimensions.end(),
                         [&](const ReportDimension& dimension) {
                             return ReportTable::canBind(dimension, rowDim, colDim);
                         })) {
            return false;
        }
        const QString rowKey = rowDim.identityKey();
        const QString colKey = colDim.identityKey();
        bool changed = false;
        for (const ReportDimension& dimension : entry.dimensions) {
            // The call stands left of || so that it runs for every dimension; the other way round,
            // the first change would keep the later ones from being bound.
            changed = table.addBindingDimension(dimension, rowKey, colKey) || changed;
        }
        if (entry.valueType) {
            const ReportCellValueOverride* current = table.valueOverride(rowKey, colKey);
            // An override that already has this type is left alone and does not count as a change.
            if (!current || current->valueType != *entry.valueType) {
                table.setCellValueType(entry.valueType, rowKey, colKey);
                changed = true;
            }
        }
        return changed;
    });
}
