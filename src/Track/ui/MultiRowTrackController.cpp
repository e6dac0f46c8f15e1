#include "Track/ui/MultiRowTrackController.h"

#include "Controls/ui/EditBarView.h"
#include "Controls/ui/FinishedFileNotice.h"
#include "Platform/FileManagerReveal.h"
#include "Platform/HandOver.h"
#include "Platform/Media/Player.h"
#include "Platform/UndoManager.h"
#include "Player/ui/VideoPlayerView.h"
#include "Shared/CallbackChain.h"
#include "TagWindows/TagModeEngine.h"
#include "Track/TrackRowContent.h"
#include "Track/TrackRowStore.h"
#include "Track/TrackSelectionExporter.h"
#include "Track/TrackSelectionManager.h"
#include "Track/ui/MultiRowTrackView.h"
#include "Track/ui/ProfessionalTrackToggleRow.h"
#include "Track/ui/TrackEmptyStateView.h"

#include <QEvent>
#include <QHash>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <utility>

using Platform::MediaTime;

namespace {

// Keeps the empty state over the whole pane (edit bar included) as the pane resizes.
class EmptyStateOverlayFitter : public QObject {
public:
    EmptyStateOverlayFitter(QWidget* container, QWidget* overlay)
        : QObject(container)
        , m_overlay(overlay) {
        container->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && m_overlay) {
            m_overlay->setGeometry(static_cast<QWidget*>(watched)->rect());
            m_overlay->raise();
        }
        return false;
    }

private:
    QPointer<QWidget> m_overlay;
};

} // namespace

const QString& MultiRowTrackController::trackTagAddedNotification() {
    static const QString name = QStringLiteral("TrackTagAdded");
    return name;
}

const QString& MultiRowTrackController::trackZoomChangedNotification() {
    static const QString name = QStringLiteral("TrackZoomChanged");
    return name;
}

MultiRowTrackController::MultiRowTrackController(TagManager* tagManager)
    : m_tagManager(tagManager) {
    setupUI();
    setupCallbacks();
}

MultiRowTrackController::~MultiRowTrackController() {
    if (m_containerView && !m_containerView->parent()) {
        delete m_containerView; // never placed in a layout: still ours
    }
}

void MultiRowTrackController::setupUI() {
    auto* container = new QWidget;
    m_containerView = container;
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    setupToolbar();
    m_toolbarView->setFixedHeight(EditBarView::kBarHeight);
    layout->addWidget(m_toolbarView);

    m_trackView = new MultiRowTrackView(container);
    m_trackView->setTagManager(m_tagManager);
    m_trackView->trackRowStore = trackRowStore;
    layout->addWidget(m_trackView, 1);

    QPointer<ProfessionalTrackToggleRow> toolbar = m_toolbarView;
    QPointer<MultiRowTrackController> self(this);
    m_trackView->onExportProgressUpdated = [toolbar](double progress) {
        if (toolbar) {
            toolbar->showExportProgress();
            toolbar->updateExportProgress(progress);
        }
    };
    m_trackView->onExportFinished = [toolbar, self](const QUrl& url) {
        if (toolbar) {
            toolbar->hideExportProgress();
        }
        // Show the movie in the file manager (never open it): the user decides what runs.
        const auto reveal = [self](const QList<QUrl>& files) {
            for (const QUrl& file : files) {
                if (self && self->fileRevealer) {
                    self->fileRevealer(file);
                } else {
                    Platform::FileManagerReveal().reveal(file);
                }
            }
        };
        reveal({url});
        // The file manager may be missing or open behind the window: the note says where the movie is.
        if (self) {
            QWidget* host = self->getContainerView();
            const TrackSelectionExporter* exporter = self->m_trackView->exportManager();
            FinishedFileNotice::show(host ? host->window() : nullptr, QStringLiteral("Export finished"),
                                     {url}, reveal, exporter ? exporter->completionNote : QString());
        }
    };
    m_trackView->onExportFailed = [toolbar] {
        if (toolbar) {
            toolbar->hideExportProgress();
        }
    };

    m_emptyStateView = new TrackEmptyStateView(container);
    m_emptyStateView->onReopen = [self] {
        if (self) {
            self->m_isTrackClosed = false;
            self->updateEmptyStateVisibility();
        }
    };
    new EmptyStateOverlayFitter(container, m_emptyStateView);
    m_emptyStateView->setGeometry(container->rect());
    m_emptyStateView->raise();
    updateEmptyStateVisibility();
}

