/*
 * Turns what the preview player reports into lag figures and decides when to send the picture back
 * towards live. readFrom builds a reading from the player and passes it to noteReading, which
 * dates the last movement of picture and span end and feeds the window behind shownDriftSeconds;
 * noteLag fills a separate window that driftSeconds uses. planSnap only chooses a target, and the
 * static startSnap carries it out without touching any watch. Shared state sits behind m_lock,
 * which is not recursive: methods ending in Locked expect it held, and a public method that takes
 * it must not be called while holding it.
 */
#include "Recording/Stream/PictureDriftWatch.h"

#include "Platform/Media/Player.h"
#include "Platform/Media/PlayerItem.h"
#include "Platform/Media/SampleBuffer.h"
#include "Platform/SerialQueue.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <utility>

std::optional<double> PictureDriftWatch::lagOf(const Reading& reading, std::optional<double> now) {
    if (!reading.readyToPlay || !reading.seekableEnd || !std::isfinite(*reading.seekableEnd))
        return std::nullopt;
    // The stream is taken to run on since its end last moved: an end of 100 seen at host time 50,
    // read at 53 with the picture at 95, gives a lag of 8, not 5. A `now` before endSeenAt adds
    // nothing.
    const double runOn = now && reading.endSeenAt ? std::max(0.0, *now - *reading.endSeenAt) : 0.0;
    const double lag = *reading.seekableEnd + runOn - reading.currentTime;
    // Needed before the clamp below: std::max(0.0, NaN) gives 0.0, so an unusable picture time
    // would pass for a live picture.
    if (!std::isfinite(lag))
        return std::nullopt;
    return std::max(0.0, lag);
}

// Stores the reading as it is, endSeenAt included, and takes no sample. The next noteReading
// compares its picture and span end with this one.
void PictureDriftWatch::setReading(const Reading& reading) {
    std::lock_guard lock(m_lock);
    m_reading = reading;
}

void PictureDriftWatch::readFrom(const Platform::Media::Player& player) {
    const double now = Platform::Media::HostClock::nowSeconds();
    Reading reading;
    const auto& item = player.currentItem();
    // An item that is not ready still leads to a noted, empty reading. That wipes the old span, so
    // the first ready reading afterwards dates picture and end afresh and measures no step across
    // the gap.
    if (item && item->status() == Platform::Media::PlayerItem::Status::ReadyToPlay) {
        reading.readyToPlay = true;
        if (const Platform::MediaTime end = item->seekableEnd(); end.isNumeric())
            reading.seekableEnd = end.seconds();
        if (const Platform::MediaTime start = item->seekableStart(); start.isNumeric())
            reading.seekableStart = start.seconds();
        // The picture on screen: this player's clock runs on over pictures that do not come (a
        // stall), the picture stays where the stream stopped arriving.
        const auto frame = player.currentFrame();
        reading.currentTime =
            frame && frame->time.isNumeric() ? frame->time.seconds() : player.currentTime().seconds();
    }
    noteReading(reading, now);
}

