#pragma once

#include "Platform/MediaTime.h"

#include <QSize>
#include <QString>
#include <QTransform>

namespace Platform::Media {

enum class MediaType { Video, Audio, Other };

// What probing found out about one track (one FFmpeg stream) of a media file. Plain value.
struct MediaTrack {
    int trackId = -1; // the stream index in the file
    MediaType mediaType = MediaType::Other;
    MediaTimeRange timeRange;      // on the asset's timeline (its origin is the file's start)
    QSize naturalSize;             // stored frame size (video)
    QTransform preferredTransform; // turns stored frames upright (display matrix), in pixels
    float nominalFrameRate = 0;    // frames per second; 30 when the file states none or nonsense
    bool isDecodable = false;      // a decoder exists and the parameters make sense
    QString codecFourCC;           // "avc1", "hvc1", "mp4a"…; empty when unknown
    QString codecName;             // FFmpeg's short name, e.g. "h264"
    int sampleRate = 0;            // audio
    int channelCount = 0;          // audio

    // The picture size once the preferred transform is applied (1080 x 1920 for a portrait clip).
    QSize uprightSize() const;
    // The quarter turns (0..3, clockwise) the preferred transform makes, for fast rotation.
    int quarterTurns() const;
    bool isMirrored() const;
};

} // namespace Platform::Media
