/*
 * Checks the plain records behind the tag store without a store: tags, categories, colours and the
 * filter. The first part covers how a tag splits its notes and moves its start, the middle part
 * how records are written to JSON and read back. Reading is strict about missing keys and wrong
 * types and reports where the error lies, but it ignores unknown keys. Colour values out of range
 * are stored unchanged and adjusted only when turned into a QColor.
 */
#include "Tagging/TagCategory.h"
#include "Tagging/TagFilter.h"
#include "Tagging/VideoTag.h"

#include <QJsonDocument>
#include <QSet>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Platform::MediaTime;

namespace {

// Builds a tag with all optional parts filled in: 6000/600 gives a start of 10 s, 1500/600 a
// duration of 2.5 s. The ids are new on each call, so two samples are never equal. The creation
// date carries 250 ms and the file name a blank, which the JSON tests rely on.
VideoTag sampleTag() {
    AssignedTagLabel label{QUuid::createUuid(), QUuid::createUuid(), QStringLiteral("Good"),
                           QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC)};
    VideoTag tag = VideoTag::make(MediaTime(6000, 600), QUuid::createUuid(), QStringLiteral("Pass"),
                                  QStringLiteral("Button: Pass | my note"),
                                  QUrl::fromLocalFile(QStringLiteral("/videos/My Game.mp4")),
                                  MediaTime(1500, 600), QUuid::createUuid(), {label},
                                  QDateTime::fromMSecsSinceEpoch(1'700'000'000'250, Qt::UTC));
    return tag;
}

// Malformed text does not fail here: Qt returns a null document and so an empty object.
QJsonObject parse(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

// One row holds the full notes, the user's part expected from them, a replacement for that part
// and the full notes expected afterwards.
struct NotesCase {
    const char* notes;
    const char* userNotes;
    const char* replacement;
    const char* replaced;
};

void PrintTo(const NotesCase& c, std::ostream* os) {
    *os << '"' << c.notes << "\" with \"" << c.replacement << '"';
}

// The notes are segments joined by " | ". Those that begin with a known prefix, such as "Button:
// ", count as metadata, and the rest is the user's.
class VideoTagNotes : public ::testing::TestWithParam<NotesCase> {};

TEST_P(VideoTagNotes, SplitsMetadataFromTheUsersPart) {
    VideoTag tag;
    tag.notes = QString::fromUtf8(GetParam().notes);
    EXPECT_EQ(tag.userNotes(), QString::fromUtf8(GetParam().userNotes));
    EXPECT_EQ(tag.notesReplacingUserNotes(QString::fromUtf8(GetParam().replacement)),
              QString::fromUtf8(GetParam().replaced));
}

// The replacement is trimmed before it is appended, so "  hello " becomes "hello". A blank one
// leaves the metadata without a trailing separator.
INSTANTIATE_TEST_SUITE_P(
    Cases, VideoTagNotes,
    ::testing::Values(NotesCase{"", "", "  hello ", "hello"},
                      NotesCase{"Button: Pass | Lead: 2s, Lag: 3s | great pass", "great pass", "new note",
                                "Button: Pass | Lead: 2s, Lag: 3s | new note"},
                      NotesCase{"Button: Pass | Lead: 2s, Lag: 3s | great pass", "great pass", "   \n",
                                "Button: Pass | Lead: 2s, Lag: 3s"},
                      // Metadata moves in front of the user's part.
                      NotesCase{"my note | Color: red", "my note", "x", "Color: red | x"},
                      // A user segment that looks like metadata is treated as metadata.
                      NotesCase{"Lead: mine", "", "y", "Lead: mine | y"},
                      NotesCase{"a | b", "a | b", "a | b", "a | b"},
                      // Prefixes are case-sensitive and need their blank.
                      NotesCase{"button: x | Timestamp:1", "button: x | Timestamp:1", "", ""}));

// One row for updateStartTime(), in seconds. An empty duration stands for a tag that marks a
// moment.
struct StartCase {
    double timestamp;
    std::optional<double> duration;
    double newStart;
    double expectedTimestamp;
    std::optional<double> expectedDuration;
};

void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.timestamp << " to " << c.newStart;
}

