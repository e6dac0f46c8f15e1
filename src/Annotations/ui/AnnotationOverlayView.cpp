/*
 * Keeps the overlay's drawings as shared layers in one paint-order list, and files them as pinned,
 * ephemeral or presentation drawings in separate lists. A new drawing enters the paint list and a
 * transient list; pinning moves the newest ephemeral one to the pinned list with its time or stop
 * frame. Pinned layers stay in the paint list and are switched by their hidden flag, so changing
 * time or stop frame only updates visibility. Edits go to a weakly held undo manager together with
 * the stop frame they were made on, which decides which owner callback hears of them later.
 */
#include "Annotations/ui/AnnotationOverlayView.h"

#include "Annotations/LayerGeometry.h"
#include "Annotations/StopFrameAnnotations.h"
#include "Annotations/ui/AnnotationCommand.h"
#include "Annotations/ui/SelectionHandleView.h"
#include "Platform/UndoManager.h"
#include "Platform/UserDefaults.h"
#include "Stack/FrameCaptureUtility.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

double numberDefault(const QString& key, double fallback) {
    const QVariant value = Platform::UserDefaults::standard().object(key);
    // Only a stored number counts; text or anything else gives the default.
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toDouble();
    default:
        return fallback;
    }
}

// Compares pointers, not contents, and drops duplicates too; an absent layer changes nothing.
// `layer` must not refer to an element of `list` itself, since std::remove shifts elements while
// it still compares against it.
void removeEvery(std::vector<AnnotationLayerPtr>& list, const AnnotationLayerPtr& layer) {
    list.erase(std::remove(list.begin(), list.end(), layer), list.end());
}

} // namespace

AnnotationOverlayView::AnnotationOverlayView(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground, true);
    // Drops are passed on to the views below (AnnotationOverlayViewPointer.cpp).
    setAcceptDrops(true);
    // Set during construction so that an owner assigning its own provider afterwards replaces this
    // default.
    textOptionsContentProvider = &AnnotationOverlayView::makeTextOptionsContent;
    setupGeometryUpkeep();
    setupDrawing();
    loadLabelStyleTemplate();
}

AnnotationOverlayView::~AnnotationOverlayView() {
    // The popovers belong to the window, which may outlive the overlay.
    for (QWidget* popover : {m_shapeOptionsPopover.data(), m_textEditPopover.data()}) {
        // The QPointer reads null once its popover has been destroyed, so a popover that closed
        // earlier is skipped.
        if (popover) {
            popover->close();
        }
    }
    if (const auto undoManager = annotationUndoManager.lock()) {
        // The manager can outlive the overlay, and its steps hold shared pointers to layers and
        // commands; dropping the steps registered for this target releases them.
        undoManager->removeAllActions(this);
    }
}

void AnnotationOverlayView::setCurrentTool(DrawingTool tool) {
    // Only the change from off to a tool clears the selection; going from one drawing tool to
    // another leaves it alone.
    if (m_currentTool == DrawingTool::off && tool != DrawingTool::off) {
        deselectAnnotation(); // no handles stay up while drawing
    }
    m_currentTool = tool;
}

void AnnotationOverlayView::setStopFrameMode(bool on) {
    if (on) {
        m_stopFrameMode = true;
        lastRenderedStopFrameId = QUuid::createUuid(); // shows the current stop frame's drawings afresh
        updatePersistentVisibility();
        return;
    }
    // Still on the stop frame: an open text edit or shape options popover is committed and reported
    // for the stop frame it belongs to.
    deselectAnnotation();
    // Must run before the mode flag drops, because reportStopFrameEdit stays silent outside
    // stop-frame mode.
    dismissTextEditPopover();
    m_stopFrameMode = false;
    updatePersistentVisibility();
}

