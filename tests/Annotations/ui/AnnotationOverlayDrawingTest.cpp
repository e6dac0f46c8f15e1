/*
 * Tests how presses, drags and releases on the overlay become finished drawings. The fixture's
 * stroke sends a press, the drag steps and the release inside one undo group, and the tests then
 * read the layer's path, its stored keys and the overlay's lists. Drag steps build the path of the
 * shape tools, while the stored end point comes from the release, so the two can differ. A
 * freehand stroke with modifier keys held shows a preview layer that replaces the raw stroke on
 * release. Coordinates have y pointing up unless a test sends real mouse events or reads pixels.
 */
#include "Annotations/AnnotationGeometry.h"
#include "Annotations/ShapeDetector.h"
#include "Annotations/ui/AnnotationOverlayView.h"
#include "Platform/UndoManager.h"
#include "Platform/UserDefaults.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// An overlay of 800 by 450 inside a larger host that counts as shown but never appears on the
// screen. The host is the overlay's parent and deletes it.
struct OverlayDrawing : ::testing::Test {
    OverlayDrawing() {
        host.resize(1000, 600);
        host.setAttribute(Qt::WA_DontShowOnScreen);
        host.show();
        overlay = new AnnotationOverlayView(&host);
        overlay->resize(800, 450);
        overlay->show();
        overlay->setVideoRect({0, 0, 800, 450});
        overlay->annotationUndoManager = undoOwner;
        // Modifier keys are read through this callback, so a test sets the modifiers field instead
        // of sending key events.
        overlay->modifiersProvider = [this] { return modifiers; };
        // With grouping by event switched off, a change needs an explicit group around it. Tests
        // that do not go through stroke open and close their own.
        undoOwner->setGroupsByEvent(false);
        // Stored highlight settings would replace the defaults that the tests expect, a border of
        // 4 and a fill opacity of 0.3.
        Platform::UserDefaults::standard().remove("zentu.highlightBorderWidth");
        Platform::UserDefaults::standard().remove("zentu.highlightFillOpacity");
    }
    // One stroke as one undo step.
    std::shared_ptr<ShapeAnnotationLayer> stroke(DrawingTool tool, const std::vector<QPointF>& points) {
        overlay->setCurrentTool(tool);
        undoOwner->beginUndoGrouping();
        overlay->beginAnnotation(points.front());
        // The last point goes to the release alone, so a stroke of two points has no drag step at
        // all. Writing i + 1 < size avoids subtracting from an unsigned size.
        for (size_t i = 1; i + 1 < points.size(); ++i) {
            overlay->continueAnnotation(points[i]);
        }
        overlay->completeAnnotation(points.back());
        undoOwner->endUndoGrouping();
        // Returns the topmost layer, which is an older one if this stroke drew nothing. The result
        // is null if there are no layers or if the topmost one is not a shape.
        return overlay->layers().empty()
                   ? nullptr
                   : std::dynamic_pointer_cast<ShapeAnnotationLayer>(overlay->layers().back());
    }
    // Gives steps + 1 points with both ends included. With the default of 10 steps, the last drag
    // point is 90% of the way: (90, 0) for a line from (0, 0) to (100, 0).
    std::vector<QPointF> straight(QPointF from, QPointF to, int steps = 10) {
        std::vector<QPointF> points;
        for (int i = 0; i <= steps; ++i) {
            points.push_back(from + (to - from) * (static_cast<double>(i) / steps));
        }
        return points;
    }
    // The last point comes back to the first, up to rounding, so the stroke counts as closed.
    std::vector<QPointF> loop(QPointF centre, double radius, int count = 60) {
        std::vector<QPointF> points;
        for (int i = 0; i <= count; ++i) {
            const double t = 2 * std::numbers::pi * i / count;
            points.emplace_back(centre.x() + radius * std::cos(t), centre.y() + radius * std::sin(t));
        }
        return points;
    }

    QWidget host;
    AnnotationOverlayView* overlay = nullptr;
    std::shared_ptr<Platform::UndoManager> undoOwner = std::make_shared<Platform::UndoManager>();
    Qt::KeyboardModifiers modifiers;
};

} // namespace