void MultiRowTrackController::setupToolbar() {
    m_toolbarView = new ProfessionalTrackToggleRow(m_containerView);
    QPointer<MultiRowTrackController> self(this);
    m_toolbarView->onAddRow = [self] {
        if (self && self->m_trackView) {
            self->m_trackView->addNewRow();
        }
    };
    m_toolbarView->onZoomChanged = [self](double level) {
        if (self) {
            self->handleZoomChanged(level);
        }
    };
    m_toolbarView->onSendToStack = [self] {
        if (self && self->onSendToStack) {
            self->onSendToStack();
        }
    };
    m_toolbarView->onExportToggled = [self] {
        if (self) {
            self->handleExportToggle();
        }
    };
    m_toolbarView->onClose = [self] {
        if (self && self->onCloseTrack) {
            self->onCloseTrack();
        }
    };
    m_toolbarView->onLabelSearchChanged = [self](const QString& text) {
        if (!self) {
            return;
        }
        if (self->m_tagManager) {
            self->m_tagManager->setLabelSearchText(text);
        }
        self->m_trackView->applyLabelSearchFilter();
    };
    m_toolbarView->onAnalyticsToggled = [self] {
        if (self && self->onAnalyticsToggled) {
            self->onAnalyticsToggled();
        }
    };
}

void MultiRowTrackController::setupCallbacks() {
    QPointer<MultiRowTrackController> self(this);
    MultiRowTrackView& view = *m_trackView;
    view.onSeekRequested = [self](MediaTime time) {
        if (self) {
            self->handleSeekRequest(time);
        }
    };
    view.onTagClicked = [self](const VideoTag& tag) {
        if (self && self->onTagSelected) {
            self->onTagSelected(tag);
        }
    };
    view.onTagSelectedForEditing = [self](const std::optional<VideoTag>& tag) {
        if (!self) {
            return;
        }
        if (tag) {
            self->selectTagForEditing(*tag);
        } else {
            self->deselectTag();
        }
    };
    view.onTrackTrimStarted = [self](const QUuid& id, double start, double end, TrackTrimEdge edge) {
        if (self) {
            self->beginTrackTrim(id, start, end, edge);
        }
    };
    view.onTrackTrimChanged = [self](const QUuid& id, double start, double end, TrackTrimEdge edge) {
        if (self) {
            self->updateTrackTrim(id, start, end, edge);
        }
    };
    view.onTrackTrimEnded = [self](const QUuid& id, double start, double end, TrackTrimEdge edge) {
        if (self) {
            self->endTrackTrim(id, start, end, edge);
        }
    };
    view.onTrackTrimCancelled = [self](const QUuid& id) {
        if (self) {
            self->cancelTrackTrim(id);
        }
    };
    view.onZoomChanged = [self](double level) {
        if (self) {
            self->handleZoomChangedFromGesture(level);
        }
    };
    view.onDynamicMaxZoomChanged = [self](double maximum) {
        if (self && self->m_toolbarView) {
            self->m_toolbarView->setMaxZoomLevel(maximum);
        }
    };
    view.timeShiftLimitsProvider = [self](const VideoTag& tag) {
        return self ? self->timeShiftLimits(tag) : TrackTimeShift::Limits::none();
    };
    if (m_tagManager) {
        setupTagStoreCallbacks();
    }
    m_tagCreatedObserver = Platform::ObserverToken(
        Platform::NotificationCenter::defaultCenter(),
        Platform::NotificationCenter::defaultCenter().addObserver(
            TagModeEngine::tagCreatedNotification(), [self](const Platform::Notification& notification) {
                if (self) {
                    self->handleTagCreated(notification);
                }
            }));
}

