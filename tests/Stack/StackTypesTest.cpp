#include "Stack/StackTypes.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

const QDateTime kReferenceDate = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);

StackItem clipItem(double start = 1, double end = 4) {
    return StackItem::make(StackItemContent::clip(
        {QUuid::createUuid(), QUrl::fromLocalFile("/videos/game one.mov"), start, end, start, end}));
}

StackItem stopFrameItem() {
    return StackItem::make(
        StackItemContent::stopFrame({QUrl::fromLocalFile("/videos/game.mov"), 12.5, 3, "frame.png"}));
}

QJsonObject parse(const QByteArray& json) {
    return QJsonDocument::fromJson(json).object();
}

// A stack text with every optional key left out.
QByteArray minimalStackText(const QString& rows) {
    return QStringLiteral(R"({"rows":%1,"videoURL":"file:///v.mov","createdAt":0,"modifiedAt":60})")
        .arg(rows)
        .toUtf8();
}

QString itemText(const QString& id, const QString& content) {
    return QStringLiteral(R"({"id":"%1","content":%2,"createdAt":1,"modifiedAt":2})").arg(id, content);
}

QString rowText(const QString& id, const QString& items) {
    return QStringLiteral(R"({"id":"%1","name":"Pass","items":[%2],"createdAt":1,"modifiedAt":2})")
        .arg(id, items);
}

const QString kClip =
    R"({"type":"clip","sourceTagId":"11111111-1111-1111-1111-111111111111",)"
    R"("videoURL":"file:///v.mov","trimStart":1,"trimEnd":2,"originalTagStart":1,"originalTagEnd":2})";
const QString kIdA = "AAAAAAAA-0000-0000-0000-000000000001";
const QString kIdB = "AAAAAAAA-0000-0000-0000-000000000002";
const QString kIdC = "AAAAAAAA-0000-0000-0000-000000000003";

} // namespace

TEST(StackTypesTest, EmptinessCountsItemsNotRows) {
    Stack stack = Stack::make();
    EXPECT_EQ(stack.videoURL, QUrl::fromLocalFile("/"));
    EXPECT_TRUE(stack.isEmpty());
    stack.rows = {StackRow::make("A"), StackRow::make("B"), StackRow::make("C")};
    EXPECT_TRUE(stack.isEmpty());
    stack.rows[2].items.push_back(stopFrameItem());
    EXPECT_FALSE(stack.isEmpty());
}

TEST(StackTypesTest, NewItemsAndRowsStartBlank) {
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const StackItem item = clipItem();
    EXPECT_FALSE(item.id.isNull());
    EXPECT_TRUE(item.annotations.empty());
    EXPECT_TRUE(item.appliedLabels.empty());
    EXPECT_FALSE(item.note);
    EXPECT_FALSE(item.labelsDetached);
    EXPECT_FALSE(item.autoTitle);
    EXPECT_LE(before.msecsTo(item.createdAt), 1000);
    EXPECT_NE(clipItem().id, item.id);

    const StackRow row = StackRow::make("Pass");
    EXPECT_TRUE(row.items.empty());
    EXPECT_FALSE(row.sourceCategoryId);
    EXPECT_FALSE(row.frozenTextColor);
}

