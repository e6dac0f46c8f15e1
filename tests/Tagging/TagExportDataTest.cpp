/*
 * Checks that an exported tag list is written and read alike whichever path handles it.
 * TagExportData's direct writer is compared byte for byte with Qt's JSON tree, and its direct
 * reader with the tree reader, in the records it gives and in the errors it throws. The tree path,
 * toJson and fromJson together with JsonCoding, is the reference there, so those expectations are
 * computed from the same data and not spelled out. A shared table of builders supplies the data to
 * be written, and a text has to be read with the date form it was written in.
 */
#include "Tagging/TagExportData.h"

#include <gtest/gtest.h>

namespace {
// Gives one category and one tag that points to it, so the tag's categoryId is taken from the list
// after the push. Without withRows, trackRows stays an empty optional, which is a different state
// from an empty list. The creation date ends in 123 ms, so a writer that cut it to whole seconds
// would break the equality in the round-trip test.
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
        // Missing rows must leave the key out of the object altogether; writing it as null or as
        // an empty list would make contains() true in the run without rows.
        EXPECT_EQ(object.contains("trackRows"), withRows);
        EXPECT_TRUE(object.value("tags").toArray().at(0).toObject().value("createdAt").isDouble());
        // The comparison covers whole records, so the 123 ms of the creation date have to survive
        // the trip through a JSON number.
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
    // The sample has track rows, so this object is complete. The checks below damage a copy of it
    // in one place, which ties the outcome to that one change.
    const QJsonObject good = sampleData(true).toJson(JsonDateForm::secondsSinceReferenceDate);
    for (const char* key : {"categories", "tags"}) {
        QJsonObject broken = good;
        broken.remove(QString::fromLatin1(key));
        EXPECT_THROW(TagExportData::fromJson(broken, JsonDateForm::secondsSinceReferenceDate),
                     JsonDecodeError);
    }
    // A null for the optional rows reads as no rows and is not an error, unlike the two required
    // lists above, whose absence throws.
    QJsonObject nullRows = good;
    nullRows.insert("trackRows", QJsonValue::Null);
    EXPECT_FALSE(TagExportData::fromJson(nullRows, JsonDateForm::secondsSinceReferenceDate).trackRows);

    // The single row has a label and nothing else. One incomplete row has to fail the whole read;
    // dropping it quietly would lose a row without the caller knowing.
    QJsonObject badRow = good;
    badRow.insert("trackRows", QJsonArray{QJsonObject{{"label", "x"}}});
    EXPECT_THROW(TagExportData::fromJson(badRow, JsonDateForm::secondsSinceReferenceDate), JsonDecodeError);
    // Text that is not JSON at all ends in the same exception type as a bad record, so a caller
    // needs one catch for both.
    EXPECT_THROW(TagExportData::decode("not json", JsonDateForm::iso8601), JsonDecodeError);
}

