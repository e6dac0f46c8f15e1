/*
 * Adapts a tag-window controller to the pane interface and connects it with the rest of a project
 * window. The factory prepares the template library, builds the controller and installs callbacks
 * that look up the document, live capture, selection and timeline when they run. Timeline links go
 * both ways: previews and row requests reach the timeline, while its analytics switch reaches the
 * tag window. The pane's own methods mostly forward to the controller through a weak pointer and
 * do nothing, or answer false, once it is gone.
 */
#include "App/TagWindowViewControllerPane.h"

#include "Analytics/ReportCell.h"
#include "App/Footage/VideoLoading.h"
#include "App/LiveCapture/WindowLiveCapture.h"
#include "App/MainWindowController.h"
#include "App/MultiRowTrackControllerPane.h"
#include "App/Selection/WindowSelection.h"
#include "App/TimelineCommands/TagNavigation.h"
#include "App/TimelineCommands/TimelineRowCommands.h"
#include "Document/ProjectDocument.h"
#include "Platform/UserDefaults.h"
#include "Player/ui/VideoPlayerView.h"
#include "Recording/LiveCaptureCoordinator.h"
#include "TagWindows/CustomTagManager.h"
#include "TagWindows/TagModeEngine.h"
#include "TagWindows/TagWindowState.h"
#include "TagWindows/ui/BuildModeView.h"
#include "TagWindows/ui/TagModeView.h"
#include "TagWindows/ui/TagWindowViewController.h"
#include "Tagging/TagManager.h"
#include "Track/TrackSelectionManager.h"
#include "Track/ui/MultiRowTrackController.h"

namespace {

// Once per process, before the first tag window reads the library: the folder exists and the
// user's windows that carry a factory preset's name have been renamed.
void prepareTemplateLibrary() {
    // A plain flag is enough because panes are made on the main thread only.
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    CustomTagManager::ensureLibraryDirectory();
    CustomTagManager::migrateFactoryNameCollisions();
}

} // namespace

TagWindowViewControllerPane::TagWindowViewControllerPane(TagWindowViewController* controller)
    : m_controller(controller) {
    // Done once here, so the controller's views must already exist; one that is absent now is not
    // connected later.
    connectSelectionCallbacks();
}

TagWindowViewControllerPane::~TagWindowViewControllerPane() {
    // Once the controller has a parent, Qt's parent deletes it, and deleting it here as well would
    // destroy it under that parent. If the parent went first, the weak pointer is already null.
    if (m_controller && !m_controller->parent())
        delete m_controller; // never placed: still ours
}

std::unique_ptr<TagWindowPane> TagWindowViewControllerPane::make(MainWindowController& window) {
    prepareTemplateLibrary();
    QPointer<MainWindowController> weakWindow(&window);
    auto* controller = new TagWindowViewController(window.customTagManager.get(), window.tagManager.get(),
                                                   window.tagWindowPlayer());
    controller->setGlobalUndoManager(window.globalUndoManager());
    controller->connectToVideoPlayer(window.tagWindowPlayer());

    // The project document keeps the template reference and the active report's name.
    const std::function<ProjectDocument*()> document = [weakWindow]() -> ProjectDocument* {
        // The provider is asked at each call, so the callbacks below follow a document that is set
        // or exchanged after the pane was made.
        return weakWindow && weakWindow->documentProvider ? weakWindow->documentProvider() : nullptr;
    };
    controller->documentProvider = document;
    // A reopened project's tag window comes back in the mode it was saved in.
    controller->restoreSavedMode();
    controller->activeReportNameProvider = [document]() -> std::optional<QString> {
        const ProjectDocument* current = document();
        // No document and a document without an active report look the same to the controller.
        return current ? current->activeReportName : std::nullopt;
    };
    controller->onActiveReportChanged = [document](const std::optional<QString>& name) {
        ProjectDocument* current = document();
        // Stops a repeated name from marking the project as edited: if "Passing" is already stored
        // and arrives again, neither the name nor the change count is touched.
        if (!current || current->activeReportName == name)
            return;
        current->activeReportName = name;
        current->updateChangeCount(Platform::Document::ChangeKind::done);
    };
    // The mode bar's live-capture buttons act on the window's live capture.
    controller->liveCaptureStateProvider = [weakWindow] {
        TagWindowViewController::LiveCaptureState state;
        // Without a window the buttons get a default-made state.
        if (!weakWindow)
            return state;
        const WindowLiveCapture::State live = weakWindow->liveCapture().state();
        state.isCapturing = live.isCapturing;
        state.isPaused = live.isPaused;
        state.isFinalizing = live.isFinalizing;
        return state;
    };
    controller->onToggleLiveCapture = [weakWindow] {
        if (weakWindow)
            weakWindow->liveCapture().menuToggleLiveCapture();
    };
    controller->onPauseLiveCapture = [weakWindow] {
        if (weakWindow)
            weakWindow->liveCapture().menuPauseLiveCapture();
    };
    controller->onReportSelectionTagsChanged = [weakWindow](const std::vector<QUuid>& tagIds) {
        if (weakWindow)
            weakWindow->selection().selectReportTags(tagIds);
    };
    controller->onReportCellClicked = [weakWindow](const ReportCell& cell) {
        if (weakWindow)
            selectReportCell(*weakWindow, cell);
    };
    // Runs while the window is still at hand as a reference; the callbacks it installs keep weak
    // pointers instead.
    connectToTimeline(window, *controller);
    return std::make_unique<TagWindowViewControllerPane>(controller);
}

