/*
 * Packs a slice and its text into one MIME item and reads the slice back, either from a given item
 * or from the system clipboard. The clipboard versions of write() and read() add only the
 * clipboard lookup to the item versions, and failures to encode or decode end here as a missing
 * record.
 */
#include "Analytics/ReportSlicePasteboard.h"

#include "Analytics/ReportLimits.h"
#include "Platform/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace ReportSlicePasteboard {
namespace {

QClipboard* clipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                        : nullptr;
}

} // namespace

const QString& type() {
    static const QString format = QStringLiteral("tv.zentu.report-slice");
    return format;
}

std::unique_ptr<QMimeData> mimeData(const std::optional<ReportSlicePayload>& payload, const QString& tsv) {
    auto item = std::make_unique<QMimeData>();
    if (payload) {
        try {
            // encode() runs before setData(), so a failure leaves no partial record in the item.
            item->setData(type(), payload->encode());
        } catch (const JsonEncodeError&) {
            // Only the text goes on the pasteboard, as for a selection without a slice.
        }
    }
    if (!tsv.isEmpty()) {
        item->setText(tsv);
    }
    return item;
}

std::optional<ReportSlicePayload> read(const QMimeData* mimeData) {
    const std::optional<QByteArray> bytes =
        Platform::Pasteboard::data(mimeData, type(), ReportLimits::kMaxPayloadBytes);
    if (!bytes) {
        return std::nullopt;
    }
    // The bytes have already passed the size limit; malformed content is treated like an absent
    // record.
    try {
        return ReportSlicePayload::decode(*bytes);
    } catch (const JsonDecodeError&) {
        return std::nullopt;
    }
}

void write(const std::optional<ReportSlicePayload>& payload, const QString& tsv) {
    if (QClipboard* board = clipboard()) {
        // QClipboard takes ownership of the item, hence the release().
        board->setMimeData(mimeData(payload, tsv).release());
    }
}

std::optional<ReportSlicePayload> read() {
    const QClipboard* board = clipboard();
    return board ? read(board->mimeData()) : std::nullopt;
}

} // namespace ReportSlicePasteboard
