#pragma once

#include "Platform/Media/FrameRenderer.h"
#include "Platform/Media/PlaybackTimeline.h"
#include "Platform/Media/VideoFrame.h"
#include "Platform/Media/VideoTrackReader.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace Platform::Media {

// The video half of a playing item: one worker thread that seeks and decodes frames of the item's
// timeline in order into a bounded queue the main thread takes them from. The queue holds decoded
// (YUV) pictures, a fraction of their size in RGB; the consumer converts the ones it shows.
//
// Queue policy: capacity kQueueCapacity; when it is full the worker waits (blocks) and nothing is
// lost; a seek empties it. Late frames are dropped by the consumer (the Player), which counts them.
class VideoPipeline {
public:
    static constexpr std::size_t kQueueCapacity = 6;

    // When the reader moves to frame threads: once it has settled after a seek, a consumer that
    // keeps finding the queue empty when a frame arrives is waiting for the decoder. Frames that
    // waited on their source (a live stream's next segment) say nothing about decoding and do not
    // count. The move is for good: later seeks and readers of the pipeline keep frame threads.
    class ArrivalWatch {
    public:
        static constexpr int kSettleFrames = 2 * int(kQueueCapacity);
        static constexpr int kEmptyArrivalsBeforeThreads = 3;
        void noteSeek();
        // True once, at the arrival that decides the move.
        bool noteArrival(bool queueWasEmpty, bool waitedOnSource);
        bool prefersThreads() const { return m_prefersThreads; }

    private:
        int m_framesSinceSeek = 0;
        int m_emptyArrivals = 0;
        bool m_prefersThreads = false;
    };

    struct Entry {
        enum class Kind { Frame, SeekResult, EndOfStream, Failed };
        Kind kind = Kind::Frame;
        std::uint64_t generation = 0;
        VideoFramePtr frame; // Frame and SeekResult
        MediaError error;    // Failed
    };

    // Starts the worker. `framesAvailable` runs on the worker thread after a new entry the consumer
    // may be waiting for: the first in an empty queue, the one that fills it, and every entry that is
    // not a frame. Frames added behind a waiting one are not announced (the consumer times the head
    // itself), which keeps the main thread from waking for every decoded frame. It must only post.
    // The worker keeps the pipeline alive until it has finished.
    static std::shared_ptr<VideoPipeline> start(std::shared_ptr<const PlaybackTimeline> timeline,
                                                QSize outputHint, std::function<void()> framesAvailable);
    ~VideoPipeline();
    VideoPipeline(const VideoPipeline&) = delete;
    VideoPipeline& operator=(const VideoPipeline&) = delete;

    // Any thread. Replaces a seek not yet started and abandons one in progress; entries of older
    // generations are discarded. After the seek result the worker keeps decoding ahead.
    // A frame step (exact, one frame back) keeps less of what it decodes than a scrub's seek.
    void seek(std::uint64_t generation, MediaTime target, SeekTolerance tolerance, MediaTime snap,
              bool frameStep = false);
    // Any thread. How fast the consumer shows the frames (1 = real time): the readers decode on
    // one thread or on several by it.
    void setPlaybackRate(double rate);
    // The size the consumer draws at (kept for the consumer; the queue holds decoded pictures).
    void setOutputHint(QSize hint);
    // Consumer side (the main thread): entries of `generation` only; older ones are dropped.
    std::optional<Entry> peek(std::uint64_t generation);
    std::optional<Entry> pop(std::uint64_t generation);
    std::size_t queuedCount() const;
    // Any thread. A decoded picture the consumer is done with, let go on the worker: a decoder's
    // picture pool is locked while the worker fills a new picture for it (zeroed: milliseconds at
    // 1080p), and a consumer letting go of a picture at that moment would wait that long.
    void recycle(SharedFrame picture);
    // Stops the worker and waits for it, at most kStopWaitMs: a read stuck in the kernel (a network
    // mount that went away) then finishes on its own later instead of freezing the caller.
    void stop();
    static constexpr int kStopWaitMs = 2000;

private:
    VideoPipeline(std::shared_ptr<const PlaybackTimeline> timeline, QSize outputHint,
                  std::function<void()> framesAvailable);

    struct SeekCommand {
        std::uint64_t generation = 0;
        MediaTime target;
        SeekTolerance tolerance;
        MediaTime snap;
        bool frameStep = false;
    };

    void run();
    void performSeek(const SeekCommand& command);
    void produceNext(std::uint64_t generation);
    bool cancelled() const;
    VideoTrackReader* readerFor(int segmentIndex, MediaError* error);
    void noteSeek(VideoTrackReader& reader, MediaTime sourceTarget, const SeekCommand& command);
    void releaseDecodedRuns();
    std::shared_ptr<VideoFrame> makeFrame(const DecodedVideoFrame& decoded, int segmentIndex, MediaTime time);
    VideoFramePtr makeBlackFrame(MediaTime time);
    void push(std::uint64_t generation, Entry entry);
    void pushFirstFrameOf(std::uint64_t generation, int segmentIndex, Entry::Kind kind);
    void noteArrival(bool queueWasEmpty, bool waitedOnSource);
    void adjustReaderPace(VideoTrackReader& reader);

    std::shared_ptr<const PlaybackTimeline> m_timeline;
    std::function<void()> m_framesAvailable;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Entry> m_queue;
    std::vector<SharedFrame> m_recycled; // let go on the worker's next turn
    std::optional<SeekCommand> m_pendingSeek;
    std::atomic<bool> m_seekPending{false};
    std::atomic<bool> m_stopping{false};
    std::atomic<double> m_playbackRate{1.0};
    std::uint64_t m_generation = 0;
    bool m_producing = false;
    QSize m_outputHint;

    // Worker state.
    // Open readers by source and track, most recently used last; a few stay open so moving back
    // and forth across segment seams does not reopen files.
    std::vector<std::pair<QString, std::unique_ptr<VideoTrackReader>>> m_readers;
    int m_segment = -1;      // the segment being read, -1 in a gap
    MediaTime m_gapPosition; // where the gap being shown started
    MediaTime m_lastEmitted; // timeline time of the last frame queued
    ArrivalWatch m_arrivals;
    bool m_lastFrameWaitedOnSource = false; // of the frame being pushed
    bool m_loggedThreads = false;
    // While a reader keeps the frames it decodes for a scrub: when they are let go.
    std::optional<std::chrono::steady_clock::time_point> m_runsKeptUntil;
    std::thread m_thread;
    bool m_finished = false; // the worker has left run(); under m_mutex
    std::condition_variable m_done;
};

} // namespace Platform::Media
