#pragma once

#include "Platform/Media/AssetWriter.h"
#include "Platform/Media/SampleBuffer.h"
#include "Platform/MediaTime.h"
#include "Recording/LiveReviewSink.h"

#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Platform {
class QueueTimer;
class SerialQueue;
namespace Media {
class PcmConverter;
}
} // namespace Platform

struct AVBufferPool;

// The one movie writer of every capture: the screen recording of a main window and the live
// captures of cameras, network cameras and streams. Around one AssetWriter (H.264, and AAC at 48 kHz
// when asked) it checks incoming samples, cuts pauses out, folds source gaps, bridges outages with
// black frames and silence, pads the tracks of a live capture to one end, publishes the live edge
// while the file grows, hands every written sample to the live-review sink and writes numbered lines
// ("[Zentu.Recording] session#N …") to the capture diagnostic log.
//
// One instance writes one file and is never restarted. Its file is created exclusively: when the
// name is taken, " 2", " 3"… is added before the extension (outputPath() tells which); nothing is
// ever replaced, and discard removes only the file this writer made.
//
// Threads: every operation may be called from any thread and runs on the writer's serial queue
// ("zentu.recording.writer") in call order; the edge values are read under a lock from any thread;
// finalize and discard complete on the main thread.
class RecordingWriter : public std::enable_shared_from_this<RecordingWriter> {
public:
    using SampleBuffer = Platform::Media::SampleBuffer;
    using MediaTime = Platform::MediaTime;
    using WriterStatus = Platform::Media::AssetWriter::Status;

    // screen: MPEG-4, samples appended as they come; written in 0.5 s fragments (a recording cut off
    // by a crash or a full disk reads up to its last fragment) and rewritten as an ordinary movie with
    // its index in front when finished. liveCapture: a QuickTime movie in 0.5 s fragments (readable
    // while it grows), every sample checked, gaps folded, outages filled and the tracks padded at the
    // end. Neither reorders pictures (a fragmented movie keeps their times only in order).
    enum class Profile { screen, liveCapture };
    // What an outage fill writes.
    enum class FillMode { videoAndSilence, videoOnly, silenceOnly };

    // Test seams; the defaults are the program's.
    struct Options {
        std::function<double()> hostClock;    // host seconds; the monotonic clock when unset
        double finalizeTimeoutSeconds = 15.0; // then a readable file is handed over as it is
    };

    // Counters and statistics of the writer, as the finalize summary prints them.
    struct Counters {
        int videoAppended = 0, videoDroppedNotReady = 0, videoDroppedFailed = 0;
        int audioAppended = 0, audioDroppedBeforeStart = 0, audioDroppedBackwards = 0;
        // Sound that waited for a busy encoder, and the most that waited at once (seconds).
        int audioWaited = 0;
        double audioWaitPeakSeconds = 0;
        int audioDroppedPaused = 0, audioDroppedNotReady = 0, runtAudioDropped = 0;
        int gatedAudioHeld = 0, gatedAudioReleased = 0, gatedAudioDroppedOverBudget = 0;
        int blackAppended = 0, blackSkippedNotReady = 0, blackSkippedFloor = 0, blackAppendRejected = 0;
        int audioGapCount = 0;
        double audioGapTotal = 0, audioGapMax = 0;
        double audioMediaWrittenSeconds = 0;
        bool audioAbandoned = false;
        MediaTime totalPauseOffset;
        MediaTime lastWrittenVideoPTS;
        MediaTime lastWrittenAudioEndPTS;
    };

    // The writer for `outputPath` (see above for taken names), started but without a session: the
    // first video sample starts it. Null, with an "init:" line in the log, when the file or its
    // encoders cannot be made or started. `width` and `height` are rounded down to even numbers.
    static std::shared_ptr<RecordingWriter> create(const QString& outputPath, int width, int height,
                                                   bool includesAudio, Profile profile, int videoBitrate,
                                                   int expectedFrameRate, Options options);
    static std::shared_ptr<RecordingWriter> create(const QString& outputPath, int width, int height,
                                                   bool includesAudio, Profile profile, int videoBitrate,
                                                   int expectedFrameRate);
    ~RecordingWriter();
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    QString outputPath() const { return m_outputPath; }
    Profile profile() const { return m_profile; }
    int sessionIndex() const { return m_sessionIndex; }
    bool includesAudio() const { return m_hasAudioInput; }