TEST_F(OverlayDrawing, PressesAreIgnoredWhileTheVideoPlaysOutsideStopFrames) {
    overlay->isPlayingProvider = [] { return true; };
    // The overlay is still empty, so null here does mean that nothing was drawn.
    EXPECT_EQ(stroke(DrawingTool::line, straight({10, 10}, {100, 10})), nullptr);
    overlay->setStopFrameMode(true);
    overlay->currentStopFrameId = QUuid::createUuid();
    const auto layer = stroke(DrawingTool::line, straight({10, 10}, {100, 10}));
    ASSERT_NE(layer, nullptr) << "on a stop frame drawing goes on while the player runs";
    // On a stop frame a finished stroke is pinned at once and does not pass through the ephemeral
    // list.
    ASSERT_EQ(overlay->persistentAnnotations().size(), 1u);
    EXPECT_EQ(overlay->persistentAnnotations()[0].stopFrameId, overlay->currentStopFrameId);
    EXPECT_TRUE(overlay->ephemeralAnnotations().empty());
    // stroke returns the topmost layer, so getting the earlier line back shows that no new one was
    // added.
    EXPECT_EQ(stroke(DrawingTool::off, straight({10, 10}, {100, 10})), layer)
        << "the selection tool draws nothing";
}

TEST_F(OverlayDrawing, FinishedStrokesCarryTheirToolAndStyleKeys) {
    struct Case {
        DrawingTool tool;
        ArrowVariant variant = ArrowVariant::single;
        LineStyle lineStyle = LineStyle::solid;
        CircleStyle circleStyle = CircleStyle::standard;
        // The keys that the finished layer must hold. The optional keys checked further down must
        // be absent if they are not listed here.
        QVariantMap keys;
    };
    const QPointF s(100, 100);
    const QPointF e(200, 150);
    const Case cases[] = {
        {DrawingTool::freehand, {}, {}, {}, {{"annotationTool", "freehand"}}},
        {DrawingTool::line,
         {},
         LineStyle::wavy,
         {},
         {{"annotationTool", "line"}, {"lineStyle", "wavy"}, {"lineStart", s}, {"lineEnd", e}}},
        {DrawingTool::arrow,
         ArrowVariant::measurement,
         {},
         {},
         {{"annotationTool", "arrow"}, {"arrowVariant", "measurement"}, {"lineStart", s}, {"lineEnd", e}}},
        {DrawingTool::circle,
         {},
         {},
         CircleStyle::backwardC,
         {{"annotationTool", "circle"}, {"circleStyle", "backwardC"}}},
        {DrawingTool::highlight, {}, {}, {}, {{"annotationTool", "highlight"}}},
    };
    for (const Case& c : cases) {
        overlay->arrowVariant = c.variant;
        overlay->lineStyle = c.lineStyle;
        overlay->circleStyle = c.circleStyle;
        const auto layer = stroke(c.tool, straight(s, e));
        ASSERT_NE(layer, nullptr);
        const std::string name = drawingToolName(c.tool).toStdString();
        for (auto it = c.keys.begin(); it != c.keys.end(); ++it) {
            EXPECT_EQ(layer->value(it.key()), it.value()) << name << " " << it.key().toStdString();
        }
        // A stray key would make a drawing look like the product of another tool, so absence is
        // checked as well as presence.
        for (const char* absent : {"arrowVariant", "lineStyle", "circleStyle", "lineStart"}) {
            if (!c.keys.contains(absent)) {
                EXPECT_FALSE(layer->hasValue(absent)) << name << " " << absent;
            }
        }
        EXPECT_TRUE(layer->hasValue("origPath")) << name << ": stamped";
        EXPECT_EQ(overlay->ephemeralAnnotations().back(), layer) << name;
        // Ten steps give 11 points, so the press and the release are both recorded along with the
        // drag.
        EXPECT_EQ(overlay->ephemeralPointAnnotations.back().size(), 11u) << name;
        EXPECT_EQ(overlay->currentAnnotationLayer(), nullptr) << name;
    }
    EXPECT_EQ(overlay->layers().size(), 5u);
    undoOwner->undo();
    EXPECT_EQ(overlay->layers().size(), 4u) << "each stroke is one undo step";
}

