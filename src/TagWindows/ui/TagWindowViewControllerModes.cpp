// The tag-window pane's modes, autosave and wiring to the main window.
#include "TagWindows/ui/TagWindowViewController.h"

#include "Analytics/ui/AnalyticsEditBarView.h"
#include "Analytics/ui/AnalyticsView.h"
#include "Analytics/ui/ReportGridView.h"
#include "Analytics/ui/ReportTableView.h"
#include "Controls/ui/EditBarButton.h"
#include "Controls/ui/EditBarView.h"
#include "Controls/ui/HorizontalStackView.h"
#include "Document/ProjectDocument.h"
#include "Platform/UserDefaults.h"
#include "TagWindows/CustomTagManager.h"
#include "TagWindows/TagWindowState.h"
#include "TagWindows/ui/BuildModeView.h"
#include "TagWindows/ui/TagModeView.h"
#include "TagWindows/ui/TagWindowEmptyStateView.h"
#include "Tagging/TagManager.h"
#include "Utilities/SystemColors.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QTimer>

#include <cmath>

// The mode is delivered a turn later (after the assignment returns); template changes synchronously,
// so writes made while m_suppressDirtyTracking is set never count as edits.
void TagWindowViewController::setupBindings() {
    connect(
        m_windowState.get(), &TagWindowState::currentModeWillChange, this, [this] { updateModeDisplay(); },
        Qt::QueuedConnection);
    connect(m_windowState.get(), &TagWindowState::selectedTemplateWillChange, this, [this] {
        if (!m_suppressDirtyTracking) {
            markDirty();
        }
    });
}

void TagWindowViewController::setupSystemIntegration() {
    observePlaybackState();
    QPointer<TagWindowViewController> self(this);
    // No sender is given here, unlike the playback observer, which listens to one player's object
    // only. The handler checks self because it holds no claim on the controller's lifetime.
    m_observers.emplace_back(
        Platform::NotificationCenter::defaultCenter(),
        Platform::NotificationCenter::defaultCenter().addObserver(liveCaptureStateDidChangeNotification(),
                                                                  [self](const Platform::Notification&) {
                                                                      if (self) {
                                                                          self->updateModeDisplay();
                                                                      }
                                                                  }));
}

// Playback changes of the connected player reach Tag mode a turn later.
void TagWindowViewController::observePlaybackState() {
    // The previous token goes first, so a second call replaces the observer instead of adding one,
    // and a player that has expired leaves none behind.
    m_playbackObserver.reset();
    const std::shared_ptr<TagWindowPlayer> player = m_videoPlayer.lock();
    if (!player) {
        return;
    }
    QPointer<TagWindowViewController> self(this);
    Platform::NotificationCenter& center = Platform::NotificationCenter::defaultCenter();
    m_playbackObserver = Platform::ObserverToken(
        center, center.addObserver(playbackStateChangedNotification(), player->playbackNotificationObject(),
                                   [self](const Platform::Notification&) {
                                       // The player's state is read when the timer fires, not when
                                       // the notification arrives. The controller may be destroyed
                                       // in between, hence the second check of self.
                                       QTimer::singleShot(0, self.data(), [self] {
                                           if (self) {
                                               self->updateTagModeForVideoState();
                                           }
                                       });
                                   }));
}

bool TagWindowViewController::isAutosavePending() const {
    return m_autosaveDebounceTimer->isActive();
}

void TagWindowViewController::stopAutosaveTimer() {
    m_autosaveDebounceTimer->stop();
}

// Starting a QTimer that already runs restarts it, so edits in quick succession keep pushing the
// autosave back. The interval is in seconds and the timer wants whole milliseconds: 1.5 would
// become 1500.
void TagWindowViewController::markDirty() {
    m_windowState->setTemplateModified(true);
    m_autosaveDebounceTimer->start(int(std::lround(autosaveInterval * 1000)));
}

