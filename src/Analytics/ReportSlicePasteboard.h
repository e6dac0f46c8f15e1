#pragma once

#include "Analytics/ReportSlicePayload.h"

#include <QString>

#include <memory>
#include <optional>

class QMimeData;

// The general pasteboard's report records: a copied slice under "tv.zentu.report-slice" beside a
// tab-separated plain-text rendering for other programs. Main thread.
namespace ReportSlicePasteboard {

// "tv.zentu.report-slice", the MIME format of the record.
const QString& type();

// The pasteboard item: the payload's record (left out when there is none or it does not encode)
// and the text (left out when empty).
std::unique_ptr<QMimeData> mimeData(const std::optional<ReportSlicePayload>& payload, const QString& tsv);
// The payload of an item; nothing when it holds no record, or one that is too large or does not
// decode (records may come from another process).
std::optional<ReportSlicePayload> read(const QMimeData* mimeData);

// Replaces the clipboard's contents with mimeData(payload, tsv). Does nothing without a GUI
// application (a QCoreApplication has no clipboard).
void write(const std::optional<ReportSlicePayload>& payload, const QString& tsv);
// The payload on the clipboard, or nothing.
std::optional<ReportSlicePayload> read();

} // namespace ReportSlicePasteboard
