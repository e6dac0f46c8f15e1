// Pointer input and selection: what a press goes down on, the 5-point drag threshold, the marquee,
// link drags, hover, and the selection's looks.
#include "TagWindows/ui/BuildModeView.h"

#include "Controls/ui/NativeColorPicker.h"
#include "Platform/KeyCodes.h"
#include "TagWindows/TagWindowState.h"
#include "TagWindows/ui/EditingPanelView.h"
#include "TagWindows/ui/TagButtonView.h"
#include "Utilities/ColorShades.h"
#include "Utilities/SystemColors.h"

#include <QLineF>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

namespace {

bool hasNoModifier(const Platform::KeyCodes::MacModifiers& keys) {
    return !keys.shift && !keys.control && !keys.option && !keys.command;
}

QColor linkDragGhostColor(BuildModeView::LinkDragMode mode) {
    switch (mode) {
    case BuildModeView::LinkDragMode::activate:
        return SystemColors::blue();
    case BuildModeView::LinkDragMode::deactivate:
        return SystemColors::red();
    case BuildModeView::LinkDragMode::exclusive:
        break;
    }
    return SystemColors::yellow();
}

} // namespace

// Reports from selectionManager restyle the button views. onSelectionMade hears only of a
// selection that is not empty; clearing is announced through onSelectionCleared by the mouse
// handlers. The QPointer keeps the callback from reaching into a deleted view.
void BuildModeView::setupSelectionManager() {
    QPointer<BuildModeView> self(this);
    selectionManager.onSelectionChanged = [self](const QSet<QUuid>& ids) {
        if (!self) {
            return;
        }
        self->updateSelectionVisualFeedback(ids);
        if (!ids.isEmpty() && self->onSelectionMade) {
            self->onSelectionMade();
        }
    };
}

// Moves the editor to another button, or to none when view is null. The order counts: pending
// edits are saved while the old button is still the edited one, then the member is switched, then
// the looks change, and updateEditingPanel() runs with the new button in place.
void BuildModeView::setSelectedButtonView(TagButtonView* view) {
    TagButtonView* previous = selectedButtonView.m_view;
    // Values typed for the button being left are stored on it, not on the next one.
    if (m_autoSaveTimer->isActive() && previous && (!view || view->button().id != previous->button().id)) {
        m_autoSaveTimer->stop();
        performAutoSave();
    }
    selectedButtonView.m_view = view;
    // Deselecting comes before selecting, so picking the same view again leaves it selected.
    if (previous) {
        previous->setSelected(false);
    }
    if (view) {
        view->setSelected(true);
    }
    // The button left keeps its multi-selected look when it is still selected.
    if (previous && previous != view && selectionManager.isSelected(previous->button().id)) {
        previous->setSelectionState(TagButtonView::SelectionState::multiSelected);
    }
    updateEditingPanel();
    if (!view) {
        return;
    }
    // A colour picker that is open follows to the new button. In text mode it takes the text
    // colour as it is, otherwise the lighter shade of the fill.
    if (m_nativeColorPicker->isShowing()) {
        const CustomTagButton& button = view->button();
        m_nativeColorPicker->retint(m_nativeColorPicker->currentMode() == ColorSelectionMode::textColor
                                        ? button.buttonStyle.textColor.toColor()
                                        : ColorShades::lighterShade(button.color.toColor()));
    }
    if (onSelectionMade) {
        onSelectionMade();
    }
}

// The button in the editor keeps its own look whether or not its id is in ids; the others follow
// ids. Every view is visited, so a button that has dropped out of the selection is reset as well.
void BuildModeView::updateSelectionVisualFeedback(const QSet<QUuid>& ids) {
    QSet<QUuid> dragged;
    if (m_drag.isActive) {
        for (const QPointer<TagButtonView>& view : m_drag.draggedButtonViews) {
            if (view) {
                dragged.insert(view->button().id);
            }
        }
    }
    for (auto it = m_buttonViews.cbegin(); it != m_buttonViews.cend(); ++it) {
        TagButtonView* view = it.value();
        if (view == selectedButtonView.get()) {
            view->setSelectionState(TagButtonView::SelectionState::singleSelectedForEditing);
        } else if (ids.contains(it.key())) {
            view->setSelectionState(TagButtonView::SelectionState::multiSelected);
            if (dragged.contains(it.key())) {
                // Applied after the selection state, so the fading has the last word while the
                // button is being dragged.
                view->setAlpha(dragDropConfig.dragOpacity);
            }
        } else {
            view->setSelectionState(TagButtonView::SelectionState::unselected);
        }
    }
}