    // --- feeding (any thread; the work runs on the writer queue)
    void appendVideo(SampleBuffer sample);
    void appendAudio(SampleBuffer sample) { enqueueAudio(std::move(sample), false); }
    // `held` is true only for samples the writer releases after a video stall.
    void enqueueAudio(SampleBuffer sample, bool held);
    // Pauses or resumes after the samples already queued; paused time is cut out of the movie.
    void setPaused(bool paused);
    // Bridges a stalled live source with black frames and silence on the host clock until real video
    // returns (or finalize or discard). Nothing before the session starts, or when one runs.
    void beginBlackFill();

    // Ends the recording and hands back the file (main thread, exactly once): the path, or none when
    // there is no usable file. After the time-out a readable fragmented file is handed over as it is;
    // an unreadable one is waited for. A file handed over is never removed afterwards.
    void finalize(std::function<void(std::optional<QString> path)> completion);
    // Ends the recording and removes this writer's file; `completion` on the main thread.
    void discard(std::function<void()> completion);

    // --- read from any thread
    double liveEdgeSeconds() const;
    // The host-clock time (the time of the samples handed in, paused time included) up to which the
    // movie holds pictures: the last one written, or, while an outage fill runs, now. A sample of an
    // earlier time would not be written. None before the first picture.
    std::optional<double> recordedUntilHostSeconds() const;
    int appendedFrames() const;
    // What the movie lacks of its source: the stretches without a real picture (bridged by the
    // outage fill, or folded out as a source gap), their count, and their length in seconds so far,
    // the running one included.
    int outageCount() const;
    double unrecordedSeconds() const;
    // Host seconds since the last real picture was written, and since the last outage ended; none
    // before the first.
    std::optional<double> secondsSinceLastPicture() const;
    std::optional<double> secondsSinceOutageEnded() const;
    // The pictures the encoder could not take in time (the source sent them, the movie lacks them:
    // the picture before stands in their place), how long they would have shown, and host seconds
    // since the last of them (none before the first).
    struct DroppedPictures {
        int count = 0;
        double seconds = 0;
        std::optional<double> secondsSinceLast;
    };
    DroppedPictures droppedPictures() const;
    std::optional<MediaTime> publishedSessionStartPTS() const;
    WriterStatus writerStatus() const;
    // Why the platform's writer failed (DiskFull when its disk filled up), or none.
    std::optional<Platform::Media::MediaError> writerError() const;
    // The live-review encoder that receives every written sample; set and cleared by the live
    // capture. The hand-over is under the edge lock: a cleared sink receives nothing afterwards.
    std::shared_ptr<LiveReviewSink> liveReviewSink() const;
    void setLiveReviewSink(std::shared_ptr<LiveReviewSink> sink);
    FillMode fillMode() const;
    void setFillMode(FillMode mode);

    // Waits for the work queued so far (tests and benchmarks; never on the writer queue).
    void waitUntilIdle();
    // Whether the encoder takes more pictures or sound now (a source faster than real time waits
    // for it; a live source never does). Any thread.
    bool isReadyForMoreVideo() const;
    bool isReadyForMoreAudio() const;
    Counters counters();

    // --- shared by every capture
    // Appends one entry to the capture diagnostic log (RecordingDiagnosticLog). Any thread.
    static void appendDiagnostic(const QString& text);
    static QString diagnosticLogPath();
    // A copy of `sample` with one timing entry at `time` (the per-sample duration kept), or none.
    static std::optional<SampleBuffer> retimed(const SampleBuffer& sample, MediaTime time);
    // The case name of a fill mode ("videoAndSilence").
    static QString fillModeName(FillMode mode);

private:
    RecordingWriter(QString outputPath, Profile profile, int width, int height, Options options);
    void log(const QString& text) const;
    double hostNow() const;
    template <typename Work>
    void schedule(Work work);

