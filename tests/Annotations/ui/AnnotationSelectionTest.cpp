/*
 * Exercises the overlay's selection side: hit testing, handles, resizing, deleting, pasting
 * pictures and the lists that drawings are kept in. Most tests call the overlay directly, and only
 * the resize sends mouse events, to the handle widget. The fixture holds an overlay without a
 * parent and an undo manager whose groups the tests open themselves. Inserting in live mode and in
 * stop frame mode leads to different lists, so tests set the mode and the stop frame id before
 * adding a layer. Clipboard and user defaults are shared by the process, so tests put in place or
 * clear what they rely on.
 */
#include "Annotations/LayerGeometry.h"
#include "Annotations/ui/AnnotationCommand.h"
#include "Annotations/ui/AnnotationOverlayView.h"
#include "Annotations/ui/SelectionHandleView.h"
#include "Controls/ui/TestEvents.h"
#include "Controls/ui/TransientNotice.h"
#include "Platform/Pasteboard.h"
#include "Platform/UndoManager.h"
#include "Platform/UserDefaults.h"
#include "Stack/FrameCaptureUtility.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <gtest/gtest.h>

namespace {

using Handle = SelectionHandleView::HandlePosition;

// Shapes get no position here, so path points are overlay points unless a test sets one, as the
// arrow in the handles test does.
std::shared_ptr<ShapeAnnotationLayer> shapeLayer(const AnnotationPath& path, double lineWidth,
                                                 const QString& tool = "freehand") {
    auto layer = std::make_shared<ShapeAnnotationLayer>();
    layer->path = path;
    layer->lineWidth = lineWidth;
    layer->setValue(AnnotationKeys::tool, tool);
    return layer;
}

std::shared_ptr<TextAnnotationLayer> textLayer(const QRectF& frame) {
    auto layer = std::make_shared<TextAnnotationLayer>();
    layer->frame = frame;
    layer->text = "Text";
    return layer;
}

// Encodes a picture in memory, so clipboard and decoder tests have real PNG bytes without a file.
// The fill matters because a new QImage has undefined pixels.
QByteArray png(QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct SelectionFixture : ::testing::Test {
    SelectionFixture() {
        overlay.resize(400, 200);
        undo.setGroupsByEvent(false);
        overlay.annotationUndoManager = undoOwner;
    }
    // Everything the callback records becomes one undo step. Event grouping is off, so nothing
    // else opens or closes groups around it.
    void step(const std::function<void()>& edit) {
        undo.beginUndoGrouping();
        edit();
        undo.endUndoGrouping();
    }
    void add(const AnnotationLayerPtr& layer) {
        step([&] { overlay.insertAnnotationLayer(layer); });
    }
    // Selecting and showing the handles are separate calls on the overlay, and tests that look at
    // handle geometry need both.
    void select(const AnnotationLayerPtr& layer) {
        overlay.selectAnnotation(layer);
        overlay.showSelectionHandles();
    }
    // A handle's centre in the handle widget's own (y-down) coordinates.
    QPointF widgetPointOf(Handle handle) const {
        // The handles must already be shown for a layer, since handleFrame() returns an optional
        // that is dereferenced unchecked. Frames are y-up inside the handle view, so y is flipped
        // by that view's height, not by the overlay's.
        SelectionHandleView* handles = overlay.selectionHandleView();
        const QPointF inView = handles->handleFrame(handle)->center();
        return {inView.x(), handles->frameInOverlay().height() - inView.y()};
    }

    std::shared_ptr<Platform::UndoManager> undoOwner = std::make_shared<Platform::UndoManager>();
    Platform::UndoManager& undo = *undoOwner;
    // Last member, so it is destroyed before the undo manager it uses.
    AnnotationOverlayView overlay;
};

} // namespace

TEST_F(SelectionFixture, HitTestingPrefersOutlinesAndBoxesFromTheTop) {
    AnnotationPath thin;
    thin.moveTo({20, 100});
    thin.lineTo({180, 100});
    const auto line = shapeLayer(thin, 1, "line");
    AnnotationPath ring;
    ring.addEllipse({200, 20, 160, 160});
    const auto circle = shapeLayer(ring, 4, "circle");
    const auto lower = textLayer({40, 20, 80, 40});
    const auto upper = textLayer({60, 30, 80, 40});
    const auto hiddenBox = textLayer({300, 90, 40, 20});
    hiddenBox->hidden = true;
    // Adding order is stacking order: the last layer added is the topmost, which puts upper over
    // lower where they overlap.
    for (const auto& layer : std::vector<AnnotationLayerPtr>{line, circle, lower, upper, hiddenBox}) {
        overlay.addLayer(layer);
    }
    struct Case {
        QPointF point;
        AnnotationLayerPtr expected;
        const char* why;
    };
    // The line is 1 wide, so its own stroke would reach only 0.5; the grab distance of 3 takes y
    // 102.9 but not 103.5. The ring has centre (280, 100) and radius 80, so its stroke of 4 covers
    // y 178 to 182 at the top. Boxes lower and upper overlap in x 60 to 120 and y 30 to 60, which
    // holds (100, 40).
    const Case cases[] = {
        {{100, 102.9}, line, "a thin line is grabbed 3 points either side"},
        {{100, 103.5}, nullptr, "and missed beyond"},
        {{280, 100}, circle, "inside the ring: the fill pass, nothing else there"},
        {{280, 178}, circle, "on the ring's stroke"},
        {{100, 40}, upper, "the box added later lies on top"},
        {{50, 25}, lower, "only the lower box there"},
        {{320, 100}, circle, "a hidden box is passed over; the ring's inside remains"},
        {{10, 190}, nullptr, "empty space"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(overlay.hitTestAnnotation(c.point), c.expected) << c.why;
    }
    // A box over the ring's inside wins over the fill pass.
    const auto inside = textLayer({260, 80, 40, 40});
    overlay.addLayer(inside);
    // The copy of the ring now lies above the box, yet the box wins: outlines and boxes of all
    // layers are tried before the inside of any shape counts.
    overlay.addLayer(std::make_shared<ShapeAnnotationLayer>(*circle)); // the ring again, on top
    EXPECT_EQ(overlay.hitTestAnnotation({280, 100}), inside);
}

TEST_F(SelectionFixture, SpotlightHoleTest) {
    overlay.setVideoRect({0, 0, 400, 200});
    struct Case {
        QPointF point;
        double tolerance;
        bool inside;
    };
    // The corners 0.25 and 0.75 on a 400 x 200 video give a hole spanning x 100 to 300 and y 50 to
    // 150. The point (301, 100) is 1 outside, so it misses with tolerance 0 and hits with 10.
    const Case cases[] = {
        {{200, 100}, 0, true}, {{301, 100}, 0, false}, {{301, 100}, 10, true}, {{200, 151}, 0, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(overlay.pointInsideSpotlightCutout(c.point, {0.25, 0.25}, {0.75, 0.75}, c.tolerance),
                  c.inside)
            << c.point.x() << "," << c.point.y() << " tolerance " << c.tolerance;
    }
    // Corners given the wrong way round count by their absolute size; a flat hole holds nothing.
    EXPECT_TRUE(overlay.pointInsideSpotlightCutout({200, 100}, {0.75, 0.75}, {0.25, 0.25}, 0));
    EXPECT_FALSE(overlay.pointInsideSpotlightCutout({200, 100}, {0.5, 0.5}, {0.5, 0.5}, 0));
}

TEST_F(SelectionFixture, HandlesFollowTheKindOfDrawing) {
    AnnotationPath path;
    path.moveTo({0, 0});
    path.lineTo({100, 50});
    const auto arrow = shapeLayer(path, 3, "arrow");
    arrow->position = {50, 50};
    arrow->setValue(AnnotationKeys::lineStart, QPointF(0, 0));
    arrow->setValue(AnnotationKeys::lineEnd, QPointF(100, 50));
    const auto spotlight = shapeLayer(path, 0, "circle");
    spotlight->setValue(AnnotationKeys::circleStyle, "spotlight");
    const auto picture = std::make_shared<ImageAnnotationLayer>();
    picture->frame = QRectF(10, 10, 100, 50);

    // Smaller than the overlay, so the spotlight's frame below can be told apart from the
    // overlay's own bounds.
    overlay.setVideoRect({20, 0, 360, 200});
    select(arrow);
    SelectionHandleView* handles = overlay.selectionHandleView();
    ASSERT_NE(handles, nullptr);
    EXPECT_TRUE(handles->endpointMode);
    EXPECT_FALSE(handles->selectionIndicatorMode);
    // The arrow's path, moved by its position, spans (50, 50) to (150, 100). Handles keep a margin
    // of 8 on each side: 50 - 8 = 42 and 100 + 16 = 116. The line width adds nothing.
    EXPECT_EQ(handles->frameInOverlay(), QRectF(42, 42, 116, 66));

    // The same handle view serves the next selection, so switching to another kind of drawing has
    // to clear the modes of the previous one as well as set its own.
    select(spotlight);
    EXPECT_TRUE(handles->selectionIndicatorMode);
    EXPECT_FALSE(handles->endpointMode);
    EXPECT_EQ(handles->frameInOverlay(), QRectF(20, 0, 360, 200)) << "the whole veil";

    select(picture);
    EXPECT_TRUE(handles->preserveAspectRatio);
    EXPECT_EQ(handles->frameInOverlay(), QRectF(2, 2, 116, 66));
    EXPECT_FALSE(handles->isHidden());

    overlay.deselectAnnotation();
    EXPECT_TRUE(handles->isHidden());
    EXPECT_EQ(overlay.selectedAnnotationLayer(), nullptr);
}

// Resizing through the handles' own mouse handling records one undo step that restores the frame
// and the stamp; a resized title card becomes the next title cards' template.
TEST_F(SelectionFixture, HandleResizeIsOneUndoStep) {
    auto& defaults = Platform::UserDefaults::standard();
    // A flag left in the defaults by an earlier run would make the check after the resize pass by
    // itself.
    defaults.remove("zentu.title.has");
    overlay.show();
    const auto title = textLayer({100, 50, 100, 40});
    title->setValue(AnnotationKeys::isTitleCard, true);
    add(title);
    const LayerGeometry before = LayerGeometry::capture(*title);
    select(title);
    SelectionHandleView* handles = overlay.selectionHandleView();
    // Read before the press, because the handles move with the frame during the drag and the
    // offsets below count from the starting point.
    const QPointF from = widgetPointOf(Handle::bottomRight);
    step([&] {
        TestEvents::press(handles, from);
        TestEvents::drag(handles, from + QPointF(60, 10)); // right and down (y-down widget)
        TestEvents::release(handles, from + QPointF(60, 10));
    });
    // The drag goes 60 right and 10 down. The width grows from 100 to 160, the bottom edge drops
    // from y 50 to 40, and the height becomes 50, so the top edge stays at 90.
    EXPECT_EQ(title->frame, QRectF(100, 40, 160, 50));
    EXPECT_EQ(title->value("origFrame").toRectF(), title->frame) << "restamped";
    EXPECT_EQ(defaults.boolean("zentu.title.has"), true);
    EXPECT_DOUBLE_EQ(*defaults.real("zentu.title.widthFrac"), 160.0 / 400);
    // The title's new frame with 8 points added on each side; after the undo the same margin
    // around (100, 50, 100, 40) gives (92, 42, 116, 56).
    EXPECT_EQ(handles->frameInOverlay(), QRectF(92, 32, 176, 66));

    undo.undo();
    EXPECT_EQ(LayerGeometry::capture(*title), before);
    EXPECT_EQ(handles->frameInOverlay(), QRectF(92, 42, 116, 56)) << "handles follow the undo";
    undo.redo();
    EXPECT_EQ(title->frame, QRectF(100, 40, 160, 50));
}

TEST_F(SelectionFixture, DeletingIsUndoableAndRefusedInPresentation) {
    const QUuid stopFrame = QUuid::createUuid();
    // Mode and id come before add(), so the box is stored as a drawing of this stop frame and the
    // undo has an entry to bring back.
    overlay.setStopFrameMode(true);
    overlay.currentStopFrameId = stopFrame;
    const auto box = textLayer({10, 10, 50, 20});
    add(box);
    // Inserting a drawing does not select it.
    EXPECT_FALSE(overlay.deleteSelectedAnnotation()) << "nothing selected";
    select(box);

    overlay.presentationReadOnlyMode = true;
    // The refusal leaves the selection alone, which is why the deletion further down works without
    // selecting the box again.
    EXPECT_FALSE(overlay.deleteSelectedAnnotation());
    EXPECT_TRUE(overlay.containsLayer(box));
    overlay.presentationReadOnlyMode = false;

    step([&] { EXPECT_TRUE(overlay.deleteSelectedAnnotation()); });
    EXPECT_FALSE(overlay.containsLayer(box));
    EXPECT_TRUE(overlay.persistentAnnotations().empty());
    EXPECT_EQ(overlay.selectedAnnotationLayer(), nullptr);
    EXPECT_TRUE(overlay.selectionHandleView()->isHidden());
    undo.undo();
    ASSERT_EQ(overlay.persistentAnnotations().size(), 1u);
    // Undo must restore the entry in the persistent list together with its stop frame id; a layer
    // put back on screen without it would belong to no stop frame.
    EXPECT_EQ(overlay.persistentAnnotations()[0].stopFrameId, stopFrame);
    EXPECT_TRUE(overlay.containsLayer(box));
    EXPECT_FALSE(box->hidden);
}

TEST_F(SelectionFixture, TitleQueryReadsOnlyABooleanFlag) {
    EXPECT_FALSE(overlay.selectedAnnotationIsTitle());
    const auto box = textLayer({0, 0, 10, 10});
    overlay.selectAnnotation(box);
    EXPECT_FALSE(overlay.selectedAnnotationIsTitle());
    // A QVariant holding the text "yes" converts to true, so the query has to look at the stored
    // type and not just at toBool().
    box->setValue(AnnotationKeys::isTitleCard, "yes");
    EXPECT_FALSE(overlay.selectedAnnotationIsTitle());
    box->setValue(AnnotationKeys::isTitleCard, true);
    EXPECT_TRUE(overlay.selectedAnnotationIsTitle());
}

TEST_F(SelectionFixture, PastingAPictureNeedsAStopFrame) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The clipboard takes ownership of the mime data, so it is not deleted here.
    auto* mime = new QMimeData;
    mime->setData("image/png", png({80, 40}));
    clipboard->setMimeData(mime);

    EXPECT_FALSE(overlay.handleImagePaste()) << "live video";
    EXPECT_TRUE(overlay.layers().empty());

    const TestSupport::TempDir temp;
    // The test does not create the video itself: the path is enough to derive the folder the
    // pasted pictures go to.
    const QUrl video = QUrl::fromLocalFile(temp.filePath("game.mov"));
    overlay.setStopFrameMode(true);
    overlay.currentStopFrameId = QUuid::createUuid();
    overlay.currentVideoURL = video;
    step([&] { EXPECT_TRUE(overlay.handleImagePaste()); });
    // Pastes the same clipboard again at once. The two files need different names, or the second
    // picture would overwrite the first.
    step([&] { EXPECT_TRUE(overlay.handleImagePaste()); });
    ASSERT_EQ(overlay.layers().size(), 2u);
    const auto first = std::static_pointer_cast<ImageAnnotationLayer>(overlay.layers()[0]);
    const auto second = std::static_pointer_cast<ImageAnnotationLayer>(overlay.layers()[1]);
    EXPECT_TRUE(first->imageFilename.endsWith("_pasted.png"));
    EXPECT_NE(first->imageFilename, second->imageFilename);
    EXPECT_DOUBLE_EQ(first->aspectRatio, 2.0);
    for (const QString& name : {first->imageFilename, second->imageFilename}) {
        // Reads the file back from disk. A missing or broken file gives a null QImage of size 0 x
        // 0, so this checks both that it exists and what it holds.
        EXPECT_EQ(QImage(FrameCaptureUtility::framesDirectory(video) + "/" + name).size(), QSize(80, 40))
            << "the pasted picture is stored beside the video";
    }
    EXPECT_FALSE(TransientNotice::current(&overlay));
    EXPECT_EQ(overlay.persistentAnnotations().size(), 2u);
    // Each paste had its own step, so one undo removes the second picture and keeps the first.
    undo.undo();
    EXPECT_EQ(overlay.layers().size(), 1u);

    // Still in stop frame mode, so the refusal comes from the clipboard's content. False tells the
    // caller that the paste was not used up.
    clipboard->setText("no picture here");
    EXPECT_FALSE(overlay.handleImagePaste());
    EXPECT_EQ(overlay.layers().size(), 1u);
}

// A pasted picture whose file cannot be stored is refused with a notice: a drawing without its file
// would be lost by the next save and would make the stack refused by every import.
TEST_F(SelectionFixture, APastedPictureThatCannotBeStoredIsRefusedWithANotice) {
    const TestSupport::TempDir temp;
    const QUrl blocked = QUrl::fromLocalFile(temp.filePath("blocked.mov"));
    const QString folder = FrameCaptureUtility::framesDirectory(blocked);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // Opening for writing creates an ordinary file, and the temporary QFile closes it at once.
    // With a file at the folder's path, no picture can be created beneath it, which makes the
    // write fail without changing permissions.
    ASSERT_TRUE(QFile(folder).open(QIODevice::WriteOnly)) << "a file where the frames folder belongs";

    struct Case {
        const char* name;
        std::optional<QUrl> video;
    };
    // Both rounds use the same overlay and undo manager, so a layer or undo step left behind by
    // the first would also show up in the second.
    for (const Case& c : {Case{"no current video", std::nullopt}, Case{"the write fails", blocked}}) {
        SCOPED_TRACE(c.name);
        auto* mime = new QMimeData;
        mime->setData("image/png", png({80, 40}));
        QGuiApplication::clipboard()->setMimeData(mime);
        overlay.setStopFrameMode(true);
        overlay.currentStopFrameId = QUuid::createUuid();
        overlay.currentVideoURL = c.video;
        int edits = 0;
        overlay.onStopFrameAnnotationsEdited = [&] { ++edits; };

        step([&] { EXPECT_TRUE(overlay.handleImagePaste()) << "the paste is taken, not passed on"; });
        EXPECT_TRUE(overlay.layers().empty());
        EXPECT_TRUE(overlay.persistentAnnotations().empty());
        // step() did open and close a group, but nothing was registered in it, and an empty group
        // must not count as something to undo.
        EXPECT_FALSE(undo.canUndo());
        EXPECT_EQ(edits, 0);
        TransientNotice* notice = TransientNotice::current(&overlay);
        ASSERT_TRUE(notice);
        EXPECT_TRUE(notice->text().startsWith("The picture could not be added"));
        // Removed by hand, so that the next round finds the notice of its own paste and not this
        // one.
        delete notice;
    }
    EXPECT_TRUE(QFileInfo(folder).isFile()) << "nothing was written in its place";
}

TEST(PasteboardImages, DecodingStaysWithinTheLimits) {
    EXPECT_TRUE(Platform::Pasteboard::decodeImage(png({64, 32})));
    // A 64 x 32 picture with 4 bytes per pixel needs 8192 bytes, and the limit given is 8191, one
    // byte too few.
    EXPECT_FALSE(Platform::Pasteboard::decodeImage(png({64, 32}), 64 * 32 * 4 - 1))
        << "over the allocation limit";
    EXPECT_FALSE(Platform::Pasteboard::decodeImage("not a picture"));
    EXPECT_FALSE(Platform::Pasteboard::decodeImage({}));

    // A picture of this process on the clipboard is taken as it is.
    QImage own(QSize(30, 10), QImage::Format_ARGB32);
    own.fill(Qt::yellow);
    QGuiApplication::clipboard()->setImage(own);
    const auto read = Platform::Pasteboard::clipboardImage();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), QSize(30, 10));
}

