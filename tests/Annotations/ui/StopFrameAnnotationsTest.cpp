/*
 * Turns the drawings of a stop frame into storable records and back, and paints them onto a still
 * picture. The main path runs from layers through snapshot and JSON to makeLayer, and then through
 * snapshot again to show that nothing was lost on the way. Smaller cases feed record and makeLayer
 * sparse or odd input to pin down the defaults. The "orig…" values that makeLayer stamps on a
 * layer are what authoringVideoRect later compares. The rendering cases read single pixels of the
 * result, with rows counted from the top although the layers are y-up.
 */
#include "Annotations/StopFrameAnnotations.h"
#include "Stack/FrameCaptureUtility.h"
#include "Utilities/SystemColors.h"

#include <QFontDatabase>
#include <gtest/gtest.h>

using Kind = SerializableAnnotation::Kind;

namespace {

const QSizeF kBounds(1000, 800);
// A 16:9 rectangle centred in kBounds: 20 + 960 + 20 = 1000 across and 130 + 540 + 130 = 800 down.
const QRectF kPicture(20, 130, 960, 540);

// The frame has no size and starts at the position; the extent of the drawing is in the path
// alone.
std::shared_ptr<ShapeAnnotationLayer> shape(const QString& tool, const AnnotationPath& path) {
    auto layer = std::make_shared<ShapeAnnotationLayer>();
    layer->setValue(AnnotationKeys::tool, tool);
    layer->path = path;
    layer->strokeColor = QColor(0, 128, 255);
    layer->lineWidth = 3;
    layer->position = QPointF(5, 6);
    layer->frame = QRectF(5, 6, 0, 0);
    return layer;
}

AnnotationPath segment(QPointF from, QPointF to) {
    AnnotationPath path;
    path.moveTo(from);
    path.lineTo(to);
    return path;
}

std::shared_ptr<TextAnnotationLayer> label(const QString& text) {
    auto layer = std::make_shared<TextAnnotationLayer>();
    layer->text = text;
    QFont font(QStringLiteral("DejaVu Sans"));
    // Given in pixels because the stored size is expected to read 30; QFont's pixelSize() is -1
    // for a font sized in points.
    font.setPixelSize(30);
    font.setBold(true);
    layer->font = font;
    layer->foregroundColor = Qt::yellow;
    layer->frame = QRectF(100, 600, 300, 60);
    layer->position = layer->frame.center();
    return layer;
}

// The drawings of a busy stop frame: every kind, with the keys and styles the tools set.
std::vector<AnnotationLayerPtr> busyStopFrame() {
    // Mixes quadratic and cubic curves and ends with a close, so a conversion that turned one kind
    // of element into another would show up in the comparison.
    AnnotationPath freehand;
    freehand.moveTo({0, 0});
    freehand.quadTo({10, 20}, {30, 0});
    freehand.cubicTo({40, -10}, {50, 10}, {60, 0});
    freehand.closeSubpath();
    auto stroke = shape("freehand", freehand);

    auto dashedLine = shape("line", segment({10, 10}, {200, 10}));
    // The style name and the dash pattern are set together, as makeLayer derives the pattern from
    // the name when it restores the line.
    dashedLine->setValue(AnnotationKeys::lineStyle, "dashed");
    dashedLine->lineDashPattern = {8, 6};
    dashedLine->setValue(AnnotationKeys::lineStart, QPointF(10, 10));
    dashedLine->setValue(AnnotationKeys::lineEnd, QPointF(200, 10));

    auto arrow = shape("arrow", segment({0, 0}, {80, 40}));
    arrow->setValue(AnnotationKeys::arrowVariant, "stopCap");
    arrow->setValue(AnnotationKeys::lineStart, QPointF(0, 0));
    arrow->setValue(AnnotationKeys::lineEnd, QPointF(80, 40));

    AnnotationPath veil;
    veil.addRect(kPicture);
    veil.addEllipse(QRectF(300, 300, 100, 80));
    auto spotlight = shape("circle", veil);
    spotlight->setValue(AnnotationKeys::circleStyle, "spotlight");
    // A circle's two points are not ends of its path. They must come back unchanged, unlike those
    // of a line or an arrow, which are moved onto the path.
    spotlight->setValue(AnnotationKeys::lineStart, QPointF(0.2, 0.3));
    spotlight->setValue(AnnotationKeys::lineEnd, QPointF(0.4, 0.5));
    spotlight->fillColor = QColor(0, 0, 0, 153);
    // Zero is a real width here and has to survive; it must not be taken for a missing width,
    // which restores as 2.
    spotlight->lineWidth = 0;

    auto title = label("Half time");
    title->setValue(AnnotationKeys::isTitleCard, true);
    title->backgroundColor = QColor(20, 20, 20);
    title->borderColor = Qt::white;
    title->borderWidth = 2;
    title->alignment = 0;

    auto picture = std::make_shared<ImageAnnotationLayer>();
    picture->imageFilename = "ABC_pasted.png";
    // There is no image in the layer, so the ratio can come back from the record alone.
    picture->aspectRatio = 2.5;
    picture->frame = QRectF(500, 200, 250, 100);
    picture->position = picture->frame.center();

    return {stroke, dashedLine, arrow, spotlight, title, picture};
}

// Records for which makeLayer returns null are left out, so the result can be shorter than the
// input. Callers that index into it check the size first.
std::vector<AnnotationLayerPtr> restoreAll(const std::vector<SerializableAnnotation>& records,
                                           const std::optional<QUrl>& video = std::nullopt) {
    std::vector<AnnotationLayerPtr> layers;
    for (const SerializableAnnotation& record : records) {
        if (AnnotationLayerPtr layer = StopFrameAnnotations::makeLayer(record, video)) {
            layers.push_back(layer);
        }
    }
    return layers;
}

SerializableAnnotation throughJson(const SerializableAnnotation& record) {
    return SerializableAnnotation::fromJson(record.toJson());
}

} // namespace