// Appended to the store's callbacks: the window follows the same edits through them.
void MultiRowTrackController::setupTagStoreCallbacks() {
    QPointer<MultiRowTrackController> self(this);
    TagManager& store = *m_tagManager;
    appendCallback(store.onTagAdded, [self](const VideoTag& tag) {
        if (self) {
            self->handleStoreTagAddedOrUpdated(tag, false);
        }
    });
    appendCallback(store.onTagUpdated, [self](const VideoTag& tag) {
        if (self) {
            self->handleStoreTagAddedOrUpdated(tag, true);
        }
    });
    appendCallback(store.onTagDeleted, [self](const VideoTag& tag) {
        if (self) {
            self->m_trackView->handleTagDeleted(tag);
            self->updateEmptyStateVisibility();
        }
    });
    appendCallback(store.onTagsDeleted, [self](const std::vector<VideoTag>& tags) {
        if (self) {
            self->m_trackView->handleTagsBatchDeleted(tags);
            self->updateEmptyStateVisibility();
        }
    });
    appendCallback(store.onTagsRestored, [self](const std::vector<VideoTag>& tags) {
        if (self) {
            self->m_trackView->handleTagsBatchRestored(tags);
            self->updateEmptyStateVisibility();
        }
    });
    appendCallback(store.onTagsRetimed, [self](const std::vector<VideoTag>& tags) {
        if (self) {
            self->m_trackView->handleTagsRetimed(tags);
        }
    });
}

void MultiRowTrackController::handleStoreTagAddedOrUpdated(const VideoTag& tag, bool updated) {
    if (TrackRowContent::isButtonTag(tag)) {
        // Pressed tags arrive through "TagCreated", posted right after the store took them; any other
        // added tag (a duplicate) is drawn on the next turn. A trim refreshes its own row.
        if (updated && activeTrackTrimTagId() != tag.id) {
            m_trackView->refreshTagWindowRow(tag);
        } else if (!updated) {
            QPointer<MultiRowTrackController> self(this);
            Platform::invokeOn(
                this,
                [self, id = tag.id] {
                    if (self) {
                        self->showStoreAddedButtonTag(id);
                    }
                },
                Qt::QueuedConnection);
        }
        return;
    }
    m_isTrackClosed = false;
    requestCoalescedRefresh();
    updateEmptyStateVisibility();
}

void MultiRowTrackController::requestCoalescedRefresh() {
    if (m_tagManager) {
        m_trackView->scheduleRefresh(); // restarting the view's timer cancels the pending refresh
    }
}

void MultiRowTrackController::handleSeekRequest(MediaTime time) {
    m_isSeeking = true;
    if (onSeekRequested) {
        onSeekRequested(time);
    }
    // Each seek schedules its own clearing; the first to fire lets time updates in again.
    QPointer<MultiRowTrackController> self(this);
    QTimer::singleShot(100, this, [self] {
        if (self) {
            self->m_isSeeking = false;
        }
    });
}

// --- Editing ------------------------------------------------------------------------------------

void MultiRowTrackController::initializeEditing(VideoPlayerView* player,
                                                std::weak_ptr<Platform::UndoManager> undoManager) {
    if (player) {
        m_videoPlayer = player;
    }
    m_undoManager = std::move(undoManager);
}

std::optional<MediaTime> MultiRowTrackController::floorBoundary(const VideoTag& tag) const {
    return MediaTime::fromSeconds(m_trackView->trimStartBoundary(tag), 600);
}

