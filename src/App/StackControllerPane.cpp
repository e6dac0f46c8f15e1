/*
 * Puts the window's abstract stack pane on top of a container widget and a replaceable editor.
 * Calls from the window go down through null checks to one of the two, and their reports come back
 * up through callbacks stored on the pane. The container is held weakly because its parent may
 * delete it first; the editor is owned here and may be absent, so queries then answer an empty
 * value and most commands do nothing. Container callbacks are wired once, at construction, while
 * editor callbacks are wired again for each editor built. Both sets point back into the pane, so
 * they have to be gone or cleared before the pane is.
 */
#include "App/StackControllerPane.h"

#include "App/MainWindowController.h"
#include "Stack/StackManager.h"
#include "Stack/StackSelectionQueries.h"
#include "Stack/ui/StackBackdropClipView.h"
#include "Stack/ui/StackContainerView.h"
#include "Stack/ui/StackController.h"
#include "Stack/ui/StackEditBarView.h"
#include "Stack/ui/StackEmptyStateView.h"
#include "Tagging/TagManager.h"
#include "Track/ui/TimelineRulerView.h"

#include <QMenu>
#include <QScrollArea>
#include <QToolButton>

#include <type_traits>

namespace {

// A callback for the editor that calls the window's callback of the same name, read when it fires,
// so callbacks the window sets later still arrive; an unset one answers nothing.
template <typename Result, typename... Arguments>
std::function<Result(Arguments...)>
stackPaneForwarder(const std::function<Result(Arguments...)>& windowCallback) {
    // Keeps the address of the window's callback, not a copy. The argument must therefore be a
    // member of the pane or of something else that outlives the returned callable; a temporary
    // would leave it dangling. For example, onNewStack is still empty when the constructor wires
    // the edit bar, yet a function assigned to it later is the one a click calls.
    const std::function<Result(Arguments...)>* callback = &windowCallback;
    return [callback](Arguments... arguments) -> Result {
        if constexpr (std::is_void_v<Result>) {
            if (*callback)
                (*callback)(arguments...);
        } else {
            // The fallback is a value-initialised Result, so an unset provider answers false for a
            // bool, 0 for a number and an empty optional or container. Result must be
            // default-constructible for this to compile.
            return *callback ? (*callback)(arguments...) : Result();
        }
    };
}

} // namespace

StackControllerPane::StackControllerPane(StackContainerView* containerView, TagManager* tagManager)
    : m_containerView(containerView)
    , m_tagManager(tagManager) {
    // The window has had no chance to set its callbacks yet. Wiring this early still works because
    // the callbacks are looked up when they fire.
    connectContainerCallbacks();
}

StackControllerPane::~StackControllerPane() {
    m_controller.reset(); // the editor goes before the container it works on
    // The weak pointer is null once the container has been deleted elsewhere; its callbacks went
    // with it, so nothing is left to undo.
    if (!m_containerView)
        return;
    // A widget's parent deletes it, so having a parent decides who owns the container. One that
    // lives on must lose its callbacks, since they hold this pane's address and would otherwise
    // run on a destroyed object.
    if (!m_containerView->parent())
        delete m_containerView.data(); // never placed: still ours
    else
        disconnectContainerCallbacks(); // the window's layout keeps the container
}

std::unique_ptr<StackPane> StackControllerPane::make(MainWindowController& window) {
    auto pane = std::make_unique<StackControllerPane>(new StackContainerView, window.tagManager.get());
    // This runs before the caller receives the pane, so a callback the window sets on the returned
    // pane, such as onEmptyStateShown, can't take part in this first build. Without a manager the
    // pane is returned with no editor.
    if (window.stackManager)
        pane->stackManagerReplaced(window.stackManager);
    return pane;
}

StackContainerView* StackControllerPane::stackContainerView() const {
    return m_containerView;
}

QWidget* StackControllerPane::containerView() const {
    return m_containerView;
}

// --- the container's own reports ---------------------------------------------------------------------

