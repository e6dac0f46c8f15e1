/*
 * Tests pinning drawings to a playback time or a stop frame, and the title cards made for stop
 * frames. A drawing is added, registered and pinned; the test then moves the overlay's time or
 * stop frame id, calls updatePersistentVisibility and reads the layer's hidden flag. Setting the
 * time or the id is a plain assignment, so the tests make that call themselves before they look.
 * Title cards take their size and centre from the overlay, and their editor needs a running event
 * loop to open.
 */
#include "Annotations/ui/AnnotationOverlayView.h"
#include "Annotations/ui/CenteredInlineTextView.h"
#include "Platform/UserDefaults.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

std::shared_ptr<TextAnnotationLayer> label() {
    auto layer = std::make_shared<TextAnnotationLayer>();
    layer->frame = QRectF(10, 10, 40, 20);
    return layer;
}

// The last call takes no layer, so the layer has to be registered before it for the overlay to
// know what to pin.
void pin(AnnotationOverlayView& overlay, const AnnotationLayerPtr& layer) {
    overlay.addLayer(layer);
    overlay.registerTransientAnnotation(layer);
    overlay.pinCurrentAnnotation();
}

} // namespace

TEST(AnnotationPinning, TimePinnedDrawingsShowWithinTenMilliseconds) {
    AnnotationOverlayView overlay;
    overlay.currentTime = Platform::MediaTime::fromSeconds(12.0);
    const auto layer = label();
    pin(overlay, layer);
    EXPECT_FALSE(layer->hidden);
    struct Case {
        double seconds;
        bool hidden;
    };
    // The pin is at 12.000 s: 10 ms away still shows, 11 ms away does not. The early case 11.995
    // follows a hidden one, so it also proves that a hidden drawing comes back.
    for (const Case c : {Case{12.010, false}, Case{12.011, true}, Case{11.995, false}, Case{0, true}}) {
        overlay.currentTime = Platform::MediaTime::fromSeconds(c.seconds);
        overlay.updatePersistentVisibility();
        EXPECT_EQ(layer->hidden, c.hidden) << c.seconds;
    }
}

TEST(AnnotationPinning, EachStopFrameShowsOnlyItsOwnDrawings) {
    AnnotationOverlayView overlay;
    int edits = 0;
    overlay.onStopFrameAnnotationsEdited = [&edits] { ++edits; };
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    overlay.setStopFrameMode(true);
    overlay.currentStopFrameId = first;
    const auto a = label();
    pin(overlay, a);
    EXPECT_EQ(edits, 1) << "pinning in stop-frame mode reports";
    overlay.currentStopFrameId = second;
    const auto b = label();
    pin(overlay, b);
    // No visibility update was requested here: pinning b has already hidden the drawing of the
    // other stop frame.
    EXPECT_TRUE(a->hidden);
    EXPECT_FALSE(b->hidden);
    EXPECT_EQ(overlay.annotationLayers(first), std::vector<AnnotationLayerPtr>{a});
    EXPECT_TRUE(overlay.annotationLayers(QUuid::createUuid()).empty());

    // Visibility is worked out once per stop frame.
    b->hidden = true;
    // b was hidden by hand as a marker. Its stop frame is still the current one, so working
    // visibility out again would show it.
    overlay.updatePersistentVisibility();
    EXPECT_TRUE(b->hidden) << "the same stop frame again changes nothing";
    overlay.currentStopFrameId = first;
    overlay.updatePersistentVisibility();
    EXPECT_FALSE(a->hidden);
    EXPECT_TRUE(b->hidden);

    overlay.setStopFrameMode(false);
    overlay.updatePersistentVisibility();
    EXPECT_TRUE(a->hidden) << "stop-frame drawings never show over the video";
}

TEST(AnnotationPinning, NothingIsPinnedInPresentation) {
    AnnotationOverlayView overlay;
    overlay.presentationReadOnlyMode = true;
    const auto layer = label();
    pin(overlay, layer);
    EXPECT_TRUE(overlay.persistentAnnotations().empty());
    EXPECT_EQ(overlay.presentationAnnotations(), std::vector<AnnotationLayerPtr>{layer});
}

TEST(AnnotationTitleCards, SizedByTheOverlayAndPinnedToTheStopFrame) {
    Platform::UserDefaults::standard().remove("zentu.title.has");
    struct Case {
        int overlayWidth;
        double titleWidth;
    };
    // 240 is 60% of 400 but 500 is half of 1000, so no single fraction gives both widths and both
    // cases are needed.
    for (const Case c : {Case{400, 240}, Case{1000, 500}}) {
        AnnotationOverlayView overlay;
        overlay.resize(c.overlayWidth, 300);
        overlay.createAndPinTitleAnnotation("Title", false);
        EXPECT_TRUE(overlay.layers().empty()) << "only in stop-frame mode";
        overlay.setStopFrameMode(true);
        overlay.currentStopFrameId = QUuid::createUuid();
        overlay.createAndPinTitleAnnotation("Title", false);
        ASSERT_EQ(overlay.persistentAnnotations().size(), 1u);
        const auto& title = static_cast<const TextAnnotationLayer&>(*overlay.layers().back());
        EXPECT_TRUE(AnnotationOverlayView::isTitleLayer(title));
        EXPECT_EQ(title.frame.size(), QSizeF(c.titleWidth, 56));
        EXPECT_EQ(title.frame.center(), QPointF(c.overlayWidth / 2.0, 150));
        EXPECT_EQ(title.text, "Title");
    }
}

TEST(AnnotationTitleCards, EditingOpensOneTurnLater) {
    Platform::UserDefaults::standard().remove("zentu.title.has");
    QWidget window;
    // The window is the parent and deletes the overlay, so the test must not.
    auto* overlay = new AnnotationOverlayView(&window);
    overlay->resize(600, 300);
    window.show();
    overlay->setStopFrameMode(true);
    overlay->currentStopFrameId = QUuid::createUuid();
    overlay->createAndPinTitleAnnotation("Title", true);
    EXPECT_EQ(overlay->inlineEditTextView(), nullptr);
    // Waiting runs the event loop, which the delayed opening depends on.
    EXPECT_TRUE(QTest::qWaitFor([overlay] { return overlay->inlineEditTextView() != nullptr; }, 1000));
    EXPECT_EQ(overlay->inlineEditTextView()->toPlainText(), "Title");
    overlay->escapeTextEdit();
}
