#pragma once

#include "Analytics/ReportDimensionDragPayload.h"

#include <QString>

#include <memory>
#include <optional>

class QMimeData;

// The drag record of report dimensions, headers and tables, under "tv.zentu.report-dimension".
// Main thread.
namespace ReportDimensionPasteboard {

// "tv.zentu.report-dimension", the MIME format of the record.
const QString& type();

// The mime data a drag of a pill (no source) or a header (axis, index and table) carries; empty
// mime data when the record does not encode. A QDrag takes it over with release().
std::unique_ptr<QMimeData> write(const ReportDimension& dimension, std::optional<ReportAxis> from,
                                 std::optional<qint64> at, std::optional<QUuid> table);
// The mime data of a whole-table drag: a custom dimension with the table's name, and its id.
std::unique_ptr<QMimeData> writeTableMove(const QUuid& tableId, const QString& named);
// The record of a drag or drop; nothing when there is none, or it is too large or does not decode.
std::optional<ReportDimensionDragPayload> read(const QMimeData* from);

// "tv.zentu.report-run": every record written above also carries this run's random token under it,
// so that a drop can tell a drag of this program from a record another process made up.
const QString& runTokenType();
// Whether the mime data carries this run's token.
bool isFromThisRun(const QMimeData* mimeData);

} // namespace ReportDimensionPasteboard