class VideoTagStartTime : public ::testing::TestWithParam<StartCase> {};

TEST_P(VideoTagStartTime, KeepsTheEndAndTheMinimumSpan) {
    VideoTag tag;
    tag.timestamp = GetParam().timestamp;
    tag.duration = GetParam().duration;
    // A date far in the past, so that the check at the end holds for whatever the current time is.
    tag.modifiedAt = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    tag.updateStartTime(MediaTime::fromSeconds(GetParam().newStart, 10000));
    EXPECT_DOUBLE_EQ(tag.timestamp, GetParam().expectedTimestamp);
    // Guards the dereference of both optionals below.
    ASSERT_EQ(tag.duration.has_value(), GetParam().expectedDuration.has_value());
    if (tag.duration) {
        EXPECT_NEAR(*tag.duration, *GetParam().expectedDuration, 1e-9);
    }
    EXPECT_GT(tag.modifiedAt, QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
}

// The end at 15 s stays put while at least 0.1 s remains: a start of 12 s leaves 3 s, a start of 4
// s gives 11 s. From 14.95 s only 0.05 s would be left, so the span is raised to 0.1 s and the end
// moves to 15.05 s. Unlike the store's trimTagStart(), this call does not refuse such a start. A
// moment stays a moment.
INSTANTIATE_TEST_SUITE_P(Cases, VideoTagStartTime,
                         ::testing::Values(StartCase{10, 5.0, 12, 12, 3.0},
                                           StartCase{10, 5.0, 14.95, 14.95, 0.1},
                                           StartCase{10, 5.0, 20, 20, 0.1}, StartCase{10, 5.0, 4, 4, 11.0},
                                           StartCase{10, std::nullopt, 3, 3, std::nullopt}));

TEST(VideoTag, MakeGivesAFreshIdAndOneDate) {
    const VideoTag a = sampleTag();
    const VideoTag b = sampleTag();
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.createdAt, a.modifiedAt);
    EXPECT_DOUBLE_EQ(a.timestamp, 10.0);
    EXPECT_DOUBLE_EQ(*a.duration, 2.5);
}

TEST(VideoTag, UpdateWithNothingChangesOnlyTheModificationDate) {
    VideoTag tag = sampleTag();
    const VideoTag before = tag;
    tag.update();
    // The sample's date is fixed in the past, so the new modification date is sure to differ and
    // breaks equality by itself.
    EXPECT_NE(tag, before);
    tag.modifiedAt = before.modifiedAt;
    EXPECT_EQ(tag, before);

    // Changes the notes and the time and leaves the title alone. The duration also stays at 2.5 s,
    // so the whole span moves from 10 s to 1200/600 = 2 s, whereas updateStartTime() would keep
    // the end in place.
    tag.update(std::nullopt, QStringLiteral("n"), std::nullopt, MediaTime(1200, 600));
    EXPECT_EQ(tag.notes, "n");
    EXPECT_DOUBLE_EQ(tag.timestamp, 2.0);
    EXPECT_EQ(tag.title, before.title);
    EXPECT_EQ(tag.duration, before.duration);
}

TEST(VideoTag, EqualityAndHashCoverEveryField) {
    const VideoTag tag = sampleTag();
    VideoTag touched = tag;
    touched.modifiedAt = tag.modifiedAt.addSecs(1);
    EXPECT_NE(tag, touched);
    // The repeated tag collapses into one entry, while the copy whose modification date is one
    // second later counts as another. QSet needs equal tags to have equal hashes for this.
    QSet<VideoTag> set{tag, tag, touched};
    EXPECT_EQ(set.size(), 2);
}

