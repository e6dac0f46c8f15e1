#include "Tagging/TagExportData.h"

QJsonObject TagExportData::toJson(JsonDateForm form) const {
    QJsonArray categoryArray;
    for (const TagCategory& category : categories) {
        categoryArray.append(category.toJson());
    }
    QJsonArray tagArray;
    for (const VideoTag& tag : tags) {
        tagArray.append(tag.toJson(form));
    }
    QJsonObject object{{QStringLiteral("categories"), categoryArray}, {QStringLiteral("tags"), tagArray}};
    if (trackRows) {
        QJsonArray rowArray;
        for (const TrackRow& row : *trackRows) {
            rowArray.append(row.toJson(form));
        }
        object.insert(QStringLiteral("trackRows"), rowArray);
    }
    return object;
}

TagExportData TagExportData::fromJson(const QJsonValue& value, JsonDateForm form, const QString& path) {
    const JsonCoding::ObjectReader reader(value, path);
    TagExportData data;
    data.categories = JsonCoding::decodeArray<TagCategory>(
        reader.array(QStringLiteral("categories")), reader.pathOf(QStringLiteral("categories")),
        [](const QJsonValue& v, const QString& p) { return TagCategory::fromJson(v, p); });
    data.tags = JsonCoding::decodeArray<VideoTag>(
        reader.array(QStringLiteral("tags")), reader.pathOf(QStringLiteral("tags")),
        [form](const QJsonValue& v, const QString& p) { return VideoTag::fromJson(v, form, p); });
    if (const auto rows = reader.optionalArray(QStringLiteral("trackRows"))) {
        data.trackRows = JsonCoding::decodeArray<TrackRow>(
            *rows, reader.pathOf(QStringLiteral("trackRows")),
            [form](const QJsonValue& v, const QString& p) { return TrackRow::fromJson(v, form, p); });
    }
    return data;
}

QByteArray TagExportData::encode(JsonDateForm form, JsonLayout layout) const {
    return JsonCoding::serialize(toJson(form), layout);
}

TagExportData TagExportData::decode(const QByteArray& json, JsonDateForm form) {
    return fromJson(JsonCoding::parseObject(json), form);
}
