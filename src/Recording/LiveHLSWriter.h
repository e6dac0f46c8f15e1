#pragma once

#include "Platform/Media/AssetWriter.h"
#include "Platform/Media/SampleBuffer.h"
#include "Platform/MediaTime.h"
#include "Recording/LiveReviewSink.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace Platform {
class SerialQueue;
}
class LiveReviewEncoder;
class LiveReviewFolder;
class LiveReviewServer;

// The live review of a live capture: every sample the recording writer has accepted is encoded a
// second time, on a queue of its own ("com.zentu.livehls.encode"), into one-second fragmented-MPEG-4
// HLS segments in a session folder (movies()/Zentu/.live-review/<UUID>, mode 0700): "init.mp4",
// "seg<n>.m4s" and a growing "index.m3u8" (version 7, #EXT-X-PLAYLIST-TYPE:EVENT, which FFmpeg's HLS
// reader needs to seek in a playlist that still grows). A LiveReviewServer on 127.0.0.1 serves the
// folder; playlistUrl() is published once four segments exist.
//
// The review fails soft: any failure disables it with one reason in the capture diagnostic log, and
// the recording never notices. The recording writer's queue never waits here: the appends only count
// and queue, and drop what exceeds the backlog (kMaxVideoBacklog pictures, kMaxBacklog samples); no
// lock they take is ever held across a file write.
//
// The review's cost is bounded so that it leaves the recording its cores: it keeps at most
// kMaxPicturesPerSecond pictures a second (a 60 fps capture gives every other picture), encodes
// with the live preset on two frame threads, and those run at a lower priority (kEncoderNiceness)
// than the recording's, so when the cores run short the review falls behind and drops first.
//
// The session opens on a picture that lies in the first half of a second of source time, once sound
// at or after it is held (the gap bridged with silence) or synthesised silence stands in (no audio
// device, or no usable sound kSilenceTakeoverSeconds after the first picture). That picture's time
// is the review stream's zero (publishedSessionOrigin()).
//
// Locks: m_appendLock (the platform writer), then m_segmentLock (the segment files), then m_lock
// (the fields), never the other way. Nothing is logged under any of them. Never install or remove
// this sink while holding them.
class LiveHLSWriter : public LiveReviewSink, public std::enable_shared_from_this<LiveHLSWriter> {
public:
    using SampleBuffer = Platform::Media::SampleBuffer;
    using MediaTime = Platform::MediaTime;

    static constexpr int kMaxVideoBacklog = 24;
    static constexpr int kMaxBacklog = 48;
    static constexpr int kMaxHeldAudio = 12;
    static constexpr double kSilenceTakeoverSeconds = 6.0;
    static constexpr double kStallLogSeconds = 2.0;
    static constexpr int kMaxBridgingChunks = 200;
    static constexpr int kSilenceChunkFrames = 1024;
    static constexpr int kSegmentsBeforePublishing = 4;
    static constexpr int kSampleRate = 48000;
    // Pictures kept a second at most: one picture is kept when at least three quarters of 1/30 s
    // have passed since the last (a capture's clock jitters), and no second of the review holds more.
    static constexpr int kMaxPicturesPerSecond = 30;
    // How much nicer than the recording the review's encoder threads are.
    static constexpr int kEncoderNiceness = 10;

    struct Options {
        QString root;                  // the sessions' root folder; empty: rootDirectory()
        std::function<double()> clock; // host clock in seconds; empty: the monotonic host clock
        int averageBitRate = 4'000'000;
    };

    struct Counters {
        int pendingAppends = 0;
        int droppedBacklog = 0;
        int droppedNotReady = 0;
        int skippedOverRate = 0; // pictures left out to keep the review at kMaxPicturesPerSecond
        int videoAppended = 0;
        int audioAppended = 0;
        int audioNotReady = 0;
        int audioBeforeSession = 0;
        int videoBeforeSession = 0;
        int realAudioIgnoredWhileSynthetic = 0;
        int pendingSessionFrames = 0;
        int heldAudio = 0;
        int segmentCount = 0;
        bool sessionStarted = false;
        bool syntheticSilence = false;
        bool disabled = false;
    };

    // Null when the review cannot be set up (a size below 1 x 1, no root, a folder that cannot be
    // made, an encoder or a listener that does not start); the capture then goes on without it.
    static std::shared_ptr<LiveHLSWriter> create(int sourceWidth, int sourceHeight, bool includesAudio,
                                                 Options options);
    static std::shared_ptr<LiveHLSWriter> create(int sourceWidth, int sourceHeight, bool includesAudio) {
        return create(sourceWidth, sourceHeight, includesAudio, Options());
    }
    ~LiveHLSWriter() override;
    LiveHLSWriter(const LiveHLSWriter&) = delete;
    LiveHLSWriter& operator=(const LiveHLSWriter&) = delete;

