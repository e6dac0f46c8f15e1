// The canvas itself: construction, the template subscription, rebuilding the button views, the
// canvas size, scrolling and the frozen state.
#include "TagWindows/ui/BuildModeView.h"

#include "Controls/ui/CustomStyledTextField.h"
#include "Controls/ui/NativeColorPicker.h"
#include "Platform/HandOver.h"
#include "TagWindows/TagWindowState.h"
#include "TagWindows/ui/ApplicationEventMonitor.h"
#include "TagWindows/ui/EditingPanelView.h"
#include "TagWindows/ui/TagButtonView.h"
#include "Utilities/ColorShades.h"
#include "Utilities/SystemColors.h"
#include "Utilities/ui/WidgetFill.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Rows of buttons on the fallback grid lie this far apart after a template change, and after a
// template is handed over whole.
constexpr double kBindingRowPitch = 50;
constexpr double kTemplateRowPitch = 60;
constexpr double kFrozenCanvasAlpha = 0.6;

// Button views taken off the canvas, deleted with this object.
class RetiredViews : public QObject {
public:
    // The pointers are guarded: a view already destroyed, for instance together with the canvas,
    // reads as null here, and deleting null does nothing.
    ~RetiredViews() override {
        for (const QPointer<TagButtonView>& view : views) {
            delete view.data();
        }
    }
    std::vector<QPointer<TagButtonView>> views;
};

} // namespace

// Stores nothing itself: the view goes to the owner's setSelectedButtonView, so a plain-looking
// assignment to selectedButtonView runs the whole selection change before it returns. Null is a
// valid value and means no edited button.
BuildModeView::SelectedButtonView& BuildModeView::SelectedButtonView::operator=(TagButtonView* view) {
    m_owner->setSelectedButtonView(view);
    return *this;
}

BuildModeView::BuildModeView(std::shared_ptr<TagWindowState> windowState, QWidget* parent)
    : QWidget(parent)
    , m_windowState(std::move(windowState)) {
    setupView();
    setupBindings();
}

BuildModeView::~BuildModeView() {
    // registerUndo files its steps with this view as their target, so they can be withdrawn here
    // in one call. The manager is held weakly and may already be gone, in which case there is
    // nothing to withdraw.
    if (const std::shared_ptr<Platform::UndoManager> undo = undoManager()) {
        undo->removeAllActions(this);
    }
    // The monitors go before the views they refer to.
    m_create.monitor.reset();
    m_outsideClickMonitor.reset();
    m_undoKeyMonitor.reset();
    // The editor was placed in the window's content: it goes with this view.
    if (m_editingPanel && m_editingPanel->parent() != this) {
        delete m_editingPanel.data();
    }
}

void BuildModeView::setupView() {
    setFocusPolicy(Qt::ClickFocus);
    WidgetFill::fillBackground(
        this, ColorShades::darkColor(SystemColors::color(SystemColors::Name::controlBackground)));
    m_scrollView = new QScrollArea(this);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    // The canvas keeps the size that updateCanvasSize gives it instead of being stretched to the
    // viewport.
    m_scrollView->setWidgetResizable(false);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollView->setFocusPolicy(Qt::NoFocus);
    m_canvasView = new FlippedCanvasView(this);
    m_canvasView->resize(200, 200);
    m_scrollView->setWidget(m_canvasView);
    // The viewport can change size while this view does not, as when a scroll bar appears, so
    // eventFilter watches it and recomputes the canvas size.
    m_scrollView->viewport()->installEventFilter(this);
    m_scrollView->setGeometry(rect());
    setupEditingPanel();
    m_editingPanel->hide();

    m_autoSaveTimer = new QTimer(this);
    // Single shot: once started it commits one time, 200 ms later, and must be started again for
    // the next edit.
    m_autoSaveTimer->setSingleShot(true);
    m_autoSaveTimer->setInterval(200);
    connect(m_autoSaveTimer, &QTimer::timeout, this, [this] { performAutoSave(); });

    Platform::invokeOn(
        this, [this] { scrollToOrigin(); }, Qt::QueuedConnection);
    setupSelectionManager();
}

