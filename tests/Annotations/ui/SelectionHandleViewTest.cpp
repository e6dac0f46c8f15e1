/*
 * Presses, drags and releases the selection handles, then checks the frame, path or end points
 * left in the target layer. The fixture puts the view on a 400 × 300 overlay and records two
 * callbacks: a count of reported steps and a before/after pair for a completed resize. Its helpers
 * attach a layer, lay the handles out with updateHandles and find a handle's point in the overlay;
 * a drag then runs beginDrag, dragTo and endDrag in that order. Layer coordinates are y-up and
 * widget coordinates y-down, so widget positions are worked out by subtracting from the overlay's
 * height of 300.
 */
#include "Annotations/ui/SelectionHandleView.h"

#include "Controls/ui/TestEvents.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Handle = SelectionHandleView::HandlePosition;

// The overlay is the view's parent, so Qt deletes the view along with it; handles is a plain
// pointer and must not be deleted by a test.
struct HandleFixture : ::testing::Test {
    HandleFixture() {
        overlay.resize(400, 300);
        handles = new SelectionHandleView(&overlay);
        handles->onResizeDragging = [this] { ++steps; };
        handles->onResizeCompleted = [this](const QRectF& before, const QRectF& after) {
            completed.emplace_back(before, after);
        };
    }

    // The layer is handed back as well as attached, so that a test can read the frame a drag
    // leaves in it.
    std::shared_ptr<ImageAnnotationLayer> picture(const QRectF& frame) {
        auto layer = std::make_shared<ImageAnnotationLayer>();
        layer->frame = frame;
        handles->targetLayer = layer;
        handles->updateHandles(layer->box());
        return layer;
    }

    // The path is relative to the layer's position of (50, 50): an end at (10, 0) appears at (60,
    // 50) in the overlay. The box given to updateHandles is empty, because endpoint mode places
    // the handles from the stored line ends.
    std::shared_ptr<ShapeAnnotationLayer> line(QPointF start, QPointF end, const QString& tool) {
        auto layer = std::make_shared<ShapeAnnotationLayer>();
        layer->position = QPointF(50, 50);
        AnnotationPath path;
        path.moveTo(start);
        path.lineTo(end);
        layer->path = path;
        layer->setValue(AnnotationKeys::tool, tool);
        layer->setValue(AnnotationKeys::lineStart, start);
        layer->setValue(AnnotationKeys::lineEnd, end);
        handles->targetLayer = layer;
        handles->endpointMode = true;
        handles->updateHandles({});
        return layer;
    }

    // The centre of a handle in the overlay's coordinates.
    QPointF centreOf(Handle handle) const {
        // handleFrame is relative to the view, so the view's own origin is added. The optional is
        // dereferenced unchecked: ask only for a handle that the current mode shows.
        return handles->handleFrame(handle)->center() + handles->frameInOverlay().topLeft();
    }

    // Moves in a single dragTo, so a drag that has an effect adds one to steps.
    void drag(Handle handle, QPointF by) {
        const QPointF from = centreOf(handle);
        handles->beginDrag(from);
        handles->dragTo(from + by);
        handles->endDrag();
    }

    QWidget overlay;
    SelectionHandleView* handles = nullptr;
    int steps = 0;
    std::vector<std::pair<QRectF, QRectF>> completed;
};

} // namespace

TEST(ImageAnnotationLayerTest, SizesFromThePicture) {
    struct Case {
        QSize pixels;
        double ratio;
        QRectF frame;
    };
    for (const Case& c : {Case{{400, 200}, 2, {0, 0, 200, 100}}, Case{{}, 1, {}}}) {
        QImage image;
        if (!c.pixels.isEmpty()) {
            image = QImage(c.pixels, QImage::Format_ARGB32);
            image.fill(Qt::red);
        }
        const ImageAnnotationLayer layer(image, "a_pasted.png");
        EXPECT_EQ(layer.imageFilename, "a_pasted.png");
        EXPECT_DOUBLE_EQ(layer.aspectRatio, c.ratio);
        EXPECT_EQ(layer.frame, c.frame);
        EXPECT_EQ(layer.image.isNull(), c.pixels.isEmpty());
    }
    // Less than one point high: divided by 1.
    QImage flat(QSize(6, 2), QImage::Format_ARGB32);
    // 6 × 2 pixels at 4 per point make 1.5 × 0.5 points. Dividing by the real height would give 3;
    // raising the height to 1 gives 1.5.
    flat.setDevicePixelRatio(4);
    EXPECT_DOUBLE_EQ(ImageAnnotationLayer(flat, "f.png").aspectRatio, 1.5);
}

