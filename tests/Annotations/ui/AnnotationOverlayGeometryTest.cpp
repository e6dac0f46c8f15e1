#include "Annotations/ui/AnnotationOverlayView.h"
#include "Platform/UserDefaults.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// The picture of a 16:9 video fitted into an overlay, as the player reports it.
QRectF fittedPicture(QSizeF overlay) {
    const double scale = std::min(overlay.width() / 16, overlay.height() / 9);
    const QSizeF picture(16 * scale, 9 * scale);
    return QRectF(QPointF((overlay.width() - picture.width()) / 2, (overlay.height() - picture.height()) / 2),
                  picture);
}

struct OverlayGeometry : ::testing::Test {
    OverlayGeometry() {
        host.resize(2000, 1600);
        host.setAttribute(Qt::WA_DontShowOnScreen);
        host.show();
        overlay = new AnnotationOverlayView(&host);
        overlay->show();
        resizeTo({800, 450});
    }
    // What the player does on a size change; the deferred rescale runs at once.
    void resizeTo(QSizeF size) {
        overlay->resize(size.toSize());
        overlay->setVideoRect(fittedPicture(size));
        overlay->performDeferredRescale();
    }
    std::shared_ptr<ShapeAnnotationLayer> addShape(QPointF position) {
        auto layer = std::make_shared<ShapeAnnotationLayer>();
        AnnotationPath path;
        path.moveTo({0, 0});
        path.quadTo({30, 40}, {60, 0});
        layer->path = path;
        layer->position = position;
        layer->lineWidth = 4;
        layer->setValue(AnnotationKeys::lineStart, QPointF(0, 0));
        layer->setValue(AnnotationKeys::lineEnd, QPointF(60, 0));
        overlay->addLayer(layer);
        overlay->stampAnnotationOriginals(layer);
        return layer;
    }
    std::shared_ptr<TextAnnotationLayer> addText(const QRectF& frame) {
        auto layer = std::make_shared<TextAnnotationLayer>();
        layer->text = "Text";
        layer->font.setPixelSize(24);
        layer->frame = frame;
        overlay->addLayer(layer);
        overlay->stampAnnotationOriginals(layer);
        return layer;
    }
    std::shared_ptr<ShapeAnnotationLayer> addSpotlight(QPointF normMin, QPointF normMax) {
        auto layer = std::make_shared<ShapeAnnotationLayer>();
        layer->setValue(AnnotationKeys::tool, QStringLiteral("circle"));
        layer->setValue(AnnotationKeys::circleStyle, QStringLiteral("spotlight"));
        layer->setValue(AnnotationKeys::lineStart, normMin);
        layer->setValue(AnnotationKeys::lineEnd, normMax);
        layer->path = overlay->buildSpotlightPath(normMin, normMax);
        overlay->addLayer(layer);
        return layer;
    }

    QWidget host;
    AnnotationOverlayView* overlay = nullptr;
};

} // namespace

TEST_F(OverlayGeometry, ResizingThereAndBackRestoresEveryDrawingExactly) {
    const auto shape = addShape({100, 120});
    const auto text = addText({300, 200, 99, 30});
    auto image = std::make_shared<ImageAnnotationLayer>(QImage(40, 20, QImage::Format_ARGB32), "a.png");
    image->frame = QRectF(500, 50, 80, 40);
    overlay->addLayer(image);
    overlay->stampAnnotationOriginals(image);
    const ShapeAnnotationLayer shapeBefore = *shape;
    const TextAnnotationLayer textBefore = *text;
    const QRectF imageBefore = image->frame;

    for (const QSizeF size : {QSizeF(1013, 517), QSizeF(1600, 900), QSizeF(977, 733), QSizeF(800, 450)}) {
        resizeTo(size);
    }
    EXPECT_EQ(shape->path, shapeBefore.path);
    EXPECT_EQ(shape->position, shapeBefore.position);
    EXPECT_EQ(shape->lineWidth, shapeBefore.lineWidth);
    EXPECT_EQ(shape->pointValue(AnnotationKeys::lineEnd), QPointF(60, 0));
    EXPECT_EQ(text->frame, textBefore.frame);
    EXPECT_EQ(text->font.pixelSize(), 24);
    EXPECT_EQ(image->frame, imageBefore);

    resizeTo({1600, 900});
    EXPECT_EQ(shape->position, QPointF(200, 240));
    EXPECT_EQ(shape->lineWidth, 8);
    EXPECT_EQ(shape->pointValue(AnnotationKeys::lineEnd), QPointF(120, 0)) << "end points follow the path";
    EXPECT_EQ(text->frame, QRectF(600, 400, 198, 60));
    EXPECT_EQ(text->font.pixelSize(), 48);
}