// Deliveries come a turn after the assignment and read the template as it is then; several queued
// in one turn rebuild once, with the latest value.
void BuildModeView::setupBindings() {
    const auto queueDelivery = [this] {
        ++m_queuedDeliveries;
        Platform::invokeOn(
            this, [this] { deliverTemplate(); }, Qt::QueuedConnection);
    };
    connect(m_windowState.get(), &TagWindowState::selectedTemplateWillChange, this, queueDelivery);
    queueDelivery(); // the current value, like every subscription
}

// The count falls before any early return, so it stays equal to the deliveries still queued. Two
// changes in one turn make it 2: the first delivery lowers it to 1 and leaves, the second reaches
// 0 and rebuilds.
void BuildModeView::deliverTemplate() {
    --m_queuedDeliveries;
    // One-shot: the first delivery to arrive uses the flag up, even if more are queued behind it,
    // and those then go through the checks below as usual.
    if (m_suppressBindingLayoutUpdate) {
        m_suppressBindingLayoutUpdate = false;
        return;
    }
    // A rebuild would retire the very view the pointer is dragging, so the delivery is only noted
    // here for the end of the drag.
    if (m_drag.draggedButtonView) {
        m_deliverySkippedDuringDrag = true;
        return;
    }
    if (m_queuedDeliveries > 0) {
        return;
    }
    // With no template selected, showLinkLines keeps its last value, while the calls below still
    // empty the canvas and shrink it to nothing.
    if (const std::optional<TagWindowTemplate>& selected = m_windowState->selectedTemplate()) {
        showLinkLines = selected->tagWindow.showLinkLines;
    }
    updateButtonLayout();
    updateCanvasSize();
}

void BuildModeView::setGlobalUndoManager(std::weak_ptr<Platform::UndoManager> undoManager) {
    globalUndoManager = std::move(undoManager);
}

std::shared_ptr<Platform::UndoManager> BuildModeView::undoManager() const {
    return globalUndoManager.lock();
}

// Handlers hold the view weakly: a step left behind by a view that is gone does nothing.
void BuildModeView::registerUndo(const QString& actionName, std::function<void()> handler) {
    const std::shared_ptr<Platform::UndoManager> undo = undoManager();
    if (!undo) {
        return;
    }
    QPointer<BuildModeView> self(this);
    undo->registerUndo(this, [self, handler = std::move(handler)] {
        if (self) {
            handler();
        }
    });
    undo->setActionName(actionName);
}

void BuildModeView::storeTemplate(TagWindowTemplate tagTemplate) {
    m_windowState->setSelectedTemplate(std::move(tagTemplate));
    m_windowState->setTemplateModified(true);
}

// The change works on a copy, so the stored template stays as it was until the callback has
// returned. The result says only whether there was a template to edit: a callback that alters
// nothing still stores the copy and marks the template modified.
bool BuildModeView::editTemplate(const std::function<void(TagWindowTemplate&)>& change) {
    std::optional<TagWindowTemplate> copy = m_windowState->selectedTemplate();
    if (!copy) {
        return false;
    }
    change(*copy);
    storeTemplate(std::move(*copy));
    return true;
}

void BuildModeView::updateButtonLayout() {
    std::optional<QUuid> editedId;
    // The id is remembered because the view itself does not survive the rebuild; the button's new
    // view is looked up by it afterwards.
    if (TagButtonView* edited = selectedButtonView.get()) {
        editedId = edited->button().id;
    }
    retireButtonViews();
    if (const std::optional<TagWindowTemplate>& selected = m_windowState->selectedTemplate()) {
        createButtonViews(*selected, kBindingRowPitch);
    }
    if (editedId) {
        if (TagButtonView* again = m_buttonViews.value(*editedId)) {
            // The assignment runs setSelectedButtonView synchronously, so the flag is up for this
            // one reselection and down again before any selection the user makes.
            m_suppressEditorReposition = true;
            selectedButtonView = again;
            m_suppressEditorReposition = false;
        }
    }
    // One redraw however many rebuilds come before it.
    if (!m_linkRedrawQueued) {
        m_linkRedrawQueued = true;
        Platform::invokeOn(
            this,
            [this] {
                // Lowered before the redraw, so a rebuild that happens from here on can queue a
                // redraw of its own. Three rebuilds in one turn queue just one.
                m_linkRedrawQueued = false;
                updateLinkVisualization();
            },
            Qt::QueuedConnection);
    }
}