// Writes the library copy of the selected template. Presets are never written and stay modified. A
// failed write keeps the modified mark and is told once until a write succeeds again.
void TagWindowViewController::performAutosave() {
    const std::optional<TagWindowTemplate>& selected = m_windowState->selectedTemplate();
    if (!selected || selected->tagWindow.isFactory) {
        return;
    }
    // A template change that comes back from the manager's update must not reach markDirty, which
    // would start the timer again. Both exits below clear the flag.
    m_suppressDirtyTracking = true;
    // The new date goes to the copy that is written and handed to the manager; it is not assigned
    // back to the window state here.
    CustomTagWindow copy = selected->tagWindow;
    copy.modifiedAt = QDateTime::currentDateTimeUtc();
    std::optional<QString> failure;
    try {
        CustomTagManager::ensureLibraryDirectory();
        CustomTagManager::exportTagWindow(copy, CustomTagManager::libraryFilePath(copy));
    } catch (const ZentuError& error) {
        // ZentuError is caught before std::exception because it brings its own QString; the
        // general handler can only decode what() as local 8-bit text.
        failure = error.text();
    } catch (const std::exception& error) {
        failure = QString::fromLocal8Bit(error.what());
    }
    // Runs after a failed write too, so the manager has the edits even though the file does not.
    if (m_customTagManager) {
        m_customTagManager->updateTagWindow(copy);
    }
    if (failure) {
        m_suppressDirtyTracking = false;
        if (!m_autosaveFailureReported) {
            m_autosaveFailureReported = true;
            showAlert(QStringLiteral("Autosave Failed"),
                      QStringLiteral("Failed to save template to the library: ") + *failure);
        }
        return;
    }
    // Clearing the mark here lets a later failure be reported again, after a run of failures that
    // was told once.
    m_autosaveFailureReported = false;
    m_windowState->setTemplateModified(false);
    m_suppressDirtyTracking = false;
}

// Without a provider the answer is a default LiveCaptureState, so callers need no check of their
// own.
TagWindowViewController::LiveCaptureState TagWindowViewController::liveCaptureState() const {
    return liveCaptureStateProvider ? liveCaptureStateProvider() : LiveCaptureState{};
}

// Changes mode on request. Tag mode needs a player with a video: without one the user gets an
// alert, and the current mode, the report screen and the scroll offset stay as they were.
// Otherwise the report screen is closed, open toggles are ended when Tag mode is left, and the
// scroll offset moves from the view being left to the one being entered.
void TagWindowViewController::switchToMode(TagWindowMode mode) {
    m_savedMode.reset(); // a mode asked for now wins over the one the project was saved in
    const std::shared_ptr<TagWindowPlayer> player = m_videoPlayer.lock();
    if (mode == TagWindowMode::tag && (!player || !player->currentVideoURL())) {
        showVideoRequiredAlert();
        return;
    }
    if (m_isAnalyticsActive) {
        m_isAnalyticsActive = false;
        if (onAnalyticsActiveChanged) {
            onAnalyticsActiveChanged(false);
        }
    }
    // Read before setCurrentMode, because the open toggles and the scroll offset belong to the
    // mode being left.
    const std::optional<TagWindowMode> current = m_windowState->currentMode();
    if (current == TagWindowMode::tag && mode != TagWindowMode::tag) {
        // At the press clock: where a press now would be stamped (the live edge less the preview
        // delay when pinned), so recordings end where the user saw them end.
        m_tagModeView->engine().finalizeOpenTogglesAtPressTime();
    }
    if (current) {
        // Both views share one offset, so a layout scrolled to y = 300 in Build mode opens at the
        // same place in Tag mode. With no current mode the stored offset is used as it is.
        m_windowState->sharedScrollOffset = *current == TagWindowMode::build
                                                ? m_buildModeView->currentScrollOffset()
                                                : m_tagModeView->visibleOrigin();
    }
    m_windowState->setCurrentMode(mode);
    if (mode == TagWindowMode::build) {
        m_buildModeView->applyScrollOffset(m_windowState->sharedScrollOffset);
    } else {
        m_tagModeView->applyScrollOffset(m_windowState->sharedScrollOffset);
    }
    // The mode signal is queued, so without this direct call the buttons and views would still
    // show the old mode when the method returns. The queued call then repeats the work.
    updateModeDisplay();
    updateTagModeForVideoState(); // the buttons show whether a video is there to tag
    // Asked last, when updateModeDisplay has already given the engine the template and the video
    // state is up to date.
    if (mode == TagWindowMode::tag && onPrepopulateRequested) {
        onPrepopulateRequested();
    }
}

