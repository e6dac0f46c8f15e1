// Moving and drag-copying the selection, the snap on release and its glow, group drops and grip
// resizes.
#include "TagWindows/ui/BuildModeView.h"

#include "Platform/HandOver.h"
#include "TagWindows/ButtonNames.h"
#include "TagWindows/GroupMovePlacement.h"
#include "TagWindows/TagWindowState.h"
#include "TagWindows/ui/TagButtonView.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace {

// Linear search by id, used for the recorded start positions and for the resolved group positions.
// The result points into the vector, so it holds only while that vector is unchanged; null means
// the id is not listed.
const QPointF* recordedPosition(const std::vector<std::pair<QUuid, QPointF>>& positions, const QUuid& id) {
    const auto found = std::find_if(positions.begin(), positions.end(),
                                    [&](const auto& entry) { return entry.first == id; });
    return found == positions.end() ? nullptr : &found->second;
}

} // namespace

// --- Snapping -------------------------------------------------------------------------------------

QPointF BuildModeView::calculateSimplifiedSnappedPosition(const QRectF& frame, const QUuid& id,
                                                          const QPointF& reference,
                                                          const std::vector<PlacedButton>& extra) const {
    // The extra frames are buttons the template does not hold yet, such as the copies already
    // placed by finalizeAdvancedCopyOperation.
    const ButtonObstacles obstacles = currentObstacles(extra);
    const EdgeSnapper snapper(obstacles, canvasBounds(), visibleRect(), groupIgnoredIds());
    return snapper.calculateSnappedPosition(frame, id, reference);
}

void BuildModeView::showSimplifiedEdgeSnappingFeedback(const QRectF& frame, const QUuid& id,
                                                       const QPointF& reference) {
    // The old glow goes first, so when there is no snap option the canvas shows none. The snapper
    // is built from the same inputs as in calculateSimplifiedSnappedPosition, apart from the extra
    // frames.
    clearEdgeSnappingFeedback();
    const ButtonObstacles obstacles = currentObstacles();
    const EdgeSnapper snapper(obstacles, canvasBounds(), visibleRect(), groupIgnoredIds());
    if (const std::optional<SnapTarget> best =
            EdgeSnapper::selectBestSnapOption(snapper.proposals(frame, id, reference))) {
        showEdgeGlowFeedback(*best);
    }
}

// Lays a strip 4 thick just outside the target's edge, shortened by 6 at both ends. For the top
// edge of a target at (100, 50) sized 80 × 30 the strip starts at (106, 46) and measures 68 × 4.
// The start and end points are fractions of the strip, running from the side that touches the
// target outwards.
void BuildModeView::showEdgeGlowFeedback(const SnapTarget& target) {
    constexpr double kThickness = 4;
    constexpr double kInset = 6;
    const QRectF& t = target.targetFrame;
    QRectF strip;
    QPointF start;
    QPointF end;
    switch (target.edge) {
    case ButtonEdge::top:
        strip = QRectF(t.left() + kInset, t.top() - kThickness, t.width() - 2 * kInset, kThickness);
        start = {0.5, 1};
        end = {0.5, 0};
        break;
    case ButtonEdge::bottom:
        strip = QRectF(t.left() + kInset, t.bottom(), t.width() - 2 * kInset, kThickness);
        start = {0.5, 0};
        end = {0.5, 1};
        break;
    case ButtonEdge::left:
        strip = QRectF(t.left() - kThickness, t.top() + kInset, kThickness, t.height() - 2 * kInset);
        start = {1, 0.5};
        end = {0, 0.5};
        break;
    case ButtonEdge::right:
        strip = QRectF(t.right(), t.top() + kInset, kThickness, t.height() - 2 * kInset);
        start = {0, 0.5};
        end = {1, 0.5};
        break;
    }
    auto* glow = new EdgeGlowView(start, end, m_canvasView);
    glow->setGeometry(strip.toRect());
    glow->show();
    glow->raise();
    m_edgeGlowFeedback.emplace_back(glow);
}

void BuildModeView::clearEdgeSnappingFeedback() {
    // The canvas is the parent of the glows and may have destroyed some already; the guarded
    // pointers are then null, and deleting null does nothing.
    for (const QPointer<EdgeGlowView>& glow : m_edgeGlowFeedback) {
        delete glow.data();
    }
    m_edgeGlowFeedback.clear();
}