// Views are made in window order, so a later button lies above an earlier one where they overlap.
void BuildModeView::createButtonViews(const TagWindowTemplate& tagTemplate, double rowPitch) {
    // The frames are matched to the buttons by position alone, so layoutFrames must list them row
    // by row in the same order as the loops below. With rows of two and three buttons, index 3 is
    // the second button of the second row.
    const std::vector<std::pair<QUuid, QRectF>> frames =
        CanvasGeometry::layoutFrames(tagTemplate.tagWindow, rowPitch);
    size_t index = 0;
    for (const CustomTagRow& row : tagTemplate.tagWindow.rows) {
        for (const CustomTagButton& button : row.buttons) {
            auto* view = new TagButtonView(button, m_canvasView);
            view->setFrameF(frames[index++].second);
            view->show();
            // A second button with the same id keeps its view on the canvas but not in the table.
            m_buttonViews.insert(button.id, view);
        }
    }
}

// The old views are hidden now and deleted together on a later turn, like deleteLater but with one
// posted event: a destroyed widget searches the posted-event queue for its own events, and two
// hundred separate deferred deletions made every rebuild quadratic.
void BuildModeView::retireButtonViews() {
    if (m_buttonViews.isEmpty()) {
        return;
    }
    auto* retired = new RetiredViews;
    retired->views.reserve(m_buttonViews.size());
    for (TagButtonView* view : std::as_const(m_buttonViews)) {
        // Hidden at once, because the replacements may be created in this same turn, before the
        // old views are deleted.
        view->hide();
        retired->views.emplace_back(view);
    }
    // The table is emptied now, not at deletion, so lookups by id find only views created after
    // this point.
    m_buttonViews.clear();
    retired->deleteLater();
}

void BuildModeView::clearAllButtons() {
    // Retiring comes first but only hides the views, so the previously selected one still exists
    // when the next line deselects it.
    retireButtonViews();
    selectedButtonView = nullptr;
    selectionManager.clearSelection();
}

void BuildModeView::updateTemplate(const std::optional<TagWindowTemplate>& tagTemplate) {
    // Having no template is handled before the drag check, so the canvas is emptied even while a
    // drag runs; a new template, by contrast, is ignored during a drag.
    if (!tagTemplate) {
        clearAllButtons();
        m_editingPanel->hide();
        return;
    }
    if (m_drag.draggedButtonView) {
        return;
    }
    clearAllButtons();
    // The views are built from the argument, whereas updateCanvasSize reads the template selected
    // in the window state.
    createButtonViews(*tagTemplate, kTemplateRowPitch);
    updateCanvasSize();
    Platform::invokeOn(
        this, [this] { scrollToOrigin(); }, Qt::QueuedConnection);
}

QSizeF BuildModeView::canvasBounds() const {
    return QSizeF(m_canvasView->size());
}

QRectF BuildModeView::visibleRect() const {
    // In canvas coordinates: scrolled to (120, 40) with a 600 by 400 viewport, the rectangle runs
    // from (120, 40) to (720, 440).
    return {currentScrollOffset(), QSizeF(m_scrollView->viewport()->size())};
}

void BuildModeView::updateCanvasSize() {
    const std::optional<TagWindowTemplate>& selected = m_windowState->selectedTemplate();
    if (!selected) {
        m_canvasView->resize(0, 0);
        return;
    }
    // Measured from the frames in the stored template, not from the views, so a view moved by a
    // drag does not change the canvas size until its position is stored.
    const QSizeF size =
        CanvasGeometry::canvasSize(CanvasGeometry::layoutFrames(selected->tagWindow, kBindingRowPitch),
                                   QSizeF(m_scrollView->viewport()->size()));
    // Rounded up so that a fractional edge is not cut off: a width of 640.2 becomes 641. Comparing
    // whole sizes below then avoids resizing to the size the canvas already has.
    const QSize whole(int(std::ceil(size.width())), int(std::ceil(size.height())));
    if (m_canvasView->size() != whole) {
        m_canvasView->resize(whole);
    }
}

