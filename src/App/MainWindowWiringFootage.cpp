// The footage features wired to one another and to the rest of the window: the video shown and its
// loading, opening videos, the player's seeks, the sources' health, the project commands and their
// whole-project snapshots. Every hook holds the window weakly.
#include "Annotations/ui/AnnotationOverlayView.h"
#include "App/Footage/PlayerSeeking.h"
#include "App/Footage/ProjectFootageCommands.h"
#include "App/Footage/ProjectStateUndo.h"
#include "App/Footage/SourceHealth.h"
#include "App/Footage/VideoLoading.h"
#include "App/Footage/VideoOpening.h"
#include "App/LiveCapture/WindowLiveCapture.h"
#include "App/MainWindowCommandTable.h"
#include "App/MainWindowController.h"
#include "App/StackClips/StopFrameEditing.h"
#include "App/Stacks/StackLifecycle.h"
#include "App/Stacks/StackPlayback.h"
#include "Player/ui/VideoPlayerView.h"
#include "Stack/StackManager.h"

using Platform::MediaTime;

// Connects the footage parts through hooks instead of direct references: loading reaches source
// health and the stack, opening and the project commands come back to loading, and undo comes back
// to the stack. The three lambdas at the top are shared, so that two features asking for the same
// thing take the same path. The features must exist before this runs, because the hooks are
// assigned straight onto them.
void MainWindowController::wireFootage() {
    QPointer<MainWindowController> weakSelf(this);
    const auto loadVideo = [weakSelf](const QUrl& url, bool isNewProject) {
        if (weakSelf)
            weakSelf->m_footage->loadVideoFile(url, isNewProject);
    };
    const auto rebuildComposition = [weakSelf] {
        if (weakSelf)
            weakSelf->m_footage->rebuildContinuousComposition();
    };
    const auto healSources = [weakSelf](ProjectDocument& doc) {
        if (weakSelf)
            weakSelf->m_sourceHealth->healZeroDurationSources(doc, nullptr);
    };

    VideoLoading& footage = *m_footage;
    // The stack is prepared before the image drop is set up and before the title hook, which later
    // works on the stack manager.
    footage.onVideoLoadStarting = [weakSelf](const QUrl& url, bool isNewProject) {
        if (!weakSelf)
            return;
        weakSelf->prepareStackForVideo(url, isNewProject);
        weakSelf->m_stopFrames->setupStopFrameImageDrop();
        AnnotationOverlayView* drawings = weakSelf->m_playerView->annotationOverlay();
        // This code runs whenever a load starts, so the test keeps a handler that is already there
        // instead of replacing it. The handler looks up stackManager at the time of the edit,
        // because onStackForgotten may have reset it or another stack may have taken its place.
        if (!drawings->onTitleTextEditedByHand) {
            drawings->onTitleTextEditedByHand = [weakSelf](const QUuid& itemId) {
                if (weakSelf && weakSelf->stackManager)
                    weakSelf->stackManager->clearAutoTitle(itemId);
            };
        }
    };
    footage.stackEditModeProvider = [weakSelf] {
        return weakSelf && weakSelf->m_stackPlayback->stackEditMode();
    };
    footage.onSeekPlayer = seekPlayerHook();
    footage.onPromptMissingSources = [weakSelf] {
        if (weakSelf)
            weakSelf->m_sourceHealth->promptRelocateMissingSourcesIfNeeded();
    };
    footage.onHealZeroDurationSources = healSources;
    footage.onVideoRead = [weakSelf](const QUrl& url, const Platform::Media::MediaAsset& asset) {
        if (weakSelf)
            weakSelf->m_sourceHealth->adviseOnMediaCapabilityIfNeeded(url, asset);
    };
    // The hook is a single slot, so both listeners are called from here, video opening before live
    // capture.
    footage.onShownVideoDurationKnown = [weakSelf] {
        if (!weakSelf)
            return;
        weakSelf->m_videoOpening->shownVideoDurationKnown();
        weakSelf->m_liveCapture->shownVideoLengthKnown();
    };

    VideoOpening& opening = *m_videoOpening;
    opening.onLoadVideo = loadVideo;
    opening.onOpenVideosAsTimeline = [weakSelf](const QList<QUrl>& urls) {
        if (weakSelf)
            weakSelf->m_projectFootage->openVideosAsTimeline(urls);
    };

    SourceHealth& health = *m_sourceHealth;
    health.onRelocateMissingSources = [weakSelf](const std::vector<QString>& keys, ProjectDocument& doc) {
        if (weakSelf)
            weakSelf->m_projectFootage->relocateMissingSources(keys, doc);
    };
    health.onSourceLengthsChanged = [weakSelf](ProjectDocument& doc) {
        if (!weakSelf)
            return;
        // Without a shown video there is no timeline context to reapply. The document whose
        // lengths changed is handed on explicitly instead of being looked up through the window.
        if (const std::optional<QUrl>& shown = weakSelf->m_footage->currentVideoURL())
            weakSelf->m_footage->applyTimelineContext(*shown, &doc);
    };

    ProjectFootageCommands& project = *m_projectFootage;
    project.onLoadVideo = loadVideo;
    project.onSourcesChanged = rebuildComposition;
    project.onSourcesRemapped = [weakSelf](const std::vector<ProjectDocument::SourceRemap>& remaps,
                                           const SourceGroup& group) {
        if (weakSelf)
            weakSelf->m_footage->applyEmbeddedSourceRemapsLive(remaps, group);
    };
    // If the window is gone the completion is dropped without being called, so a caller must not
    // count on an answer. It is moved because this lambda owns its copy.
    project.onPresentReorderSheet = [weakSelf](const QList<QUrl>& urls,
                                               std::function<void(const QList<QUrl>&)> completion) {
        if (weakSelf)
            weakSelf->m_videoOpening->presentReorderSheet(urls, std::move(completion));
    };
    project.onHealZeroDurationSources = healSources;
    // A destroyed window yields a default snapshot, because the provider has to return one.
    project.projectStateProvider = [weakSelf](ProjectDocument& doc) {
        return weakSelf ? weakSelf->m_projectState->captureProjectState(doc) : ProjectStateSnapshot{};
    };
    project.onApplyProjectStateWithUndo = [weakSelf](const ProjectStateSnapshot& after,
                                                     const QString& actionName, ProjectDocument& doc) {
        if (weakSelf)
            weakSelf->m_projectState->applyProjectStateWithUndo(after, actionName, doc);
    };

    ProjectStateUndo& state = *m_projectState;
    // Restoring a project state reaches the stack through here. installActiveStackManager leaves
    // the shown stack alone when the document's current one is missing or cannot be decoded.
    state.onInstallDocumentStack = [weakSelf](ProjectDocument& doc) {
        if (weakSelf)
            weakSelf->installActiveStackManager(doc);
    };
    state.onSourcesChanged = rebuildComposition;
    state.onStackMenuChanged = [weakSelf] {
        if (weakSelf)
            weakSelf->m_stackLifecycle->refreshStackMenu();
    };

    // The action name is the key the handler is stored under, so it has to be spelled as the menu
    // item spells it. The three handlers here take nothing from the request.
    m_commands->setPerform(QStringLiteral("appendVideosToProject"), [weakSelf](const MenuItemRequest&) {
        if (weakSelf)
            weakSelf->m_projectFootage->appendVideosToProject();
    });
    m_commands->setPerform(QStringLiteral("appendProjectToCurrentProject"),
                           [weakSelf](const MenuItemRequest&) {
                               if (weakSelf)
                                   weakSelf->m_projectFootage->appendProjectToCurrentProject();
                           });
    m_commands->setPerform(QStringLiteral("combineIntoNewProject"), [weakSelf](const MenuItemRequest&) {
        if (weakSelf)
            weakSelf->m_projectFootage->combineIntoNewProject();
    });
}

