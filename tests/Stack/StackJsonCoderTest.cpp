#include "Stack/StackTypes.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Stack::encode and Stack::decode take a quick path; these tests hold it to the general path
// through Qt's JSON classes: the same bytes written, the same records or the same error read.

namespace {

const QDateTime kReference = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);

QByteArray writtenByQt(const Stack& stack) {
    return JsonCoding::serialize(stack.toJson(), JsonLayout::compact);
}

// What the general reader makes of `json`: the stack, or the error's code and text.
struct Outcome {
    std::optional<Stack> stack;
    int code = 0;
    QString text;
};

template <typename Read>
Outcome outcomeOf(Read read) {
    try {
        return {read(), 0, {}};
    } catch (const JsonDecodeError& error) {
        return {std::nullopt, error.code(), error.text()};
    }
}

void expectSameReading(const QByteArray& json) {
    const Outcome quick = outcomeOf([&] { return Stack::decode(json); });
    const Outcome general = outcomeOf([&] { return Stack::fromJson(JsonCoding::parseObject(json)); });
    ASSERT_EQ(quick.stack.has_value(), general.stack.has_value()) << json.toStdString();
    if (quick.stack) {
        EXPECT_EQ(*quick.stack, *general.stack) << json.toStdString();
        EXPECT_EQ(writtenByQt(*quick.stack), writtenByQt(*general.stack)) << json.toStdString();
    } else {
        EXPECT_EQ(quick.code, general.code) << json.toStdString();
        EXPECT_EQ(quick.text, general.text) << json.toStdString();
    }
}

StackItem clip(const QUrl& url, double start, double end) {
    return StackItem::make(
        StackItemContent::clip({QUuid::createUuid(), url, start, end, start - 1, end + 1}));
}

// Every field set somewhere, and the strings, numbers and dates whose spelling is easy to get wrong.
// An empty URL can be written but not read back.
Stack richStack(bool withEmptyURL = true) {
    const QUrl game = QUrl::fromLocalFile("/videos/game one.mov");
    const QUrl other = QUrl::fromLocalFile(QStringLiteral("/vidéos/\"match\" #2?.mp4"));
    Stack stack = Stack::make(game);
    stack.createdAt = kReference.addMSecs(123'456'789'012);
    stack.modifiedAt = QDateTime::fromMSecsSinceEpoch(-5'000'000'000'123LL, Qt::UTC);
    stack.showsClipNotes = true;
    stack.embeddedFrames = std::map<QString, QByteArray>{
        {"b.png", QByteArray("\x89PNG\0\1", 6)}, {QStringLiteral("ä.png"), "x"}, {"A.png", {}}};

    StackRow first =
        StackRow::make("Pass \"left\" \\ back", QUuid::createUuid(), CodableColor{1, 0.5, 0.1, 1});
    const double numbers[] = {0.0,
                              -0.0,
                              5,
                              0.1,
                              1.0 / 3,
                              1e-7,
                              1e15,
                              1e16,
                              9007199254740992.0,
                              9007199254740994.0,
                              -9007199254740992.0,
                              1e300,
                              5e-324,
                              -2.5};
    for (const double number : numbers) {
        first.items.push_back(clip(game, number, -number));
    }
    first.items.push_back(clip(other, 1, 2));
    first.items.push_back(clip(QUrl("https://example.com/a%20b?x=1&y=%C3%A9#t"), 1, 2));
    if (withEmptyURL) {
        first.items.push_back(clip(QUrl(), 0, 1));
    }

    const QString notes[] = {"",
                             "plain note",
                             "quote \" and backslash \\ and slash /",
                             "line\nbreak\ttab\r\x01\x1f",
                             QStringLiteral("accent é, emoji \U0001F600, del \x7f"),
                             QString(QChar(0xD800)),
                             QStringLiteral("</script>")};
    for (const QString& note : notes) {
        StackItem item = clip(game, 1, 2);
        item.note = note;
        item.labelsDetached = true;
        first.items.push_back(item);
    }

    StackItem frame =
        StackItem::make(StackItemContent::stopFrame({game, 12.5, 3, QStringLiteral("frame ü \"1\".png")}));
    SerializableAnnotation drawing;
    drawing.kind = SerializableAnnotation::Kind::label;
    drawing.text = "Run ] here } \"now\"";
    drawing.strokeColor = CodableColor{0, 0, 0, 0.5};
    drawing.lineWidth = 2.25;
    drawing.pathElements = {{CodablePathElement::ElementType::moveTo, {{1, 2}}}};
    frame.annotations = {drawing, SerializableAnnotation{}};
    frame.appliedLabels = {{QUuid::createUuid(), QUuid::createUuid(), "Good", kReference.addSecs(90)},
                           {QUuid(), QUuid::createUuid(), QStringLiteral("Très bien"), QDateTime()}};
    frame.autoTitle = true;
    frame.createdAt = QDateTime();

    StackRow second = StackRow::make(QStringLiteral("Défense"));
    second.items = {frame};
    stack.rows = {first, second, StackRow::make({})};
    return stack;
}

} // namespace

