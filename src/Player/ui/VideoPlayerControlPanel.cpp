/*
 * Connects the player view with the transport controls in both directions: time, volume and play
 * state are drawn on the label, sliders and buttons, while clicks and drags go back as seeks and
 * settings. The display uses the first mode that applies: a presentation timeline, a playback
 * range, on periodic updates the whole timeline, and last the single item. Three flags keep the
 * directions apart: one during a drag, one while the volume slider is the source, and one that
 * holds back periodic updates after a forced time until clearBoundarySuppress runs.
 */
#include "Player/ui/VideoPlayerControlPanel.h"

#include "Controls/ui/DynamicSlider.h"
#include "Platform/Media/Player.h"
#include "Player/TransportArithmetic.h"
#include "Player/ui/PlayPauseButton.h"
#include "Player/ui/PlaybackRateBadge.h"
#include "Player/ui/VideoPlayerView.h"
#include "Shared/TimeUtilities.h"
#include "Utilities/SystemColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTimer>

#include <cmath>
#include <numbers>

using Platform::MediaTime;
using TransportArithmetic::fromSeconds;

namespace {

// The row has no parent yet; the panel deletes it only if nobody has placed it by then.
QWidget* makeRow(int spacing) {
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return row;
}

// The given alpha scales the colour's own: 0.5 on opaque black gives "rgba(0,0,0,0.500)". The
// clamp keeps the product in the range setAlphaF accepts.
QString colourCss(QColor colour, double alpha) {
    colour.setAlphaF(std::clamp(alpha * colour.alphaF(), 0.0, 1.0));
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(QString::number(colour.alphaF(), 'f', 3));
}

} // namespace

VideoPlayerControlPanel::VideoPlayerControlPanel(VideoPlayerView* playerView,
                                                 std::shared_ptr<ControlPanelFactory> factory)
    : m_playerView(playerView)
    , m_factory(std::move(factory))
    , m_alive(std::make_shared<VideoPlayerControlPanel*>(this)) {
    m_playPauseButton = new PlayPauseButton();
    connect(m_playPauseButton, &QAbstractButton::clicked, this, [this] { togglePlayPause(); });

    m_previousFrameButton = m_factory->createFrameButton(Direction::backward, [this] { previousFrame(); });
    m_nextFrameButton = m_factory->createFrameButton(Direction::forward, [this] { nextFrame(); });
    m_timeLabel = m_factory->createTimeDisplay();
    m_muteButton = m_factory->createMuteButton([this] { toggleMute(); });
    m_volumeSlider = m_factory->createVolumeSlider([this](double value) { handleVolumeChange(value); });
    m_progressSlider = m_factory->createProgressSlider([this](double value) { handleProgressChange(value); });

    m_sliderStack = makeRow(6);
    m_sliderStack->layout()->addWidget(m_progressSlider);

    m_controlStack = makeRow(8);
    // The order of this list is the order of the controls in the row.
    for (QWidget* control :
         {static_cast<QWidget*>(m_previousFrameButton), static_cast<QWidget*>(m_playPauseButton),
          static_cast<QWidget*>(m_nextFrameButton), static_cast<QWidget*>(m_timeLabel),
          static_cast<QWidget*>(m_muteButton), m_volumeSlider}) {
        m_controlStack->layout()->addWidget(control);
    }
    // Without this link the button can neither build its menu nor change the speed.
    m_playPauseButton->controlPanel = this;

    // The orange sign of the out-of-range display; kept for owners that place it.
    m_signLabel = new QLabel();
    m_signLabel->setTextFormat(Qt::PlainText);
    m_signLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_signLabel->setFont(m_timeLabel->font());
    QPalette signPalette = m_signLabel->palette();
    signPalette.setColor(QPalette::WindowText, SystemColors::orange());
    m_signLabel->setPalette(signPalette);
    m_signLabel->hide();

    m_rateBadge = new PlaybackRateBadge();
    connect(m_rateBadge, &QAbstractButton::clicked, this, [this] {
        // Borrows the play button's menu, so both places offer the same choices; it is null when
        // the player view is gone.
        if (QMenu* menu = m_playPauseButton->buildMenu()) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(m_rateBadge->mapToGlobal(QPoint(0, m_rateBadge->height())));
        }
    });

    // Read before anything recolours the label, because this is the colour it returns to after an
    // out-of-range display.
    m_defaultTimeLabelColor = m_timeLabel->palette().color(QPalette::WindowText);
    setupCallbacks();
}

