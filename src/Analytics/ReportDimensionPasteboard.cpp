/*
 * Wraps drag payloads in QMimeData and reads them back at the drop. Both writers go through
 * dragItem, which puts two entries in the item: this run's token and the encoded record. read
 * looks only at the record and isFromThisRun only at the token, so a caller that cares about both
 * asks both.
 */
#include "Analytics/ReportDimensionPasteboard.h"

#include "Analytics/ReportLimits.h"
#include "Platform/Pasteboard.h"

#include <QMimeData>
#include <QUuid>

namespace ReportDimensionPasteboard {
namespace {

// Made once per run; never written anywhere but into this run's drags.
const QByteArray& runToken() {
    // A function-local static, so the token is made on first use and stays the same until the
    // process ends. Id128 gives 32 hexadecimal digits without braces or hyphens.
    static const QByteArray token = QUuid::createUuid().toByteArray(QUuid::Id128);
    return token;
}

std::unique_ptr<QMimeData> dragItem(const ReportDimensionDragPayload& payload) {
    auto item = std::make_unique<QMimeData>();
    // Set before the record is encoded, so an item whose encoding failed still counts as from this
    // run, although read finds nothing in it.
    item->setData(runTokenType(), runToken());
    try {
        item->setData(type(), payload.encode());
    } catch (const JsonEncodeError&) {
        // The drag carries nothing a drop can use.
    }
    return item;
}

} // namespace

const QString& type() {
    static const QString format = QStringLiteral("tv.zentu.report-dimension");
    return format;
}

std::unique_ptr<QMimeData> write(const ReportDimension& dimension, std::optional<ReportAxis> from,
                                 std::optional<qint64> at, std::optional<QUuid> table) {
    return dragItem({dimension, from, at, table, std::nullopt});
}

std::unique_ptr<QMimeData> writeTableMove(const QUuid& tableId, const QString& named) {
    // Built from kind and name alone, so the dimension has no id, unlike one from
    // ReportDimension::custom.
    return dragItem({ReportDimension{ReportDimension::Kind::custom, named}, std::nullopt, std::nullopt,
                     std::nullopt, tableId});
}

std::optional<ReportDimensionDragPayload> read(const QMimeData* from) {
    const std::optional<QByteArray> bytes =
        Platform::Pasteboard::data(from, type(), ReportLimits::kMaxPayloadBytes);
    if (!bytes) {
        return std::nullopt;
    }
    // A malformed record ends like an absent one, so a drop handler needs no exception handling of
    // its own.
    try {
        return ReportDimensionDragPayload::decode(*bytes);
    } catch (const JsonDecodeError&) {
        return std::nullopt;
    }
}

const QString& runTokenType() {
    static const QString format = QStringLiteral("tv.zentu.report-run");
    return format;
}

bool isFromThisRun(const QMimeData* mimeData) {
    const std::optional<QByteArray> token =
        Platform::Pasteboard::data(mimeData, runTokenType(), runToken().size());
    return token && *token == runToken();
}

} // namespace ReportDimensionPasteboard