    // At most 1080 lines, the source's aspect, both sides even.
    static QSize outputSize(int sourceWidth, int sourceHeight);
    // movies()/Zentu/.live-review; empty when there is no Movies folder.
    static QString rootDirectory();
    // Removes the session folders earlier runs left in `root` (default: rootDirectory()): only
    // folders named by a UUID, never one whose capture still runs in another instance (its lock file
    // is held), never through a symbolic link. Writes one summary line when it removed anything.
    static void sweepOrphans(const QString& root = {});

    // LiveReviewSink: on the recording writer's queue; they return at once.
    void appendVideo(const SampleBuffer& sample) override;
    void appendAudio(const SampleBuffer& sample) override;

    QString sessionDirectory() const;
    std::optional<MediaTime> publishedSessionOrigin() const;
    // The playlist address for the player, once published; empty before. Any thread.
    QUrl playlistUrl() const;
    Counters counters() const;
    bool isDisabled() const;

    // Ends the review: disables it, stops the server, finishes the encoder behind the samples already
    // queued, writes the summary line and removes the folder (unless `deleteSegments` is false or the
    // keep setting "ZentuKeepLiveReviewSegments" is on). Runs once; returns at once; `completion`
    // runs afterwards on the encode queue.
    void stop(bool deleteSegments, std::function<void()> completion = {});
    // Waits, up to `timeoutMs`, until every stop begun in this process has finished (its folder
    // removed or kept); true when none is left. The program calls it as it ends, after its windows
    // have gone: a folder whose stop the end cut short would stay until the next launch. Any thread
    // but an encode queue.
    static bool waitForStops(int timeoutMs);
    // Writes the session's state to the capture diagnostic log (when the player cannot play it).
    void dumpDiagnostics();

    // The encoder's output: the initialization segment and each media segment with the length of its
    // pictures. Called on the encoder's thread; public so a test can deliver segments of its own.
    void handleSegment(Platform::Media::AssetWriter::SegmentType type, const QByteArray& bytes,
                       double videoSeconds);
    // The playlist as it stands.
    QString playlistText() const;
    // Waits until every queued sample has been worked on (tests).
    void drainForTesting();
    // True while the encoder takes more pictures and sound now (tests and benchmarks feed faster
    // than real time and wait for it; a live source never does).
    bool isEncoderReady() const;
    // True when an initialization segment names both a picture and a sound track.
    static bool initSegmentDeclaresBothTracks(const QByteArray& bytes);

private:
    LiveHLSWriter() = default;
    double now() const;
    void performAppendVideo(const SampleBuffer& sample);
    void performAppendAudio(const SampleBuffer& sample);
    void openSessionIfBothTracksReady();
    int extendSynthesisedSilence(MediaTime upTo);
    std::optional<SampleBuffer> synthesisedSilence(MediaTime at) const;
    static std::optional<SampleBuffer> silentAudio(const SampleBuffer& model, MediaTime at);
    void disable(const QString& reason);
    void publishPlaylistUrlIfReady();
    QString playlistTextLocked() const;
    QString writerErrorText() const;
    void finalize(bool deleteSegments, const Counters& snapshot, const std::function<void()>& completion);

    std::unique_ptr<LiveReviewFolder> m_folder; // made before the writer, never replaced
    // Its appends are made under m_appendLock: the offset from the session origin.
    std::unique_ptr<LiveReviewEncoder> m_encoder;
    std::shared_ptr<Platform::Media::AssetWriter> m_writer; // the encoder's, asked from any thread
    std::shared_ptr<Platform::SerialQueue> m_encodeQueue;
    std::unique_ptr<LiveReviewServer> m_server; // guarded by m_lock once running
    std::function<double()> m_clock;

    // Serialises the deliveries of media segments, across their file writes; taken before m_lock.
    std::mutex m_segmentLock;
    mutable std::mutex m_lock;
    bool m_syntheticSilence = false;
    std::optional<Platform::Media::AudioStreamDescription> m_silenceFormat;
    int m_pendingAppends = 0;
    int m_droppedBacklog = 0;
    bool m_sessionStarted = false;
    std::optional<SampleBuffer> m_pendingSessionVideo;
    std::deque<SampleBuffer> m_pendingSessionAudio;
    int m_pendingSessionFrames = 0;
    double m_firstPendingVideoHostTime = 0;
    int m_realAudioIgnoredWhileSynthetic = 0;
    bool m_disabled = false;
    bool m_stopped = false;
    int m_segmentCount = 0;
    QStringList m_playlistBody;
    double m_maxSegmentDuration = 1.0;
    QUrl m_playlistUrl;
    int m_videoAppended = 0;
    int m_audioAppended = 0;
    int m_audioNotReady = 0;
    int m_audioBeforeSession = 0;
    int m_videoBeforeSession = 0;
    std::optional<MediaTime> m_publishedSessionOrigin;
    int m_droppedNotReady = 0;
    int m_skippedOverRate = 0;
    double m_notReadyRunStartedAt = 0;
    bool m_loggedNotReadyStall = false;

    std::mutex m_appendLock;
    MediaTime m_silenceCursor = MediaTime::invalid();
    double m_sessionStartPTSSeconds = 0;
    MediaTime m_sessionOrigin = MediaTime::zero();
};