void BuildModeView::clearAllSelections() {
    selectionManager.clearSelection();
    selectedButtonView = nullptr;
    // Called directly, so the looks are reset without relying on the manager to report a change.
    updateSelectionVisualFeedback({});
}

// Sets the point from which canvasMouseDragged() measures the threshold. The flag stays true after
// a finished drag, and without this reset it would keep the next press from starting one.
void BuildModeView::recordDragOrigin(const QPointF& point) {
    m_gesture.dragStartPosition = point;
    m_gesture.hasDraggedSignificantly = false;
}

// Tries a button first, then a link line, then the empty canvas, so where a line passes under a
// button the button gets the press. Nothing happens while the layout is frozen or a drag-to-create
// is running.
void BuildModeView::canvasMouseDown(QMouseEvent* event, int clickCount) {
    if (isLayoutFrozen || m_create.isActive) {
        return;
    }
    const QPointF point = event->position();
    setFocus(Qt::MouseFocusReason);
    if (TagButtonView* view = topmostButtonView(point)) {
        mouseDownOnButton(view, point, event->modifiers(), clickCount);
        return;
    }
    const bool command = Platform::KeyCodes::macModifiers(event->modifiers()).command;
    if (showLinkLines) {
        if (const std::optional<LinkIdentifier> link = hitTestLinkLine(point)) {
            mouseDownOnLink(*link, command);
            recordDragOrigin(point);
            return;
        }
    }
    mouseDownOnEmptyCanvas(command);
    recordDragOrigin(point);
}

// Tests for the resize grip, a link drag, a double click, Command and a plain click, in that
// order, and the first match ends the method. Only a single click without modifiers starts a
// resize, so a link drag can also begin on the grip.
void BuildModeView::mouseDownOnButton(TagButtonView* view, const QPointF& point,
                                      Qt::KeyboardModifiers modifiers, int clickCount) {
    const Platform::KeyCodes::MacModifiers keys = Platform::KeyCodes::macModifiers(modifiers);
    const QUuid id = view->button().id;
    const QPointF local = point - view->frameF().topLeft();
    if (clickCount == 1 && hasNoModifier(keys) && view->isInResizeGrip(local)) {
        beginButtonResize(view, point);
        return;
    }
    if ((keys.control || keys.option) && !keys.command && !keys.shift) {
        // Control with Option means exclusive, Control alone activate, Option alone deactivate.
        // With Command or Shift held as well, the press is no link drag and goes on to the
        // branches below. The link itself is made in canvasMouseUp().
        m_gesture.linkDragMode = keys.control && keys.option ? LinkDragMode::exclusive
                                 : keys.control              ? LinkDragMode::activate
                                                             : LinkDragMode::deactivate;
        m_gesture.linkDragStartButtonId = id;
        recordDragOrigin(point);
        return;
    }
    // Invalid timing holds the editor on its button: a click that would switch to another one is
    // refused with a flash, while the edited button itself can still be pressed.
    const bool refusedByEditor =
        editorIsTimingInvalid() && selectedButtonView.get() && selectedButtonView.get() != view;
    if (clickCount == 2) {
        if (refusedByEditor) {
            flashInvalidTiming();
            return;
        }
        selectedButtonView = view;
        selectionManager.selectSingle(id);
        recordDragOrigin(point);
        return;
    }
    if (keys.command) {
        if (!selectionManager.isSelected(id)) {
            selectionManager.toggleSelection(id);
            if (!selectionManager.isSelected(id) && selectedButtonView.get() == view) {
                selectedButtonView = nullptr;
            }
        }
        recordDragOrigin(point);
        return;
    }
    if (refusedByEditor) {
        flashInvalidTiming();
        return;
    }
    // A button that is already selected leaves the selection alone, so the others stay selected
    // when a drag begins on one of them.
    if (!selectionManager.isSelected(id)) {
        selectionManager.selectSingle(id);
    }
    // The editor switches on release, not here. canvasMouseDragged() drops the pending click once
    // the threshold is passed, so dragging a button does not open it.
    m_gesture.pendingClickButtonView = view;
    recordDragOrigin(point);
}