TEST_F(HandleFixture, ResizeLayoutAndHitAreas) {
    picture({100, 100, 80, 40});
    // 8 points are added on each side: 100 - 8 = 92, 80 + 16 = 96 and 40 + 16 = 56.
    EXPECT_EQ(handles->frameInOverlay(), QRectF(92, 92, 96, 56));
    // y-up: the top-left handle sits at the top of the view, which is the widget's top.
    EXPECT_EQ(*handles->handleFrame(Handle::topLeft), QRectF(0, 48, 8, 8));
    // Centred on the view's width: 96 / 2 - 4 = 44.
    EXPECT_EQ(*handles->handleFrame(Handle::bottomCenter), QRectF(44, 0, 8, 8));
    // The view's upper edge is at 92 + 56 = 148 in y-up, which is 300 - 148 = 152 below the
    // overlay's top.
    EXPECT_EQ(handles->geometry(), QRect(92, 300 - 148, 96, 56));
    // 5 points beyond a handle's edge still hits it, 7 points does not.
    EXPECT_EQ(handles->hitHandle({44 + 8 + 5, 4}), Handle::bottomCenter);
    EXPECT_EQ(handles->hitHandle({44 + 8 + 7, 4}), std::nullopt);
}

TEST_F(HandleFixture, SelectionIndicatorShowsCornersOnly) {
    // Set before picture(), whose updateHandles call then lays the view out in this mode.
    handles->selectionIndicatorMode = true;
    picture({10, 10, 100, 50});
    EXPECT_EQ(handles->frameInOverlay(), QRectF(10, 10, 100, 50));
    // Without a margin the handles lie inside the frame: 100 - 8 = 92 and 50 - 8 = 42.
    EXPECT_EQ(*handles->handleFrame(Handle::topRight), QRectF(92, 42, 8, 8));
    EXPECT_FALSE(handles->handleFrame(Handle::topCenter));
}

TEST_F(HandleFixture, PressesFallThroughWhileDrawingOrIndicating) {
    const auto layer = picture({100, 100, 80, 40});
    overlay.show();
    int overlayPresses = 0;
    // Counts the presses that reach the overlay. Qt passes a mouse press the handle view ignores
    // on to its parent, so a higher count means the press fell through. Returning false lets the
    // event go on as usual.
    struct Recorder : QObject {
        int* count;
        bool eventFilter(QObject*, QEvent* e) override {
            *count += e->type() == QEvent::MouseButtonPress ? 1 : 0;
            return false;
        }
    } recorder;
    recorder.count = &overlayPresses;
    overlay.installEventFilter(&recorder);
    const QPoint onHandle(92 + 4, 300 - 148 + 4); // top-left handle, widget coordinates of the overlay
    const QPoint local = handles->mapFromParent(onHandle);

    bool drawing = true;
    handles->drawingToolActiveProvider = [&drawing] { return drawing; };
    TestEvents::press(handles, local);
    EXPECT_EQ(overlayPresses, 1);
    drawing = false;
    TestEvents::press(handles, local);
    EXPECT_EQ(overlayPresses, 1) << "the handle takes the press";
    // Ends the drag begun by the press above, so that the mode changes with no drag under way.
    TestEvents::release(handles, local);
    handles->selectionIndicatorMode = true;
    TestEvents::press(handles, local);
    EXPECT_EQ(overlayPresses, 2);
}

TEST_F(HandleFixture, EdgeDragsKeepAMinimumSide) {
    const auto layer = picture({100, 100, 100, 40});
    // The left edge goes from 100 to 150 and the right edge stays at 200, which leaves a width of
    // 50.
    drag(Handle::middleLeft, {50, 0});
    EXPECT_EQ(layer->frame, QRectF(150, 100, 50, 40));
    layer->frame = {100, 100, 100, 40};
    // The frame was written directly, so the handles are laid out again before centreOf is asked
    // for the press point.
    handles->updateHandles(layer->frame);
    // A width of 100 - 90 = 10 is raised to 20, while the left edge still follows the pointer to
    // 190.
    drag(Handle::middleLeft, {90, 0});
    EXPECT_EQ(layer->frame, QRectF(190, 100, 20, 40));
    ASSERT_EQ(completed.size(), 2u);
    EXPECT_EQ(completed[1].first, QRectF(100, 100, 100, 40));
}

TEST_F(HandleFixture, AspectPreservingCornerDrag) {
    handles->preserveAspectRatio = true;
    const auto layer = picture({100, 100, 100, 50});
    // Dragging the top-right corner outward along the diagonal: the bottom-left stays.
    drag(Handle::topRight, {100, 50});
    EXPECT_NEAR(layer->frame.width() / layer->frame.height(), 2, 1e-9);
    // QRectF's topLeft is the corner with the smaller y, which in y-up is the bottom-left one.
    EXPECT_EQ(layer->frame.topLeft(), QPointF(100, 100));
    // Shrinking far: each side is held at 20 separately.
    layer->frame = {100, 100, 100, 50};
    handles->updateHandles(layer->frame);
    // 100 - 98 = 2 and 50 - 49 = 1 are both raised to 20, so the 2:1 ratio gives way to the
    // minimum.
    drag(Handle::topRight, {-98, -49});
    EXPECT_EQ(layer->frame.size(), QSizeF(20, 20));
}

