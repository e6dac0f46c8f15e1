#pragma once

#include "Platform/Media/FFmpegSupport.h"
#include "Platform/Media/MediaError.h"
#include "Platform/Media/MediaLocation.h"
#include "Platform/Media/StreamDownloader.h"

#include <atomic>
#include <chrono>
#include <memory>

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

    AVFormatContext* context() const { return m_context.get(); }
    const MediaLocation& location() const { return m_location; }

    // Reads the next packet; each read may block for at most `readTimeout` (default 10 s).
    int readPacket(AVPacket* packet);
    void setReadTimeout(std::chrono::milliseconds timeout) { m_readTimeout = timeout; }
    // Makes the blocking call in progress, and every later one, give up.
    void cancel() { m_cancelled.store(true); }

    // The demuxers a local file may use, as FFmpeg's format_whitelist.
    static const char* localFormatWhitelist();

private:
    MediaInput() = default;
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
};

} // namespace Platform::Media