    // Video path (RecordingWriterVideo.cpp).
    void handleVideo(SampleBuffer sample);
    bool passesLiveVideoChecks(SampleBuffer& sample);
    std::optional<SampleBuffer> ownedVideoCopy(const SampleBuffer& sample);
    bool appendToVideoInput(const SampleBuffer& sample, MediaTime filePTS);
    // A picture the busy encoder could not take: counted, told in the log and in what the movie lacks.
    void noteBusyDrop(const SampleBuffer& sample, MediaTime filePTS);
    std::int64_t videoTick(MediaTime filePTS) const;
    bool advancesVideoTrack(MediaTime filePTS) const;
    void startBlackFill();
    void blackFillTick();
    void stopBlackFillLocked(const QString& reason);
    // Under m_edgeLock: an outage ended and no real picture has been written since (it ended on a
    // picture the black held already): what follows without a picture is still that outage.
    bool continuesLastOutageLocked() const;
    bool ensureBlackFrameResources();
    void appendBlackFrame(MediaTime time);

    // Audio path and silence (RecordingWriterAudio.cpp).
    void handleAudio(SampleBuffer sample, bool held);
    bool passesLiveAudioChecks(SampleBuffer& sample);
    void holdGatedAudio(SampleBuffer sample, double stall);
    void drainGatedAudio();
    // The sound held while the picture stalled is the source's own: written at once, at its time,
    // before an outage fill or the end of the movie would put silence in its place.
    void releaseGatedAudioNow();
    QString audioForensics(const SampleBuffer& sample) const;
    bool appendToAudioInput(const SampleBuffer& sample, MediaTime filePTS);
    // Hands sound to the encoder, or, while the encoder is busy, to the queue it is drained from as
    // soon as the encoder takes more (in order, ahead of any later sound). False when it can be
    // neither written nor kept (the movie failed, or the queue holds its most).
    bool submitAudio(const SampleBuffer& sample, MediaTime filePTS);
    void drainPendingAudio();
    // Finalize: waits (bounded) until every waiting sound is with the encoder.
    void flushPendingAudio();
    std::optional<SampleBuffer> ownedAudioCopy(const SampleBuffer& sample) const;
    void buildSilenceTemplate();
    bool fillSilence(MediaTime target);
    std::optional<SampleBuffer> trimmedSilence(int frames, MediaTime at);
    void padTracksToCommonEnd();

    // Finalize and discard (RecordingWriter.cpp).
    void finalizeOnQueue(const std::shared_ptr<struct FinalizeDelivery>& delivery);
    void discardOnQueue(std::function<void()> completion);
    bool removeOwnFile() const;
    void handToSink(const SampleBuffer& sample, bool video);
    QString statusNumber() const;
    QString errorText() const;

    // --- constant after construction
    const QString m_outputPath;
    const Profile m_profile;
    const int m_configuredWidth;
    const int m_configuredHeight;
    const int m_sessionIndex;
    const Options m_options;
    std::shared_ptr<Platform::SerialQueue> m_queue;
    std::shared_ptr<Platform::Media::AssetWriter> m_writer;
    bool m_hasAudioInput = false;
    // The file this writer created (and, once finished, the movie that replaced it); writer queue.
    std::uint64_t m_fileDevice = 0, m_fileInode = 0;

