#include "Stack/SerializableAnnotation.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

QJsonObject object(const QByteArray& json) {
    return QJsonDocument::fromJson(json).object();
}

const QByteArray kRequired = R"("frame":{"x":1,"y":2,"width":3,"height":4},"position":{"x":5,"y":6},)"
                             R"("referenceSize":{"width":640,"height":360})";

SerializableAnnotation read(const QByteArray& extra) {
    return SerializableAnnotation::fromJson(object("{" + kRequired + "," + extra + "}"));
}

} // namespace

TEST(SerializableAnnotationTest, RequiredKeysOnlyRoundTrip) {
    const SerializableAnnotation record = read(R"("kind":"circle")");
    EXPECT_EQ(record.kind, SerializableAnnotation::Kind::circle);
    EXPECT_EQ(record.frame, (CodableRect{1, 2, 3, 4}));
    EXPECT_FALSE(record.videoRect);
    EXPECT_FALSE(record.pathElements);
    EXPECT_FALSE(record.lineStyle);
    EXPECT_EQ(record.toJson().keys(), (QStringList{"frame", "kind", "position", "referenceSize"}));
    EXPECT_EQ(SerializableAnnotation::fromJson(record.toJson()), record);
}

TEST(SerializableAnnotationTest, EveryFieldRoundTrips) {
    SerializableAnnotation record;
    record.kind = SerializableAnnotation::Kind::arrow;
    record.videoRect = CodableRect{0, 0, 640, 360};
    record.pathElements = {{CodablePathElement::ElementType::moveTo, {{1, 1}}},
                           {CodablePathElement::ElementType::closeSubpath, {}}};
    record.strokeColor = CodableColor{1, 0, 0, 1};
    record.fillColor = CodableColor{0, 0, 0, 0};
    record.lineWidth = 3;
    record.text = "Press!";
    record.fontFamily = "Avenir Next";
    record.fontSize = 24;
    record.fontBold = true;
    record.fontItalic = false;
    record.foregroundColor = CodableColor{1, 1, 1, 1};
    record.textBackgroundColor = CodableColor{0, 0, 0, 0.5};
    record.textBorderColor = CodableColor{1, 1, 0, 1};
    record.textBorderWidth = 2;
    record.textAlignment = "center";
    record.isTitleCard = true;
    record.imageFilename = "x_pasted.png";
    record.aspectRatio = 1.5;
    record.arrowVariant = ArrowVariant::measurement;
    record.lineStyle = LineStyle::wavy;
    record.circleStyle = CircleStyle::spotlight;
    record.lineStart = CodablePoint{1, 2};
    record.lineEnd = CodablePoint{3, 4};
    EXPECT_EQ(SerializableAnnotation::fromJson(record.toJson()), record);
    EXPECT_EQ(record.toJson()["pathElements"][1]["points"], QJsonArray());
    EXPECT_EQ(record.toJson()["arrowVariant"], "measurement");

    SerializableAnnotation other = record;
    other.lineEnd = CodablePoint{3, 5};
    EXPECT_NE(other, record);
}

TEST(SerializableAnnotationTest, OlderAndUnknownStyleTextsAreMapped) {
    struct Case {
        QByteArray json;
        std::optional<LineStyle> lineStyle;
        std::optional<CircleStyle> circleStyle;
        std::optional<ArrowVariant> arrowVariant;
    };
    const Case cases[] = {
        {R"("kind":"circle","lineStyle":"backward","circleStyle":"standard")", std::nullopt,
         CircleStyle::backwardC, std::nullopt},
        {R"("kind":"arrow","lineStyle":"stopCap","arrowVariant":"double")", std::nullopt, std::nullopt,
         ArrowVariant::stopCap},
        {R"("kind":"line","lineStyle":"zigzag")", std::nullopt, std::nullopt, std::nullopt},
        {R"("kind":"line","lineStyle":"dashed")", LineStyle::dashed, std::nullopt, std::nullopt},
        // Styles of a newer version read as absent instead of failing the stack.
        {R"("kind":"arrow","arrowVariant":"triple")", std::nullopt, std::nullopt, std::nullopt},
        {R"("kind":"circle","circleStyle":"oval")", std::nullopt, std::nullopt, std::nullopt},
        {R"("kind":"arrow","arrowVariant":"StopCap")", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const SerializableAnnotation record = read(c.json);
        EXPECT_EQ(record.lineStyle, c.lineStyle) << c.json.toStdString();
        EXPECT_EQ(record.circleStyle, c.circleStyle) << c.json.toStdString();
        EXPECT_EQ(record.arrowVariant, c.arrowVariant) << c.json.toStdString();
    }
}

TEST(SerializableAnnotationTest, UnknownTextsAndMissingKeysAreErrors) {
    for (const QByteArray& extra :
         {QByteArray(R"("kind":"sticker")"),
          QByteArray(R"("kind":"line","pathElements":[{"type":"arcTo","points":[]}])"),
          QByteArray(R"("kind":"line","lineWidth":"thick")")}) {
        EXPECT_THROW(read(extra), JsonDecodeError) << extra.toStdString();
    }
    EXPECT_THROW(SerializableAnnotation::fromJson(
                     object(R"({"kind":"line","frame":{"x":1,"y":2,"width":3,"height":4}})")),
                 JsonDecodeError);
}

TEST(SerializableAnnotationTest, PathsConvertBothWays) {
    using Type = CodablePathElement::ElementType;
    const std::vector<CodablePathElement> stored = {
        {Type::moveTo, {{0, 0}}},
        {Type::quadCurveTo, {{5, 10}, {10, 0}}},
        {Type::curveTo, {{1, 1}, {2, 2}}},             // too few points: skipped
        {Type::lineTo, {{20, 0}, {99, 99}, {98, 98}}}, // extra points ignored
        {Type::closeSubpath, {}},
    };
    const QPainterPath path = CodablePathElement::toPath(stored);
    QPainterPath expected;
    expected.moveTo(0, 0);
    expected.quadTo(5, 10, 10, 0);
    expected.lineTo(20, 0);
    expected.closeSubpath();
    EXPECT_EQ(path, expected);

    QPainterPath cubic;
    cubic.moveTo(1, 1);
    cubic.cubicTo(2, 2, 3, 3, 4, 4);
    cubic.lineTo(5, 5);
    const std::vector<CodablePathElement> elements = CodablePathElement::from(cubic);
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[1].type, Type::curveTo);
    EXPECT_EQ(elements[1].points.size(), 3u);
    EXPECT_EQ(CodablePathElement::toPath(elements), cubic);
}