void AnnotationOverlayView::updatePersistentVisibility() {
    if (!stopFrameMode()) {
        // Forgets the stop frame shown last. Otherwise, returning to that same one would take the
        // early return below while its layers are still hidden from here.
        lastRenderedStopFrameId = QUuid::createUuid();
        const double now = currentTime.seconds();
        for (const PersistentAnnotation& entry : m_persistent) {
            // A drawing pinned at 2.00 s shows at 2.005 s and is hidden at 2.02 s. One that
            // belongs to a stop frame is hidden here whatever its time.
            entry.layer->hidden = entry.stopFrameId.has_value() || std::abs(entry.timestamp - now) > 0.01;
        }
    } else {
        // pinCurrentAnnotation and restoreAnnotation set a fresh id beforehand to get past this
        // test, since a new entry needs its flag set although the stop frame is the same.
        if (currentStopFrameId == lastRenderedStopFrameId) {
            return; // already right for this stop frame
        }
        lastRenderedStopFrameId = currentStopFrameId;
        for (const PersistentAnnotation& entry : m_persistent) {
            // The optionals are compared as a whole: a time-pinned entry has no id, so it is
            // hidden on a stop frame that has one, but shown if currentStopFrameId is empty too.
            entry.layer->hidden = entry.stopFrameId != currentStopFrameId;
        }
    }
    update();
}

void AnnotationOverlayView::clearEphemeralAnnotations() {
    // removeLayer edits the paint list and leaves m_ephemeral alone, so this loop stays valid; the
    // list itself is emptied afterwards.
    for (const AnnotationLayerPtr& layer : m_ephemeral) {
        removeLayer(layer);
    }
    m_ephemeral.clear();
    ephemeralPointAnnotations.clear();
    update();
}

// Registers no undo and reports no edit; clearAnnotations adds the undo step around it.
void AnnotationOverlayView::clearPersistentAnnotations() {
    for (const PersistentAnnotation& entry : m_persistent) {
        removeLayer(entry.layer);
    }
    m_persistent.clear();
    update();
}

void AnnotationOverlayView::clearPresentationAnnotations() {
    for (const AnnotationLayerPtr& layer : m_presentation) {
        removeLayer(layer);
    }
    m_presentation.clear();
    update();
}

bool AnnotationOverlayView::hasAnyAnnotations() const {
    return !m_persistent.empty() || !m_ephemeral.empty() || !ephemeralPointAnnotations.empty() ||
           !m_presentation.empty();
}

void AnnotationOverlayView::clearAnnotations() {
    // Copied before the clears empty the lists. The shared pointers in the copy keep the removed
    // layers alive for the undo step. The order of the initialisers must follow the fields of
    // DrawingLists.
    DrawingLists removed{m_persistent, m_ephemeral, ephemeralPointAnnotations, m_presentation};
    clearPersistentAnnotations();
    clearEphemeralAnnotations();
    clearPresentationAnnotations();
    // Clearing an empty overlay leaves no undo step behind.
    if (!removed.persistent.empty() || !removed.ephemeral.empty() || !removed.ephemeralPoints.empty() ||
        !removed.presentation.empty()) {
        registerClearUndo(std::move(removed));
    }
}

void AnnotationOverlayView::registerClearUndo(DrawingLists removed) {
    const auto undoManager = annotationUndoManager.lock();
    if (!undoManager) {
        return;
    }
    // The undo puts the drawings back and registers the clear again as its redo; the redo's own clear
    // registers the next undo. The overlay may be gone by then: the steps then do nothing.
    undoManager->registerUndo(
        this, [overlay = QPointer<AnnotationOverlayView>(this), removed = std::move(removed)] {
            if (!overlay) {
                return;
            }
            overlay->restoreDrawings(removed);
            if (const auto manager = overlay->annotationUndoManager.lock()) {
                manager->registerUndo(overlay.data(), [overlay] {
                    if (overlay) {
                        // The redo goes through the full clear, which copies the lists as they are
                        // at that moment instead of reusing the old copy.
                        overlay->clearAnnotations();
                    }
                });
            }
        });
}

