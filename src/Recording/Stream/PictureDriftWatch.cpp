#include "Recording/Stream/PictureDriftWatch.h"

#include "Platform/Media/Player.h"
#include "Platform/Media/PlayerItem.h"
#include "Platform/SerialQueue.h"

#include <algorithm>
#include <cmath>

std::optional<double> PictureDriftWatch::lagOf(const Reading& reading) {
    if (!reading.readyToPlay || !reading.seekableEnd || !std::isfinite(*reading.seekableEnd))
        return std::nullopt;
    const double lag = *reading.seekableEnd - reading.currentTime;
    if (!std::isfinite(lag))
        return std::nullopt;
    return std::max(0.0, lag);
}

void PictureDriftWatch::setReading(const Reading& reading) {
    std::lock_guard lock(m_lock);
    m_reading = reading;
}

void PictureDriftWatch::readFrom(const Platform::Media::Player& player) {
    Reading reading;
    const auto& item = player.currentItem();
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
    setReading(reading);
}

void PictureDriftWatch::startSnap(QPointer<Platform::Media::Player> player, const Snap& snap) {
    Platform::runOnMain([player, snap] {
        if (!player)
            return;
        const float rate = player->rate();
        const auto tolerance = Platform::MediaTime::fromSeconds(kSnapToleranceSeconds, 600);
        player->seek(Platform::MediaTime::fromSeconds(snap.target, 600), tolerance, tolerance,
                     [player, rate](bool) {
                         if (player && rate > 0)
                             player->play();
                     });
    });
}

PictureDriftWatch::Reading PictureDriftWatch::reading() const {
    std::lock_guard lock(m_lock);
    return m_reading;
}

void PictureDriftWatch::noteLag(double lag, double now) {
    std::lock_guard lock(m_lock);
    m_samples.push_back({now, lag});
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

double PictureDriftWatch::driftSeconds() const {
    std::lock_guard lock(m_lock);
    const auto lowest = lowestRecentLagLocked();
    if (!m_baseline || !lowest)
        return 0.0;
    return std::max(0.0, *lowest - *m_baseline);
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
    const auto lag = lagOf(m_reading);
    if (!lag || !m_baseline)
        return std::nullopt;
    const double drift = *lag - *m_baseline;
    if (!(drift > kSnapDriftSeconds))
        return std::nullopt;
    const double end = *m_reading.seekableEnd;
    // The baseline as a media time in 1/600 s, as the seek takes it.
    const double target = end - std::round(*m_baseline * 600.0) / 600.0;
    if (!(target > m_reading.seekableStart.value_or(0.0)))
        return std::nullopt;
    m_lastSnapAt = now;
    return Snap{target, drift};
}
