// The options popovers of the drawing overlay: the text options shown with an inline edit and the
// shape options a right-click opens. Both are frameless tool windows shown without activation, so
// the inline editor keeps the keyboard and the shared colour panel can be used beside them. Main
// thread.
#include "Annotations/ui/AnnotationCommand.h"
#include "Annotations/ui/AnnotationOptionsPanel.h"
#include "Annotations/ui/AnnotationOverlayView.h"
#include "Controls/PopoverPlacement.h"
#include "Platform/UserDefaults.h"

#include <QEvent>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace {

// Runs a callback one turn after the watched window hides, for whatever reason (not inside the
// hide itself: the callback may tear the window down).
class HideWatcher : public QObject {
public:
    // The parent owns the watcher, while the context is the object the callback works on. They
    // differ because the callback must still run after the parent window is gone.
    HideWatcher(QObject* parent, QObject* context, std::function<void()> onHidden)
        : QObject(parent)
        , m_context(context)
        , m_onHidden(std::move(onHidden)) {}

protected:
    // Each hide queues the callback, so it must tolerate running more than once. The event is
    // passed on, and the window hides as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide && m_onHidden && m_context) {
            QTimer::singleShot(0, m_context.data(), m_onHidden);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Becomes null when the context is destroyed, so no call is queued for it. A call already
    // queued is dropped by QTimer with its context.
    QPointer<QObject> m_context;
    std::function<void()> m_onHidden;
};

// Removes the alpha, so that colour and opacity can be edited as two separate values.
QColor opaque(QColor color) {
    color.setAlphaF(1);
    return color;
}

} // namespace

// Takes over the content, which becomes a child of the popover. The popover deletes itself when
// closed, so callers should hold the result in a guarded pointer.
QWidget* AnnotationOverlayView::showOptionsPopover(QWidget* content, const QRectF& anchor,
                                                   std::function<void()> onClosed) {
    auto* popover = new QWidget(window(), Qt::Tool | Qt::FramelessWindowHint);
    popover->setAttribute(Qt::WA_ShowWithoutActivating);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    // The dark popover the options are drawn for (light text, translucent pills).
    QPalette dark = popover->palette();
    dark.setColor(QPalette::Window, QColor(40, 40, 42));
    dark.setColor(QPalette::WindowText, Qt::white);
    popover->setPalette(dark);
    popover->setAutoFillBackground(true);
    content->setParent(popover);
    content->adjustSize();
    // Takes the larger of the hint and the adjusted size on each axis, so neither cuts the content
    // off.
    popover->resize(content->sizeHint().expandedTo(content->size()));
    // Below the anchor, centred on it, else above it, and whole on the screen (the anchor's bottom edge
    // is its lowest y in y-up terms).
    const QRectF downward(anchor.x(), height() - anchor.y() - anchor.height(), anchor.width(),
                          anchor.height());
    const QRect globalAnchor(mapToGlobal(downward.topLeft().toPoint()), downward.size().toSize());
    const QRect available = screen() ? screen()->availableGeometry() : QRect();
    popover->move(PopoverPlacement::belowOrAbove(popover->size(), globalAnchor, available, 0).topLeft());
    // Installed before the popover is shown, so no hide can be missed. The popover is the
    // watcher's parent and the overlay its context.
    popover->installEventFilter(new HideWatcher(popover, this, std::move(onClosed)));
    popover->show();
    return popover;
}

QWidget* AnnotationOverlayView::makeTextOptionsContent(AnnotationOverlayView& overlay,
                                                       const TextOptionsState& state) {
    auto* panel = new AnnotationOptionsPanel(AnnotationOptionsKind::text);
    panel->configure(state.font, state.color, state.fillColor, state.borderColor, state.borderWidth,
                     qtTextAlignment(state.alignment), state.isTitleCard);
    // The panel ends up in a popover that belongs to the window and not to the overlay, so it can
    // outlive the overlay. Each callback therefore checks the guarded pointer first.
    QPointer<AnnotationOverlayView> self(&overlay);
    panel->onFontChanged = [self](const QFont& font) {
        if (self) {
            self->applyTextOptionFont(font);
        }
    };
    panel->onSizeChanged = [self](double size) {
        if (self) {
            self->applyTextOptionSize(size);
        }
    };
    panel->onColorChanged = [self](const QColor& color) {
        if (self) {
            self->applyTextOptionColor(color);
        }
    };
    panel->onFillColorChanged = [self](const std::optional<QColor>& fill) {
        if (self) {
            self->applyTextOptionFill(fill);
        }
    };
    panel->onBorderChanged = [self](const QColor& color, double width) {
        if (self) {
            self->applyTextOptionBorder(color, width);
        }
    };
    panel->onAlignmentChanged = [self](Qt::Alignment alignment) {
        if (self) {
            self->applyTextOptionAlignment(textAlignmentValue(alignment));
        }
    };
    return panel;
}

