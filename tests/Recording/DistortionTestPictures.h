#pragma once

// Small synthetic pictures for the distortion tests: grey levels given per pixel, made as BGRA and
// handed over in the pixel format a source delivers (cameras: YUYV, planar 4:2:2 from MJPEG, NV12;
// decoders: YUV 4:2:0; stand-ins: packed RGB).

#include "Platform/Media/FFmpegSupport.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace DistortionTest {

using Platform::Media::SharedFrame;

inline SharedFrame bgraPicture(int width, int height, const std::function<int(int x, int y)>& grey) {
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_BGRA;
    frame->width = width;
    frame->height = height;
    EXPECT_GE(av_frame_get_buffer(frame, 0), 0);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = frame->data[0] + std::ptrdiff_t(y) * frame->linesize[0];
        for (int x = 0; x < width; ++x) {
            const auto value = static_cast<std::uint8_t>(grey(x, y));
            row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = value;
            row[4 * x + 3] = 255;
        }
    }
    return Platform::Media::adoptFrame(frame);
}

// `picture` (BGRA) as `format`.
inline SharedFrame inFormat(const SharedFrame& picture, AVPixelFormat format) {
    if (format == AV_PIX_FMT_BGRA)
        return picture;
    AVFrame* frame = av_frame_alloc();
    frame->format = format;
    frame->width = picture->width;
    frame->height = picture->height;
    EXPECT_GE(av_frame_get_buffer(frame, 0), 0);
    SwsContext* scaler = sws_getContext(picture->width, picture->height, AV_PIX_FMT_BGRA, picture->width,
                                        picture->height, format, SWS_POINT, nullptr, nullptr, nullptr);
    EXPECT_NE(scaler, nullptr) << av_get_pix_fmt_name(format);
    if (scaler)
        sws_scale(scaler, picture->data, picture->linesize, 0, picture->height, frame->data, frame->linesize);
    sws_freeContext(scaler);
    return Platform::Media::adoptFrame(frame);
}

inline SharedFrame greyPicture(int width, int height, const std::function<int(int x, int y)>& grey,
                               AVPixelFormat format = AV_PIX_FMT_BGRA) {
    return inFormat(bgraPicture(width, height, grey), format);
}

// Alternating dark and light lines: what a capture box that lost its field order delivers.
inline SharedFrame stripedPicture(int width, int height, AVPixelFormat format = AV_PIX_FMT_BGRA) {
    return greyPicture(
        width, height, [](int, int y) { return y % 2 ? 220 : 30; }, format);
}

// A picture without faults: a soft diagonal ramp.
inline SharedFrame cleanPicture(int width, int height, AVPixelFormat format = AV_PIX_FMT_BGRA) {
    return greyPicture(
        width, height, [=](int x, int y) { return 20 + x * 160 / width + y * 60 / height; }, format);
}

} // namespace DistortionTest
