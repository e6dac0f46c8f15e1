// Pinned drawings by stop frame, and title cards.
#include "Annotations/ui/AnnotationOverlayView.h"

#include <QFontDatabase>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The default backdrop of new title cards: black at 35 %.
const QColor kTitleBackdropFill(0, 0, 0, static_cast<int>(std::lround(0.35 * 255)));
// Also sets the height of a new card: 32 + 24 = 56.
constexpr int kTitleFontSize = 32;

} // namespace

std::vector<AnnotationLayerPtr> AnnotationOverlayView::annotationLayers(const QUuid& stopFrameId) const {
    // Returns the layers themselves, so changing one changes the pinned drawing; getAnnotations
    // hands out copies instead.
    std::vector<AnnotationLayerPtr> layers;
    for (const PersistentAnnotation& entry : m_persistent) {
        if (entry.stopFrameId == stopFrameId) {
            layers.push_back(entry.layer);
        }
    }
    return layers;
}

void AnnotationOverlayView::createAndPinTitleAnnotation(const QString& text, bool beginEditing) {
    if (!stopFrameMode()) {
        return;
    }
    QFont font(QStringLiteral("Avenir Next"));
    // QFont takes an unknown family without complaint, so the family is looked up first. Size and
    // weight are set afterwards and apply to either font.
    if (!QFontDatabase::hasFamily(font.family())) {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    }
    font.setPixelSize(kTitleFontSize);
    font.setBold(true);
    auto layer = std::make_shared<TextAnnotationLayer>();
    layer->text = text;
    layer->setValue(AnnotationKeys::isTitleCard, true);
    layer->foregroundColor = Qt::white;
    layer->font = font;
    layer->alignment = 1;
    layer->backgroundColor = kTitleBackdropFill;
    // Half the overlay's width, but at least 240: an overlay 1000 wide gives 500, one 400 wide
    // gives 240.
    const double width = std::max(this->width() / 2.0, 240.0);
    const double height = kTitleFontSize + 24;
    layer->frame = QRectF(0, 0, width, height);
    layer->frame.moveCenter(QRectF(rect()).center());
    applyTitleTemplate(*layer);
    addLayer(layer);
    registerTransientAnnotation(layer);
    // Stamped after the template, so the stamp holds the frame and font that the template leaves.
    stampAnnotationOriginals(layer);
    pinCurrentAnnotation();
    if (beginEditing) {
        QPointer<AnnotationOverlayView> self(this);
        // Editing starts one event loop turn later. By then the overlay may be hidden or another
        // inline edit open, and the request is dropped.
        QTimer::singleShot(0, this, [self, layer] {
            if (self && self->isVisible() && !self->inlineEditTextView()) {
                self->beginTextEdit(layer, false);
            }
        });
    }
}

std::vector<std::pair<AnnotationLayerPtr, Platform::MediaTime>>
AnnotationOverlayView::getAnnotations(Platform::MediaTime start, Platform::MediaTime end) const {
    std::vector<std::pair<AnnotationLayerPtr, Platform::MediaTime>> found;
    for (const PersistentAnnotation& entry : m_persistent) {
        // The range is half-open: with adjoining ranges 0 to 10 and 10 to 20, an entry at 10 is
        // listed once, in the second.
        if (entry.layer && !(entry.time < start) && entry.time < end)
            found.emplace_back(copyOfAnnotationLayer(*entry.layer), entry.time);
    }
    return found;
}