void BuildModeView::mouseDownOnLink(const LinkIdentifier& link, bool command) {
    if (command) {
        // remove() reports whether the link was there, so one call both tests and takes out, and
        // only a missing link is inserted.
        if (!selectedLinks.remove(link)) {
            selectedLinks.insert(link);
        }
    } else {
        // Without Command the link becomes the sole selection, and the selected buttons and the
        // edited button are given up for it.
        selectedLinks = {link};
        selectionManager.clearSelection();
        selectedButtonView = nullptr;
        if (onSelectionCleared) {
            onSelectionCleared();
        }
    }
    updateLinkVisualization();
}

// Clears links and buttons alike, whether or not Command is held. The lines are redrawn only if a
// link was selected.
void BuildModeView::mouseDownOnEmptyCanvas(bool) {
    if (!selectedLinks.isEmpty()) {
        selectedLinks.clear();
        updateLinkVisualization();
    }
    selectionManager.clearSelection();
    selectedButtonView = nullptr;
    if (onSelectionCleared) {
        onSelectionCleared();
    }
}

// Carries on the gesture already running, tested in the order create, resize, link, marquee,
// button drag. Only when none of them runs does the threshold decide on a new one.
void BuildModeView::canvasMouseDragged(QMouseEvent* event) {
    if (isLayoutFrozen) {
        return;
    }
    const QPointF point = event->position();
    if (m_create.isActive) {
        updateDragToCreatePreview(point);
        return;
    }
    const Platform::KeyCodes::MacModifiers keys = Platform::KeyCodes::macModifiers(event->modifiers());
    if (m_resize.view) {
        updateButtonResize(point, keys.shift);
        return;
    }
    if (m_gesture.linkDragMode && m_gesture.linkDragStartButtonId) {
        // With the 5-point threshold, a move from (10, 10) to (13, 14) has length 5 and counts;
        // one to (12, 13) has about 3.6 and does not. The flag then stays set, so coming back near
        // the start does not undo the drag.
        if (QLineF(m_gesture.dragStartPosition, point).length() >= kMinimumDragDistance) {
            m_gesture.hasDraggedSignificantly = true;
            m_gesture.pendingClickButtonView = nullptr;
        }
        TagButtonView* start = m_buttonViews.value(*m_gesture.linkDragStartButtonId);
        if (m_gesture.hasDraggedSignificantly && start) {
            m_canvasView->setGhostLine(FlippedCanvasView::GhostLine{
                start->frameF().center(), point, linkDragGhostColor(*m_gesture.linkDragMode)});
        }
        return;
    }
    if (m_gesture.isMarqueeSelecting) {
        updateMarqueeSelection(point);
        return;
    }
    if (TagButtonView* dragged = m_drag.draggedButtonView) {
        handleAdvancedButtonDrag(dragged, point, keys.shift, keys.command);
        return;
    }
    if (m_gesture.hasDraggedSignificantly ||
        QLineF(m_gesture.dragStartPosition, point).length() < kMinimumDragDistance) {
        return;
    }
    m_gesture.hasDraggedSignificantly = true;
    m_gesture.pendingClickButtonView = nullptr;
    // Looks under the press point, as the pointer may have left the button by now. Only selected
    // buttons count; if there is none, the drag becomes a marquee.
    TagButtonView* primary = topmostButtonView(m_gesture.dragStartPosition, [this](TagButtonView* view) {
        return selectionManager.isSelected(view->button().id);
    });
    if (primary) {
        startAdvancedDragging(primary, m_gesture.dragStartPosition, keys.shift, keys.command);
        // Handled at once with the present point, so the distance covered up to the threshold is
        // not lost until the next move.
        handleAdvancedButtonDrag(primary, point, keys.shift, keys.command);
        return;
    }
    startMarqueeSelection(m_gesture.dragStartPosition);
    updateMarqueeSelection(point);
}