TEST_F(OverlayGeometry, WiderOnlyMovesDrawingsWithThePicture) {
    const auto shape = addShape({100, 120});
    const auto text = addText({300, 200, 99, 30});
    resizeTo({1200, 450}); // the picture keeps its size, the bars beside it grow
    EXPECT_EQ(shape->position, QPointF(300, 120));
    EXPECT_EQ(shape->lineWidth, 4);
    EXPECT_EQ(text->frame, QRectF(500, 200, 99, 30));
}

TEST_F(OverlayGeometry, WithoutAPictureShapesScaleByTheSmallerRatioAndTextFollowsEachAxis) {
    overlay->setVideoRect({});
    overlay->performDeferredRescale();
    const auto shape = addShape({100, 120});
    const auto text = addText({300, 200, 99, 30});
    overlay->resize(1600, 1350);
    overlay->performDeferredRescale();
    EXPECT_EQ(shape->position, QPointF(200, 240));
    EXPECT_EQ(shape->lineWidth, 8);
    EXPECT_EQ(text->frame, QRectF(600, 600, 198, 60));
}

TEST_F(OverlayGeometry, ProvisionalPictureMovesNothingUntilSettled) {
    const auto shape = addShape({100, 120});
    overlay->registerTransientAnnotation(shape);
    overlay->pinCurrentAnnotation(); // only pinned drawings follow a new picture rectangle
    const auto spotlight = addSpotlight({0.25, 0.25}, {0.5, 0.5});

    overlay->setVideoRectProvisional(true);
    overlay->resize(1600, 900);
    overlay->performDeferredRescale();
    overlay->setVideoRect(fittedPicture({1600, 900}));
    EXPECT_EQ(shape->position, QPointF(100, 120)) << "a guessed picture moves no stamped drawing";
    EXPECT_EQ(spotlight->path, overlay->buildSpotlightPath({0.25, 0.25}, {0.5, 0.5}))
        << "but the veil follows it";
    EXPECT_EQ(spotlight->path->boundingRect(), QRectF(0, 0, 1600, 900));

    overlay->setVideoRectProvisional(false);
    EXPECT_EQ(shape->position, QPointF(200, 240)) << "the settled picture rescales";
    const AnnotationPath settled = *shape->path;
    overlay->setVideoRect(fittedPicture({1600, 900}));
    EXPECT_EQ(shape->position, QPointF(200, 240)) << "the same rectangle again changes nothing";
    EXPECT_EQ(*shape->path, settled);
}

TEST_F(OverlayGeometry, SizeChangesAreCoalescedIntoOneDeferredRescale) {
    const auto shape = addShape({100, 120});
    overlay->resize(900, 500);
    overlay->resize(1600, 900);
    overlay->setVideoRect(fittedPicture({1600, 900}));
    EXPECT_TRUE(overlay->isRescalePending());
    EXPECT_EQ(shape->position, QPointF(100, 120));
    EXPECT_EQ(overlay->lastLayoutBounds(), QSizeF(800, 450)) << "the old size until the rescale runs";
    ASSERT_TRUE(QTest::qWaitFor([this] { return !overlay->isRescalePending(); }));
    EXPECT_EQ(overlay->lastLayoutBounds(), QSizeF(1600, 900));
    EXPECT_EQ(shape->position, QPointF(200, 240));

    overlay->resize(0, 0);
    EXPECT_FALSE(overlay->isRescalePending()) << "to zero: only recorded";
    EXPECT_EQ(overlay->lastLayoutBounds(), QSizeF(0, 0));
    overlay->resize(800, 450);
    EXPECT_FALSE(overlay->isRescalePending()) << "from zero: only recorded";
}

TEST(AnnotationOverlayRescale, NeverLaidOutOverlayDoesNotBlowUpUnstampedDrawings) {
    // In a hidden window, so it never had a size event: the size it fits is still zero.
    QWidget host;
    auto* child = new AnnotationOverlayView(&host);
    AnnotationOverlayView& overlay = *child;
    overlay.resize(800, 450);
    ASSERT_EQ(overlay.lastLayoutBounds(), QSizeF(0, 0));
    auto loose = std::make_shared<ShapeAnnotationLayer>();
    AnnotationPath path;
    path.moveTo({0, 0});
    path.lineTo({10, 10});
    loose->path = path;
    loose->position = {5, 5};
    loose->lineWidth = 3;
    overlay.addLayer(loose);
    overlay.registerTransientAnnotation(loose);
    overlay.pinCurrentAnnotation();
    overlay.setVideoRect({0, 0, 800, 450}); // rescales the pinned drawings
    EXPECT_EQ(loose->lineWidth, 3) << "no ratio from a zero size: nothing is scaled";
    EXPECT_EQ(loose->position, QPointF(5, 5));
    EXPECT_EQ(*loose->path, path);
    EXPECT_TRUE(loose->hasValue("origPath")) << "and it has a stamp from now on";
}

