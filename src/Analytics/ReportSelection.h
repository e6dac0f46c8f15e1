#pragma once

#include <QString>
#include <QUuid>

#include <vector>

// What is selected in a report view. A stand-in until the report model lands: the tag window only
// passes these values on.
struct ReportSelection {
    enum class Kind { cell, header, tables, sheetCell };
    Kind kind = Kind::cell;
    QUuid tableId;
    int row = 0;
    int column = 0;
    std::vector<QUuid> tableIds;
};

// A clicked report cell, forwarded unchanged.
struct ReportCell {
    QUuid tableId;
    int row = 0;
    int column = 0;
};

namespace ReportSlicePasteboard {
// The private pasteboard type of copied report rows, columns, cells and tables.
inline QString type() {
    return QStringLiteral("tv.zentu.report-slice");
}
} // namespace ReportSlicePasteboard
