#pragma once

// What the video track reader's decoding and its choice of decoder share: how a decoder is opened
// and how long a fresh one runs before its cost counts.
#include "Platform/Media/FFmpegSupport.h"
#include "Platform/Media/MediaError.h"

namespace Platform::Media {

// Pictures a fresh decoder decodes before its cost is measured: the first ones cost two or three
// times the rest (memory touched for the first time, caches cold) and would decide for threads.
inline constexpr int kColdDecoderPictures = 12;

// A decoder for the stream on `threads` threads (0: as many as FFmpeg picks), or null with the
// reason in `error`.
CodecContextPtr openVideoDecoder(const AVCodec* decoder, const AVStream* stream, int threads,
                                 MediaError* error);

} // namespace Platform::Media
