// Play and pause, volume, frame steps, seeks, scrubbing, and the hand-over across source seams.
#include "Player/ui/VideoPlayerView.h"

#include "Annotations/ui/AnnotationOverlayView.h"
#include "Controls/ui/StopFrameImageOverlay.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/PlayerItem.h"
#include "Player/LiveScrubSubstrate.h"
#include "Player/TransportArithmetic.h"
#include "Shared/SourceGroup.h"

#include <algorithm>
#include <cmath>

using Platform::MediaTime;
using Platform::Media::PlayerItem;
namespace Arithmetic = TransportArithmetic;

namespace {
MediaTime maxTime(MediaTime a, MediaTime b) {
    return a < b ? b : a;
}
} // namespace

// Goes by the player's actual rate, not by playerState.isPlaying. Without a player it is false, so
// a true result also proves that m_player can be used.
bool VideoPlayerView::isPaused() const {
    return m_player && m_player->rate() == 0;
}

// Applies the one tolerance on both sides of the target. Without a player it returns false and
// drops the callback uncalled, so a caller that waits for done has to check the result.
bool VideoPlayerView::issueSeek(MediaTime target, MediaTime tolerance, std::function<void(bool)> done) {
    if (!m_player) {
        return false;
    }
    m_player->seek(target, tolerance, tolerance, std::move(done));
    return true;
}

// The state is written before the observers run, so an observer that reads currentTime sees the
// new time. Observers may act on the view in turn; seekBackwardGated checks for that after this
// call.
void VideoPlayerView::notifyAndMoveOverlays(MediaTime time) {
    playerState.currentTime = time;
    notifyTimeObservers(time);
    applyOverlayTimeRule(time);
}

void VideoPlayerView::syncStateAfterStep(MediaTime estimatedTime) {
    // The estimate stands until the next tick reports the real time.
    notifyAndMoveOverlays(estimatedTime);
}

// --- play and pause ------------------------------------------------------------------------------

void VideoPlayerView::setPlaying(bool playing) {
    if ((isLiveMode() && isPinnedToLiveEdge) || !m_player || playerState.isPlaying == playing) {
        return;
    }
    // Only this path clears the backward gate when playback starts. togglePlayPause passes false
    // and leaves the gate as it is.
    changePlayState(playing, true);
}

void VideoPlayerView::togglePlayPause() {
    if ((isLiveMode() && isPinnedToLiveEdge) || !m_player) {
        return;
    }
    changePlayState(!playerState.isPlaying, false);
}

void VideoPlayerView::changePlayState(bool playing, bool clearsBackwardGate) {
    // isHidden() rather than isVisible(): a still that was not explicitly hidden counts as shown
    // even while its window is not yet on screen. An overlay without an image does not count.
    const bool stopFrameShown = !m_stopFrameOverlay->isHidden() && !m_stopFrameOverlay->image().isNull();
    if (playing) {
        if (clearsBackwardGate) {
            m_backwardGate.clearForPlayback();
        }
        if (stopFrameShown) {
            // The player itself, not playerState.isMuted: a still frame plays silent.
            m_player->setMuted(true);
            m_stopFrameAutoMuted = true;
        }
        // An engaged substrate lies over the review player and would cover the moving picture. The
        // hand-back comes before the rate is set, because it may first seek the player to the
        // displayed time.
        if (scrubSubstrate() && scrubSubstrate()->isEngaged()) {
            handBackToPlaylist(playerState.currentTime);
        }
        m_player->setRate(playerState.playbackRate);
    } else {
        m_player->pause();
        if (m_stopFrameAutoMuted) {
            // The flag is cleared first because applyPlayerMute reads it; in the other order the
            // player would stay muted after the pause.
            m_stopFrameAutoMuted = false;
            applyPlayerMute(); // the user's own mute stays
        }
    }
    playerState.isPlaying = playing;
    postPlaybackStateChanged();
    // Playback behind a still leaves the picture on screen unchanged, so ephemeral annotations are
    // kept in that case.
    if (playing && !stopFrameShown) {
        m_annotationOverlay->clearEphemeralAnnotations();
    }
}

