#pragma once

#include "Platform/Media/CaptureDeviceFormats.h"

#include <QString>

#include <optional>
#include <vector>

// The picture a camera capture asks for: its size and frame rate, with the bitrate the recording
// writes it at. The raw values are what the settings keep.
enum class LiveCaptureQuality { p720f30, p720f60, p1080f30, p1080f60 };

namespace LiveCaptureQualities {
const std::vector<LiveCaptureQuality>& all();
QString rawValue(LiveCaptureQuality quality);
// Exactly one of the four raw values ("720p30"…), case-sensitive; none otherwise.
std::optional<LiveCaptureQuality> fromRaw(const QString& raw);
int width(LiveCaptureQuality quality);
int height(LiveCaptureQuality quality);
int frameRate(LiveCaptureQuality quality);
int videoBitrate(LiveCaptureQuality quality);
// The recording's size on disk per hour: the bitrate × 3600 ÷ 8.
qint64 bytesPerHour(LiveCaptureQuality quality);
// "1080p · 30 fps".
QString label(LiveCaptureQuality quality);
// The quality menu's item: the label, two spaces and the hourly size, "1080p · 30 fps  (≈1.8 GB/hour)".
QString menuTitle(LiveCaptureQuality quality);
// Which of `offered` (in the order of all(), so by rising bitrate) a camera capture takes when `wanted`
// is asked for: `wanted` itself, else the last one whose bitrate is not above it, else the first; -1
// when nothing is offered.
int preferredIndex(const std::vector<LiveCaptureQuality>& offered, LiveCaptureQuality wanted);
// The qualities a camera with these formats delivers, in the order of all(): a size the camera
// offers at least as large, and for 60 fps one that reaches 59 fps or more. A device that says
// nothing of its formats (a stand-in) offers the 30 fps qualities.
std::vector<LiveCaptureQuality> supported(const std::vector<Platform::Media::CaptureFormat>& formats);
} // namespace LiveCaptureQualities