QPointF BuildModeView::currentScrollOffset() const {
    return {double(m_scrollView->horizontalScrollBar()->value()),
            double(m_scrollView->verticalScrollBar()->value())};
}

void BuildModeView::applyScrollOffset(QPointF offset) {
    // Must come first: the clamping and the bar ranges below are computed from the canvas size.
    updateCanvasSize();
    const QSizeF visible(m_scrollView->viewport()->size());
    const QPointF clamped = CanvasGeometry::clampedScrollOffset(offset, canvasBounds(), visible);
    QScrollBar* horizontal = m_scrollView->horizontalScrollBar();
    QScrollBar* vertical = m_scrollView->verticalScrollBar();
    // A scroll bar cuts a value to its range, so the ranges are set by hand before the values
    // rather than left to the scroll area's own update. For a canvas 1000 wide in a viewport of
    // 600 the range is 0 to 400; a canvas smaller than the viewport gives 0 to 0.
    horizontal->setRange(0, std::max(0, m_canvasView->width() - int(visible.width())));
    vertical->setRange(0, std::max(0, m_canvasView->height() - int(visible.height())));
    horizontal->setValue(int(std::lround(clamped.x())));
    vertical->setValue(int(std::lround(clamped.y())));
}

void BuildModeView::scrollToOrigin() {
    m_scrollView->horizontalScrollBar()->setValue(0);
    m_scrollView->verticalScrollBar()->setValue(0);
}

void BuildModeView::setLayoutFrozen(bool frozen) {
    isLayoutFrozen = frozen;
    updateLayoutFrozenState();
}

// The opacity effect exists only while frozen: it costs an offscreen pass on every paint.
void BuildModeView::updateLayoutFrozenState() {
    m_viewAlpha = isLayoutFrozen ? kFrozenCanvasAlpha : 1.0;
    for (TagButtonView* view : std::as_const(m_buttonViews)) {
        view->setAlpha(m_viewAlpha);
    }
    if (isLayoutFrozen) {
        auto* effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(kFrozenCanvasAlpha);
        // The widget takes ownership of the effect and deletes the one it had, so freezing twice
        // does not pile effects up; passing null further down removes it.
        setGraphicsEffect(effect);
        selectedButtonView = nullptr;
        selectionManager.clearSelection();
        m_editingPanel->hide();
        return;
    }
    setGraphicsEffect(nullptr);
    // Freezing drops the selection, so the editor comes back here only if some button is selected
    // at the time of the call.
    if (selectedButtonView) {
        m_editingPanel->show();
    }
}

void BuildModeView::toggleGrid() {
    // The canvas's own setting flips even without a template; the check below guards the
    // dereference inside the callback and decides only whether the choice is stored too.
    dragDropConfig.snapToGrid = !dragDropConfig.snapToGrid;
    if (m_windowState->selectedTemplate()) {
        const DragDropConfiguration configuration = dragDropConfig;
        m_windowState->modifySelectedTemplate([&](std::optional<TagWindowTemplate>& tagTemplate) {
            tagTemplate->tagWindow.dragDropConfig = configuration;
        });
    }
}

bool BuildModeView::hasActiveSelections() const {
    // The edited button is tested separately from the manager's selection, and links are a third
    // kind: any one of the three is enough.
    return selectionManager.hasSelection() || selectedButtonView.get() != nullptr || !selectedLinks.isEmpty();
}

void BuildModeView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The scroll area is in no layout, so it is fitted by hand, and before updateCanvasSize, which
    // reads the viewport's new size.
    m_scrollView->setGeometry(rect());
    updateCanvasSize();
    if (!m_editingPanel->isHidden()) {
        updateEditingPanel();
    }
}

// The editor does not lie in this view: it hides with it (another mode, a closed pane) and comes back
// with it for the button still selected.
void BuildModeView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // An editor that is still a child of this view disappears with it and needs no explicit hide.
    if (m_editingPanel && m_editingPanel->parent() != this) {
        m_editingPanel->hide();
    }
}

void BuildModeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (selectedButtonView.get() && !isLayoutFrozen && m_editingPanel && m_editingPanel->isHidden()) {
        updateEditingPanel();
    }
}

