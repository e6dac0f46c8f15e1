#pragma once

#include "Platform/MediaTime.h"
#include "Platform/NotificationCenter.h"
#include "Shared/SourceGroup.h"
#include "TagWindows/CustomTagTypes.h"
#include "Tagging/TagManager.h" // QPointer needs the complete type
#include "Tagging/TrackTimeShift.h"
#include "Tagging/VideoTag.h"
#include "Track/TrackBoxLayout.h"
// QPointer needs the complete types in every file that holds one.
#include "Player/ui/VideoPlayerView.h"
#include "Track/ui/MultiRowTrackView.h"
#include "Track/ui/ProfessionalTrackToggleRow.h"
#include "Track/ui/TrackEmptyStateView.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class TrackRowStore;

namespace Platform {
class UndoManager;
}

// The timeline pane of one project window: the edit bar, the multi-row timeline and the empty state
// over both. It connects the timeline to the window's tag store, row store and player, decides what
// the pane shows (the closed overlay, the no-video or no-tags overlay, or the timeline), turns edge
// drags into trim sessions with one undo step each, puts button-made tags on their rows as they
// arrive, and relays the edit bar's commands. Main thread only; every callback it leaves on another
// object holds it weakly and does nothing once it is gone.
class MultiRowTrackController : public QObject {
public:
    using MediaTime = Platform::MediaTime;

    static const QString& trackTagAddedNotification();    // "TrackTagAdded", user info "tag"
    static const QString& trackZoomChangedNotification(); // "TrackZoomChanged", user info "zoomLevel"

    // Builds the views and connects them to the store (held weakly).
    explicit MultiRowTrackController(TagManager* tagManager);
    ~MultiRowTrackController() override;

    MultiRowTrackView* trackView() const { return m_trackView; }
    // The pane's root view, for the owner's layout; deleted with the controller while unplaced.
    QWidget* getContainerView() const { return m_containerView; }
    TrackEmptyStateView* emptyStateView() const { return m_emptyStateView; }
    ProfessionalTrackToggleRow* toolbarView() const { return m_toolbarView; }
    TagManager* tagManager() const { return m_tagManager; }

    // The document's rows; the owner sets it here and on the timeline view. It outlives the window.
    TrackRowStore* trackRowStore = nullptr;
    // Set by the owner while player times must not move the timeline (presentation mode).
    bool suppressTimeUpdates = false;

    // --- Set-up by the owner.
    void connectToVideoPlayer(VideoPlayerView* player);
    // Keeps the window's undo manager (for trims and row deletions) and installs the boundary
    // providers. Calling it again replaces them.
    void initializeEditing(VideoPlayerView* player, std::weak_ptr<Platform::UndoManager> undoManager);
    VideoPlayerView* videoPlayer() const { return m_videoPlayer; }

    // --- The keyboard editor of the selected instances, installed by the window. Unset, keys are not
    // taken and no tag is offered for boundary edits beyond a single selected one.
    std::function<bool(const QString& key, Qt::KeyboardModifiers modifiers)> editingShortcutHandler;
    std::function<std::optional<VideoTag>()> boundaryEditTagProvider;
    // Told of the tag handed out for editing (none when released), so the editor follows it.
    std::function<void(const std::optional<VideoTag>&)> onEditingTagChanged;
    // What the editor reports back: its selection, and the labels of rows its deletions emptied.
    // The editor's tag; one it picked itself (a duplicate) is drawn selected too, once it is drawn.
    void handleEditingSelectionChanged(const std::optional<VideoTag>& tag);
    void deleteEmptyRows(const QSet<QString>& labels);

    // Limits of a tag's edges in its own local seconds: the floor for its start, the ceiling for its
    // end (the timeline's end, else the player's length). Used by trims, slides and the editor.
    std::optional<MediaTime> floorBoundary(const VideoTag& tag) const;
    std::optional<MediaTime> boundaryDuration(const VideoTag& tag) const;
    TrackTimeShift::Limits timeShiftLimits(const VideoTag& tag) const;

    // --- Video.
    void loadVideo(const QUrl& url, MediaTime duration);
    void updateVideoURL(const QUrl& url);
    void setSourceGroup(const std::optional<SourceGroup>& group);
    void updateLiveDuration(MediaTime duration);
    bool hasLoadedVideoDuration() const { return m_currentVideoDuration.seconds() > 0; }
    const std::optional<QUrl>& currentVideoURL() const { return m_currentVideoURL; }
    void updateCurrentTime(MediaTime time);
    // Moves the playhead to the player's time now, even right after a seek request.
    void forceSynchronization();

    // --- Pane state.
    bool isTrackClosed() const { return m_isTrackClosed; }
    void closeTrack();
    void reopenTrack();
    void handleBulkDataChange();
    void refreshViews();
    void setAnalyticsActive(bool active);

