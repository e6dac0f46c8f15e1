// The wiring of what moves tags into stacks and edits their clips (transfer, split and notes, row
// title slides, clip notes, trims), of presentation, recording and the stack export.

#include "App/ClipNotes/ClipNoteBand.h"
#include "App/Commands/WindowCommands.h"
#include "App/Export/WindowStackExport.h"
#include "App/Footage/PlayerSeeking.h"
#include "App/Footage/VideoLoading.h"
#include "App/LiveCapture/WindowLiveCapture.h"
#include "App/MainWindow.h"
#include "App/MainWindowCommandTable.h"
#include "App/MainWindowController.h"
#include "App/Presentation/PresentationPlayback.h"
#include "App/Presentation/WindowPresentation.h"
#include "App/Recording/WindowRecording.h"
#include "App/Selection/WindowSelection.h"
#include "App/StackClips/RowTitleSlides.h"
#include "App/StackClips/SplitAndNotes.h"
#include "App/StackClips/StackClipEditing.h"
#include "App/StackClips/StackTrimCommands.h"
#include "App/StackClips/TimelineToStackTransfer.h"
#include "App/Stacks/StackLifecycle.h"
#include "App/Stacks/StackPlayback.h"
#include "App/Stacks/WindowSendToStack.h"
#include "App/TimelineCommands/TagBoundaryCommands.h"
#include "App/TimelineCommands/TagNavigation.h"
#include "App/TimelineCommands/TimelineRowCommands.h"
#include "App/WindowPlayhead.h"
#include "App/WindowTimeline.h"
#include "Recording/LiveCaptureCoordinator.h"

// Joins the window's parts by filling their callback members, so that recording, live capture,
// export, stack editing and presentation reach each other through the window and not directly.
// Most callbacks hold the window by QPointer and look the other part up when called; once the
// window is gone an action does nothing and a query returns a fallback. The parts whose callbacks
// are set here are used without a null check, so they must have been created before the wiring
// runs. Menu commands enter through m_commands, and some pass through m_windowCommands before they
// reach the part that does the work.
void MainWindowController::wireRecording() {
    QPointer<MainWindowController> weakSelf(this);
    m_recording->presentationActiveProvider = presentingHook();
    m_recording->exitPresentationMode = [weakSelf] {
        if (weakSelf)
            weakSelf->m_presentation->exitPresentationMode();
    };
    m_recording->enterWindowedPresentationForRecording = [weakSelf] {
        if (weakSelf)
            weakSelf->m_presentation->enterWindowedPresentationForRecording();
    };
    // Builds the sequence just to see whether there is one and discards it, so the answer reflects
    // the stack at the time of the call.
    m_recording->canPresentProvider = [weakSelf] {
        return weakSelf && weakSelf->m_presentation->buildPresentationSequence().has_value();
    };
    // The coordinator is empty until onCoordinatorCreated in wireLiveCapture stores it, so its
    // absence counts as not capturing.
    m_recording->liveCaptureRunningProvider = [weakSelf] {
        return weakSelf && weakSelf->liveCaptureCoordinator &&
               weakSelf->liveCaptureCoordinator->isCapturing();
    };
    m_recording->registerCommands(*m_commands);
}

// Live capture and screen recording each ask whether the other is running: this side queries
// m_recording, and wireRecording queries the coordinator stored here.
void MainWindowController::wireLiveCapture() {
    QPointer<MainWindowController> weakSelf(this);
    m_liveCapture->loadVideoFile = [weakSelf](const QUrl& url, bool isNewProject) {
        if (weakSelf)
            weakSelf->m_footage->loadVideoFile(url, isNewProject);
    };
    m_liveCapture->screenRecordingRunningProvider = [weakSelf] {
        return weakSelf && weakSelf->m_recording->isRecording();
    };
    m_liveCapture->applyPrepopulateIfEnabled = [weakSelf] {
        // applyPrepopulateIfEnabled is itself a callback that may be unset, and calling an empty
        // std::function throws.
        if (weakSelf && weakSelf->m_footage->applyPrepopulateIfEnabled)
            weakSelf->m_footage->applyPrepopulateIfEnabled();
    };
    m_liveCapture->updateTagTimeBoundaries = [weakSelf] {
        if (weakSelf)
            weakSelf->m_tagNavigation->updateTagTimeBoundaries();
    };
    m_liveCapture->updateTrackPreviews = [weakSelf](Platform::MediaTime time) {
        if (weakSelf)
            weakSelf->m_rowCommands->updateTrackPreviews(time);
    };
    // The shared pointer arrives by value and is moved into the window, which then shares
    // ownership of the coordinator.
    m_liveCapture->onCoordinatorCreated = [weakSelf](std::shared_ptr<LiveCaptureCoordinator> coordinator) {
        if (weakSelf)
            weakSelf->liveCaptureCoordinator = std::move(coordinator);
    };
    // Captures no window because it hands back the live capture of another one. The result is null
    // when no factory is set or the factory yields no window, so the caller has to expect that.
    m_liveCapture->newProjectWindow = []() -> WindowLiveCapture* {
        MainWindowController* window =
            MainWindow::newProjectWindow ? MainWindow::newProjectWindow() : nullptr;
        return window ? &window->liveCapture() : nullptr;
    };
    // A seek reaches no further than what has been recorded.
    m_playerSeeking->recordingLiveEdgeProvider = [weakSelf]() -> std::optional<double> {
        return weakSelf ? weakSelf->m_liveCapture->recordingLiveEdge() : std::nullopt;
    };
    m_liveCapture->registerCommands(*m_commands);
}

