// The window's stack side wired together: the stack pane's reports handed to the features that act
// on them, and the hooks of the stack features (lifecycle, editor undo, playback, Send to Stack)
// installed with what other concerns of the window provide.

#include "Annotations/StopFrameAnnotations.h"
#include "Annotations/ui/AnnotationOverlayView.h"
#include "App/ClipNotes/ClipNoteBand.h"
#include "App/Commands/WindowCommands.h"
#include "App/Footage/PlayerSeeking.h"
#include "App/Footage/ProjectFootageCommands.h"
#include "App/Footage/VideoLoading.h"
#include "App/FootageDialogs.h"
#include "App/MainWindowCommandTable.h"
#include "App/MainWindowController.h"
#include "App/Presentation/WindowPresentation.h"
#include "App/Selection/WindowSelection.h"
#include "App/StackClips/RowTitleSlides.h"
#include "App/StackClips/SplitAndNotes.h"
#include "App/StackClips/StackClipEditing.h"
#include "App/StackClips/StackTrimCommands.h"
#include "App/StackClips/StopFrameEditing.h"
#include "App/StackClips/TimelineToStackTransfer.h"
#include "App/Stacks/StackEditorUndo.h"
#include "App/Stacks/StackLifecycle.h"
#include "App/Stacks/StackPlayback.h"
#include "App/Stacks/WindowSendToStack.h"
#include "App/TimelineCommands/TimelineRowCommands.h"
#include "Input/ui/TransportCommands.h"
#include "Stack/StackManager.h"
#include "Stack/StackSelectionQueries.h"
#include "TagWindows/TagWindowState.h"

using Platform::MediaTime;

// --- the stack features' hooks --------------------------------------------------------------------------

void MainWindowController::wireStackLifecycle() {
    // A QPointer turns null once the window is destroyed. The handlers in these functions capture
    // it instead of a raw this, so a feature that calls late finds null and gets a harmless
    // default answer or no action.
    QPointer<MainWindowController> weakSelf(this);
    // The view is passed along as the parent for the dialog. With the window or its dialogs gone,
    // the message is dropped without a word.
    m_stackLifecycle->onAlert = [weakSelf](const QString& message, const QString& informativeText) {
        if (weakSelf && weakSelf->m_footageDialogs)
            weakSelf->m_footageDialogs->showAlert(weakSelf->m_view, message, informativeText);
    };
    // The answer of -1 lies outside the positions of the buttons list, so a caller cannot mistake
    // "could not ask" for a choice the user made.
    m_stackLifecycle->questionProvider = [weakSelf](const QString& message, const QString& informativeText,
                                                    const QStringList& buttons) {
        if (!weakSelf || !weakSelf->m_footageDialogs)
            return -1;
        return weakSelf->m_footageDialogs->ask(weakSelf->m_view, message, informativeText, buttons);
    };
    // Automatic title backdrops and the note overlay both depend on which stack is shown, so both
    // are refreshed here rather than by whoever switched the stack.
    m_stackLifecycle->onShownStackChanged = [weakSelf] {
        if (!weakSelf)
            return;
        weakSelf->m_rowTitleSlides->refreshAutoTitleBackdrops();
        weakSelf->refreshClipNoteOverlayForCurrentItem();
    };
    // The request carries no item id, so it goes to playback's save of the current stop frame and
    // not to the save that takes an id.
    m_stackLifecycle->onSaveShownStopFrameDrawings = [weakSelf] {
        if (weakSelf)
            weakSelf->m_stackPlayback->saveCurrentStopFrameAnnotations(false);
    };
}

void MainWindowController::wireStackEditorUndo() {
    QPointer<MainWindowController> weakSelf(this);
    // The retitling is handed on with the row's id and its new name, so the editor undo needs no
    // knowledge of the title slides.
    m_stackEditorUndo->onRetitleRowSlide = [weakSelf](const QUuid& rowId, const QString& name) {
        if (weakSelf)
            weakSelf->m_rowTitleSlides->retitleAutoSlide(rowId, name);
    };
}