// The view's frame is preferred because it shows where the button lies on screen right now, which
// during a gesture can differ from the stored frame. A template button without a view falls back
// to its sanitized stored frame, and the extra buttons are appended last.
ButtonObstacles BuildModeView::currentObstacles(const std::vector<PlacedButton>& extra) const {
    std::vector<PlacedButton> buttons;
    if (const std::optional<TagWindowTemplate>& selected = m_windowState->selectedTemplate()) {
        for (const CustomTagRow& row : selected->tagWindow.rows) {
            for (const CustomTagButton& button : row.buttons) {
                const TagButtonView* view = m_buttonViews.value(button.id);
                buttons.push_back(
                    {button.id,
                     view ? view->frameF() : CanvasGeometry::sanitizedFrame(button.position, button.size)});
            }
        }
    }
    buttons.insert(buttons.end(), extra.begin(), extra.end());
    return ButtonObstacles(std::move(buttons));
}

QSet<QUuid> BuildModeView::groupIgnoredIds() const {
    // A group starts at two: one selected button gives an empty set, three give all three ids.
    return selectionManager.selectionCount() >= 2 ? selectionManager.selectedButtons() : QSet<QUuid>();
}

std::vector<TagButtonView*> BuildModeView::viewsInWindowOrder() const {
    std::vector<TagButtonView*> views;
    if (const std::optional<TagWindowTemplate>& selected = m_windowState->selectedTemplate()) {
        // The view table is a hash without a useful order, so the template's rows are walked
        // instead; the set keeps a view from being listed twice when an id repeats.
        QSet<QUuid> seen;
        for (const CustomTagRow& row : selected->tagWindow.rows) {
            for (const CustomTagButton& button : row.buttons) {
                if (TagButtonView* view = m_buttonViews.value(button.id); view && !seen.contains(button.id)) {
                    seen.insert(button.id);
                    views.push_back(view);
                }
            }
        }
    }
    return views;
}

// Children are kept in stacking order, front-most last; drag copies are not buttons of the table.
TagButtonView* BuildModeView::topmostButtonView(const QPointF& point,
                                                const std::function<bool(TagButtonView*)>& accept) const {
    const QObjectList& children = m_canvasView->children();
    // Walking backwards makes the first match the front-most. The table test passes only the view
    // currently registered for its id, which rules out drag copies and retired views; an empty
    // accept takes the first view under the point.
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        auto* view = qobject_cast<TagButtonView*>(*it);
        if (!view || view->isHidden() || m_buttonViews.value(view->button().id) != view) {
            continue;
        }
        if (view->frameF().contains(point) && (!accept || accept(view))) {
            return view;
        }
    }
    return nullptr;
}

std::vector<EdgeGlowView*> BuildModeView::edgeGlowFeedback() const {
    std::vector<EdgeGlowView*> views;
    // The views may be destroyed while still listed here, so null entries are skipped and the
    // result can be shorter than the list.
    for (const QPointer<EdgeGlowView>& view : m_edgeGlowFeedback) {
        if (view) {
            views.push_back(view);
        }
    }
    return views;
}

std::vector<TagButtonView*> BuildModeView::dragCopyViews() const {
    std::vector<TagButtonView*> views;
    for (const QPointer<TagButtonView>& view : m_drag.dragCopyViews) {
        if (view) {
            views.push_back(view);
        }
    }
    return views;
}

bool BuildModeView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scrollView->viewport() && event->type() == QEvent::Resize) {
        // The event is not swallowed: it goes on to the return at the end, so the viewport still
        // handles its own resize.
        updateCanvasSize();
    } else if (event->type() == QEvent::KeyPress && m_editingPanel) {
        const QObject* const fields[] = {m_editingPanel->labelTextField(), m_editingPanel->orderTextField(),
                                         m_editingPanel->leadTimeTextField(),
                                         m_editingPanel->lagTimeTextField()};
        // Membership is tested first, which is what makes the cast to a widget valid. A key press
        // is swallowed only when handleFieldCommand reports it handled; otherwise the field
        // receives it as normal typing.
        if (std::find(std::begin(fields), std::end(fields), watched) != std::end(fields) &&
            handleFieldCommand(static_cast<QWidget*>(watched), static_cast<QKeyEvent*>(event))) {
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