// --- the mode a project was saved in ---------------------------------------------------------------

void TagWindowViewController::restoreSavedMode() {
    m_savedMode.reset();
    const ProjectDocument* document = documentProvider ? documentProvider() : nullptr;
    const std::optional<TagWindowTemplate>& selected = m_windowState->selectedTemplate();
    // A saved mode counts only for the template that the project's reference names. If any part is
    // missing or the ids differ, the present mode is recorded instead.
    if (!document || !document->templateRef || !document->templateRef->tagWindowMode || !selected ||
        selected->tagWindow.id != document->templateRef->id) {
        recordModeInProject();
        return;
    }
    // A name that tagWindowModeFromName does not know leaves m_savedMode empty, and
    // applySavedModeIfReady then returns at once.
    if (const std::optional<TagWindowMode> mode =
            tagWindowModeFromName(*document->templateRef->tagWindowMode))
        m_savedMode = SavedMode{*mode, selected->tagWindow.id};
    applySavedModeIfReady();
}

// Called when the saved mode is read and again from loadVideo. A project saved in Tag mode
// therefore stays in its present mode until the video is there, and switches then. A saved Build
// mode needs no video and is applied at the first call.
void TagWindowViewController::applySavedModeIfReady() {
    if (!m_savedMode)
        return;
    const std::optional<TagWindowTemplate>& selected = m_windowState->selectedTemplate();
    if (!selected || selected->tagWindow.id != m_savedMode->templateId) {
        m_savedMode.reset(); // another template came in meanwhile
        recordModeInProject();
        return;
    }
    const std::shared_ptr<TagWindowPlayer> player = m_videoPlayer.lock();
    if (m_savedMode->mode == TagWindowMode::tag && (!player || !player->currentVideoURL()))
        return; // Tag mode waits for the video
    // Copied and then reset before either branch, since recordModeInProject does nothing while a
    // saved mode is pending.
    const TagWindowMode mode = m_savedMode->mode;
    m_savedMode.reset();
    // switchToMode records the mode by way of updateModeDisplay; when the mode is already right,
    // it is recorded directly.
    if (m_windowState->currentMode() != mode)
        switchToMode(mode);
    else
        recordModeInProject();
}

// Kept with the next save: a change of mode alone does not count as an edit of the project.
void TagWindowViewController::recordModeInProject() {
    // While a saved Tag mode waits for its video, the pane can be in Build mode. Recording that
    // would overwrite the mode that is still to be restored.
    if (m_savedMode)
        return;
    ProjectDocument* document = documentProvider ? documentProvider() : nullptr;
    const std::optional<TagWindowTemplate>& selected = m_windowState->selectedTemplate();
    const std::optional<TagWindowMode> mode = m_windowState->currentMode();
    // The ids must match, or the mode of one template would be stored in the reference to another.
    if (document && document->templateRef && selected && mode &&
        selected->tagWindow.id == document->templateRef->id)
        document->templateRef->tagWindowMode = tagWindowModeName(*mode);
}

void TagWindowViewController::showVideoRequiredAlert() {
    showAlert(QStringLiteral("Video Required"), QStringLiteral("Open a video before switching to Tag Mode."));
}