void MainWindowController::wireStackPlayback() {
    QPointer<MainWindowController> weakSelf(this);
    // These two hooks come ready-made from the window, so they need no weakSelf test here. They
    // answer separate questions and have separate slots.
    m_stackPlayback->presentingProvider = presentingHook();
    m_stackPlayback->presentationActiveProvider = presentationActiveHook();
    // Source::stack names the side that is taking over, so its own selection is the one left alone
    // while the others are cleared.
    m_stackPlayback->onStackTakesSelection = [weakSelf] {
        if (weakSelf)
            weakSelf->m_selection->clearOtherSelections(WindowSelection::Source::stack);
    };
    // The editing feature's answer goes back to playback. A destroyed window answers false, as if
    // nothing had been deleted.
    m_stackPlayback->deleteSelectedClipsProvider = [weakSelf] {
        return weakSelf && weakSelf->m_stackClipEditing->deleteSelectedStackClips();
    };
    // The composition arrives by value, so it can be moved on without another copy. An empty
    // seekTo is passed on as empty, which keeps "no target" distinct from a seek to 0.
    m_stackPlayback->onLoadPlayer = [weakSelf](const QUrl& url,
                                               std::optional<Platform::Media::Composition> composition,
                                               std::optional<MediaTime> seekTo) {
        if (weakSelf)
            weakSelf->m_footage->loadPlayer(url, std::move(composition), false, seekTo);
    };
    m_stackPlayback->continuousCompositionProvider =
        [weakSelf]() -> std::optional<Platform::Media::Composition> {
        // doc is null both when the window is gone and when it has no project, so the one test
        // below covers both. A non-null doc also proves that weakSelf can be used.
        ProjectDocument* doc = weakSelf ? weakSelf->currentDocument() : nullptr;
        return doc ? weakSelf->m_footage->buildContinuousComposition(*doc) : std::nullopt;
    };
    m_stackPlayback->onProjectVideoShown = [weakSelf](const QUrl& url) {
        if (!weakSelf)
            return;
        // The overlays are told of the video and then the timeline gets its context for the same
        // URL. The document is handed over as a pointer and may be null.
        weakSelf->m_footage->showVideoInOverlays(url);
        weakSelf->m_footage->applyTimelineContext(url, weakSelf->currentDocument());
    };
    m_stackPlayback->onShowSeekTarget = [weakSelf](MediaTime time) {
        if (weakSelf)
            weakSelf->m_playerSeeking->showSeekTarget(time);
    };
}

void MainWindowController::wireSendToStack() {
    // Two windows can take part in a send: this one, reached through weakSelf, and the receiver,
    // which arrives as a plain QObject. The hooks that act on the receiver therefore capture
    // nothing and work on whichever window is passed in.
    QPointer<MainWindowController> weakSelf(this);
    // This window alone until the shell gives the list of its project windows.
    m_sendToStack->sendToStackWindowsProvider = [weakSelf] {
        std::vector<WindowSendToStack::SendToStackWindow> windows;
        // The list stays empty for a destroyed window, so there is no entry with a dangling
        // receiver.
        if (!weakSelf)
            return windows;
        // window() climbs to the top-level widget, which is where the title shown to the user is
        // kept. Without a view the entry is still made, with an empty title.
        const QWidget* shown = weakSelf->m_view ? weakSelf->m_view->window() : nullptr;
        // The controller itself goes in beside its document and title. It is the type that the
        // hooks below cast a receiver back to.
        windows.push_back(
            {weakSelf->currentDocument(), weakSelf.data(), shown ? shown->windowTitle() : QString()});
        return windows;
    };
    m_sendToStack->onAppendToReceiver = [](QObject* receiver, const ProjectDocument& foreign,
                                           ProjectDocument& into, const QString& actionName,
                                           const QString& stackName) {
        // qobject_cast gives null for a null receiver as well as for an object of another class,
        // and the request is then ignored. The append runs through the destination's own footage
        // commands, not those of the sending window.
        if (auto* destination = qobject_cast<MainWindowController*>(receiver))
            destination->projectFootage().appendForeignProject(foreign, into, actionName, stackName);
    };
    m_sendToStack->onSentClipsArrived = [](QObject* receiver, const QSet<QUuid>& sentItemIds) {
        auto* destination = qobject_cast<MainWindowController*>(receiver);
        if (!destination)
            return;
        // A destination without a stack pane skips the selection but is still brought to the front
        // below.
        if (destination->stackPane())
            destination->stackPane()->selectClips(sentItemIds);
        if (QWidget* shown = destination->view() ? destination->view()->window() : nullptr) {
            // raise() only changes the stacking order, and activateWindow() asks for the keyboard
            // focus, so both are needed to let the user go on working in the destination.
            shown->raise();
            shown->activateWindow();
        }
    };
    // Passing nullopt leaves the choice of track selection to the transfer feature. A default
    // ResolvedSelection stands in when the window is gone.
    m_sendToStack->trackSelectionProvider = [weakSelf] {
        return weakSelf ? weakSelf->m_stackTransfer->resolveCurrentTrackStackTransfer(std::nullopt)
                        : TrackStackTransfer::ResolvedSelection{};
    };
    // These alerts take the lifecycle's route, whose own onAlert hook ends in the footage dialogs,
    // so both features report to the user in the same way.
    m_sendToStack->onAlert = [weakSelf](const QString& message, const QString& informativeText) {
        if (weakSelf)
            weakSelf->m_stackLifecycle->showStackAlert(message, informativeText);
    };
}