void StackControllerPane::connectContainerCallbacks() {
    if (!m_containerView)
        return;
    StackContainerView& container = *m_containerView;
    // Timeline tags dragged over the pane: the window reads the drag and answers whether it copies.
    const auto dragAnswer = [this](const StackContainerView::TrackDragInfo& drag) {
        // An unset window callback counts as a refusal. The position arrives in floating point and
        // is rounded to whole pixels for the window.
        const bool copies =
            onTrackDragUpdated && onTrackDragUpdated(drag.mimeData, drag.locationInWindow.toPoint());
        return copies ? Qt::CopyAction : Qt::IgnoreAction;
    };
    // Entering and moving share one answer, so the window gets no separate notice that a drag has
    // begun; its update handler must cope with a first call at any position.
    container.onTrackDragEntered = dragAnswer;
    container.onTrackDragUpdated = dragAnswer;
    container.onTrackDragExited = stackPaneForwarder(onTrackDragExited);
    container.onTrackDragDropped = [this](const StackContainerView::TrackDragInfo& drag) {
        // The result tells the container whether the drop was taken; with no handler set it is
        // reported as not taken.
        return onTrackDragDropped && onTrackDragDropped(drag.mimeData);
    };
    container.onEmptyStateShown = stackPaneForwarder(onEmptyStateShown);
    if (StackEditBarView* bar = container.editBar()) {
        bar->onSelectStack = stackPaneForwarder(onSelectStack);
        bar->onNewStack = stackPaneForwarder(onNewStack);
        bar->onRenameStack = stackPaneForwarder(onRenameStack);
        bar->onDeleteStack = stackPaneForwarder(onDeleteStack);
        bar->onToggleClipNotes = stackPaneForwarder(onToggleClipNotes);
        bar->onClose = stackPaneForwarder(onCloseRequested);
    }
    if (StackEmptyStateView* emptyState = container.emptyState())
        emptyState->onBackClicked = stackPaneForwarder(onBackClicked);
}

// Mirrors connectContainerCallbacks: a callback added there must be cleared here too, or a
// container that outlives the pane keeps a pointer into it. The container is dereferenced
// unchecked, so the caller has to test it first, as the destructor does.
void StackControllerPane::disconnectContainerCallbacks() {
    StackContainerView& container = *m_containerView;
    container.onTrackDragEntered = nullptr;
    container.onTrackDragUpdated = nullptr;
    container.onTrackDragExited = nullptr;
    container.onTrackDragDropped = nullptr;
    container.onEmptyStateShown = nullptr;
    if (StackEditBarView* bar = container.editBar()) {
        bar->onSelectStack = nullptr;
        bar->onNewStack = nullptr;
        bar->onRenameStack = nullptr;
        bar->onDeleteStack = nullptr;
        bar->onToggleClipNotes = nullptr;
        bar->onClose = nullptr;
    }
    if (StackEmptyStateView* emptyState = container.emptyState())
        emptyState->onBackClicked = nullptr;
}

// --- the editor ------------------------------------------------------------------------------------

void StackControllerPane::stackManagerReplaced(const std::shared_ptr<StackManager>& manager) {
    // The old editor, and with it this pane's hold on the old manager, goes first.
    m_controller.reset();
    // By this point the old editor is already gone, so a pane that has lost its container ends up
    // with no editor, whatever manager was passed.
    if (!m_containerView)
        return;
    // The window chooses the empty state's mode; it shows until the new editor's rows replace it.
    if (onEmptyStateShown)
        onEmptyStateShown();
    // Comes after the callback so that the window has picked the mode before the view is shown.
    // With a null manager this is the final state.
    m_containerView->showEmptyState();
    if (manager)
        buildController(manager);
}

// Expects a live container and a non-null manager, both checked by stackManagerReplaced. The order
// matters: callbacks are connected before the first reload, so whatever the reload reports or asks
// a provider for can already reach the window.
void StackControllerPane::buildController(const std::shared_ptr<StackManager>& manager) {
    m_controller = std::make_unique<StackController>(m_containerView, manager, m_tagManager);
    connectControllerCallbacks();
    // Empty-space clicks and rectangle drags on the container reach the selection (the layout
    // routes each clip and row view it makes).
    m_controller->installSelectionCallbacks();
    m_controller->reloadClips();
}

