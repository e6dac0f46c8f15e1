#pragma once

#include "Platform/MediaTime.h"
#include "Platform/NotificationCenter.h"
#include "Player/ui/ControlPanelFactory.h"
#include "Player/ui/PlaybackRateBadge.h"

#include <QColor>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class PlayPauseButton;
class QAbstractButton;
class QLabel;
class QTimer;
class QWidget;
class VideoPlayerView;

// What an owner places and drives of a control panel.
class ControlPanelView {
public:
    virtual ~ControlPanelView() = default;
    virtual QWidget* controlStack() const = 0;
    virtual QWidget* sliderStack() const = 0;
    virtual void updatePlayState(bool isPlaying) = 0;
    virtual void updateTimeDisplay(Platform::MediaTime current, Platform::MediaTime duration) = 0;
    virtual void updateProgress(double position) = 0;
    virtual void updateVolumeControls(float volume, bool isMuted) = 0;
    virtual void setVisible(bool visible) = 0;
};

// The on-screen controls of one player view, kept in step with it: play/pause, frame steps, time,
// mute, volume and progress. Not a widget itself: it builds two rows (`controlStack`, `sliderStack`)
// that its owner places over the player. The time display shows the video's position, the position on
// a multi-source timeline, the position inside a playback range (pulsing in orange outside it) or a
// presentation's position. Main thread; holds the player view weakly.
class VideoPlayerControlPanel : public QObject, public ControlPanelView {
    Q_OBJECT
public:
    static constexpr double kBoundaryTolerance = 0.005;

    VideoPlayerControlPanel(VideoPlayerView* playerView, std::shared_ptr<ControlPanelFactory> factory);
    ~VideoPlayerControlPanel() override;

    QWidget* controlStack() const override { return m_controlStack; }
    QWidget* sliderStack() const override { return m_sliderStack; }
    VideoPlayerView* playerView() const { return m_playerView; }
    QWidget* progressSlider() const { return m_progressSlider; }
    QLabel* timeLabel() const { return m_timeLabel; }
    QLabel* signLabel() const { return m_signLabel; }
    // The speed shown while it is not 1× (kept for owners that place it); a click opens the
    // play button's menu.
    PlaybackRateBadge* rateBadge() const { return m_rateBadge; }
    // Shows the player view's chosen speed on the badge.
    void updateRateBadge();
    PlayPauseButton* playPauseButton() const { return m_playPauseButton; }
    QAbstractButton* previousFrameButton() const { return m_previousFrameButton; }
    QAbstractButton* nextFrameButton() const { return m_nextFrameButton; }
    QAbstractButton* muteButton() const { return m_muteButton; }
    QWidget* volumeSlider() const { return m_volumeSlider; }
    ControlPanelFactory& factory() const { return *m_factory; }

    void updatePlayState(bool isPlaying) override;
    virtual void updateTimeDisplay(Platform::MediaTime current, Platform::MediaTime duration) override;
    void updateProgress(double position) override;
    void updateVolumeControls(float volume, bool isMuted) override;
    void setVisible(bool visible) override;

    void togglePlayPause();
    void previousFrame();
    void nextFrame();
    void toggleMute();
    void handleVolumeChange(double value);
    void handleProgressChange(double value);

    void setPlaybackRange(double start, double end);
    void clearPlaybackRange();
    void resetBoundaryState();
    void clearBoundarySuppress();
    void setPresentationTimeline(double totalDuration,
                                 std::function<std::optional<std::pair<double, double>>()> displayProvider,
                                 std::function<void(double)> seekHandler);
    void clearPresentationTimeline();
    void forceTimeDisplayUpdate(std::optional<Platform::MediaTime> at = std::nullopt);
    void updateDisplayForSeekTarget(Platform::MediaTime target);
    // One periodic update for the player's local time (registered as a time observer).
    void periodicUpdate(Platform::MediaTime time);

    std::optional<double> playbackRangeStart() const { return m_playbackRangeStart; }
    std::optional<double> playbackRangeEnd() const { return m_playbackRangeEnd; }
    bool isOutOfRange() const { return m_isOutOfRange; }
    bool suppressBoundaryCheck() const { return m_suppressBoundaryCheck; }
    bool isUserScrubbing() const { return m_isUserScrubbing; }
    bool isPulsing() const { return m_pulseTimer != nullptr; }
    std::optional<QColor> defaultTimeLabelColor() const { return m_defaultTimeLabelColor; }
    const QString& currentOffsetStr() const { return m_currentOffsetStr; }
    const QString& currentDurationStr() const { return m_currentDurationStr; }

    bool autoAdvanceOnBoundary = false;
    // false: the position fell before the range start; true: it passed the range end.
    std::function<void(bool)> onBoundaryCrossed;
    std::function<void(double)> onScrubToGlobalTime;
    std::function<void(double)> onScrubPreviewGlobalTime;

protected:
    // Builds the transport row; the combined bar replaces it.
    void replaceControlStack(QWidget* stack);

private:
    void setupCallbacks();
    void handlePlaybackStateChanged();
    void updateTimeDisplaySigned(double offsetSeconds, double clipDuration);
    void applyPartialPulse(double alpha);
    void startPulse();
    void stopPulse();
    void tickPulse();
    void setSlider(double value);
    void leaveOutOfRange();
    bool applyPresentation();
    // The range branch of the display; `consultAutoAdvance` is false for forced updates.
    void applyRange(double seconds, bool consultAutoAdvance);
    void scrubBegan();
    void scrubEnded();
    QColor normalTimeColour() const;
    void setTimeLabelColour(const QColor& colour);

    QPointer<VideoPlayerView> m_playerView;
    std::shared_ptr<ControlPanelFactory> m_factory;
    QPointer<QWidget> m_controlStack;
    QPointer<QWidget> m_sliderStack;
    QWidget* m_progressSlider = nullptr;
    QLabel* m_timeLabel = nullptr;
    QLabel* m_signLabel = nullptr;
    QPointer<PlaybackRateBadge> m_rateBadge; // placed by the owner, whose row may go first
    PlayPauseButton* m_playPauseButton = nullptr;
    QAbstractButton* m_previousFrameButton = nullptr;
    QAbstractButton* m_nextFrameButton = nullptr;
    QAbstractButton* m_muteButton = nullptr;
    QWidget* m_volumeSlider = nullptr;

    std::optional<double> m_playbackRangeStart;
    std::optional<double> m_playbackRangeEnd;
    std::function<std::optional<std::pair<double, double>>()> m_presentationDisplayProvider;
    // Installed by setPresentationTimeline(), cleared by clearPresentationTimeline().
    std::function<void(double)> m_presentationSeekHandler;
    std::optional<double> m_presentationTimelineDuration;
    bool m_isOutOfRange = false;
    std::optional<QColor> m_defaultTimeLabelColor;
    bool m_suppressBoundaryCheck = false;
    bool m_isAdjustingVolumeFromSlider = false;
    QTimer* m_pulseTimer = nullptr;
    double m_pulsePhase = 0;
    QString m_currentOffsetStr;
    QString m_currentDurationStr;
    bool m_isUserScrubbing = false;
    Platform::ObserverToken m_playbackStateObserver;
    std::shared_ptr<VideoPlayerControlPanel*> m_alive;
};