// Appends to the present lists instead of replacing them, so drawings made since the clear stay.
void AnnotationOverlayView::restoreDrawings(const DrawingLists& lists) {
    const auto show = [this](const AnnotationLayerPtr& layer) {
        // The paint list must hold a layer once, or it would be painted twice; this covers a layer
        // that is in several lists or already on the overlay.
        if (layer && !containsLayer(layer)) {
            addLayer(layer);
        }
    };
    for (const PersistentAnnotation& entry : lists.persistent) {
        m_persistent.push_back(entry);
        show(entry.layer);
    }
    for (const AnnotationLayerPtr& layer : lists.ephemeral) {
        m_ephemeral.push_back(layer);
        show(layer);
    }
    ephemeralPointAnnotations.insert(ephemeralPointAnnotations.end(), lists.ephemeralPoints.begin(),
                                     lists.ephemeralPoints.end());
    for (const AnnotationLayerPtr& layer : lists.presentation) {
        m_presentation.push_back(layer);
        show(layer);
    }
    updatePersistentVisibility();
}

void AnnotationOverlayView::deselectAnnotation() {
    m_selected.reset();
    isDraggingAnnotation = false;
    // The handle view is hidden and kept, not deleted, and stops referring to the layer so that it
    // cannot act on a deselected drawing.
    if (m_handles) {
        m_handles->targetLayer.reset();
        m_handles->hide();
    }
}

// --- layers -------------------------------------------------------------------------------------

void AnnotationOverlayView::addLayer(const AnnotationLayerPtr& layer) {
    if (!layer) {
        return;
    }
    // Fills the paint list only. The caller also files the layer as pinned, ephemeral or
    // presentation, because the clear methods find their layers through those lists.
    m_layers.push_back(layer);
    update();
}

void AnnotationOverlayView::removeLayer(const AnnotationLayerPtr& layer) {
    removeEvery(m_layers, layer);
    // If the caller passed m_selected itself, deselecting also empties `layer`, so nothing after
    // this block may use it.
    if (m_selected == layer) {
        deselectAnnotation();
    }
    update();
}

bool AnnotationOverlayView::containsLayer(const AnnotationLayerPtr& layer) const {
    return std::find(m_layers.begin(), m_layers.end(), layer) != m_layers.end();
}

void AnnotationOverlayView::registerTransientAnnotation(const AnnotationLayerPtr& layer) {
    // Removing first leaves a single entry and makes the layer the last one, which
    // pinCurrentAnnotation relies on when it takes the back of the ephemeral list.
    removeEvery(m_ephemeral, layer);
    removeEvery(m_presentation, layer);
    if (presentationReadOnlyMode && !stopFrameMode()) {
        m_presentation.push_back(layer);
    } else {
        m_ephemeral.push_back(layer);
    }
}

void AnnotationOverlayView::pinCurrentAnnotation() {
    if (presentationReadOnlyMode || m_ephemeral.empty()) {
        return;
    }
    PersistentAnnotation entry;
    // Takes whichever layer was registered last, so a caller that wants a certain drawing pinned
    // must register it directly before.
    entry.layer = m_ephemeral.back();
    entry.time = currentTime;
    entry.timestamp = currentTime.seconds();
    if (stopFrameMode()) {
        // The entry keeps its player time as well, but with an id set, visibility no longer goes
        // by that time.
        entry.stopFrameId = currentStopFrameId;
    }
    m_ephemeral.pop_back();
    m_persistent.push_back(std::move(entry));
    lastRenderedStopFrameId = QUuid::createUuid();
    updatePersistentVisibility();
    reportStopFrameEdit();
}

// Expects an entry that is not in the pinned list, such as one from takePinnedEntry, because it is
// appended without a check. Neither reports an edit nor registers an undo.
void AnnotationOverlayView::restoreAnnotation(const PersistentAnnotation& entry) {
    if (!containsLayer(entry.layer)) {
        addLayer(entry.layer);
    }
    m_persistent.push_back(entry);
    lastRenderedStopFrameId = QUuid::createUuid();
    updatePersistentVisibility();
}