// --- Dragging -------------------------------------------------------------------------------------

void BuildModeView::startAdvancedDragging(TagButtonView* view, const QPointF& at, bool isShiftPressed,
                                          bool isCommandPressed) {
    m_drag.isActive = true;
    m_drag.isCopy = isShiftPressed;
    m_drag.isConstrained = isCommandPressed;
    m_drag.constraintDirection = DragConstraintDirection::none;
    clearEdgeSnappingFeedback();
    m_drag.draggedButtonViews.clear();
    m_drag.originalButtonPositions.clear();
    // Both lists are filled in one pass over the views in window order. The copies made by
    // createDragCopyViews follow the same order, which lets handleAdvancedButtonDrag pair an
    // original with its copy by index.
    for (TagButtonView* each : viewsInWindowOrder()) {
        if (selectionManager.isSelected(each->button().id)) {
            m_drag.draggedButtonViews.emplace_back(each);
            m_drag.originalButtonPositions.emplace_back(each->button().id, each->frameF().topLeft());
        }
    }
    m_drag.draggedButtonView = view;
    // Keeps the grabbed point under the cursor. A press at (130, 60) on a view at (100, 50) gives
    // the offset (30, 10); a cursor at (200, 100) later proposes (170, 90).
    m_drag.dragOffset = at - view->frameF().topLeft();
    // In a copy drag the originals stay in place at full opacity, so the raising and dimming below
    // apply to a move only.
    if (m_drag.isCopy) {
        createDragCopyViews();
        return;
    }
    for (const QPointer<TagButtonView>& each : m_drag.draggedButtonViews) {
        each->raise();
        each->setAlpha(dragDropConfig.dragOpacity);
        each->setSelectionState(TagButtonView::SelectionState::multiSelected);
    }
}

// The copies are plain views on the canvas and not part of the template. Until the drop they carry
// the original's button, id included; finalizeAdvancedCopyOperation gives the stored copies ids of
// their own.
void BuildModeView::createDragCopyViews() {
    for (const QPointer<TagButtonView>& copy : m_drag.dragCopyViews) {
        delete copy.data();
    }
    m_drag.dragCopyViews.clear();
    for (const QPointer<TagButtonView>& original : m_drag.draggedButtonViews) {
        if (!original) {
            continue;
        }
        auto* copy = new TagButtonView(original->button(), m_canvasView);
        copy->setFrameF(original->frameF());
        copy->setAlpha(dragDropConfig.dragOpacity);
        copy->applyMultiSelectionStyling();
        copy->show();
        copy->raise();
        m_drag.dragCopyViews.emplace_back(copy);
        original->setAlpha(1.0);
        original->setSelectionState(TagButtonView::SelectionState::multiSelected);
    }
}

// Works from the recorded start positions on each move, never from the previous one, so errors do
// not add up. One displacement, derived from the primary button, is applied to the whole group,
// which keeps the spacing between its members.
void BuildModeView::handleAdvancedButtonDrag(TagButtonView* primary, const QPointF& point,
                                             bool isShiftPressed, bool isCommandPressed) {
    // The modifiers are read again on each move, so both flags can change while the drag is
    // running.
    m_drag.isCopy = isShiftPressed;
    m_drag.isConstrained = isCommandPressed;
    const QPointF* recorded = recordedPosition(m_drag.originalButtonPositions, primary->button().id);
    const QPointF origin = recorded ? *recorded : primary->frameF().topLeft();
    QPointF proposed = point - m_drag.dragOffset;
    if (isCommandPressed) {
        // Once an axis is chosen it stays for the rest of the drag, even if the modifier is
        // released and pressed again. While the choice is still none, the next move tries again.
        if (m_drag.constraintDirection == DragConstraintDirection::none) {
            m_drag.constraintDirection = CanvasGeometry::chooseDragAxis(origin, proposed);
        }
        proposed = CanvasGeometry::applyDragAxis(m_drag.constraintDirection, origin, proposed);
    }
    m_drag.currentCursorPosition = point;

    // The frames as they stood when the drag began. The displacement is limited for all of them
    // together, since limiting each button alone would push the group out of shape at the canvas
    // edge.
    std::vector<QRectF> origins;
    for (const QPointer<TagButtonView>& view : m_drag.draggedButtonViews) {
        if (const QPointF* start =
                view ? recordedPosition(m_drag.originalButtonPositions, view->button().id) : nullptr) {
            origins.emplace_back(*start, view->frameF().size());
        }
    }
    const QPointF displacement =
        CanvasGeometry::clampGroupDisplacement(proposed - origin, origins, canvasBounds());

    for (size_t index = 0; index < m_drag.draggedButtonViews.size(); ++index) {
        TagButtonView* view = m_drag.draggedButtonViews[index];
        const QPointF* start =
            view ? recordedPosition(m_drag.originalButtonPositions, view->button().id) : nullptr;
        // A view that was destroyed, or has no recorded start, is left out; the others still move.
        if (!start) {
            continue;
        }
        if (m_drag.isCopy) {
            if (index < m_drag.dragCopyViews.size() && m_drag.dragCopyViews[index]) {
                TagButtonView* copy = m_drag.dragCopyViews[index];
                copy->setFrameF(QRectF(*start + displacement, copy->frameF().size()));
                copy->applyMultiSelectionStyling();
                view->setAlpha(1.0);
                view->setSelectionState(TagButtonView::SelectionState::multiSelected);
            }
        } else {
            view->setAlpha(dragDropConfig.dragOpacity);
            updateButtonPosition(view, *start + displacement);
        }
    }
    if (!m_drag.isCopy) {
        updateSelectionVisualFeedback(selectionManager.selectedButtons());
    }
    updateCanvasSize();
    showSimplifiedEdgeSnappingFeedback(primary->frameF(), primary->button().id, point);
    updateLinkVisualization();
}