// Clearing the pointer behind m_alive turns the callbacks that look it up into no-ops. The badge
// and the rows are deleted only while they have no parent, since a parent widget deletes its
// children itself and a second delete would crash.
VideoPlayerControlPanel::~VideoPlayerControlPanel() {
    *m_alive = nullptr;
    delete m_signLabel; // the pulse timer is a child of the panel and goes with it
    if (m_rateBadge && !m_rateBadge->parent()) {
        delete m_rateBadge;
    }
    // The rows belong to whoever placed them; unplaced rows go with the panel.
    if (m_controlStack && !m_controlStack->parent()) {
        delete m_controlStack;
    }
    if (m_sliderStack && !m_sliderStack->parent()) {
        delete m_sliderStack;
    }
}

// The controls must already have been moved to the new stack when this is called: whatever is
// still a child of the old one is deleted with it, including buttons the panel keeps using. The
// new stack gets the old one's parent, but no place in a layout.
void VideoPlayerControlPanel::replaceControlStack(QWidget* stack) {
    QPointer<QWidget> old = m_controlStack;
    m_controlStack = stack;
    if (old) {
        if (QWidget* parent = old->parentWidget()) {
            stack->setParent(parent);
        }
        old->hide();
        old->deleteLater();
    }
}

void VideoPlayerControlPanel::setupCallbacks() {
    // The callbacks hold a weak reference, so a player view or slider that outlives the panel
    // neither keeps the flag alive nor calls into a deleted panel.
    const std::weak_ptr<VideoPlayerControlPanel*> alive = m_alive;
    // Only a DynamicSlider reports the start and end of a drag; with another kind of slider
    // m_isUserScrubbing stays false.
    if (auto* slider = qobject_cast<DynamicSlider*>(m_progressSlider)) {
        slider->onScrubBegan = [alive] {
            if (auto self = alive.lock(); self && *self) {
                (*self)->scrubBegan();
            }
        };
        slider->onScrubEnded = [alive] {
            if (auto self = alive.lock(); self && *self) {
                (*self)->scrubEnded();
            }
        };
    }
    if (!m_playerView) {
        return;
    }
    m_playerView->addTimeUpdateObserver([alive](MediaTime time) {
        if (auto self = alive.lock(); self && *self) {
            (*self)->periodicUpdate(time);
        }
    });
    auto& center = Platform::NotificationCenter::defaultCenter();
    m_playbackStateObserver = Platform::ObserverToken(
        center, center.addObserver(VideoPlayerView::kPlaybackStateChanged, m_playerView.data(),
                                   [this](const Platform::Notification&) { handlePlaybackStateChanged(); }));
    m_playerView->onVolumeChanged = [alive](float volume) {
        if (auto self = alive.lock(); self && *self) {
            VideoPlayerControlPanel* panel = *self;
            panel->updateVolumeControls(volume,
                                        panel->m_playerView && panel->m_playerView->playerState.isMuted);
        }
    };
}

// --- display -------------------------------------------------------------------------------------

void VideoPlayerControlPanel::setSlider(double value) {
    ControlSliders::setValue(m_progressSlider, value);
}

QColor VideoPlayerControlPanel::normalTimeColour() const {
    return m_defaultTimeLabelColor.value_or(SystemColors::secondaryLabel());
}

// Stops the pulse before a normal time is drawn; otherwise its next tick would write the orange
// text over it.
void VideoPlayerControlPanel::leaveOutOfRange() {
    if (m_isOutOfRange) {
        m_isOutOfRange = false;
        stopPulse();
    }
}

// Returns true when it has drawn the display, and the caller then stops. Without a provider, or
// when the provider has no position, it changes nothing and the next mode gets its turn. A total
// of 0 puts the slider at 0 instead of dividing.
bool VideoPlayerControlPanel::applyPresentation() {
    if (!m_presentationDisplayProvider) {
        return false;
    }
    const auto position = m_presentationDisplayProvider();
    if (!position) {
        return false;
    }
    leaveOutOfRange();
    const auto [current, total] = *position;
    updateTimeDisplay(fromSeconds(current), fromSeconds(total));
    setSlider(total > 0 ? current / total : 0);
    return true;
}

