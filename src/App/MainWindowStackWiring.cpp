// The stack pane wired to the window: its reports (rows, notes, modes, drags, the stack menu), the
// providers it and the stack manager ask, and the undo steps the window keeps for the stack shown.

#include "Annotations/StopFrameAnnotations.h"
#include "Annotations/ui/AnnotationOverlayView.h"
#include "App/Footage/PlayerSeeking.h"
#include "App/Footage/VideoLoading.h"
#include "App/MainWindowCommandTable.h"
#include "App/MainWindowController.h"
#include "App/StackClips/RowTitleSlides.h"
#include "App/StackClips/StackClipEditing.h"
#include "App/StackClips/StackTrimCommands.h"
#include "App/StackClips/TimelineToStackTransfer.h"
#include "App/StackUndo.h"
#include "App/TimelineCommands/TimelineRowCommands.h"
#include "Input/ui/TransportCommands.h"
#include "Platform/UndoManager.h"
#include "Player/ui/CombinedControlBar.h"
#include "Player/ui/VideoPlayerView.h"
#include "Shared/JsonCoding.h"
#include "Shared/ZentuError.h"
#include "Stack/StackManager.h"
#include "TagWindows/TagWindowState.h"

#include <algorithm>

using Platform::MediaTime;

namespace {

std::optional<std::pair<StackRow, qint64>> rowWithIndex(const Stack& stack, const QUuid& rowId) {
    for (size_t index = 0; index < stack.rows.size(); ++index) {
        if (stack.rows[index].id == rowId)
            return std::make_pair(stack.rows[index], qint64(index));
    }
    return std::nullopt;
}

} // namespace

void MainWindowController::registerStackUndo(const QString& actionName,
                                             std::function<void(StackManager&)> undo,
                                             std::function<void(StackManager&)> redo) {
    StackUndo::registerOnShownStack(*this, actionName, std::move(undo), std::move(redo));
}

// --- building the editor over the current manager -------------------------------------------------

void MainWindowController::setupStackController() {
    if (!stackManager)
        return;
    QPointer<MainWindowController> weakSelf(this);
    stackManager->sourceDurationProvider = [weakSelf](const QUrl& url) -> std::optional<double> {
        return weakSelf ? weakSelf->stackSourceDuration(url) : std::nullopt;
    };
    stackManager->sourceFloorProvider = [weakSelf](const QUrl& url) -> std::optional<double> {
        return weakSelf ? weakSelf->stackSourceFloor(url) : std::nullopt;
    };
    if (!stackManager->onStackChanged) {
        // A manager made by the document or by a video load: its changes reach the editor too.
        stackManager->onStackChanged = [weakSelf](const Stack&) {
            if (!weakSelf)
                return;
            if (weakSelf->m_stack)
                weakSelf->m_stack->stackContentChanged();
            weakSelf->refreshAutoTitleBackdrops();
            weakSelf->refreshClipNoteOverlayForCurrentItem(); // a note edited, undone or numbered anew
        };
    }
    if (ProjectDocument* doc = currentDocument()) {
        // The drawings on the stop frame shown are stored before the stack is written.
        doc->onWillSave = [weakSelf] {
            if (weakSelf)
                weakSelf->saveCurrentStopFrameAnnotations(false);
        };
    }
    if (m_stack)
        m_stack->stackManagerReplaced(stackManager);
    refreshStackMenu();
    const std::vector<StackRow>& rows = stackManager->stack().rows;
    const bool hasItems =
        std::any_of(rows.begin(), rows.end(), [](const StackRow& row) { return !row.items.empty(); });
    if (hasItems && m_stack)
        m_stack->revealEditBar();
}

std::optional<double> MainWindowController::stackSourceDuration(const QUrl& videoURL) const {
    if (const ProjectDocument* doc = currentDocument()) {
        const std::optional<double> offset = doc->sourceGroup.cumulativeOffset(SourceGroup::keyOf(videoURL));
        double total = 0;
        for (const SourceGroup::Entry& entry : doc->sourceGroup.entries)
            total += entry.duration;
        // From this source's start to the end of the last source: trims may run on into the next.
        if (offset && total > *offset)
            return total - *offset;
    }
    const std::optional<QUrl> currentVideoURL = shownVideoURL();
    if (!currentVideoURL || currentVideoURL->path() != videoURL.path())
        return std::nullopt;
    const VideoPlayerView* player = videoPlayerView();
    const std::optional<MediaTime> duration = player ? player->duration() : std::nullopt;
    if (!duration || !duration->isNumeric() || duration->seconds() <= 0)
        return std::nullopt;
    return duration->seconds();
}