TEST(VideoTagJson, RoundTripsInBothDateForms) {
    const VideoTag tag = sampleTag();
    const VideoTag compact = VideoTag::fromJson(tag.toJson(JsonDateForm::secondsSinceReferenceDate),
                                                JsonDateForm::secondsSinceReferenceDate);
    // Full equality shows that this form keeps the 250 ms of the sample's dates.
    EXPECT_EQ(compact, tag);

    // ISO-8601 keeps whole seconds only.
    const QJsonObject iso = tag.toJson(JsonDateForm::iso8601);
    EXPECT_EQ(iso.value("createdAt").toString(), "2023-11-14T22:13:20Z");
    const VideoTag back = VideoTag::fromJson(iso, JsonDateForm::iso8601);
    // The fraction is gone: the date was written as 22:13:20Z and comes back as the whole second.
    EXPECT_EQ(back.createdAt, QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));
    EXPECT_EQ(back.videoURL, tag.videoURL);
    // The blank in the file name is percent-encoded in the text and decoded again on reading.
    EXPECT_EQ(iso.value("videoURL").toString(), "file:///videos/My%20Game.mp4");
    // Ids are written in upper case, although QUuid itself prints lower case.
    EXPECT_EQ(iso.value("id").toString(), iso.value("id").toString().toUpper());
}

TEST(VideoTagJson, OptionalKeysMayBeAbsentOrNull) {
    // The duration is null, sourceButtonId and appliedLabels are absent, and "future" is a key the
    // reader does not know. The two ids differ in case, and both forms are accepted.
    const QJsonObject minimal =
        parse(R"({"id":"0b6c1b2e-8f0a-4f4e-9d57-2d3c4b5a6978","timestamp":3.5,"duration":null,
                  "categoryId":"1B6C1B2E-8F0A-4F4E-9D57-2D3C4B5A6978","title":"T","notes":"",
                  "videoURL":"file:///a.mp4","createdAt":0,"modifiedAt":1,"future":"ignored"})");
    const VideoTag tag = VideoTag::fromJson(minimal, JsonDateForm::secondsSinceReferenceDate);
    EXPECT_FALSE(tag.duration);
    EXPECT_FALSE(tag.sourceButtonId);
    EXPECT_TRUE(tag.appliedLabels.empty());
    EXPECT_EQ(tag.id.toString(QUuid::WithoutBraces), "0b6c1b2e-8f0a-4f4e-9d57-2d3c4b5a6978");

    const QJsonObject written = tag.toJson(JsonDateForm::secondsSinceReferenceDate);
    // Labels are written even when there are none, as an empty array, while empty optionals are
    // left out altogether. The unknown key is not carried through a read and write.
    EXPECT_TRUE(written.value("appliedLabels").isArray());
    EXPECT_TRUE(written.value("appliedLabels").toArray().isEmpty());
    EXPECT_FALSE(written.contains("duration"));
    EXPECT_FALSE(written.contains("sourceButtonId"));
    EXPECT_FALSE(written.contains("future"));
}

// One way to spoil a valid tag object: the value replaces the one under key.
struct BadRecord {
    const char* what;
    const char* key;
    QJsonValue value; // undefined removes the key
};

void PrintTo(const BadRecord& c, std::ostream* os) {
    *os << c.what;
}

// Each row breaks a single key of an otherwise valid object, so the error can come from nowhere
// else.
class VideoTagJsonErrors : public ::testing::TestWithParam<BadRecord> {};

TEST_P(VideoTagJsonErrors, FailWithAClearError) {
    QJsonObject object = sampleTag().toJson(JsonDateForm::secondsSinceReferenceDate);
    if (GetParam().value.isUndefined()) {
        object.remove(QString::fromUtf8(GetParam().key));
    } else {
        object.insert(QString::fromUtf8(GetParam().key), GetParam().value);
    }
    try {
        // The last argument is the position of the record in its document. The error text must
        // start with it and also name the key, so that a bad record can be found in a long file.
        VideoTag::fromJson(object, JsonDateForm::secondsSinceReferenceDate, QStringLiteral("tags[0]"));
        // Reached only if nothing was thrown. An exception of another type passes the handler
        // below and is reported by GoogleTest as a failure.
        FAIL() << GetParam().what << " was accepted";
    } catch (const JsonDecodeError& error) {
        EXPECT_TRUE(error.text().contains(QString::fromUtf8(GetParam().key))) << error.text().toStdString();
        EXPECT_TRUE(error.text().startsWith("tags[0]")) << error.text().toStdString();
    }
}

