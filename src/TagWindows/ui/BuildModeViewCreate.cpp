// Dragging a new button in from the tag window's toolbar. The toolbar button keeps the implicit
// mouse grab of the press that began the drag, so its moves and its release reach the application;
// a monitor (an application event filter) follows them while the drag lasts.
#include "TagWindows/ui/BuildModeView.h"

#include "TagWindows/ButtonNames.h"
#include "TagWindows/TagWindowState.h"
#include "TagWindows/ui/ApplicationEventMonitor.h"
#include "TagWindows/ui/TagButtonView.h"
#include "Utilities/SystemColors.h"

#include <QMouseEvent>
#include <QPointer>

#include <algorithm>

// Starts the creation drag: records the kind, puts a preview on the canvas and installs the
// monitor. From then on handleDragToCreateEvent drives it: moves go to updateDragToCreatePreview,
// the left release goes to finalizeDragToCreate, and cleanUpDragToCreate ends it. A frozen layout
// leaves the state untouched.
void BuildModeView::startButtonDragOperation(QMouseEvent* event, CustomTagButtonKind kind) {
    if (isLayoutFrozen) {
        return;
    }
    m_create.isActive = true;
    m_create.kind = kind;
    if (m_create.preview) {
        delete m_create.preview.data();
    }
    m_create.preview = new DragToCreatePreview(
        kind == CustomTagButtonKind::label ? QStringLiteral("New Label") : QStringLiteral("New Button"),
        m_canvasView);
    m_create.preview->setGeometry(0, 0, int(ButtonPlacement::kNewButtonSize.width()),
                                  int(ButtonPlacement::kNewButtonSize.height()));
    m_create.preview->show();
    m_create.preview->raise();
    // Without an event the preview waits at the canvas origin until the first move.
    if (event) {
        updateDragToCreatePreview(m_canvasView->mapFromGlobal(event->globalPosition()));
    }
    QPointer<BuildModeView> self(this);
    m_create.monitor = std::make_unique<ApplicationEventMonitor>(
        [self](QObject*, QEvent* monitored) { return self && self->handleDragToCreateEvent(monitored); });
}

// Moves and the release of the drag, wherever they are delivered; the events go on to their
// receiver (the toolbar button ends its own press).
bool BuildModeView::handleDragToCreateEvent(QEvent* event) {
    // Clean-up hands the monitor to deleteLater, so it can still see events after the drag has
    // ended; the cleared flag makes those do nothing.
    if (!m_create.isActive) {
        return false;
    }
    if (event->type() == QEvent::MouseMove) {
        updateDragToCreatePreview(
            m_canvasView->mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition()));
    } else if (event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        finalizeDragToCreate();
    }
    return false;
}

// Centres the preview on the cursor and keeps it inside the canvas. On a canvas 400 wide with a
// preview 100 wide, a cursor at x = 390 gives 340, which is limited to 300. The outer max wins
// when the canvas is smaller than the preview, so the position is then 0 and not negative.
void BuildModeView::updateDragToCreatePreview(const QPointF& point) {
    DragToCreatePreview* preview = m_create.preview;
    if (!preview) {
        return;
    }
    // finalizeDragToCreate uses this point as its snapping reference; the release itself does not
    // update it.
    m_drag.currentCursorPosition = point;
    const QSizeF size = QSizeF(preview->size());
    const QSizeF canvas = canvasBounds();
    const double x = std::max(0.0, std::min(point.x() - size.width() / 2, canvas.width() - size.width()));
    const double y = std::max(0.0, std::min(point.y() - size.height() / 2, canvas.height() - size.height()));
    preview->move(QPointF(x, y).toPoint());
    // The glow is computed from the frame centred on the cursor before clamping. The fresh id
    // stands for a button that does not exist yet and so matches none on the canvas.
    showSimplifiedEdgeSnappingFeedback(QRectF(point - QPointF(size.width() / 2, size.height() / 2), size),
                                       QUuid::createUuid(), point);
}

void BuildModeView::finalizeDragToCreate() {
    DragToCreatePreview* preview = m_create.preview;
    if (!preview) {
        cleanUpDragToCreate();
        return;
    }
    const QSizeF size = ButtonPlacement::kNewButtonSize;
    const QRectF bounds(QPointF(0, 0), canvasBounds());
    const QPointF snapped = calculateSimplifiedSnappedPosition(
        QRectF(QPointF(preview->pos()), size), QUuid::createUuid(), m_drag.currentCursorPosition);
    // Frames that merely touch do not intersect: a drop that starts exactly at the canvas's right
    // edge creates nothing.
    if (!QRectF(snapped, size).intersects(bounds)) {
        cleanUpDragToCreate();
        return;
    }
    const std::optional<TagWindowTemplate>& selected = m_windowState->selectedTemplate();
    const QString label = ButtonNames::uniqueButtonLabel(
        m_create.kind == CustomTagButtonKind::label ? QStringLiteral("New Label")
                                                    : QStringLiteral("New Button"),
        selected ? ButtonNames::takenLabels(selected->tagWindow) : QSet<QString>());
    CustomTagButton button =
        CustomTagButton::make(label, std::nullopt, 0, 0, SystemColors::blue(), true, m_create.kind,
                              LabelAssignmentMode::latestEngaged, TagBehavior::toggle);
    const ButtonObstacles obstacles = currentObstacles();
    const QSet<QUuid> ignored; // a new button lands on no button, selected or not
    QPointF position = snapped;
    // An occupied spot is resolved in two steps: a ring search from the snapped point, then, if
    // that finds nothing, a position searched from the visible area.
    if (!obstacles.isFree(QRectF(snapped, size), ignored)) {
        if (const std::optional<QPointF> ring =
                ButtonPlacement::ringSearch(obstacles, snapped, size, bounds.size(), ignored)) {
            position = *ring;
        } else {
            position =
                ButtonPlacement::findAvailablePosition(obstacles, visibleRect(), bounds.size(), ignored);
        }
    }
    button.position = position;
    const QUuid id = button.id;
    // The undo step exists only if the template took the button, and it needs no more than the id.
    if (editTemplate([&](TagWindowTemplate& tagTemplate) {
            LayoutEdits::appendButtons(tagTemplate.tagWindow, {button});
        })) {
        registerUndo(QStringLiteral("Create Tag"), [this, id] { removeCreatedButton(id); });
    }
    updateButtonLayout();
    cleanUpDragToCreate();
}

void BuildModeView::cleanUpDragToCreate() {
    if (m_create.preview) {
        delete m_create.preview.data();
    }
    m_create.isActive = false;
    clearEdgeSnappingFeedback();
    if (m_create.monitor) {
        // This usually runs inside the monitor's own callback, by way of finalizeDragToCreate.
        // Destroying the monitor here would destroy the function being executed, so ownership
        // passes to the event loop.
        m_create.monitor.release()->deleteLater();
    }
}

// The undo of "Create Tag"; it registers no redo. The row the creation made stays.
void BuildModeView::removeCreatedButton(const QUuid& buttonId) {
    if (!editTemplate([&](TagWindowTemplate& tagTemplate) {
            LayoutEdits::removeButtons(tagTemplate.tagWindow, {buttonId});
        })) {
        return;
    }
    // References to the removed button go before the layout is rebuilt. The selection is cleared
    // as a whole, even if it holds other buttons.
    if (selectionManager.isSelected(buttonId)) {
        selectionManager.clearSelection();
    }
    if (selectedButtonView.get() && selectedButtonView->button().id == buttonId) {
        selectedButtonView = nullptr;
    }
    updateButtonLayout();
    updateCanvasSize();
}