void MainWindowController::wireStackExport() {
    QPointer<MainWindowController> weakSelf(this);
    m_stackExport->presentingProvider = presentingHook();
    // The list is gathered anew on each call. Windows whose document has no file URL are left out,
    // as there is no package to name.
    m_stackExport->openPackagesProvider = [weakSelf] {
        QStringList packages;
        // The provider may be unset; the empty vector then lets the loop run zero times and the
        // result is an empty list.
        for (const WindowSendToStack::SendToStackWindow& open :
             weakSelf && weakSelf->m_sendToStack->sendToStackWindowsProvider
                 ? weakSelf->m_sendToStack->sendToStackWindowsProvider()
                 : std::vector<WindowSendToStack::SendToStackWindow>()) {
            if (open.document && open.document->fileURL())
                packages << *open.document->fileURL();
        }
        return packages;
    };
    m_windowCommands->stackExportPerformer = [weakSelf](int mode) {
        if (weakSelf)
            weakSelf->m_stackExport->exportMovies(mode);
    };
    // The menu command goes to m_windowCommands, which has two ways back to the exporter set here:
    // onShowStackExportDialog for the dialog and stackExportPerformer for an export with a given
    // mode. Exporting as a project skips that step and calls m_stackExport directly.
    m_commands->setPerform(QStringLiteral("menuExportStack"), [weakSelf](const MenuItemRequest&) {
        if (weakSelf)
            weakSelf->m_windowCommands->menuExportStack();
    });
    m_windowCommands->onShowStackExportDialog = [weakSelf] {
        if (weakSelf)
            weakSelf->m_stackExport->showStackExportDialog();
    };
    m_commands->setPerform(QStringLiteral("menuExportStackAsProject"), [weakSelf](const MenuItemRequest&) {
        if (weakSelf)
            weakSelf->m_stackExport->exportStackAsProject();
    });
}

void MainWindowController::wireStackTransfer() {
    QPointer<MainWindowController> weakSelf(this);
    m_stackTransfer->presentingProvider = presentingHook();
    m_stackTransfer->onRefuse = refuseHook();
    m_stackTransfer->editedTagProvider = editedTagHook();
    // Without the window the tag's own timestamp is returned, which leaves out any position of its
    // source on the project's timeline.
    m_stackTransfer->tagGlobalStartProvider = [weakSelf](const VideoTag& tag) {
        return weakSelf ? WindowTimeline::tagGlobalStart(*weakSelf, tag) : tag.timestamp;
    };
    // After a transfer the edited tag is dropped and the other selections are cleared with the
    // stack named as the source.
    m_stackTransfer->onTransferred = [weakSelf] {
        if (!weakSelf)
            return;
        weakSelf->m_selection->setEditedTag(std::nullopt);
        weakSelf->m_selection->clearOtherSelections(WindowSelection::Source::stack);
    };
}