TEST_F(SelectionFixture, InsertedLayersAreStampedListedAndPinned) {
    const auto copy = textLayer({30, 30, 60, 20});
    add(copy);
    // In live mode a new drawing goes to the end of the ephemeral list; the same insert in stop
    // frame mode below lands in the persistent list with the stop frame's id.
    EXPECT_EQ(overlay.ephemeralAnnotations().back(), copy);
    EXPECT_EQ(copy->value("origFrame").toRectF(), copy->frame);
    undo.undo();
    EXPECT_FALSE(overlay.containsLayer(copy));

    overlay.setStopFrameMode(true);
    const QUuid stopFrame = QUuid::createUuid();
    overlay.currentStopFrameId = stopFrame;
    const auto pinned = textLayer({30, 30, 60, 20});
    add(pinned);
    ASSERT_EQ(overlay.persistentAnnotations().size(), 1u);
    EXPECT_EQ(overlay.persistentAnnotations()[0].layer, pinned);
    EXPECT_EQ(overlay.persistentAnnotations()[0].stopFrameId, stopFrame);
}

// Dragging an endpoint rebuilds a line or arrow in its own variant, not as a plain arrow.
TEST(AnnotationEndpointDrag, KeepsTheVariant) {
    struct Case {
        QString tool;
        QString variantKey;
        QString variant;
        bool plainArrow;
    };
    // The "single" variant is the one row whose path must equal the plain arrow. The other rows
    // must differ from it, so losing the variant during a drag would show up as an unwanted match.
    const Case cases[] = {{"arrow", AnnotationKeys::arrowVariant, "double", false},
                          {"arrow", AnnotationKeys::arrowVariant, "measurement", false},
                          {"arrow", AnnotationKeys::arrowVariant, "single", true},
                          {"line", AnnotationKeys::lineStyle, "wavy", false}};
    for (const Case& c : cases) {
        ShapeAnnotationLayer shape;
        shape.setValue(AnnotationKeys::tool, c.tool);
        shape.setValue(c.variantKey, c.variant);
        // A static function that works from the shape's stored values and the two new endpoints,
        // so no overlay is needed.
        const auto path = AnnotationOverlayView::endpointPath(shape, {0, 0}, {100, 0});
        ASSERT_TRUE(path) << c.variant.toStdString();
        EXPECT_EQ(*path == SelectionHandleView::buildArrowPath({0, 0}, {100, 0}), c.plainArrow)
            << c.variant.toStdString();
    }
    // Without a line style there is no variant to rebuild and the result is empty, so a caller has
    // to check it before use.
    ShapeAnnotationLayer plainLine;
    plainLine.setValue(AnnotationKeys::tool, "line");
    EXPECT_FALSE(AnnotationOverlayView::endpointPath(plainLine, {0, 0}, {1, 1}));
}