void StackControllerPane::connectControllerCallbacks() {
    // The editor belongs to this pane: its callbacks may hold the pane.
    StackController& controller = *m_controller;
    // A choice in the stack first tells the window, which clears the other panes' selections.
    controller.onClipSelected = [this](const QUuid& itemId, double trimStart, double trimEnd, double seek) {
        selectionWasMade();
        if (onClipSelected)
            onClipSelected(itemId, trimStart, trimEnd, seek);
    };
    controller.onStopFrameSelected = [this](const QUuid& itemId, const QString& imageFilename,
                                            const QUrl& videoURL, double captureTime,
                                            double displayDuration) {
        selectionWasMade();
        if (onStopFrameSelected)
            onStopFrameSelected(itemId, imageFilename, videoURL, captureTime, displayDuration);
    };
    controller.onRowSelected = [this](const QUuid& rowId) {
        selectionWasMade();
        if (onRowSelected)
            onRowSelected(rowId);
    };
    controller.onStackActivated = [this] {
        selectionWasMade();
        if (onStackActivated)
            onStackActivated();
    };
    // From here on reports pass straight through without selectionWasMade. Clearing the selection,
    // for instance, is not a choice made in the stack and so does not announce one to the window.
    controller.onSelectionCleared = stackPaneForwarder(onSelectionCleared);
    controller.onSelectedItemChanged = stackPaneForwarder(onSelectedItemChanged);
    controller.onTrimUndoRegistration = stackPaneForwarder(onTrimUndoRegistration);
    controller.onTrimSeekRequested = stackPaneForwarder(onTrimSeekRequested);
    controller.onClipMoved = stackPaneForwarder(onClipMoved);
    controller.onClipsCopied = stackPaneForwarder(onClipsCopied);
    controller.onClipsMoved = stackPaneForwarder(onClipsMoved);
    controller.onRowEditModeStarted = stackPaneForwarder(onRowEditModeStarted);
    controller.onModeToggled = stackPaneForwarder(onModeToggled);
    controller.onAddStopFrameRequested = stackPaneForwarder(onAddStopFrameRequested);
    controller.onAddTitleCardRequested = stackPaneForwarder(onAddTitleCardRequested);
    controller.onAddRowTitleSlideRequested = stackPaneForwarder(onAddRowTitleSlideRequested);
    controller.onSplitClipRequested = stackPaneForwarder(onSplitClipRequested);
    controller.onExportRequested = stackPaneForwarder(onExportRequested);
    controller.onDeleteSelectionRequested = stackPaneForwarder(onDeleteSelectionRequested);
    controller.onRowRenamed = stackPaneForwarder(onRowRenamed);
    controller.onRowAdded = stackPaneForwarder(onRowAdded);
    controller.onRowReordered = stackPaneForwarder(onRowReordered);
    controller.onNoteEdited = stackPaneForwarder(onNoteEdited);
    controller.onStackItemLabelBatchToggleRequested =
        stackPaneForwarder(onStackItemLabelBatchToggleRequested);
    controller.labelButtonsProvider = stackPaneForwarder(labelButtonsProvider);
    controller.allTagWindowButtonsProvider = stackPaneForwarder(allTagWindowButtonsProvider);
    controller.sourceDurationProvider = stackPaneForwarder(sourceDurationProvider);
    controller.sourceFloorProvider = stackPaneForwarder(sourceFloorProvider);
    controller.sendToStackMenuProvider = stackPaneForwarder(sendToStackMenuProvider);
    // The router's two functions are forwarded one by one. Assigning the pane's router as a whole
    // would copy the functions as they are now and miss those the window sets later.
    controller.menuCommandRouter.validate = stackPaneForwarder(menuCommandRouter.validate);
    controller.menuCommandRouter.perform = stackPaneForwarder(menuCommandRouter.perform);
}