std::optional<MediaTime> MultiRowTrackController::boundaryDuration(const VideoTag& tag) const {
    const double end = m_trackView->trimEndBoundary(tag);
    if (std::isfinite(end)) {
        return MediaTime::fromSeconds(end, 600);
    }
    return m_videoPlayer ? m_videoPlayer->duration() : std::nullopt;
}

TrackTimeShift::Limits MultiRowTrackController::timeShiftLimits(const VideoTag& tag) const {
    TrackTimeShift::Limits limits;
    limits.floor = floorBoundary(tag).value_or(MediaTime::zero()).seconds();
    if (const auto ceiling = boundaryDuration(tag)) {
        limits.ceiling = ceiling->seconds();
    }
    return limits;
}

void MultiRowTrackController::deleteEmptyRows(const QSet<QString>& labels) {
    const std::map<int, CustomTagButton> removed = m_trackView->removeRows(labels);
    if (trackRowStore) {
        for (const QString& label : labels) {
            for (const TrackRow& row : trackRowStore->rows()) {
                if (row.label == label) {
                    trackRowStore->deleteRow(row); // registers its own re-insertion and reports
                    break;
                }
            }
        }
    }
    const std::shared_ptr<Platform::UndoManager> undo = m_undoManager.lock();
    if (!undo || removed.empty()) {
        return;
    }
    QPointer<MultiRowTrackView> view = m_trackView;
    undo->registerUndo(m_trackView.data(), [view, removed] {
        if (view) {
            view->restoreRows(removed);
        }
    });
    const qsizetype count = labels.size();
    undo->setActionName(QStringLiteral("Delete %1 Row").arg(count) +
                        (count == 1 ? QString() : QStringLiteral("s")));
}

// --- Player and video ---------------------------------------------------------------------------

void MultiRowTrackController::connectToVideoPlayer(VideoPlayerView* player) {
    m_videoPlayer = player;
    if (!player) {
        return;
    }
    QPointer<MultiRowTrackController> self(this);
    player->addTimeUpdateObserver([self](MediaTime time) {
        if (self && !self->m_isSeeking && !self->suppressTimeUpdates) {
            self->m_trackView->updateCurrentTime(time);
        }
    });
    // The window may have its own use of the load report; keep it and run it first.
    std::function<void(bool)> previous = player->onVideoLoaded;
    QPointer<VideoPlayerView> weakPlayer(player);
    player->onVideoLoaded = [self, weakPlayer, previous](bool loaded) {
        if (previous) {
            previous(loaded);
        }
        if (!self) {
            return;
        }
        if (!loaded) {
            self->m_currentVideoURL.reset();
            self->updateEmptyStateVisibility();
            return;
        }
        const std::optional<MediaTime> duration = weakPlayer ? weakPlayer->duration() : std::nullopt;
        if (self->m_currentVideoURL && duration && duration->isNumeric() && duration->seconds() > 0) {
            self->loadVideo(*self->m_currentVideoURL, *duration);
        }
    };
}

void MultiRowTrackController::loadVideo(const QUrl& url, MediaTime duration) {
    m_currentVideoURL = url;
    m_currentVideoDuration = duration;
    m_isTrackClosed = false;
    m_trackView->loadVideo(url, duration);
    if (duration.seconds() > 0) {
        m_toolbarView->setMaxZoomLevel(m_trackView->dynamicMaxZoom());
        updateEmptyStateVisibility();
        return;
    }
    // No length yet (a live capture starting): the timeline waits; the overlay shows unless the pane
    // already has something to show.
    m_toolbarView->hide();
    m_trackView->hide();
    if (paneHasContent()) {
        m_emptyStateView->hideWithAnimation();
    } else {
        m_emptyStateView->updateState(true);
        m_emptyStateView->showWithAnimation();
    }
}

void MultiRowTrackController::updateVideoURL(const QUrl& url) {
    m_currentVideoURL = url;
    m_trackView->updateVideoURL(url);
}