TEST_F(OverlayDrawing, ShapesFollowTheirToolWhileDragging) {
    overlay->setCurrentTool(DrawingTool::circle);
    overlay->beginAnnotation({0, 0});
    overlay->continueAnnotation({40, 10});
    auto layer = std::dynamic_pointer_cast<ShapeAnnotationLayer>(overlay->currentAnnotationLayer());
    ASSERT_TRUE(layer && layer->path);
    // The longer side of the drag, 40 against 10, is the diameter. The circle therefore reaches
    // from 5 - 20 = -15 to 25 in y, beyond the dragged box.
    EXPECT_EQ(layer->path->boundingRect(), QRectF(0, -15, 40, 40)) << "diameter 40 around (20, 5)";
    overlay->completeAnnotation({90, 90});
    EXPECT_EQ(layer->path->boundingRect(), QRectF(0, -15, 40, 40)) << "the release does not rebuild it";

    overlay->setCurrentTool(DrawingTool::highlight);
    overlay->beginAnnotation({50, 60});
    overlay->continueAnnotation({10, 20});
    layer = std::dynamic_pointer_cast<ShapeAnnotationLayer>(overlay->currentAnnotationLayer());
    // The drag runs towards smaller x and y, and the rectangle must still come out with a positive
    // size.
    EXPECT_EQ(layer->path->boundingRect(), QRectF(10, 20, 40, 40));
    ASSERT_TRUE(layer->fillColor);
    EXPECT_NEAR(layer->fillColor->alphaF(), 0.3, 0.001);
    EXPECT_EQ(layer->lineWidth, 4);
    overlay->completeAnnotation({10, 20});

    // The setting is read when a stroke begins, so it applies from the next press onwards.
    Platform::UserDefaults::standard().set("zentu.highlightBorderWidth", 0.0);
    overlay->beginAnnotation({50, 60});
    layer = std::dynamic_pointer_cast<ShapeAnnotationLayer>(overlay->currentAnnotationLayer());
    EXPECT_EQ(layer->lineWidth, 0);
    EXPECT_EQ(layer->strokeColor.alpha(), 0) << "no visible border";
    overlay->completeAnnotation({50, 60});
    Platform::UserDefaults::standard().remove("zentu.highlightBorderWidth");

    overlay->setCurrentTool(DrawingTool::line);
    overlay->lineStyle = LineStyle::dashed;
    const auto dashed = stroke(DrawingTool::line, straight({0, 0}, {100, 0}));
    EXPECT_EQ(dashed->lineDashPattern, (std::vector<double>{8, 6}));
    overlay->arrowVariant = ArrowVariant::dashed;
    const auto dashedArrow = stroke(DrawingTool::arrow, straight({0, 0}, {100, 0}));
    EXPECT_TRUE(dashedArrow->lineDashPattern.empty()) << "its dashes are in the path";
    EXPECT_EQ(*dashedArrow->path, AnnotationGeometry::dashedArrowPath({0, 0}, {90, 0}, 8, 6, 10))
        << "built by the last drag step; the release does not rebuild it";
}

TEST_F(OverlayDrawing, PressAndReleaseWithoutDragLeavesAPathlessLayer) {
    // Two points mean no drag step, and the path is built by drag steps. The layer still joins the
    // list and can be undone.
    const auto layer = stroke(DrawingTool::arrow, {{30, 30}, {30, 30}});
    ASSERT_NE(layer, nullptr);
    EXPECT_FALSE(layer->path);
    EXPECT_EQ(overlay->ephemeralAnnotations().back(), layer);
    EXPECT_TRUE(undoOwner->canUndo());
}