// Unlike setPlaying, this has no early return when playback is already marked as running or the
// view is pinned to the live edge. It also leaves the still's mute and the annotations alone.
void VideoPlayerView::resumePlayback() {
    if (!m_player) {
        return;
    }
    playerState.isPlaying = true;
    if (scrubSubstrate() && scrubSubstrate()->isEngaged()) {
        handBackToPlaylist(playerState.currentTime);
    }
    m_player->setRate(playerState.playbackRate);
    postPlaybackStateChanged();
}

// --- mute and volume -----------------------------------------------------------------------------

void VideoPlayerView::setMuted(bool muted) {
    if (!m_player || playerState.isMuted == muted) {
        return;
    }
    playerState.isMuted = muted;
    applyPlayerMute();
    if (muted) {
        // The level is taken from the player, and a zero is not saved, so it cannot replace the
        // level that unmuting restores.
        if (m_player->volume() > 0) {
            playerState.savedVolume = m_player->volume();
        }
        // Listeners are told 0 although the player keeps its volume; the silence comes from the
        // mute flag alone.
        if (onVolumeChanged) {
            onVolumeChanged(0);
        }
    } else {
        m_player->setVolume(playerState.savedVolume);
        if (onVolumeChanged) {
            onVolumeChanged(playerState.savedVolume);
        }
    }
    if (onMutedChanged) {
        onMutedChanged(muted);
    }
}

// The player is silent while at least one of three reasons holds: the user's mute, the still's
// mute, or the mute set when playback began behind a still. Lifting one reason therefore cannot
// undo another.
void VideoPlayerView::applyPlayerMute() {
    if (m_player) {
        m_player->setMuted(playerState.isMuted || m_stopFrameMuted || m_stopFrameAutoMuted);
    }
}

void VideoPlayerView::setStopFrameMuted(bool muted) {
    m_stopFrameMuted = muted;
    applyPlayerMute();
}

bool VideoPlayerView::eventFilter(QObject* watched, QEvent* event) {
    // Sent when the still itself is hidden (not with the view), shown on screen yet or not.
    if (watched == m_stopFrameOverlay && event->type() == QEvent::HideToParent && m_stopFrameMuted) {
        setStopFrameMuted(false);
    }
    return QWidget::eventFilter(watched, event);
}

void VideoPlayerView::setVolume(float volume) {
    if (!m_player) {
        return;
    }
    // The negated comparison also sends NaN to 0, which a plain volume <= 0 would let through. For
    // example, -0.2 becomes 0 and 1.7 becomes 1.
    const float clamped = !(volume > 0) ? 0.0f : std::min(volume, 1.0f);
    // Zero is handled as a mute, so playerState.volume keeps its last nonzero level instead of
    // being overwritten with 0.
    if (clamped == 0) {
        setMuted(true);
        return;
    }
    // Unmuting has to come first: it sets and reports savedVolume, which the lines below then
    // replace. Listeners of a muted view thus get two volume reports, the requested one last.
    if (playerState.isMuted) {
        setMuted(false);
    }
    m_player->setVolume(clamped);
    playerState.volume = clamped;
    if (onVolumeChanged) {
        onVolumeChanged(clamped);
    }
}

// --- frame steps ---------------------------------------------------------------------------------

void VideoPlayerView::nextFrame() {
    if ((isLiveMode() && isPinnedToLiveEdge) || !m_player) {
        return;
    }
    const double frame = Arithmetic::frameSeconds(playerState.frameRate);
    // Outside live mode the scoped handler is asked first, and true means that it has handled the
    // step itself.
    if (!isLiveMode() && scopedSeek && scopedSeek(frame)) {
        return;
    }
    PlayerItem* item = currentItem();
    if (isPaused() && item) {
        const MediaTime target = playerState.currentTime + Arithmetic::fromSeconds(frame);
        // While the substrate shows the picture it is the one that steps.
        if (isLiveMode() && (!item->canStepForward() || substrateShowsPicture())) {
            // scrubSeek asks the magnet too, but returns nothing. Asking here as well lets the
            // method stop before the overlays are moved to a target that the magnet has already
            // taken over.
            if (consumeLiveMagnet(target)) {
                return;
            }
            scrubSeek(target, MediaTime::zero());
            notifyAndMoveOverlays(target);
            return;
        }
        if (handsOffAcrossSeam(target.seconds())) {
            return;
        }
        // The item steps by a frame count rather than by a time, so the displayed time is only an
        // estimate until the next tick.
        item->stepByCount(1);
        syncStateAfterStep(target);
        return;
    }
    seekToTime(playerState.currentTime + Arithmetic::rationalFrame(playerState.frameRate), true,
               std::nullopt);
}

