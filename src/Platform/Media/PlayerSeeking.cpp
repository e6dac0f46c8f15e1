// The player's seeks and frame steps: where a seek lands, and what it shows when its picture comes.
#include "Platform/Media/Player.h"

#include "Platform/Media/PlayerSession.h"

#include <QCoreApplication>
#include <QTimer>

#include <utility>

namespace Platform::Media {
namespace {

bool isZero(MediaTime time) {
    return !time.isValid() || (time.isNumeric() && time.value() == 0);
}

// Half a tick of the caller's time scale: a target rounded to 1/600 s still finds its frame.
MediaTime snapFor(MediaTime target) {
    if (!target.isNumeric() || target.timeScale() > 500000000)
        return MediaTime::zero();
    return MediaTime(1, target.timeScale() * 2);
}

} // namespace

void Player::seek(MediaTime time, SeekCompletion completion) {
    seek(time, MediaTime::positiveInfinity(), MediaTime::positiveInfinity(), std::move(completion));
}

void Player::seek(MediaTime time, MediaTime toleranceBefore, MediaTime toleranceAfter,
                  SeekCompletion completion) {
    if (m_timeShift != MediaTime::zero() && time.isNumeric())
        time = subtractTimes(time, m_timeShift);
    issueSeek(time, toleranceBefore, toleranceAfter, snapFor(time), std::move(completion));
}

void Player::issueSeek(MediaTime target, MediaTime before, MediaTime after, MediaTime snap,
                       SeekCompletion completion, bool frameStep) {
    if (!m_item || m_item->status() == PlayerItem::Status::Failed) {
        if (completion)
            QTimer::singleShot(0, this, [completion] { completion(false); });
        return;
    }
    cancelPendingSeek();
    if (!target.isNumeric() || target < MediaTime::zero())
        target = MediaTime::zero();
    const MediaTime duration = m_item->duration();
    if (duration.isNumeric() && target > duration)
        target = duration;
    // A live playlist plays on past what it lists, but seeks only inside that: to its last frame at
    // most, half a frame before the end, which needs no frame that is not listed yet.
    MediaTime seekable = m_item->seekableEnd();
    if (seekable.isNumeric() && !duration.isNumeric()) {
        const float rate = m_item->nominalFrameRate();
        seekable =
            maxTime(MediaTime::zero(),
                    subtractTimes(seekable, MediaTime::fromSeconds(rate > 0 ? 0.5 / rate : 0.0, 90000)));
    }
    if (seekable.isNumeric() && target > seekable)
        target = seekable;
    ++m_generation;
    m_pendingSteps = 0;
    m_waitingToStart = false;
    m_serviceTimer.stop();
    stopClock(target);
    m_pendingSeek = PendingSeek{m_generation, target, before, after, snap, std::move(completion), frameStep};
    if (m_session) {
        m_session->lastLate.reset();
        m_session->video->seek(m_generation, target, SeekTolerance{before, after, true}, snap, frameStep);
    }
    // Without a session yet, startSession() issues this seek once the item is ready.
    Q_EMIT seekStarted(); // last: a receiver may end the player
}

void Player::cancelPendingSeek() {
    if (!m_pendingSeek)
        return;
    SeekCompletion completion = std::move(m_pendingSeek->completion);
    m_pendingSeek.reset();
    ++m_statistics.seeksCancelled;
    // Like the platform, a cancelled completion arrives later, never inside the call that cancelled it.
    if (completion)
        QTimer::singleShot(0, this, [completion] { completion(false); });
}

void Player::stepByCount(int count) {
    if (!m_session || count == 0)
        return;
    if (m_rate > 0) {
        const SessionWatch watch = watchSession();
        setRate(0);
        if (!stillServing(watch))
            return;
    }
    if (count > 0) {
        m_pendingSteps += count;
        serviceVideo();
        return;
    }
    // Backward: an exact seek to just before the frame on screen (or the seek still running).
    MediaTime reference =
        m_pendingSeek ? m_pendingSeek->target : (m_currentFrame ? m_currentFrame->time : m_time);
    const float frameRate = m_session->timeline->nominalFrameRate();
    const MediaTime frame =
        frameRate > 0 ? MediaTime::fromSeconds(1.0 / frameRate, 1000000000) : MediaTime(1, 30);
    for (int i = -1; i > count; --i)
        reference = subtractTimes(reference, frame);
    MediaTime target = subtractTimes(reference, MediaTime(1, 1000000000));
    if (target < MediaTime::zero())
        target = MediaTime::zero();
    issueSeek(target, MediaTime::zero(), MediaTime::zero(), MediaTime::zero(), {}, true);
}

bool Player::finishSeek(const VideoFramePtr& frame) {
    const SessionWatch watch = watchSession();
    PendingSeek seek = std::move(*m_pendingSeek);
    m_pendingSeek.reset();
    show(frame);
    if (!stillServing(watch)) {
        // A receiver of frameChanged ended the player or its item: the seek was cancelled, and says
        // so later, as every cancelled seek does.
        if (seek.completion)
            QTimer::singleShot(0, QCoreApplication::instance(),
                               [completion = std::move(seek.completion)] { completion(false); });
        return false;
    }
    if (seek.frameStep) {
        m_time = frame->time;
    } else if (isZero(seek.toleranceBefore) && isZero(seek.toleranceAfter)) {
        m_time = seek.target;
    } else if (frame->time <= seek.target && frame->duration.isNumeric() &&
               addTimes(frame->time, frame->duration) > seek.target) {
        m_time = seek.target; // the picture shown at the target: the seek landed exactly
    } else {
        MediaTime time = frame->time;
        if (seek.toleranceBefore.isNumeric() && time < subtractTimes(seek.target, seek.toleranceBefore))
            time = subtractTimes(seek.target, seek.toleranceBefore);
        if (seek.toleranceAfter.isNumeric() && time > addTimes(seek.target, seek.toleranceAfter))
            time = addTimes(seek.target, seek.toleranceAfter);
        m_time = time;
    }
    m_clock->stop(m_time);
    ++m_statistics.seeksFinished;
    if (seek.completion)
        seek.completion(true);
    return stillServing(watch);
}

} // namespace Platform::Media
