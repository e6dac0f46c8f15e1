#include "Annotations/ui/AnnotationCommand.h"
#include "Annotations/LayerGeometry.h"
#include "Annotations/ui/AnnotationOverlayView.h"
#include "Platform/UndoManager.h"

#include <gtest/gtest.h>

namespace {

struct CommandFixture : ::testing::Test {
    CommandFixture() {
        overlay.resize(800, 450);
        undo.setGroupsByEvent(false);
        overlay.annotationUndoManager = undoOwner;
    }
    void step(const std::function<void()>& edit) {
        undo.beginUndoGrouping();
        edit();
        undo.endUndoGrouping();
    }
    std::shared_ptr<ShapeAnnotationLayer> line() {
        auto layer = std::make_shared<ShapeAnnotationLayer>();
        AnnotationPath path;
        path.moveTo({0, 0});
        path.lineTo({100, 40});
        layer->path = path;
        layer->position = {50, 60};
        layer->lineWidth = 4;
        layer->setValue(AnnotationKeys::tool, "line");
        layer->setValue(AnnotationKeys::lineStart, QPointF(0, 0));
        layer->setValue(AnnotationKeys::lineEnd, QPointF(100, 40));
        return layer;
    }
    // Adds a drawing as the stroke tools do: on screen, listed, stamped, undoable.
    void add(const AnnotationLayerPtr& layer) {
        step([&] {
            overlay.addLayer(layer);
            overlay.registerTransientAnnotation(layer);
            overlay.stampAnnotationOriginals(layer);
            overlay.registerAnnotationUndo(std::make_shared<AddLayerCommand>(&overlay, layer));
            if (overlay.stopFrameMode()) {
                overlay.pinCurrentAnnotation();
            }
        });
    }

    std::shared_ptr<Platform::UndoManager> undoOwner = std::make_shared<Platform::UndoManager>();
    Platform::UndoManager& undo = *undoOwner;
    AnnotationOverlayView overlay;
};

} // namespace