// There is no early return at the live edge as in nextFrame: both seek paths below call
// unpinForDVR, which can take over a step back from there.
void VideoPlayerView::previousFrame() {
    if (!m_player) {
        return;
    }
    const double frame = Arithmetic::frameSeconds(playerState.frameRate);
    if (!isLiveMode() && scopedSeek && scopedSeek(-frame)) {
        return;
    }
    if (isPaused()) {
        seekBackwardGated(playerState.currentTime - Arithmetic::fromSeconds(frame), MediaTime::zero());
        return;
    }
    seekToTime(playerState.currentTime - Arithmetic::rationalFrame(playerState.frameRate), true,
               std::nullopt);
}

// --- seeks ---------------------------------------------------------------------------------------

void VideoPlayerView::seek(Direction direction, double seconds) {
    if (!m_player) {
        return;
    }
    const MediaTime step = Arithmetic::fromSeconds(seconds);
    const MediaTime target =
        direction == Direction::forward ? playerState.currentTime + step : playerState.currentTime - step;
    seekToTime(target, false, direction);
}

void VideoPlayerView::seek(MediaTime time) {
    seekToTime(time, false, std::nullopt);
}

// The value is a fraction of the whole length: 0.25 on an 80 s recording seeks to 20 s. With an
// unknown or zero length there is nothing to scale, and the call does nothing.
void VideoPlayerView::seekToSliderValue(double value) {
    if (!m_player) {
        return;
    }
    const std::optional<MediaTime> length = duration();
    if (!length || !length->isNumeric() || !(length->seconds() > 0)) {
        return;
    }
    seekToTime(Arithmetic::fromSeconds(value * length->seconds()), false, std::nullopt);
}

void VideoPlayerView::seekToTime(MediaTime time, bool precise, std::optional<Direction> direction) {
    if (consumeLiveMagnet(time) || unpinForDVR(time)) {
        return;
    }
    PlayerItem* item = currentItem();
    if (!item) {
        return;
    }
    // The seam is asked with the raw time. After the clamping below, a target before the start or
    // past the end of the file could no longer be told from one inside it.
    if (handsOffAcrossSeam(time.seconds())) {
        return;
    }
    MediaTime target = time;
    if (isLiveMode() && !isPinnedToLiveEdge) {
        const auto gated = gateLiveDVRTarget(target);
        // No value means that the gate has stored the target in the pending swap or opened a fresh
        // snapshot for it. Seeking the current player as well would work against that swap.
        if (!gated) {
            return;
        }
        target = *gated;
    }
    // The end is the smaller of the cached and the item's length. Before any length is known the
    // seek is only kept from going below zero.
    const MediaTime itemDuration = item->duration();
    MediaTime end = itemDuration;
    if (playerState.duration.isNumeric() && playerState.duration > MediaTime::zero()) {
        // With a cached length of 10 s and an item length of 9.8 s, a seek to 12 s ends at 9.8 s.
        end = itemDuration.isNumeric() ? std::min(playerState.duration, itemDuration) : playerState.duration;
    }
    target = maxTime(target, MediaTime::zero());
    if (end.isNumeric() && end > MediaTime::zero() && target > end) {
        target = end;
    }

    const MediaTime tenth = Arithmetic::tolerantSeekTolerance();
    MediaTime before = MediaTime::zero();
    MediaTime after = MediaTime::zero();
    if (!precise) {
        // The tolerance is open only on the side of travel, so a forward seek may not land short
        // of its target, nor a backward one beyond it. Without a direction both sides are open.
        before = direction == Direction::forward ? MediaTime::zero() : tenth;
        after = direction == Direction::backward ? MediaTime::zero() : tenth;
    }
    // When the substrate yields, it has already arranged the review player's seek, or found it
    // close enough to need none. A second seek here would compete with that one.
    if (!substrateYieldsTo(target)) {
        m_player->seek(target, before, after);
    }
    notifyAndMoveOverlays(target);
}

