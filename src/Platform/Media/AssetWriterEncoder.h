#pragma once

#include "Platform/Media/AssetWriter.h"
#include "Platform/Media/FFmpegSupport.h"

#include <QByteArray>

#include <memory>
#include <vector>

struct AVAudioFifo;
struct SwsContext;

namespace Platform::Media {

// The FFmpeg half of an AssetWriter: the encoders, the colour conversion and the MP4 (or fragmented
// QuickTime) muxer of one file. Used by the writer's worker thread only.
//
// A fragmented movie is written for readers that follow it while it grows, so a sample should reach
// the file soon after it was encoded. The muxer keeps each track's samples of a fragment apart anyway,
// so packets go to it as they come, without the interleaving queue (which would hold every picture
// until the sound, always some 40 ms behind from the AAC encoder's delay, had caught up). Only the
// first packets are held until each track has given one: the muxer starts the movie's time line at
// the first packet it gets, which must be the earliest. A fragment is closed as soon as its last
// picture is in, rather than when the next picture arrives.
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
    // Flushes the encoders and completes the file (a fragmented one rewritten with its index in front
    // when the settings ask for it).
    bool finish(MediaError* error);

    // While set, encoded pictures go to `sink` (in the encoder's time base) instead of the file.
    void collectVideoPackets(std::vector<PacketPtr>* sink);
    // Sends the encoder its end, so every picture given has come out.
    bool flushVideo(MediaError* error);
    // Writes an encoded picture (as collected) moved later by `offset` frames.
    bool writeVideoPacket(const AVPacket* packet, std::int64_t offset, MediaError* error);
    // Closes the file and, unless told to keep it, removes it. A fragmented movie that is kept ends
    // with its last complete fragment.
    void abandon(bool removeFile = true);
    // Segmented movies: hands the initialization segment, made when the file opened, to the output.
    void deliverInitializationSegment();
    // Fragments the muxer has flushed to the file so far.
    std::int64_t flushedFragmentCount() const { return m_flushedFragments; }

private:
    AssetWriterEncoder() = default;
    bool openVideo(const AssetWriter::VideoSettings& video, MediaError* error);
    bool openAudio(const AssetWriter::AudioSettings& audio, MediaError* error);
    const AVFrame* toEncoderFrame(const VideoSample& sample, MediaError* error);
    bool encodeAudioFrames(bool flushRemainder, MediaError* error);
    bool sendFrame(AVCodecContext* codec, AVStream* stream, const AVFrame* frame, MediaError* error);
    // Hands an encoded packet (in its stream's time base) to the muxer.
    bool muxPacket(AVPacket* packet, MediaError* error);
    bool writeFragmentPacket(AVPacket* packet, MediaError* error);
    bool releaseHeldPackets(MediaError* error);
    bool closesFragmentAfter(AVPacket& videoPacket);
    int markNextFragmentDiscontinuous();
    void closeFile();
    // True when a fragment reached the file since the last call.
    bool noteFlushedBytes();
    // Segmented movies: the muxer writes into m_segmentBytes through a custom I/O context.
    bool openSegmentOutput(MediaError* error);
    bool writeSegmentPacket(AVPacket* packet, MediaError* error);
    // Closes the fragment written so far and hands it on as a media segment whose pictures end at
    // `videoEndDts` (in the video stream's time base).
    bool cutSegment(std::int64_t videoEndDts, MediaError* error);
    bool forcesKeyFrameAt(std::int64_t pts);
#if LIBAVFORMAT_VERSION_MAJOR >= 61
    static int collectSegmentBytes(void* opaque, const uint8_t* data, int size);
#else
    static int collectSegmentBytes(void* opaque, uint8_t* data, int size);
#endif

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
    bool m_fragmented = false;
    bool m_rewritesWithIndexInFront = false;
    AssetWriter::FileType m_fileType = AssetWriter::FileType::mpeg4;
    std::int64_t m_videoPacketDuration = 1; // in the video time base: the expected frame spacing
    // Fragmented movies: the fragment length (also in the video stream's time base), the packets held
    // until every track has given its first, the current fragment's first picture and the last one
    // written (their decoding times in the video stream's time base).
    double m_fragmentSeconds = 0;
    std::int64_t m_fragmentTicks = 0;
    bool m_holdingFirstPackets = false;
    std::vector<PacketPtr> m_heldPackets;
    std::int64_t m_fragmentFirstVideoDts = AV_NOPTS_VALUE;
    std::int64_t m_previousVideoDts = AV_NOPTS_VALUE;
    std::int64_t m_bytesOnDisk = 0; // fragmented: the header and every complete fragment written
    std::int64_t m_flushedFragments = 0;
    // Segmented movies: the output, the bytes the muxer wrote since the last segment left, the
    // initialization segment until the worker hands it on, the first picture of the current segment
    // and where its last one ends (video stream time base), and the next forced key frame (encoder
    // time base).
    AssetWriter::SegmentOutput m_segmentOutput;
    QByteArray m_segmentBytes;
    QByteArray m_initializationSegment;
    std::int64_t m_segmentFirstVideoDts = AV_NOPTS_VALUE;
    std::int64_t m_segmentVideoEndDts = AV_NOPTS_VALUE;
    std::int64_t m_segmentTicks = 0;
    std::int64_t m_nextKeyFramePts = AV_NOPTS_VALUE;
};

} // namespace Platform::Media
