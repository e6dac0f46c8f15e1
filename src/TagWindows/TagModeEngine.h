#pragma once

#include "Platform/MediaTime.h"
#include "TagWindows/CustomTagTypes.h"
#include "TagWindows/LabelTargetResolver.h"
#include "TagWindows/TagModePlayer.h"
#include "Tagging/AssignedTagLabel.h"
#include "Tagging/VideoTag.h"

#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TagManager;
class TagWindowState;

// The looks Tag mode gives its live buttons; the Tag-mode view implements it. Every call names a
// button by id and does nothing when that button has no view.
class TagModeButtonFeedback {
public:
    virtual ~TagModeButtonFeedback() = default;
    virtual void flashPress(const QUuid& buttonId) = 0;
    virtual void flashRejected(const QUuid& buttonId) = 0;
    // A finite pulse lasts about the button's lag time, at least one second.
    virtual void startPulsating(const QUuid& buttonId, bool indefinite) = 0;
    virtual void stopPulsating(const QUuid& buttonId) = 0;
    // Not pressed, not pulsing.
    virtual void resetVisualState(const QUuid& buttonId) = 0;
    virtual void resetAllVisualStates() = 0;
    virtual void stopAllPulsating() = 0;
    virtual void setButtonOpacity(double opacity) = 0;
    // Removes every button view / makes one per button of the selected template.
    virtual void clearAllButtons() = 0;
    virtual void createButtonLayout() = 0;
};

// A single-press tag whose lag window is open: it still takes labels and can be cut.
struct ActiveLagTagContext {
    QUuid tagId;
    CustomTagButton button; // as it was at the press
    QDateTime engagedAt;
    QDateTime expiresAt;
    // Set to true to cancel the scheduled expiry action.
    std::shared_ptr<bool> expiryCancelled;
};

// An open toggle recording. Its start is the opening press time minus the button's lead time.
struct PendingRecordingContext {
    CustomTagButton button; // as it was when the recording opened
    Platform::MediaTime startTime;
    QDateTime engagedAt;
    std::vector<AssignedTagLabel> labels; // in order of assignment, one per label button
    // The latest time the playhead reached while it was open (none before the first tick after it).
    std::optional<Platform::MediaTime> reachedTime;
};

// Tag mode's logic: every press of a live button (click, hotkey or link) becomes tags in the window's
// tag store, opens or closes toggle recordings, or labels what is open; links press, close or exclude
// other buttons; lag windows end; open recordings follow the template, playback and the timeline
// preview. Runs on the main thread; the deferred actions (lag-window ends, the live-tagging flag's
// reset) run on the main thread through scheduleProvider and do nothing once the engine is gone.
class TagModeEngine {
public:
    // Posted once per tag made, object the tag store, user info "tag" (VideoTag) and "sourceButton"
    // (CustomTagButton).
    static const QString& tagCreatedNotification();
    // Delays of deferred actions are capped here (about 24.8 days) so no timer overflows.
    static constexpr double kMaximumDelaySeconds = 2'147'483.0;
    static constexpr double kLiveTaggingResetSeconds = 0.5;

    // The store and the player are held weakly: once gone they count as absent.
    TagModeEngine(std::shared_ptr<TagWindowState> windowState, TagManager* tagManager,
                  std::weak_ptr<TagModePlayer> videoPlayer);
    ~TagModeEngine();
    TagModeEngine(const TagModeEngine&) = delete;
    TagModeEngine& operator=(const TagModeEngine&) = delete;

    void setFeedback(TagModeButtonFeedback* feedback) { m_feedback = feedback; }
    void setVideoPlayer(std::weak_ptr<TagModePlayer> videoPlayer) { m_videoPlayer = std::move(videoPlayer); }
    TagWindowState& windowState() const { return *m_windowState; }

    // --- Presses.
    // The one entry of every press, whatever its source.
    void handleButtonPress(const CustomTagButton& button);

    // --- Closing recordings.
    // Closes every open recording at `time`, each with its own button's lag.
    void finalizeOpenToggles(Platform::MediaTime time);
    // finalizeOpenToggles at the press clock (the player's liveTagTime, else 0): what leaving Tag mode
    // and the teardown of live playback call, so recordings end where presses would be stamped.
    void finalizeOpenTogglesAtPressTime();
    // Ends every open recording (without lag) and every live lag tag (never later than it ended) at
    // `time`.
    void cutAllActiveTags(Platform::MediaTime time);

    // --- Life cycle.
    // A new selected template (or none): recordings whose button is still a toggle go on; the others
    // are finished as tags; lag windows and the latest finalized tag are dropped; views are rebuilt.
    void updateTemplate(const std::optional<TagWindowTemplate>& tagTemplate);
    void updateVideoPlayerState(bool hasVideo, bool isPlaying);
    // At every player tick: a recording the playhead went back before (more than
    // kBackwardJumpTolerance before its start) ends at the latest time the playhead reached while it
    // was open; the timeline preview of every other open recording follows the playhead.
    void updatePreviewTags(Platform::MediaTime currentTime);
    // How far the playhead may go back before an open recording's start (a few frame steps) and the
    // recording still runs.
    static constexpr double kBackwardJumpTolerance = 1.0;