    // --- Rows and buttons.
    void setTemplateButtons(const std::vector<CustomTagButton>& buttons);
    void prepopulateRows(const std::vector<CustomTagButton>& buttons);
    void registerButtonActivation(const CustomTagButton& button);
    void clearUnusedPrepopulatedRows();

    // --- Selection and editing.
    void selectTagForEditing(const VideoTag& tag);
    void deselectTag();
    const std::optional<VideoTag>& selectedTag() const { return m_selectedTag; }
    bool hasActiveSelections() const;
    bool handleKeyboardShortcut(const QString& key, Qt::KeyboardModifiers modifiers);
    bool clearLabelSearch();
    void handleZoomChanged(double level);
    void handleZoomChangedFromGesture(double level);
    void handleExportToggle();
    bool isSeeking() const { return m_isSeeking; }
    // The tag whose edge is being dragged, while a trim runs.
    std::optional<QUuid> activeTrackTrimTagId() const;

    // --- Outputs to the owner.
    std::function<void(MediaTime)> onSeekRequested;
    std::function<void(const VideoTag&)> onTagSelected;
    std::function<void(const VideoTag&)> onTagEditingStarted;
    // May stay empty: the window needs no word when editing ends.
    std::function<void(const VideoTag&)> onTagEditingEnded;
    std::function<void(const std::vector<VideoTag>&)> onExportRequested;
    std::function<void()> onSendToStack;
    std::function<void()> onCloseTrack;
    // The closed pane shows its timeline again (reopen arrow, undo, a new tag or video).
    std::function<void()> onTrackReopened;
    std::function<void()> onAnalyticsToggled;
    // Shows the "No Tags Selected" alert; a test seam: unset, an application-modal message box.
    std::function<void(const QString& message, const QString& informativeText)> alertPresenter;
    // Shows a written export in the file manager; a test seam: unset, the desktop's file manager.
    std::function<void(const QUrl& file)> fileRevealer;

    // --- Trim sessions, reported by the timeline view (public for the view's callbacks and tests).
    void beginTrackTrim(const QUuid& tagId, double originalStart, double originalEnd, TrackTrimEdge edge);
    void updateTrackTrim(const QUuid& tagId, double newStart, double newEnd, TrackTrimEdge edge);
    void endTrackTrim(const QUuid& tagId, double finalStart, double finalEnd, TrackTrimEdge edge);
    void cancelTrackTrim(const QUuid& tagId);

private:
    struct TrimSession;

    void setupUI();
    void setupToolbar();
    void setupCallbacks();
    void setupTagStoreCallbacks();
    void updateEmptyStateVisibility();
    bool paneHasContent() const;
    void requestCoalescedRefresh();
    void handleSeekRequest(MediaTime time);
    void handleStoreTagAddedOrUpdated(const VideoTag& tag, bool updated);
    void handleTagCreated(const Platform::Notification& notification);
    void processBatchedTagCreation(const VideoTag& tag);
    // A button tag the store took without a tag-button press (a duplicate, an undone delete's
    // neighbour): drawn on the next turn unless a press announced it.
    void showStoreAddedButtonTag(const QUuid& tagId);
    void showNoSelectionAlert();
    // Trims.
    void applyTrimPosition(const QUuid& tagId, double newStart, double newEnd, TrackTrimEdge edge);
    void restoreTrimmedTag(const QUuid& tagId, double timestamp, std::optional<double> duration,
                           TrackTrimEdge edge);
    void refreshRowOfTag(const VideoTag& tag);
    void settleTrimmedTag(const VideoTag& tag, TrackTrimEdge edge);
    double globalTime(double local, const QUrl& source) const;

    QPointer<MultiRowTrackView> m_trackView;
    QPointer<TrackEmptyStateView> m_emptyStateView;
    QPointer<TagManager> m_tagManager;
    QPointer<VideoPlayerView> m_videoPlayer;
    std::weak_ptr<Platform::UndoManager> m_undoManager;
    std::optional<QUrl> m_currentVideoURL;
    MediaTime m_currentVideoDuration;
    bool m_isTrackClosed = false;
    bool m_showsClosedState = false; // the overlay shows the closed state; its end is reported
    QPointer<QWidget> m_containerView;
    QPointer<ProfessionalTrackToggleRow> m_toolbarView;
    std::optional<VideoTag> m_selectedTag;
    bool m_isSeeking = false;
    // The running trim: the tag and its times from before the drag, so a cancel can put them back.
    std::shared_ptr<TrimSession> m_trim;
    Platform::ObserverToken m_tagCreatedObserver;
    QSet<QUuid> m_announcedTagIds; // pressed tags whose instance "TagCreated" is bringing
};