// Setting the value it already has does nothing, so the callback here reports real changes only.
void TagWindowViewController::setAnalyticsActive(bool active) {
    if (active == m_isAnalyticsActive) {
        return;
    }
    m_isAnalyticsActive = active;
    if (active) {
        // The report is prepared before updateModeDisplay makes its view visible.
        m_analyticsView->prepareForActivation();
        refreshAnalyticsBar();
    }
    updateModeDisplay();
    if (onAnalyticsActiveChanged) {
        onAnalyticsActiveChanged(active);
    }
}

// Picks a mode from the template: none without a template, Build when there are no buttons to
// press, otherwise Tag if a video is loaded and Build if not. A template with 12 buttons and no
// video thus opens in Build mode. Unlike switchToMode it shows no alert, keeps m_savedMode and
// leaves the scroll offset alone.
void TagWindowViewController::selectAutomaticMode(const std::optional<TagWindowTemplate>& tagTemplate) {
    if (!tagTemplate) {
        m_windowState->setCurrentMode(std::nullopt);
        return;
    }
    if (tagTemplate->tagWindow.allButtons().empty()) {
        m_windowState->setCurrentMode(TagWindowMode::build);
        return;
    }
    const std::shared_ptr<TagWindowPlayer> player = m_videoPlayer.lock();
    m_windowState->setCurrentMode(player && player->currentVideoURL() ? TagWindowMode::tag
                                                                      : TagWindowMode::build);
    updateTagModeForVideoState();
}

// Asks the player afresh each time; one that is gone counts as no video and not playing. Outside
// Tag mode nothing is sent to the engine, which is why the methods that enter Tag mode call this
// after setting it.
void TagWindowViewController::updateTagModeForVideoState() {
    if (m_windowState->currentMode() != TagWindowMode::tag) {
        return;
    }
    const std::shared_ptr<TagWindowPlayer> player = m_videoPlayer.lock();
    m_tagModeView->engine().updateVideoPlayerState(player && player->currentVideoURL(),
                                                   player && player->isPlaying());
}

// Brings buttons, bars and views in line with the mode, the template, the report flag and the
// capture state, so callers change those first. It may run several times for one change. In Tag
// mode each run also registers the shortcuts and hands the template to the engine again, unless no
// template is selected.
void TagWindowViewController::updateModeDisplay() {
    const std::optional<TagWindowMode> mode = m_windowState->currentMode();
    const bool hasTemplate = m_windowState->selectedTemplate().has_value();
    const LiveCaptureState capture = liveCaptureState();

    m_buildModeButton->setSelected(mode == TagWindowMode::build);
    m_tagModeButton->setSelected(mode == TagWindowMode::tag);
    m_buildModeButton->show();
    m_tagModeButton->show();

    m_recordButton->updateIcon(QStringLiteral("record.circle"), capture.isCapturing
                                                                    ? QStringLiteral("Stop Live Capture")
                                                                    : QStringLiteral("Start Live Capture"));
    m_recordButton->setOverrideIconTint(capture.isCapturing ? std::optional<QColor>(SystemColors::red())
                                                            : std::nullopt);
    // A paused capture keeps its red tint but stops pulsing. While a capture is being finalized
    // the button is disabled, so it can be neither stopped twice nor started anew.
    m_recordButton->setPulsing(capture.isCapturing && !capture.isPaused);
    m_recordButton->setButtonEnabled(!capture.isFinalizing);
    if (capture.isPaused) {
        m_livePauseButton->updateIcon(QStringLiteral("play.circle"), QStringLiteral("Resume Live Capture"));
    } else {
        m_livePauseButton->updateIcon(QStringLiteral("pause.circle"), QStringLiteral("Pause Live Capture"));
    }
    m_recordButton->show();
    m_recordSeparator->show();
    m_livePauseButton->setVisible(capture.isCapturing);

    // The toggles copy the Build view's settings and a user default; a default that was never
    // stored reads as off.
    if (hasTemplate && mode == TagWindowMode::build) {
        m_gridToggleButton->setSelected(m_buildModeView->dragDropConfig.snapToGrid);
        m_linkToggleButton->setSelected(m_buildModeView->showLinkLines);
        m_prepopulateToggleButton->setSelected(
            Platform::UserDefaults::standard().boolean(prepopulateRowsKey()).value_or(false));
    }

    // The two bars exclude each other: with a template exactly one of them shows, without one
    // neither does.
    m_modeToggleBar->setHidden(!hasTemplate || m_isAnalyticsActive);
    m_analyticsEditBar->setHidden(!hasTemplate || !m_isAnalyticsActive);
    m_modeToggleBar->raise();
    m_analyticsEditBar->raise();
    m_modeToggleBar->update();

    // The report screen stays while it is on, template or not: without one it says why it is empty.
    m_emptyStateView->setHidden(hasTemplate || m_isAnalyticsActive);
    // At most one of the empty state, Build, Tag and report views is visible. With a template but
    // no mode and no report, none is, until the block below has chosen a mode.
    m_buildModeView->setVisible(hasTemplate && mode == TagWindowMode::build && !m_isAnalyticsActive);
    m_tagModeView->setVisible(hasTemplate && mode == TagWindowMode::tag && !m_isAnalyticsActive);
    m_analyticsView->setVisible(m_isAnalyticsActive);

    if (hasTemplate) {
        // Choosing a mode here sends the queued mode signal, which runs this method once more;
        // that pass shows the matching view.
        if (!mode) {
            selectAutomaticMode(m_windowState->selectedTemplate());
        } else {
            updateModeSpecificBehavior(*mode);
        }
    }
    refreshBuildBarFold();
    // Comes last because selectAutomaticMode above may just have set the mode to be recorded.
    recordModeInProject();
}

