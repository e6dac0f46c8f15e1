#pragma once

#include "Platform/Media/StreamDownloader.h"
#include "Recording/RTSP/RTSPAuth.h"
#include "Recording/Stream/StreamError.h"

#include <QSize>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

// What a stream check found: the one-line summary the live-source panel shows.
struct StreamProbeResult {
    QString videoCodec; // "H.264", "H.265", or "HLS stream" when it cannot be told
    std::optional<int> width;
    std::optional<int> height;
    std::optional<double> frameRate;
    std::optional<bool> hasAudio;
    bool audioRecordable = false;

    // "H.264 · 1920 × 1080 · 30 fps · with audio"
    QString summaryLine() const;
    // 29.97 -> "30", 25 -> "25", 12.5 -> "12.5".
    static QString formatFrameRate(double rate);
    bool operator==(const StreamProbeResult&) const = default;
};

// Checks a stream address before a capture: RTSP by starting a real session for a moment (through
// `rtspCheck`), anything else as HLS by reading its playlists and one segment. Bounded in time. Also
// reads HLS master playlists for the capture. One check at a time; run() blocks, so call it off
// the main thread; cancel() from any thread.
class StreamProbe {
public:
    // One variant of a master playlist.
    struct Variant {
        QUrl url;
        double bandwidth = 0; // bits per second
        std::optional<int> width;
        std::optional<int> height;
        // "1280×720", or the bandwidth in whole kbps ("2500 kbps").
        QString label() const;
        bool operator==(const Variant&) const = default;
    };

    // What a started RTSP session tells the check.
    struct RtspStart {
        int width = 0;
        int height = 0;
        bool hasAudio = false;
    };
    // Starts an RTSP capture session (muted) with the address, the login and the time-out in
    // seconds, and keeps it running while it reads the frame rate, which it hands to `onFrameRate`
    // (on the main thread) before stopping the session. `cancelled` turns true when the check is
    // abandoned. A real RTSP capture session by default; tests may put another in.
    using RtspCheck = std::function<std::variant<RtspStart, StreamError>(
        const QUrl& url, const std::optional<RTSPCredentials>& credentials, double timeoutSeconds,
        const std::function<bool()>& cancelled, const std::function<void(double)>& onFrameRate)>;

    StreamProbe();
    ~StreamProbe();

    // Main thread. The capture's own start does not probe first (a bad address fails the start with
    // its text), so only a caller that shows the measured rate sets it; unset, the rate is dropped.
    std::function<void(double framesPerSecond)> onFrameRate;
    RtspCheck rtspCheck;

    std::variant<StreamProbeResult, StreamError> run(const QUrl& url,
                                                     const std::optional<RTSPCredentials>& credentials = {});
    void cancel();

    // The variants of a master playlist in ascending bandwidth (equal ones in playlist order).
    static std::vector<Variant> variants(const QString& text, const QUrl& playlistUrl);
    // What a master playlist says of its best variant; nothing for a text without variants.
    static std::optional<StreamProbeResult> parsePlaylist(const QString& text);
    // The value of `name`= in a tag line (quoted or up to the next comma).
    static std::optional<QString> attribute(const QString& line, const QString& name);
    // The frame rate from the 90 kHz intervals between frames: the median of at least 8.
    static std::optional<double> frameRateFromIntervals(std::vector<std::int64_t> intervals);

    // Time limits: the whole check of an HLS address, and a playlist read for a link measurement.
    static constexpr int kPlayableTimeoutMs = 15000;
    static constexpr int kPlaylistTimeoutMs = 8000;
    // Tests: a shorter playability limit (the texts still say 15 seconds).
    void setPlayableTimeoutMs(int ms) { m_playableTimeoutMs = ms; }

private:
    std::variant<StreamProbeResult, StreamError> probeHLS(const QUrl& url);
    // Nothing when the address plays; `playlistText` gets the list the address answered with, and
    // `pictures` the size of the largest pictures found in the stream.
    std::optional<StreamError> confirmPlayable(const QUrl& url,
                                               const Platform::Media::StreamAddressRules& rules,
                                               QString& playlistText, std::optional<QSize>& pictures);
    // A download of at most `timeoutMs` that cancel() reaches; nothing when it failed.
    Platform::Media::StreamDownload::Result
    download(const QUrl& url, const Platform::Media::StreamAddressRules& rules, int timeoutMs,
             std::int64_t cap,
             const std::optional<std::pair<std::int64_t, std::int64_t>>& range = std::nullopt);
    bool isCancelled() const;

    int m_playableTimeoutMs = kPlayableTimeoutMs;

    mutable std::mutex m_lock;
    bool m_cancelled = false;
    std::shared_ptr<Platform::Media::StreamDownload> m_download;
    std::shared_ptr<std::atomic<bool>> m_rtspCancelled; // the RTSP check in progress or reading its rate
    std::shared_ptr<bool> m_alive;
};