namespace {

// The reference spelling: the data goes through a full Qt JSON tree and Qt's serializer. It must
// not call encode, or the byte comparison would set the direct writer against itself.
QByteArray qtEncoding(const TagExportData& data, JsonDateForm form, JsonLayout layout) {
    return JsonCoding::serialize(data.toJson(form), layout);
}

// Makes a tag with its required fields filled and its optional ones (duration, sourceButtonId,
// appliedLabels) left as they start, so a case sets just what it is about. Modification lies 90 s
// after creation, so a writer that swapped the two dates would be noticed. The space in the file
// name has to be spelled alike by both writers. Ids are new on each call, so two calls with the
// same time still give different tags.
VideoTag plainTag(double timestamp) {
    VideoTag tag;
    tag.id = QUuid::createUuid();
    tag.timestamp = timestamp;
    tag.categoryId = QUuid::createUuid();
    tag.title = QStringLiteral("Shot");
    tag.notes = QStringLiteral("Button: Shot | Lead: 2s, Lag: 2s");
    tag.videoURL = QUrl::fromLocalFile("/videos/match one.mov");
    tag.createdAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
    tag.modifiedAt = tag.createdAt.addSecs(90);
    return tag;
}

// A named builder. The name goes into failure messages and is also the key by which
// DirectlyWrittenTagsReadBack picks its cases, so renaming a case means changing it there too. A
// builder appends its tags and categories to what it is given, which lets several cases be stacked
// in one TagExportData.
struct EncodingCase {
    const char* name;
    std::function<void(TagExportData&)> build;
};

// Each case adds to a small tag list what the direct writer must spell as Qt does.
const std::vector<EncodingCase>& encodingCases() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid, and the tests that loop over it share one table.
    static const std::vector<EncodingCase> cases{
        {"empty", [](TagExportData&) {}},
        {"plain moment", [](TagExportData& d) { d.tags.push_back(plainTag(12.5)); }},
        {"span with source button and labels",
         [](TagExportData& d) {
             VideoTag tag = plainTag(3);
             tag.duration = 4;
             tag.sourceButtonId = QUuid::createUuid();
             // The second label needs escapes for the quote and the backslash and has a non-ASCII
             // letter. Its date lies before 1970: -86,400,001 ms is 23:59:59.999 on 30 December
             // 1969, where rounding toward zero instead of down would give the wrong second.
             tag.appliedLabels = {
                 {QUuid::createUuid(), QUuid::createUuid(), QStringLiteral("Left"), tag.createdAt},
                 {QUuid::createUuid(), QUuid::createUuid(), QStringLiteral("Quote \" back\\slash é"),
                  QDateTime::fromMSecsSinceEpoch(-86'400'001, Qt::UTC)}};
             d.tags.push_back(tag);
         }},
        {"numbers",
         [](TagExportData& d) {
             // Values where two number writers easily differ: negative zero, exponents both ways,
             // 0.1 + 0.2 (which needs 17 digits, 0.30000000000000004), whole numbers at 2^53 and
             // at the next double above it, and 5e-324, the smallest double above zero.
             for (const double value : {0.0, -0.0, -3.25, 1e-7, 1e21, 0.1 + 0.2, 9007199254740992.0,
                                        9007199254740994.0, -123456789012.0, 5e-324}) {
                 VideoTag tag = plainTag(value);
                 // The same value goes into the length as well, so the optional field is held to
                 // the same spelling as the required one.
                 tag.duration = value;
                 d.tags.push_back(tag);
             }
         }},
        {"strings needing escapes or UTF-8",
         [](TagExportData& d) {
             // Covers short escapes such as \n, a control character that has no short escape, DEL,
             // two- and three-byte UTF-8, an emoji that is a surrogate pair in QString, and a null
             // string.
             for (const QString& text :
                  {QStringLiteral("line\nbreak\ttab \"quoted\" \\ \x01 \x7f"),
                   QStringLiteral("Schuss aufs Tor ü"), QStringLiteral("日本 😀"), QString()}) {
                 VideoTag tag = plainTag(1);
                 tag.title = text;
                 tag.notes = text;
                 d.tags.push_back(tag);
             }
         }},
        {"several videos",
         [](TagExportData& d) {
             // The first file comes back after a different one, so text kept from an earlier tag
             // must not end up on the wrong URL. The last entry is an empty URL, which still has
             // to be written as Qt writes it.
             for (const QUrl& url :
                  {QUrl::fromLocalFile("/a.mov"), QUrl::fromLocalFile("/b ü.mov"),
                   QUrl::fromLocalFile("/a.mov"), QUrl("https://example.org/v?x=1&y=2"), QUrl()}) {
                 VideoTag tag = plainTag(2);
                 tag.videoURL = url;
                 d.tags.push_back(tag);
             }
         }},
        {"dates",
         [](TagExportData& d) {
             // The edges of the calendar as both forms see them: half a second before 1970 (-500
             // ms), a leap day at 12:00 with an offset of -5 h (17:00 UTC), and a local time whose
             // UTC value depends on the machine. Years 10000 and -5 do not fit the four digits of
             // an ordinary ISO date, and the writer has to do there whatever the tree does.
             const QDateTime dates[] = {
                 QDateTime(QDate(1, 1, 1), QTime(0, 0, 0), Qt::UTC),
                 QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),
                 QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 500), Qt::UTC),
                 QDateTime(QDate(2000, 2, 29), QTime(12, 0, 0), Qt::OffsetFromUTC, -5 * 3600),
                 QDateTime(QDate(2024, 7, 1), QTime(1, 30, 0), Qt::LocalTime),
                 QDateTime(QDate(10000, 1, 1), QTime(0, 0, 0), Qt::UTC),
                 QDateTime(QDate(-5, 1, 1), QTime(0, 0, 0), Qt::UTC),
             };
             for (const QDateTime& date : dates) {
                 VideoTag tag = plainTag(1);
                 tag.createdAt = date;
                 tag.modifiedAt = date;
                 d.tags.push_back(tag);
             }
         }},
        {"categories and track rows",
         [](TagExportData& d) {
             d.categories.push_back({QUuid::createUuid(), QStringLiteral("Shot"), {0.2, 0.4, 0.6, 1}, true});
             d.categories.push_back({QUuid::createUuid(), QStringLiteral("Pass ü"), {1, 0, 0, 0.5}, false});
             d.tags.push_back(plainTag(1));
             const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
             // The rows are assigned and not appended, so a case run earlier on the same data
             // would lose its rows here. Both dates have no fraction of a second, so this case
             // reads back unchanged in the ISO form too.
             d.trackRows = std::vector<TrackRow>{{QUuid::createUuid(),
                                                  QStringLiteral("Shot"),
                                                  {0.1, 0.2, 0.3, 1},
                                                  {1, 1, 1, 1},
                                                  2,
                                                  now,
                                                  now}};
         }},
        {"empty track rows", [](TagExportData& d) { d.trackRows = std::vector<TrackRow>{}; }},
        {"enough tags for several pieces of streamed text",
         [](TagExportData& d) {
             // The times alternate between whole and half numbers, 0, 0.5, 1 and so on up to
             // 2999.5, so both spellings of a number occur all through the long text.
             for (int i = 0; i < 6000; ++i) {
                 d.tags.push_back(plainTag(i * 0.5));
             }
         }},
    };
    return cases;
}

} // namespace