// Build mode unfreezes the layout. Tag mode freezes it and refreshes both the shortcuts and the
// engine's template, so that edits made in Build mode take effect for tagging.
void TagWindowViewController::updateModeSpecificBehavior(TagWindowMode mode) {
    if (mode == TagWindowMode::build) {
        m_buildModeView->isLayoutFrozen = false;
        m_buildModeView->updateLayoutFrozenState();
        return;
    }
    registerTemplateShortcuts();
    m_buildModeView->isLayoutFrozen = true;
    m_buildModeView->updateLayoutFrozenState();
    // Removes an effect still set on the view, which would go on changing how it is drawn.
    m_tagModeView->setGraphicsEffect(nullptr);
    m_tagModeView->engine().updateTemplate(m_windowState->selectedTemplate());
    QPointer<TagWindowViewController> self(this);
    // Focus is set a turn later. By then the view may be gone or Tag mode left again, so both are
    // checked before the focus is taken.
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_tagModeView && self->m_tagModeView->isVisible()) {
            self->m_tagModeView->setFocus(Qt::OtherFocusReason);
        }
    });
}

// Takes the manager's active window, or else the first in its list, which then becomes the active
// one. If there is neither, or one of the two managers is absent, the pane starts without template
// and mode and shows the empty state.
void TagWindowViewController::loadInitialTemplate() {
    std::optional<TagWindowTemplate> initial;
    if (m_tagManager && m_customTagManager) {
        if (m_customTagManager->activeWindow()) {
            const CustomTagWindow window = *m_customTagManager->activeWindow();
            initial = TagWindowTemplate::make(window.name, window.description, window);
        } else if (!m_customTagManager->tagWindows().empty()) {
            // A copy, since the manager that owns the list is changed on the next line.
            const CustomTagWindow window = m_customTagManager->tagWindows().front();
            m_customTagManager->setActiveWindow(window);
            initial = TagWindowTemplate::make(window.name, window.description, window);
        }
    }
    if (initial) {
        // Selecting the first template is no edit.
        m_suppressDirtyTracking = true;
        m_windowState->setSelectedTemplate(initial);
        m_suppressDirtyTracking = false;
        selectAutomaticMode(initial);
    } else {
        m_windowState->setCurrentMode(std::nullopt);
    }
    updateViewsWithCurrentTemplate();
}

