#pragma once

#include "Platform/Media/FFmpegSupport.h"
#include "Platform/MediaTime.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Platform::Media {

// The host clock that capture sources stamp their samples with: seconds of the monotonic clock,
// as a media time of kHostTimeScale ticks (a scale that also holds 1/30 s, 600ths and the common
// sound rates exactly). Any thread.
namespace HostClock {
inline constexpr std::int32_t kHostTimeScale = 90000;
double nowSeconds();
MediaTime now();
} // namespace HostClock

// How a block of PCM sound is laid out: the fields of a CoreAudio stream description that the
// recording path reads. Bytes per frame count one channel when the channels lie in separate planes.
struct AudioStreamDescription {
    static constexpr std::uint32_t kFormatLinearPCM = 0x6c70636d; // 'lpcm'
    static constexpr std::uint32_t kFlagIsFloat = 1;
    static constexpr std::uint32_t kFlagIsSignedInteger = 4;
    static constexpr std::uint32_t kFlagIsPacked = 8;
    static constexpr std::uint32_t kFlagIsNonInterleaved = 32;

    double sampleRate = 0;
    std::uint32_t formatID = kFormatLinearPCM;
    std::uint32_t formatFlags = 0;
    std::uint32_t bytesPerFrame = 0;
    std::uint32_t channelsPerFrame = 0;
    std::uint32_t bitsPerChannel = 0;

    bool isLinearPCM() const { return formatID == kFormatLinearPCM; }
    bool isNonInterleaved() const { return formatFlags & kFlagIsNonInterleaved; }
    // Interleaved 32-bit float or 16-bit signed integer PCM.
    static AudioStreamDescription float32(double sampleRate, int channels);
    static AudioStreamDescription int16(double sampleRate, int channels);
    // FFmpeg's sample format for this layout, or AV_SAMPLE_FMT_NONE when it has none.
    int ffmpegSampleFormat() const;

    friend bool operator==(const AudioStreamDescription&, const AudioStreamDescription&) = default;
};

// A picture's format description: its pixel format (FFmpeg's AVPixelFormat) and size.
struct VideoFormatDescription {
    int pixelFormat = -1;
    int width = 0;
    int height = 0;
    friend bool operator==(const VideoFormatDescription&, const VideoFormatDescription&) = default;
};

// Bytes shared read-only between samples (a silent template and its timed copies share one block).
struct AudioBlock {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::size_t offset = 0;
    std::size_t length = 0;

    const std::uint8_t* data() const { return bytes ? bytes->data() + offset : nullptr; }
    bool isEmpty() const { return !bytes || length == 0; }
    static AudioBlock copyOf(const void* data, std::size_t length);
    static AudioBlock zeroed(std::size_t length);
};

// One timed media sample as capture sources hand it on: a picture (a shared FFmpeg frame in any
// pixel format libswscale knows) or a block of PCM sound. It stands in for the platform's sample
// buffer: validity, readiness, the format description, one timing entry (the duration of one
// sample, the presentation time), the sample count and the sizes. Values are cheap to copy; the
// pixels and bytes are shared, never changed.
class SampleBuffer {
public:
    enum class MediaType { video, audio };

    SampleBuffer() = default;
    // A picture lasting `duration` from `presentationTime`.
    static SampleBuffer video(SharedFrame picture, MediaTime presentationTime, MediaTime duration);
    // `sampleCount` frames of sound laid out as `format` in `block`, the first at `presentationTime`.
    static SampleBuffer audio(const AudioStreamDescription& format, AudioBlock block, int sampleCount,
                              MediaTime presentationTime);

    MediaType mediaType() const { return m_mediaType; }
    bool isValid() const { return m_valid; }
    bool isDataReady() const { return m_dataReady; }

    MediaTime presentationTime() const { return m_presentationTime; }
    // The duration of one sample (one timing entry); the whole buffer lasts duration().
    MediaTime sampleDuration() const { return m_sampleDuration; }
    MediaTime duration() const;
    int numSamples() const { return m_numSamples; }
    int timingEntryCount() const { return m_timingEntryCount; }

    // --- pictures
    const SharedFrame& imageBuffer() const { return m_picture; }
    const std::optional<VideoFormatDescription>& videoFormat() const { return m_videoFormat; }
    // Bytes the picture's buffers hold, and bytes per row of its first plane.
    std::int64_t pictureDataSize() const;
    int pictureBytesPerRow() const;

    // --- sound
    const std::optional<AudioStreamDescription>& audioFormat() const { return m_audioFormat; }
    const AudioBlock& dataBuffer() const { return m_block; }
    // The declared size: sample count x the size of one sample; 0 when the sample has no size
    // entry (the platform's non-interleaved PCM).
    std::int64_t totalSampleSize() const;
    bool hasSampleSizes() const { return m_hasSampleSizes; }

    // A copy with one new timing entry (what the platform's timing copy does); the data is shared.
    SampleBuffer withTiming(MediaTime presentationTime, MediaTime sampleDuration) const;
    // The frames [first, first + count) of a sound sample, sharing its bytes; invalid when the
    // range is outside it or the sample has no sample sizes.
    SampleBuffer audioRange(int first, int count) const;

    // Test seams and source adapters: mark a sample broken the ways a source can break it.
    void setValid(bool valid) { m_valid = valid; }
    void setDataReady(bool ready) { m_dataReady = ready; }
    void setHasSampleSizes(bool has) { m_hasSampleSizes = has; }
    void setSampleCount(int count) { m_numSamples = count; }
    void setSampleDuration(MediaTime duration) { m_sampleDuration = duration; }
    void setTimingEntryCount(int count) { m_timingEntryCount = count; }
    void setVideoFormat(std::optional<VideoFormatDescription> format) { m_videoFormat = format; }

private:
    MediaType m_mediaType = MediaType::video;
    bool m_valid = false;
    bool m_dataReady = false;
    MediaTime m_presentationTime = MediaTime::invalid();
    MediaTime m_sampleDuration = MediaTime::invalid();
    int m_numSamples = 0;
    int m_timingEntryCount = 0;
    SharedFrame m_picture;
    std::optional<VideoFormatDescription> m_videoFormat;
    std::optional<AudioStreamDescription> m_audioFormat;
    AudioBlock m_block;
    bool m_hasSampleSizes = true;
};

} // namespace Platform::Media