TEST(StopFrameAnnotationsTest, StoredFormRoundTripKeepsEveryDrawing) {
    // Stops at once if the font is missing, rather than going on with a substitute.
    ASSERT_TRUE(QFontDatabase::hasFamily("DejaVu Sans"));
    const auto layers = busyStopFrame();
    std::vector<SerializableAnnotation> stored;
    // Each record goes through JSON before it is looked at, so a field missing from either
    // direction of the conversion is noticed as well.
    for (const SerializableAnnotation& record : StopFrameAnnotations::snapshot(layers, kBounds, kPicture)) {
        stored.push_back(throughJson(record));
    }
    ASSERT_EQ(stored.size(), 6u);
    EXPECT_EQ(stored[0].pathElements->at(1).type, CodablePathElement::ElementType::quadCurveTo);
    EXPECT_EQ(stored[0].pathElements->back().type, CodablePathElement::ElementType::closeSubpath);
    EXPECT_EQ(stored[1].lineStyle, LineStyle::dashed);
    EXPECT_EQ(stored[2].arrowVariant, ArrowVariant::stopCap);
    EXPECT_EQ(stored[3].circleStyle, CircleStyle::spotlight);
    EXPECT_EQ(stored[4].isTitleCard, true);
    EXPECT_EQ(stored[5].aspectRatio, 2.5);

    // Restored without a video, so the picture has no place to be loaded from; its file name and
    // ratio must still come back.
    const auto restored = restoreAll(stored);
    ASSERT_EQ(restored.size(), 6u);
    const auto pathOf = [](const AnnotationLayerPtr& layer) {
        return static_cast<const ShapeAnnotationLayer&>(*layer).path;
    };
    EXPECT_EQ(pathOf(restored[0]), pathOf(layers[0])) << "quads and closes come back as they were";
    // Layer 1 was given 8 and 6 by hand, and the restored line has to arrive at the shared
    // constant for dashed lines.
    EXPECT_EQ(static_cast<const ShapeAnnotationLayer&>(*restored[1]).lineDashPattern,
              StopFrameAnnotations::kDashedLinePattern);
    const auto& picture = static_cast<const ImageAnnotationLayer&>(*restored[5]);
    EXPECT_EQ(picture.imageFilename, "ABC_pasted.png");
    EXPECT_EQ(picture.aspectRatio, 2.5) << "the stored ratio, not a square";
    // A second snapshot of the restored layers stores the same records.
    EXPECT_EQ(StopFrameAnnotations::snapshot(restored, kBounds, kPicture), stored);
}

