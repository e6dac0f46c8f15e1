#pragma once

#include "Platform/Media/FFmpegSupport.h"
#include "Platform/Media/MediaError.h"
#include "Platform/Media/MediaInput.h"
#include "Platform/MediaTime.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace Platform::Media {

class DecodedRun;

// A decoded picture with its presentation time on the asset's timeline.
struct DecodedVideoFrame {
    SharedFrame frame;
    MediaTime time;
    MediaTime duration; // from the container, or one nominal frame
};

// Tolerances of a seek, as the player's callers give them.
struct SeekTolerance {
    MediaTime before = MediaTime::zero();
    MediaTime after = MediaTime::zero();
    // For a picture shown to the user (a player's seek): a bounded window that has to be decoded
    // lands on the picture at the target, not on the first one inside the window, and a key frame
    // before the target is only where the decoding starts. Unset, the cheapest frame inside the window.
    bool showsTarget = false;
    bool isZero() const;
    static SeekTolerance exact() { return {}; }
};

// Demuxes and decodes one video track of one file, and lands on the exact frame of a seek: to the
// key frame at or before the target, then forward, discarding the frames before it. Used by one
// thread at a time (the player's video worker, an image generator's queue); cancel() from any
// thread makes a running seek give up.
class VideoTrackReader {
public:
    using CancelCheck = std::function<bool()>;

    // `decoderThreads` for a reader that plays: one decoding thread while frames are decoded at the
    // pace they are shown (less work per frame than frame threads, and the first picture comes
    // sooner), frame threads for what decodes in bursts (a seek far from its key frame) and for
    // streams one thread cannot keep up with. The decoder changes over where a fresh one gives the
    // same pictures: at a seek, or at a refresh picture (startsIndependentPictures).
    static constexpr int kAdaptiveThreads = -1;
    // `decoderThreads` for a reader that decodes one picture at a time, far from its key frame
    // (captures, thumbnails): two frame threads per core, so the cores keep decoding while some
    // threads wait on the pictures theirs refer to.
    static constexpr int kBurstThreads = -2;

    // `trackId` < 0 takes the first video track. `origin` is the asset's origin (MediaAsset), so
    // times match the asset's. `decoderThreads` 0 lets FFmpeg pick one per core, kAdaptiveThreads
    // and kBurstThreads as above, any other count is used as it is.
    static std::unique_ptr<VideoTrackReader> open(const MediaLocation& location, int trackId,
                                                  MediaTime origin, int decoderThreads, MediaError* error);
    // The same on a container opened already (MediaAsset::takeOpenedInput): the file is not
    // opened and probed a second time.
    static std::unique_ptr<VideoTrackReader> open(std::unique_ptr<MediaInput> input, int trackId,
                                                  MediaTime origin, int decoderThreads, MediaError* error);
    ~VideoTrackReader();

    // The frame shown at `target`: the last frame starting at or before it (exact seeks), or a key
    // frame inside the tolerance window, else the first frame inside it (but see showsTarget). A
    // target before the first frame gives the first frame, one after the last gives the last.
    // `snap` widens "at or before" by half a tick of the caller's time scale, so a target rounded to
    // 1/600 s still finds its frame. Null when cancelled, on a decode failure (with `error`), or
    // when the track holds no frame at all.
    std::optional<DecodedVideoFrame> seek(MediaTime target, SeekTolerance tolerance, MediaTime snap,
                                          const CancelCheck& cancelled, MediaError* error);
    // The frame after the last one returned; null at the end of the track.
    std::optional<DecodedVideoFrame> next(const CancelCheck& cancelled);

    bool atEnd() const;
    // True when the track ended on a read or decode error rather than at the end of the file.
    bool stoppedEarly() const { return m_stoppedEarly; }
    MediaTime nominalFrameDuration() const { return m_nominalFrameDuration; }
    MediaTime lastReturnedTime() const { return m_lastReturnedTime; }
    const AVStream* stream() const { return m_stream; }
    void cancel();
    // Frames decoded since opening (those discarded on the way to a seek target included).
    std::int64_t decodedFrameCount() const { return m_decodedFrames; }