// Callers run this before their specific report, so the window has finished its general reaction
// to a new choice when it learns what was chosen.
void StackControllerPane::selectionWasMade() {
    if (onSelectionMade)
        onSelectionMade();
}

void StackControllerPane::stackContentChanged() {
    if (m_controller)
        m_controller->handleStackModelChanged();
}

double StackControllerPane::virtualTimelineDuration() const {
    return m_controller ? m_controller->virtualTimelineDuration() : 0;
}

void StackControllerPane::refreshTimelineMetrics() {
    if (m_controller)
        m_controller->refreshTimelineMetrics();
}

double StackControllerPane::visibleRowWidth() const {
    // The editor is tested although only the container is read: without an editor the width counts
    // as 0 even while the container is on screen. The viewport's width leaves out any visible
    // scroll bar.
    const QScrollArea* rows = m_containerView && m_controller ? m_containerView->scrollView() : nullptr;
    return rows ? rows->viewport()->width() : 0;
}

void StackControllerPane::reloadClips() {
    if (m_controller)
        m_controller->reloadClips();
}

// --- selection ---------------------------------------------------------------------------------------

QSet<QUuid> StackControllerPane::selectedItemIds() const {
    // Returned by value, so the caller holds a snapshot that later selection changes don't touch.
    return m_controller ? m_controller->selectedItemIds : QSet<QUuid>();
}

QSet<QUuid> StackControllerPane::selectedRowIds() const {
    return m_controller ? m_controller->selectedRowIds : QSet<QUuid>();
}

std::optional<QUuid> StackControllerPane::nowPlayingItemId() const {
    return m_controller ? m_controller->nowPlayingItemId : std::nullopt;
}

void StackControllerPane::clearSelection() {
    if (m_controller)
        m_controller->clearSelection();
}

void StackControllerPane::selectClip(const QUuid& itemId, std::optional<double> seekTo) {
    if (m_controller)
        m_controller->selectClip(itemId, seekTo);
}

void StackControllerPane::restoreRowSelection(const QUuid& rowId) {
    if (m_controller)
        m_controller->restoreRowSelection(rowId);
}

void StackControllerPane::showPlayhead(const std::optional<QUuid>& itemId, const QUrl& source,
                                       double sourceSeconds) {
    if (m_controller)
        m_controller->showPlayhead(itemId, source, sourceSeconds);
}

void StackControllerPane::setNowPlaying(const QUuid& itemId) {
    if (m_controller)
        m_controller->setNowPlaying(itemId);
}

std::optional<QUuid> StackControllerPane::adjacentClipId(const QUuid& from, bool forward,
                                                         const std::optional<QUuid>& withinRow) const {
    if (!m_controller)
        return std::nullopt;
    // Asks the stack model directly and not the editor, so no selection is involved in the lookup.
    return StackSelectionQueries::adjacentItemId(m_controller->stackManager().stack(), from, forward,
                                                 withinRow, StackSelectionQueries::ListEnds::stop);
}

// Changes the editor's selection, whereas adjacentClipId only looks up an id.
void StackControllerPane::navigateClips(bool forward) {
    if (!m_controller)
        return;
    if (forward)
        m_controller->selectNextClip();
    else
        m_controller->selectPreviousClip();
}

bool StackControllerPane::selectedItemIsStopFrame() const {
    // Each step may come up empty: no editor, no selected id, or an id the manager has no item
    // for. Each of these ends in false.
    const std::optional<QUuid> selected = m_controller ? m_controller->selectedItemId() : std::nullopt;
    const std::optional<StackItem> item =
        selected ? m_controller->stackManager().item(*selected) : std::nullopt;
    return item && item->content.isStopFrame();
}