// The route for backward steps while paused. The display moves first, then the substrate may
// supply the picture, and only if it declines does the target go to the backward gate.
void VideoPlayerView::seekBackwardGated(MediaTime time, MediaTime tolerance) {
    if (consumeLiveMagnet(time) || unpinForDVR(time)) {
        return;
    }
    PlayerItem* item = currentItem();
    if (!item || handsOffAcrossSeam(time.seconds())) {
        return;
    }
    MediaTime target = maxTime(time, MediaTime::zero());
    const MediaTime itemDuration = item->duration();
    if (itemDuration.isNumeric() && itemDuration > MediaTime::zero() && target > itemDuration) {
        target = itemDuration;
    }
    // Taken before the observers run. If one of them cancels the gate, the number no longer
    // matches, and submitting the target anyway would bring back a seek that was just cancelled.
    const std::uint64_t generation = m_backwardGate.generation();
    notifyAndMoveOverlays(target); // the display moves at once
    if (m_backwardGate.generation() != generation) {
        return; // a time observer cancelled the gate
    }
    if (scrubSubstrateServe(target)) {
        return;
    }
    m_backwardGate.submit(target, tolerance, generation);
}

void VideoPlayerView::cancelGatedBackwardSeek() {
    m_backwardGate.cancel();
}

// --- scrubbing -----------------------------------------------------------------------------------

void VideoPlayerView::scrub(Direction direction, double velocity) {
    if (!m_player) {
        return;
    }
    const double frame = Arithmetic::frameSeconds(playerState.frameRate);
    const int steps = Arithmetic::stepCount(velocity);
    const double sign = direction == Direction::forward ? 1.0 : -1.0;
    // The sign carries the direction: three steps back at 0.04 s per frame ask the handler for
    // -0.12 s.
    if (!isLiveMode() && isPaused() && scopedSeek && scopedSeek(sign * steps * frame)) {
        return;
    }
    PlayerItem* item = currentItem();
    if (!isPaused() || !item) {
        const MediaTime delta = Arithmetic::fromSeconds(Arithmetic::playingVelocity(velocity) * frame);
        const MediaTime target = direction == Direction::forward ? playerState.currentTime + delta
                                                                 : playerState.currentTime - delta;
        // While playing, the seek is exact, so the direction passed here does not affect the
        // tolerance.
        seekToTime(target, true, direction);
        return;
    }
    // Two frames of slack for live scrubbing: 0.08 s at 25 frames per second. The floor of 1 keeps
    // the divisor from zero and the slack at 2 s or less.
    const MediaTime liveTolerance =
        Arithmetic::fromSeconds(2.0 / std::max(Arithmetic::usableFrameRate(playerState.frameRate), 1.0f));
    if (direction == Direction::backward) {
        const MediaTime target = playerState.currentTime - Arithmetic::fromSeconds(steps * frame);
        seekBackwardGated(target, isLiveMode() ? liveTolerance : MediaTime::zero());
        // Each step restarts the settle timer. Once the steps stop, commitScrubSettle makes one
        // exact seek, which makes up for the loose tolerance used on the way.
        armScrubSettle();
        return;
    }
    MediaTime target = playerState.currentTime + Arithmetic::fromSeconds(steps * frame);
    if (isLiveMode()) {
        if (consumeLiveMagnet(target)) {
            return;
        }
        scrubSeek(target, isLiveMode() ? liveTolerance : MediaTime::zero());
        armScrubSettle();
        notifyAndMoveOverlays(target);
        return;
    }
    // A composition runs on global time across its sources, so it is sought within its own length
    // and no seam hand-off is tried.
    if (m_isCompositionLoaded) {
        const MediaTime itemDuration = item->duration();
        target = maxTime(target, MediaTime::zero());
        if (itemDuration.isNumeric() && itemDuration > MediaTime::zero() && target > itemDuration) {
            target = itemDuration;
        }
        scrubSeek(target, MediaTime::zero());
        notifyAndMoveOverlays(target);
        return;
    }
    if (handsOffAcrossSeam(target.seconds())) {
        return;
    }
    // An invalid end means that no length is known, and the estimate is then left unclamped. The
    // cached length wins here, whereas seekToTime takes the smaller of the two.
    MediaTime end = MediaTime::invalid();
    if (playerState.duration.isNumeric() && playerState.duration > MediaTime::zero()) {
        end = playerState.duration;
    } else if (item->duration().isNumeric()) {
        end = item->duration();
    }
    if (end.isNumeric() && target > end) {
        target = end;
    }
    item->stepByCount(steps);
    syncStateAfterStep(target);
}

