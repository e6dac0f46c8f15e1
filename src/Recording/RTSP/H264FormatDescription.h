#pragma once

#include <QByteArray>

#include <optional>

// The stream description of an H.264 video track: its current sequence and picture parameter sets
// (each a whole NAL unit with its header byte) and the picture size the SPS gives. Access units
// carry it; a decoder rebuilds itself when it changes.
struct H264FormatDescription {
    QByteArray sps;
    QByteArray pps;
    int width = 0;
    int height = 0;

    // None when the SPS does not read (truncated, malformed, or a size outside 1…16384).
    static std::optional<H264FormatDescription> make(const QByteArray& sps, const QByteArray& pps);

    // The SPS picture size after cropping, or none.
    struct Size {
        int width = 0;
        int height = 0;
    };
    static std::optional<Size> pictureSize(const QByteArray& sps);

    friend bool operator==(const H264FormatDescription& a, const H264FormatDescription& b) {
        return a.sps == b.sps && a.pps == b.pps;
    }
};