// Both ends of the range must be set. With a range of 10 to 25, position 16 gives offset 6 of 15
// and the slider 0.4. Position 27 gives offset 17, so the label shows the 2 seconds past the end
// and the slider stays at 1, provided the tolerance is below 2.
void VideoPlayerControlPanel::applyRange(double seconds, bool consultAutoAdvance) {
    const double length = *m_playbackRangeEnd - *m_playbackRangeStart;
    const double offset = seconds - *m_playbackRangeStart;
    if (offset < -kBoundaryTolerance) {
        // With auto-advance the crossing is reported and the display stays as it was; the argument
        // is false at the start and true at the end. Only periodicUpdate asks for this, so showing
        // a seek target never triggers an advance.
        if (consultAutoAdvance && autoAdvanceOnBoundary) {
            if (onBoundaryCrossed) {
                onBoundaryCrossed(false);
            }
            return;
        }
        if (!m_isOutOfRange) {
            m_isOutOfRange = true;
            startPulse();
        }
        updateTimeDisplaySigned(offset, length);
        setSlider(0);
    } else if (!(offset > length + kBoundaryTolerance)) { // inside, also for a position that is not a number
        leaveOutOfRange();
        updateTimeDisplay(fromSeconds(offset), fromSeconds(length));
        setSlider(length > 0 ? offset / length : 0);
    } else {
        if (consultAutoAdvance && autoAdvanceOnBoundary) {
            if (onBoundaryCrossed) {
                onBoundaryCrossed(true);
            }
            return;
        }
        if (!m_isOutOfRange) {
            m_isOutOfRange = true;
            startPulse();
        }
        updateTimeDisplaySigned(offset - length, length);
        setSlider(1);
    }
}

void VideoPlayerControlPanel::updateRateBadge() {
    if (m_rateBadge) {
        m_rateBadge->showRate(m_playerView ? m_playerView->playerState.playbackRate : 1.0f);
    }
}

void VideoPlayerControlPanel::periodicUpdate(MediaTime time) {
    // The speed may change from outside the menu (a stack clip plays at its own speed).
    updateRateBadge();
    if (m_isUserScrubbing) {
        return; // the slider and label follow the user's drag
    }
    // A presentation position is still drawn while the suppress flag is set; the modes below wait
    // until the flag is cleared.
    if (applyPresentation() || m_suppressBoundaryCheck) {
        return;
    }
    if (m_playbackRangeStart && m_playbackRangeEnd) {
        applyRange(time.seconds(), true);
        return;
    }
    leaveOutOfRange();
    const double total = m_playerView ? m_playerView->timelineTotalSeconds : 0;
    if (total > 0) {
        // A single clip's time is moved to its place on the timeline: 5 seconds into a clip that
        // begins at 40 is 45, half of a total of 90. With a composition loaded the player's time
        // is used as it stands.
        const double offset = m_playerView->isCompositionLoaded() ? 0 : m_playerView->cumulativeTimeOffset;
        const double global = offset + time.seconds();
        updateTimeDisplay(fromSeconds(global), fromSeconds(total));
        setSlider(global / total);
        return;
    }
    const MediaTime length =
        m_playerView ? m_playerView->duration().value_or(MediaTime::zero()) : MediaTime::zero();
    // A length that is unknown, indefinite or zero is replaced by 1, so the division below always
    // has a positive divisor.
    const double denominator = length.isNumeric() && length.seconds() > 0 ? length.seconds() : 1.0;
    updateTimeDisplay(time, length);
    setSlider(time.seconds() / denominator);
}

// Redraws at once, either for a given time or for the player's current one. Crossing a range end
// here changes only the display and does not call onBoundaryCrossed.
void VideoPlayerControlPanel::forceTimeDisplayUpdate(std::optional<MediaTime> at) {
    if (applyPresentation()) {
        return;
    }
    MediaTime time;
    if (at) {
        time = *at;
        // Keeps the next periodic updates from overwriting the given time with the player's own;
        // it lasts until clearBoundarySuppress is called.
        m_suppressBoundaryCheck = true;
    } else {
        if (!m_playerView || !m_playerView->player() || !m_playerView->player()->currentItem()) {
            return;
        }
        time = m_playerView->player()->currentTime();
    }
    if (m_playbackRangeStart && m_playbackRangeEnd) {
        applyRange(time.seconds(), false);
        return;
    }
    leaveOutOfRange();
    const MediaTime length =
        m_playerView ? m_playerView->duration().value_or(MediaTime::zero()) : MediaTime::zero();
    const double denominator = length.isNumeric() && length.seconds() > 0 ? length.seconds() : 1.0;
    updateTimeDisplay(time, length);
    setSlider(time.seconds() / denominator);
}

