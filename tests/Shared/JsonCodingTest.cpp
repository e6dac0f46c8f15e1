/*
 * Runs the JSON helpers on input they must read and on input they must refuse. Refusal takes two
 * forms: parseUuid gives an empty result, while parseObject, decodeArray and the ObjectReader
 * throw JsonDecodeError.
 */
#include "Shared/JsonCoding.h"

#include <gtest/gtest.h>

using namespace JsonCoding;

TEST(JsonCoding, UuidsAreCanonicalText) {
    const QUuid uuid = QUuid::fromString(QStringLiteral("0b6c1b2e-8f0a-4f4e-9d57-2d3c4b5a6978"));
    EXPECT_EQ(uuidString(uuid), "0B6C1B2E-8F0A-4F4E-9D57-2D3C4B5A6978");
    EXPECT_EQ(parseUuid("0b6c1b2e-8f0a-4f4e-9d57-2d3c4b5a6978"), uuid);
    EXPECT_EQ(parseUuid("0B6C1B2E-8F0A-4F4E-9D57-2D3C4B5A6978"), uuid);
    // The all-zero text is a successful parse whose value is a null QUuid; the texts below give an
    // empty result instead.
    EXPECT_EQ(parseUuid("00000000-0000-0000-0000-000000000000"), QUuid());
    // Stricter than QUuid::fromString, which takes braces: only the hyphenated form without them
    // is read.
    for (const char* bad : {"", "{0b6c1b2e-8f0a-4f4e-9d57-2d3c4b5a6978}", "0b6c1b2e8f0a4f4e9d572d3c4b5a6978",
                            "0b6c1b2e-8f0a-4f4e-9d57-2d3c4b5a697g", "0b6c1b2e-8f0a-4f4e-9d57_2d3c4b5a6978"}) {
        EXPECT_FALSE(parseUuid(QString::fromLatin1(bad))) << bad;
    }
}

TEST(JsonCoding, DatesInBothForms) {
    const QDateTime date(QDate(2001, 1, 1), QTime(0, 0, 10, 500), Qt::UTC);
    EXPECT_DOUBLE_EQ(dateValue(date, JsonDateForm::secondsSinceReferenceDate).toDouble(), 10.5);
    // Writing ISO 8601 drops the half second, yet reading below keeps a fraction when the text has
    // one.
    EXPECT_EQ(dateValue(date, JsonDateForm::iso8601).toString(), "2001-01-01T00:00:10Z");

    const ObjectReader reader(QJsonObject{{"a", 10.5}, {"b", "2001-01-01T00:00:10.5Z"}}, {});
    EXPECT_EQ(reader.date("a", JsonDateForm::secondsSinceReferenceDate), date);
    EXPECT_EQ(reader.date("b", JsonDateForm::iso8601), date);
}

TEST(JsonCoding, ParseObjectRejectsWhatIsNotAnObject) {
    EXPECT_THROW(parseObject("{\"a\":"), JsonDecodeError);
    EXPECT_THROW(parseObject("[1,2]"), JsonDecodeError);
    EXPECT_THROW(parseObject(""), JsonDecodeError);
    EXPECT_EQ(parseObject("{\"a\":1}").value("a").toInt(), 1);
}

TEST(JsonCoding, HugeArraysAreRefusedBeforeDecoding) {
    QJsonArray array;
    // The `<=` makes kMaxArrayCount + 1 elements, the smallest count that is refused.
    for (qsizetype i = 0; i <= kMaxArrayCount; ++i) {
        array.append(0);
    }
    int decoded = 0;
    EXPECT_THROW(decodeArray<int>(array, "tags",
                                  [&](const QJsonValue&, const QString&) {
                                      ++decoded;
                                      return 0;
                                  }),
                 JsonDecodeError);
    EXPECT_EQ(decoded, 0);
}

TEST(JsonCoding, ReaderErrorsNameThePath) {
    const ObjectReader reader(QJsonObject{{"n", "x"}, {"nul", QJsonValue::Null}}, "tags[2]");
    try {
        reader.number("n");
        FAIL();
    } catch (const JsonDecodeError& error) {
        // The reader's own path and the key are joined by a dot: "tags[2]" and "n" give
        // "tags[2].n".
        EXPECT_EQ(error.text(), "tags[2].n: expected a number");
        EXPECT_EQ(error.code(), JsonDecodeError::wrongType);
    }
    // A null member counts as absent for has() and optionalNumber(), but a required read of it
    // throws.
    EXPECT_FALSE(reader.has("nul"));
    EXPECT_FALSE(reader.optionalNumber("nul"));
    EXPECT_THROW(reader.string("nul"), JsonDecodeError);
    EXPECT_THROW(ObjectReader(QJsonValue(3), "x"), JsonDecodeError);
}