std::optional<double> MainWindowController::stackSourceFloor(const QUrl& videoURL) const {
    const ProjectDocument* doc = currentDocument();
    if (!doc)
        return std::nullopt;
    const std::optional<double> offset = doc->sourceGroup.cumulativeOffset(SourceGroup::keyOf(videoURL));
    if (!offset)
        return std::nullopt;
    return -*offset;
}

// --- the pane's reports -------------------------------------------------------------------------------

void MainWindowController::wireStackPaneCallbacks() {
    QPointer<MainWindowController> weakSelf(this);
    // The overlay's stop-frame reports are wired with its other handlers (StopFrameEditing).
    StackPane& pane = *m_stack;
    // The note band follows the chosen item.
    pane.onSelectedItemChanged = [weakSelf](const std::optional<QUuid>&) {
        if (weakSelf)
            weakSelf->refreshClipNoteOverlayForCurrentItem();
    };
    pane.onClipSelected = [weakSelf](const QUuid& itemId, double trimStart, double trimEnd,
                                     double seekTarget) {
        if (weakSelf)
            weakSelf->handleStackClipSelected(itemId, trimStart, trimEnd, seekTarget);
    };
    pane.onStopFrameSelected = [weakSelf](const QUuid& itemId, const QString& imageFilename,
                                          const QUrl& videoURL, double captureTime, double displayDuration) {
        if (weakSelf)
            weakSelf->handleStopFrameSelected(itemId, imageFilename, videoURL, captureTime, displayDuration);
    };
    pane.onTrimUndoRegistration = [weakSelf](const QUuid& itemId, double trimStart, double trimEnd) {
        if (weakSelf)
            weakSelf->m_stackTrims->registerStackTrimUndo(itemId, trimStart, trimEnd);
    };
    pane.onTrimSeekRequested = [weakSelf](double time, const QUrl& videoURL) {
        if (!weakSelf)
            return;
        const StackItemPlacement placement = weakSelf->placeStackItemVideo(videoURL);
        weakSelf->m_playerSeeking->seekVideoPlayer(MediaTime::fromSeconds(placement.offset + time, 600));
    };
    pane.onClipMoved = [weakSelf](const QUuid& itemId, const QUuid& rowId, qint64 index) {
        if (weakSelf)
            weakSelf->m_stackClipEditing->handleStackClipMove(itemId, rowId, index);
    };
    pane.onClipsMoved = [weakSelf](const std::vector<QUuid>& itemIds, const QUuid& rowId, qint64 index) {
        if (weakSelf)
            weakSelf->m_stackClipEditing->handleStackClipsMove(itemIds, rowId, index);
    };
    pane.onClipsCopied = [weakSelf](const std::vector<QUuid>& itemIds, const QUuid& rowId, qint64 index) {
        if (weakSelf)
            weakSelf->m_stackClipEditing->handleStackClipsCopyDrag(itemIds, rowId, index);
    };
    pane.onRowSelected = [weakSelf](const QUuid& rowId) {
        if (!weakSelf)
            return;
        weakSelf->setVideoInputContext(VideoInputContext::stack);
        weakSelf->clearOtherSelections(SelectionSource::stack);
        weakSelf->seekToFirstClipInRow(rowId);
    };
    pane.onStackActivated = [weakSelf] {
        if (!weakSelf)
            return;
        weakSelf->setVideoInputContext(VideoInputContext::stack);
        weakSelf->clearOtherSelections(SelectionSource::stack);
    };
    pane.onRowEditModeStarted = [weakSelf] {
        if (weakSelf)
            weakSelf->clearOtherSelections(SelectionSource::stack);
    };
    pane.onModeToggled = [weakSelf](bool editMode) {
        if (weakSelf)
            weakSelf->handleStackModeToggled(editMode);
    };
    pane.onAddStopFrameRequested = [weakSelf] {
        if (weakSelf)
            weakSelf->addStopFrameAtPlayhead();
    };
    pane.onAddTitleCardRequested = [weakSelf] {
        if (!weakSelf)
            return;
        const QSet<QUuid> rows = weakSelf->m_stack->selectedRowIds();
        if (!rows.isEmpty()) {
            weakSelf->m_rowTitleSlides->addRowTitleSlide(*rows.begin());
        } else {
            weakSelf->addTitleCardAtPlayhead();
        }
    };
    pane.onAddRowTitleSlideRequested = [weakSelf](const QUuid& rowId) {
        if (weakSelf)
            weakSelf->m_rowTitleSlides->addRowTitleSlide(rowId);
    };
    pane.onSplitClipRequested = [weakSelf] {
        if (weakSelf)
            weakSelf->splitClipAtPlayhead();
    };
    pane.onExportRequested = [weakSelf] {
        if (weakSelf)
            weakSelf->menuExportStack();
    };
    pane.onDeleteSelectionRequested = [weakSelf] {
        if (weakSelf)
            weakSelf->deleteSelectedStackClips();
    };
    pane.onRowRenamed = [weakSelf](const QUuid& rowId, const QString& oldName, const QString& newName) {
        if (weakSelf)
            weakSelf->handleStackRowRenamed(rowId, oldName, newName);
    };
    pane.onRowAdded = [weakSelf](const QUuid& rowId, const QString&) {
        if (weakSelf)
            weakSelf->handleStackRowAdded(rowId);
    };
    pane.onRowReordered = [weakSelf](qint64, qint64) {
        if (weakSelf)
            weakSelf->handleStackRowReordered();
    };
    pane.onNoteEdited = [weakSelf](const QUuid& itemId, const std::optional<QString>& oldNote,
                                   const std::optional<QString>& newNote) {
        if (weakSelf)
            weakSelf->handleStackNoteEdited(itemId, oldNote, newNote);
    };
    pane.onTagLabelToggleRequested = [weakSelf](const VideoTag& tag, const CustomTagButton& button) {
        if (weakSelf)
            weakSelf->m_rowCommands->toggleLabel(button, tag);
    };
    pane.onTagLabelBatchToggleRequested = [weakSelf](const VideoTag& tag,
                                                     const std::vector<CustomTagButton>& buttons) {
        if (weakSelf)
            weakSelf->m_rowCommands->batchToggleLabels(buttons, tag);
    };
    pane.onStackItemLabelBatchToggleRequested = [weakSelf](const QUuid& itemId,
                                                           const std::vector<CustomTagButton>& buttons) {
        if (weakSelf)
            weakSelf->m_rowCommands->batchToggleStackItemLabels(itemId, buttons);
    };
    pane.menuCommandRouter.validate = [weakSelf](const QString& command) {
        return weakSelf && weakSelf->commands().validate({command}).enabled;
    };
    pane.menuCommandRouter.perform = [weakSelf](const QString& command) {
        if (weakSelf)
            weakSelf->commands().perform({command});
    };
    pane.labelButtonsProvider = [weakSelf]() -> std::vector<CustomTagButton> {
        return weakSelf ? weakSelf->currentLabelButtons() : std::vector<CustomTagButton>{};
    };
    pane.allTagWindowButtonsProvider = [weakSelf]() -> std::vector<CustomTagButton> {
        if (!weakSelf || !weakSelf->m_tagWindow)
            return {};
        const std::optional<TagWindowTemplate>& selected =
            weakSelf->m_tagWindow->windowState().selectedTemplate();
        return selected ? selected->tagWindow.allButtons() : std::vector<CustomTagButton>{};
    };
    pane.sourceDurationProvider = [weakSelf](const QUrl& url) -> std::optional<double> {
        return weakSelf ? weakSelf->stackSourceDuration(url) : std::nullopt;
    };
    pane.sourceFloorProvider = [weakSelf](const QUrl& url) -> std::optional<double> {
        return weakSelf ? weakSelf->stackSourceFloor(url) : std::nullopt;
    };
    pane.onTrackDragUpdated = [weakSelf](const QMimeData* data, const QPoint& locationInWindow) {
        return weakSelf && weakSelf->m_stackTransfer->handleTrackDragUpdate(data, locationInWindow);
    };
    pane.onTrackDragExited = [weakSelf] {
        if (weakSelf && weakSelf->m_stack)
            weakSelf->m_stack->clearExternalTrackDrag();
    };
    pane.onTrackDragDropped = [weakSelf](const QMimeData* data) {
        return weakSelf && weakSelf->m_stackTransfer->handleTrackDragDrop(data);
    };
    pane.onBackClicked = [weakSelf] {
        if (!weakSelf)
            return;
        if (const std::optional<QString> target = weakSelf->stackBackTarget())
            weakSelf->switchToStack(*target);
    };
    pane.onEmptyStateShown = [weakSelf] {
        if (weakSelf)
            weakSelf->refreshStackEmptyState();
    };
    wireStackMenuCallbacks();
    m_commands->setPerform(QStringLiteral("menuAddToStack"), [weakSelf](const MenuItemRequest&) {
        if (weakSelf)
            weakSelf->addSelectedTagToStack();
    });
    m_commands->setPerform(QStringLiteral("menuToggleStackMode"), [weakSelf](const MenuItemRequest&) {
        if (weakSelf && weakSelf->m_transport)
            weakSelf->m_transport->menuToggleStackMode();
    });
}