int StackControllerPane::exportItemCount() const {
    if (!m_controller)
        return 0;
    // Adds up items over the row groups, not the groups themselves: groups of 3, 0 and 2 items
    // give 5.
    int count = 0;
    for (const StackSelectionQueries::NamedRowItems& group : m_controller->getExportItems())
        count += int(group.items.size());
    return count;
}

bool StackControllerPane::isTrimDragging() const {
    return m_controller && m_controller->isTrimDragging();
}

void StackControllerPane::addNewRow() {
    if (m_controller)
        m_controller->addNewRow();
}

// --- empty state -------------------------------------------------------------------------------------

void StackControllerPane::setEditBarAndRulerHidden(bool hidden) {
    if (!m_containerView)
        return;
    if (QWidget* bar = m_containerView->editBar())
        bar->setHidden(hidden);
    if (QWidget* ruler = m_containerView->timelineRuler())
        ruler->setHidden(hidden);
}

void StackControllerPane::setStackMenu(const QStringList& names, const QString& currentName,
                                       bool showsClipNotes) {
    if (StackEditBarView* bar = m_containerView ? m_containerView->editBar() : nullptr)
        bar->refreshStackMenu(names, currentName, showsClipNotes);
}

void StackControllerPane::setEmptyStateMode(EmptyStateMode mode) {
    StackEmptyStateView* emptyState = m_containerView ? m_containerView->emptyState() : nullptr;
    if (!emptyState)
        return;
    // Translates the pane's mode into the view's own enum. There is no default case, so a mode
    // added to the pane needs a case here, or the view simply keeps its previous mode.
    switch (mode) {
    case EmptyStateMode::noVideo:
        emptyState->update(StackEmptyStateView::Mode::noVideo);
        break;
    case EmptyStateMode::emptyStack:
        emptyState->update(StackEmptyStateView::Mode::emptyStack);
        break;
    case EmptyStateMode::newStackBack:
        emptyState->update(StackEmptyStateView::Mode::newStackBack);
        break;
    }
}

// Null when there is no container or no edit bar, so callers must check before placing a menu
// against it.
QWidget* StackControllerPane::stackMenuAnchor() const {
    const StackEditBarView* bar = m_containerView ? m_containerView->editBar() : nullptr;
    return bar ? bar->stackMenuButton() : nullptr;
}

void StackControllerPane::toggleMode() {
    if (StackEditBarView* bar = m_containerView ? m_containerView->editBar() : nullptr)
        bar->toggleMode(); // the bar reports the new mode through the editor's onModeToggled
}

// Brings back only the edit bar and ruler. The empty state stays as it is, unlike in
// restoreContent, which also reloads the rows.
void StackControllerPane::revealEditBar() {
    setEditBarAndRulerHidden(false);
}

void StackControllerPane::showEmptyState() {
    if (!m_containerView)
        return;
    // Done only on this path: stackManagerReplaced calls the container's showEmptyState directly
    // and does not touch the bar and ruler itself.
    setEditBarAndRulerHidden(true);
    m_containerView->showEmptyState();
}

void StackControllerPane::restoreContent() {
    if (!m_containerView)
        return;
    setEditBarAndRulerHidden(false);
    if (m_controller)
        m_controller->reloadClips(); // rows hide the empty state; a stack without rows keeps it
}

bool StackControllerPane::isShowingEmptyState() const {
    // isHidden reports the view's own hidden flag, not whether it can be seen. The answer
    // therefore stays true while a parent of the view is hidden, where isVisible would give false.
    return m_containerView && m_containerView->emptyState() && !m_containerView->emptyState()->isHidden();
}

// The change must not be lost for want of an editor, so the body is then run directly. It must
// hold a callable: invoking an empty std::function throws std::bad_function_call.
void StackControllerPane::performStructuralChange(const std::function<void()>& body) {
    if (m_controller)
        m_controller->performStructuralChange(body);
    else
        body();
}

// Follows the same fallback as performStructuralChange; without an editor the item id goes unused
// and only the body runs.
void StackControllerPane::applyTrimMutation(const QUuid& itemId, const std::function<void()>& body) {
    if (m_controller)
        m_controller->applyTrimMutation(itemId, body);
    else
        body();
}