// Replaces the window's stack manager with one built from the document's current stack. Both early
// returns come before anything is changed: with currentStackName "B" and just "A" stored, the
// lookup fails and the window keeps what it had. A caller that needs a manager has to test
// stackManager afterwards, as prepareStackForVideo does.
void MainWindowController::installActiveStackManager(ProjectDocument& doc) {
    const auto found = doc.stacksData.find(doc.currentStackName);
    if (found == doc.stacksData.end())
        return;
    std::optional<Stack> stack = Stack::decodeOrNone(found->second);
    if (!stack)
        return; // the window keeps the stack it shows
    // The manager is installed before the controller is set up, because the editor is built over
    // the stack the window holds. The decoded stack is moved in and must not be read here after
    // this line.
    m_stackLifecycle->installStackManager(std::make_shared<StackManager>(std::move(*stack)), doc,
                                          StackLifecycle::StackChangeHandling::reconcile);
    m_stackLifecycle->setupStackController();
}

// Makes sure a stack manager exists for the video about to load. It tries three sources in order:
// the manager the window already has, the document's stored stack, then a new stack made from url.
// The editor is set up last, over whichever of them was found.
void MainWindowController::prepareStackForVideo(const QUrl& url, bool isNewProject) {
    if (isNewProject && m_stack) {
        m_stack->refreshEmptyState();
        m_stack->showEmptyState();
    }
    ProjectDocument* document = currentDocument();
    // After Close Video the document still holds the project's stack: it comes back with the video,
    // rather than an empty stack that would replace it at the first edit.
    if (!stackManager && document)
        installActiveStackManager(*document);
    // A window whose document gave it no stack store gets one now; a later load keeps it.
    if (!stackManager) {
        // Reached when neither the window nor the document gave a stack. Without a document the
        // manager still gets the undo manager but no onDataChanged here, so this method ties its
        // edits to no project.
        stackManager = std::make_shared<StackManager>(Stack::make(url));
        stackManager->undoManager = m_globalUndoManager;
        if (document) {
            QPointer<MainWindowController> weakSelf(this);
            QPointer<ProjectDocument> weakDoc(document);
            // The manager stores this callback, so capturing the manager itself by shared pointer
            // would keep it alive through its own member. The window and the document are held
            // weakly because either may go first, and the manager is read from the window at call
            // time.
            stackManager->onDataChanged = [weakSelf, weakDoc] {
                if (!weakSelf || !weakDoc || !weakSelf->stackManager)
                    return;
                // A stack that cannot be encoded keeps its last stored form rather than ending the program.
                if (const std::optional<QByteArray> bytes =
                        StackLifecycle::encodedStack(weakSelf->stackManager->stack()))
                    weakDoc->stacksData[weakDoc->currentStackName] = *bytes;
                // Sent even if the encoding failed; the old bytes then stay under the current
                // stack name.
                weakDoc->notifyDataChanged();
            };
        }
    }
    if (m_stack) {
        // The editor is built over the stack the window keeps (made above or given by the document).
        m_stackLifecycle->setupStackController();
        m_stackLifecycle->refreshStackEmptyState();
        // For a new project the pane's empty state was refreshed at the top of this method, so
        // this covers the other loads.
        if (!isNewProject)
            m_stack->refreshEmptyState();
    }
}