TEST(TagExportData, EncodesTheSameBytesAsQtInEveryForm) {
    for (const EncodingCase& testCase : encodingCases()) {
        // Fresh data for each case, because the builders append; reusing it would mix the cases
        // and make the name in a failure message misleading.
        TagExportData data;
        testCase.build(data);
        for (const JsonDateForm form : {JsonDateForm::iso8601, JsonDateForm::secondsSinceReferenceDate}) {
            for (const JsonLayout layout : {JsonLayout::pretty, JsonLayout::compact}) {
                const QByteArray expected = qtEncoding(data, form, layout);
                EXPECT_EQ(data.encode(form, layout), expected)
                    << testCase.name << ", form " << int(form) << ", layout " << int(layout);
                // The second overload hands out the text in pieces. Their number and their borders
                // are not checked, just that they join up to the same bytes in order. The append
                // copies a piece, so nothing relies on its view after the callback returns.
                QByteArray streamed;
                data.encode(form, layout, [&streamed](std::string_view piece) {
                    streamed.append(piece.data(), qsizetype(piece.size()));
                });
                EXPECT_EQ(streamed, expected)
                    << "streamed: " << testCase.name << ", form " << int(form) << ", layout " << int(layout);
            }
        }
    }
}

TEST(TagExportData, DirectlyWrittenTagsReadBack) {
    // One object collects the four named cases, so tags of different shapes and videos stand side
    // by side in one text. The byte comparison above shows that the writers agree; this test shows
    // that what they write can be read.
    TagExportData data;
    for (const char* name : {"span with source button and labels", "strings needing escapes or UTF-8",
                             "several videos", "categories and track rows"}) {
        for (const EncodingCase& testCase : encodingCases()) {
            // A name that matches no case adds nothing, so the names listed above must be spelled
            // exactly as in encodingCases.
            if (std::string_view(testCase.name) == name) {
                testCase.build(data);
            }
        }
    }
    // An empty URL is written but never read; the package keeps whole seconds.
    std::erase_if(data.tags, [](const VideoTag& tag) { return tag.videoURL.isEmpty(); });
    // Runs after the erase and brings creation, modification and label dates to one whole second.
    // Otherwise plainTag's 123 ms would be lost in the ISO form and the comparison below would
    // fail for that reason alone.
    for (VideoTag& tag : data.tags) {
        tag.createdAt = tag.modifiedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        for (AssignedTagLabel& label : tag.appliedLabels) {
            label.assignedAt = tag.createdAt;
        }
    }
    for (const JsonDateForm form : {JsonDateForm::iso8601, JsonDateForm::secondsSinceReferenceDate}) {
        for (const JsonLayout layout : {JsonLayout::pretty, JsonLayout::compact}) {
            // The ten remaining tags are compared as whole records. The null title and notes of
            // the strings case come back as empty strings, which QString's == treats as equal.
            EXPECT_EQ(TagExportData::decode(data.encode(form, layout), form), data);
        }
    }
}

