#pragma once

#include "Platform/Media/SampleBuffer.h"
#include "Platform/Media/StreamDownloader.h"
#include "Platform/MediaTime.h"
#include "Recording/Stream/HLSPlaylist.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

// Follows one variant's live media playlist: reads it every 2 seconds, takes each new segment
// once (from the newest one listed at the start, or from the first of a finished list), downloads
// it with its init section in front into a private cache folder (mode 0700), reads its pictures
// and sound and hands them on retimed onto the host clock and paced to real time. Keeps the loss
// accounting the capture reads: segments that never arrived, the seconds of game they held, how
// far the recording runs behind, and when bytes last arrived.
//
// One pass runs at a time on the follower's own thread; the sample callbacks are called there.
// stop() from any thread.
class HLSSegmentFollower {
public:
    using SampleBuffer = Platform::Media::SampleBuffer;
    using MediaTime = Platform::MediaTime;
    using ByteRange = HLSPlaylist::ByteRange;
    using Segment = HLSPlaylist::Segment;
    using Rules = Platform::Media::StreamAddressRules;

    // Why following ended on its own: the list was finished and every segment taken, or the
    // stream turned out to be encrypted (which we do not record).
    enum class End { Finished, Encrypted };

    HLSSegmentFollower(QUrl playlistUrl, Rules rules);
    ~HLSSegmentFollower();
    HLSSegmentFollower(const HLSSegmentFollower&) = delete;
    HLSSegmentFollower& operator=(const HLSSegmentFollower&) = delete;

    // Set before start(); called on the follower's thread, which is joined when the follower goes:
    // a callback may call stop() but must not destroy the follower.
    std::function<void(const SampleBuffer&)> onVideoSample;
    std::function<void(const SampleBuffer&)> onAudioSample;
    std::function<void(End)> onEnd;

    void start();
    // Ends following at once: the pass notices before its next sample or playlist read, the
    // download in flight is cancelled, the cache folder deleted. Harmless twice.
    void stop();

    const QUrl& playlistUrl() const { return m_playlistUrl; }
    // When the last byte of a segment arrived (or its download began), host-clock seconds.
    std::optional<double> lastByteAt() const;
    int segmentsLost() const;
    double mediaLostSeconds() const;
    // Seconds of real time since the first sample beyond what has been handed on; 0 before it.
    double behindSeconds() const;
    // Host-clock seconds at which the first picture was handed on.
    std::optional<double> firstSampleAt() const;
    QString cacheFolder() const { return m_scratchPath; }

    // The extension a cached segment gets: its address's, when 1 to 8 letters or digits, else "ts".
    static QString cacheExtension(const QUrl& url);
    // A copy of `sample` whose presentation time is moved by `offset` (decode time dropped).
    static std::optional<SampleBuffer> shiftTiming(const SampleBuffer& sample, MediaTime offset);
    // Whether the first listed segment of the playlist `text` holds a sound track.
    static bool segmentsCarryAudio(const QString& text, const QUrl& playlistUrl, const Rules& rules);
    // The playlist body as text (1 MB cap, 15 s), or nothing.
    static std::optional<QString> fetchPlaylistText(const QUrl& url, const Rules& rules);
    // An init section or segment fetched whole or by range, untracked (15 s), or nothing.
    static std::optional<QByteArray> fetch(const QUrl& url, const std::optional<ByteRange>& range,
                                           const Rules& rules);

    // Tests: the pause between playlist reads (2 s).
    void setPollIntervalMs(int ms) { m_pollIntervalMs = ms; }
    // Benchmarks: hand samples on as soon as they are read, not at their host-clock time.
    void setPaced(bool paced) { m_paced = paced; }

    static constexpr double kLeadLimitSeconds = 12.0;
    // A forward jump of the numbering bigger than this is a new numbering, not lost footage.
    static constexpr std::int64_t kMaxCountedGap = 1000;

private:
    void run();
    void poll();
    void noteExpiredSegments(const std::vector<Segment>& segments);
    void logBehindIfDue();
    void ingest(const Segment& segment);
    std::optional<QString> fetchSegmentFileTracked(const Segment& segment, const QByteArray& init,
                                                   const QString& name);
    std::optional<QByteArray> fetchTracked(const QUrl& url, const std::optional<ByteRange>& range);
    bool readSamples(const QString& path, MediaTime segmentStart);
    void countLost(int segments, double seconds);
    bool isStopped() const;
    // Sleeps up to `seconds`, less when stopped.
    void sleepFor(double seconds);

    QUrl m_playlistUrl;
    Rules m_rules;
    int m_pollIntervalMs = 2000;
    bool m_paced = true;

    mutable std::mutex m_stateMutex; // stopped, the download in flight, the wake-up
    std::condition_variable m_wake;
    bool m_stopped = false;
    bool m_started = false;
    std::shared_ptr<Platform::Media::StreamDownload> m_currentDownload;
    std::thread m_thread;

    // The pass's own state.
    double m_lastBehindLogAt = -1e18;
    std::optional<MediaTime> m_lastAudioEnd;
    bool m_loggedReaderFailure = false;
    std::optional<std::int64_t> m_highestConsumed;
    std::set<std::int64_t> m_consumed; // pruned below the first listed number
    MediaTime m_timelineCursor = MediaTime(0, 90000);
    std::optional<MediaTime> m_hostOffset;
    std::optional<QByteArray> m_initSegment;
    bool m_ended = false;

    mutable std::mutex m_progressMutex;
    std::optional<double> m_lastByteAt;
    int m_segmentsLost = 0;
    double m_mediaLostSeconds = 0;
    std::optional<double> m_timelineAnchorHost;
    double m_deliveredEndSeconds = 0;
    std::optional<double> m_firstSampleAt;

    std::unique_ptr<QTemporaryDir> m_scratch;
    QString m_scratchPath;
};