// The manager creates the template when both managers are there; otherwise a window with fixed
// texts is built, so the caller gets one either way.
CustomTagWindow TagWindowViewController::createDefaultTagWindow() {
    if (m_tagManager && m_customTagManager) {
        return m_customTagManager->createEmptyTemplate();
    }
    return CustomTagWindow::make(QStringLiteral("New Template"),
                                 QStringLiteral("Empty template ready for customization"));
}

// Hands the selected template, or its absence, to the Build view and the tag engine. The
// consistency check runs on every call with a template, so one above the alert threshold brings up
// its alert each time.
void TagWindowViewController::updateViewsWithCurrentTemplate() {
    const std::optional<TagWindowTemplate>& selected = m_windowState->selectedTemplate();
    if (!selected) {
        m_buildModeView->updateTemplate(std::nullopt);
        m_tagModeView->engine().updateTemplate(std::nullopt);
        // Checked first so that the animation runs only when the empty state really has to appear.
        if (m_emptyStateView->isHidden()) {
            m_emptyStateView->showWithAnimation();
        }
    } else {
        validateTemplateConsistency(*selected);
        m_buildModeView->updateTemplate(selected);
        m_tagModeView->engine().updateTemplate(selected);
        if (!m_emptyStateView->isHidden()) {
            m_emptyStateView->hideWithAnimation();
        }
    }
    ensureModeToggleBarVisibility();
    updateModeDisplay();
}

void TagWindowViewController::ensureModeToggleBarVisibility() {
    if (!m_modeToggleBar) {
        return;
    }
    // The same rule as in updateModeDisplay: the bar needs a template and gives way to the report
    // screen.
    if (m_windowState->selectedTemplate()) {
        m_modeToggleBar->setHidden(m_isAnalyticsActive);
        m_modeToggleBar->raise();
    } else {
        m_modeToggleBar->hide();
    }
    m_modeToggleBar->update();
    m_modeToggleBar->buttonStack()->show();
    m_buildModeButton->show();
    m_tagModeButton->show();
}

void TagWindowViewController::loadVideo(const std::optional<QUrl>& url) {
    if (!url) {
        return;
    }
    const std::shared_ptr<TagWindowPlayer> player = m_videoPlayer.lock();
    // The same URL is not enough: without a media player behind it the video is loaded again. The
    // URLs are compared by path only.
    const bool alreadyLoaded = player && player->hasMediaPlayer() && player->currentVideoURL() &&
                               player->currentVideoURL()->path() == url->path();
    if (player && !alreadyLoaded) {
        player->loadVideo(*url);
    }
    // A video that arrives while nothing plays sends no playback change: the dimmed buttons of an
    // empty player light up now rather than at the first play.
    updateTagModeForVideoState();
    // This may be the video that a saved Tag mode was waiting for.
    applySavedModeIfReady();
}

// Keeps only weak references to the player, so the pane does not prolong its life. Both the
// controller and the engine need the new pointer, since each asks the player by itself.
void TagWindowViewController::connectToVideoPlayer(std::weak_ptr<TagWindowPlayer> player) {
    m_videoPlayer = player;
    m_tagModeView->engine().setVideoPlayer(player);
    const std::shared_ptr<TagWindowPlayer> connected = player.lock();
    if (connected) {
        // Without this the engine would learn the state of a player that already has a video only
        // at its next playback change.
        m_tagModeView->engine().updateVideoPlayerState(connected->currentVideoURL().has_value(),
                                                       connected->isPlaying());
        // The player can outlive the view, so its observer holds a guarded pointer and does
        // nothing once the view is gone.
        QPointer<TagModeView> tagModeView(m_tagModeView);
        connected->addTimeUpdateObserver([tagModeView](Platform::MediaTime time) {
            if (tagModeView) {
                tagModeView->engine().updatePreviewTags(time);
            }
        });
    }
    // A player connected after construction is observed too.
    observePlaybackState();
}