TEST(TagExportData, ATimeThatIsNotFiniteIsRefusedNamingTheField) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // JSON has no spelling for NaN or infinity, so the write must stop. In the third case both
    // numbers are bad and the timestamp has to be named, which fixes the order in which a tag's
    // fields are checked.
    const struct {
        double timestamp;
        std::optional<double> duration;
        const char* field;
    } cases[] = {{nan, std::nullopt, "timestamp"}, {1, infinity, "duration"}, {infinity, nan, "timestamp"}};
    for (const auto& testCase : cases) {
        TagExportData data;
        // A good tag goes first, so the refusal comes in the middle of the list and must still end
        // in an exception, not in a shortened text.
        data.tags.push_back(plainTag(1));
        VideoTag tag = plainTag(testCase.timestamp);
        tag.duration = testCase.duration;
        data.tags.push_back(tag);
        try {
            data.encode(JsonDateForm::iso8601, JsonLayout::pretty);
            // Reached when encode did not throw. It records a failure without leaving the test, so
            // the remaining cases still run.
            ADD_FAILURE() << testCase.field;
        } catch (const JsonEncodeError& error) {
            EXPECT_TRUE(error.text().startsWith(QLatin1String(testCase.field))) << error.text().toStdString();
        }
    }
}

// The tags are read without a JSON tree; every text gives the records, or the error, that the tree
// gives: what JSON Qt accepts, the order in which faults are named, keys out of order, repeated or
// escaped, nulls, and the texts our writers make.
TEST(TagExportData, ReadingWithoutATreeAgreesWithTheTree) {
    // The quotation marks are part of the value, so the id can be joined straight into JSON text.
    const QByteArray id = "\"0F3C2B6A-1D4E-4A5B-9C8D-7E6F5A4B3C2D\"";
    const QByteArray other = "\"1E5F2D4C-3B2A-4987-8C6D-5E4F3A2B1C0D\"";
    // The declared return type makes the joined pieces one finished QByteArray, whatever type the
    // + operators yield; the result must not refer to the argument after the call.
    const auto tagWith = [](const QByteArray& fields) -> QByteArray {
        return "{\"categories\":[],\"tags\":[{" + fields + "}]}";
    };
    // A complete tag without its optional fields. Cases add keys after it, and since the last of
    // two equal keys counts, that also replaces a value: a later "timestamp":"12" takes the place
    // of 12.5. The case with a missing title cuts out this exact title text, so the two must be
    // changed together.
    const QByteArray base = "\"id\":" + id + ",\"timestamp\":12.5,\"categoryId\":" + other +
                            ",\"title\":\"Shot\",\"notes\":\"n\",\"videoURL\":\"file:///v/a%20b.mp4\","
                            "\"createdAt\":\"2026-12-16T09:30:05Z\",\"modifiedAt\":\"2026-12-16T09:30:05Z\"";
    const QByteArray label = "{\"id\":" + id + ",\"labelButtonId\":" + other +
                             ",\"labelNameSnapshot\":\"Left\",\"assignedAt\":\"2026-01-02T03:04:05Z\"}";
    TagExportData written;
    written.categories.push_back({QUuid::createUuid(), QStringLiteral("Shot"), {0.1, 0.2, 0.3, 1}, true});
    written.tags.push_back(plainTag(3));
    // The first tag has its optional fields filled and the second leaves them out, so both shapes
    // pass through the reader in one list.
    written.tags.back().duration = 2.5;
    written.tags.back().sourceButtonId = QUuid::createUuid();
    written.tags.back().appliedLabels.push_back({QUuid::createUuid(), QUuid::createUuid(),
                                                 QStringLiteral("Ünder \"pressure\""),
                                                 QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC)});
    written.tags.push_back(plainTag(1));
    written.trackRows = std::vector<TrackRow>{{QUuid::createUuid(),
                                               QStringLiteral("Shot"),
                                               {},
                                               {},
                                               2,
                                               written.tags[0].createdAt,
                                               written.tags[0].createdAt}};

    // The entries carry no expected result; the tree reader supplies it below. Good and bad texts
    // can therefore stand in one list, and a new case needs just a name and a text. The 1100
    // nested lists of the last entry go past the depth of 1024 at which Qt's parser gives up.
    const std::vector<std::pair<const char*, QByteArray>> texts = {
        {"written, package form", written.encode(JsonDateForm::iso8601, JsonLayout::pretty)},
        {"written, track file form",
         written.encode(JsonDateForm::secondsSinceReferenceDate, JsonLayout::compact)},
        {"a plain tag", tagWith(base)},
        {"keys in another order, unknown keys and nulls",
         "{\"x\":[1,{\"y\":null}],\"tags\":[{\"extra\":true," + base +
             ",\"duration\":null,\"sourceButtonId\":null}],"
             "\"trackRows\":null,\"categories\":[]}"},
        {"a repeated key: the last counts", tagWith(base + ",\"title\":\"Pass\",\"timestamp\":7")},
        {"an escaped key", tagWith(base + ",\"t\\u0069tle\":\"Esc\\u00e9\\n\\/\\x\"")},
        {"labels", tagWith(base + ",\"appliedLabels\":[" + label + "," + label + "]")},
        {"a byte-order mark, numbers as Qt reads them",
         "\xef\xbb\xbf" + tagWith(base + ",\"duration\":1.,\"x\":.5")},
        {"a date with a fraction and an offset",
         tagWith(base + ",\"createdAt\":\"2026-12-16T10:30:05.250+01:00\"")},
        {"a date past the month's end", tagWith(base + ",\"createdAt\":\"2026-02-30T00:00:00Z\"")},
        {"a missing title", tagWith(QByteArray(base).replace("\"title\":\"Shot\",", ""))},
        {"a number as text", tagWith(base + ",\"timestamp\":\"12\"")},
        {"a broken id and a broken date: the id is named",
         tagWith(base + ",\"id\":\"x\",\"modifiedAt\":\"now\"")},
        {"a bad URL", tagWith(base + ",\"videoURL\":\"\"")},
        {"labels that are not a list", tagWith(base + ",\"appliedLabels\":{}")},
        {"a label that is not an object", tagWith(base + ",\"appliedLabels\":[" + label + ",3]")},
        {"a label without its name",
         tagWith(base + ",\"appliedLabels\":[" +
                 QByteArray(label).replace("\"labelNameSnapshot\":\"Left\",", "") + "]")},
        {"a tag that is not an object", "{\"categories\":[],\"tags\":[[]]}"},
        {"no tags", "{\"categories\":[]}"},
        {"tags that are not a list", "{\"categories\":[],\"tags\":{}}"},
        {"a bad category", "{\"categories\":[{\"id\":" + id + "}],\"tags\":[]}"},
        {"a bad row", "{\"categories\":[],\"tags\":[],\"trackRows\":[{\"label\":\"x\"}]}"},
        {"a list, not an object", "[]"},
        {"a number beyond a double", tagWith(base + ",\"x\":1e400")},
        {"a number below a double", tagWith(base + ",\"x\":-1e-400")},
        {"a leading zero", tagWith(base + ",\"x\":01")},
        {"a comma too many", tagWith(base + ",")},
        {"bytes that are not UTF-8", tagWith(base + ",\"x\":\"\xc0\xaf\"")},
        {"text after the end", tagWith(base) + "x"},
        {"nothing", ""},
        {"too deep",
         "{\"x\":" + QByteArray(1100, '[') + QByteArray(1100, ']') + ",\"categories\":[],\"tags\":[]}"},
    };
    for (const auto& [name, text] : texts) {
        SCOPED_TRACE(name);
        for (const JsonDateForm form : {JsonDateForm::iso8601, JsonDateForm::secondsSinceReferenceDate}) {
            // After the reference read exactly one of the two is set. The failure messages below
            // rely on this: when there are no expected records, there is an error whose text can
            // be printed.
            std::optional<TagExportData> expected;
            std::optional<JsonDecodeError> expectedError;
            try {
                // The tree path: parse the whole text, then convert. Both date forms are tried on
                // each text, so the ISO texts also show which error a date of the wrong kind
                // gives.
                expected = TagExportData::fromJson(JsonCoding::parseObject(text), form);
            } catch (const JsonDecodeError& error) {
                expectedError = error;
            }
            try {
                const TagExportData read = TagExportData::decode(text, form);
                ASSERT_TRUE(expected) << "the tree refused: " << expectedError->text().toStdString();
                EXPECT_EQ(read, *expected);
            } catch (const JsonDecodeError& error) {
                ASSERT_TRUE(expectedError) << "the tree read it; now: " << error.text().toStdString();
                EXPECT_EQ(error.code(), expectedError->code()) << error.text().toStdString();
                // For text that is not valid JSON the kind of error is enough, since two parsers
                // may word it differently. Errors about a record have to match word for word,
                // which also proves that both readers name the same fault first.
                if (error.code() != JsonDecodeError::malformed) {
                    EXPECT_EQ(error.text(), expectedError->text());
                }
            }
        }
    }
}
