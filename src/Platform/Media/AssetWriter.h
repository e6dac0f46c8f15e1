#pragma once

#include "Platform/Media/MediaError.h"
#include "Platform/Media/MediaSample.h"
#include "Platform/MediaTime.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace Platform {
class SerialQueue;
}

namespace Platform::Media {

class AssetWriterEncoder;

// Writes a movie file: H.264 video (libx264, 8-bit 4:2:0) and AAC sound (FFmpeg's encoder) in an
// MP4 container, or a QuickTime movie written in fragments that stays readable while it grows. Samples are
// pulled, as the platform's asset writer pulls them: each input asks for data on a caller's serial queue
// whenever it is ready (requestMediaDataWhenReady), the caller appends while it is ready and marks the input
// finished at its end. One worker thread of the writer converts, encodes and muxes; appended samples wait in
// a bounded queue per input (kVideoQueueCapacity pictures, kAudioQueueSeconds of sound). An input is not
// ready while its queue is full or while it is more than kMaxInputLeadSeconds ahead of the other unfinished
// input, so the two tracks reach the file interleaved and neither queue grows without bound.
//
// Sources that deliver in real time (capture) set expectsMediaDataInRealTime: no input then waits for
// the other (a stalled camera must not hold the microphone back) and the picture queue holds
// kRealTimeVideoQueueSeconds of pictures at the expected rate (kRealTimeVideoQueueCapacity at least):
// the encoder's first pictures take that long together while it sets itself up, and a live source
// goes on meanwhile (the queue is empty once it runs).
//
// Status: unknown -> writing (startWriting) -> completed (finishWriting) or failed; cancelled by
// cancelWriting(). A failed or cancelled writer removes the file it started, unless the settings
// say to keep it (a fragmented recording stays playable up to its last fragment). All members may
// be called from any thread.
class AssetWriter : public std::enable_shared_from_this<AssetWriter> {
public:
    enum class Input { video, audio };
    enum class Status { unknown, writing, completed, failed, cancelled };

    enum class FileType { mpeg4, quickTimeMovie };

    static constexpr std::size_t kVideoQueueCapacity = 4;
    static constexpr std::size_t kRealTimeVideoQueueCapacity = 8;
    static constexpr double kRealTimeVideoQueueSeconds = 0.3;
    static constexpr double kAudioQueueSeconds = 1.0;
    static constexpr double kMaxInputLeadSeconds = 1.0;

    struct VideoSettings {
        QSize size;                                  // both dimensions even and positive
        MediaTime frameDuration = MediaTime(1, 30);  // frames are timed in whole frame durations
        int averageBitRate = 6'000'000;              // bit/s; 0 lets the encoder choose (constant quality)
        int maxKeyFrameInterval = 30;                // frames
        QString preset = QStringLiteral("veryfast"); // x264's speed preset
        bool allowsFrameReordering = true;           // B-frames; off, pictures leave in the order they come
        // > 0: pictures are timed on a clock of this many ticks a second at any spacing (a capture's
        // own clock); frameDuration is then only the expected rate. 0: the frame duration is the clock.
        std::int32_t timeScale = 0;
        // Pictures of another size are scaled to `size` instead of failing the movie.
        bool scalesOtherSizes = false;
        int maxEncoderThreads = 0; // 0: the encoder's choice (each frame thread delays a picture)
        // Pictures leave the encoder as soon as its threads allow: no look-ahead (for movies read
        // while they grow).
        bool lowLatency = false;
    };
    struct AudioSettings {
        int sampleRate = 44100;
        int channels = 2;
        int bitRate = 128'000;
    };
    // A piece of a segmented movie: the initialization segment (the header that declares the
    // tracks) or one media segment (a fragment that opens on a key frame).
    enum class SegmentType { initialization = 1, media = 2 };
    // Receives each segment, on the writer's thread, with the length of its pictures in seconds
    // (0 for the initialization segment). It must not call back into the writer.
    using SegmentOutput = std::function<void(SegmentType type, QByteArray bytes, double videoSeconds)>;

    struct Settings {
        QString path; // the file to write (replaced when it exists); empty with a segment output
        FileType fileType = FileType::mpeg4;
        bool optimizeForNetworkUse = true; // the index at the front of the file ("+faststart")
        // > 0: the movie is written in fragments of about this many seconds after an empty index,
        // each flushed to the file once complete, so the file can be read while it grows (and after
        // a crash, up to its last fragment). optimizeForNetworkUse does not apply then.
        double movieFragmentIntervalSeconds = 0;
        // With fragments: once complete, the movie is rewritten as an ordinary one with its index at
        // the front (the samples copied, not encoded again), replacing the fragmented file in one
        // rename. A rewrite that fails (a full disk) leaves the complete fragmented movie.
        bool finishesWithIndexInFront = false;
        bool expectsMediaDataInRealTime = false;
        bool removesFileOnFailure = true;
        // Set: no file is written. The movie leaves as fragmented MPEG-4 through this callback: the
        // initialization segment once writing starts, then one media segment for every
        // segmentIntervalSeconds of pictures. Key frames are forced on every multiple of the interval
        // (and only there), and each media segment ends right before one, so every segment plays on
        // its own after the initialization segment. Needs a video track; fileType must be mpeg4.
        SegmentOutput segmentOutput;
        double segmentIntervalSeconds = 1.0;
        std::optional<VideoSettings> video;
        std::optional<AudioSettings> audio;
    };