TEST_F(OverlayDrawing, SpotlightStoresItsCornersAndReturnsToTheSelectionTool) {
    overlay->setVideoRect({0, 25, 800, 400});
    overlay->circleStyle = CircleStyle::spotlight;
    std::vector<DrawingTool> told;
    overlay->onToolChangedProgrammatically = [&told](DrawingTool tool) { told.push_back(tool); };
    // The square of side 200 around (200, 175), in fractions of the picture.
    const auto layer = stroke(DrawingTool::circle, {{100, 125}, {300, 225}, {300, 225}});
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->pointValue(AnnotationKeys::lineStart), QPointF(0.125, 0.125));
    EXPECT_EQ(layer->pointValue(AnnotationKeys::lineEnd), QPointF(0.375, 0.625));
    EXPECT_EQ(*layer->path, overlay->buildSpotlightPath({0.125, 0.125}, {0.375, 0.625}));
    EXPECT_EQ(layer->lineWidth, 0);
    EXPECT_EQ(overlay->currentTool(), DrawingTool::off);
    EXPECT_EQ(told, (std::vector<DrawingTool>{DrawingTool::off}));
}

TEST_F(OverlayDrawing, FreehandClicksLeaveADotACrossOrARing) {
    struct Case {
        Qt::KeyboardModifiers modifiers;
        QRectF bounds;
        bool filled;
    };
    const QPointF at(100, 100);
    // The dot is 12 across, so it covers 94 to 106; the other two marks are 15 across and cover
    // 92.5 to 107.5. The dot is filled and has no outline, while the others are outlines of width
    // 4.
    const Case cases[] = {
        {Qt::NoModifier, QRectF(94, 94, 12, 12), true},
        {Qt::ShiftModifier, QRectF(92.5, 92.5, 15, 15), false},
        {Qt::MetaModifier, QRectF(92.5, 92.5, 15, 15), false}, // Control: Super
    };
    for (const Case& c : cases) {
        modifiers = c.modifiers;
        // The pointer strays by no more than 2 from the press, which still counts as a click and
        // not as a stroke.
        const auto layer = stroke(DrawingTool::freehand, {at, {101, 101}, {102, 100}});
        ASSERT_NE(layer, nullptr);
        ASSERT_TRUE(layer->path);
        EXPECT_EQ(layer->path->boundingRect(), c.bounds) << c.modifiers.toInt();
        EXPECT_EQ(layer->fillColor.has_value(), c.filled) << c.modifiers.toInt();
        EXPECT_EQ(layer->lineWidth, c.filled ? 0 : 4) << c.modifiers.toInt();
        EXPECT_FALSE(layer->hidden);
        EXPECT_EQ(overlay->freehandPreviewLayer(), nullptr);
    }
    EXPECT_EQ(overlay->layers().size(), 3u);
}

TEST_F(OverlayDrawing, FreehandStrokesAreSmoothedAndTwoPointsAreStraight) {
    const auto two = stroke(DrawingTool::freehand, {{10, 10}, {60, 40}});
    ASSERT_TRUE(two && two->path);
    // Two elements are the move to the first point and one straight line; there is nothing to
    // smooth.
    EXPECT_EQ(two->path->elements().size(), 2u);
    EXPECT_EQ(two->path->currentPoint(), QPointF(60, 40));

    const std::vector<QPointF> scribble{{0, 0}, {10, 8}, {20, 2}, {30, 9}, {40, 1}, {50, 7}};
    const auto smoothed = stroke(DrawingTool::freehand, scribble);
    EXPECT_EQ(*smoothed->path, overlay->smoothedStrokePath(scribble));
    EXPECT_EQ(smoothed->value("annotationTool"), "freehand");
    overlay->freehandSmoothingEnabled = false;
    // With smoothing off, even these six points give a path of two elements.
    EXPECT_EQ(overlay->smoothedStrokePath(scribble).elements().size(), 2u);
}