TEST_F(OverlayGeometry, ClampingKeepsShapesAndTextInsideButNotImages) {
    auto big = addShape({0, 0});
    AnnotationPath huge;
    huge.addRect({0, 0, 1000, 100});
    big->path = huge;
    overlay->clampLayerToBounds(big);
    EXPECT_EQ(big->position, QPointF(400 - 500, 225 - 50)) << "larger than the overlay: centred";

    auto edge = addShape({780, -10});
    overlay->clampLayerToBounds(edge);
    EXPECT_EQ(edge->position, QPointF(800 - 60, 0));

    auto wide = addText({-20, 400, 1000, 100});
    overlay->clampLayerToBounds(wide);
    EXPECT_EQ(wide->frame, QRectF(0, 350, 800, 100)) << "cut to the overlay's size";
    auto hanging = addText({750, 430, 99, 30});
    overlay->clampLayerToBounds(hanging);
    EXPECT_EQ(hanging->frame, QRectF(701, 420, 99, 30));

    auto image = std::make_shared<ImageAnnotationLayer>(QImage(40, 20, QImage::Format_ARGB32), "b.png");
    image->frame = QRectF(700, 400, 200, 100);
    overlay->addLayer(image);
    overlay->clampLayerToBounds(image);
    overlay->clipImageToVideoRect(image);
    EXPECT_EQ(image->frame, QRectF(700, 400, 200, 100));
    EXPECT_EQ(image->clipRect, overlay->videoRect());
}

TEST_F(OverlayGeometry, SpotlightsFollowThePictureAndAreNeverClamped) {
    const auto spotlight = addSpotlight({0.25, 0.25}, {0.75, 0.75});
    resizeTo({1600, 1000});
    const QRectF picture = fittedPicture({1600, 1000});
    ASSERT_EQ(spotlight->path->elements().size(), 5u + 6u);
    EXPECT_EQ(spotlight->path->boundingRect(), picture);
    AnnotationPath expected;
    expected.addRect(picture);
    expected.addEllipse(QRectF(picture.left() + picture.width() / 4, picture.top() + picture.height() / 4,
                               picture.width() / 2, picture.height() / 2));
    EXPECT_EQ(*spotlight->path, expected);
    EXPECT_EQ(spotlight->position, QPointF(0, 0));
}

TEST_F(OverlayGeometry, StampKeepsEarlierKeysWhoseSourceIsGone) {
    const auto shape = addShape({10, 10});
    const QVariant stampedPath = shape->value("origPath");
    shape->path.reset();
    shape->lineWidth = 9;
    overlay->stampAnnotationOriginals(shape);
    EXPECT_EQ(shape->value("origPath").value<AnnotationPath>(), stampedPath.value<AnnotationPath>());
    EXPECT_EQ(shape->value("origLineWidth").toDouble(), 9);
    EXPECT_EQ(shape->value("origVideoRect").toRectF(), overlay->videoRect());
    EXPECT_EQ(shape->value("origRefSize").toSizeF(), QSizeF(800, 450));
    overlay->setVideoRect({});
    overlay->stampAnnotationOriginals(shape);
    EXPECT_EQ(shape->value("origVideoRect").toRectF(), QRectF(0, 0, 800, 450))
        << "the bounds without a picture";
}

TEST_F(OverlayGeometry, TextIsRasterisedWhileRescaling) {
    addText({300, 200, 99, 30});
    overlay->disableTextRasterization();
    resizeTo({1600, 900});
    EXPECT_TRUE(overlay->isTextRasterized());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !overlay->isTextRasterized(); }));
}

TEST_F(OverlayGeometry, HighlightBorderWidthComesFromTheDefaults) {
    auto& defaults = Platform::UserDefaults::standard();
    defaults.remove("zentu.highlightBorderWidth");
    overlay->style.lineWidth = 5;
    EXPECT_EQ(overlay->highlightBorderWidth(), 5);
    defaults.set("zentu.highlightBorderWidth", 0.0);
    EXPECT_EQ(overlay->highlightBorderWidth(), 0) << "a stored 0 is not the style's width";
    defaults.remove("zentu.highlightBorderWidth");
}
