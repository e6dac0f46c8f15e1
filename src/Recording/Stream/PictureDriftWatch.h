#pragma once

#include <QPointer>

#include <deque>
#include <limits>
#include <mutex>
#include <optional>

// How far a stream's preview picture runs behind the newest moment of the stream, and when to move it
// back. The recording comes from the segments; the preview player may fall behind (a stall, a
// re-buffering) and the coach then tags a late picture. The lag is the preview's distance from the
// end of its item's seekable span; the lags of the last 30 seconds are kept, and the lowest of them
// less the stream's own latency (the baseline, learnt once) is the drift. Any thread; times are
// host-clock seconds.
namespace Platform::Media {
class Player;
}

class PictureDriftWatch {
public:
    static constexpr double kWindowSeconds = 30.0;
    // A jump needs more drift than this.
    static constexpr double kSnapDriftSeconds = 1.0;
    // The seek of a jump lands this far either side of its target.
    static constexpr double kSnapToleranceSeconds = 1.0;

    // What the preview's item says, read on the main thread.
    struct Reading {
        bool readyToPlay = false;
        // The item's seekable span, absent when it has none (not growing, or not known yet).
        std::optional<double> seekableStart;
        std::optional<double> seekableEnd;
        // The time of the picture the preview shows.
        double currentTime = 0;
    };
    struct Snap {
        double target = 0; // where the preview is sent, on its item's timeline
        double drift = 0;  // what the jump closes
    };

    // The lag of a reading: none unless the item is ready and has a span; never negative.
    static std::optional<double> lagOf(const Reading& reading);

    void setReading(const Reading& reading);
    // Takes the reading from the preview player (main thread).
    void readFrom(const Platform::Media::Player& player);
    // Starts the jump of `snap` on the main thread, in a task of its own: seeks within the tolerance
    // and plays on when the player was playing. Nothing when the player is gone by then.
    static void startSnap(QPointer<Platform::Media::Player> player, const Snap& snap);
    Reading reading() const;
    std::optional<double> rawLagSeconds() const { return lagOf(reading()); }

    // Records one sample and forgets those more than 30 s older than `now`.
    void noteLag(double lag, double now);
    std::optional<double> lowestRecentLag() const;
    // The lowest recent lag less the baseline, at least 0; 0 without baseline or samples.
    double driftSeconds() const;

    std::optional<double> baselineLagSeconds() const;
    // The stream's own latency; set once, later calls change nothing.
    void setBaselineLagSeconds(double seconds);
    // When the last jump started; minus infinity before the first.
    double lastSnapAt() const;

    // A jump back to `baseline` seconds behind the newest moment, when the preview is more than
    // kSnapDriftSeconds later than that and the target lies inside the span; notes `now` as the
    // jump's time. None (and nothing noted) otherwise, and always in frame-pull mode, where the
    // recorded pictures are the preview's own.
    std::optional<Snap> planSnap(bool segmentMode, double now);

private:
    struct Sample {
        double at = 0;
        double lag = 0;
    };
    std::optional<double> lowestRecentLagLocked() const;

    mutable std::mutex m_lock;
    Reading m_reading;
    std::deque<Sample> m_samples;
    std::optional<double> m_baseline;
    double m_lastSnapAt = -std::numeric_limits<double>::infinity();
};
