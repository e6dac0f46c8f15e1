#pragma once

#include "Recording/RTSP/H264Depacketizer.h"

#include "Platform/Media/FFmpegSupport.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

// Turns the H.264 access units of a network camera into decoded pictures through libavcodec.
// Pictures go on as the decoder made them (no pixel conversion), each with the RTP timestamp of
// the access unit it came from. A new decoder is opened whenever the stream's parameter sets
// change. Call decode() and stop() from one thread (the capture's decode queue); onFrame runs
// synchronously on it.
class H264VideoDecoder {
public:
    H264VideoDecoder() = default;
    ~H264VideoDecoder();
    H264VideoDecoder(const H264VideoDecoder&) = delete;
    H264VideoDecoder& operator=(const H264VideoDecoder&) = delete;

    // Installed by the RTSP capture session; cleared by stop().
    std::function<void(const Platform::Media::SharedFrame& picture, std::uint32_t rtpTimestamp)> onFrame;

    // True when the unit was handed to the decoder.
    bool decode(const H264Depacketizer::AccessUnit& unit);
    // Clears onFrame and closes the decoder: nothing is delivered afterwards.
    void stop();

    int decodeFailureCount() const { return m_decodeFailureCount.load(); }
    int decodedFrameCount() const { return m_decodedFrameCount.load(); }

    // Length-prefixed NAL units (4-byte big-endian lengths) in Annex B form; empty when a length
    // runs past the end.
    static QByteArray annexB(const QByteArray& lengthPrefixed);

private:
    bool openFor(const H264FormatDescription& format);
    void countFailure(int status);
    void receiveFrames();

    Platform::Media::CodecContextPtr m_context;
    std::optional<H264FormatDescription> m_sessionFormat;
    // The format whose decoder could not be opened: it is not tried again, so a stream that cannot
    // be decoded logs once, not once per access unit.
    std::optional<H264FormatDescription> m_failedFormat;
    std::atomic<int> m_decodeFailureCount{0};
    std::atomic<int> m_decodedFrameCount{0};
    bool m_loggedFailure = false;
};
