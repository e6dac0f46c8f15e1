#pragma once

#include "Platform/Media/FFmpegSupport.h"
#include "Platform/MediaTime.h"

#include <QImage>

#include <vector>

namespace Platform::Media {

// One picture on its way from an AssetReader to an AssetWriter. Either `image` holds it as 32-bit
// BGRA (QImage::Format_RGB32 or Format_ARGB32_Premultiplied, which are BGRA in memory), or, when
// `image` is null, `frame` holds a decoded 8-bit YUV 4:2:0 picture passed on as the decoder made
// it. Shared read-only: whoever changes the pixels makes its own copy first.
struct VideoSample {
    QImage image;
    SharedFrame frame;
    MediaTime time; // presentation time on the timeline being written

    bool isEmpty() const { return image.isNull() && !frame; }
    int width() const;
    int height() const;
};

// Sound as interleaved 32-bit float frames (one sample per channel) starting at `time`.
struct AudioSample {
    std::vector<float> interleaved;
    MediaTime time;

    int frameCount(int channels) const {
        return channels > 0 ? static_cast<int>(interleaved.size()) / channels : 0;
    }
};

inline int VideoSample::width() const {
    return !image.isNull() ? image.width() : (frame ? frame->width : 0);
}

inline int VideoSample::height() const {
    return !image.isNull() ? image.height() : (frame ? frame->height : 0);
}

} // namespace Platform::Media