void AnnotationOverlayView::restoreAnnotations(const std::vector<SerializableAnnotation>& records,
                                               const QUuid& stopFrameId) {
    for (const SerializableAnnotation& record : records) {
        PersistentAnnotation entry;
        entry.layer = StopFrameAnnotations::makeLayer(record, currentVideoURL);
        // A record that yields no layer is skipped and the others are still restored.
        if (!entry.layer) {
            continue;
        }
        entry.stopFrameId = stopFrameId;
        restoreAnnotation(entry);
    }
    // Runs once after the loop, so all the restored layers are refitted together.
    rescaleAnnotationsImmediately();
}

// The layer stays in the paint list; the caller removes it or puts the entry back.
std::optional<PersistentAnnotation> AnnotationOverlayView::takePinnedEntry(const AnnotationLayerPtr& layer) {
    const auto it =
        std::find_if(m_persistent.begin(), m_persistent.end(),
                     [&layer](const PersistentAnnotation& entry) { return entry.layer == layer; });
    if (it == m_persistent.end()) {
        return std::nullopt;
    }
    // Copied first, because erasing invalidates the iterator.
    PersistentAnnotation entry = *it;
    m_persistent.erase(it);
    return entry;
}

SelectionHandleView* AnnotationOverlayView::selectionHandleView() const {
    return m_handles.data();
}

void AnnotationOverlayView::refreshSelectionHandles() {
    if (!m_selected || !containsLayer(m_selected) || !m_handles || m_handles->isHidden()) {
        return;
    }
    if (isSpotlightLayer(*m_selected)) {
        // A spotlight is framed by the whole picture, not by its own box; without a picture
        // rectangle the overlay's area stands in.
        m_handles->updateHandles(m_videoRect.isEmpty() ? QRectF(rect()) : m_videoRect);
        return;
    }
    m_handles->updateHandles(annotationBounds(*m_selected));
}

// --- undo ---------------------------------------------------------------------------------------

void AnnotationOverlayView::reportStopFrameEdit() {
    if (stopFrameMode() && onStopFrameAnnotationsEdited) {
        onStopFrameAnnotationsEdited();
    }
}

AnnotationOverlayView::EditContext AnnotationOverlayView::currentEditContext() const {
    // Taken when the edit is registered, because the mode and the stop frame may both differ by
    // the time the undo runs.
    return {stopFrameMode(), stopFrameMode() ? currentStopFrameId : std::nullopt};
}

// An edit made on a stop frame is reported for that stop frame, even when its undo runs after the
// user has moved on to another one: the records stored must be the ones the edit changed.
void AnnotationOverlayView::reportEdit(const EditContext& context) {
    // An edit made on stop frame A and undone while B is shown goes to the hidden callback with
    // A's id, and B's callback is not run. The same happens after leaving stop-frame mode.
    if (context.stopFrame && (!stopFrameMode() || currentStopFrameId != context.stopFrameId)) {
        if (context.stopFrameId && onHiddenStopFrameAnnotationsEdited) {
            onHiddenStopFrameAnnotationsEdited(*context.stopFrameId);
        }
        return;
    }
    reportStopFrameEdit();
}

void AnnotationOverlayView::registerAnnotationUndo(const std::shared_ptr<AnnotationCommand>& command) {
    registerAnnotationUndo(command, currentEditContext());
}

void AnnotationOverlayView::registerAnnotationUndo(const std::shared_ptr<AnnotationCommand>& command,
                                                   EditContext context) {
    const auto undoManager = annotationUndoManager.lock();
    // Without a manager or a command there is nothing to undo later, but the edit has happened and
    // is still reported below.
    if (undoManager && command) {
        QPointer<AnnotationOverlayView> self(this);
        undoManager->registerUndo(this, [self, command, context] {
            if (self) {
                self->undoCommand(command, context);
            }
        });
    }
    reportEdit(context);
}