void PictureDriftWatch::noteReading(Reading reading, double now) {
    std::lock_guard lock(m_lock);
    // The first ready reading, and the first after one that was not ready, count as movement.
    // Otherwise a still picture would seem to have stood since before the interruption.
    if (reading.readyToPlay &&
        (!m_pictureMovedAt || !m_reading.readyToPlay || reading.currentTime != m_reading.currentTime))
        m_pictureMovedAt = now;
    const bool endMoved = reading.seekableEnd != m_reading.seekableEnd;
    // Only growth between two known ends is a step. An end that jumps backwards gets a new
    // endSeenAt below, but changes neither the step nor m_endMovedAt.
    if (endMoved && reading.seekableEnd && m_reading.seekableEnd &&
        *reading.seekableEnd > *m_reading.seekableEnd) {
        // From 100 to 104 the step is 4; from 100 to 110 it is held to 6. Twice the step thus
        // never exceeds the 12 s for which samples are kept.
        m_endStep = std::min(*reading.seekableEnd - *m_reading.seekableEnd, kShownWindowSeconds / 2);
        m_endStepSeen = true;
        m_endMovedAt = now;
    }
    // An end that has not moved keeps its old date, so that the run-on in lagOf goes on growing
    // during an outage. Whatever endSeenAt the caller filled in is overwritten.
    reading.endSeenAt = !reading.seekableEnd               ? std::nullopt
                        : endMoved || !m_reading.endSeenAt ? std::optional(now)
                                                           : m_reading.endSeenAt;
    m_reading = reading;
    const auto lag = lagOf(reading, now);
    // Readings less than 0.25 s after the last sample stop here. Their dates are already stored
    // above, but their lag enters neither the window nor m_lowestSeen.
    if (!lag || (!m_shownSamples.empty() && now - m_shownSamples.back().at < 0.25))
        return;
    m_shownSamples.push_back({now, *lag});
    while (!m_shownSamples.empty() && now - m_shownSamples.front().at > kShownWindowSeconds)
        m_shownSamples.pop_front(); // the window itself is shorter, by the end's steps
    m_lowestSeen = std::min(m_lowestSeen.value_or(*lag), *lag);
}

std::optional<double> PictureDriftWatch::rawLagSeconds() const {
    return lagOf(reading(), Platform::Media::HostClock::nowSeconds());
}

// The caller holds m_lock. Until a baseline is set the lowest lag seen stands in for it, so the
// shown drift and planSnap can work from the first sample.
std::optional<double> PictureDriftWatch::referenceLagLocked() const {
    return m_baseline ? m_baseline : m_lowestSeen;
}

double PictureDriftWatch::shownDriftSeconds(double now) const {
    std::lock_guard lock(m_lock);
    const auto reference = referenceLagLocked();
    std::optional<double> lowest = lagOf(m_reading, now);
    if (!reference || !lowest)
        return 0.0;
    // A step of 4 s looks back 8 s, a step of 0.3 s still a full second. With a reference of 6,
    // samples of 7 and 9 in that window and a lag of 12 now, the drift shown is 1.
    const double window = std::max(1.0, 2 * m_endStep);
    for (const Sample& sample : m_shownSamples) {
        if (now - sample.at <= window)
            lowest = std::min(*lowest, sample.lag);
    }
    return std::max(0.0, *lowest - *reference);
}

// Unlike readFrom, this does not fall back on the player's clock, which can run on without a
// picture.
std::optional<double> PictureDriftWatch::shownTime(const Platform::Media::Player& player) {
    const auto frame = player.currentFrame();
    if (!frame || !frame->time.isNumeric())
        return std::nullopt;
    return frame->time.seconds();
}

bool PictureDriftWatch::reachedTarget(const Platform::Media::Player& player, double target,
                                      std::optional<double> leftFrom) {
    // A seek that found no picture finishes too, with the old picture still on screen; so may one
    // into a list that stands still, whose target is where that picture already was.
    const auto frame = player.currentFrame();
    const auto shown = shownTime(player);
    if (!frame || !shown || (leftFrom && *shown == *leftFrom))
        return false;
    const double slack = frame->duration.isNumeric() ? frame->duration.seconds() : 0.1;
    // With a target of 100 and a frame of 0.04 s, pictures from 98.96 on count as landed. There is
    // no upper bound.
    return *shown >= target - (kSnapToleranceSeconds + slack);
}