    // --- writer queue only
    bool m_sessionStarted = false;
    MediaTime m_sessionStartPTS;
    bool m_stopped = false;
    bool m_loggedFailure = false;
    bool m_paused = false;
    std::optional<MediaTime> m_pauseAnchorPTS;
    MediaTime m_totalPauseOffset = MediaTime::zero();
    Counters m_counts;
    std::unique_ptr<Platform::QueueTimer> m_blackFillTimer;
    bool m_headSilenceDone = false;
    std::optional<SampleBuffer> m_blackFrame;
    std::optional<Platform::Media::VideoFormatDescription> m_lastVideoFormatDesc;
    std::optional<std::pair<int, int>> m_lastVideoDims;
    bool m_loggedDimsDrop = false;
    bool m_loggedGapAudioDrop = false;
    std::optional<SampleBuffer> m_lastRealAudioSample;
    std::optional<SampleBuffer> m_silenceTemplate;
    int m_silenceTemplateFrames = 0;
    int m_silenceTemplateRate = 0;
    bool m_loggedSilenceTrimRefusal = false;
    std::vector<SampleBuffer> m_gatedAudio;
    MediaTime m_lastVideoFrameDuration;
    int m_fillTickCount = 0;
    bool m_postOutageAudioLogged = true;
    MediaTime m_lastWrittenVideoPTS;
    std::int64_t m_lastWrittenVideoTick = -1; // in the movie's video clock, which must rise
    MediaTime m_lastRealAppendFilePTS;
    MediaTime m_busyDropFilePTS; // the last picture the busy encoder could not take
    // A spell of pictures the busy encoder could not take: from the first until it has taken every
    // picture for kBusySpellEndSeconds. Host seconds; 0: none.
    double m_busySpellStartHost = 0;
    double m_busySpellLastDropHost = 0;
    double m_busySpellReportHost = 0;
    int m_busySpellDropped = 0; // since the last line about it
    double m_busySpellSeconds = 0;
    double m_lastRealAppendHostSeconds = 0;
    MediaTime m_resumeFloorPTS;
    AVBufferPool* m_ownedPixelBufferPool = nullptr;
    std::optional<std::tuple<int, int, int>> m_ownedPoolShape;
    bool m_loggedCopyFailure = false;
    std::optional<Platform::Media::AudioStreamDescription> m_firstAudioASBD;
    MediaTime m_lastRawAudioPTS;
    MediaTime m_audioMediaWritten = MediaTime::zero();
    MediaTime m_lastWrittenAudioEndPTS;
    bool m_audioAbandoned = false;
    double m_audioGapMaxAt = 0;
    std::unique_ptr<Platform::Media::PcmConverter> m_pcm;
    struct PendingAudio {
        SampleBuffer sample;
        MediaTime filePTS;
        double seconds = 0;
    };
    std::deque<PendingAudio> m_pendingAudio;
    double m_pendingAudioSeconds = 0;
    bool m_audioPumpRequested = false;
    bool m_loggedAudioWait = false;
    std::int64_t m_encodedAudioEndFrame = -1; // 48 kHz frames from the session start

    // --- edge group, under m_edgeLock
    mutable std::mutex m_edgeLock;
    double m_liveEdgeSeconds = 0;
    int m_appendedFrames = 0;
    bool m_blackFillActive = false;
    double m_blackFillBaseEdge = 0;
    double m_blackFillAnchorHost = 0;
    double m_blackFillBaseSampleTime = 0; // the last real picture's time, on the samples' clock
    double m_lastPictureHost = 0;         // 0: no picture yet
    int m_outageCount = 0;
    double m_unrecordedSeconds = 0; // outages that ended
    double m_outageEndedHost = 0;   // 0: none ended yet
    // The running fill's stretch not recorded starts here: at the last real picture, or where the
    // outage it goes on with was counted to.
    double m_blackFillCountedFromHost = 0;
    bool m_blackFillContinuesOutage = false; // no real picture was written since the last outage
    int m_droppedPictures = 0;               // refused by the busy encoder
    double m_droppedPictureSeconds = 0;
    double m_lastDroppedPictureHost = 0; // 0: none yet
    std::optional<MediaTime> m_publishedSessionStartPTS;
    std::optional<double> m_recordedUntilHost; // the last picture written, on the samples' clock
    FillMode m_fillMode = FillMode::videoAndSilence;
    // The live-review sink has its own lock: it is called under it, so clearing it is final.
    mutable std::mutex m_sinkLock;
    std::shared_ptr<LiveReviewSink> m_liveReviewSink;
};