TEST_F(HandleFixture, ShapeScalesUniformlyAboutTheOppositeEdge) {
    auto shape = std::make_shared<ShapeAnnotationLayer>();
    AnnotationPath path;
    path.addRect({0, 0, 100, 50});
    shape->path = path;
    shape->position = QPointF(100, 100);
    shape->lineWidth = 4;
    handles->targetLayer = shape;
    handles->updateHandles(shape->box());
    const QPointF from = centreOf(Handle::middleRight);
    handles->beginDrag(from);
    shape->lineWidth = 9; // anything changed meanwhile is put back
    handles->dragTo(from + QPointF(100, 0));
    handles->endDrag();
    // Scale about (100, 125): roughly double, in both directions.
    const QRectF box = shape->box();
    EXPECT_NEAR(box.left(), 100, 1e-9);
    // The fixed point is the middle of the left edge, so the height grows evenly above and below
    // 125.
    EXPECT_NEAR(box.center().y(), 125, 1e-9);
    EXPECT_NEAR(box.width() / box.height(), 2, 1e-9);
    EXPECT_GT(box.width(), 190);
    EXPECT_EQ(shape->lineWidth, 4);
    EXPECT_EQ(handles->originalShapePath, path);
    EXPECT_EQ(handles->originalShapeLineWidth, 4);
}

TEST_F(HandleFixture, ADotDoesNotScale) {
    auto dot = std::make_shared<ShapeAnnotationLayer>();
    AnnotationPath path;
    path.moveTo({5, 5});
    path.lineTo({5, 5});
    dot->path = path;
    handles->targetLayer = dot;
    handles->updateHandles(dot->box());
    // The box has no extent to scale, so the drag reports neither a step nor a completed resize.
    drag(Handle::bottomRight, {30, -30});
    EXPECT_EQ(dot->path, path);
    EXPECT_EQ(steps, 0);
    EXPECT_TRUE(completed.empty());
}

TEST_F(HandleFixture, EndpointDragMovesTheNearerEnd) {
    const auto layer = line({0, 0}, {10, 0}, "line");
    EXPECT_EQ(centreOf(Handle::topLeft), QPointF(50, 50));
    EXPECT_EQ(centreOf(Handle::bottomRight), QPointF(60, 50));
    EXPECT_FALSE(handles->handleFrame(Handle::topCenter));
    // Exactly midway (inside both hit areas): the start is dragged.
    handles->beginDrag({55, 50});
    // (55, 50) is 5 points from either end; the tie goes to index 0, the start.
    EXPECT_EQ(handles->dragEndpointIndex(), 0);
    handles->dragTo({60, 80});
    handles->endDrag();
    // Stored relative to the layer's position: (60, 80) - (50, 50) = (10, 30).
    EXPECT_EQ(layer->pointValue(AnnotationKeys::lineStart), QPointF(10, 30));
    EXPECT_EQ(layer->pointValue(AnnotationKeys::lineEnd), QPointF(10, 0));
    EXPECT_EQ(layer->path->elements().size(), 2u);
    EXPECT_EQ(completed.size(), 1u);
    // A press on neither handle drags nothing.
    handles->beginDrag({200, 200});
    handles->dragTo({0, 0});
    EXPECT_EQ(layer->pointValue(AnnotationKeys::lineStart), QPointF(10, 30));
}

TEST_F(HandleFixture, ArrowEndpointDragRebuildsAnArrow) {
    const auto layer = line({0, 0}, {100, 0}, "arrow");
    handles->beginDrag({150, 50});
    EXPECT_EQ(handles->dragEndpointIndex(), 1);
    handles->dragTo({50, 150});
    handles->endDrag();
    const auto& elements = layer->path->elements();
    ASSERT_EQ(elements.size(), 5u);
    // A 10-point head at 30 degrees either side of the new direction (straight up).
    const QPointF tip = elements[3].points[0];
    const QPointF wing = elements[2].points[0];
    EXPECT_EQ(tip, QPointF(0, 100));
    EXPECT_NEAR(std::hypot(wing.x() - tip.x(), wing.y() - tip.y()), 10, 1e-9);
    // The wing lies 10 · sin 30° = 5 points to the side of the vertical shaft.
    EXPECT_NEAR(wing.x(), -5, 1e-9);

    // The overlay's rebuild keeps the arrow's own style when it offers one.
    handles->endpointPathProvider = [](const ShapeAnnotationLayer&, QPointF a, QPointF b) {
        AnnotationPath styled;
        styled.moveTo(a);
        styled.quadTo((a + b) / 2, b);
        return std::optional<AnnotationPath>(styled);
    };
    handles->beginDrag({50, 150});
    handles->dragTo({50, 160});
    handles->endDrag();
    EXPECT_EQ(layer->path->elements()[1].type, AnnotationPath::ElementType::quadCurveTo);
}

TEST_F(HandleFixture, UnchangedDragReportsNothing) {
    const auto layer = picture({100, 100, 100, 40});
    // dragTo still runs and counts as a step, but the frame before equals the frame after, so no
    // completion is reported.
    drag(Handle::bottomRight, {0, 0});
    EXPECT_TRUE(completed.empty());
    EXPECT_EQ(steps, 1);
}
