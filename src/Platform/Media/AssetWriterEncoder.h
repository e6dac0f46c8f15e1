#pragma once

#include "Platform/Media/AssetWriter.h"
#include "Platform/Media/FFmpegSupport.h"

#include <memory>
#include <vector>

struct AVAudioFifo;
struct SwsContext;

namespace Platform::Media {

// The FFmpeg half of an AssetWriter: the encoders, the colour conversion and the MP4 muxer of one
// file. Used by the writer's worker thread only.
class AssetWriterEncoder {
public:
    // Opens the encoders and the file and writes the header; null with `error` on failure (nothing
    // is left on disk then).
    static std::unique_ptr<AssetWriterEncoder> open(const AssetWriter::Settings& settings, MediaError* error);
    ~AssetWriterEncoder();
    AssetWriterEncoder(const AssetWriterEncoder&) = delete;
    AssetWriterEncoder& operator=(const AssetWriterEncoder&) = delete;

    bool writeVideo(const VideoSample& sample, MediaError* error);
    bool writeAudio(const AudioSample& sample, MediaError* error);
    // Flushes the encoders and completes the file.
    bool finish(MediaError* error);

    // While set, encoded pictures go to `sink` (in the encoder's time base) instead of the file.
    void collectVideoPackets(std::vector<PacketPtr>* sink);
    // Sends the encoder its end, so every picture given has come out.
    bool flushVideo(MediaError* error);
    // Writes an encoded picture (as collected) moved later by `offset` frames.
    bool writeVideoPacket(const AVPacket* packet, std::int64_t offset, MediaError* error);
    // Closes the file and removes it.
    void abandon();

private:
    AssetWriterEncoder() = default;
    bool openVideo(const AssetWriter::VideoSettings& video, MediaError* error);
    bool openAudio(const AssetWriter::AudioSettings& audio, MediaError* error);
    const AVFrame* toEncoderFrame(const VideoSample& sample, MediaError* error);
    bool encodeAudioFrames(bool flushRemainder, MediaError* error);
    bool sendFrame(AVCodecContext* codec, AVStream* stream, const AVFrame* frame, MediaError* error);
    void closeFile();

    QString m_path;
    AVFormatContext* m_format = nullptr;
    CodecContextPtr m_videoCodec;
    CodecContextPtr m_audioCodec;
    AVStream* m_videoStream = nullptr;
    AVStream* m_audioStream = nullptr;
    SwsContext* m_scaler = nullptr;
    FramePtr m_converted;            // the encoder's picture when a sample needs converting
    qint64 m_convertedImageKey = -1; // the BGRA image held in m_converted (stills repeat)
    std::int64_t m_lastVideoPts = AV_NOPTS_VALUE;
    bool m_highDefinition = false; // BT.709 rather than BT.601
    AVAudioFifo* m_audioFifo = nullptr;
    FramePtr m_audioFrame;
    std::int64_t m_nextAudioPts = AV_NOPTS_VALUE;
    PacketPtr m_packet;
    std::vector<PacketPtr>* m_videoPacketSink = nullptr;
    bool m_headerWritten = false;
};

} // namespace Platform::Media