void MultiRowTrackController::setSourceGroup(const std::optional<SourceGroup>& group) {
    m_trackView->setSourceGroup(group);
}

void MultiRowTrackController::updateLiveDuration(MediaTime duration) {
    m_currentVideoDuration = duration;
    m_trackView->updateLiveDuration(duration);
}

void MultiRowTrackController::updateCurrentTime(MediaTime time) {
    if (!m_isSeeking && !suppressTimeUpdates) {
        m_trackView->updateCurrentTime(time);
    }
}

void MultiRowTrackController::forceSynchronization() {
    if (!m_videoPlayer || !m_videoPlayer->player()) {
        return;
    }
    const bool wasSeeking = m_isSeeking;
    m_isSeeking = false;
    updateCurrentTime(m_videoPlayer->player()->currentTime());
    m_isSeeking = wasSeeking;
}

// --- Pane state ---------------------------------------------------------------------------------

void MultiRowTrackController::closeTrack() {
    m_isTrackClosed = true;
    updateEmptyStateVisibility();
}

void MultiRowTrackController::reopenTrack() {
    m_isTrackClosed = false;
    updateEmptyStateVisibility();
}

void MultiRowTrackController::handleBulkDataChange() {
    m_isTrackClosed = false;
    requestCoalescedRefresh();
    updateEmptyStateVisibility();
}

void MultiRowTrackController::refreshViews() {
    requestCoalescedRefresh();
}

void MultiRowTrackController::setAnalyticsActive(bool active) {
    m_toolbarView->setAnalyticsActive(active);
}

bool MultiRowTrackController::paneHasContent() const {
    if (m_tagManager) {
        if (!m_tagManager->categories().empty()) {
            return true;
        }
        if (m_currentVideoURL) {
            const QString path = m_currentVideoURL->path();
            for (const VideoTag& tag : m_tagManager->tags()) {
                if (tag.videoURL.path() == path) {
                    return true;
                }
            }
        }
    }
    return !m_trackView->previewButtons().empty();
}

void MultiRowTrackController::updateEmptyStateVisibility() {
    TrackEmptyStateView& overlay = *m_emptyStateView;
    const auto showTimeline = [this](bool shown) {
        m_toolbarView->setVisible(shown);
        m_trackView->setVisible(shown);
    };
    if (m_isTrackClosed) {
        m_showsClosedState = true;
        overlay.setBackMode(true);
        showTimeline(false);
        overlay.showImmediately();
        return;
    }
    overlay.setBackMode(false);
    if (std::exchange(m_showsClosedState, false) && onTrackReopened) {
        onTrackReopened();
    }
    if (!m_currentVideoURL || !m_tagManager) {
        overlay.updateState(false);
        showTimeline(false);
        overlay.showWithAnimation();
        return;
    }
    overlay.updateState(true);
    if (paneHasContent()) {
        overlay.hideImmediately();
        showTimeline(true);
        return;
    }
    showTimeline(false);
    overlay.showWithAnimation();
}

// --- Rows and buttons ---------------------------------------------------------------------------

void MultiRowTrackController::setTemplateButtons(const std::vector<CustomTagButton>& buttons) {
    if (trackRowStore) {
        QHash<QString, int> orders;
        for (const CustomTagButton& button : buttons) {
            if (!orders.contains(button.label)) {
                orders.insert(button.label, int(button.order));
            }
        }
        trackRowStore->resyncOrders(orders);
    }
    m_trackView->setTemplateButtons(buttons);
}

void MultiRowTrackController::prepopulateRows(const std::vector<CustomTagButton>& buttons) {
    for (const CustomTagButton& button : buttons) {
        if (button.kind != CustomTagButtonKind::label) {
            m_trackView->registerButtonActivation(button);
        }
    }
    updateEmptyStateVisibility();
}

void MultiRowTrackController::registerButtonActivation(const CustomTagButton& button) {
    m_trackView->registerButtonActivation(button);
}