void MainWindowController::wireStackMenuCallbacks() {
    QPointer<MainWindowController> weakSelf(this);
    m_stack->onSelectStack = [weakSelf](const QString& name) {
        if (weakSelf)
            weakSelf->switchToStack(name);
    };
    m_stack->onNewStack = [weakSelf] {
        if (weakSelf)
            weakSelf->promptCreateNewStack();
    };
    m_stack->onRenameStack = [weakSelf] {
        if (weakSelf)
            weakSelf->promptRenameCurrentStack();
    };
    m_stack->onDeleteStack = [weakSelf] {
        if (weakSelf)
            weakSelf->promptDeleteCurrentStack();
    };
    m_stack->onToggleClipNotes = [weakSelf] {
        if (weakSelf)
            weakSelf->menuToggleClipNotes();
    };
}

// --- row, note and mode reports ---------------------------------------------------------------------

void MainWindowController::handleStackRowRenamed(const QUuid& rowId, const QString& oldName,
                                                 const QString& newName) {
    if (!stackManager)
        return;
    // The manager registered "Rename Row" for the name itself; the window adds the row's generated
    // title slide to the same step, and only when the row has one.
    const std::optional<std::pair<StackRow, qint64>> row = rowWithIndex(stackManager->stack(), rowId);
    const bool hasAutoTitle = row && std::any_of(row->first.items.begin(), row->first.items.end(),
                                                 [](const StackItem& item) { return item.autoTitle; });
    if (!hasAutoTitle)
        return;
    m_rowTitleSlides->retitleAutoSlide(rowId, newName);
    QPointer<MainWindowController> weakSelf(this);
    auto retitle = [rowId, weakSelf](const QString& name) {
        return [rowId, name, weakSelf](StackManager&) {
            if (weakSelf)
                weakSelf->m_rowTitleSlides->retitleAutoSlide(rowId, name);
        };
    };
    registerStackUndo(QStringLiteral("Rename Row"), retitle(oldName), retitle(newName));
}