    // Adaptive readers: how fast the frames are shown (1 = real time). Above what one thread
    // decodes comfortably the reader moves to frame threads, and back below it.
    void setPlaybackRate(double rate) { m_playbackRate = rate > 0 ? rate : 1.0; }
    // Adaptive readers: the frames came too late for their consumer; from now on this reader
    // decodes on frame threads.
    void preferThreadedDecoding() { m_preferThreads = true; }
    // Whether the frame next() returned last waited mostly on its source's data (a live stream's
    // next segment), not on decoding.
    bool lastFrameWaitedOnSource() const { return m_lastFrameWaitedOnSource; }
    // Whether the decoder in use runs on a single thread.
    bool decodesOnOneThread() const { return m_codecThreads == 1; }
    // Adaptive readers: CPU seconds a picture has cost the single decoding thread in steady
    // decoding (seeks left out); 0 until enough pictures were decoded that way to judge. Streams
    // of one size and rate differ several times over in this cost (reference pictures, B-frames,
    // bit rate), so it, not the size, decides whether one thread keeps up.
    double secondsPerPictureOnOneThread() const;
    // The clock that cost is read from: the calling thread's CPU time unless set (a thread's own
    // time holds still while other programs take the core, so a busy machine does not inflate it).
    using CostClock = std::function<double()>;
    void setCostClock(CostClock clock) { m_costClock = std::move(clock); }

    // While on, copies of the frames decoded one after another are kept (at most kRunBudgetBytes):
    // an exact seek back inside them takes its frame from there, and the frames after it follow
    // from there too, so scrubbing back through a key-frame interval decodes it once. Off drops
    // the copies already returned; those still to come are returned first and dropped as they go.
    void keepDecodedRun(bool keep);
    bool keepsDecodedRun() const { return m_keepRun; }
    // A whole two-second key-frame interval of 1080p (120 frames of about 3.1 MB): scrubbing back
    // across a key frame then decodes the interval before it once, not once per target. The
    // memory is mapped as frames arrive and goes back a second after the last seek.
    static constexpr std::size_t kRunBudgetBytes = std::size_t(400) << 20;
    // A frame step back keeps only this much before its target: one step decodes no more than it
    // must (frames nothing refers to are skipped before it), and the next thirty steps need none.
    static constexpr std::size_t kStepRunReachBytes = std::size_t(100) << 20;
    // How much of what lies before the next seek's target the run keeps (kRunBudgetBytes unless
    // set), as bytes of frames.
    void setRunReach(std::size_t bytes) { m_runReachBytes = bytes; }

private:
    VideoTrackReader() = default;
    enum class DecodeStatus { Frame, End, Cancelled, Failed };
    DecodeStatus decodeFrame(DecodedVideoFrame& out, const CancelCheck& cancelled);
    // The next frame in order: the one a seek read past, then the kept run's, then a decoded one.
    DecodeStatus pull(DecodedVideoFrame& out, const CancelCheck& cancelled);
    void keepInRun(const DecodedVideoFrame& frame);
    std::optional<DecodedVideoFrame> seekInRun(MediaTime snapped);
    // One nominal frame as a stream duration.
    std::int64_t nominalFrameTimestamps() const;
    // How far back a kept run reaches with `bytes` of frames, as a stream duration.
    std::int64_t runSpanTimestamps(std::size_t bytes) const;
    // Moves the input to the key frame at or before `timestamp`; `burstTarget` is where the seek
    // decodes to from there, which chooses the decoder of an adaptive reader at the first packet.
    void repositionTo(std::int64_t timestamp, std::int64_t burstTarget);
    bool shouldDecodeForwardTo(std::int64_t targetTimestamp) const;
    // A live-review playlist: opens it again from the segment holding `timestamp`.
    bool reopenLiveAt(std::int64_t timestamp);
    // A remote live stream that moves again after its reads ended for a while: opens it again at its
    // live edge, its pictures on the timeline of the reading before (MediaInput::continueTimelineOf).
    // When that fails, the reading before goes on.
    void readOnFromLiveEdge();
    // Reads from `input` (the same stream opened again) from now on, its other tracks left out.
    void takeInput(std::unique_ptr<MediaInput> input);
    std::optional<std::int64_t> keyFrameAtOrBefore(std::int64_t timestamp) const;
    std::optional<std::int64_t> keyFrameAtOrAfter(std::int64_t timestamp) const;
    MediaTime toAssetTime(std::int64_t timestamp) const;
    std::int64_t toStreamTimestamp(MediaTime assetTime, bool roundUp = false) const;
    std::optional<DecodedVideoFrame> takeLookahead();
    DecodedVideoFrame accept(DecodedVideoFrame frame);
    // Adaptive decoding.
    bool steadyDecodingFitsOneThread() const;
    void chooseBurstDecoder(const AVPacket& firstPacket);
    // The decoder with `threads` takes over; the one in use is put aside for the next change.
    bool changeDecoder(int threads);
    // Frame threads for steady playback at the measured cost; 0 (one per core) before it is known.
    int steadyFrameThreads() const;
    // Steady playback wants the other kind of decoder: it is opened now and takes over at the next
    // refresh picture (shouldChangeDecoderAt).
    void prepareDecoderChange();
    bool shouldChangeDecoderAt(const AVPacket& packet) const;
    void beginDecoderChange();
    void finishDecoderChange();
    void sendPacket(AVPacket* packet);
    bool measuresDecodingCost() const;
    void noteDecodingCost(double seconds);
    bool changingDecoder() const { return m_changeOverPacket->data != nullptr; }
    // A live stream's read that ended (`readResult`): waits kLiveReadPause before it is read again.
    // False when the reader or the caller was cancelled meanwhile.
    bool waitToReadLiveOn(int readResult, const CancelCheck& cancelled);
    static constexpr auto kLiveReadPause = std::chrono::milliseconds(500);