TEST(StopFrameAnnotationsTest, RecordsFollowTheLayerKeys) {
    // An empty optional means that the record must not hold the value at all. The keys are spelled
    // out as text, which ties the test to the names in use and not just to the constants.
    struct Case {
        const char* name;
        QVariantMap keys;
        Kind kind;
        std::optional<ArrowVariant> variant;
        std::optional<LineStyle> lineStyle;
        std::optional<CircleStyle> circleStyle;
    };
    // A tool that is absent, unknown or not a text falls back to freehand. Other values are
    // filtered one by one: for a "line" with "double" and "wavy", the arrow variant is dropped
    // because the tool is not an arrow, while the line style is kept.
    const std::vector<Case> cases = {
        {"no tool", {}, Kind::freehand, std::nullopt, std::nullopt, std::nullopt},
        {"unknown tool",
         {{"annotationTool", "lasso"}},
         Kind::freehand,
         std::nullopt,
         std::nullopt,
         std::nullopt},
        {"tool not a text",
         {{"annotationTool", 3}},
         Kind::freehand,
         std::nullopt,
         std::nullopt,
         std::nullopt},
        {"highlight",
         {{"annotationTool", "highlight"}},
         Kind::highlight,
         std::nullopt,
         std::nullopt,
         std::nullopt},
        {"variant only on arrows",
         {{"annotationTool", "line"}, {"arrowVariant", "double"}, {"lineStyle", "wavy"}},
         Kind::line,
         std::nullopt,
         LineStyle::wavy,
         std::nullopt},
        {"arrow",
         {{"annotationTool", "arrow"}, {"arrowVariant", "double"}},
         Kind::arrow,
         ArrowVariant::double_,
         std::nullopt,
         std::nullopt},
        {"unknown names read as absent",
         {{"annotationTool", "arrow"}, {"arrowVariant", "zigzag"}, {"circleStyle", "square"}},
         Kind::arrow,
         std::nullopt,
         std::nullopt,
         std::nullopt},
        {"backward C",
         {{"annotationTool", "circle"}, {"circleStyle", "backwardC"}},
         Kind::circle,
         std::nullopt,
         std::nullopt,
         CircleStyle::backwardC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new layer for each case, so no key carries over from the case before.
        ShapeAnnotationLayer layer;
        for (auto it = c.keys.begin(); it != c.keys.end(); ++it) {
            layer.setValue(it.key(), it.value());
        }
        const SerializableAnnotation record = StopFrameAnnotations::record(layer, kBounds, kPicture);
        EXPECT_EQ(record.kind, c.kind);
        EXPECT_EQ(record.arrowVariant, c.variant);
        EXPECT_EQ(record.lineStyle, c.lineStyle);
        EXPECT_EQ(record.circleStyle, c.circleStyle);
        EXPECT_FALSE(record.pathElements) << "no path, no elements";
        // 1.0 is the width of a newly made layer. A record without any width is restored as 2.0
        // instead, so the two defaults should not be confused.
        EXPECT_EQ(record.lineWidth, 1.0) << "always present";
    }
}

TEST(StopFrameAnnotationsTest, TextRecordsLeaveOutInvisibleDecoration) {
    auto plain = label("Offside");
    // Opacity 0: the colour is set but cannot be seen, which counts as no background.
    plain->backgroundColor = QColor(0, 0, 0, 0);
    plain->borderColor = Qt::white;
    // With a width of 0 the border is invisible, so its white colour is dropped from the record
    // together with the width.
    plain->borderWidth = 0;
    plain->alignment = 4; // natural
    const SerializableAnnotation record = StopFrameAnnotations::record(*plain, kBounds, QRectF());
    EXPECT_EQ(record.kind, Kind::label);
    EXPECT_EQ(record.text, "Offside");
    EXPECT_EQ(record.fontSize, 30);
    EXPECT_EQ(record.fontBold, true);
    EXPECT_EQ(record.fontItalic, false);
    EXPECT_FALSE(record.textBackgroundColor) << "a clear background is not stored";
    EXPECT_FALSE(record.textBorderColor);
    EXPECT_FALSE(record.textBorderWidth);
    // Alignment 4 is written as "center", so it does not come back as 4 from the record.
    EXPECT_EQ(record.textAlignment, "center");
    EXPECT_FALSE(record.isTitleCard) << "stored only when true";
    EXPECT_EQ(record.videoRect, (CodableRect{0, 0, 1000, 800}))
        << "an empty picture rectangle means the overlay";
}

TEST(StopFrameAnnotationsTest, RestoreFillsInDefaultsAndStamps) {
    // Holds just a kind and its geometry; whatever else the restored label shows is a default.
    SerializableAnnotation text;
    text.kind = Kind::label;
    text.frame = {10, 20, 200, 50};
    text.position = {110, 45};
    text.referenceSize = {640, 360};
    const auto label =
        std::static_pointer_cast<TextAnnotationLayer>(StopFrameAnnotations::makeLayer(text, {}));
    EXPECT_EQ(label->text, "Text");
    EXPECT_EQ(label->font.pixelSize(), 24);
    EXPECT_EQ(label->foregroundColor, SystemColors::red());
    EXPECT_EQ(label->alignment, 1);
    EXPECT_FALSE(label->backgroundColor);
    EXPECT_EQ(label->cornerRadius, 0);
    EXPECT_FALSE(label->hasValue(AnnotationKeys::isTitleCard));
    EXPECT_EQ(label->frame, QRectF(10, 20, 200, 50));
    // The stamps keep the geometry, the font size and the reference size as they were when the
    // layer was made, next to the live values, which may change later.
    EXPECT_EQ(label->value("origFrame").toRectF(), QRectF(10, 20, 200, 50));
    EXPECT_EQ(label->value("origFontSize").toDouble(), 24);
    EXPECT_EQ(label->value("origRefSize").toSizeF(), QSizeF(640, 360));
    // The rectangle is built from the reference size when the record has none: origin (0, 0) and
    // size 640 × 360.
    EXPECT_EQ(label->value("origVideoRect").toRectF(), QRectF(0, 0, 640, 360)) << "no picture rectangle";

    // The same record with a border added. The corner radius follows from it: 0 without a border,
    // 4 with one.
    text.textBorderWidth = 3;
    text.textBorderColor = CodableColor{1, 1, 1, 1};
    text.textAlignment = "justified";
    const auto bordered =
        std::static_pointer_cast<TextAnnotationLayer>(StopFrameAnnotations::makeLayer(text, {}));
    EXPECT_EQ(bordered->borderWidth, 3);
    EXPECT_EQ(bordered->cornerRadius, 4);
    EXPECT_EQ(bordered->alignment, 3);

    SerializableAnnotation stroke;
    stroke.kind = Kind::circle;
    stroke.position = {7, 8};
    stroke.referenceSize = {640, 360};
    stroke.videoRect = CodableRect{0, 30, 640, 300};
    stroke.circleStyle = CircleStyle::standard;
    stroke.lineStart = CodablePoint{0.1, 0.2};
    const auto circle =
        std::static_pointer_cast<ShapeAnnotationLayer>(StopFrameAnnotations::makeLayer(stroke, {}));
    // A missing path stays missing and is not replaced by an empty one.
    EXPECT_FALSE(circle->path);
    EXPECT_EQ(circle->lineWidth, 2.0);
    EXPECT_EQ(circle->strokeColor, SystemColors::red());
    EXPECT_FALSE(circle->fillColor);
    EXPECT_EQ(circle->stringValue(AnnotationKeys::tool), "circle");
    EXPECT_EQ(circle->stringValue(AnnotationKeys::circleStyle), "standard");
    // With no path to move onto, the point is taken over as stored, and its stamp is the same.
    EXPECT_EQ(circle->pointValue(AnnotationKeys::lineStart), QPointF(0.1, 0.2));
    EXPECT_EQ(circle->value("origLineStart").toPointF(), QPointF(0.1, 0.2));
    EXPECT_EQ(circle->value("origLineWidth").toDouble(), 2.0);
    EXPECT_EQ(circle->value("origPosition").toPointF(), QPointF(7, 8));
    // The record's own rectangle wins over one made from the reference size, which would have been
    // (0, 0, 640, 360).
    EXPECT_EQ(circle->value("origVideoRect").toRectF(), QRectF(0, 30, 640, 300));
}

TEST(StopFrameAnnotationsTest, LineStyleSetsTheDashPattern) {
    struct Case {
        std::optional<LineStyle> style;
        std::vector<double> dashes;
    };
    // "dashed" is the one style here that gives a pattern. The key is set for any stored style,
    // "solid" included, so a solid line can be told from a line without a style.
    for (const Case& c : std::vector<Case>{{LineStyle::dashed, {8, 6}},
                                           {LineStyle::solid, {}},
                                           {LineStyle::wavy, {}},
                                           {std::nullopt, {}}}) {
        SerializableAnnotation record;
        record.kind = Kind::line;
        record.lineStyle = c.style;
        const auto line =
            std::static_pointer_cast<ShapeAnnotationLayer>(StopFrameAnnotations::makeLayer(record, {}));
        EXPECT_EQ(line->lineDashPattern, c.dashes);
        EXPECT_EQ(line->hasValue(AnnotationKeys::lineStyle), c.style.has_value());
    }
}

TEST(StopFrameAnnotationsTest, LineEndsMoveOntoThePath) {
    SerializableAnnotation record;
    record.kind = Kind::line;
    record.pathElements = segment({10, 10}, {50, 50}).toCodable();
    // Both ends are off the path by (2, 3), so an end that was not moved is easy to recognise:
    // (12, 13) against (10, 10).
    record.lineStart = CodablePoint{12, 13};
    record.lineEnd = CodablePoint{52, 53};
    const AnnotationLayerPtr line = StopFrameAnnotations::makeLayer(record, {});
    EXPECT_EQ(line->pointValue(AnnotationKeys::lineStart), QPointF(10, 10));
    EXPECT_EQ(line->pointValue(AnnotationKeys::lineEnd), QPointF(50, 50));
    // The stamps are taken after the move, so they agree with the live ends and not with the
    // record.
    EXPECT_EQ(line->pointValue("origLineStart"), QPointF(10, 10));
    EXPECT_EQ(line->pointValue("origLineEnd"), QPointF(50, 50));

    record.kind = Kind::freehand; // only lines and arrows are anchored
    const AnnotationLayerPtr stroke = StopFrameAnnotations::makeLayer(record, {});
    EXPECT_EQ(stroke->pointValue(AnnotationKeys::lineStart), QPointF(12, 13));
}

TEST(StopFrameAnnotationsTest, PicturesComeFromTheFrameStore) {
    const QUrl video = QUrl::fromLocalFile("/matches/final.mp4");
    QImage wide(40, 10, QImage::Format_ARGB32);
    wide.fill(Qt::green);
    // The lookup below uses the same video and file name. If the picture could not be stored, the
    // rest would prove nothing, hence the assertion.
    ASSERT_TRUE(FrameCaptureUtility::saveImageAnnotation(wide, "WIDE_pasted.png", video));

    SerializableAnnotation record;
    record.kind = Kind::image;
    record.frame = {0, 0, 200, 50};
    record.imageFilename = "WIDE_pasted.png";
    const auto found =
        std::static_pointer_cast<ImageAnnotationLayer>(StopFrameAnnotations::makeLayer(record, video));
    EXPECT_EQ(found->image.size(), QSize(40, 10));
    // 40 / 10 = 4, taken from the loaded image.
    EXPECT_EQ(found->aspectRatio, 4) << "without a stored ratio, the picture's";

    record.imageFilename = "GONE_pasted.png";
    record.aspectRatio = 1.5;
    // A picture that cannot be found still gives a layer. It has no image but keeps its name and
    // ratio, so the drawing is not lost when the stop frame is stored again.
    const auto missing =
        std::static_pointer_cast<ImageAnnotationLayer>(StopFrameAnnotations::makeLayer(record, video));
    EXPECT_TRUE(missing->image.isNull());
    EXPECT_EQ(missing->imageFilename, "GONE_pasted.png");
    EXPECT_EQ(missing->aspectRatio, 1.5);

    // A name that leads out of the folder is not loaded; the result is a layer without an image,
    // as for a missing file.
    record.imageFilename = "../../outside.png";
    const auto outside =
        std::static_pointer_cast<ImageAnnotationLayer>(StopFrameAnnotations::makeLayer(record, video));
    EXPECT_TRUE(outside->image.isNull());

    // Without a file name there is no layer at all, which is the null that restoreAll skips.
    record.imageFilename.reset();
    EXPECT_EQ(StopFrameAnnotations::makeLayer(record, video), nullptr) << "nothing to show";
}

TEST(StopFrameAnnotationsTest, AuthoringRectangleNeedsAgreement) {
    // An empty optional leaves the key off altogether, which is a different case from a stamp that
    // holds an empty rectangle or a value of another type.
    const auto stamped = [](std::optional<QVariant> rect) {
        auto layer = std::make_shared<ShapeAnnotationLayer>();
        if (rect) {
            layer->setValue("origVideoRect", *rect);
        }
        return AnnotationLayerPtr(layer);
    };
    const QRectF a(0, 0, 960, 540);
    const QRectF b(0, 0, 480, 270);
    struct Case {
        const char* name;
        std::vector<AnnotationLayerPtr> layers;
        std::optional<QRectF> expected;
    };
    // Layers without a usable stamp do not take part, so a, nothing, a still agree on a. A stamp
    // that holds an empty rectangle does count: it gives no answer even though the next layer says
    // a.
    const std::vector<Case> cases = {
        {"none", {}, std::nullopt},
        {"unstamped", {stamped(std::nullopt)}, std::nullopt},
        {"agree", {stamped(a), stamped(std::nullopt), stamped(a)}, a},
        {"wrong type ignored", {stamped(QVariant("text")), stamped(a)}, a},
        {"disagree", {stamped(a), stamped(b)}, std::nullopt},
        {"first empty", {stamped(QRectF()), stamped(a)}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StopFrameAnnotations::authoringVideoRect(c.layers), c.expected);
    }
}

TEST(StopFrameAnnotationsTest, RenderingScalesToThePictureAndKeepsDashes) {
    // Drawn over a 960 × 540 picture rectangle, exported onto its 1920 × 1080 still: twice the size.
    QImage still(1920, 1080, QImage::Format_RGB32);
    still.fill(Qt::black);
    auto dashed = shape("line", segment({0, 0}, {200, 0}));
    dashed->position = QPointF(100, 100); // y-up: 100 points above the picture's bottom edge
    dashed->strokeColor = Qt::white;
    dashed->lineWidth = 2;
    // Round caps would add 2 pixels to either end of a dash and blur the limits probed below.
    dashed->roundCaps = false;
    // Lengths in points, not in pen widths as QPen counts them. At twice the size they are 16 and
    // 12 pixels: dash 200 to 216, gap 216 to 228, next dash 228 to 244. Counted in widths of the 4
    // pixel pen, the first dash would be 32 pixels long and cover the gap probed at 222.
    dashed->lineDashPattern = {8, 6};
    dashed->hidden = true; // hidden drawings of the stop frame are exported too

    const auto image =
        StopFrameAnnotations::renderAnnotationsImage({dashed}, still, QRectF(0, 0, 960, 540), kBounds);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(1920, 1080));
    // The line is 100 points above the bottom edge, which makes 200 pixels at twice the size.
    const int y = 1080 - 200; // the line's centre row, counted from the top
    const auto white = [&](int x, int row) { return qGray(image->pixel(x, row)) > 200; };
    EXPECT_TRUE(white(200 + 8, y)) << "inside the first dash (16 pixels at twice the size)";
    EXPECT_FALSE(white(200 + 22, y)) << "the gap after it";
    EXPECT_TRUE(white(200 + 36, y)) << "the second dash";
    // 4 pixels around the centre row cover y - 2 to y + 1, so y - 4 and y + 3 have to stay dark.
    EXPECT_TRUE(white(208, y - 2) && white(208, y + 1)) << "4 pixels thick";
    EXPECT_FALSE(white(208, y - 4) || white(208, y + 3));
    EXPECT_FALSE(white(200 + 8, 200)) << "not flipped to the top";
}