TEST_F(OverlayDrawing, ClosedStrokesPulseAndClosedFreehandLoopsAreRecognised) {
    // The release at (105, 105) is about 7 away from the press at (100, 100), near enough to count
    // as closed.
    const auto line = stroke(DrawingTool::line, {{100, 100}, {200, 100}, {200, 160}, {105, 105}});
    EXPECT_EQ(overlay->pulsingLayer(), line) << "a line dragged out and back pulses";
    const auto straightLine = stroke(DrawingTool::line, straight({100, 300}, {300, 300}));
    EXPECT_NE(overlay->pulsingLayer(), straightLine);

    const std::vector<QPointF> circle = loop({400, 200}, 80);
    const auto recognised = stroke(DrawingTool::freehand, circle);
    // The detector is run on the same points, so the test compares against its result and does not
    // fix the exact shape here.
    const auto detected = ShapeDetector::detectShape(circle);
    ASSERT_TRUE(detected && detected->isClosed);
    EXPECT_EQ(*recognised->path, detected->path);
    EXPECT_EQ(recognised->value("annotationTool"), "freehand");
    EXPECT_FALSE(recognised->hasValue("lineStart"));

    // Ends 120 away from its start, so it is not closed and must not be replaced by a detected
    // shape.
    const std::vector<QPointF> open{{0, 0}, {30, 20}, {60, 0}, {90, 20}, {120, 0}};
    const auto scribble = stroke(DrawingTool::freehand, open);
    EXPECT_EQ(*scribble->path, overlay->smoothedStrokePath(open)) << "an open stroke stays smoothed";
}

TEST_F(OverlayDrawing, LabelsArePlacedByThePressAndOpenForTyping) {
    std::vector<DrawingTool> told;
    overlay->onToolChangedProgrammatically = [&told](DrawingTool tool) { told.push_back(tool); };
    overlay->setCurrentTool(DrawingTool::label);
    undoOwner->beginUndoGrouping();
    overlay->beginAnnotation({200, 100});
    overlay->continueAnnotation({300, 100});
    overlay->completeAnnotation({300, 100});
    undoOwner->endUndoGrouping();
    ASSERT_EQ(overlay->layers().size(), 1u);
    const auto label = std::dynamic_pointer_cast<TextAnnotationLayer>(overlay->layers().front());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, "Text");
    EXPECT_EQ(label->frame.width(), 99);
    // The label is centred on the press; dragging 100 to the right does not move it.
    EXPECT_EQ(label->frame.center(), QPointF(200, 100));
    EXPECT_EQ(label->foregroundColor, overlay->style.color);
    EXPECT_TRUE(label->hasValue("origFrame"));
    EXPECT_EQ(overlay->currentTool(), DrawingTool::off);
    EXPECT_EQ(told, (std::vector<DrawingTool>{DrawingTool::off}));
    EXPECT_TRUE(undoOwner->canUndo());
    EXPECT_EQ(overlay->editingTextLayer(), nullptr) << "the editor opens a turn later";
    // Waiting runs the event loop, without which the editor would not open.
    ASSERT_TRUE(QTest::qWaitFor([this] { return overlay->editingTextLayer() != nullptr; }));
    EXPECT_EQ(overlay->editingTextLayer(), label);
}

TEST(AnnotationOverlayOverrides, ModifiersChooseTheMode) {
    using M = FreehandOverrideMode;
    // The names are those of the Mac keys: control is Qt's Meta and command is Qt's Control.
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers control = Qt::MetaModifier;
    const Qt::KeyboardModifiers option = Qt::AltModifier;
    const Qt::KeyboardModifiers command = Qt::ControlModifier;
    // Command alone gives an arrow, and added to shift, control or option alone it gives the arrow
    // form of that line. With two or three of those keys held, command makes no difference. The
    // keypad flag is ignored.
    const std::vector<std::pair<Qt::KeyboardModifiers, std::optional<M>>> cases{
        {Qt::NoModifier, std::nullopt},
        {Qt::KeypadModifier, std::nullopt},
        {command, M::arrow},
        {shift, M::line},
        {shift | command, M::lineArrow},
        {control, M::dashedLine},
        {control | command, M::dashedArrow},
        {option, M::wavy},
        {option | command, M::wavyArrow},
        {control | option, M::backward},
        {control | option | command, M::backward},
        {shift | control, M::circle},
        {shift | control | command, M::circle},
        {shift | control | option, M::stopCap},
        {shift | control | option | command, M::stopCap},
        {shift | option, M::measurement},
        {shift | option | command, M::measurement},
    };
    for (const auto& [keys, mode] : cases) {
        EXPECT_EQ(AnnotationOverlayView::overrideModeFor(keys), mode) << keys.toInt();
    }
}

