#include "Annotations/ui/AnnotationCommand.h"
#include "Annotations/ui/AnnotationOverlayView.h"
#include "Platform/UndoManager.h"
#include "Platform/UserDefaults.h"

#include <gtest/gtest.h>

namespace {

// Counts the calls of a command and takes its layer off and back on like a real edit.
class CountingCommand : public AnnotationCommand {
public:
    explicit CountingCommand(QStringList* log)
        : m_log(log) {}
    void execute() override { m_log->append("execute"); }
    void undo() override { m_log->append("undo"); }

private:
    QStringList* m_log;
};

std::shared_ptr<ShapeAnnotationLayer> shape(const QVariantMap& keys) {
    auto layer = std::make_shared<ShapeAnnotationLayer>();
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        layer->setValue(it.key(), it.value());
    }
    return layer;
}

struct OverlayFixture : ::testing::Test {
    OverlayFixture() {
        overlay.resize(1000, 800);
        undo.setGroupsByEvent(false);
        overlay.annotationUndoManager = undoOwner;
    }
    // Each registration its own step.
    void step(const std::function<void()>& edit) {
        undo.beginUndoGrouping();
        edit();
        undo.endUndoGrouping();
    }

    std::shared_ptr<Platform::UndoManager> undoOwner = std::make_shared<Platform::UndoManager>();
    Platform::UndoManager& undo = *undoOwner;
    AnnotationOverlayView overlay;
};

} // namespace