// Shows where a seek is heading without setting the suppress flag, so the next periodic update may
// replace it. Unlike the other updates, it puts the slider at 0 when the length is unusable.
void VideoPlayerControlPanel::updateDisplayForSeekTarget(MediaTime target) {
    if (applyPresentation()) {
        return;
    }
    if (m_playbackRangeStart && m_playbackRangeEnd) {
        applyRange(target.seconds(), false);
        return;
    }
    leaveOutOfRange();
    const MediaTime length =
        m_playerView ? m_playerView->duration().value_or(MediaTime::zero()) : MediaTime::zero();
    updateTimeDisplay(target, length);
    setSlider(length.isNumeric() && length.seconds() > 0 ? target.seconds() / length.seconds() : 0);
}

void VideoPlayerControlPanel::updateTimeDisplay(MediaTime current, MediaTime duration) {
    // Runs 30 times a second: touch the label only when something changed, or every tick would
    // repaint it and the picture under it.
    setTimeLabelColour(normalTimeColour());
    const QString text = TimeUtilities::formatTimecode(current) + QStringLiteral(" / ") +
                         TimeUtilities::formatTimecode(duration);
    // After an out-of-range display the label still holds rich text, so the format is switched
    // back and the text is set without comparing it.
    if (m_timeLabel->textFormat() != Qt::PlainText) {
        m_timeLabel->setTextFormat(Qt::PlainText);
    } else if (m_timeLabel->text() == text) {
        return;
    }
    m_timeLabel->setText(text);
}

void VideoPlayerControlPanel::setTimeLabelColour(const QColor& colour) {
    if (m_timeLabel->palette().color(QPalette::WindowText) == colour) {
        return;
    }
    QPalette palette = m_timeLabel->palette();
    palette.setColor(QPalette::WindowText, colour);
    m_timeLabel->setPalette(palette);
}

// The sign is dropped from the text: -3.7 and 3.7 both show "00:03", and the slider at 0 or 1
// tells which side was crossed. Whole seconds are cut, not rounded, so 125.9 gives "02:05"; a
// value that is not finite shows as zero.
void VideoPlayerControlPanel::updateTimeDisplaySigned(double offsetSeconds, double clipDuration) {
    const auto whole =
        static_cast<qint64>(std::trunc(std::abs(std::isfinite(offsetSeconds) ? offsetSeconds : 0)));
    m_currentOffsetStr = QStringLiteral("%1:%2")
                             .arg(whole / 60, 2, 10, QLatin1Char('0'))
                             .arg(whole % 60, 2, 10, QLatin1Char('0'));
    m_currentDurationStr = TimeUtilities::formatTimecode(fromSeconds(clipDuration));
    // Uses the phase of the running pulse, so a new time between two ticks does not make the
    // brightness jump.
    const double alpha = m_pulseTimer ? 0.75 + 0.25 * std::sin(m_pulsePhase * std::numbers::pi) : 1.0;
    applyPartialPulse(alpha);
}

// Only the offset fades; the separator and the length keep the normal colour. Both strings come
// from the last updateTimeDisplaySigned call, so a tick can redraw them without knowing the
// position.
void VideoPlayerControlPanel::applyPartialPulse(double alpha) {
    // Our own digits only, so rich text is safe here.
    m_timeLabel->setTextFormat(Qt::RichText);
    m_timeLabel->setText(
        QStringLiteral("<span style=\"color:%1\">%2</span><span style=\"color:%3\"> / %4</span>")
            .arg(colourCss(SystemColors::orange(), alpha), m_currentOffsetStr,
                 colourCss(normalTimeColour(), 1.0), m_currentDurationStr));
}

void VideoPlayerControlPanel::startPulse() {
    m_pulsePhase = 0;
    // Removes a timer left from an earlier start; two at once would double the speed of the pulse.
    stopPulse();
    m_isOutOfRange = true;
    m_pulseTimer = new QTimer(this);
    m_pulseTimer->setInterval(1000 / 30);
    connect(m_pulseTimer, &QTimer::timeout, this, [this] { tickPulse(); });
    m_pulseTimer->start();
    tickPulse();
}