    // Checks the settings and finds the encoders; nothing is written yet. Null with `error` when the
    // settings cannot be written (no track, an odd or empty size, a missing encoder).
    static std::shared_ptr<AssetWriter> create(Settings settings, MediaError* error);
    ~AssetWriter();
    AssetWriter(const AssetWriter&) = delete;
    AssetWriter& operator=(const AssetWriter&) = delete;

    const Settings& settings() const { return m_settings; }

    // Opens the encoders and the file and writes its header. False (status failed) when that fails.
    bool startWriting();

    bool isReadyForMoreMediaData(Input input) const;
    // Queues a picture of the video size: BGRA, or a decoded 4:2:0 picture (taken as BT.709 for
    // pictures of 720 lines or more, BT.601 below, limited range, as the output is tagged). Times
    // must grow by at least one frame duration; a picture timed at or before the previous one fails
    // the writer. False when the writer is not writing or the sample is refused.
    bool appendVideo(VideoSample sample);
    // Queues interleaved float sound at the audio settings' rate and channel count. Sound is written
    // gap-free from the first sample's time on; later times only steer the interleaving.
    bool appendAudio(AudioSample sample);
    // No more samples will come for `input`.
    void markAsFinished(Input input);

    // Calls `pump` on `queue` whenever `input` is ready for more data (the pump appends while it is
    // ready and returns), and once more when writing ends before the input was marked finished, so
    // the pump can see the status and stop. Replaces an earlier request for the same input.
    void requestMediaDataWhenReady(Input input, std::shared_ptr<SerialQueue> queue,
                                   std::function<void()> pump);

    // Marks both inputs finished, writes what is queued, flushes the encoders and completes the file.
    // `completion` runs once, on the writer's thread when the status becomes completed or failed, or
    // at once on the caller's thread when writing had already ended (or never started: failed).
    void finishWriting(std::function<void()> completion);
    // Stops writing and removes the file. Samples still queued are dropped.
    void cancelWriting();

    Status status() const;
    std::optional<MediaError> error() const;
    // Video frames written so far.
    std::int64_t writtenVideoFrameCount() const;
    // Fragments flushed to the file so far (fragmented movies only).
    std::int64_t flushedFragmentCount() const;
    // True when a reader can open the file now: a completed movie, or a fragmented one with at least
    // one fragment on disk.
    bool isFileReadable() const;

    // Where a test can make the writer fail (an audio frame is one appended sound sample).
    enum class FaultPoint { startWriting, videoFrame, audioFrame, finishWriting };
    // Called before each such step with the count of earlier steps of that kind; returning true makes
    // that step fail. Process-wide; tests set it and clear it again.
    static void setFaultInjector(std::function<bool(FaultPoint point, std::int64_t index)> injector);

private:
    struct Pump {
        std::shared_ptr<SerialQueue> queue;
        std::function<void()> block;
        bool scheduled = false;
        bool finalCallPending = false;
    };
    struct InputState {
        bool present = false;
        bool finished = false;
        MediaTime lastAppended = MediaTime::invalid();
        Pump pump;
    };

    explicit AssetWriter(Settings settings);
    InputState& state(Input input) { return input == Input::video ? m_video : m_audio; }
    const InputState& state(Input input) const { return input == Input::video ? m_video : m_audio; }
    bool readyLocked(Input input) const;
    std::size_t videoQueueCapacity() const;
    void schedulePumpsLocked();
    void schedulePumpLocked(Input input);
    void failLocked(const MediaError& error);
    void run();
    bool writeNext();
    void complete();

    Settings m_settings;
    std::unique_ptr<AssetWriterEncoder> m_encoder; // used by the worker thread only after start
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    Status m_status = Status::unknown;
    std::optional<MediaError> m_error;
    InputState m_video;
    InputState m_audio;
    std::deque<VideoSample> m_videoQueue;
    std::deque<AudioSample> m_audioQueue;
    std::int64_t m_queuedAudioFrames = 0;
    bool m_finishRequested = false;
    bool m_workerDone = false; // the worker has finished with the file
    std::function<void()> m_completion;
    std::int64_t m_writtenVideoFrames = 0;
    std::int64_t m_writtenAudioSamples = 0;
    std::atomic<std::int64_t> m_flushedFragments{0};
    std::thread m_thread;
};

} // namespace Platform::Media
