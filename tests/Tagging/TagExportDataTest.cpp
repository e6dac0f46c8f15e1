#include "Tagging/TagExportData.h"

#include <gtest/gtest.h>

namespace {
TagExportData sampleData(bool withRows) {
    TagExportData data;
    data.categories.push_back({QUuid::createUuid(), QStringLiteral("A"), {0.1, 0.2, 0.3, 1}, true});
    VideoTag tag = VideoTag::make(Platform::MediaTime(600, 600), data.categories[0].id, QStringLiteral("A"),
                                  {}, QUrl::fromLocalFile("/v.mp4"), std::nullopt, std::nullopt, {},
                                  QDateTime::fromMSecsSinceEpoch(1'000'000'123, Qt::UTC));
    data.tags.push_back(tag);
    if (withRows) {
        data.trackRows = std::vector<TrackRow>{
            {QUuid::createUuid(), QStringLiteral("A"), {}, {}, 2, tag.createdAt, tag.createdAt}};
    }
    return data;
}
} // namespace

TEST(TagExportData, CompactFormRoundTripsWithNumericDates) {
    for (bool withRows : {false, true}) {
        const TagExportData data = sampleData(withRows);
        const QByteArray json = data.encode(JsonDateForm::secondsSinceReferenceDate, JsonLayout::compact);
        EXPECT_FALSE(json.contains('\n'));
        const QJsonObject object = JsonCoding::parseObject(json);
        EXPECT_EQ(object.contains("trackRows"), withRows);
        EXPECT_TRUE(object.value("tags").toArray().at(0).toObject().value("createdAt").isDouble());
        EXPECT_EQ(TagExportData::decode(json, JsonDateForm::secondsSinceReferenceDate), data);
    }
}

TEST(TagExportData, PackageFormUsesIsoDates) {
    const TagExportData data = sampleData(false);
    const QByteArray json = data.encode(JsonDateForm::iso8601, JsonLayout::pretty);
    const QJsonObject object = JsonCoding::parseObject(json);
    EXPECT_TRUE(object.value("tags").toArray().at(0).toObject().value("createdAt").isString());
    // The numeric form cannot read it: each file is read with the form it was written in.
    EXPECT_THROW(TagExportData::decode(json, JsonDateForm::secondsSinceReferenceDate), JsonDecodeError);
}

TEST(TagExportData, MissingListsOrABadNestedRecordFailTheWholeRead) {
    const QJsonObject good = sampleData(true).toJson(JsonDateForm::secondsSinceReferenceDate);
    for (const char* key : {"categories", "tags"}) {
        QJsonObject broken = good;
        broken.remove(QString::fromLatin1(key));
        EXPECT_THROW(TagExportData::fromJson(broken, JsonDateForm::secondsSinceReferenceDate),
                     JsonDecodeError);
    }
    QJsonObject nullRows = good;
    nullRows.insert("trackRows", QJsonValue::Null);
    EXPECT_FALSE(TagExportData::fromJson(nullRows, JsonDateForm::secondsSinceReferenceDate).trackRows);

    QJsonObject badRow = good;
    badRow.insert("trackRows", QJsonArray{QJsonObject{{"label", "x"}}});
    EXPECT_THROW(TagExportData::fromJson(badRow, JsonDateForm::secondsSinceReferenceDate), JsonDecodeError);
    EXPECT_THROW(TagExportData::decode("not json", JsonDateForm::iso8601), JsonDecodeError);
}