void PictureDriftWatch::startSnap(QPointer<Platform::Media::Player> player, const Snap& snap,
                                  std::function<void(bool landed)> landed) {
    Platform::runOnMain([player, snap, landed = std::move(landed)] {
        // The task runs later, so the player may have been destroyed since the call; QPointer is
        // then null.
        if (!player) {
            if (landed)
                landed(false);
            return;
        }
        // Told once: by the seek's end, or by the time that ran out before it (main thread).
        auto told = std::make_shared<bool>(false);
        const auto tell = [told, landed](bool reached) {
            if (std::exchange(*told, true))
                return;
            if (landed)
                landed(reached);
        };
        // Read before the seek, so that the completion resumes a player that was running and
        // leaves a paused one paused.
        const float rate = player->rate();
        const auto tolerance = Platform::MediaTime::fromSeconds(kSnapToleranceSeconds, 600);
        // A seek that finished before its picture was on screen (a busy machine draws it a moment
        // later) lands with the first picture there: told then, or not landed at the time limit.
        auto waiting = std::make_shared<QMetaObject::Connection>();
        const auto stopWaiting = [waiting] { QObject::disconnect(*waiting); };
        player->seek(
            Platform::MediaTime::fromSeconds(snap.target, 600), tolerance, tolerance,
            [player, rate, tell, waiting, target = snap.target, from = shownTime(*player)](bool finished) {
                // Comes before the check of `finished`, so a preview that was running also plays
                // on after a seek that did not finish.
                if (player && rate > 0)
                    player->play();
                if (!finished || !player) {
                    tell(false);
                    return;
                }
                if (reachedTarget(*player, target, from)) {
                    tell(true);
                    return;
                }
                *waiting = QObject::connect(player.data(), &Platform::Media::Player::frameChanged,
                                            player.data(), [player, tell, waiting, target, from] {
                                                if (player && reachedTarget(*player, target, from)) {
                                                    // Later pictures raise frameChanged too, so the
                                                    // connection goes with the first one that fits.
                                                    QObject::disconnect(*waiting);
                                                    tell(true);
                                                }
                                            });
            });
        // Ends the wait for a picture, not the seek, which may still move the preview later. If
        // the landing was already told, tell ignores this call.
        QTimer::singleShot(std::chrono::milliseconds(std::llround(kSnapLandingSeconds * 1000)), player.data(),
                           [tell, stopWaiting] {
                               stopWaiting();
                               tell(false);
                           });
    });
}

bool PictureDriftWatch::pictureStandsStill(double now) const {
    std::lock_guard lock(m_lock);
    return m_pictureMovedAt && now - *m_pictureMovedAt > kStillPictureSeconds;
}

// Two dates are at work: endSeenAt, from this preview, decides whether the stream stands still,
// while m_endMovedAt, perhaps handed over from an earlier preview, gives the length. With a step
// of 4 the limit is 6 s: an end seen at 100 and last moved at 80 gives nothing at 105, and 27 at
// 107.
std::optional<double> PictureDriftWatch::streamStandsStillFor(double now) const {
    std::lock_guard lock(m_lock);
    if (!m_reading.readyToPlay || !m_reading.endSeenAt || !m_pictureMovedAt ||
        now - *m_pictureMovedAt <= kStillPictureSeconds)
        return std::nullopt;
    const double still = now - m_endMovedAt.value_or(*m_reading.endSeenAt);
    if (now - *m_reading.endSeenAt <= std::max(kStillPictureSeconds, 1.5 * m_endStep))
        return std::nullopt;
    return still;
}

std::optional<double> PictureDriftWatch::streamMovedAt() const {
    std::lock_guard lock(m_lock);
    return m_endMovedAt ? m_endMovedAt : m_reading.endSeenAt;
}

void PictureDriftWatch::noteStreamMovedAt(double hostSeconds) {
    std::lock_guard lock(m_lock);
    // The first finite value handed in stays until noteReading sees the end grow and overwrites
    // it; after that, calls here change nothing.
    if (!m_endMovedAt && std::isfinite(hostSeconds))
        m_endMovedAt = hostSeconds;
}

// Reports only a step that noteReading measured. Neither the initial guess nor a value from
// noteEndStep is passed off as one.
std::optional<double> PictureDriftWatch::endStep() const {
    std::lock_guard lock(m_lock);
    return m_endStepSeen ? std::optional(m_endStep) : std::nullopt;
}

