#pragma once

#include "Analytics/ReportAxis.h"

#include <QUuid>

#include <variant>
#include <vector>

// What is selected on a report view: a value cell, a header, whole tables, or an empty sheet cell
// outside every table. Made and read by the report screens; never stored. Positions count from 0.
struct ReportSelection {
    struct Cell {
        QUuid tableId;
        qint64 row = 0;
        qint64 column = 0;
    };
    struct Header {
        QUuid tableId;
        ReportAxis axis;
        qint64 index = 0;
    };
    struct Tables {
        std::vector<QUuid> tableIds;
    };
    struct FreeCell {
        qint64 sheetRow = 0;
        qint64 sheetCol = 0;
    };
    enum class Kind { cell, header, tables, freeCell };

    static ReportSelection cell(const QUuid& tableId, qint64 row, qint64 column) {
        return {Cell{tableId, row, column}};
    }
    static ReportSelection header(const QUuid& tableId, ReportAxis axis, qint64 index) {
        return {Header{tableId, axis, index}};
    }
    static ReportSelection tables(std::vector<QUuid> tableIds) { return {Tables{std::move(tableIds)}}; }
    static ReportSelection freeCell(qint64 sheetRow, qint64 sheetCol) {
        return {FreeCell{sheetRow, sheetCol}};
    }

    Kind kind() const { return Kind(value.index()); }

    std::variant<Cell, Header, Tables, FreeCell> value;
};