void VideoPlayerControlPanel::tickPulse() {
    // The phase grows by 1/30 a tick and the sine repeats after 2, so one pulse takes 60 ticks,
    // about two seconds. The label's alpha swings between 0.5 and 1, the slider's between 0.75 and
    // 1.
    m_pulsePhase += 1.0 / 30.0;
    const double s = std::sin(m_pulsePhase * std::numbers::pi);
    applyPartialPulse(0.75 + 0.25 * s);
    if (auto* slider = qobject_cast<DynamicSlider*>(m_progressSlider)) {
        slider->boundaryPulseAlpha = 0.875 + 0.125 * s;
        slider->update();
    }
}

void VideoPlayerControlPanel::stopPulse() {
    if (m_pulseTimer) {
        m_pulseTimer->stop();
        // Deleting later keeps this valid even when it is reached from the timer's own timeout.
        // The null pointer also makes updateTimeDisplaySigned draw at full strength.
        m_pulseTimer->deleteLater();
        m_pulseTimer = nullptr;
    }
    if (m_timeLabel) {
        setTimeLabelColour(normalTimeColour());
    }
    if (auto* slider = qobject_cast<DynamicSlider*>(m_progressSlider)) {
        slider->boundaryPulseAlpha.reset();
        slider->update();
    }
}

void VideoPlayerControlPanel::updateProgress(double position) {
    setSlider(position);
}

// Covers only the two rows; the sign label and the speed badge are placed separately and keep
// their own visibility.
void VideoPlayerControlPanel::setVisible(bool visible) {
    m_controlStack->setVisible(visible);
    m_sliderStack->setVisible(visible);
}

// --- actions -------------------------------------------------------------------------------------

void VideoPlayerControlPanel::togglePlayPause() {
    if (m_playerView) {
        m_playerView->togglePlayPause();
    }
}

void VideoPlayerControlPanel::previousFrame() {
    if (m_playerView) {
        m_playerView->previousFrame();
    }
}

void VideoPlayerControlPanel::nextFrame() {
    if (m_playerView) {
        m_playerView->nextFrame();
    }
}

void VideoPlayerControlPanel::toggleMute() {
    if (m_playerView) {
        m_playerView->setMuted(!m_playerView->playerState.isMuted);
    }
}

void VideoPlayerControlPanel::handleVolumeChange(double value) {
    // While this is set, a volume report that comes back during setVolume leaves the slider alone,
    // so the knob does not move under the user's hand.
    m_isAdjustingVolumeFromSlider = true;
    if (m_playerView) {
        m_playerView->setVolume(static_cast<float>(value));
    }
    m_isAdjustingVolumeFromSlider = false;
}

void VideoPlayerControlPanel::updateVolumeControls(float volume, bool isMuted) {
    // Muting shows the slider at 0 but leaves the volume itself unchanged, so the next unmuted
    // update brings the knob back. The mute symbol is updated even while the slider is being
    // moved.
    if (!m_isAdjustingVolumeFromSlider) {
        ControlSliders::setValue(m_volumeSlider, isMuted ? 0 : volume);
    }
    if (auto* button = qobject_cast<HoverButton*>(m_muteButton)) {
        button->setSymbolName(isMuted ? QStringLiteral("player.audio.muted")
                                      : QStringLiteral("player.audio"));
    }
}

// Turns a slider fraction into a seek in the mode that applies. In a range of 10 to 30, a value of
// 0.25 seeks to 15; a presentation timeline of 120 seconds gets 30 for the same value.
void VideoPlayerControlPanel::handleProgressChange(double value) {
    if (m_presentationSeekHandler && m_presentationTimelineDuration) {
        m_presentationSeekHandler(*m_presentationTimelineDuration * value);
        return;
    }
    if (m_playbackRangeStart && m_playbackRangeEnd) {
        if (m_playerView && m_playerView->player()) {
            const MediaTime target =
                fromSeconds(*m_playbackRangeStart + (*m_playbackRangeEnd - *m_playbackRangeStart) * value);
            // An exact seek straight on the player, inside the clip's range.
            m_playerView->player()->seek(target, MediaTime::zero(), MediaTime::zero());
        }
        return;
    }
    // Without an onScrubToGlobalTime handler the move falls through to a seek in the current item.
    if (m_playerView && m_playerView->timelineTotalSeconds > 0 && onScrubToGlobalTime) {
        const double total = m_playerView->timelineTotalSeconds;
        const double global = total * value;
        // During a drag only the label and the preview follow; the seek itself waits for
        // scrubEnded, which reads the slider's final place.
        if (m_isUserScrubbing) {
            updateTimeDisplay(fromSeconds(global), fromSeconds(total));
            if (onScrubPreviewGlobalTime) {
                onScrubPreviewGlobalTime(global);
            }
        } else {
            onScrubToGlobalTime(global);
        }
        return;
    }
    if (m_playerView && m_playerView->player()) {
        const auto length = m_playerView->duration();
        if (length && length->isNumeric() && length->seconds() > 0) {
            m_playerView->seek(fromSeconds(value * length->seconds()));
        }
    }
}