// Replaces the guess, under the same cap as a measured step, but leaves m_endStepSeen false so
// that the first real step still wins.
void PictureDriftWatch::noteEndStep(double seconds) {
    std::lock_guard lock(m_lock);
    if (!m_endStepSeen && std::isfinite(seconds) && seconds > 0)
        m_endStep = std::min(seconds, kShownWindowSeconds / 2);
}

PictureDriftWatch::Reading PictureDriftWatch::reading() const {
    std::lock_guard lock(m_lock);
    return m_reading;
}

void PictureDriftWatch::noteLag(double lag, double now) {
    std::lock_guard lock(m_lock);
    m_samples.push_back({now, lag});
    // Samples are dropped only here, by the `now` of the newest note. While nothing is noted, the
    // lowest recent lag stays as it was.
    while (!m_samples.empty() && now - m_samples.front().at > kWindowSeconds)
        m_samples.pop_front();
}

std::optional<double> PictureDriftWatch::lowestRecentLagLocked() const {
    if (m_samples.empty())
        return std::nullopt;
    return std::min_element(m_samples.begin(), m_samples.end(),
                            [](const Sample& a, const Sample& b) { return a.lag < b.lag; })
        ->lag;
}

std::optional<double> PictureDriftWatch::lowestRecentLag() const {
    std::lock_guard lock(m_lock);
    return lowestRecentLagLocked();
}

// Lags of 9, 11 and 8 over a baseline of 6 give 2. Unlike shownDriftSeconds, this does not fall
// back on the lowest lag seen.
double PictureDriftWatch::driftSeconds() const {
    std::lock_guard lock(m_lock);
    const auto lowest = lowestRecentLagLocked();
    if (!m_baseline || !lowest)
        return 0.0;
    return std::max(0.0, *lowest - *m_baseline);
}

std::optional<double> PictureDriftWatch::lowestLagSeen() const {
    std::lock_guard lock(m_lock);
    return m_lowestSeen;
}

void PictureDriftWatch::noteLowestLag(double lag) {
    std::lock_guard lock(m_lock);
    if (std::isfinite(lag))
        m_lowestSeen = std::min(m_lowestSeen.value_or(lag), std::max(0.0, lag));
}

std::optional<double> PictureDriftWatch::baselineLagSeconds() const {
    std::lock_guard lock(m_lock);
    return m_baseline;
}

void PictureDriftWatch::setBaselineLagSeconds(double seconds) {
    std::lock_guard lock(m_lock);
    if (!m_baseline && std::isfinite(seconds))
        m_baseline = std::max(0.0, seconds);
}

double PictureDriftWatch::lastSnapAt() const {
    std::lock_guard lock(m_lock);
    return m_lastSnapAt;
}

std::optional<PictureDriftWatch::Snap> PictureDriftWatch::planSnap(bool segmentMode, double now) {
    if (!segmentMode)
        return std::nullopt;
    std::lock_guard lock(m_lock);
    // Judged by the lag of this moment, not by the lowest of a window, so planSnap itself does not
    // wait out a short peak.
    const auto lag = lagOf(m_reading, now);
    const auto reference = referenceLagLocked();
    if (!lag || !reference)
        return std::nullopt;
    const double drift = *lag - *reference;
    if (!(drift > kSnapDriftSeconds))
        return std::nullopt;
    // lagOf gave a value, so seekableEnd is present. The target counts from the end as read,
    // without the run-on that the lag includes: an end of 100 and a reference of 6 give 94.
    const double end = *m_reading.seekableEnd;
    // The baseline as a media time in 1/600 s, as the seek takes it.
    const double target = end - std::round(*reference * 600.0) / 600.0;
    // An unknown start counts as 0. This return must stay ahead of the line that sets
    // m_lastSnapAt, or a refused jump would be dated as one made.
    if (!(target > m_reading.seekableStart.value_or(0.0)))
        return std::nullopt;
    m_lastSnapAt = now;
    return Snap{target, drift};
}