void AnnotationOverlayView::undoCommand(const std::shared_ptr<AnnotationCommand>& command,
                                        const EditContext& context) {
    // The same command object serves undo and redo in turn, so its undo and execute must be
    // repeatable in alternation.
    command->undo();
    if (const auto undoManager = annotationUndoManager.lock()) {
        QPointer<AnnotationOverlayView> self(this);
        undoManager->registerUndo(this, [self, command, context] {
            if (self) {
                self->redoCommand(command, context);
            }
        });
    }
    // The command may have moved or removed the selected layer; the refresh ignores a layer that
    // is no longer on the overlay.
    refreshSelectionHandles();
    update();
    reportEdit(context);
}

void AnnotationOverlayView::redoCommand(const std::shared_ptr<AnnotationCommand>& command,
                                        const EditContext& context) {
    // Must come before the registration, which also reports the edit: the owner should find the
    // layers already changed.
    command->execute();
    registerAnnotationUndo(command, context);
    refreshSelectionHandles();
    update();
    reportEdit(context);
}

// --- services -----------------------------------------------------------------------------------

void AnnotationOverlayView::addImageAnnotation(const QImage& image, const QString& filename, QPointF) {
    auto layer = std::make_shared<ImageAnnotationLayer>(image, filename);
    const double ratio = layer->aspectRatio;
    // The smaller limit wins. On a 1000 by 500 overlay a square picture gets min(950, 475) = 475
    // by 475, and one with ratio 4 gets min(950, 1900) = 950 by 237.5.
    const double width = std::min(0.95 * this->width(), 0.95 * this->height() * ratio);
    const double height = width / ratio;
    const QPointF centre = QRectF(rect()).center();
    layer->frame = QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height);
    addLayer(layer);
    registerTransientAnnotation(layer);
    // Needs the frame set above, since the stamp records the geometry that later refits start
    // from.
    stampAnnotationOriginals(layer);
    clipImageToVideoRect(layer);
    if (currentVideoURL) {
        FrameCaptureUtility::saveImageAnnotation(image, filename, *currentVideoURL);
    }
    registerAnnotationUndo(std::make_shared<AddLayerCommand>(this, layer));
    if (stopFrameMode()) {
        // Works on the layer registered above, which is last in the ephemeral list; in
        // presentation read-only mode the call does nothing.
        pinCurrentAnnotation();
    }
}

void AnnotationOverlayView::applyShapeOptionsColor(const AnnotationLayerPtr& layer,
                                                   AnnotationOptionsKind kind, const QColor& color) {
    if (layer && layer->type() == AnnotationLayer::Type::shape) {
        auto& shape = static_cast<ShapeAnnotationLayer&>(*layer);
        if (kind == AnnotationOptionsKind::highlight) {
            QColor fill = color;
            // The alpha of the picked colour is ignored: a fill at 0.3 stays at 0.3 when red is
            // chosen. A highlight without a fill gets the default opacity.
            fill.setAlphaF(shape.fillColor ? shape.fillColor->alphaF()
                                           : static_cast<float>(highlightFillOpacity()));
            shape.fillColor = fill;
            if (shape.lineWidth > 0) {
                shape.strokeColor = color;
            }
        } else {
            shape.strokeColor = color;
        }
        update();
    }
    // Also reached for a null layer or one that is not a shape: the colour then only applies to
    // later drawings.
    style.color = color;
    reportStopFrameEdit();
}

bool AnnotationOverlayView::isSpotlightLayer(const AnnotationLayer& layer) {
    return layer.stringValue(AnnotationKeys::tool) == QStringLiteral("circle") &&
           layer.stringValue(AnnotationKeys::circleStyle) == QStringLiteral("spotlight");
}

