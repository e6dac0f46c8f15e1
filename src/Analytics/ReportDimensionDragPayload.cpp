/*
 * Turns a drag payload into compact JSON bytes and back, so that it can travel as MIME data.
 * encode writes a key only for the optional fields that are set, and decode turns a missing key
 * back into an empty optional. Both sides spell the key names out separately, so a renamed key has
 * to change in both.
 */
#include "Analytics/ReportDimensionDragPayload.h"

#include "Analytics/ReportJson.h"
#include "Analytics/ReportLimits.h"

QByteArray ReportDimensionDragPayload::encode() const {
    QJsonObject object{{QStringLiteral("dimension"), dimension.toJson()}};
    if (sourceAxis) {
        object.insert(QStringLiteral("sourceAxis"), sourceAxis->storedText());
    }
    // The test is on the optional, not on the number, so index 0, the first header, is still
    // written.
    if (sourceIndex) {
        object.insert(QStringLiteral("sourceIndex"), *sourceIndex);
    }
    if (sourceTableId) {
        object.insert(QStringLiteral("sourceTableId"), JsonCoding::uuidString(*sourceTableId));
    }
    if (movingTableId) {
        object.insert(QStringLiteral("movingTableId"), JsonCoding::uuidString(*movingTableId));
    }
    return JsonCoding::serialize(object, JsonLayout::compact);
}

ReportDimensionDragPayload ReportDimensionDragPayload::decode(const QByteArray& bytes) {
    const QJsonObject object = ReportJson::parseBoundedObject(bytes, ReportLimits::kMaxPayloadBytes);
    const JsonCoding::ObjectReader reader(object, QString());
    const auto key = [](const char* name) { return QString::fromLatin1(name); };
    // The dimension is the one required field; its path goes along so that an error inside it
    // names the place.
    ReportDimensionDragPayload payload{
        ReportDimension::fromJson(reader.requiredValue(key("dimension")), reader.pathOf(key("dimension")))};
    payload.sourceAxis =
        ReportJson::optionalEnumeration<ReportAxis>(reader, key("sourceAxis"), ReportAxis::fromStoredText);
    // Looked up first because the index may be absent. Axis and index are read independently: a
    // record with only one of them decodes, and ReportDropRules::classify then takes it for a pill
    // unless it moves a table.
    if (reader.has(key("sourceIndex"))) {
        payload.sourceIndex =
            ReportJson::integerInRange(reader, key("sourceIndex"), 0, ReportLimits::kMaxSheetIndex);
    }
    payload.sourceTableId = reader.optionalUuid(key("sourceTableId"));
    payload.movingTableId = reader.optionalUuid(key("movingTableId"));
    return payload;
}