// Infinity is possible here because a QJsonValue can hold it in memory, though JSON text cannot
// express it. The braced id matters because QUuid's own parser accepts braces, so the reader has
// to refuse them separately. The error for a bad label still names the outer key appliedLabels.
// The far-off date is a finite number but lies beyond what a QDateTime can hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, VideoTagJsonErrors,
    ::testing::Values(BadRecord{"missing id", "id", QJsonValue::Undefined},
                      BadRecord{"missing timestamp", "timestamp", QJsonValue::Undefined},
                      BadRecord{"missing title", "title", QJsonValue::Undefined},
                      BadRecord{"missing notes", "notes", QJsonValue::Undefined},
                      BadRecord{"missing createdAt", "createdAt", QJsonValue::Undefined},
                      BadRecord{"text timestamp", "timestamp", QStringLiteral("12")},
                      BadRecord{"infinite duration", "duration", std::numeric_limits<double>::infinity()},
                      BadRecord{"braced UUID", "id",
                                QStringLiteral("{0b6c1b2e-8f0a-4f4e-9d57-2d3c4b5a6978}")},
                      BadRecord{"short UUID", "categoryId", QStringLiteral("0b6c1b2e-8f0a-4f4e-9d57")},
                      BadRecord{"empty URL", "videoURL", QStringLiteral("")},
                      BadRecord{"malformed URL", "videoURL", QStringLiteral("http://[::1")},
                      BadRecord{"labels not an array", "appliedLabels", QStringLiteral("x")},
                      BadRecord{"bad label", "appliedLabels", QJsonArray{QJsonObject{{"id", "x"}}}},
                      BadRecord{"far-off date", "modifiedAt", 1e300}));

// JSON has no notation for NaN, so writing throws instead of producing a value that could not be
// read back.
TEST(VideoTagJson, WritingANonFiniteTimeFails) {
    VideoTag tag = sampleTag();
    tag.duration = std::nan("");
    EXPECT_THROW(tag.toJson(JsonDateForm::iso8601), JsonEncodeError);
}

TEST(VideoTagJson, IsoDatesNeedAZone) {
    QJsonObject object = sampleTag().toJson(JsonDateForm::iso8601);
    // The offset is taken into account: 03:04:05 at +02:00 is 01:04:05 in UTC.
    object.insert("createdAt", "2024-01-02T03:04:05+02:00");
    EXPECT_EQ(VideoTag::fromJson(object, JsonDateForm::iso8601).createdAt,
              QDateTime(QDate(2024, 1, 2), QTime(1, 4, 5), Qt::UTC));
    // Without a zone the text does not name one instant, so it is refused and not taken as local
    // time.
    object.insert("createdAt", "2024-01-02T03:04:05");
    EXPECT_THROW(VideoTag::fromJson(object, JsonDateForm::iso8601), JsonDecodeError);
    // A number belongs to the other date form and is not accepted in this one.
    object.insert("createdAt", 12.0);
    EXPECT_THROW(VideoTag::fromJson(object, JsonDateForm::iso8601), JsonDecodeError);
}

