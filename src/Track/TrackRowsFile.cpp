/*
 * Turns a list of rows into a JSON object and back, leaving each row's fields to TrackRow.
 */
#include "Track/TrackRowsFile.h"

QJsonObject TrackRowsFile::toJson(JsonDateForm form) const {
    QJsonArray array;
    for (const TrackRow& row : rows) {
        array.append(row.toJson(form));
    }
    return {{QStringLiteral("rows"), array}};
}

TrackRowsFile TrackRowsFile::fromJson(const QJsonValue& value, JsonDateForm form, const QString& path) {
    const JsonCoding::ObjectReader reader(value, path);
    // The lambda carries `form` along, because decodeArray hands it just value and path.
    return {JsonCoding::decodeArray<TrackRow>(
        reader.array(QStringLiteral("rows")), reader.pathOf(QStringLiteral("rows")),
        [form](const QJsonValue& v, const QString& p) { return TrackRow::fromJson(v, form, p); })};
}
