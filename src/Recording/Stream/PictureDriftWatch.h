#pragma once

#include <QPointer>

#include <deque>
#include <functional>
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
    // A jump that has not landed by then is told as one that found no picture (a stream that stands
    // still has none there yet); it still lands once the pictures come.
    static constexpr double kSnapLandingSeconds = 20.0;
    // A picture that has not changed for this long stands still (a stall froze it, or it is paused).
    static constexpr double kStillPictureSeconds = 2.0;

    // The drift the player view shows is the lowest lag of the last two steps of the span's end (one
    // segment each, as the list is read) and of now: long enough to see past those steps, short
    // enough that a picture frozen by an outage is told within seconds. At most this long.
    static constexpr double kShownWindowSeconds = 12.0;

    // What the preview's item says, read on the main thread.
    struct Reading {
        bool readyToPlay = false;
        // The item's seekable span, absent when it has none (not growing, or not known yet).
        std::optional<double> seekableStart;
        std::optional<double> seekableEnd;
        // The time of the picture the preview shows.
        double currentTime = 0;
        // When the span's end last moved (host clock): the stream's newest moment runs on in real time
        // from there, also while no list arrives (an outage). Absent: the end as read is the newest.
        std::optional<double> endSeenAt;
    };
    struct Snap {
        double target = 0; // where the preview is sent, on its item's timeline
        double drift = 0;  // what the jump closes
    };

    // The lag of a reading at host-clock time `now` (at the reading's own moment without it): none
    // unless the item is ready and has a span; never negative. A picture that stands still while the
    // stream runs on lags more each second.
    static std::optional<double> lagOf(const Reading& reading, std::optional<double> now = std::nullopt);

    void setReading(const Reading& reading);
    // Takes the reading from the preview player (main thread), and a sample for the shown drift.
    void readFrom(const Platform::Media::Player& player);
    // Takes a reading made at host-clock time `now`: when the picture and the span's end last moved,
    // the end's step, and a sample for the shown drift.
    void noteReading(Reading reading, double now);
    // Starts the jump of `snap` on the main thread, in a task of its own: seeks within the tolerance
    // and plays on when the player was playing. Nothing when the player is gone by then. `landed`
    // (main thread) is told once whether the seek reached its target: whether it finished with a
    // picture there on screen (reachedTarget); false when it has not finished within
    // kSnapLandingSeconds.
    static void startSnap(QPointer<Platform::Media::Player> player, const Snap& snap,
                          std::function<void(bool landed)> landed = {});
    // Whether `player` shows a picture of a time within the jump's tolerance (and a frame) of
    // `target`, or a later one (a stream that had no picture there, standing still while the jump
    // waited, went on to newer ones, as live as the jump meant), and not the picture of `leftFrom`
    // the jump started from.
    static bool reachedTarget(const Platform::Media::Player& player, double target,
                              std::optional<double> leftFrom = std::nullopt);
    // The time of the picture `player` shows, if any.
    static std::optional<double> shownTime(const Platform::Media::Player& player);
    Reading reading() const;
    // The lag now.
    std::optional<double> rawLagSeconds() const;

    // Records one sample and forgets those more than 30 s older than `now`.
    void noteLag(double lag, double now);
    std::optional<double> lowestRecentLag() const;
    // The lowest recent lag less the baseline, at least 0; 0 without baseline or samples.
    double driftSeconds() const;
    // What the player view shows at host-clock time `now`: the lowest lag of the readings of the
    // last two steps of the span's end (see kShownWindowSeconds) and of now, less the baseline
    // (before one is learnt, the lowest lag seen so far); at least 0. A preview that fell behind, or
    // froze, is shown as live no longer than that.
    double shownDriftSeconds(double now) const;

    // Whether the picture read from the player has stood still for more than kStillPictureSeconds
    // at host-clock time `now`: its lag is then no measure of the stream's latency. False before
    // any picture was read.
    bool pictureStandsStill(double now) const;
    // How long the stream has brought nothing new at host-clock time `now`: the picture stands
    // still and the end of its span has not moved for longer than its steps take (one and a half of
    // the last one, at least kStillPictureSeconds), counted from when it last moved, in this preview
    // or (before a reconnect) the one before. None while it moves.
    std::optional<double> streamStandsStillFor(double now) const;
    // When the end of the span last moved on (host clock), or, before it has moved in this preview,
    // when the preview before it saw it move (noteStreamMovedAt), else when it was first read.
    std::optional<double> streamMovedAt() const;
    // A reconnect's preview: when the stream last brought something new before it.
    void noteStreamMovedAt(double hostSeconds);
    // The last step of the span's end, once one was seen: the list's cadence, a property of the
    // stream. A reconnect's preview takes it from the one before (noteEndStep), so that it tells a
    // list that stands still by the stream's own steps, not by a guess of them.
    std::optional<double> endStep() const;
    void noteEndStep(double seconds);

    // The lowest lag the readings have shown; a lag another preview of the same stream showed
    // (before a reconnect) counts too.
    std::optional<double> lowestLagSeen() const;
    void noteLowestLag(double lag);
    std::optional<double> baselineLagSeconds() const;
    // The stream's own latency; set once, later calls change nothing.
    void setBaselineLagSeconds(double seconds);
    // When the last jump started; minus infinity before the first.
    double lastSnapAt() const;

    // A jump back to `baseline` seconds behind the newest moment (before a baseline is learnt, the
    // lowest lag seen so far), when the preview is more than kSnapDriftSeconds later than that and
    // the target lies inside the span; notes `now` (host clock) as the jump's time. None (and
    // nothing noted) otherwise, and always in frame-pull mode, where the recorded pictures are the
    // preview's own.
    std::optional<Snap> planSnap(bool segmentMode, double now);

private:
    struct Sample {
        double at = 0;
        double lag = 0;
    };
    std::optional<double> lowestRecentLagLocked() const;
    std::optional<double> referenceLagLocked() const;

    mutable std::mutex m_lock;
    Reading m_reading;
    std::deque<Sample> m_samples;
    std::deque<Sample> m_shownSamples; // the readings' lags, at most 4 a second
    std::optional<double> m_lowestSeen;
    double m_endStep = kShownWindowSeconds / 2; // the last step of the span's end
    bool m_endStepSeen = false;                 // m_endStep is a step seen, not the guess
    std::optional<double> m_pictureMovedAt;     // when the picture read last changed (host clock)
    std::optional<double> m_endMovedAt;         // when the span's end last moved on (host clock)
    std::optional<double> m_baseline;
    double m_lastSnapAt = -std::numeric_limits<double>::infinity();
};