// Moves the picture only; callers that want the displayed time to follow call
// notifyAndMoveOverlays themselves. The DVR gate runs before the substrate, so the substrate too
// is given the capped target.
void VideoPlayerView::scrubSeek(MediaTime time, MediaTime tolerance) {
    if (consumeLiveMagnet(time) || unpinForDVR(time)) {
        return;
    }
    MediaTime target = time;
    if (isLiveMode() && !isPinnedToLiveEdge) {
        const auto gated = gateLiveDVRTarget(target);
        if (!gated) {
            return;
        }
        target = *gated;
    }
    if (scrubSubstrateServe(target)) {
        return;
    }
    m_scrubQueue.enqueue(target, tolerance);
}

void VideoPlayerView::seekScoped(MediaTime time) {
    scrubSeek(time, MediaTime::zero());
    notifyAndMoveOverlays(time);
}

void VideoPlayerView::finishScrubSettled(MediaTime reached) {
    // Only a composition's time is a global time; a single file's local time would name the wrong
    // segment.
    if (!m_isCompositionLoaded) {
        return;
    }
    std::optional<QString> key;
    if (sourceGroupProvider) {
        if (const std::optional<SourceGroup> group = sourceGroupProvider()) {
            if (const auto local = group->localTime(reached.seconds())) {
                key = local->key;
            }
        }
    }
    // Both keys must be known, so the first settled scrub only records its segment. isPaused()
    // also guarantees the player that is used below.
    if (key && m_lastScrubSegmentKey && *key != *m_lastScrubSegmentKey && isPaused()) {
        // Nudges the paused player so that the new segment's picture is shown.
        m_player->setRate(1.0f);
        m_player->setRate(0.0f);
    }
    // Stored even when empty: after a position that resolves to no segment, the next settled scrub
    // does not nudge the player.
    m_lastScrubSegmentKey = key;
}

// --- multi-source timeline -----------------------------------------------------------------------

std::optional<SourceSeams::ResolvedSource> VideoPlayerView::resolveSource(MediaTime globalTime) const {
    if (!m_isCompositionLoaded || !sourceGroupProvider) {
        return std::nullopt;
    }
    const std::optional<SourceGroup> group = sourceGroupProvider();
    if (!group) {
        return std::nullopt;
    }
    return SourceSeams::resolveSource(globalTime.seconds(), *group, sourceURLResolver);
}

// True means that the continuous-seek handler has accepted the global position, and the caller
// must stop. Without a handler, without a global position, or when the handler declines, the
// caller carries on in the current file.
bool VideoPlayerView::handsOffAcrossSeam(double localSeconds) {
    if (!onContinuousSeek) {
        return false;
    }
    // An unknown length is passed on as 0 seconds.
    const double fileSeconds = playerState.duration.isNumeric() ? playerState.duration.seconds() : 0;
    const auto global = SourceSeams::handOffGlobalSeconds(localSeconds, fileSeconds, cumulativeTimeOffset,
                                                          timelineTotalSeconds);
    return global && onContinuousSeek(*global);
}
