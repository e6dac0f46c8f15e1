/*
 * Decides what dropping a payload on a grid slot would do, and describes it as a ReportDropKind
 * without changing the template. destination settles table drags first, then goes by the slot's
 * role to the helper for headers, value cells or free space. The helpers classify the payload, try
 * the matching edit on the const template and look only at whether it gave a result. An empty
 * optional means that the slot refuses the drop.
 */
#include "Analytics/ReportDropRules.h"

// Compares every field, the source address member by member. A field added to ReportDropKind has
// to be added here too, or drops that differ only in it would compare equal.
bool operator==(const ReportDropKind& a, const ReportDropKind& b) {
    return a.kind == b.kind && a.tableId == b.tableId && a.axis == b.axis && a.index == b.index &&
           a.row == b.row && a.column == b.column && a.sheetRow == b.sheetRow && a.sheetCol == b.sheetCol &&
           a.source.tableId == b.source.tableId && a.source.axis == b.source.axis &&
           a.source.index == b.source.index && a.copying == b.copying && a.dimension == b.dimension;
}

namespace ReportDropRules {
namespace {

using Kind = ReportDropKind::Kind;

// Fields the kind does not use keep their defaults, so two drops with the same effect compare
// equal.
ReportDropKind made(Kind kind, const QUuid& tableId = {}) {
    ReportDropKind drop;
    drop.kind = kind;
    drop.tableId = tableId;
    return drop;
}

std::optional<ReportDropKind> freeSpaceDrop(const ReportDimensionDragPayload& payload, qint64 sheetRow,
                                            qint64 sheetCol, bool copying, const ReportTemplate& t) {
    switch (classify(payload)) {
    case PayloadClass::table:
        return std::nullopt;
    case PayloadClass::pill: {
        // Only tag and label buttons can start a table; a total or custom pill is refused before
        // the edit is tried.
        const ReportDimension::Kind kind = payload.dimension.kind;
        if (kind != ReportDimension::Kind::tagButton && kind != ReportDimension::Kind::labelButton) {
            return std::nullopt;
        }
        if (!t.addingTable(payload.dimension, sheetRow, sheetCol)) {
            return std::nullopt;
        }
        ReportDropKind drop = made(Kind::newTable);
        drop.dimension = payload.dimension;
        drop.sheetRow = sheetRow;
        drop.sheetCol = sheetCol;
        return drop;
    }
    case PayloadClass::header: {
        // With no fallback, the source is missing only when the payload names no table and the
        // template has none.
        const std::optional<QUuid> source = sourceTable(payload, t, std::nullopt);
        if (!source) {
            return std::nullopt;
        }
        // Both optionals can be read unchecked, because classify returns header only when axis and
        // index are set.
        const ReportHeaderAddress from{*source, *payload.sourceAxis, *payload.sourceIndex};
        if (!t.extractingDimensionToNewTable(from, sheetRow, sheetCol, copying)) {
            return std::nullopt;
        }
        ReportDropKind drop = made(Kind::extractToNewTable);
        drop.source = from;
        drop.sheetRow = sheetRow;
        drop.sheetCol = sheetCol;
        drop.copying = copying;
        return drop;
    }
    }
    return std::nullopt;
}

std::optional<ReportDropKind> headerDrop(const ReportDimensionDragPayload& payload,
                                         const ReportGridRole& role, bool trailingHalf, bool copying,
                                         const ReportTemplate& t) {
    const ReportTable* table = t.table(role.tableId);
    if (!table) {
        return std::nullopt;
    }
    const ReportAxis axis = role.headerAxis();
    // The position for appending comes from the table's present list: with three columns it is 3,
    // one past the last index, 2.
    const qint64 count = qint64(table->dimensions(axis).size());
    if (classify(payload) == PayloadClass::pill) {
        // A pill on the empty slot appends a header; on an occupied one it replaces that header,
        // whichever half it is over.
        if (!role.occupied) {
            if (!t.addingDimension(payload.dimension, role.tableId, axis, count)) {
                return std::nullopt;
            }
            ReportDropKind drop = made(Kind::addHeader, role.tableId);
            drop.axis = axis;
            drop.index = count;
            return drop;
        }
        if (!t.replacingDimension(role.tableId, axis, role.index, payload.dimension)) {
            return std::nullopt;
        }
        ReportDropKind drop = made(Kind::replaceHeader, role.tableId);
        drop.axis = axis;
        drop.index = role.index;
        return drop;
    }
    // A header drag (table drags never reach here).
    const std::optional<QUuid> source = sourceTable(payload, t, role.tableId);
    // The source can be read unchecked, since role.tableId was passed as the fallback.
    const ReportHeaderAddress from{*source, *payload.sourceAxis, *payload.sourceIndex};
    // An insertion index counts the gaps between headers. Over header 2 the leading half gives 2,
    // before it, and the trailing half gives 3, after it. The empty slot has no halves and gives
    // the count.
    const qint64 insertion = !role.occupied ? count : role.index + (trailingHalf ? 1 : 0);
    const ReportHeaderAddress to{role.tableId, axis, insertion};
    const bool accepted =
        copying ? t.copyingDimension(from, to).has_value() : t.movingDimension(from, to).has_value();
    if (!accepted) {
        return std::nullopt;
    }
    ReportDropKind drop = made(copying ? Kind::copyHeader : Kind::moveHeader, role.tableId);
    drop.axis = axis;
    drop.index = insertion;
    drop.source = from;
    return drop;
}

std::optional<ReportDropKind> valueDrop(const ReportDimensionDragPayload& payload, const ReportGridRole& role,
                                        const ReportTemplate& t) {
    // Binding is tried first. A pill that cannot be bound, or whose binding the model refuses, may
    // still replace a total header below; a header drag ends at the next test.
    if (isBindablePill(payload) &&
        t.addingCellBinding(role.tableId, role.index, role.column, payload.dimension)) {
        ReportDropKind drop = made(Kind::bindCell, role.tableId);
        drop.row = role.index;
        drop.column = role.column;
        return drop;
    }
    if (classify(payload) != PayloadClass::pill) {
        return std::nullopt;
    }
    const ReportTable* table = t.table(role.tableId);
    // The negative tests must come before the casts, because a negative index cast to size_t
    // becomes a huge number.
    if (!table || role.index < 0 || size_t(role.index) >= table->rows.size() || role.column < 0 ||
        size_t(role.column) >= table->columns.size()) {
        return std::nullopt;
    }
    const bool rowIsTotal = table->rows[size_t(role.index)].kind == ReportDimension::Kind::total;
    const bool columnIsTotal = table->columns[size_t(role.column)].kind == ReportDimension::Kind::total;
    // Exactly one of the two headers has to be a total, as that one is replaced. With both or
    // neither there is no single header to choose. For example, at row 1, column 2 with only the
    // column a total, the pill replaces column header 2.
    if (rowIsTotal == columnIsTotal) {
        return std::nullopt;
    }
    const ReportAxis axis = columnIsTotal ? ReportAxis::column : ReportAxis::row;
    const qint64 index = columnIsTotal ? role.column : role.index;
    if (!t.replacingDimension(role.tableId, axis, index, payload.dimension)) {
        return std::nullopt;
    }
    ReportDropKind drop = made(Kind::replaceHeader, role.tableId);
    drop.axis = axis;
    drop.index = index;
    return drop;
}

} // namespace

PayloadClass classify(const ReportDimensionDragPayload& payload) {
    // The order matters: a payload with movingTableId is a table drag even if it also has a source
    // axis and index.
    if (payload.movingTableId) {
        return PayloadClass::table;
    }
    if (payload.sourceAxis && payload.sourceIndex) {
        return PayloadClass::header;
    }
    return PayloadClass::pill;
}

bool isBindablePill(const ReportDimensionDragPayload& payload) {
    if (classify(payload) != PayloadClass::pill) {
        return false;
    }
    const ReportDimension::Kind kind = payload.dimension.kind;
    return kind == ReportDimension::Kind::tagButton || kind == ReportDimension::Kind::labelButton ||
           kind == ReportDimension::Kind::total;
}

std::optional<QUuid> sourceTable(const ReportDimensionDragPayload& payload,
                                 const ReportTemplate& reportTemplate, const std::optional<QUuid>& fallback) {
    // The payload's own table id is returned without looking it up in the template.
    if (payload.sourceTableId) {
        return payload.sourceTableId;
    }
    if (!reportTemplate.tables.empty()) {
        return reportTemplate.tables.front().id();
    }
    return fallback;
}

std::optional<ReportDropKind> destination(const ReportDimensionDragPayload& payload,
                                          const ReportGridRole& role, qint64 sheetRow, qint64 sheetCol,
                                          bool trailingHalf, bool copying, const ReportTemplate& t) {
    // Handled before the role is looked at, so a table can be dropped over any slot, even a
    // corner, if the model accepts the position. The helpers below therefore receive only pills
    // and headers.
    if (classify(payload) == PayloadClass::table) {
        const QUuid tableId = *payload.movingTableId;
        const bool accepted = copying ? t.copyingTable(tableId, sheetRow, sheetCol).has_value()
                                      : t.movingTable(tableId, sheetRow, sheetCol).has_value();
        if (!accepted) {
            return std::nullopt;
        }
        ReportDropKind drop = made(copying ? Kind::copyTable : Kind::moveTable, tableId);
        drop.sheetRow = sheetRow;
        drop.sheetCol = sheetCol;
        return drop;
    }
    switch (role.kind) {
    case ReportGridRole::Kind::corner:
        return std::nullopt;
    case ReportGridRole::Kind::columnHeader:
    case ReportGridRole::Kind::rowHeader:
        return headerDrop(payload, role, trailingHalf, copying, t);
    case ReportGridRole::Kind::value:
        return valueDrop(payload, role, t);
    case ReportGridRole::Kind::rowPadding:
        // In the padding column the row is known and the column is not, hence the empty second
        // index. If the pill cannot be bound here, the slot acts as free space, where a tag or
        // label button may start a table and a header may be extracted.
        if (isBindablePill(payload) &&
            t.addingCounterpartBinding(role.tableId, role.index, std::nullopt, payload.dimension)) {
            ReportDropKind drop = made(Kind::bindNewColumn, role.tableId);
            drop.row = role.index;
            return drop;
        }
        return freeSpaceDrop(payload, sheetRow, sheetCol, copying, t);
    case ReportGridRole::Kind::columnPadding:
        // The mirror case below a table: role.index is now the column, and the row is left empty.
        if (isBindablePill(payload) &&
            t.addingCounterpartBinding(role.tableId, std::nullopt, role.index, payload.dimension)) {
            ReportDropKind drop = made(Kind::bindNewRow, role.tableId);
            drop.column = role.index;
            return drop;
        }
        return freeSpaceDrop(payload, sheetRow, sheetCol, copying, t);
    case ReportGridRole::Kind::free:
        return freeSpaceDrop(payload, sheetRow, sheetCol, copying, t);
    }
    return std::nullopt;
}

} // namespace ReportDropRules
