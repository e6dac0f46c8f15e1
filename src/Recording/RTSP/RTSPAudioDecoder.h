#pragma once

#include "Recording/RTSP/RTPAudioPayload.h"
#include "Recording/RTSP/RTPPacket.h"
#include "Recording/RTSP/SDPDescription.h"
#include "Recording/RTSP/SenderClock.h"

#include "Platform/Media/FFmpegSupport.h"
#include "Platform/Media/SampleBuffer.h"

#include <functional>
#include <memory>
#include <optional>

// Turns the RTP packets of one RTSP audio track (AAC as MPEG4-GENERIC or MP4A-LATM through
// libavcodec, G.711 by table) into host-clock timed buffers of interleaved stereo 16-bit PCM at the
// track's own sample rate. Times come from a sender timeline the owner anchors, shifted by the
// alignment offset the owner measures; consecutive AAC frames are kept back to back. Decoder
// trouble never stops a capture: it is logged once, the decoder is rebuilt, at worst it goes silent.
// Not thread-safe: the owner calls it on one thread (the connection's), and onSampleBuffer runs there.
class RTSPAudioDecoder {
public:
    // None for an encoding it cannot decode or an AAC track without a usable configuration.
    static std::unique_ptr<RTSPAudioDecoder> make(const SDPDescription::MediaTrack& track);
    ~RTSPAudioDecoder();
    RTSPAudioDecoder(const RTSPAudioDecoder&) = delete;
    RTSPAudioDecoder& operator=(const RTSPAudioDecoder&) = delete;

    // Installed by the RTSP capture session; while empty, buffers go nowhere.
    std::function<void(const Platform::Media::SampleBuffer&)> onSampleBuffer;

    void handle(const RTPPacket& packet);
    QString decodeSummary() const;

    const Platform::Media::AudioStreamDescription& outputFormat() const { return m_outputFormat; }
    double sourceSampleRate() const { return m_sourceSampleRate; }
    int sourceChannels() const { return m_sourceChannels; }

    // Owner-written timing (see the class comment).
    SenderTimeline timeline{48000, 30.0};
    Platform::MediaTime alignmentOffset = Platform::MediaTime(0, 90000);
    std::optional<Platform::MediaTime> lastEmittedTime;
    std::optional<Platform::MediaTime> alignmentHighWater;

    int droppedToAlignment() const { return m_droppedToAlignment; }
    int decodedBufferCount() const { return m_decodedBufferCount; }
    int converterRebuilds() const { return m_converterRebuilds; }

    // The times given to each AAC unit of a packet arriving at `packetTime`, seconds; `next` is
    // where the following unit is expected (updated). Units close to it continue it exactly, at
    // most 100 µs later per unit, never earlier; 0.1 s off or more resynchronises.
    static double continuedUnitTime(double packetTime, std::optional<double>& next, double frameDuration);

private:
    enum class PayloadKind { mpeg4Generic, latm, g711 };
    RTSPAudioDecoder() = default;
    bool setUpCodec();
    void decodeUnit(const QByteArray& unit, double at);
    void handleEmptyDecode(int status);
    void emitSamples(const std::int16_t* samples, int sampleCount, double at);

    PayloadKind m_payload = PayloadKind::g711;
    int m_sizeLength = 13;
    int m_indexLength = 3;
    bool m_isALaw = false;
    SDPDescription::MediaTrack m_track;
    double m_sourceSampleRate = 8000;
    int m_sourceChannels = 1;
    int m_framesPerPacket = 1024;
    QByteArray m_config;
    Platform::Media::AudioStreamDescription m_outputFormat;
    Platform::Media::CodecContextPtr m_codec;
    std::optional<double> m_nextFrameTime;
    int m_droppedToAlignment = 0;
    int m_decodedBufferCount = 0;
    std::int64_t m_decodedFrameCount = 0;
    int m_emptyDecodeCount = 0;
    int m_consecutiveEmptyDecodes = 0;
    int m_converterRebuilds = 0;
    bool m_loggedDecodeFailure = false;
};
