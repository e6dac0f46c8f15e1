#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace Platform::Media {

// Whether a fresh decoder started at `packet` gives every picture from there on exactly as a decoder
// that has run since an earlier key frame does: the packet of an intra-only format, or an H.264 or
// HEVC packet holding an instantaneous refresh (IDR) picture. A key frame of an open group of
// pictures does not qualify: pictures after it in the file may be shown before it and refer to
// the group before. False for every other format, and for anything that does not parse.
bool startsIndependentPictures(const AVCodecParameters& parameters, const AVPacket& packet);

} // namespace Platform::Media