TEST_F(OverlayDrawing, OverrideStrokesBecomeTheirTargetShape) {
    struct Case {
        Qt::KeyboardModifiers modifiers;
        // A key listed with an empty value must not be set on the layer.
        QVariantMap keys;
        bool dashed;
    };
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers control = Qt::MetaModifier;
    const Qt::KeyboardModifiers option = Qt::AltModifier;
    const Qt::KeyboardModifiers command = Qt::ControlModifier;
    const Case cases[] = {
        {shift, {{"annotationTool", "line"}, {"lineStyle", "solid"}}, false},
        {control, {{"annotationTool", "line"}, {"lineStyle", "dashed"}}, true},
        {control | command,
         {{"annotationTool", "arrow"}, {"arrowVariant", "single"}, {"lineStyle", {}}},
         false},
        {shift | command,
         {{"annotationTool", "arrow"}, {"arrowVariant", "single"}, {"lineStyle", "solid"}},
         false},
        {command, {{"annotationTool", "arrow"}, {"arrowVariant", "single"}}, false},
        {option, {{"annotationTool", "freehand"}, {"arrowVariant", {}}}, false},
        {option | command, {{"annotationTool", "arrow"}, {"arrowVariant", "single"}}, false},
        {shift | control, {{"annotationTool", "circle"}, {"circleStyle", "standard"}}, false},
        {control | option, {{"annotationTool", "circle"}, {"circleStyle", "backwardC"}}, false},
        {shift | control | option, {{"annotationTool", "arrow"}, {"arrowVariant", "stopCap"}}, false},
        {shift | option, {{"annotationTool", "arrow"}, {"arrowVariant", "measurement"}}, false},
    };
    int row = 0;
    for (const Case& c : cases) {
        modifiers = c.modifiers;
        // Rows are 35 apart, more than the 18 within which a straight stroke's start snaps to an
        // earlier end, so the strokes do not affect each other. After the increment, row is also
        // the number of strokes drawn, which the layer count below relies on.
        const double y = 20 + 35 * row++;
        std::vector<QPointF> points = straight({50, y}, {350, y + 10}, 30);
        const auto layer = stroke(DrawingTool::freehand, points);
        ASSERT_NE(layer, nullptr);
        ASSERT_TRUE(layer->path) << c.modifiers.toInt();
        for (auto it = c.keys.begin(); it != c.keys.end(); ++it) {
            EXPECT_EQ(layer->value(it.key()), it.value())
                << c.modifiers.toInt() << " " << it.key().toStdString();
        }
        EXPECT_EQ(!layer->lineDashPattern.empty(), c.dashed) << c.modifiers.toInt();
        EXPECT_EQ(overlay->layers().size(), static_cast<size_t>(row)) << "the raw stroke is gone";
        EXPECT_EQ(overlay->ephemeralAnnotations().back(), layer);
        EXPECT_FALSE(layer->hidden);
        EXPECT_FALSE(overlay->freehandPreviewMode());
        EXPECT_EQ(overlay->freehandPreviewLayer(), nullptr);
    }
}