void TagWindowViewControllerPane::selectReportCell(MainWindowController& window, const ReportCell& cell) {
    // The set drops the order and any repeated ids, which is fine for a selection. A cell without
    // tags still passes its empty set on; only the jump below is skipped.
    if (TimelinePane* timeline = window.timelinePane())
        timeline->selectionManager().selectTagsByIds(QSet<QUuid>(cell.tagIds.begin(), cell.tagIds.end()));
    if (cell.tagIds.empty() || !window.tagManager)
        return;
    // The cell's first tag, as the store holds it.
    for (const VideoTag& tag : window.tagManager->tags()) {
        // The first id is read from the cell's own list, because the set above has no order. If
        // the store no longer holds that tag, the loop ends without a jump and the timeline
        // selection stands.
        if (tag.id == cell.tagIds.front()) {
            window.tagNavigation().jumpToTag(tag);
            return;
        }
    }
}

void TagWindowViewControllerPane::connectToTimeline(MainWindowController& window,
                                                    TagWindowViewController& controller) {
    // The callbacks are stored on both sides, in the controller and in objects of the window, so
    // each side is held weakly.
    QPointer<MainWindowController> weakWindow(&window);
    QPointer<TagWindowViewController> tagWindow(&controller);
    // A held toggle grows as a box on its button's row until it is released.
    controller.setupPreviewCallbacks(
        [weakWindow](const CustomTagButton& button, Platform::MediaTime start) {
            if (weakWindow)
                weakWindow->rowCommands().handlePreviewTagStarted(button, start);
        },
        [weakWindow](const CustomTagButton& button, Platform::MediaTime current) {
            if (weakWindow)
                weakWindow->rowCommands().handlePreviewTagUpdated(button, current);
        },
        [weakWindow](const CustomTagButton& button) {
            if (weakWindow)
                weakWindow->rowCommands().handlePreviewTagStopped(button);
        },
        [weakWindow](const CustomTagButton& button, const QStringList& labels) {
            if (weakWindow)
                weakWindow->rowCommands().handlePreviewLabelChanged(button, labels);
        });

    // Pre-population: one timeline row per tag button of the template once a video of some length
    // is loaded, when the tag window's setting asks for it.
    window.footage().applyPrepopulateIfEnabled = [weakWindow, tagWindow] {
        // This function is stored with the window's footage, so the tag window can be gone when it
        // runs. Timeline and tag window are both checked before anything is read.
        TimelinePane* timeline = weakWindow ? weakWindow->timelinePane() : nullptr;
        if (!timeline || !tagWindow)
            return;
        // A setting that was never stored counts as off.
        const bool on = Platform::UserDefaults::standard()
                            .boolean(TagWindowViewController::prepopulateRowsKey())
                            .value_or(false);
        const std::optional<TagWindowTemplate>& selected = tagWindow->windowState().selectedTemplate();
        const VideoPlayerView* player = weakWindow->videoPlayerView();
        // A running capture counts as footage before its growing file has a length.
        const bool capturing =
            weakWindow->liveCaptureCoordinator && weakWindow->liveCaptureCoordinator->isCapturing();
        // The control that keeps a live session's tag window as it is keeps its rows too.
        if (capturing && Platform::UserDefaults::standard()
                             .boolean(QStringLiteral("ZentuSkipLiveTagModeSwitch"))
                             .value_or(false))
            return;
        // The duration must be numeric before its seconds are read. A loaded video of 12 seconds
        // counts as footage, one of 0 seconds or of unknown length doesn't, and a running capture
        // counts whatever the player says.
        const bool hasFootage = capturing || (player && player->playerState.duration.isNumeric() &&
                                              player->playerState.duration.seconds() > 0);
        if (on && selected && hasFootage)
            timeline->prepopulateRows(selected->tagWindow.allButtons());
    };
    controller.onPrepopulateRequested = [weakWindow] {
        // Goes through the function stored with the footage, so a request from the tag window
        // passes the same checks as one made from there.
        if (weakWindow && weakWindow->footage().applyPrepopulateIfEnabled)
            weakWindow->footage().applyPrepopulateIfEnabled();
    };
    controller.onPrepopulateTurnedOff = [weakWindow] {
        if (TimelinePane* timeline = weakWindow ? weakWindow->timelinePane() : nullptr)
            timeline->clearUnusedPrepopulatedRows();
    };

    // The analytics switch of the timeline's edit bar and the tag window's report screen follow each
    // other.
    auto* timelinePane = dynamic_cast<MultiRowTrackControllerPane*>(window.timelinePane());
    // The analytics link needs the concrete timeline pane. With another kind the function ends
    // here, so links that work with any timeline belong above this line.
    if (!timelinePane)
        return;
    QPointer<MultiRowTrackController> timeline(&timelinePane->controller());
    // The tag window's state decides: the switch asks for the opposite of what is shown there.
    // With the report screen off, a click sets it on, and the timeline's switch is set through the
    // callback below.
    timeline->onAnalyticsToggled = [tagWindow] {
        if (tagWindow)
            tagWindow->setAnalyticsActive(!tagWindow->isAnalyticsActive());
    };
    controller.onAnalyticsActiveChanged = [timeline](bool active) {
        if (timeline)
            timeline->setAnalyticsActive(active);
    };
}

