// Pointer input of the overlay: presses, drags and releases in the widget's y-down coordinates are
// turned into the overlay's y-up ones. With a drawing tool they build a stroke; with the selection
// tool (`off`) they select, move and open drawings, and a press that meets no drawing is passed on
// to the player below. Main thread.
#include "Annotations/LayerGeometry.h"
#include "Annotations/ui/AnnotationCommand.h"
#include "Annotations/ui/AnnotationOverlayView.h"
#include "Annotations/ui/SelectionHandleView.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMouseEvent>

#include <cmath>

namespace {

// A hole move starts only once the pointer has gone this far, so a click never nudges it.
constexpr double kSpotlightDragThreshold = 3.0;
// A press this close outside a spotlight's hole still grabs the hole.
constexpr double kSpotlightCutoutTolerance = 10.0;

// Hands a drag event straight to a widget. Not through QApplication: it would send a drop to the
// drag's current target, which is the overlay itself.
void deliver(QWidget* target, QEvent& event) {
    static_cast<QObject*>(target)->event(&event);
}

} // namespace

QPointF AnnotationOverlayView::overlayPoint(QPointF widgetPoint) const {
    return QPointF(widgetPoint.x(), height() - widgetPoint.y());
}

void AnnotationOverlayView::mousePressEvent(QMouseEvent* event) {
    const QPointF p = overlayPoint(event->position());
    m_pointerPress = PointerPress::none;
    if (event->button() == Qt::RightButton) {
        if (!rightMouseDown(p)) {
            event->ignore();
        }
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (m_currentTool != DrawingTool::off) {
        m_pointerPress = PointerPress::drawing;
        beginAnnotation(p);
        return;
    }
    const int clickCount = event->type() == QEvent::MouseButtonDblClick ? 2 : 1;
    m_pointerPress = selectionPress(p, clickCount) ? PointerPress::selection : PointerPress::none;
    if (m_pointerPress == PointerPress::none) {
        event->ignore(); // empty picture: the player below gets the click
    }
}

void AnnotationOverlayView::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void AnnotationOverlayView::mouseMoveEvent(QMouseEvent* event) {
    if (m_pointerPress == PointerPress::none || !event->buttons().testFlag(Qt::LeftButton)) {
        event->ignore();
        return;
    }
    const QPointF p = overlayPoint(event->position());
    if (m_pointerPress == PointerPress::drawing) {
        continueAnnotation(p);
    } else if (isDraggingAnnotation && m_selected) {
        selectionDrag(p);
    }
}

void AnnotationOverlayView::mouseReleaseEvent(QMouseEvent* event) {
    const PointerPress press = m_pointerPress;
    if (press == PointerPress::none || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pointerPress = PointerPress::none;
    if (press == PointerPress::drawing) {
        completeAnnotation(overlayPoint(event->position()));
    } else if (isDraggingAnnotation && m_selected) {
        selectionRelease();
    }
}

void AnnotationOverlayView::contextMenuEvent(QContextMenuEvent* event) {
    // A right-click on a drawing was answered at the press; the menus of the views below are only
    // for clicks elsewhere.
    const AnnotationLayerPtr hit =
        presentationReadOnlyMode ? nullptr : hitTestAnnotation(overlayPoint(event->pos()));
    if (!hit || !optionsKind(*hit)) {
        event->ignore();
    }
}

// --- the selection tool ------------------------------------------------------------------------

void AnnotationOverlayView::dropSelection() {
    deselectAnnotation();
}

bool AnnotationOverlayView::selectionPress(QPointF p, int clickCount) {
    if (presentationReadOnlyMode) {
        dropSelection();
        dismissTextEditPopover();
        return false;
    }
    const AnnotationLayerPtr hit = hitTestAnnotation(p);
    if (!hit) {
        dropSelection();
        dismissTextEditPopover();
        return false;
    }
    if (clickCount == 2 && hit->type() == AnnotationLayer::Type::text) {
        beginTextEdit(std::static_pointer_cast<TextAnnotationLayer>(hit), true);
        return true;
    }
    if (m_editingTextLayer && m_editingTextLayer != hit) {
        commitTextEdit(); // a press on another drawing ends the edit, as a press beside it does
    }
    const bool wasSelected = m_selected && m_selected == hit;
    m_dragSpotlightOriginalCutout.reset();
    m_spotlightMoveArmed = false;
    if (isSpotlightLayer(*hit)) {
        if (!wasSelected) {
            dropSelection();
            selectAnnotation(hit);
        }
        // A pressed spotlight shows no handles until it is released without a move.
        if (m_handles) {
            m_handles->targetLayer.reset();
            m_handles->hide();
        }
        const std::optional<QPointF> a = hit->pointValue(AnnotationKeys::lineStart);
        const std::optional<QPointF> b = hit->pointValue(AnnotationKeys::lineEnd);
        if (hit->type() == AnnotationLayer::Type::shape && a && b) {
            m_dragSpotlightOriginalCutout = QRectF(a->x(), a->y(), b->x() - a->x(), b->y() - a->y());
            m_spotlightMoveArmed = pointInsideSpotlightCutout(p, *a, *b, kSpotlightCutoutTolerance);
        }
    } else if (!wasSelected) {
        dropSelection();
        selectAnnotation(hit);
        showSelectionHandles();
    }
    m_wasAlreadySelected = wasSelected;
    isDraggingAnnotation = true;
    m_didDragAnnotation = false;
    m_dragAnnotationStartPoint = p;
    m_dragAnnotationOriginalPosition = layerPosition(*hit);
    m_dragGeometryBefore = LayerGeometry::capture(*hit);
    return true;
}

void AnnotationOverlayView::selectionDrag(QPointF p) {
    const AnnotationLayerPtr layer = m_selected;
    const QPointF d = p - m_dragAnnotationStartPoint;
    const QRectF previousBox = layer->box();
    if (layer->type() == AnnotationLayer::Type::shape && m_dragSpotlightOriginalCutout) {
        moveSpotlightHole(static_cast<ShapeAnnotationLayer&>(*layer), d);
        return;
    }
    QPointF target = m_dragAnnotationOriginalPosition + d;
    if (layer->type() == AnnotationLayer::Type::text) {
        target = snappedTextPosition(target, layer->frame.size(), layer);
    }
    setLayerPosition(*layer, target);
    if (layer->type() == AnnotationLayer::Type::image) {
        clipImageToVideoRect(layer); // pictures are masked to the picture, never pushed back
    } else {
        clampLayerToBounds(layer);
    }
    m_didDragAnnotation = true;
    if (m_handles && !m_handles->isHidden()) {
        m_handles->updateHandles(annotationBounds(*layer));
    }
    updateLayerArea(*layer, previousBox);
}

void AnnotationOverlayView::moveSpotlightHole(ShapeAnnotationLayer& spotlight, QPointF d) {
    if (!m_spotlightMoveArmed) {
        return; // the veil itself does not move
    }
    if (!m_didDragAnnotation && std::hypot(d.x(), d.y()) < kSpotlightDragThreshold) {
        return;
    }
    const QRectF r = pictureRect();
    if (!(r.width() > 0) || !(r.height() > 0)) {
        return;
    }
    // Always from the hole at the press, never by adding up steps.
    const QPointF offset(d.x() / r.width(), d.y() / r.height());
    const QRectF& c = *m_dragSpotlightOriginalCutout;
    const QPointF newMin = c.topLeft() + offset;
    const QPointF newMax = c.bottomRight() + offset;
    spotlight.path = buildSpotlightPath(newMin, newMax);
    spotlight.setValue(AnnotationKeys::lineStart, newMin);
    spotlight.setValue(AnnotationKeys::lineEnd, newMax);
    m_didDragAnnotation = true;
    update();
}

void AnnotationOverlayView::selectionRelease() {
    isDraggingAnnotation = false;
    removeSnapGuides();
    const AnnotationLayerPtr layer = m_selected;
    if (isSpotlightLayer(*layer)) {
        if (m_didDragAnnotation) {
            const auto shape = std::dynamic_pointer_cast<ShapeAnnotationLayer>(layer);
            if (shape && m_dragSpotlightOriginalCutout && shape->path) {
                // The whole geometry, corner keys included: undo puts the hole back where it was.
                registerAnnotationUndo(std::make_shared<ResizeShapeCommand>(shape, m_dragGeometryBefore));
                stampAnnotationOriginals(layer);
            }
            dropSelection();
        } else if (m_wasAlreadySelected) {
            dropSelection();
        } else {
            showSelectionHandles();
        }
        m_dragSpotlightOriginalCutout.reset();
        return;
    }
    if (m_didDragAnnotation && layerPosition(*layer) != m_dragAnnotationOriginalPosition) {
        registerAnnotationUndo(std::make_shared<MoveAnnotationCommand>(layer, m_dragGeometryBefore));
        stampAnnotationOriginals(layer);
        if (layer->type() == AnnotationLayer::Type::text && isTitleLayer(*layer)) {
            saveTitleTemplate(static_cast<const TextAnnotationLayer&>(*layer));
        }
    } else if (!m_didDragAnnotation && m_wasAlreadySelected) {
        dropSelection(); // a second click on a selected drawing lets it go
    }
    if (m_selected && m_handles && !m_handles->isHidden()) {
        m_handles->updateHandles(annotationBounds(*m_selected));
    }
}

bool AnnotationOverlayView::rightMouseDown(QPointF p) {
    if (presentationReadOnlyMode) {
        return false;
    }
    const AnnotationLayerPtr hit = hitTestAnnotation(p);
    if (!hit) {
        return false;
    }
    const std::optional<AnnotationOptionsKind> kind = optionsKind(*hit);
    if (!kind) {
        return false;
    }
    if (*kind == AnnotationOptionsKind::text) {
        beginTextEdit(std::static_pointer_cast<TextAnnotationLayer>(hit), true);
        return true;
    }
    presentShapeOptions(hit, *kind, QRectF(p.x() - 1, p.y() - 1, 2, 2));
    return true;
}

// --- drops: the overlay takes none itself --------------------------------------------------------
// The overlay lies over the picture and the stop frame's still, which take dropped files and
// pictures. Qt hands a drag only to the topmost widget that accepts drops, so the overlay accepts
// them and passes each drag event on to the widget it covers at the pointer. Qt sends the moves and
// the drop only to a widget that took the enter, so the overlay takes every enter: a drag that comes
// in over a part that refuses it (the picture beside the still, for a dropped picture) is still
// handed to the still when it gets there. Each move is answered as the widget below answers it.

QWidget* AnnotationOverlayView::dropTargetBelow(QPoint widgetPoint) const {
    QWidget* parent = parentWidget();
    if (!parent) {
        return nullptr;
    }
    const QPoint inParent = mapToParent(widgetPoint);
    const QObjectList& siblings = parent->children(); // in stacking order, topmost last
    for (qsizetype i = siblings.indexOf(const_cast<AnnotationOverlayView*>(this)) - 1; i >= 0; --i) {
        auto* sibling = qobject_cast<QWidget*>(siblings[i]);
        if (!sibling || sibling->isWindow() || sibling->isHidden() ||
            sibling->testAttribute(Qt::WA_TransparentForMouseEvents) ||
            !sibling->geometry().contains(inParent)) {
            continue;
        }
        QWidget* hit = sibling->childAt(sibling->mapFromParent(inParent));
        for (QWidget* w = hit ? hit : sibling; w && w != parent; w = w->parentWidget()) {
            if (w->acceptDrops()) {
                return w;
            }
        }
    }
    for (QWidget* w = parent; w; w = w->parentWidget()) {
        if (w->acceptDrops()) {
            return w;
        }
        if (w->isWindow()) {
            break;
        }
    }
    return nullptr;
}

void AnnotationOverlayView::forwardDragEvent(QDropEvent* event, QEvent::Type type) {
    QWidget* target = m_dropTarget;
    if (!target || (type != QEvent::DragEnter && !m_dropTargetAnswer)) {
        if (type == QEvent::DragEnter)
            m_dropTargetAnswer.reset();
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    // Through the screen: the target is a sibling or an ancestor, never a child.
    const QPointF at = target->mapFromGlobal(mapToGlobal(event->position()));
    const QPoint point = at.toPoint();
    const auto answer = [event](const QDropEvent& forwarded) {
        const bool taken = forwarded.isAccepted() && forwarded.dropAction() != Qt::IgnoreAction;
        event->setDropAction(taken ? forwarded.dropAction() : Qt::IgnoreAction);
        event->setAccepted(taken);
        return event->dropAction();
    };
    if (type == QEvent::DragEnter) {
        QDragEnterEvent forwarded(point, event->possibleActions(), event->mimeData(), event->buttons(),
                                  event->modifiers());
        deliver(target, forwarded);
        const Qt::DropAction taken = answer(forwarded);
        m_dropTargetAnswer = taken != Qt::IgnoreAction ? std::optional(taken) : std::nullopt;
        return;
    }
    if (type == QEvent::DragMove) {
        QDragMoveEvent forwarded(point, event->possibleActions(), event->mimeData(), event->buttons(),
                                 event->modifiers());
        // A move starts with the target's last answer, as Qt hands moves on: a widget that took the
        // enter and has no say on moves keeps taking the drag (a new event starts refused).
        if (*m_dropTargetAnswer != Qt::IgnoreAction &&
            event->possibleActions().testFlag(*m_dropTargetAnswer)) {
            forwarded.setDropAction(*m_dropTargetAnswer);
            forwarded.accept();
        }
        deliver(target, forwarded);
        m_dropTargetAnswer = answer(forwarded);
        return;
    }
    QDropEvent forwarded(at, event->possibleActions(), event->mimeData(), event->buttons(),
                         event->modifiers());
    deliver(target, forwarded);
    answer(forwarded);
}

void AnnotationOverlayView::retargetDrag(QWidget* target, QDropEvent* event) {
    if (m_dropTarget && m_dropTargetAnswer) {
        QDragLeaveEvent leave;
        deliver(m_dropTarget, leave);
    }
    m_dropTarget = target;
    forwardDragEvent(event, QEvent::DragEnter);
}

void AnnotationOverlayView::dragEnterEvent(QDragEnterEvent* event) {
    m_dropTarget.clear();
    retargetDrag(dropTargetBelow(event->position().toPoint()), event);
    // Taken whatever the widget below answered, so that the moves come here (see above); the answer
    // the dragging program sees is that of the moves.
    event->accept();
}

void AnnotationOverlayView::dragMoveEvent(QDragMoveEvent* event) {
    QWidget* below = dropTargetBelow(event->position().toPoint());
    if (below != m_dropTarget)
        retargetDrag(below, event);
    forwardDragEvent(event, QEvent::DragMove);
}

void AnnotationOverlayView::dragLeaveEvent(QDragLeaveEvent* event) {
    if (m_dropTarget && m_dropTargetAnswer) {
        QDragLeaveEvent leave;
        deliver(m_dropTarget, leave);
    }
    m_dropTarget.clear();
    m_dropTargetAnswer.reset();
    event->accept();
}

void AnnotationOverlayView::dropEvent(QDropEvent* event) {
    forwardDragEvent(event, QEvent::Drop);
    m_dropTarget.clear();
    m_dropTargetAnswer.reset();
}