TEST_F(OverlayDrawing, OverridePreviewHidesTheRawStroke) {
    modifiers = Qt::ShiftModifier;
    overlay->setCurrentTool(DrawingTool::freehand);
    undoOwner->beginUndoGrouping();
    overlay->beginAnnotation({10, 10});
    overlay->continueAnnotation({50, 30});
    overlay->continueAnnotation({100, 20});
    // Both layers are taken while the drag is still going on, because the release removes one and
    // clears the overlay's reference to the other.
    const auto raw = overlay->currentAnnotationLayer();
    const auto preview = overlay->freehandPreviewLayer();
    ASSERT_TRUE(raw && preview);
    EXPECT_TRUE(raw->hidden);
    EXPECT_FALSE(preview->hidden);
    AnnotationPath segment;
    segment.moveTo({10, 10});
    segment.lineTo({100, 20});
    EXPECT_EQ(*preview->path, segment) << "a straight segment from the start to the pointer";
    overlay->completeAnnotation({120, 20});
    undoOwner->endUndoGrouping();
    // The very same preview object becomes the finished drawing and is not copied, so pointers to
    // it stay valid. Its stored end is the release point, not the last drag point.
    EXPECT_EQ(overlay->layers(), (std::vector<AnnotationLayerPtr>{preview}));
    EXPECT_EQ(preview->pointValue(AnnotationKeys::lineEnd), QPointF(120, 20));

    undoOwner->undo();
    // The raw stroke came and went inside the same group as its result, so one undo has to cover
    // all of it.
    EXPECT_TRUE(overlay->layers().empty()) << "undo removes the result; the raw stroke never comes back";
}

TEST_F(OverlayDrawing, CommandClickLeavesNothing) {
    modifiers = Qt::ControlModifier; // Command: Ctrl
    // Command asks for an arrow, and one without length is dropped together with its recorded
    // points. The undo group that stroke opened stays empty, so there is nothing to undo.
    EXPECT_EQ(stroke(DrawingTool::freehand, {{10, 10}, {10, 10}}), nullptr);
    EXPECT_TRUE(overlay->ephemeralAnnotations().empty());
    EXPECT_TRUE(overlay->ephemeralPointAnnotations.empty());
    EXPECT_FALSE(undoOwner->canUndo());
}

TEST_F(OverlayDrawing, StraightOverridesSnapTheirStartToRememberedEnds) {
    modifiers = Qt::ShiftModifier;
    stroke(DrawingTool::freehand, straight({100, 100}, {200, 100}));
    // The start (210, 110) is about 14.1 from (200, 100), inside the snapping distance.
    const auto second = stroke(DrawingTool::freehand, straight({210, 110}, {300, 200}));
    EXPECT_EQ(second->pointValue(AnnotationKeys::lineStart), QPointF(200, 100))
        << "within 18 of the first's end";
    EXPECT_EQ(second->path->firstPoint(), QPointF(200, 100));
    const auto far = stroke(DrawingTool::freehand, straight({400, 400}, {300, 400}));
    EXPECT_EQ(far->pointValue(AnnotationKeys::lineStart), QPointF(400, 400));
    modifiers = Qt::ControlModifier;
    // The start is about 2.2 from the remembered (400, 400), so a straight line would have snapped
    // here.
    const auto arrow = stroke(DrawingTool::freehand, straight({402, 401}, {500, 300}));
    EXPECT_EQ(arrow->pointValue(AnnotationKeys::lineStart), QPointF(402, 401)) << "free arrows never snap";

    // Both points are more than 70 from any remembered end, so they come back unchanged.
    EXPECT_EQ(overlay->snappedEndpoint({150, 300}), QPointF(150, 300));
    EXPECT_EQ(overlay->snappedEndpoint({250, 150}), QPointF(250, 150));
    // Equally near the first line's start (100, 100) and a later end: the earlier point wins.
    modifiers = Qt::ShiftModifier;
    // The end (100, 120) is 20 from (100, 100), too far to be pulled onto it. That leaves (100,
    // 110) exactly 10 from both points.
    stroke(DrawingTool::freehand, straight({600, 100}, {100, 120}));
    EXPECT_EQ(overlay->snappedEndpoint({100, 110}), QPointF(100, 100));
}

