/*
 * Checks the JSON form of track rows and of the file that holds them, plus the wording of the copy
 * action. Values are written and read back with the same date form and compared whole. Keys are
 * then removed or replaced one at a time to separate what has a default from what must throw.
 */
#include "Tagging/TrackRowCopy.h"
#include "Track/TrackRowsFile.h"

#include <gtest/gtest.h>

namespace {
TrackRow sampleRow() {
    // The order is 4 rather than the default 1, and the dates differ by 100 seconds, so a lost
    // order or swapped dates would break equality. Whole seconds survive a text form without
    // fractions.
    return {QUuid::createUuid(),
            QStringLiteral("Shot"),
            {1, 0, 0, 1},
            {1, 1, 1, 1},
            4,
            QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC),
            QDateTime::fromSecsSinceEpoch(1'700'000'100, Qt::UTC)};
}
} // namespace

TEST(TrackRowJson, RoundTripsAndDefaultsTheOrder) {
    const TrackRow row = sampleRow();
    EXPECT_EQ(TrackRow::fromJson(row.toJson(JsonDateForm::iso8601), JsonDateForm::iso8601), row);

    QJsonObject noOrder = row.toJson(JsonDateForm::iso8601);
    noOrder.remove("order");
    EXPECT_EQ(TrackRow::fromJson(noOrder, JsonDateForm::iso8601).order, 1);
    // An explicit null is treated like a missing key, not like a value of the wrong type.
    noOrder.insert("order", QJsonValue::Null);
    EXPECT_EQ(TrackRow::fromJson(noOrder, JsonDateForm::iso8601).order, 1);
}

TEST(TrackRowJson, RejectsMissingKeysAndBadOrders) {
    const QJsonObject json = sampleRow().toJson(JsonDateForm::iso8601);
    // Starts from an intact object for each key, so the throw can be due to that one missing key
    // alone.
    for (const char* key : {"id", "label", "color", "textColor", "createdAt", "modifiedAt"}) {
        QJsonObject broken = json;
        broken.remove(QString::fromLatin1(key));
        EXPECT_THROW(TrackRow::fromJson(broken, JsonDateForm::iso8601), JsonDecodeError) << key;
    }
    // 1.5 is not a whole number, 1e12 does not fit a 32-bit int and "2" is a string. A present but
    // unusable order throws instead of falling back to 1.
    for (const QJsonValue& order : {QJsonValue(1.5), QJsonValue(1e12), QJsonValue("2")}) {
        QJsonObject broken = json;
        broken.insert("order", order);
        EXPECT_THROW(TrackRow::fromJson(broken, JsonDateForm::iso8601), JsonDecodeError);
    }
}

TEST(TrackRowsFileJson, NeedsTheRowsKey) {
    const TrackRowsFile file{{sampleRow(), sampleRow()}};
    EXPECT_EQ(TrackRowsFile::fromJson(file.toJson(JsonDateForm::iso8601), JsonDateForm::iso8601), file);
    // An object without the rows key is an error, not an empty file.
    EXPECT_THROW(TrackRowsFile::fromJson(QJsonObject{}, JsonDateForm::iso8601), JsonDecodeError);
}

TEST(TrackRowCopy, ActionNames) {
    EXPECT_EQ(TrackRowCopy::actionName(1), "Copy Tag to Row");
    EXPECT_EQ(TrackRowCopy::actionName(3), "Copy 3 Tags to Row");
}
