#include "Platform/Media/RandomAccessPoint.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace Platform::Media {
namespace {

// The size of the length before each unit of a length-prefixed (MP4-style) stream, from the
// decoder configuration record in the extradata; 0 when the stream uses start codes instead.
int unitLengthSize(const AVCodecParameters& parameters) {
    const std::uint8_t* extra = parameters.extradata;
    const int size = parameters.extradata_size;
    if (!extra || size < 1 || extra[0] != 1)
        return 0;
    if (parameters.codec_id == AV_CODEC_ID_H264)
        return size >= 5 ? (extra[4] & 3) + 1 : 0;
    if (parameters.codec_id == AV_CODEC_ID_HEVC)
        return size >= 22 ? (extra[21] & 3) + 1 : 0;
    return 0;
}

// Calls `visit` with the first byte of each unit; stops early when it returns true.
bool anyUnit(const std::uint8_t* data, std::size_t size, int lengthSize,
             const std::function<bool(std::uint8_t)>& visit) {
    if (lengthSize > 0) {
        std::size_t at = 0;
        while (at + static_cast<std::size_t>(lengthSize) <= size) {
            std::size_t length = 0;
            for (int i = 0; i < lengthSize; ++i)
                length = (length << 8) | data[at + static_cast<std::size_t>(i)];
            at += static_cast<std::size_t>(lengthSize);
            if (length == 0 || length > size - at)
                return false;
            if (visit(data[at]))
                return true;
            at += length;
        }
        return false;
    }
    // Start codes: 00 00 01 before each unit.
    for (std::size_t i = 0; i + 3 < size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if (visit(data[i + 3]))
                return true;
            i += 2;
        }
    }
    return false;
}

bool isH264Idr(std::uint8_t header) {
    return (header & 0x1f) == 5;
}

bool isHevcIdr(std::uint8_t header) {
    const int type = (header >> 1) & 0x3f;
    return type == 19 || type == 20; // IDR_W_RADL, IDR_N_LP
}

} // namespace

bool startsIndependentPictures(const AVCodecParameters& parameters, const AVPacket& packet) {
    if (!packet.data || packet.size <= 0)
        return false;
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(parameters.codec_id);
    if (descriptor && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY))
        return true;
    const auto size = static_cast<std::size_t>(packet.size);
    switch (parameters.codec_id) {
    case AV_CODEC_ID_H264:
        return anyUnit(packet.data, size, unitLengthSize(parameters), isH264Idr);
    case AV_CODEC_ID_HEVC:
        return anyUnit(packet.data, size, unitLengthSize(parameters), isHevcIdr);
    default:
        return false;
    }
}

} // namespace Platform::Media