void TagWindowViewController::setupPreviewCallbacks(
    std::function<void(const CustomTagButton&, Platform::MediaTime)> onPreviewTagStarted,
    std::function<void(const CustomTagButton&, Platform::MediaTime)> onPreviewTagUpdated,
    std::function<void(const CustomTagButton&)> onPreviewTagStopped,
    std::function<void(const CustomTagButton&, const QStringList&)> onPreviewLabelChanged) {
    // Replaces the four callbacks together; an empty function passed for one removes the callback
    // that was set before.
    TagModeEngine& engine = m_tagModeView->engine();
    engine.onPreviewTagStarted = std::move(onPreviewTagStarted);
    engine.onPreviewTagUpdated = std::move(onPreviewTagUpdated);
    engine.onPreviewTagStopped = std::move(onPreviewTagStopped);
    engine.onPreviewLabelChanged = std::move(onPreviewLabelChanged);
}

// The pane, the Build view and the report share one undo manager through weak pointers, so none of
// them keeps it alive.
void TagWindowViewController::setGlobalUndoManager(std::weak_ptr<Platform::UndoManager> undoManager) {
    m_globalUndoManager = undoManager;
    m_buildModeView->globalUndoManager = undoManager;
    m_analyticsView->globalUndoManager = undoManager;
}

// A selection that remains in the Build view does not count while another mode is current.
bool TagWindowViewController::buildModeHasActiveSelections() const {
    if (m_windowState->currentMode() != TagWindowMode::build) {
        return false;
    }
    return m_buildModeView->selectionManager.hasSelection() || m_buildModeView->selectedButtonView ||
           !m_buildModeView->selectedLinks.isEmpty();
}

bool TagWindowViewController::handleBuildModeDeleteKey() {
    if (m_windowState->currentMode() != TagWindowMode::build) {
        return false;
    }
    return m_buildModeView->handleDeleteKey();
}

// An empty result means that Build mode is not on screen and has no say; true or false is the
// Build view's own answer for this action.
std::optional<bool> TagWindowViewController::buildModeAllowsEdit(const QString& action) const {
    if (m_windowState->currentMode() != TagWindowMode::build || m_isAnalyticsActive) {
        return std::nullopt;
    }
    return m_buildModeView->validateMenuItem(action);
}

bool TagWindowViewController::performBuildModeEdit(const QString& action) {
    // The same condition as in buildModeAllowsEdit, so an action is not carried out where that
    // method gave no answer.
    if (m_windowState->currentMode() != TagWindowMode::build || m_isAnalyticsActive) {
        return false;
    }
    return m_buildModeView->performEditAction(action);
}

// Empty while no report is shown. The table offers its selection only: pasting and changing need
// the grid, and pasting also needs a report slice on the clipboard.
std::optional<TagWindowViewController::ReportClipboardState>
TagWindowViewController::reportClipboardState() const {
    if (!m_isAnalyticsActive || !m_analyticsView) {
        return std::nullopt;
    }
    const bool grid = m_analyticsView->isGridModeActive();
    ReportClipboardState state;
    state.selection = grid ? m_analyticsView->gridView()->currentSelection()
                           : m_analyticsView->tableView()->currentSelection();
    state.canPaste = grid && m_analyticsView->clipboardHoldsReportSlice();
    state.canMutate = grid;
    return state;
}

// Outside Build mode this does nothing and gives no sign of it, as do the two methods that follow.
void TagWindowViewController::deleteSelectedButton() {
    if (m_windowState->currentMode() == TagWindowMode::build) {
        m_buildModeView->deleteSelectedButton();
    }
}

void TagWindowViewController::createNewLabel() {
    if (m_windowState->currentMode() == TagWindowMode::build) {
        m_buildModeView->addNewButton(CustomTagButtonKind::label);
    }
}

void TagWindowViewController::startButtonDragOperation(QMouseEvent* event, CustomTagButtonKind kind) {
    if (m_windowState->currentMode() == TagWindowMode::build) {
        m_buildModeView->startButtonDragOperation(event, kind);
    }
}