void MainWindowController::handleStackRowAdded(const QUuid& rowId) {
    // Undo takes the row out; redo puts back that same row (its id and name) where it stood.
    auto removed = std::make_shared<std::optional<std::pair<StackRow, qint64>>>();
    registerStackUndo(
        QStringLiteral("Add Row"),
        [rowId, removed](StackManager& manager) {
            *removed = rowWithIndex(manager.stack(), rowId);
            manager.removeRow(rowId);
        },
        [removed](StackManager& manager) {
            if (*removed)
                manager.insertRow((*removed)->first, (*removed)->second);
        });
}

void MainWindowController::handleStackRowReordered() {
    // StackManager::moveRow registered the one "Move Row" step; it targets that manager, so it
    // goes with it and never moves rows of another stack.
    if (m_globalUndoManager)
        m_globalUndoManager->setActionName(QStringLiteral("Move Row"));
}

void MainWindowController::handleStackNoteEdited(const QUuid& itemId, const std::optional<QString>& oldNote,
                                                 const std::optional<QString>& newNote) {
    registerStackUndo(
        QStringLiteral("Edit Note"),
        [itemId, oldNote](StackManager& manager) { manager.setNote(itemId, oldNote); },
        [itemId, newNote](StackManager& manager) { manager.setNote(itemId, newNote); });
}

void MainWindowController::handleStackModeToggled(bool editMode) {
    m_footage->setStackEditMode(editMode);
    if (m_controlPanel)
        m_controlPanel->autoAdvanceOnBoundary = !editMode;
    if (!m_stack)
        return;
    const QSet<QUuid> selected = m_stack->selectedItemIds();
    if (!selected.isEmpty())
        m_stack->selectClip(*selected.begin(), std::nullopt);
}

// --- stack menu and clip notes ----------------------------------------------------------------------

void MainWindowController::refreshStackMenu() {
    const ProjectDocument* doc = currentDocument();
    if (!doc || !m_stack)
        return;
    QStringList names;
    for (const auto& entry : doc->stacksData)
        names << entry.first;
    if (!names.contains(doc->currentStackName))
        names << doc->currentStackName;
    std::sort(names.begin(), names.end());
    m_stack->setStackMenu(names, doc->currentStackName, stackManager && stackManager->stack().showsClipNotes);
}

std::vector<CustomTagButton> MainWindowController::currentLabelButtons() const {
    if (!m_tagWindow)
        return {};
    const std::optional<TagWindowTemplate>& selected = m_tagWindow->windowState().selectedTemplate();
    if (!selected)
        return {};
    std::vector<CustomTagButton> labels;
    for (const CustomTagButton& button : selected->tagWindow.allButtons()) {
        if (button.kind == CustomTagButtonKind::label)
            labels.push_back(button);
    }
    return labels;
}