TEST(StackJsonCoderTest, WritesExactlyTheBytesQtWrites) {
    const Stack rich = richStack();
    EXPECT_EQ(rich.encode(), writtenByQt(rich));

    Stack bare = Stack::make();
    EXPECT_EQ(bare.encode(), writtenByQt(bare));
    bare.embeddedFrames = std::map<QString, QByteArray>{};
    bare.rows = {StackRow::make("Empty")};
    EXPECT_EQ(bare.encode(), writtenByQt(bare));
}

TEST(StackJsonCoderTest, RefusesTheSameNonFiniteTimes) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QUrl url = QUrl::fromLocalFile("/v.mov");
    const StackItemContent contents[] = {
        StackItemContent::clip({QUuid(), url, nan, inf, 0, 1}),
        StackItemContent::clip({QUuid(), url, 0, 1, 0, -inf}),
        StackItemContent::stopFrame({url, 1, nan, "f.png"}),
    };
    for (const StackItemContent& content : contents) {
        Stack stack = Stack::make();
        stack.rows = {StackRow::make("Pass")};
        stack.rows[0].items = {StackItem::make(content)};
        QString quick;
        QString general;
        try {
            stack.encode();
        } catch (const JsonEncodeError& error) {
            quick = error.text();
        }
        try {
            writtenByQt(stack);
        } catch (const JsonEncodeError& error) {
            general = error.text();
        }
        EXPECT_FALSE(quick.isEmpty());
        EXPECT_EQ(quick, general);
    }
}