void BuildModeView::updateButtonPosition(TagButtonView* view, const QPointF& origin) {
    const bool selected = selectionManager.isSelected(view->button().id);
    // The opacity is saved and put back around updateButton, and the multi-selection look is set
    // again, so the dragged view keeps its appearance whatever that call does to it.
    const double alpha = view->alpha();
    view->setFrameF(QRectF(origin, view->frameF().size()));
    CustomTagButton button = view->button();
    button.position = origin;
    view->updateButton(button);
    view->setAlpha(alpha);
    if (selected) {
        view->setMultiSelected(true);
    }
    // During a drag only the view moves, and the template is written once by the finalize methods.
    // Outside a drag, as in the undo of a move, the position goes into the template here.
    if (!m_drag.draggedButtonView) {
        editTemplate([&](TagWindowTemplate& tagTemplate) { tagTemplate.tagWindow.updateButton(button); });
    }
}

// Puts the dragged views back where the drag began, so the canvas shows what the model holds.
void BuildModeView::restoreDraggedViews() {
    for (const QPointer<TagButtonView>& view : m_drag.draggedButtonViews) {
        if (!view) {
            continue;
        }
        if (const QPointF* start = recordedPosition(m_drag.originalButtonPositions, view->button().id)) {
            updateButtonPosition(view, *start);
        }
        view->setAlpha(m_viewAlpha);
    }
}

// Has to run before clearAdvancedDragState, because it reads the dragged views, their start
// positions and the last cursor point. The changes collect in one working copy of the template,
// which is stored once and gives one undo step. Without a selected template the views go back to
// where they started.
void BuildModeView::finalizeAdvancedMoveOperation(TagButtonView* primary) {
    std::optional<TagWindowTemplate> working = m_windowState->selectedTemplate();
    if (!working) {
        restoreDraggedViews();
        return;
    }
    // A single button simply snaps. A group also needs its collisions resolved, so
    // finalizeMultiTagGroupMove edits the same working copy before it is stored.
    if (m_drag.draggedButtonViews.size() < 2) {
        const QPointF snapped = calculateSimplifiedSnappedPosition(primary->frameF(), primary->button().id,
                                                                   m_drag.currentCursorPosition);
        updateButtonPosition(primary, snapped);
        working->tagWindow.updateButtonPosition(primary->button().id, snapped);
        primary->setAlpha(1.0);
    } else {
        finalizeMultiTagGroupMove(primary, *working);
    }
    storeTemplate(std::move(*working));
    updateCanvasSize();
    updateLinkVisualization();
    // Copied into the undo step, since clearAdvancedDragState empties the list in m_drag long
    // before an undo can use it.
    const std::vector<std::pair<QUuid, QPointF>> originals = m_drag.originalButtonPositions;
    registerUndo(QStringLiteral("Move Tags"),
                 [this, originals] { restoreDraggedButtonPositions(originals); });
}

