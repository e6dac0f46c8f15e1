#include "Analytics/ReportDimensionPasteboard.h"

#include "Analytics/ReportLimits.h"
#include "Platform/Pasteboard.h"

#include <QMimeData>

namespace ReportDimensionPasteboard {
namespace {

std::unique_ptr<QMimeData> dragItem(const ReportDimensionDragPayload& payload) {
    auto item = std::make_unique<QMimeData>();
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
    return dragItem({ReportDimension{ReportDimension::Kind::custom, named}, std::nullopt, std::nullopt,
                     std::nullopt, tableId});
}

std::optional<ReportDimensionDragPayload> read(const QMimeData* from) {
    const std::optional<QByteArray> bytes =
        Platform::Pasteboard::data(from, type(), ReportLimits::kMaxPayloadBytes);
    if (!bytes) {
        return std::nullopt;
    }
    try {
        return ReportDimensionDragPayload::decode(*bytes);
    } catch (const JsonDecodeError&) {
        return std::nullopt;
    }
}

} // namespace ReportDimensionPasteboard
