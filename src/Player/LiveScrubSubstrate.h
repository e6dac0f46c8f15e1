#pragma once

#include "Platform/MediaTime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// Paints paused scrub positions of a playlist review quickly: a second, muted player on the
// recording file itself, stacked above the review player and shown only once it has landed on the
// requested frame. Each target is a playlist time, moved into recording time by the review offset.
// The file is a snapshot of the growing recording, reopened every few seconds while nobody scrubs
// and never while its picture shows. At most one seek is in flight; only the newest target waits.
//
// The player and its layer stay behind seams (`open`, `seek`, `setVisible`, `release`): the player
// view gives it a real player, tests a fake one. Main thread; every completion handed out holds the
// substrate weakly and is ignored once it belongs to an older opening.
class LiveScrubSubstrate {
public:
    // Targets closer than this to the snapshot's coverage end are declined.
    static constexpr double kCoverageMarginSeconds = 0.5;
    static constexpr double kRefreshPinnedSeconds = 5.0;
    static constexpr double kRefreshReviewingSeconds = 3.0;
    // No refresh within this long after a serve: the user may still be scrubbing.
    static constexpr double kServeQuietSeconds = 2.0;

    // What a reopened snapshot reports once: ready with the recording time its pictures reach
    // (coverage end), or failed (none).
    using OpenCompletion = std::function<void(std::optional<double> coverageEndSeconds)>;

    // Reopens the file as a new snapshot (makes the player on first use, hidden); calls `done` once
    // on the main thread, or never when the opening is dropped.
    std::function<void(OpenCompletion done)> open;
    // Seeks the player exactly to `target`; `done` runs on the main thread when it ends, finished or not.
    std::function<void(Platform::MediaTime target, std::function<void()> done)> seek;
    // Shows or hides the layer at once, without animation.
    std::function<void(bool visible)> setVisible;
    // Lets the player, its item and its layer go (their decoding threads end).
    std::function<void()> release;
    // Review-to-recording offset in seconds: recording time = playlist time + offset; none until known.
    std::function<std::optional<double>()> offsetProvider;
    // Absolute seconds of a monotonic clock.
    std::function<double()> now;

    LiveScrubSubstrate();
    ~LiveScrubSubstrate();
    LiveScrubSubstrate(const LiveScrubSubstrate&) = delete;
    LiveScrubSubstrate& operator=(const LiveScrubSubstrate&) = delete;

    // Reopens the snapshot unless the picture shows.
    void refresh();
    // True when the substrate will show the playlist time `reviewTime`.
    bool serve(Platform::MediaTime reviewTime);
    // Hides the picture and forgets the wish for one.
    void standDown();
    // Releases everything; the substrate is absent until the next refresh.
    void teardown();
    // One live tick: reopens when nobody served for 2 s and the interval (5 s pinned, 3 s reviewing)
    // has passed since the last opening.
    void tick(bool pinned);

    bool isReady() const { return m_ready; }
    bool isEngaged() const { return m_engaged; }
    bool wantsPicture() const { return m_wantsPicture; }
    bool isSeekInFlight() const { return m_seekInFlight; }
    double coverageEndSeconds() const { return m_coverageEnd; }
    const std::optional<Platform::MediaTime>& lastTarget() const { return m_lastTarget; }

private:
    void opened(std::uint64_t opening, std::optional<double> coverageEnd);
    void dequeue();
    void seekEnded();
    void setEngaged(bool engaged);
    double clock() const;

    std::shared_ptr<LiveScrubSubstrate*> m_alive;
    std::uint64_t m_opening = 0;          // each reopening of the file
    std::uint64_t m_playerGeneration = 0; // each teardown of the player
    bool m_hasPlayer = false;
    bool m_ready = false;
    bool m_engaged = false;
    bool m_wantsPicture = false;
    bool m_seekInFlight = false;
    double m_coverageEnd = 0;
    double m_lastServedAt = 0;
    double m_lastRefreshAt = 0;
    std::optional<Platform::MediaTime> m_pendingTarget;
    std::optional<Platform::MediaTime> m_lastTarget;
};