// Only the primary button is snapped; the rest follow by the same offset. If the primary began at
// (100, 50) and snaps to (140, 60), the offset is (40, 10), and a member that began at (200, 50)
// is proposed at (240, 60). The placement may then shift the proposals to avoid the other buttons.
void BuildModeView::finalizeMultiTagGroupMove(TagButtonView* primary, TagWindowTemplate& tagTemplate) {
    const QPointF snapped = calculateSimplifiedSnappedPosition(primary->frameF(), primary->button().id,
                                                               m_drag.currentCursorPosition);
    const QPointF* recorded = recordedPosition(m_drag.originalButtonPositions, primary->button().id);
    const QPointF offset = snapped - (recorded ? *recorded : primary->frameF().topLeft());

    // Proposals, ids and sizes come from one pass, so they describe the same set of views;
    // destroyed views appear in none of them.
    GroupMovePlacement::Positions proposed;
    QSet<QUuid> group;
    QHash<QUuid, QSizeF> sizes;
    for (const QPointer<TagButtonView>& view : m_drag.draggedButtonViews) {
        if (!view) {
            continue;
        }
        if (const QPointF* start = recordedPosition(m_drag.originalButtonPositions, view->button().id)) {
            proposed.emplace_back(view->button().id, *start + offset);
            group.insert(view->button().id);
            sizes.insert(view->button().id, view->frameF().size());
        }
    }
    std::vector<PlacedButton> others;
    // Obstacles are the template's buttons outside the group. The members' stored positions are
    // still the old ones and would otherwise block the group's own move.
    for (const CustomTagRow& row : tagTemplate.tagWindow.rows) {
        for (const CustomTagButton& button : row.buttons) {
            if (!group.contains(button.id)) {
                others.push_back({button.id, CanvasGeometry::sanitizedFrame(button.position, button.size)});
            }
        }
    }
    const ButtonObstacles obstacles(std::move(others));
    const GroupMovePlacement placement(obstacles, canvasBounds(), sizes);
    const GroupMovePlacement::Positions resolved = placement.resolveGroupCollisions(proposed);
    for (const QPointer<TagButtonView>& view : m_drag.draggedButtonViews) {
        if (!view) {
            continue;
        }
        // A view whose id is not among the resolved positions keeps its present place, and so does
        // its stored button.
        if (const QPointF* position = recordedPosition(resolved, view->button().id)) {
            updateButtonPosition(view, *position);
            tagTemplate.tagWindow.updateButtonPosition(view->button().id, *position);
            view->setAlpha(1.0);
        }
    }
}

// The undo of a move has no redo: the step registers nothing in turn.
void BuildModeView::restoreDraggedButtonPositions(const std::vector<std::pair<QUuid, QPointF>>& positions) {
    std::optional<TagWindowTemplate> working = m_windowState->selectedTemplate();
    if (!working) {
        return;
    }
    // The template gets the position even if the button has no view at present; value() returns
    // null for an unknown id, and then only the view part is skipped. The working copy collects
    // all positions and is stored after the loop.
    for (const auto& [id, position] : positions) {
        working->tagWindow.updateButtonPosition(id, position);
        if (TagButtonView* view = m_buttonViews.value(id)) {
            updateButtonPosition(view, position);
        }
    }
    storeTemplate(std::move(*working));
    updateCanvasSize();
}