void BuildModeView::canvasMouseUp(QMouseEvent* event) {
    const QPointF point = event->position();
    if (m_resize.view) {
        finishButtonResize();
        m_gesture.pendingClickButtonView = nullptr;
        return;
    }
    // A press and release without a real drag is a click, and only now does the button go into the
    // editor.
    if (m_gesture.pendingClickButtonView && !m_gesture.hasDraggedSignificantly) {
        selectedButtonView = m_gesture.pendingClickButtonView.data();
    }
    m_gesture.pendingClickButtonView = nullptr;
    if (m_gesture.linkDragMode && m_gesture.linkDragStartButtonId) {
        m_canvasView->setGhostLine(std::nullopt);
        const QUuid start = *m_gesture.linkDragStartButtonId;
        if (m_gesture.hasDraggedSignificantly) {
            // The start button is filtered out, so dropping on it makes no link to itself, and a
            // button lying beneath it can be found instead.
            if (TagButtonView* target = topmostButtonView(
                    point, [&](TagButtonView* view) { return view->button().id != start; })) {
                createLink(start, target->button().id, *m_gesture.linkDragMode);
            }
        }
        // Reset after createLink(), which still reads the mode. A value left here would turn the
        // next drag into a link drag.
        m_gesture.linkDragMode.reset();
        m_gesture.linkDragStartButtonId.reset();
        setFocus(Qt::MouseFocusReason);
        return;
    }
    if (m_create.isActive) {
        finalizeDragToCreate();
        return;
    }
    if (m_gesture.isMarqueeSelecting) {
        endMarqueeSelection();
        return;
    }
    if (TagButtonView* dragged = m_drag.draggedButtonView) {
        if (m_drag.isCopy) {
            finalizeAdvancedCopyOperation();
        } else {
            finalizeAdvancedMoveOperation(dragged);
        }
        clearAdvancedDragState();
    }
}

void BuildModeView::canvasMouseMoved(QMouseEvent* event) {
    if (m_create.isActive) {
        updateDragToCreatePreview(event->position());
        return;
    }
    updateHover(event->position());
}

// A point this far out lies on no button, so the hovered look goes and the cursor is reset.
void BuildModeView::canvasPointerLeft() {
    updateHover(QPointF(-1e9, -1e9));
}

// Only the front-most button under the pointer looks hovered; over its grip the pointer is a
// crosshair.
void BuildModeView::updateHover(const QPointF& point) {
    TagButtonView* hovered = topmostButtonView(point);
    // as_const keeps the loop from detaching a shared Qt container.
    for (TagButtonView* view : std::as_const(m_buttonViews)) {
        view->setHovered(view == hovered);
    }
    if (hovered && hovered->isInResizeGrip(point - hovered->frameF().topLeft())) {
        m_canvasView->setCursor(Qt::CrossCursor);
    } else {
        m_canvasView->unsetCursor();
    }
}

void BuildModeView::startMarqueeSelection(const QPointF& point) {
    m_gesture.marqueeSelectionStart = point;
    m_gesture.isMarqueeSelecting = true;
    // A marquee left over from an earlier drag is deleted first, so two are not shown at once. The
    // new one is raised above the buttons.
    if (m_gesture.marqueeSelectionRect) {
        delete m_gesture.marqueeSelectionRect.data();
    }
    m_gesture.marqueeSelectionRect = new MarqueeView(m_canvasView);
    m_gesture.marqueeSelectionRect->show();
    m_gesture.marqueeSelectionRect->raise();
}

void BuildModeView::updateMarqueeSelection(const QPointF& point) {
    if (!m_gesture.marqueeSelectionStart || !m_gesture.marqueeSelectionRect) {
        return;
    }
    // normalized() allows dragging up or to the left: from (50, 40) to (20, 10) it gives a
    // rectangle at (20, 10), 30 by 30. Overlapping a part of a button's frame is enough to select
    // it, but a marquee without width or height intersects nothing.
    const QRectF marquee = QRectF(*m_gesture.marqueeSelectionStart, point).normalized();
    m_gesture.marqueeSelectionRect->setGeometry(marquee.toRect());
    QSet<QUuid> ids;
    for (auto it = m_buttonViews.cbegin(); it != m_buttonViews.cend(); ++it) {
        if (it.value()->frameF().intersects(marquee)) {
            ids.insert(it.key());
        }
    }
    // Replaces the selection on each step, so buttons the marquee no longer reaches drop out
    // again.
    selectionManager.setSelection(ids);
}

// The chosen buttons stay selected. Clearing the flag matters, or the next drag would be taken for
// a running marquee.
void BuildModeView::endMarqueeSelection() {
    if (m_gesture.marqueeSelectionRect) {
        delete m_gesture.marqueeSelectionRect.data();
    }
    m_gesture.marqueeSelectionStart.reset();
    m_gesture.isMarqueeSelecting = false;
}