// Gives splitting and notes their view of the playhead: the clip under it, its source with the
// local time, and its local time within a given source. Each query can answer none, which the
// receiver must be ready for.
void MainWindowController::wireSplitAndNotes() {
    QPointer<MainWindowController> weakSelf(this);
    m_splitAndNotes->presentingProvider = presentingHook();
    m_splitAndNotes->clipAtPlayheadProvider = [weakSelf]() -> std::optional<QUuid> {
        return weakSelf ? WindowPlayhead::clipId(*weakSelf) : std::nullopt;
    };
    m_splitAndNotes->playheadSourceProvider = [weakSelf]() -> std::optional<std::pair<QUrl, double>> {
        return weakSelf ? WindowPlayhead::sourceAndLocalTime(*weakSelf) : std::nullopt;
    };
    m_splitAndNotes->playheadLocalTimeProvider = [weakSelf](const QUrl& source) -> std::optional<double> {
        return weakSelf ? WindowPlayhead::localTime(*weakSelf, source) : std::nullopt;
    };
    // Notes go to the same tag that the boundary commands would edit, so both follow one rule for
    // choosing it.
    m_splitAndNotes->noteTagProvider = [weakSelf]() -> std::optional<VideoTag> {
        return weakSelf ? weakSelf->m_tagBoundaries->tagForBoundaryEdit() : std::nullopt;
    };
}

void MainWindowController::wireRowTitleSlides() {
    QPointer<MainWindowController> weakSelf(this);
    m_rowTitleSlides->onBeep = [weakSelf] {
        if (weakSelf)
            weakSelf->m_windowCommands->beep();
    };
}

void MainWindowController::wireClipNotes() {
    QPointer<MainWindowController> weakSelf(this);
    // Takes presentationActiveHook, where the other parts wired here are given presentingHook; the
    // two are separate hooks and should not be swapped without checking both.
    m_clipNotes->presentingProvider = presentationActiveHook();
    // Clip notes ask for the presented item through this query; wirePresentation also pushes the
    // item to them through onShowClipNote.
    m_clipNotes->presentedItemProvider = [weakSelf]() -> std::optional<StackItem> {
        return weakSelf ? weakSelf->m_presentation->currentPresentationStackItem() : std::nullopt;
    };
    m_clipNotes->onStackMenuChanged = [weakSelf] {
        if (weakSelf)
            weakSelf->m_stackLifecycle->refreshStackMenu();
    };
}

void MainWindowController::refreshClipNoteOverlayForCurrentItem() {
    m_clipNotes->refreshForCurrentItem();
}

void MainWindowController::menuToggleClipNotes() {
    m_clipNotes->toggleClipNotes();
}

// Before clip edits touch a stop frame, m_stackPlayback can be told to save its drawings and to
// leave its display. These are separate callbacks, so saving does not by itself end the display.
void MainWindowController::wireStackClipEditing() {
    QPointer<MainWindowController> weakSelf(this);
    m_stackClipEditing->presentingProvider = presentingHook();
    m_stackClipEditing->onSaveStopFrameDrawings = [weakSelf] {
        if (weakSelf)
            weakSelf->m_stackPlayback->saveCurrentStopFrameAnnotations(true);
    };
    m_stackClipEditing->onLeaveStopFrameDisplay = [weakSelf] {
        if (weakSelf)
            weakSelf->m_stackPlayback->leaveStopFrameDisplay();
    };
}

void MainWindowController::wireStackTrims() {
    QPointer<MainWindowController> weakSelf(this);
    // The fallback of 0.0 adds no shift, so a source's times then stand as they are.
    m_stackTrims->sourceOffsetProvider = [weakSelf](const QUrl& videoURL) {
        return weakSelf ? WindowTimeline::sourceOffset(*weakSelf, videoURL) : 0.0;
    };
}

void MainWindowController::wirePresentation() {
    QPointer<MainWindowController> weakSelf(this);
    m_presentation->onSaveStopFrameDrawings = [weakSelf] {
        if (weakSelf)
            weakSelf->m_stackPlayback->saveCurrentStopFrameAnnotations(true);
    };
    // An empty item is passed on as well, so clip notes also hear when there is no item to show.
    m_presentation->playback().onShowClipNote = [weakSelf](const std::optional<StackItem>& item) {
        if (weakSelf)
            weakSelf->m_clipNotes->refresh(item);
    };
    m_presentation->playback().onPlaceItemVideo = [weakSelf](const std::optional<QUrl>& videoURL) {
        // Reports whether the item's video can be played after placing it. With the window gone it
        // answers true, so the playback does not take a closed window for an unplayable clip.
        return !weakSelf || weakSelf->m_stackPlayback->placeStackItemVideo(videoURL).playable;
    };
    m_presentation->onStackSelectionCleared = [weakSelf] {
        if (weakSelf)
            weakSelf->m_selection->handleStackSelectionCleared();
    };
    // The row is passed by id and the window finds its first clip at the time of the call.
    m_presentation->onShowFirstClipInRow = [weakSelf](const QUuid& rowId) {
        if (weakSelf)
            weakSelf->seekToFirstClipInRow(rowId);
    };
}