// Turns the dropped copies into real buttons. A first pass fixes id, position and label for each
// one; then all are appended to a single working copy, the originals return to their places, and
// the result is stored, laid out and selected. Needs the drag state, so it has to run before
// clearAdvancedDragState.
void BuildModeView::finalizeAdvancedCopyOperation() {
    std::optional<TagWindowTemplate> working = m_windowState->selectedTemplate();
    if (!working) {
        restoreDraggedViews();
        return;
    }
    // Grows with each label handed out, so two copies made in the same drop cannot end up with the
    // same name.
    QSet<QString> taken = ButtonNames::takenLabels(working->tagWindow);
    std::vector<CustomTagButton> copies;
    std::vector<PlacedButton> placed; // the copies made so far take room like any button
    for (size_t index = 0; index < m_drag.draggedButtonViews.size(); ++index) {
        TagButtonView* original = m_drag.draggedButtonViews[index];
        if (!original) {
            continue;
        }
        // Chosen up front because the snapping and the placed list need it before the button
        // exists. It replaces the id that comes with draggedCopy below.
        const QUuid copyId = QUuid::createUuid();
        QPointF position;
        if (index < m_drag.dragCopyViews.size() && m_drag.dragCopyViews[index]) {
            TagButtonView* copy = m_drag.dragCopyViews[index];
            // A copy snaps with its own top-left corner as the reference. Without a copy view, the
            // original's frame and the cursor are used instead.
            position =
                calculateSimplifiedSnappedPosition(copy->frameF(), copyId, copy->frameF().topLeft(), placed);
        } else {
            position = calculateSimplifiedSnappedPosition(original->frameF(), original->button().id,
                                                          m_drag.currentCursorPosition, placed);
        }
        const QRectF originalFrame = original->frameF();
        // A copy that would overlap its original goes 2 to the right of it, or 2 below if the
        // right side lacks room. For an original from x = 300 to 400 the copy would span 402 to
        // 502: it fits in a view 520 wide, but in one 480 wide it goes below. The limit is this
        // view's width, not the canvas's.
        if (QRectF(position, originalFrame.size()).intersects(originalFrame)) {
            position = QPointF(originalFrame.right() + 2, originalFrame.top());
            if (originalFrame.right() + 2 + originalFrame.width() > width()) {
                position = QPointF(originalFrame.left(), originalFrame.bottom() + 2);
            }
        }
        const QString label = ButtonNames::uniqueButtonLabel(original->button().label, taken);
        taken.insert(ButtonNames::comparisonKey(label));
        CustomTagButton button = LayoutEdits::draggedCopy(original->button(), label, position);
        button.id = copyId;
        // Handed to the snapper in the next round, which keeps later copies off this one.
        placed.push_back({copyId, QRectF(position, originalFrame.size())});
        copies.push_back(std::move(button));
    }
    std::vector<QUuid> newIds;
    for (const CustomTagButton& copy : copies) {
        newIds.push_back(copy.id);
    }
    // The copies join the window first, so that the link step finds the ids it is given.
    LayoutEdits::appendButtons(working->tagWindow, copies);
    LayoutEdits::mirrorExclusiveLinks(working->tagWindow, newIds);
    restoreDraggedViews();
    storeTemplate(std::move(*working));
    updateButtonLayout();
    updateCanvasSize();
    updateLinkVisualization();

    selectNewButtons(newIds);
    registerUndo(QStringLiteral("Copy Tags"), [this, newIds] { removeCopiedButtons(newIds); });
}

// The undo of "Copy Tags"; it registers nothing in turn, so there is no redo. Only the removed ids
// leave the selection, and other selected buttons stay selected.
void BuildModeView::removeCopiedButtons(const std::vector<QUuid>& buttonIds) {
    const QSet<QUuid> ids(buttonIds.begin(), buttonIds.end());
    if (!editTemplate([&](TagWindowTemplate& tagTemplate) {
            LayoutEdits::removeButtons(tagTemplate.tagWindow, ids);
        })) {
        return;
    }
    selectionManager.setSelection(selectionManager.selectedButtons() - ids);
    if (selectedButtonView.get() && ids.contains(selectedButtonView->button().id)) {
        selectedButtonView = nullptr;
    }
    updateButtonLayout();
    updateCanvasSize();
}

// Ends a move or a copy drag. The finalize methods depend on the values reset here, so they have
// to be done by now.
void BuildModeView::clearAdvancedDragState() {
    // Taken by value at the start, because the queued refresh at the end uses the selection as it
    // was at this point.
    const QSet<QUuid> selected = selectionManager.selectedButtons();
    m_drag.draggedButtonView = nullptr;
    m_drag.draggedButtonViews.clear();
    m_drag.originalButtonPositions.clear();
    m_drag.dragOffset = QPointF();
    m_drag.currentCursorPosition = QPointF();
    m_gesture.dragStartPosition = QPointF();
    m_gesture.hasDraggedSignificantly = false;
    m_drag.isCopy = false;
    m_drag.isConstrained = false;
    m_drag.constraintDirection = DragConstraintDirection::none;
    clearEdgeSnappingFeedback();
    for (const QPointer<TagButtonView>& copy : m_drag.dragCopyViews) {
        delete copy.data();
    }
    m_drag.dragCopyViews.clear();
    setFocus(Qt::OtherFocusReason);
    m_drag.isActive = false;
    // A template delivery that was held back during the drag is made up for now. exchange reads
    // and resets the flag in one step, so it is queued once, and it runs from the event loop after
    // the caller has finished.
    if (std::exchange(m_deliverySkippedDuringDrag, false)) {
        ++m_queuedDeliveries;
        Platform::invokeOn(
            this, [this] { deliverTemplate(); }, Qt::QueuedConnection);
    }
    // The selection look is refreshed in a later turn of the event loop; the guarded pointer
    // covers the view being destroyed before then.
    if (!selected.isEmpty()) {
        QPointer<BuildModeView> self(this);
        Platform::invokeOn(
            this,
            [self, selected] {
                if (self) {
                    self->updateSelectionVisualFeedback(selected);
                }
            },
            Qt::QueuedConnection);
    }
}