// --- the pane's reports -------------------------------------------------------------------------------

void MainWindowController::wireStackPaneCallbacks() {
    // The stack pane, the lifecycle, the editor undo and the command table must exist before this
    // runs, since they are used below without a test.
    QPointer<MainWindowController> weakSelf(this);
    // The overlay's stop-frame reports are wired with its other handlers (StopFrameEditing); the stack
    // menu's and the row and note reports by the features they reach.
    m_stackLifecycle->installStackMenuHandlers();
    m_stackEditorUndo->installPaneHandlers();
    StackPane& pane = *m_stack;
    // The note band follows the chosen item.
    pane.onSelectedItemChanged = [weakSelf](const std::optional<QUuid>&) {
        if (weakSelf)
            weakSelf->refreshClipNoteOverlayForCurrentItem();
    };
    // The seek target is separate from the trim because a clip need not be entered at its start. A
    // clip trimmed to 10–20 s can, for example, be reported with a target of 15.
    pane.onClipSelected = [weakSelf](const QUuid& itemId, double trimStart, double trimEnd,
                                     double seekTarget) {
        if (weakSelf)
            weakSelf->m_stackPlayback->handleStackClipSelected(itemId, trimStart, trimEnd, seekTarget);
    };
    pane.onStopFrameSelected = [weakSelf](const QUuid& itemId, const QString& imageFilename,
                                          const QUrl& videoURL, double captureTime, double displayDuration) {
        if (weakSelf)
            weakSelf->m_stackPlayback->handleStopFrameSelected(itemId, imageFilename, videoURL, captureTime,
                                                               displayDuration);
    };
    // This report concerns only the undo of a trim. Moving the player while trimming is the
    // business of the next handler.
    pane.onTrimUndoRegistration = [weakSelf](const QUuid& itemId, double trimStart, double trimEnd) {
        if (weakSelf)
            weakSelf->m_stackTrims->registerStackTrimUndo(itemId, trimStart, trimEnd);
    };
    pane.onTrimSeekRequested = [weakSelf](double time, const QUrl& videoURL) {
        if (!weakSelf)
            return;
        // The pane reports a time within the source video, while the player may run on a longer
        // timeline, so the placement is needed first for its offset. With an offset of 30 s and a
        // time of 4.5 s the seek goes to 34.5 s.
        const StackPlayback::StackItemPlacement placement =
            weakSelf->m_stackPlayback->placeStackItemVideo(videoURL);
        weakSelf->m_playerSeeking->seekVideoPlayer(MediaTime::fromSeconds(placement.offset + time, 600));
    };
    pane.onClipMoved = [weakSelf](const QUuid& itemId, const QUuid& rowId, qint64 index) {
        if (weakSelf)
            weakSelf->m_stackClipEditing->handleStackClipMove(itemId, rowId, index);
    };
    // A group travels as one request with a single row and index, so the editing feature sees all
    // its clips together instead of one move per clip.
    pane.onClipsMoved = [weakSelf](const std::vector<QUuid>& itemIds, const QUuid& rowId, qint64 index) {
        if (weakSelf)
            weakSelf->m_stackClipEditing->handleStackClipsMove(itemIds, rowId, index);
    };
    // A copy drag reports the same arguments as a move, and the handler called is what tells them
    // apart.
    pane.onClipsCopied = [weakSelf](const std::vector<QUuid>& itemIds, const QUuid& rowId, qint64 index) {
        if (weakSelf)
            weakSelf->m_stackClipEditing->handleStackClipsCopyDrag(itemIds, rowId, index);
    };
    pane.onRowSelected = [weakSelf](const QUuid& rowId) {
        if (!weakSelf)
            return;
        // The input context decides what Tab does: beginNavigationStep steps through the pane's
        // clips when it is the stack and through timeline tags otherwise.
        weakSelf->setVideoInputContext(VideoInputContext::stack);
        weakSelf->m_selection->clearOtherSelections(WindowSelection::Source::stack);
        // Choosing a row also shows its first item. This comes after the switch of context and
        // selection, so the stack is already in charge when playback handles the item.
        weakSelf->seekToFirstClipInRow(rowId);
    };
    // Activating the stack without choosing a row takes over input and selection just as a row
    // does, but leaves the playhead where it is.
    pane.onStackActivated = [weakSelf] {
        if (!weakSelf)
            return;
        weakSelf->setVideoInputContext(VideoInputContext::stack);
        weakSelf->m_selection->clearOtherSelections(WindowSelection::Source::stack);
    };
    // Starting a row edit clears the other selections but does not change the input context.
    pane.onRowEditModeStarted = [weakSelf] {
        if (weakSelf)
            weakSelf->m_selection->clearOtherSelections(WindowSelection::Source::stack);
    };
    pane.onModeToggled = [weakSelf](bool editMode) {
        if (weakSelf)
            weakSelf->m_stackPlayback->handleStackModeToggled(editMode);
    };
    pane.onAddStopFrameRequested = [weakSelf] {
        if (weakSelf)
            weakSelf->m_stopFrames->addStopFrameAtPlayhead();
    };
    pane.onAddTitleCardRequested = [weakSelf] {
        if (!weakSelf)
            return;
        // A selected row decides the kind of card: the slide then belongs to the row, and the
        // playhead plays no part. One request adds one slide, even with several rows selected.
        const QSet<QUuid> rows = weakSelf->m_stack->selectedRowIds();
        if (!rows.isEmpty()) {
            weakSelf->m_rowTitleSlides->addRowTitleSlide(*rows.begin());
        } else {
            weakSelf->m_stopFrames->addTitleCardAtPlayhead();
        }
    };
    // Here the row comes with the request, so the pane's selected rows are not consulted.
    pane.onAddRowTitleSlideRequested = [weakSelf](const QUuid& rowId) {
        if (weakSelf)
            weakSelf->m_rowTitleSlides->addRowTitleSlide(rowId);
    };
    pane.onSplitClipRequested = [weakSelf] {
        if (weakSelf)
            weakSelf->m_splitAndNotes->splitClipAtPlayhead();
    };
    // The export runs through the window's menu command, so the pane has no export path of its own
    // to keep in step.
    pane.onExportRequested = [weakSelf] {
        if (weakSelf)
            weakSelf->m_windowCommands->menuExportStack();
    };
    // This is the same deletion that playback reaches through deleteSelectedClipsProvider, with
    // the answer left unused.
    pane.onDeleteSelectionRequested = [weakSelf] {
        if (weakSelf)
            weakSelf->m_stackClipEditing->deleteSelectedStackClips();
    };
    // The pane reports the tag first, but the row commands take the button first, so the arguments
    // change places here and in the batch handler below.
    pane.onTagLabelToggleRequested = [weakSelf](const VideoTag& tag, const CustomTagButton& button) {
        if (weakSelf)
            weakSelf->m_rowCommands->toggleLabel(button, tag);
    };
    pane.onTagLabelBatchToggleRequested = [weakSelf](const VideoTag& tag,
                                                     const std::vector<CustomTagButton>& buttons) {
        if (weakSelf)
            weakSelf->m_rowCommands->batchToggleLabels(buttons, tag);
    };
    // A stack item is named by its id rather than by a VideoTag, and here the order of the
    // arguments stays the same.
    pane.onStackItemLabelBatchToggleRequested = [weakSelf](const QUuid& itemId,
                                                           const std::vector<CustomTagButton>& buttons) {
        if (weakSelf)
            weakSelf->m_rowCommands->batchToggleStackItemLabels(itemId, buttons);
    };
    // The pane's menu asks the window's command table by command name, so an entry is enabled
    // under the table's rules. With the window gone each command counts as disabled.
    pane.menuCommandRouter.validate = [weakSelf](const QString& command) {
        return weakSelf && weakSelf->commands().validate({command}).enabled;
    };
    pane.menuCommandRouter.perform = [weakSelf](const QString& command) {
        if (weakSelf)
            weakSelf->commands().perform({command});
    };
    // The buttons are fetched at each request and not stored at wiring time, so later changes to
    // the labels are picked up.
    pane.labelButtonsProvider = [weakSelf]() -> std::vector<CustomTagButton> {
        return weakSelf ? weakSelf->currentLabelButtons() : std::vector<CustomTagButton>{};
    };
    pane.allTagWindowButtonsProvider = [weakSelf]() -> std::vector<CustomTagButton> {
        // The list is empty when the window or its tag window is gone, and also, below, when no
        // template is selected.
        if (!weakSelf || !weakSelf->m_tagWindow)
            return {};
        // The optional is bound by reference to avoid copying a whole template just to read its
        // buttons, so it must not be kept beyond this call.
        const std::optional<TagWindowTemplate>& selected =
            weakSelf->m_tagWindow->windowState().selectedTemplate();
        return selected ? selected->tagWindow.allButtons() : std::vector<CustomTagButton>{};
    };
    // A gone window yields nullopt rather than 0, so an unknown duration is not taken for a video
    // without length. The floor below follows the same rule.
    pane.sourceDurationProvider = [weakSelf](const QUrl& url) -> std::optional<double> {
        return weakSelf ? weakSelf->m_stackLifecycle->stackSourceDuration(url) : std::nullopt;
    };
    pane.sourceFloorProvider = [weakSelf](const QUrl& url) -> std::optional<double> {
        return weakSelf ? weakSelf->m_stackLifecycle->stackSourceFloor(url) : std::nullopt;
    };
    // The answer goes back to the pane, and a destroyed window turns the drag down.
    pane.onTrackDragUpdated = [weakSelf](const QMimeData* data, const QPoint& locationInWindow) {
        return weakSelf && weakSelf->m_stackTransfer->handleTrackDragUpdate(data, locationInWindow);
    };
    // The pane is reached through the window and tested again, so the handler holds no reference
    // that could outlive it.
    pane.onTrackDragExited = [weakSelf] {
        if (weakSelf && weakSelf->m_stack)
            weakSelf->m_stack->clearExternalTrackDrag();
    };
    // Unlike the updates before it, the drop carries only the data and no position.
    pane.onTrackDragDropped = [weakSelf](const QMimeData* data) {
        return weakSelf && weakSelf->m_stackTransfer->handleTrackDragDrop(data);
    };
    pane.onToggleClipNotes = [weakSelf] {
        if (weakSelf)
            weakSelf->menuToggleClipNotes();
    };
    // The last two handlers go into the window's command table, not onto the pane. Their request
    // argument is ignored because the command's name already says all they need.
    m_commands->setPerform(QStringLiteral("menuAddToStack"), [weakSelf](const MenuItemRequest&) {
        if (weakSelf)
            weakSelf->m_stackTransfer->addSelectedTagToStack();
    });
    m_commands->setPerform(QStringLiteral("menuToggleStackMode"), [weakSelf](const MenuItemRequest&) {
        // The transport is tested apart from the window, so the command does nothing while there
        // is none.
        if (weakSelf && weakSelf->m_transport)
            weakSelf->m_transport->menuToggleStackMode();
    });
}