void VideoPlayerControlPanel::scrubBegan() {
    // From here on periodicUpdate leaves the label and slider to the drag; scrubEnded must follow,
    // or the display would stay frozen.
    m_isUserScrubbing = true;
    if (m_playerView) {
        m_playerView->beginExplicitScrubHold();
    }
}

void VideoPlayerControlPanel::scrubEnded() {
    m_isUserScrubbing = false;
    // Only the timeline mode puts off its seek, so only that mode needs one here: a slider at 0.25
    // of 200 seconds asks for 50. The flag is already down at this point, and the scrub hold ends
    // after the seek has been requested.
    if (!m_playbackRangeStart && !m_presentationSeekHandler && m_playerView &&
        m_playerView->timelineTotalSeconds > 0 && onScrubToGlobalTime) {
        onScrubToGlobalTime(m_playerView->timelineTotalSeconds * ControlSliders::value(m_progressSlider));
    }
    if (m_playerView) {
        m_playerView->endExplicitScrubHold();
    }
}

// --- modes ---------------------------------------------------------------------------------------

void VideoPlayerControlPanel::setPlaybackRange(double start, double end) {
    m_playbackRangeStart = start;
    m_playbackRangeEnd = end;
}

void VideoPlayerControlPanel::clearPlaybackRange() {
    m_playbackRangeStart.reset();
    m_playbackRangeEnd.reset();
    leaveOutOfRange();
}

// Stops the pulse even when the flag is already down, which leaveOutOfRange would skip.
void VideoPlayerControlPanel::resetBoundaryState() {
    m_isOutOfRange = false;
    stopPulse();
}

void VideoPlayerControlPanel::clearBoundarySuppress() {
    m_suppressBoundaryCheck = false;
}

void VideoPlayerControlPanel::setPresentationTimeline(
    double totalDuration, std::function<std::optional<std::pair<double, double>>()> displayProvider,
    std::function<void(double)> seekHandler) {
    m_presentationTimelineDuration = totalDuration;
    m_presentationDisplayProvider = std::move(displayProvider);
    m_presentationSeekHandler = seekHandler;
    if (auto* slider = qobject_cast<DynamicSlider*>(m_progressSlider)) {
        const std::weak_ptr<VideoPlayerControlPanel*> alive = m_alive;
        // The total is read at each move, not captured, so half of a 120 second timeline asks for
        // 60, and nothing is sent once the total has been reset. The handler is a copy of its own,
        // separate from the member.
        slider->onValueChanged = [alive, seekHandler](double value) {
            auto self = alive.lock();
            if (self && *self && (*self)->m_presentationTimelineDuration && seekHandler) {
                seekHandler(*(*self)->m_presentationTimelineDuration * value);
            }
        };
    }
}

void VideoPlayerControlPanel::clearPresentationTimeline() {
    m_presentationTimelineDuration.reset();
    m_presentationDisplayProvider = nullptr;
    m_presentationSeekHandler = nullptr;
    if (auto* slider = qobject_cast<DynamicSlider*>(m_progressSlider)) {
        slider->onValueChanged = nullptr;
    }
}

// --- play state ----------------------------------------------------------------------------------

void VideoPlayerControlPanel::handlePlaybackStateChanged() {
    if (m_playerView) {
        updatePlayState(m_playerView->playerState.isPlaying);
    }
}

void VideoPlayerControlPanel::updatePlayState(bool isPlaying) {
    // At the live edge the record symbol takes priority over play and pause, whatever isPlaying
    // says.
    if (m_playerView && m_playerView->isLiveMode() && m_playerView->isPinnedToLiveEdge) {
        m_playPauseButton->setSymbolName(QStringLiteral("player.record"));
        m_playPauseButton->setTint(SystemColors::red());
        return;
    }
    // Removes the red tint a live display may have left behind.
    m_playPauseButton->setTint(std::nullopt);
    m_playPauseButton->setSymbolName(isPlaying ? QStringLiteral("player.pause")
                                               : QStringLiteral("player.play"));
}