// --- Resizing -------------------------------------------------------------------------------------

void BuildModeView::beginButtonResize(TagButtonView* view, const QPointF& point) {
    m_resize.view = view;
    m_resize.originalFrame = view->frameF();
    m_resize.startPoint = point;
    // A press on the grip starts a resize, so it no longer counts as a pending click on the
    // button.
    m_gesture.pendingClickButtonView = nullptr;
    m_gesture.hasDraggedSignificantly = false;
}

// Each update starts from the original frame and the press point, not from the last size. The
// top-left corner stays fixed, and only the view changes until finishButtonResize stores the
// result.
void BuildModeView::updateButtonResize(const QPointF& point, bool keepAspect) {
    TagButtonView* view = m_resize.view;
    if (!view) {
        return;
    }
    const QSizeF size = CanvasGeometry::resizedSize(m_resize.originalFrame, m_resize.startPoint, point,
                                                    keepAspect, canvasBounds());
    view->setFrameF(QRectF(m_resize.originalFrame.topLeft(), size));
}

void BuildModeView::finishButtonResize() {
    TagButtonView* view = m_resize.view;
    if (!view) {
        return;
    }
    const QRectF frame = view->frameF();
    const QRectF original = m_resize.originalFrame;
    // Cleared before the early returns below, so the resize is over on each path and later moves
    // find no view.
    m_resize.view = nullptr;
    // A press on the grip without a change of size stores nothing and leaves no empty undo step.
    if (frame.size() == original.size()) {
        return;
    }
    std::optional<TagWindowTemplate> working = m_windowState->selectedTemplate();
    if (!working) {
        view->setFrameF(original); // nothing can be stored: the canvas keeps showing the model
        return;
    }
    const QUuid id = view->button().id;
    working->tagWindow.updateButtonSize(id, frame.size());
    working->tagWindow.updateButtonPosition(id, frame.topLeft());
    // The view carries its own copy of the button, which the editor and later drags read as the
    // current state. It has to get the same size and position as the template.
    CustomTagButton button = view->button();
    button.size = frame.size();
    button.position = frame.topLeft();
    view->updateButton(button);
    storeTemplate(std::move(*working));
    updateCanvasSize();
    updateLinkVisualization();
    registerUndo(QStringLiteral("Resize Tag"), [this, id, original] { applyButtonFrame(id, original); });
}

// The undo and the redo of a resize: each registers its own inverse.
void BuildModeView::applyButtonFrame(const QUuid& buttonId, const QRectF& frame) {
    std::optional<TagWindowTemplate> working = m_windowState->selectedTemplate();
    TagButtonView* view = m_buttonViews.value(buttonId);
    // If the button or the template is gone, nothing changes and no inverse is registered, so the
    // undo and redo chain ends here.
    if (!working || !view) {
        return;
    }
    // Read before the new frame is set: this is the frame the inverse step returns to.
    const QRectF previous = view->frameF();
    view->setFrameF(frame);
    CustomTagButton button = view->button();
    button.size = frame.size();
    button.position = frame.topLeft();
    view->updateButton(button);
    working->tagWindow.updateButtonSize(buttonId, frame.size());
    working->tagWindow.updateButtonPosition(buttonId, frame.topLeft());
    storeTemplate(std::move(*working));
    updateCanvasSize();
    updateLinkVisualization();
    registerUndo(QStringLiteral("Resize Tag"),
                 [this, buttonId, previous] { applyButtonFrame(buttonId, previous); });
}