void AnnotationOverlayView::presentShapeOptions(const AnnotationLayerPtr& layer, AnnotationOptionsKind kind,
                                                const QRectF& anchor) {
    if (!layer || layer->type() != AnnotationLayer::Type::shape) {
        return;
    }
    dismissTextEditPopover();
    // Ends the previous session first: this registers its undo step before the layer and snapshot
    // kept for it are replaced below.
    closeShapeOptions();
    const auto& shape = static_cast<const ShapeAnnotationLayer&>(*layer);

    auto* panel = new AnnotationOptionsPanel(kind);
    QColor colour = shape.strokeColor.isValid() ? shape.strokeColor : style.color;
    double opacity = 1.0;
    // A highlight's colour comes from its fill, shown without alpha, and the alpha goes to the
    // opacity control. A layer without a fill starts from the current style and the default
    // opacity.
    if (kind == AnnotationOptionsKind::highlight) {
        colour = shape.fillColor ? opaque(*shape.fillColor) : style.color;
        opacity = shape.fillColor ? shape.fillColor->alphaF() : highlightFillOpacity();
    } else if (kind == AnnotationOptionsKind::spotlight) {
        opacity = shape.fillColor ? shape.fillColor->alphaF() : spotlightOpacity();
    }
    // The values are filled in before the callbacks are assigned, so setting up the panel cannot
    // count as an edit.
    panel->configureShape(colour, shape.lineWidth, opacity);

    QPointer<AnnotationOverlayView> self(this);
    // The callbacks hold the layer weakly, so an open panel does not keep it alive by itself;
    // m_shapeOptionsLayer does that for the length of the session.
    std::weak_ptr<AnnotationLayer> weakLayer = layer;
    panel->onShapeColorChanged = [self, weakLayer, kind](const QColor& color) {
        const AnnotationLayerPtr target = weakLayer.lock();
        if (self && target) {
            self->applyShapeOptionsColor(target, kind, color);
        }
    };
    panel->onWidthChanged = [self, weakLayer, kind](double width) {
        const auto target = std::dynamic_pointer_cast<ShapeAnnotationLayer>(weakLayer.lock());
        if (!self || !target) {
            return;
        }
        target->lineWidth = width;
        if (kind == AnnotationOptionsKind::highlight) {
            // The border follows the fill's colour at full opacity. Width 0 makes the stroke
            // transparent, and the stored width is what highlightBorderWidth reads back.
            const QColor border = target->fillColor ? opaque(*target->fillColor) : self->style.color;
            target->strokeColor = width > 0 ? border : QColor(Qt::transparent);
            Platform::UserDefaults::standard().set(QStringLiteral("zentu.highlightBorderWidth"), width);
        }
        self->update();
        self->reportStopFrameEdit();
    };
    panel->onOpacityChanged = [self, weakLayer, kind](double value) {
        const auto target = std::dynamic_pointer_cast<ShapeAnnotationLayer>(weakLayer.lock());
        if (!self || !target) {
            return;
        }
        // For a highlight just the alpha of the fill changes: a red fill at 0.3 set to 0.5 stays
        // red. A spotlight gets a fixed dark grey with the new alpha, and other kinds ignore the
        // control.
        if (kind == AnnotationOptionsKind::highlight) {
            QColor fill = target->fillColor ? opaque(*target->fillColor) : self->style.color;
            fill.setAlphaF(static_cast<float>(value));
            target->fillColor = fill;
            Platform::UserDefaults::standard().set(QStringLiteral("zentu.highlightFillOpacity"), value);
        } else if (kind == AnnotationOptionsKind::spotlight) {
            target->fillColor = QColor::fromRgbF(0.1f, 0.1f, 0.1f, static_cast<float>(value));
            Platform::UserDefaults::standard().set(QStringLiteral("zentu.spotlightOpacity"), value);
        } else {
            return;
        }
        self->update();
        self->reportStopFrameEdit();
    };

    m_shapeOptionsLayer = layer;
    // Edits go straight into the layer, so its look is copied before the popover opens.
    // closeShapeOptions compares against this copy, which turns a whole session of changes into
    // one undo step.
    m_shapeOptionsBefore = RestyleAnnotationCommand::copyOf(*layer);
    // When options for a second shape replace those for a first, the first popover's callback
    // arrives after the second has opened. Without the visibility test it would close the new
    // session.
    m_shapeOptionsPopover = showOptionsPopover(panel, anchor, [self] {
        // A popover opened since then is left alone.
        if (self && !(self->m_shapeOptionsPopover && self->m_shapeOptionsPopover->isVisible())) {
            self->closeShapeOptions();
        }
    });
}

void AnnotationOverlayView::closeShapeOptions() {
    if (QWidget* popover = m_shapeOptionsPopover) {
        // The pointer is cleared before closing. The hide queues a callback that calls this method
        // again, and by then there is no popover, layer or snapshot left to handle.
        m_shapeOptionsPopover.clear();
        popover->close();
    }
    // Moved into locals so that the fields are already empty when the undo step is registered, and
    // a session cannot be registered twice.
    const AnnotationLayerPtr layer = std::move(m_shapeOptionsLayer);
    const std::shared_ptr<const AnnotationLayer> before = std::move(m_shapeOptionsBefore);
    m_shapeOptionsLayer.reset();
    m_shapeOptionsBefore.reset();
    // A layer removed from the overlay while its options were open gets no restyle step.
    if (layer && before && containsLayer(layer)) {
        registerRestyleUndo(layer, before);
    }
}

void AnnotationOverlayView::registerRestyleUndo(const AnnotationLayerPtr& layer,
                                                const std::shared_ptr<const AnnotationLayer>& before) {
    // Opening and closing the options without a visible change adds nothing to the undo history.
    if (layer && before && !RestyleAnnotationCommand::sameLook(*before, *layer)) {
        registerAnnotationUndo(std::make_shared<RestyleAnnotationCommand>(layer, before));
    }
}