TEST(StackTypesTest, EqualityComparesEveryField) {
    Stack a = Stack::make(QUrl::fromLocalFile("/v.mov"));
    Stack b = a;
    EXPECT_EQ(a, b);
    b.showsClipNotes = true;
    EXPECT_NE(a, b);
    b = a;
    b.embeddedFrames = std::map<QString, QByteArray>{};
    EXPECT_NE(a, b) << "present but empty differs from absent";

    StackItem item = clipItem();
    StackItem noted = item;
    noted.note = "x";
    EXPECT_NE(item, noted);
    AssignedTagLabel first{QUuid::createUuid(), QUuid::createUuid(), "one", kReferenceDate};
    AssignedTagLabel second{QUuid::createUuid(), QUuid::createUuid(), "two", kReferenceDate};
    StackItem labelled = item;
    labelled.appliedLabels = {first, second};
    StackItem reversed = item;
    reversed.appliedLabels = {second, first};
    EXPECT_NE(labelled, reversed);

    const QUrl url = QUrl::fromLocalFile("/v.mov");
    EXPECT_NE(StackItemContent::clip({QUuid(), url, 0, 1, 0, 1}),
              StackItemContent::stopFrame({url, 0, 1, ""}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(StackItemContent::clip({QUuid(), url, nan, 1, 0, 1}),
              StackItemContent::clip({QUuid(), url, nan, 1, 0, 1}));
}

TEST(StackTypesTest, RoundTripGivesAnEqualStack) {
    Stack stack = Stack::make(QUrl::fromLocalFile("/videos/game one.mov"));
    StackRow row = StackRow::make("Pass", QUuid::createUuid(), CodableColor{1, 0.5, 0.25, 1});
    StackItem clip = clipItem();
    clip.note = "watch the left back";
    clip.labelsDetached = true;
    clip.appliedLabels = {{QUuid::createUuid(), QUuid::createUuid(), "Good", kReferenceDate.addSecs(90)}};
    StackItem frame = stopFrameItem();
    SerializableAnnotation drawing;
    drawing.kind = SerializableAnnotation::Kind::image;
    drawing.imageFilename = "pasted.png";
    frame.annotations = {drawing};
    frame.autoTitle = true;
    row.items = {clip, frame};
    stack.rows = {row, StackRow::make("Empty")};
    stack.embeddedFrames = std::map<QString, QByteArray>{{"frame.png", QByteArray("\x89PNG\0\1", 6)}};
    stack.showsClipNotes = true;

    EXPECT_EQ(Stack::decode(stack.encode()), stack);
}

TEST(StackTypesTest, WritesTheCompactFormWithNumberDates) {
    Stack stack;
    stack.videoURL = QUrl::fromLocalFile("/v.mov");
    stack.createdAt = kReferenceDate;
    stack.modifiedAt = kReferenceDate.addSecs(60);
    StackRow row = StackRow::make("Pass");
    row.items = {clipItem()};
    stack.rows = {row, StackRow::make("Empty")};

    const QByteArray json = stack.encode();
    EXPECT_FALSE(json.contains('\n'));
    const QJsonObject object = parse(json);
    EXPECT_EQ(object["createdAt"].toDouble(), 0);
    EXPECT_EQ(object["modifiedAt"].toDouble(), 60);
    EXPECT_EQ(object["showsClipNotes"], QJsonValue(false));
    EXPECT_FALSE(object.contains("embeddedFrames"));
    const QJsonObject rowObject = object["rows"][0].toObject();
    EXPECT_FALSE(rowObject.contains("sourceCategoryId"));
    EXPECT_TRUE(object["rows"][1]["items"].isArray());
    const QJsonObject item = rowObject["items"][0].toObject();
    EXPECT_EQ(item["annotations"], QJsonArray());
    EXPECT_EQ(item["appliedLabels"], QJsonArray());
    EXPECT_EQ(item["labelsDetached"], QJsonValue(false));
    EXPECT_FALSE(item.contains("note"));
    EXPECT_EQ(item["content"]["type"], "clip");
    EXPECT_EQ(item["id"].toString(), item["id"].toString().toUpper());
    EXPECT_EQ(item["content"]["videoURL"], "file:///videos/game%20one.mov");
}

TEST(StackTypesTest, ReadingFillsDefaultsForOptionalKeys) {
    const Stack stack = Stack::decode(minimalStackText("[" + rowText(kIdA, itemText(kIdB, kClip)) + "]"));
    EXPECT_FALSE(stack.showsClipNotes);
    EXPECT_FALSE(stack.embeddedFrames);
    EXPECT_EQ(stack.modifiedAt, kReferenceDate.addSecs(60));
    const StackItem& item = stack.rows.at(0).items.at(0);
    EXPECT_TRUE(item.annotations.empty());
    EXPECT_TRUE(item.appliedLabels.empty());
    EXPECT_FALSE(item.labelsDetached);
    EXPECT_FALSE(item.autoTitle);
    EXPECT_FALSE(item.note);
    EXPECT_FALSE(stack.rows[0].sourceCategoryId);

    const QString nulls =
        QStringLiteral(R"({"id":"%1","content":%2,"createdAt":1,"modifiedAt":2,"note":null})")
            .arg(kIdB, kClip);
    const Stack withNulls = Stack::decode(
        QStringLiteral(R"({"rows":[{"id":"%1","name":"n","items":[%2],"createdAt":1,"modifiedAt":2,)"
                       R"("sourceCategoryId":null,"frozenTextColor":null}],"videoURL":"file:///v.mov",)"
                       R"("createdAt":0,"modifiedAt":0,"embeddedFrames":null})")
            .arg(kIdA, nulls)
            .toUtf8());
    EXPECT_FALSE(withNulls.rows[0].items[0].note);
    EXPECT_FALSE(withNulls.rows[0].frozenTextColor);
    EXPECT_FALSE(withNulls.embeddedFrames);
}

TEST(StackTypesTest, BadInputFailsTheWholeRead) {
    const QString stopFrame =
        R"({"type":"stopFrame","videoURL":"file:///v.mov","captureTime":1,"displayDuration":2,"imageFilename":"f.png"})";
    const QByteArray cases[] = {
        minimalStackText("[" + rowText(kIdA, R"({"content":)" + kClip + R"(,"createdAt":1,"modifiedAt":2})") +
                         "]"),
        minimalStackText(
            "[" + rowText(kIdA, itemText(kIdB, QString(kClip).replace(",\"originalTagEnd\":2", ""))) + "]"),
        minimalStackText("[" + rowText(kIdA, itemText(kIdB, R"({"type":"title"})")) + "]"),
        minimalStackText("[" + rowText("not-a-uuid", "") + "]"),
        minimalStackText(
            "[" + rowText(kIdA, itemText(kIdB, QString(stopFrame).replace("file:///v.mov", ""))) + "]"),
        R"({"rows":[],"videoURL":"file:///v.mov","createdAt":"2001-01-01T00:00:00Z","modifiedAt":0})",
        R"({"rows":[],"videoURL":"file:///v.mov","createdAt":0,"modifiedAt":0,"embeddedFrames":{"a":"%%%"}})",
        R"({"rows":[],"createdAt":0,"modifiedAt":0})",
        R"({"rows":{},"videoURL":"file:///v.mov","createdAt":0,"modifiedAt":0})",
        R"([1,2,3])",
        "not json",
    };
    for (const QByteArray& text : cases) {
        EXPECT_THROW(Stack::decode(text), JsonDecodeError) << text.toStdString();
    }
}

TEST(StackTypesTest, ExtraKeysOfTheOtherContentCaseAreDropped) {
    const QString stopFrame = R"({"type":"stopFrame","videoURL":"file:///v.mov","captureTime":1,)"
                              R"("displayDuration":2,"imageFilename":"f.png","trimStart":5})";
    const Stack stack = Stack::decode(minimalStackText("[" + rowText(kIdA, itemText(kIdB, stopFrame)) + "]"));
    ASSERT_TRUE(stack.rows[0].items[0].content.isStopFrame());
    EXPECT_FALSE(stack.encode().contains("trimStart"));
}

TEST(StackTypesTest, RepeatedIdsCollapseToTheFirstOccurrence) {
    // Rows A, A(again), B: the second A goes with its items, even those with unique ids.
    const QString rows =
        "[" + rowText(kIdA, itemText(kIdB, kClip)) + "," + rowText(kIdA, itemText(kIdC, kClip)) + "," +
        rowText(kIdC, itemText(kIdB, kClip) + "," + itemText(kIdC, kClip) + "," + itemText(kIdC, kClip)) +
        "]";
    const Stack stack = Stack::decode(minimalStackText(rows));
    ASSERT_EQ(stack.rows.size(), 2u);
    EXPECT_EQ(stack.rows[0].items.size(), 1u);
    // Item B repeats the first row's item; item C appears twice in the row: the left copy stays.
    ASSERT_EQ(stack.rows[1].items.size(), 1u);
    EXPECT_EQ(stack.rows[1].items[0].id, QUuid::fromString(kIdC));
}

TEST(StackTypesTest, NonFiniteTimesCannotBeWritten) {
    Stack stack = Stack::make();
    StackRow row = StackRow::make("Pass");
    row.items = {clipItem(0, std::numeric_limits<double>::infinity())};
    stack.rows = {row};
    EXPECT_THROW(stack.encode(), JsonEncodeError);
    EXPECT_THROW(
        Stack::decode(minimalStackText(
            "[" +
            rowText(kIdA, itemText(kIdB, QString(kClip).replace("\"trimEnd\":2", "\"trimEnd\":1e999"))) +
            "]")),
        JsonDecodeError);
}