// Passes the views' events on to the pane's callbacks. An event that comes while the matching
// callback is unset is ignored, so the order in which the window installs them doesn't matter.
void TagWindowViewControllerPane::connectSelectionCallbacks() {
    if (!m_controller)
        return;
    // The window sets the pane's callbacks after making it, so they are read at call time.
    if (BuildModeView* build = m_controller->buildModeView()) {
        build->onSelectionMade = [this] {
            if (onBuildModeSelectionMade)
                onBuildModeSelectionMade();
        };
        build->onSelectionCleared = [this] {
            if (onBuildModeSelectionCleared)
                onBuildModeSelectionCleared();
        };
    }
    if (TagModeView* tagMode = m_controller->tagModeView()) {
        tagMode->engine().onInteraction = [this] {
            if (onTagModeInteraction)
                onTagModeInteraction();
        };
    }
}

TagWindowViewController* TagWindowViewControllerPane::controller() const {
    return m_controller;
}

TagWindowViewController* TagWindowViewControllerPane::controllerOf(MainWindowContext& context) {
    // Null when the context has no tag window or its pane is of another type.
    auto* pane = dynamic_cast<TagWindowViewControllerPane*>(context.tagWindowPane());
    return pane ? pane->controller() : nullptr;
}

QWidget* TagWindowViewControllerPane::view() const {
    return m_controller;
}

TagWindowState& TagWindowViewControllerPane::windowState() {
    return m_controller->windowState();
}

void TagWindowViewControllerPane::clearBuildModeSelection() {
    BuildModeView* build = m_controller ? m_controller->buildModeView() : nullptr;
    if (!build)
        return;
    build->clearAllSelections();
    // The selected links are a field of their own, written directly here, so update() follows to
    // schedule the repaint.
    build->selectedLinks.clear();
    build->update();
}

void TagWindowViewControllerPane::closeTemplate() {
    if (m_controller)
        m_controller->closeTemplate();
}

void TagWindowViewControllerPane::restoreTemplate(const TagWindowTemplate& tagWindowTemplate,
                                                  std::optional<TagWindowMode> mode) {
    if (m_controller)
        m_controller->restoreTemplate(tagWindowTemplate, mode);
}

bool TagWindowViewControllerPane::handleCodingShortcut(const QString& text) {
    // False tells the caller that the text was not handled, which is also the answer when the
    // controller is gone. The delete key below answers in the same way.
    return m_controller && m_controller->handleCodingShortcut(text);
}

bool TagWindowViewControllerPane::hasBuildModeSelection() const {
    return m_controller && m_controller->buildModeHasActiveSelections();
}

bool TagWindowViewControllerPane::handleBuildModeDeleteKey() {
    return m_controller && m_controller->handleBuildModeDeleteKey();
}

void TagWindowViewControllerPane::switchToMode(TagWindowMode mode) {
    if (m_controller)
        m_controller->switchToMode(mode);
}

bool TagWindowViewControllerPane::isReportScreenShown() const {
    // A missing controller reads as no report screen, in line with canShowReportScreen(), which is
    // false then too.
    return m_controller && m_controller->isAnalyticsActive();
}

void TagWindowViewControllerPane::setReportScreenShown(bool shown) {
    if (m_controller)
        m_controller->setAnalyticsActive(shown);
}

void TagWindowViewControllerPane::videoDidLoad(const QUrl& url) {
    // A load reported after the controller was destroyed is ignored.
    if (m_controller)
        m_controller->loadVideo(url);
}
