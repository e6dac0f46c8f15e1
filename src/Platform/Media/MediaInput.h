#pragma once

#include "Platform/Media/FFmpegSupport.h"
#include "Platform/Media/GrowingMovieSource.h"
#include "Platform/Media/LiveListNumbering.h"
#include "Platform/Media/MediaError.h"
#include "Platform/Media/MediaLocation.h"
#include "Platform/Media/StreamDownloader.h"
#include "Platform/Media/StreamTimeContinuity.h"
#include "Platform/MediaTime.h"

#include <QList>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace Platform::Media {

// An opened container, read under the rules of its MediaLocation, with a deadline that FFmpeg's
// blocking calls check. One thread at a time; cancel() from any thread.
class MediaInput {
public:
    using Clock = std::chrono::steady_clock;

    ~MediaInput();
    MediaInput(const MediaInput&) = delete;
    MediaInput& operator=(const MediaInput&) = delete;

    // Opens and probes `location` within `timeout`. On failure returns null and fills `error`.
    // A local path must be a regular file: a FIFO or a device would block the reading thread.
    // A live-review playlist is read from segment `liveStartSegment` (0: its first).
    static std::unique_ptr<MediaInput> open(const MediaLocation& location, std::chrono::milliseconds timeout,
                                            MediaError* error, int liveStartSegment = 0);
    // As open(), for a check of a remote stream: it gives up as soon as a part of the stream is
    // refused for good (MediaErrorCode::PartRefused: larger than we read, compressed beyond that, or
    // a playlist where video should be), where FFmpeg would read a live list on and on until the
    // time runs out.
    static std::unique_ptr<MediaInput> openToCheck(const MediaLocation& location,
                                                   std::chrono::milliseconds timeout, MediaError* error);

    AVFormatContext* context() const { return m_context.get(); }
    const MediaLocation& location() const { return m_location; }

    // Reads the next packet; each read may block for at most `readTimeout` (default 10 s). A live
    // stream's packets come with times that run on across the stream's own jumps
    // (StreamTimeContinuity).
    int readPacket(AVPacket* packet);
    void setReadTimeout(std::chrono::milliseconds timeout) { m_readTimeout = timeout; }
    // Makes the blocking call in progress, and every later one, give up.
    void cancel() { m_cancelled.store(true); }

    // The demuxers a local file may use, as FFmpeg's format_whitelist.
    static const char* localFormatWhitelist();

    // Told the path of every local file about to be opened, on the thread that opens it, before
    // anything of the file is looked at; the open goes on once it returns. Process-wide, for tests
    // (which set it and clear it again); nothing sets it in the program.
    static void setLocalOpenObserver(std::function<void(const QString& path)> observer);

    // A growing recording read through the fragment index of its snapshot (GrowingMovieSource), or
    // null. The demuxer then knows the key frames of the fragments it has read only.
    const GrowingMovieSource* growingMovie() const { return m_growing.get(); }
    // Seeks stream `streamIndex` back to `timestamp` (its time base) or before it, to a point from
    // which reading on passes `timestamp` with no packet missing: av_seek_frame with
    // AVSEEK_FLAG_BACKWARD, or, in a growing recording read through its fragment index, the seek
    // that index needs. FFmpeg's result.
    int seekBackward(int streamIndex, std::int64_t timestamp);
    // A remote stream whose list slides on (no end known). FFmpeg's playlist reader cannot seek in
    // one: it finds a time by adding up the durations the list holds now from the first time it
    // read, and then skips packets until their time reaches the one it found, which a stream whose
    // time went back never does. Its readers read on from where they are, or open it again.
    bool isLiveStream() const { return m_continuity.has_value(); }
    // A live stream whose list has said since that no segment follows: its reading ends where the
    // list does. The demuxing thread.
    bool liveListEnded() const { return m_remoteNumbering.sawEnd(); }
    // A live stream opened again (before its first packet is read): its packets are placed from
    // `sourceTime` (the stream's own timeline, as the earlier reading had it) on.
    void placeFirstPacketsAt(MediaTime sourceTime);
    // A live stream opened again (before its first packet is read) to read on where `earlier`, a
    // reading of the same stream, left off: its packets get the times `earlier`'s would have had,
    // on the stream's own clock, and a jump of that clock is taken out as `earlier` would.
    void continueTimelineOf(const MediaInput& earlier);

    // Why a part of a remote stream was refused for good; the first refusal is the one told.
    enum class Refusal { None, PlaylistTooLarge, PlaylistPacked, PartTooLarge, PartPacked, PlaylistAsPart };
    // What a refusal is told as (empty for None).
    static QString refusalText(Refusal refusal);

private:
    MediaInput() = default;

    static std::unique_ptr<MediaInput> open(const MediaLocation& location, std::chrono::milliseconds timeout,
                                            MediaError* error, int liveStartSegment,
                                            bool throughFragmentIndex, bool endsAtRefusal);
    void noteRefusal(Refusal refusal);
    static int interruptCallback(void* opaque);
    static int guardedIoOpen(AVFormatContext* context, AVIOContext** pb, const char* url, int flags,
                             AVDictionary** options);
    static int guardedIoClose(AVFormatContext* context, AVIOContext* pb);
    bool allowsNestedUrl(const char* url) const;

    MediaLocation m_location;
    QString m_mainUrl;
    FormatContextPtr m_context;
    std::atomic<bool> m_cancelled{false};
    std::atomic<Clock::rep> m_deadline{0};
    std::chrono::milliseconds m_readTimeout{10000};
    int (*m_defaultIoOpen)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) = nullptr;
    int (*m_defaultIoClose)(AVFormatContext*, AVIOContext*) = nullptr;
    StreamAddressRules m_remoteRules;      // a remote stream's, decided from its own address at open
    AVIOContext* m_remoteMainIo = nullptr; // a remote stream's playlist, closed by us after the context
    std::atomic<Refusal> m_remoteRefusal{Refusal::None}; // a part of a remote stream refused for good
    bool m_endsAtRefusal = false;                        // a check: the open ends at the refusal
    std::atomic<bool> m_remoteCutOffArriving{false};     // the time ran out while a part still arrived
    std::atomic<int> m_remoteSegmentsRead{0};            // segments of a remote stream fetched whole
    QList<QUrl> m_remotePlaylists;       // the playlists a remote stream's own one names; set before reading
    LiveListNumbering m_remoteNumbering; // every list FFmpeg reads of a remote stream
    std::optional<StreamTimeContinuity> m_continuity; // a live remote stream's, once opened
    std::unique_ptr<GrowingMovieSource> m_growing;    // its input outlives the context that reads it
};

} // namespace Platform::Media