TEST(StackJsonCoderTest, ReadsWhatTheGeneralReaderReads) {
    const Stack rich = richStack(false);
    const QByteArray compact = rich.encode();
    expectSameReading(compact);
    EXPECT_EQ(Stack::decode(compact), Stack::fromJson(rich.toJson()));
    expectSameReading(QJsonDocument(rich.toJson()).toJson(QJsonDocument::Indented));

    const QByteArray item =
        R"({"id":"AAAAAAAA-0000-0000-0000-00000000000b","createdAt":1,"modifiedAt":2,"content":)"
        R"({"type":"clip","sourceTagId":"11111111-1111-1111-1111-111111111111",)"
        R"("videoURL":"file:///v.mov","trimStart":1,"trimEnd":2,"originalTagStart":1,"originalTagEnd":2}})";
    const auto document = [](const QByteArray& row, const QByteArray& stackExtra = {}) -> QByteArray {
        return R"({"rows":[)" + row + R"(],"videoURL":"file:///v.mov","createdAt":0,"modifiedAt":60)" +
               stackExtra + "}";
    };
    const auto rowWith = [](const QByteArray& items, const QByteArray& rowExtra = {}) -> QByteArray {
        return R"({"id":"AAAAAAAA-0000-0000-0000-00000000000a","name":"Pass","items":[)" + items +
               R"(],"createdAt":1,"modifiedAt":2)" + rowExtra + "}";
    };
    const auto itemWith = [&](const QByteArray& extra) -> QByteArray {
        return QByteArray(item).insert(item.size() - 1, extra);
    };
    const QByteArray cases[] = {
        document(rowWith(item)),
        document(rowWith(item + "," + item)),
        " \t\r\n" + document(rowWith(item)) + "\n ",
        document(rowWith(item), R"(,"showsClipNotes":true,"embeddedFrames":{"a.png":"eA=="})"),
        document(rowWith(item), R"(,"embeddedFrames":null,"extra":[1,{"a":"}"}])"),
        document(rowWith(item), R"(,"showsClipNotes":1)"),
        document(rowWith(item), R"(,"createdAt":5)"),
        document(rowWith(itemWith(R"(,"note":"caf\u00e9 \/ \"q\"")"))),
        document(rowWith(itemWith(",\"note\":\"caf\xc3\xa9\""))),
        document(rowWith(itemWith(",\"note\":\"bad \xc3\""))),
        document(rowWith(itemWith(R"(,"note":null,"autoTitle":null)"))),
        document(rowWith(itemWith(R"(,"note":7)"))),
        document(rowWith(itemWith(R"(,"labelsDetached":"yes")"))),
        document(rowWith(itemWith(R"(,"annotations":[{"kind":"line","frame":{"x":0,"y":0,"width":1,"height":)"
                                  R"(1},"position":{"x":0,"y":0},"referenceSize":{"width":1,"height":1},)"
                                  R"("text":"]}\"\\"}])"))),
        document(rowWith(itemWith(R"(,"annotations":[{"kind":"blob"}])"))),
        document(rowWith(itemWith(R"(,"annotations":{})"))),
        document(rowWith(itemWith(R"(,"annotations":[1,])"))),
        document(rowWith(itemWith(R"(,"appliedLabels":[{"id":"x"}])"))),
        document(rowWith(item, R"(,"frozenTextColor":{"red":1,"green":0,"blue":0,"alpha":1})")),
        document(rowWith(item, R"(,"frozenTextColor":[1,0,0])")),
        document(rowWith(item, R"(,"sourceCategoryId":"{11111111-1111-1111-1111-111111111111}")")),
        document(rowWith(item, R"(,"sourceCategoryId":"11111111-1111-1111-1111-11111111111g")")),
        document(rowWith(item, R"(,"name":"Twice")")),
        document(rowWith(QByteArray(item).replace("\"createdAt\":1", "\"createdAt\":-0"))),
        document(rowWith(QByteArray(item).replace("\"createdAt\":1", "\"createdAt\":-0.0"))),
        document(rowWith(QByteArray(item).replace("\"createdAt\":1", "\"createdAt\":1.5E+3"))),
        document(rowWith(QByteArray(item).replace("\"createdAt\":1", "\"createdAt\":0.0005"))),
        document(rowWith(QByteArray(item).replace("\"createdAt\":1", "\"createdAt\":123456789012345678901"))),
        document(rowWith(QByteArray(item).replace("\"createdAt\":1", "\"createdAt\":1e14"))),
        document(rowWith(QByteArray(item).replace("\"createdAt\":1", "\"createdAt\":01"))),
        document(rowWith(QByteArray(item).replace("\"createdAt\":1", "\"createdAt\":1."))),
        document(rowWith(QByteArray(item).replace("\"createdAt\":1", "\"createdAt\":+1"))),
        document(rowWith(QByteArray(item).replace("\"trimEnd\":2", "\"trimEnd\":1e999"))),
        document(rowWith(QByteArray(item).replace("\"type\":\"clip\"", "\"type\":\"stopFrame\""))),
        document(rowWith(QByteArray(item).replace("\"type\":\"clip\"", "\"type\":\"Clip\""))),
        document(rowWith(QByteArray(item).replace("file:///v.mov", ""))),
        document(rowWith(QByteArray(item).replace("file:///v.mov", "::not a url"))),
        document(rowWith(QByteArray(item).replace("-00000000000b", "-00000000000B"))),
        document(rowWith(QByteArray(item).replace(",\"createdAt\":1", ""))),
        document(rowWith(item)) + "x",
        document(rowWith(item)) + "{}",
        "\xef\xbb\xbf" + document(rowWith(item)),
        R"({"rows":[],"videoURL":"file:///v.mov","createdAt":0,"modifiedAt":0,"rows":[]})",
        R"([{"rows":[]}])",
        "",
        "{",
    };
    for (const QByteArray& json : cases) {
        expectSameReading(json);
    }
}

// Cut short anywhere, or with one byte changed anywhere, a stack text reads the same both ways.
TEST(StackJsonCoderTest, DamagedTextsReadTheSameBothWays) {
    Stack stack = Stack::make(QUrl::fromLocalFile("/v.mov"));
    stack.createdAt = kReference.addMSecs(1500);
    stack.modifiedAt = kReference;
    StackRow row = StackRow::make("Pass", QUuid::createUuid());
    StackItem item = clip(stack.videoURL, 1.25, 4);
    item.note = "n";
    StackItem frame = StackItem::make(StackItemContent::stopFrame({stack.videoURL, 2, 3, "f.png"}));
    frame.appliedLabels = {{QUuid::createUuid(), QUuid::createUuid(), "Good", kReference}};
    row.items = {item, frame};
    stack.rows = {row};
    const QByteArray json = stack.encode();
    for (qsizetype length = 0; length < json.size(); ++length) {
        expectSameReading(json.left(length));
    }
    for (qsizetype at = 0; at < json.size(); ++at) {
        for (const char replacement : {'"', '}', ',', '0', 'e', '\\', ' '}) {
            QByteArray damaged = json;
            damaged[at] = replacement;
            expectSameReading(damaged);
        }
    }
}