void StackControllerPane::selectClips(const QSet<QUuid>& itemIds) {
    if (m_controller)
        m_controller->selectClips(itemIds);
}

void StackControllerPane::invalidateThumbnail(const QString& filename) {
    if (m_controller)
        m_controller->invalidateThumbnail(filename);
}

void StackControllerPane::selectRow(const QUuid& rowId) {
    if (m_controller)
        m_controller->selectRow(rowId);
}

void StackControllerPane::beginNoteEdit(const QUuid& itemId) {
    if (m_controller)
        m_controller->beginNoteEdit(itemId);
}

// --- Send to Stack ---------------------------------------------------------------------------------

void StackControllerPane::showExportProgress() {
    // Export progress is drawn on the edit bar, so these three methods need the container but work
    // without an editor.
    if (StackEditBarView* bar = m_containerView ? m_containerView->editBar() : nullptr)
        bar->showExportProgress();
}

void StackControllerPane::updateExportProgress(double fraction) {
    // The fraction is handed on as given, with no clamping here.
    if (StackEditBarView* bar = m_containerView ? m_containerView->editBar() : nullptr)
        bar->updateExportProgress(fraction);
}

void StackControllerPane::hideExportProgress() {
    if (StackEditBarView* bar = m_containerView ? m_containerView->editBar() : nullptr)
        bar->hideExportProgress();
}

std::optional<CodableColor> StackControllerPane::resolveFrozenTextColor(const VideoTag& tag) const {
    return m_controller ? m_controller->resolveFrozenTextColor(tag) : std::nullopt;
}

// --- timeline tags dragged onto the stack ------------------------------------------------------------

std::optional<StackItem> StackControllerPane::addTagToStack(const VideoTag& tag) {
    return m_controller ? m_controller->addTagToStack(tag) : std::nullopt;
}

std::optional<StackItem> StackControllerPane::addTagToStack(const VideoTag& tag, const QUuid& rowId,
                                                            qint64 index) {
    // Neither the row nor the index is checked here; both go to the editor as given.
    return m_controller ? m_controller->addTagToStack(tag, rowId, index) : std::nullopt;
}

bool StackControllerPane::isExternalTrackDragActive() const {
    return m_controller && m_controller->isExternalTrackDragActive;
}

void StackControllerPane::beginExternalTrackDrag(const std::vector<VideoTag>& tags,
                                                 const QPoint& locationInWindow) {
    // A begin during an active drag is ignored, so it can't replace the tags the drag started
    // with. Begin and move both end in the same editor call, and the active flag decides which of
    // the two may make it.
    if (m_controller && !m_controller->isExternalTrackDragActive)
        m_controller->updateExternalTrackDrag(tags, locationInWindow);
}

void StackControllerPane::handleExternalTrackDragMove(const QPoint& locationInWindow) {
    // The tags only matter when a drag begins; a move of a drag that never began changes nothing.
    if (m_controller && m_controller->isExternalTrackDragActive)
        m_controller->updateExternalTrackDrag({}, locationInWindow);
}

std::optional<StackPane::DropTarget> StackControllerPane::currentExternalDropTarget() const {
    const std::optional<StackController::ExternalDropTarget> target =
        m_controller ? m_controller->currentExternalDropTarget() : std::nullopt;
    if (!target)
        return std::nullopt;
    // Copies the editor's target into the pane's own type, so callers of the abstract pane need
    // not know the editor's. A target at index 2 of a row comes out as that same row and index.
    return DropTarget{target->rowId, target->index};
}

void StackControllerPane::clearExternalTrackDrag() {
    if (m_controller)
        m_controller->clearExternalTrackDrag();
}

void StackControllerPane::setVirtualTimelineDuration(double seconds) {
    // The duration is not remembered by the pane: a value set while there is no editor is dropped,
    // and an editor built later does not receive it from here.
    if (m_controller)
        m_controller->setVirtualTimelineDuration(seconds);
}