bool AnnotationOverlayView::isTitleLayer(const AnnotationLayer& layer) {
    const QVariant value = layer.value(AnnotationKeys::isTitleCard);
    // The value must be a real boolean; a number 1 or the text "true" does not make a title.
    return value.typeId() == QMetaType::Bool && value.toBool();
}

std::optional<AnnotationOptionsKind> AnnotationOverlayView::optionsKind(const AnnotationLayer& layer) {
    // Tested before the type, because a spotlight of shape type would otherwise get the plain
    // shape options.
    if (isSpotlightLayer(layer)) {
        return AnnotationOptionsKind::spotlight;
    }
    switch (layer.type()) {
    case AnnotationLayer::Type::image:
        return std::nullopt;
    case AnnotationLayer::Type::text:
        return AnnotationOptionsKind::text;
    case AnnotationLayer::Type::shape:
        return layer.stringValue(AnnotationKeys::tool) == QStringLiteral("highlight")
                   ? AnnotationOptionsKind::highlight
                   : AnnotationOptionsKind::shape;
    }
    return std::nullopt;
}

QRectF AnnotationOverlayView::annotationBounds(const AnnotationLayer& layer) {
    return layer.box();
}

std::optional<QPointF> AnnotationOverlayView::firstPathPoint(const AnnotationPath& path) {
    for (const AnnotationPath::Element& element : path.elements()) {
        if (element.type == AnnotationPath::ElementType::moveTo) {
            return element.points.front();
        }
    }
    return std::nullopt;
}

double AnnotationOverlayView::spotlightOpacity() {
    return numberDefault(QStringLiteral("zentu.spotlightOpacity"), 0.6);
}

double AnnotationOverlayView::highlightFillOpacity() {
    return numberDefault(QStringLiteral("zentu.highlightFillOpacity"), 0.3);
}

std::vector<QPointF> AnnotationOverlayView::movingAveragePoints(const std::vector<QPointF>& points,
                                                                int window) {
    // A stroke of one or two points has no inner point to average, and a window of 1 would average
    // each point with itself.
    if (points.size() < 3 || window < 2) {
        return points;
    }
    // Integer division makes the window symmetric, so 4 and 5 both reach two points to each side.
    const int half = window / 2;
    const int count = static_cast<int>(points.size());
    std::vector<QPointF> result = points;
    // The end points keep their place. With window 3, x values 0, 3, 9, 12 become 0, 4, 8, 12.
    for (int i = 1; i < count - 1; ++i) {
        const int from = std::max(i - half, 0);
        const int to = std::min(i + half, count - 1);
        QPointF sum;
        for (int j = from; j <= to; ++j) {
            sum += points[static_cast<size_t>(j)];
        }
        // Sums read the input, not the result, so smoothed points do not feed into later ones. The
        // divisor is the number of points actually used, which is smaller near the ends.
        result[static_cast<size_t>(i)] = sum / static_cast<double>(to - from + 1);
    }
    return result;
}

// Walks backwards from the last point. For (0,0), (10,0), (10,4) and distance 6, the last segment
// uses up 4 and the remaining 2 of the next segment's 10 give (8,0).
QPointF AnnotationOverlayView::tangentAnchor(const std::vector<QPointF>& points, double distance) {
    if (points.empty()) {
        return {};
    }
    double walked = 0;
    for (size_t i = points.size() - 1; i > 0; --i) {
        const QPointF a = points[i];
        const QPointF b = points[i - 1];
        const double length = std::hypot(a.x() - b.x(), a.y() - b.y());
        if (walked + length >= distance) {
            // Repeated points at the end with distance 0 get here; returning the point avoids
            // dividing by zero.
            if (length == 0) {
                return a;
            }
            return a - (a - b) * ((distance - walked) / length);
        }
        walked += length;
    }
    // The stroke is shorter than the distance, or has a single point, so its start is the farthest
    // anchor there is.
    return points.front();
}