    std::unique_ptr<MediaInput> m_input;
    std::mutex m_inputMutex; // cancel() against a live playlist's reopening
    bool m_cancelled = false;
    const AVCodec* m_decoder = nullptr;
    CodecContextPtr m_codec;
    int m_codecThreads = 0;      // of the decoder in use: 1, a fixed count, or 0 (one per core)
    CodecContextPtr m_idleCodec; // adaptive readers: the other decoder, flushed, kept for a while
    int m_idleThreads = 0;
    std::int64_t m_framesSinceChange = 0;
    // Steady playback wants the other kind of decoder, with these threads: the idle one, once
    // opened, is it.
    static constexpr int kNothingPrepared = -1;
    int m_preparedThreads = kNothingPrepared;
    bool changePrepared() const { return m_preparedThreads != kNothingPrepared; }
    std::int64_t m_burstTarget = AV_NOPTS_VALUE; // where the seek since the last reposition decodes to
    bool m_burstDecoderChosen = true;
    bool m_adaptive = false;
    double m_playbackRate = 1.0;
    bool m_preferThreads = false;
    std::chrono::steady_clock::duration m_sourceWait{};
    bool m_lastFrameWaitedOnSource = false;
    CostClock m_costClock;
    double m_secondsPerPicture = 0; // a running mean over the latest pictures
    int m_costSamples = 0;
    int m_coldPictures = 0; // of the decoder in use, still to decode before its cost is measured
    // While the decoder gives out its last frames before the prepared one takes over: the refresh
    // picture's packet that one started on (empty otherwise).
    PacketPtr m_changeOverPacket;
    AVStream* m_stream = nullptr;
    int m_streamIndex = -1;
    MediaTime m_origin = MediaTime::zero();
    MediaTime m_nominalFrameDuration = MediaTime(1, 30);
    PacketPtr m_packet;
    FramePtr m_frame;
    std::optional<DecodedVideoFrame> m_lookahead;
    bool m_inputDrained = false; // end of file reached and the decoder told so
    bool m_finished = false;     // the decoder has returned its last frame
    std::int64_t m_lastDecodedTimestamp = AV_NOPTS_VALUE;
    MediaTime m_lastReturnedTime = MediaTime::invalid();
    std::optional<DecodedVideoFrame> m_lastReturned;
    std::int64_t m_decodedFrames = 0;
    int m_consecutiveErrors = 0;
    bool m_stoppedEarly = false;
    // A live stream whose reads end for now: since when (a list that stands still, an outage).
    std::optional<std::chrono::steady_clock::time_point> m_liveStallStartedAt;
    // While a seek decodes towards its target: the target as a stream timestamp, and the latest
    // packet time at or before it seen so far. A frame no other frame depends on, timed before that
    // packet, can never be the answer, so it is not decoded at all.
    std::int64_t m_skipTargetTimestamp = AV_NOPTS_VALUE;
    std::int64_t m_latestPacketBeforeTarget = AV_NOPTS_VALUE;
    // While a run is kept, frames before this are still skipped on the way to a target: those
    // further back than the run can hold. Frames before it never join the run.
    std::int64_t m_runFloorTimestamp = AV_NOPTS_VALUE;
    bool m_keepRun = false;
    std::size_t m_runReachBytes = kRunBudgetBytes;
    std::unique_ptr<DecodedRun> m_run;
    std::size_t m_replay = 0; // the run's frames from here on come before any newly decoded one
};

} // namespace Platform::Media