    // --- State, for the view and for inspection.
    bool isButtonCurrentlyActive(const QUuid& buttonId) const;
    const std::vector<PendingRecordingContext>& pendingRecordings() const { return m_pendingRecordings; }
    const std::vector<ActiveLagTagContext>& activeLagTags() const { return m_activeLagTags; }
    const std::optional<QUuid>& latestFinalizedTagId() const { return m_latestFinalizedTagId; }
    const std::optional<QDateTime>& latestFinalizedAt() const { return m_latestFinalizedAt; }
    // The time presses are stamped with now: the player's liveTagTime, else 0.
    Platform::MediaTime currentPressTime() const;

    // Called at the start of every press (the main window clears its other panes' selections).
    std::function<void()> onInteraction;
    // The timeline's preview of open recordings.
    std::function<void(const CustomTagButton&, Platform::MediaTime start)> onPreviewTagStarted;
    std::function<void(const CustomTagButton&, Platform::MediaTime currentTime)> onPreviewTagUpdated;
    std::function<void(const CustomTagButton&)> onPreviewTagStopped;
    std::function<void(const CustomTagButton&, const QStringList& labelNames)> onPreviewLabelChanged;

    // The wall clock of engagements, lag windows and labels; UTC now unless replaced.
    std::function<QDateTime()> nowProvider;
    // Runs `action` on the main thread after `delayMs`; a QTimer unless replaced.
    std::function<void(int delayMs, std::function<void()> action)> scheduleProvider;
    // Takes each diagnostic line; RecordingWriter::appendDiagnostic unless replaced.
    std::function<void(const QString& line)> diagnosticWriter;

private:
    struct Placement {
        QUrl url;
        Platform::MediaTime timestamp;
        std::optional<Platform::MediaTime> videoLength;
    };

    // Presses (TagModeEngine.cpp).
    void handleSinglePressButtonPress(const CustomTagButton& button, Platform::MediaTime pressTime);
    void handleSwallowedPress(const CustomTagButton& button);
    std::optional<VideoTag> createTagForButton(const CustomTagButton& button, Platform::MediaTime pressTime);
    void openLagWindow(const VideoTag& tag, const CustomTagButton& button);
    Placement placeTag(const TagModePlayer& player, Platform::MediaTime start) const;
    std::optional<VideoTag> addTagToStore(const CustomTagButton& button, Placement placement,
                                          Platform::MediaTime duration, Platform::MediaTime notesTime,
                                          std::vector<AssignedTagLabel> labels, bool isLive);
    std::optional<Platform::MediaTime> localSpanCeiling(const QUrl& sourceURL) const;
    void writePressLine(const CustomTagButton& button) const;

    // Toggles and cutting (TagModeEngineToggles.cpp).
    void handleToggleButtonPress(const CustomTagButton& button, Platform::MediaTime pressTime);
    void finalizeToggle(const CustomTagButton& button, Platform::MediaTime startTime,
                        Platform::MediaTime endingAt, std::optional<double> overrideLagTime);
    std::optional<VideoTag> createNonLagTimeTag(const CustomTagButton& button, Platform::MediaTime startTime,
                                                Platform::MediaTime duration,
                                                std::vector<AssignedTagLabel> labels);
    void cutLagTag(const ActiveLagTagContext& context, Platform::MediaTime time);
    // Closes the recordings that began after `time` (beyond the tolerance) at the latest time the
    // playhead reached on them; true when it closed the one of `buttonId`.
    bool closeRecordingsLeftBehind(Platform::MediaTime time, const std::optional<QUuid>& buttonId = {});
    double sourceTimelineOffset(const QUuid& tagId) const;

    // Labels (TagModeEngineLabels.cpp).
    void handleLabelButtonPress(const CustomTagButton& button);
    std::vector<LabelTargetResolver::Target> applyLabel(const AssignedTagLabel& label,
                                                        LabelAssignmentMode mode);
    void addLabelToPendingRecording(const AssignedTagLabel& label, const QUuid& buttonId);

    // Links and lag windows (TagModeEngineLinks.cpp).
    void processInterButtonLinks(const CustomTagButton& button);
    void closeLinkedButton(const QUuid& buttonId);
    std::optional<CustomTagButton> templateButton(const QUuid& buttonId) const;
    void pruneExpiredLagTags();
    void endLagWindow(const QUuid& tagId);

    // Life cycle (TagModeEngineLifecycle.cpp).
    void resetAllTagStates();

    PendingRecordingContext* pendingRecording(const QUuid& buttonId);
    void removePendingRecording(const QUuid& buttonId);
    std::shared_ptr<TagModePlayer> player() const { return m_videoPlayer.lock(); }
    QDateTime now() const;
    void schedule(double delaySeconds, std::function<void()> action);
    void diagnostic(const QString& line) const;

    std::shared_ptr<TagWindowState> m_windowState;
    QPointer<TagManager> m_tagManager;
    std::weak_ptr<TagModePlayer> m_videoPlayer;
    TagModeButtonFeedback* m_feedback = nullptr;

    // One entry per open toggle recording, in the order they opened; keyed by the button's id.
    std::vector<PendingRecordingContext> m_pendingRecordings;
    // Live lag windows in the order of their presses; keyed by the tag's id.
    std::vector<ActiveLagTagContext> m_activeLagTags;
    std::optional<QUuid> m_latestFinalizedTagId;
    std::optional<QDateTime> m_latestFinalizedAt;
    // The buttons whose link step runs now; stops a chain of links from looping.
    std::vector<QUuid> m_processingLinkButtonIds;
    // Deferred actions hold this weakly and do nothing once the engine is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
