#pragma once

#include <QString>

#include <vector>

namespace Platform::Media {

// One picture size a camera delivers in one pixel format, with its frame rates.
struct CaptureFormat {
    QString pixelFormat; // the V4L2 four-character code ("YUYV", "MJPG")
    int width = 0;
    int height = 0;
    double maxFrameRate = 0; // frames per second; 0 when the device does not say
};

// What a V4L2 camera offers, asked of the driver (VIDIOC_ENUM_FMT, VIDIOC_ENUM_FRAMESIZES,
// VIDIOC_ENUM_FRAMEINTERVALS) without starting it: one entry per pixel format and discrete size
// (stepwise sizes are given by their largest). Empty for a stand-in, a node outside /dev or one that
// cannot be asked. Any thread.
std::vector<CaptureFormat> captureFormats(const QString& uniqueID);

} // namespace Platform::Media