// The red of 1.2 and the green of -0.1 must survive the trip unclamped.
TEST(TagCategoryJson, RequiresEveryKeyAndKeepsOutOfRangeColours) {
    const TagCategory category{QUuid::createUuid(), QStringLiteral("Shots"), {1.2, -0.1, 0.5, 1}, false};
    const QJsonObject json = category.toJson();
    EXPECT_EQ(TagCategory::fromJson(json), category);
    EXPECT_DOUBLE_EQ(json.value("color").toObject().value("red").toDouble(), 1.2);
    for (const char* key : {"id", "name", "color", "isEnabled"}) {
        // Starts from a fresh copy for each key, so that just one is missing at a time.
        QJsonObject broken = json;
        broken.remove(QString::fromLatin1(key));
        EXPECT_THROW(TagCategory::fromJson(broken), JsonDecodeError) << key;
    }
    QJsonObject noAlpha = json;
    // toObject() returns a copy, so the changed colour has to be inserted again to take effect.
    QJsonObject color = json.value("color").toObject();
    color.remove("alpha");
    noAlpha.insert("color", color);
    EXPECT_THROW(TagCategory::fromJson(noAlpha), JsonDecodeError);
    EXPECT_TRUE(TagCategory::defaultCategories().empty());
}

TEST(CodableColor, ConvertsQtColours) {
    EXPECT_FALSE(CodableColor::fromOptionalColor(std::nullopt));
    // A default QColor is invalid and yields no colour, just like a missing one.
    EXPECT_FALSE(CodableColor::fromOptionalColor(QColor()));
    // A hue of 0.5 is cyan, so after the conversion from HSV red must be 0 and green 1. The
    // tolerance allows for the 16-bit integer channels of QColor.
    const auto hsv = CodableColor::fromOptionalColor(QColor::fromHsvF(0.5f, 1.0f, 1.0f, 0.5f));
    ASSERT_TRUE(hsv);
    EXPECT_NEAR(hsv->alpha, 0.5, 1e-4);
    EXPECT_NEAR(hsv->red, 0.0, 1e-4);
    EXPECT_NEAR(hsv->green, 1.0, 1e-4);

    // Components outside 0 to 1 have to survive into the QColor, which needs Qt's extended RGB
    // form.
    const QColor extended = CodableColor{1.2, -0.1, 0.5, 1}.toColor();
    EXPECT_NEAR(extended.redF(), 1.2, 1e-3); // extended colours hold half floats
    EXPECT_NEAR(extended.greenF(), -0.1, 1e-3);
}

// Only the alpha is limited to 0 to 1 for drawing: 1.5 is drawn as 1 and -0.25 as 0. The stored
// record and its JSON keep the original number.
TEST(CodableColor, AnAlphaOutOfRangeIsKeptButDrawnClamped) {
    struct Case {
        double alpha;
        float drawn;
    };
    for (const Case c : {Case{1.5, 1.0f}, Case{-0.25, 0.0f}, Case{0.25, 0.25f}}) {
        const CodableColor stored{0.2, 0.4, 0.6, c.alpha};
        const QColor color = stored.toColor();
        // Checked first because Qt can answer an alpha out of range with an invalid colour, whose
        // components would say nothing.
        ASSERT_TRUE(color.isValid()) << c.alpha;
        EXPECT_NEAR(color.alphaF(), c.drawn, 1e-3) << c.alpha;
        EXPECT_NEAR(color.greenF(), 0.4, 1e-3) << c.alpha;
        EXPECT_EQ(CodableColor::fromJson(stored.toJson()).alpha, c.alpha); // the stored value stays
    }
}

TEST(TagFilter, StartsEmpty) {
    const TagFilter filter;
    EXPECT_TRUE(filter.categories.isEmpty());
    EXPECT_FALSE(filter.timeRange);
    EXPECT_TRUE(filter.searchText.isEmpty());
    EXPECT_FALSE(filter.showDisabledCategories);
    TagFilter other;
    other.timeRange = Platform::MediaTimeRange{MediaTime(0, 600), MediaTime(600, 600)};
    EXPECT_FALSE(filter == other);
    // The two empty filters collapse into one entry and the one with a time range stays apart, so
    // the range takes part in equality, and equal filters have equal hashes.
    EXPECT_EQ(QSet<TagFilter>({filter, TagFilter(), other}).size(), 2);
}