TEST_F(OverlayDrawing, OnlyTheLastFortyEndPointsAreRemembered) {
    modifiers = Qt::ShiftModifier;
    // 21 lines have 42 ends, two more than are kept, so both ends of the first line at y 10 drop
    // out and (10, 30) comes first. Rows 20 apart are too far for a start to snap to the row
    // before.
    for (int i = 0; i < 21; ++i) {
        const double y = 10 + 20 * i;
        stroke(DrawingTool::freehand, straight({10, y}, {50, y}));
    }
    const auto& remembered = overlay->recentLineEndpoints();
    ASSERT_EQ(remembered.size(), 40u);
    EXPECT_EQ(remembered.front(), QPointF(10, 30)) << "the first result's ends were dropped";
    overlay->clearAnnotations();
    EXPECT_EQ(overlay->recentLineEndpoints().size(), 40u) << "clearing drawings keeps them";
}

TEST_F(OverlayDrawing, DrawnLinesKeepTheirEndPointsThroughARescale) {
    const auto line = stroke(DrawingTool::line, straight({100, 100}, {200, 150}));
    overlay->resize(1600, 900);
    overlay->setVideoRect({0, 0, 1600, 900});
    // Called directly because the rescale is put off after a resize, and the test should not have
    // to wait for it.
    overlay->performDeferredRescale();
    EXPECT_EQ(line->pointValue(AnnotationKeys::lineStart), QPointF(200, 200));
    EXPECT_EQ(line->pointValue(AnnotationKeys::lineEnd), QPointF(400, 300));
    // The last drag step was at (190, 145), which doubles to (380, 290), while the stored end
    // (200, 150) doubles to (400, 300). The path and the keys are scaled separately and keep their
    // difference.
    EXPECT_EQ(line->path->currentPoint(), QPointF(380, 290)) << "the path of the last drag step, doubled";
}

TEST_F(OverlayDrawing, MouseStrokesArriveInTheOverlaysYUpCoordinates) {
    overlay->setCurrentTool(DrawingTool::arrow);
    // Real mouse events do not go through stroke, so the undo group has to be opened here.
    undoOwner->beginUndoGrouping();
    QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(100, 50));
    QTest::mouseMove(overlay, QPoint(200, 150));
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(200, 150));
    undoOwner->endUndoGrouping();
    ASSERT_EQ(overlay->layers().size(), 1u);
    const auto& arrow = *overlay->layers().front();
    // Widget y counts down from the top: 450 - 50 = 400 for the press and 450 - 150 = 300 for the
    // release.
    EXPECT_EQ(arrow.pointValue(AnnotationKeys::lineStart), QPointF(100, 400)) << "450 high: y is flipped";
    EXPECT_EQ(arrow.pointValue(AnnotationKeys::lineEnd), QPointF(200, 300));

    overlay->setCurrentTool(DrawingTool::off);
    QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(300, 300));
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(300, 300));
    EXPECT_EQ(overlay->layers().size(), 1u) << "the selection tool draws nothing";
}

TEST_F(OverlayDrawing, PaintedStrokesShowTheirLatestLook) {
    // y 225 is half the height of 450, so this line lies at the same y in both directions and the
    // first pixel checks need no conversion.
    const auto line = stroke(DrawingTool::line, straight({100, 225}, {300, 225}));
    // Each call paints the overlay afresh, so it shows the state at that moment.
    const auto colourAt = [this](QPoint point) { return overlay->grab().toImage().pixelColor(point); };
    EXPECT_EQ(colourAt({200, 225}), QColor(255, 0, 0));
    // The layer's fields are changed directly and the overlay is not told, so painting itself has
    // to notice the difference.
    line->strokeColor = Qt::blue;
    EXPECT_EQ(colourAt({200, 225}), QColor(0, 0, 255))
        << "a changed drawing is drawn again, not from its old bitmap";
    line->position = {0, 100};
    // The line is now at y 225 + 100 = 325, which is 450 - 325 = 125 on the screen.
    EXPECT_EQ(colourAt({200, 125}), QColor(0, 0, 255)) << "moved up by 100 (y down on screen)";
    // The old place must be fully transparent again, with nothing left of the line as it was
    // before the move.
    EXPECT_EQ(colourAt({200, 225}).alpha(), 0);
    line->hidden = true;
    EXPECT_EQ(colourAt({200, 125}).alpha(), 0);
}
