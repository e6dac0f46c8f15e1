/*
 * Checks that an AnnotationPath comes back equal after its stored form and JSON, how incomplete
 * stored elements are read, and what bounds and end points a path reports. The remaining test maps
 * tools and styles to their names and back, where a name that does not match gives nullopt.
 */
#include "Annotations/AnnotationPath.h"
#include "Annotations/DrawingTool.h"
#include "Stack/SerializableAnnotation.h"

#include <gtest/gtest.h>

TEST(AnnotationPathTest, StoredFormKeepsEveryElementKind) {
    AnnotationPath path;
    path.moveTo({0, 0});
    path.lineTo({10, 0});
    path.quadTo({15, 5}, {10, 10});
    path.cubicTo({8, 12}, {2, 12}, {0, 10});
    path.closeSubpath();

    const std::vector<CodablePathElement> stored = path.toCodable();
    using Type = CodablePathElement::ElementType;
    // Asserted, because the lines below index up to element 4.
    ASSERT_EQ(stored.size(), 5u);
    EXPECT_EQ(stored[2].type, Type::quadCurveTo) << "quads are not turned into cubics";
    EXPECT_EQ(stored[4].type, Type::closeSubpath) << "closes are not turned into lines";
    EXPECT_TRUE(stored[4].points.empty());

    // Through JSON and back, element for element.
    SerializableAnnotation record;
    record.pathElements = stored;
    // The comparison runs on what was read back, so a kind or point lost in writing or in reading
    // would make the paths differ.
    const SerializableAnnotation read = SerializableAnnotation::fromJson(record.toJson());
    EXPECT_EQ(AnnotationPath::fromCodable(*read.pathElements), path);
}

TEST(AnnotationPathTest, ShortElementsAreSkippedAndExtraPointsIgnored) {
    using Type = CodablePathElement::ElementType;
    // A cubic needs three points, so the curveTo with two is dropped and reading goes on with the
    // next element. A line needs one, so (9, 9) is ignored.
    const std::vector<CodablePathElement> stored = {
        {Type::moveTo, {{1, 1}}},
        {Type::curveTo, {{1, 1}, {2, 2}}},
        {Type::lineTo, {{3, 3}, {9, 9}}},
    };
    AnnotationPath expected;
    expected.moveTo({1, 1});
    expected.lineTo({3, 3});
    EXPECT_EQ(AnnotationPath::fromCodable(stored), expected);
}

TEST(AnnotationPathTest, BoundsAndPoints) {
    AnnotationPath path;
    // A path without elements has a null rectangle rather than one at some point.
    EXPECT_TRUE(path.boundingRect().isNull());
    path.addEllipse({10, 20, 40, 20});
    EXPECT_EQ(path.boundingRect(), QRectF(10, 20, 40, 20));
    // The rectangle spans x from 10 to 50 and y from 20 to 40. The ellipse starts at its rightmost
    // point, (50, 30), and returns there, so the first and current points agree.
    EXPECT_EQ(path.firstPoint(), QPointF(50, 30));
    EXPECT_EQ(path.currentPoint(), QPointF(50, 30));
    // Moving by (5, 5) shifts the corner to (15, 25) and leaves the size alone.
    EXPECT_EQ(path.translated({5, 5}).boundingRect(), QRectF(15, 25, 40, 20));
}

TEST(DrawingToolTest, NamesAreTheCaseNames) {
    const std::pair<DrawingTool, const char*> table[] = {
        {DrawingTool::off, "off"},       {DrawingTool::freehand, "freehand"},
        {DrawingTool::line, "line"},     {DrawingTool::arrow, "arrow"},
        {DrawingTool::circle, "circle"}, {DrawingTool::highlight, "highlight"},
        {DrawingTool::label, "label"},
    };
    // Checks both directions for each tool, so that a written name reads back as the same tool.
    for (const auto& [tool, name] : table) {
        EXPECT_EQ(drawingToolName(tool), QString::fromLatin1(name));
        EXPECT_EQ(drawingToolFromName(QString::fromLatin1(name)), tool);
    }
    // Names must match in case as well; a near miss gives nullopt, not a default tool.
    EXPECT_EQ(drawingToolFromName("Arrow"), std::nullopt);
    // The style names are case-sensitive too, and the same text means different cases per field.
    EXPECT_EQ(arrowVariantFromName("stopCap"), ArrowVariant::stopCap);
    EXPECT_EQ(circleStyleFromName("backwardC"), CircleStyle::backwardC);
    EXPECT_EQ(circleStyleFromName("backwardc"), std::nullopt);
    EXPECT_EQ(arrowVariantFromName("stop Cap"), std::nullopt);
    EXPECT_EQ(arrowVariantFromName(""), std::nullopt);
    // Both enums have a case named dashed, so the caller picks the function that belongs to the
    // field being read.
    EXPECT_EQ(arrowVariantFromName("dashed"), ArrowVariant::dashed);
    EXPECT_EQ(lineStyleFromName("dashed"), LineStyle::dashed);
}
