#pragma once

// Small helpers around the FFmpeg C API shared by the media engine: owning pointers, error texts
// and conversions between stream timestamps and MediaTime.

#include "Platform/Media/MediaError.h"
#include "Platform/MediaTime.h"

#include <QString>

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

namespace Platform::Media {

// Frames wider or taller than this are refused as damaged or hostile input.
inline constexpr int kMaxVideoDimension = 16384;
// Decode errors in a row after which a track is given up as damaged.
inline constexpr int kMaxConsecutiveDecodeErrors = 200;

struct FormatContextDeleter {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

// A decoded frame shared between threads; the buffers are reference-counted by FFmpeg.
using SharedFrame = std::shared_ptr<const AVFrame>;

inline FramePtr allocateFrame() {
    return FramePtr(av_frame_alloc());
}
inline PacketPtr allocatePacket() {
    return PacketPtr(av_packet_alloc());
}
// A new reference to `frame`'s buffers.
SharedFrame shareFrame(const AVFrame* frame);
// Takes ownership of `frame` (which may be null) as a shared frame.
SharedFrame adoptFrame(AVFrame* frame);

// Sends FFmpeg's own messages of error level and worse to our log ("[Zentu.FFmpeg]"), once per process.
void routeFfmpegLogging();

// FFmpeg's text for an error code ("Invalid data found when processing input").
QString ffmpegErrorText(int errorCode);
// A failed write of an output file: `sentence` with FFmpeg's text for `errorCode` in brackets ("The movie
// file could not be written (%1)."), coded DiskFull when the disk or the file size limit is full, else
// WriteFailed.
MediaError ffmpegWriteError(int errorCode, const QString& sentence);

// A time base we can compute with: both parts positive and not absurdly fine or coarse.
bool isUsableTimeBase(AVRational timeBase);

// `timestamp` ticks of `timeBase` as a MediaTime, exact where the time base allows it.
MediaTime mediaTimeFromTimestamp(std::int64_t timestamp, AVRational timeBase);
// `time` in ticks of `timeBase`, rounded down (toward the earlier tick) unless `roundUp`.
std::int64_t timestampFromMediaTime(MediaTime time, AVRational timeBase, bool roundUp = false);
// Exact comparison of a stream timestamp with a media time: <0, 0, >0.
int compareTimestamp(std::int64_t timestamp, AVRational timeBase, MediaTime time);

// Exact arithmetic on media times with a common time scale where one fits, else nanoseconds.
MediaTime addTimes(MediaTime a, MediaTime b);
MediaTime subtractTimes(MediaTime a, MediaTime b);
// `time` scaled by `factor` (playback rates), at nanosecond precision.
MediaTime scaleTime(MediaTime time, double factor);
// The larger and smaller of two numeric times.
MediaTime maxTime(MediaTime a, MediaTime b);
MediaTime minTime(MediaTime a, MediaTime b);

} // namespace Platform::Media