void MultiRowTrackController::clearUnusedPrepopulatedRows() {
    m_trackView->clearUnusedPreviewActivations();
    updateEmptyStateVisibility();
}

// --- Selection and editing ----------------------------------------------------------------------

void MultiRowTrackController::selectTagForEditing(const VideoTag& tag) {
    if (onEditingTagChanged) {
        onEditingTagChanged(tag);
    }
    m_selectedTag = tag;
    if (onTagEditingStarted) {
        onTagEditingStarted(tag);
    }
}

void MultiRowTrackController::deselectTag() {
    if (m_selectedTag && onTagEditingEnded) {
        onTagEditingEnded(*m_selectedTag);
    }
    if (onEditingTagChanged) {
        onEditingTagChanged(std::nullopt);
    }
    m_selectedTag.reset();
}

bool MultiRowTrackController::hasActiveSelections() const {
    if (m_trackView->isHidden()) {
        return false;
    }
    const TrackSelectionManager& selection = *m_trackView->selectionManager();
    return selection.getEditableTag() || !selection.getSelectedRowLabels().isEmpty() ||
           !selection.getSelectedTags().empty();
}

bool MultiRowTrackController::handleKeyboardShortcut(const QString& key, Qt::KeyboardModifiers modifiers) {
    return editingShortcutHandler ? editingShortcutHandler(key, modifiers) : false;
}

bool MultiRowTrackController::clearLabelSearch() {
    if (!m_toolbarView->hasActiveLabelSearch()) {
        return false;
    }
    m_toolbarView->clearLabelSearch();
    if (m_tagManager) {
        m_tagManager->setLabelSearchText(QString());
    }
    m_trackView->applyLabelSearchFilter();
    return true;
}

void MultiRowTrackController::handleZoomChanged(double level) {
    // The view reports zooms it made itself; this one is the slider's, reported once below.
    std::function<void(double)> relay = std::exchange(m_trackView->onZoomChanged, nullptr);
    m_trackView->setZoomLevelPinnedToPlayhead(level);
    m_trackView->onZoomChanged = std::move(relay);
    m_toolbarView->setZoomLevel(level);
    Platform::NotificationCenter::defaultCenter().post(trackZoomChangedNotification(), this,
                                                       {{QStringLiteral("zoomLevel"), level}});
}

void MultiRowTrackController::handleZoomChangedFromGesture(double level) {
    m_toolbarView->setZoomLevel(level);
    Platform::NotificationCenter::defaultCenter().post(trackZoomChangedNotification(), this,
                                                       {{QStringLiteral("zoomLevel"), level}});
}

void MultiRowTrackController::handleExportToggle() {
    TrackSelectionManager& selection = *m_trackView->selectionManager();
    const std::vector<VideoTag> selected = selection.getSelectedTags();
    if (selection.getSelectedTagIds().isEmpty() && selection.getSelectedRowLabels().isEmpty()) {
        showNoSelectionAlert();
        return;
    }
    const std::vector<VideoTag> current = selection.getSelectedTags();
    if (!current.empty() && selection.onExportRequested) {
        selection.onExportRequested(current);
    }
    if (onExportRequested) {
        onExportRequested(selected);
    }
}

void MultiRowTrackController::showNoSelectionAlert() {
    // Shown on a later turn of the event loop, after the edit bar's click has finished.
    QPointer<MultiRowTrackController> self(this);
    Platform::invokeOn(
        this,
        [self] {
            if (!self) {
                return;
            }
            const QString message = QStringLiteral("No Tags Selected");
            const QString text = QStringLiteral("Select tags in the track first.");
            if (self->alertPresenter) {
                self->alertPresenter(message, text);
                return;
            }
            QMessageBox box(QMessageBox::Information, QString(), message, QMessageBox::Ok);
            box.setInformativeText(text);
            box.exec();
        },
        Qt::QueuedConnection);
}