TEST(StopFrameAnnotationsTest, RenderingDrawsTextAndFittedPictures) {
    QImage still(800, 600, QImage::Format_RGB32);
    still.fill(Qt::black);
    auto title = label("Goal");
    title->frame = QRectF(100, 100, 200, 100); // y-up: rows 400 to 500 from the top
    title->backgroundColor = QColor(0, 0, 255);
    auto picture = std::make_shared<ImageAnnotationLayer>();
    QImage red(20, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    picture->image = red;
    picture->frame = QRectF(500, 100, 100, 100); // a 2:1 picture in a square frame: bands above and below

    const auto image =
        StopFrameAnnotations::renderAnnotationsImage({title, picture}, still, std::nullopt, QSizeF(800, 600));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelColor(110, 410), QColor(0, 0, 255)) << "the label's background";
    int yellow = 0;
    for (int x = 100; x < 300; ++x) {
        // Counts pixels that are bright in both red and green. The blue background has neither, so
        // just the yellow letters can add to the sum.
        yellow += image->pixelColor(x, 450).red() > 200 && image->pixelColor(x, 450).green() > 200;
    }
    EXPECT_GT(yellow, 5) << "the text across its middle";
    // The 2:1 picture becomes 100 × 50 in the square frame and covers rows 425 to 475. Row 450 is
    // inside it and row 410 is in the band above.
    EXPECT_EQ(image->pixelColor(550, 450), QColor(Qt::red)) << "the picture's middle";
    EXPECT_EQ(image->pixelColor(550, 410), QColor(Qt::black)) << "fitted, not stretched";
}

TEST(StopFrameAnnotationsTest, NothingToRenderGivesNothing) {
    QImage still(100, 100, QImage::Format_RGB32);
    still.fill(Qt::black);
    const AnnotationLayerPtr line = shape("line", segment({0, 0}, {10, 10}));
    EXPECT_FALSE(StopFrameAnnotations::renderAnnotationsImage({}, still, std::nullopt, kBounds));
    EXPECT_FALSE(StopFrameAnnotations::renderAnnotationsImage({line}, QImage(), std::nullopt, kBounds));
    // A rectangle with no width offers nothing to divide the still's width by, so there is no
    // scale and no image.
    EXPECT_FALSE(StopFrameAnnotations::renderAnnotationsImage({line}, still, QRectF(0, 0, 0, 50), kBounds));
}