// Each geometry edit is made, registered and then stamped, as the pointer and handle code do.
// Undo must give back the whole geometry from before (stamp and corner keys included, so a later
// refit from the stamp cannot bring the edit back); redo the whole geometry after.
TEST_F(CommandFixture, GeometryCommandsRestoreTheWholeGeometry) {
    struct Case {
        const char* name;
        std::function<AnnotationLayerPtr()> make;
        std::function<std::shared_ptr<AnnotationCommand>(const AnnotationLayerPtr&)> edit;
    };
    const Case cases[] = {
        {"move of a shape", [this] { return line(); },
         [](const AnnotationLayerPtr& layer) {
             const QPointF from = layer->position;
             layer->position += QPointF(30, -12.5);
             return std::make_shared<MoveAnnotationCommand>(layer, from, layer->position);
         }},
        {"move of a text box",
         [] {
             auto text = std::make_shared<TextAnnotationLayer>();
             text->frame = QRectF(100, 100, 200, 50);
             text->text = "Label";
             return text;
         },
         [](const AnnotationLayerPtr& layer) {
             const QPointF from = layerPosition(*layer);
             setLayerPosition(*layer, from + QPointF(-40, 25));
             return std::make_shared<MoveAnnotationCommand>(layer, from, layerPosition(*layer));
         }},
        {"handle resize of a picture",
         [] {
             auto picture = std::make_shared<ImageAnnotationLayer>();
             picture->frame = QRectF(10, 20, 200, 100);
             return picture;
         },
         [](const AnnotationLayerPtr& layer) {
             const QRectF from = layer->frame;
             layer->frame = QRectF(10, 20, 320, 160);
             return std::make_shared<ResizeAnnotationCommand>(layer, from, layer->frame);
         }},
        {"reshape of a line", [this] { return line(); },
         [](const AnnotationLayerPtr& layer) {
             auto shape = std::static_pointer_cast<ShapeAnnotationLayer>(layer);
             const AnnotationPath fromPath = *shape->path;
             const QPointF fromPosition = shape->position;
             const double fromWidth = shape->lineWidth;
             shape->path = shape->path->transformed(QTransform::fromScale(2, 2));
             shape->position = {20, 20};
             return std::make_shared<ResizeShapeCommand>(shape, fromPath, fromPosition, fromWidth);
         }},
        {"endpoint drag, keys included", [this] { return line(); },
         [](const AnnotationLayerPtr& layer) {
             auto shape = std::static_pointer_cast<ShapeAnnotationLayer>(layer);
             const LayerGeometry before = LayerGeometry::capture(*shape);
             AnnotationPath path;
             path.moveTo({0, 0});
             path.lineTo({10, 90});
             shape->path = path;
             shape->setValue(AnnotationKeys::lineEnd, QPointF(10, 90));
             return std::make_shared<ResizeShapeCommand>(shape, before);
         }},
        {"spotlight hole move",
         [] {
             auto spot = std::make_shared<ShapeAnnotationLayer>();
             AnnotationPath veil;
             veil.addRect({0, 0, 800, 450});
             veil.addEllipse({200, 112.5, 400, 225});
             spot->path = veil;
             spot->setValue(AnnotationKeys::tool, "circle");
             spot->setValue(AnnotationKeys::circleStyle, "spotlight");
             spot->setValue(AnnotationKeys::lineStart, QPointF(0.25, 0.25));
             spot->setValue(AnnotationKeys::lineEnd, QPointF(0.75, 0.75));
             return spot;
         },
         [](const AnnotationLayerPtr& layer) {
             auto spot = std::static_pointer_cast<ShapeAnnotationLayer>(layer);
             const LayerGeometry before = LayerGeometry::capture(*spot);
             AnnotationPath veil;
             veil.addRect({0, 0, 800, 450});
             veil.addEllipse({280, 112.5, 400, 225});
             spot->path = veil;
             spot->setValue(AnnotationKeys::lineStart, QPointF(0.35, 0.25));
             spot->setValue(AnnotationKeys::lineEnd, QPointF(0.85, 0.75));
             return std::make_shared<ResizeShapeCommand>(spot, before);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AnnotationLayerPtr layer = c.make();
        add(layer);
        const LayerGeometry before = LayerGeometry::capture(*layer);
        step([&] {
            overlay.registerAnnotationUndo(c.edit(layer));
            overlay.stampAnnotationOriginals(layer);
        });
        const LayerGeometry after = LayerGeometry::capture(*layer);
        ASSERT_NE(before, after);

        undo.undo();
        EXPECT_EQ(LayerGeometry::capture(*layer), before);
        undo.redo();
        EXPECT_EQ(LayerGeometry::capture(*layer), after);
        undo.undo();
        EXPECT_EQ(LayerGeometry::capture(*layer), before);
        undo.removeAllActions();
    }
}

TEST_F(CommandFixture, StampRecordsTheAuthoringGeometryPerKind) {
    overlay.setVideoRect({100, 0, 600, 450});
    const auto shape = line();
    overlay.stampAnnotationOriginals(shape);
    EXPECT_EQ(shape->value("origRefSize").toSizeF(), QSizeF(800, 450));
    EXPECT_EQ(shape->value("origVideoRect").toRectF(), QRectF(100, 0, 600, 450));
    EXPECT_EQ(shape->value("origPath").value<AnnotationPath>(), *shape->path);
    EXPECT_EQ(shape->value("origLineWidth").toDouble(), 4);
    EXPECT_EQ(shape->value("origPosition").toPointF(), QPointF(50, 60));
    EXPECT_EQ(shape->value("origLineEnd").toPointF(), QPointF(100, 40));
    EXPECT_FALSE(shape->hasValue("origFrame"));

    auto textLayer = std::make_shared<TextAnnotationLayer>();
    textLayer->frame = QRectF(1, 2, 30, 40);
    textLayer->font.setPixelSize(28);
    overlay.setVideoRect({});
    overlay.stampAnnotationOriginals(textLayer);
    EXPECT_EQ(textLayer->value("origVideoRect").toRectF(), QRectF(0, 0, 800, 450))
        << "bounds without a picture";
    EXPECT_EQ(textLayer->value("origFrame").toRectF(), QRectF(1, 2, 30, 40));
    EXPECT_EQ(textLayer->value("origFontSize").toDouble(), 28);
    EXPECT_FALSE(textLayer->hasValue("origPosition"));

    // A stamp of a shape that lost its path keeps the earlier path.
    shape->path.reset();
    shape->lineWidth = 9;
    overlay.stampAnnotationOriginals(shape);
    EXPECT_FALSE(shape->value("origPath").value<AnnotationPath>().isEmpty());
    EXPECT_EQ(shape->value("origLineWidth").toDouble(), 9);
}

TEST_F(CommandFixture, UndoneAdditionsAndDeletionsKeepTheirPins) {
    const QUuid stopFrame = QUuid::createUuid();
    overlay.setStopFrameMode(true);
    overlay.currentStopFrameId = stopFrame;
    const auto first = line();
    const auto second = line();
    add(first);
    add(second);
    ASSERT_EQ(overlay.persistentAnnotations().size(), 2u);

    // Deleting the first pinned drawing and undoing it pins it again, last and on top.
    step([&] {
        auto entry = overlay.takePinnedEntry(first);
        overlay.removeLayer(first);
        overlay.registerAnnotationUndo(std::make_shared<RemoveLayerCommand>(&overlay, first, entry));
    });
    EXPECT_FALSE(overlay.containsLayer(first));
    undo.undo();
    ASSERT_EQ(overlay.persistentAnnotations().size(), 2u);
    EXPECT_EQ(overlay.persistentAnnotations().back().layer, first);
    EXPECT_EQ(overlay.persistentAnnotations().back().stopFrameId, stopFrame);
    EXPECT_EQ(overlay.layers().back(), first);
    undo.redo();
    EXPECT_EQ(overlay.persistentAnnotations().size(), 1u);
    EXPECT_FALSE(overlay.containsLayer(first));

    // Undoing an addition takes the pin with it; redoing puts the same entry back.
    const PersistentAnnotation pinned = overlay.persistentAnnotations().front();
    undo.undo(); // the deletion again
    undo.undo(); // the second drawing's addition
    EXPECT_FALSE(overlay.containsLayer(second));
    undo.redo();
    ASSERT_TRUE(overlay.containsLayer(second));
    EXPECT_EQ(overlay.persistentAnnotations().back().layer, second);
    EXPECT_EQ(overlay.persistentAnnotations().back().timestamp, pinned.timestamp);
    EXPECT_EQ(overlay.persistentAnnotations().back().stopFrameId, stopFrame);
}

TEST_F(CommandFixture, AnUndoneUnpinnedDrawingLeavesTheLists) {
    const auto stroke = line();
    add(stroke);
    undo.undo();
    EXPECT_FALSE(overlay.containsLayer(stroke));
    EXPECT_TRUE(overlay.ephemeralAnnotations().empty()) << "no phantom snap target or pin candidate";
    undo.redo();
    EXPECT_EQ(overlay.layers().back(), stroke);
    ASSERT_EQ(overlay.ephemeralAnnotations().size(), 1u);
    EXPECT_TRUE(overlay.persistentAnnotations().empty());
}

// The records stored after an undo must be those of the stop frame the edit was made on, also once
// the user has moved on to another stop frame or back to the video.
TEST_F(CommandFixture, UndoReportsTheStopFrameTheEditBelongsTo) {
    const QUuid frameA = QUuid::createUuid();
    const QUuid frameB = QUuid::createUuid();
    int shownEdits = 0;
    std::vector<QUuid> hiddenEdits;
    overlay.onStopFrameAnnotationsEdited = [&shownEdits] { ++shownEdits; };
    overlay.onHiddenStopFrameAnnotationsEdited = [&hiddenEdits](const QUuid& id) {
        hiddenEdits.push_back(id);
    };
    overlay.setStopFrameMode(true);
    overlay.currentStopFrameId = frameA;
    const auto stroke = line();
    add(stroke);
    shownEdits = 0;

    overlay.currentStopFrameId = frameB;
    overlay.updatePersistentVisibility();
    undo.undo();
    EXPECT_EQ(shownEdits, 0) << "frame B's records are not rewritten";
    EXPECT_EQ(hiddenEdits, std::vector<QUuid>{frameA});
    EXPECT_TRUE(overlay.annotationLayers(frameA).empty());

    overlay.setStopFrameMode(false);
    undo.redo();
    EXPECT_EQ(hiddenEdits, (std::vector<QUuid>{frameA, frameA, frameA}));
    EXPECT_EQ(overlay.annotationLayers(frameA), std::vector<AnnotationLayerPtr>{stroke});
    EXPECT_TRUE(stroke->hidden) << "a stop frame's drawing stays hidden over the video";

    overlay.setStopFrameMode(true);
    overlay.currentStopFrameId = frameA;
    undo.undo();
    EXPECT_EQ(shownEdits, 1);
}