// Shows the first item of a row by calling the same playback handlers as a click on that item. An
// unknown row, an empty row or a missing stack manager leaves the player as it is.
void MainWindowController::seekToFirstClipInRow(const QUuid& rowId) {
    if (!stackManager)
        return;
    const StackRow* row = StackSelectionQueries::findRow(stackManager->stack(), rowId);
    if (!row || row->items.empty())
        return;
    const StackItem& item = row->items.front();
    // The mark is set from the item's id before its content is looked at, so it does not depend on
    // whether the item is a stop frame or a clip.
    if (m_stack)
        m_stack->setNowPlaying(item.id);
    // The two kinds of content need different data: a stop frame brings its image, capture time
    // and display duration, a clip its trim. The clip's trimStart doubles as the seek target, so a
    // clip trimmed to 12–20 s opens at 12 and not at the start of its video.
    if (const StackStopFrame* stopFrame = item.content.asStopFrame())
        m_stackPlayback->handleStopFrameSelected(item.id, stopFrame->imageFilename, stopFrame->videoURL,
                                                 stopFrame->captureTime, stopFrame->displayDuration);
    else if (const StackClip* clip = item.content.asClip())
        m_stackPlayback->handleStackClipSelected(item.id, clip->trimStart, clip->trimEnd, clip->trimStart);
}