TEST_F(OverlayFixture, UndoAndRedoRegisterEachOther) {
    QStringList log;
    int edits = 0;
    overlay.setStopFrameMode(true);
    overlay.onStopFrameAnnotationsEdited = [&edits] { ++edits; };
    step([&] { overlay.registerAnnotationUndo(std::make_shared<CountingCommand>(&log)); });
    EXPECT_EQ(edits, 1);
    undo.undo();
    EXPECT_EQ(edits, 2);
    undo.redo();
    EXPECT_EQ(edits, 4) << "a redo reports twice";
    undo.undo();
    undo.redo();
    undo.undo();
    EXPECT_EQ(log, (QStringList{"undo", "execute", "undo", "execute", "undo"}));
    EXPECT_TRUE(undo.canRedo());
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(OverlayFixture, WithoutAnUndoManagerTheEditIsStillReported) {
    overlay.annotationUndoManager.reset();
    int edits = 0;
    overlay.setStopFrameMode(true);
    overlay.onStopFrameAnnotationsEdited = [&edits] { ++edits; };
    QStringList log;
    overlay.registerAnnotationUndo(std::make_shared<CountingCommand>(&log));
    EXPECT_EQ(edits, 1);
    EXPECT_TRUE(log.isEmpty());
}

TEST(AnnotationOverlayClassification, SpotlightsTitlesAndOptionKinds) {
    using Kind = AnnotationOptionsKind;
    const auto spotlight = shape({{"annotationTool", "circle"}, {"circleStyle", "spotlight"}});
    const auto circle = shape({{"annotationTool", "circle"}, {"circleStyle", "standard"}});
    const auto arrowWithStyle = shape({{"annotationTool", "arrow"}, {"circleStyle", "spotlight"}});
    const auto highlight = shape({{"annotationTool", "highlight"}});
    const auto bare = shape({});
    const auto nonText = shape({{"annotationTool", 3}, {"circleStyle", "spotlight"}});
    EXPECT_TRUE(AnnotationOverlayView::isSpotlightLayer(*spotlight));
    EXPECT_FALSE(AnnotationOverlayView::isSpotlightLayer(*circle));
    EXPECT_FALSE(AnnotationOverlayView::isSpotlightLayer(*arrowWithStyle));
    EXPECT_FALSE(AnnotationOverlayView::isSpotlightLayer(*nonText));

    TextAnnotationLayer title;
    title.setValue("isTitleCard", true);
    TextAnnotationLayer textFlag;
    textFlag.setValue("isTitleCard", "true");
    EXPECT_TRUE(AnnotationOverlayView::isTitleLayer(title));
    EXPECT_FALSE(AnnotationOverlayView::isTitleLayer(textFlag));

    EXPECT_EQ(AnnotationOverlayView::optionsKind(*spotlight), Kind::spotlight);
    EXPECT_EQ(AnnotationOverlayView::optionsKind(title), Kind::text);
    EXPECT_EQ(AnnotationOverlayView::optionsKind(*highlight), Kind::highlight);
    EXPECT_EQ(AnnotationOverlayView::optionsKind(*bare), Kind::shape);
    EXPECT_EQ(AnnotationOverlayView::optionsKind(ImageAnnotationLayer()), std::nullopt);
}

TEST(AnnotationOverlayGeometry, MovingAverageAndTangentAnchor) {
    const std::vector<QPointF> five = {{0, 0}, {4, 0}, {8, 4}, {12, 0}, {16, 8}};
    const auto averaged = AnnotationOverlayView::movingAveragePoints(five, 5);
    ASSERT_EQ(averaged.size(), 5u);
    EXPECT_EQ(averaged[0], five[0]);
    EXPECT_EQ(averaged[4], five[4]);
    EXPECT_EQ(averaged[1], QPointF(6, 1));   // points 0 to 3
    EXPECT_EQ(averaged[2], QPointF(8, 2.4)); // all five
    EXPECT_EQ(AnnotationOverlayView::movingAveragePoints(five, 1), five);
    const std::vector<QPointF> two = {{0, 0}, {1, 1}};
    EXPECT_EQ(AnnotationOverlayView::movingAveragePoints(two, 5), two);

    struct Case {
        std::vector<QPointF> points;
        double distance;
        QPointF expected;
    };
    const Case cases[] = {
        {{{0, 0}, {10, 0}}, 4, {6, 0}}, {{{0, 0}, {10, 0}}, 25, {0, 0}},           {{}, 3, {0, 0}},
        {{{2, 3}}, 3, {2, 3}},          {{{0, 0}, {0, 10}, {10, 10}}, 15, {0, 5}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnnotationOverlayView::tangentAnchor(c.points, c.distance), c.expected);
    }
    AnnotationPath path;
    EXPECT_EQ(AnnotationOverlayView::firstPathPoint(path), std::nullopt);
    path.lineTo({1, 1});
    path.moveTo({2, 2});
    EXPECT_EQ(AnnotationOverlayView::firstPathPoint(path), QPointF(2, 2));
}

TEST(AnnotationOverlayDefaults, OpacitiesReadNumbersOnly) {
    auto& defaults = Platform::UserDefaults::standard();
    defaults.remove("zentu.spotlightOpacity");
    defaults.set("zentu.highlightFillOpacity", QString("0.8"));
    EXPECT_DOUBLE_EQ(AnnotationOverlayView::spotlightOpacity(), 0.6);
    EXPECT_DOUBLE_EQ(AnnotationOverlayView::highlightFillOpacity(), 0.3);
    defaults.set("zentu.spotlightOpacity", 0.45);
    EXPECT_DOUBLE_EQ(AnnotationOverlayView::spotlightOpacity(), 0.45);
    defaults.remove("zentu.spotlightOpacity");
    defaults.remove("zentu.highlightFillOpacity");
}

TEST_F(OverlayFixture, ImagesFitAndUndo) {
    struct Case {
        QSize pixels;
        QRectF frame;
    };
    const Case cases[] = {
        {{1600, 900}, {25, 400 - 534.375 / 2, 950, 534.375}},
        {{900, 1600}, {500 - 427.5 / 2, 20, 427.5, 760}},
    };
    for (const Case& c : cases) {
        QImage image(c.pixels, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        step([&] { overlay.addImageAnnotation(image, "p_pasted.png", {}); });
        const auto layer = overlay.layers().back();
        EXPECT_EQ(layer->frame, c.frame);
        EXPECT_EQ(overlay.ephemeralAnnotations().back(), layer);
    }
    ASSERT_EQ(overlay.layers().size(), 2u);
    undo.undo();
    EXPECT_EQ(overlay.layers().size(), 1u);
    undo.redo();
    EXPECT_EQ(overlay.layers().size(), 2u);
}

TEST_F(OverlayFixture, ImagesPinToTheStopFrame) {
    const QUuid stopFrame = QUuid::createUuid();
    overlay.setStopFrameMode(true);
    overlay.currentStopFrameId = stopFrame;
    QImage image(QSize(40, 20), QImage::Format_ARGB32);
    image.fill(Qt::green);
    step([&] { overlay.addImageAnnotation(image, "q_pasted.png", {}); });
    ASSERT_EQ(overlay.persistentAnnotations().size(), 1u);
    EXPECT_EQ(overlay.persistentAnnotations()[0].stopFrameId, stopFrame);
    EXPECT_TRUE(overlay.ephemeralAnnotations().empty());
    // Undo keeps the pin; redo puts the picture back pinned to the same stop frame.
    undo.undo();
    EXPECT_TRUE(overlay.layers().empty());
    EXPECT_TRUE(overlay.persistentAnnotations().empty());
    undo.redo();
    ASSERT_EQ(overlay.persistentAnnotations().size(), 1u);
    EXPECT_EQ(overlay.persistentAnnotations()[0].stopFrameId, stopFrame);
    EXPECT_EQ(overlay.layers().size(), 1u);
}

TEST_F(OverlayFixture, ALayerRedoneAfterAClearIsTrackedAgain) {
    QImage image(QSize(40, 20), QImage::Format_ARGB32);
    image.fill(Qt::green);
    step([&] { overlay.addImageAnnotation(image, "r_pasted.png", {}); });
    undo.undo();
    overlay.clearEphemeralAnnotations();
    undo.redo();
    ASSERT_EQ(overlay.layers().size(), 1u);
    EXPECT_EQ(overlay.ephemeralAnnotations().size(), 1u);
    overlay.clearEphemeralAnnotations();
    EXPECT_TRUE(overlay.layers().empty()) << "a later clear removes the redone drawing";
}

TEST_F(OverlayFixture, ShapeOptionsColourRule) {
    const auto highlight = shape({{"annotationTool", "highlight"}});
    highlight->fillColor = QColor(255, 255, 0, 128);
    highlight->lineWidth = 0;
    highlight->strokeColor = Qt::black;
    overlay.applyShapeOptionsColor(highlight, AnnotationOptionsKind::highlight, Qt::blue);
    EXPECT_EQ(highlight->fillColor->rgb(), QColor(Qt::blue).rgb());
    EXPECT_EQ(highlight->fillColor->alpha(), 128);
    EXPECT_EQ(highlight->strokeColor, QColor(Qt::black)) << "no border, no stroke colour";

    const auto unfilled = shape({{"annotationTool", "highlight"}});
    unfilled->lineWidth = 2;
    overlay.applyShapeOptionsColor(unfilled, AnnotationOptionsKind::highlight, Qt::green);
    EXPECT_NEAR(unfilled->fillColor->alphaF(), 0.3, 0.01);
    EXPECT_EQ(unfilled->strokeColor, QColor(Qt::green));

    const auto line = shape({{"annotationTool", "line"}});
    overlay.applyShapeOptionsColor(line, AnnotationOptionsKind::shape, Qt::cyan);
    EXPECT_EQ(line->strokeColor, QColor(Qt::cyan));
    EXPECT_FALSE(line->fillColor);
    EXPECT_EQ(overlay.style.color, QColor(Qt::cyan));
}

TEST_F(OverlayFixture, PaintsPicturesUprightAndShapesYUp) {
    auto picture = std::make_shared<ImageAnnotationLayer>();
    picture->image = QImage(QSize(10, 10), QImage::Format_ARGB32);
    picture->image.fill(Qt::blue);
    // Top half red: it must show at the top of the widget.
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 10; ++x) {
            picture->image.setPixelColor(x, y, Qt::red);
        }
    }
    picture->frame = QRectF(0, 700, 100, 100); // y-up: the top 100 points
    overlay.addLayer(picture);
    auto dot = std::make_shared<ShapeAnnotationLayer>();
    AnnotationPath path;
    path.addRect({0, 0, 20, 20});
    dot->path = path;
    dot->position = QPointF(500, 10); // near the bottom edge
    dot->fillColor = Qt::green;
    dot->lineWidth = 0;
    overlay.addLayer(dot);
    const QImage grab = overlay.grab().toImage();
    EXPECT_EQ(grab.pixelColor(50, 10), QColor(Qt::red));
    EXPECT_EQ(grab.pixelColor(50, 90), QColor(Qt::blue));
    EXPECT_EQ(grab.pixelColor(510, 780), QColor(Qt::green));
}
