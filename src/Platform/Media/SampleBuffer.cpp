/*
 * Builds timed samples of pictures and PCM sound and derives durations, sizes and sub-ranges from
 * them. The factories fill in a whole sample at once; withTiming() and audioRange() then copy an
 * existing sample and change a few fields, so pixels and sound bytes stay shared between the
 * copies. The stream descriptions made here supply the bytes per frame on which the size and range
 * arithmetic rests.
 */
#include "Platform/Media/SampleBuffer.h"

#include <chrono>
#include <cstring>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
}

namespace Platform::Media {

// Readings of the monotonic clock say nothing about the time of day; the difference between two of
// them is what counts.
double HostClock::nowSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

MediaTime HostClock::now() {
    using namespace std::chrono;
    const auto ticks = duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
    return MediaTime(ticks / (1'000'000'000 / kHostTimeScale), kHostTimeScale);
}

AudioStreamDescription AudioStreamDescription::float32(double sampleRate, int channels) {
    AudioStreamDescription format;
    format.sampleRate = sampleRate;
    format.formatFlags = kFlagIsFloat | kFlagIsPacked;
    format.channelsPerFrame = static_cast<std::uint32_t>(channels);
    format.bitsPerChannel = 32;
    // One frame holds a sample of each channel: stereo gives 4 * 2 = 8 bytes.
    format.bytesPerFrame = 4 * format.channelsPerFrame;
    return format;
}

AudioStreamDescription AudioStreamDescription::int16(double sampleRate, int channels) {
    AudioStreamDescription format;
    format.sampleRate = sampleRate;
    format.formatFlags = kFlagIsSignedInteger | kFlagIsPacked;
    format.channelsPerFrame = static_cast<std::uint32_t>(channels);
    format.bitsPerChannel = 16;
    format.bytesPerFrame = 2 * format.channelsPerFrame;
    return format;
}

// The sample rate and the packed flag play no part in the choice. A non-interleaved layout selects
// the planar variant of the same sample type.
int AudioStreamDescription::ffmpegSampleFormat() const {
    if (!isLinearPCM() || channelsPerFrame == 0)
        return AV_SAMPLE_FMT_NONE;
    const bool planar = isNonInterleaved();
    // Float is tested first, so it wins if both type flags are set.
    if (formatFlags & kFlagIsFloat) {
        if (bitsPerChannel == 32)
            return planar ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_FLT;
        if (bitsPerChannel == 64)
            return planar ? AV_SAMPLE_FMT_DBLP : AV_SAMPLE_FMT_DBL;
        return AV_SAMPLE_FMT_NONE;
    }
    if (formatFlags & kFlagIsSignedInteger) {
        if (bitsPerChannel == 16)
            return planar ? AV_SAMPLE_FMT_S16P : AV_SAMPLE_FMT_S16;
        if (bitsPerChannel == 32)
            return planar ? AV_SAMPLE_FMT_S32P : AV_SAMPLE_FMT_S32;
        return AV_SAMPLE_FMT_NONE;
    }
    // With neither type flag the samples are unsigned, for which 8 bits is the one width matched.
    if (bitsPerChannel == 8)
        return planar ? AV_SAMPLE_FMT_U8P : AV_SAMPLE_FMT_U8;
    return AV_SAMPLE_FMT_NONE;
}

AudioBlock AudioBlock::copyOf(const void* data, std::size_t length) {
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(length);
    // An empty block may come with a null `data`, which memcpy must not be given even for zero
    // bytes.
    if (length > 0)
        std::memcpy(bytes->data(), data, length);
    return AudioBlock{std::move(bytes), 0, length};
}

// Zero bytes are silence in float and signed integer PCM, but not in unsigned 8-bit PCM, whose
// middle is 128.
AudioBlock AudioBlock::zeroed(std::size_t length) {
    return AudioBlock{std::make_shared<std::vector<std::uint8_t>>(length, std::uint8_t{0}), 0, length};
}

// A null picture still gives a sample marked valid and ready, with a count of 1 but no video
// format; callers have to look at the picture itself.
SampleBuffer SampleBuffer::video(SharedFrame picture, MediaTime presentationTime, MediaTime duration) {
    SampleBuffer sample;
    sample.m_mediaType = MediaType::video;
    sample.m_valid = true;
    sample.m_dataReady = true;
    sample.m_presentationTime = presentationTime;
    sample.m_sampleDuration = duration;
    sample.m_numSamples = 1;
    sample.m_timingEntryCount = 1;
    // Read the format before the move below takes the picture away.
    if (picture)
        sample.m_videoFormat = VideoFormatDescription{picture->format, picture->width, picture->height};
    sample.m_picture = std::move(picture);
    return sample;
}

// `sampleCount` is taken as given and not compared with the block's length; audioRange() makes
// that comparison before it slices.
SampleBuffer SampleBuffer::audio(const AudioStreamDescription& format, AudioBlock block, int sampleCount,
                                 MediaTime presentationTime) {
    SampleBuffer sample;
    sample.m_mediaType = MediaType::audio;
    sample.m_valid = true;
    sample.m_dataReady = true;
    sample.m_presentationTime = presentationTime;
    // The fraction of a rate is dropped, and a rate below 1 leaves the sample without a duration.
    // At 48000 one sample lasts 1/48000 s.
    const int rate = static_cast<int>(format.sampleRate);
    sample.m_sampleDuration = rate > 0 ? MediaTime(1, rate) : MediaTime::invalid();
    sample.m_numSamples = sampleCount;
    sample.m_timingEntryCount = 1;
    sample.m_audioFormat = format;
    sample.m_block = std::move(block);
    // The platform's non-interleaved PCM carries no per-sample size.
    sample.m_hasSampleSizes = !format.isNonInterleaved();
    return sample;
}

MediaTime SampleBuffer::duration() const {
    if (!m_sampleDuration.isNumeric() || m_numSamples < 1)
        return MediaTime::invalid();
    // Multiplying the value and keeping the scale avoids rounding: 1024 samples of 1/48000 s last
    // 1024/48000 s.
    return MediaTime(m_sampleDuration.value() * m_numSamples, m_sampleDuration.timeScale());
}

std::int64_t SampleBuffer::pictureDataSize() const {
    if (!m_picture)
        return 0;
    std::int64_t size = 0;
    // Sums buffers rather than planes, since several planes may lie in one buffer. Padding counts
    // too, so this can exceed width times height times pixel size.
    for (const AVBufferRef* buffer : m_picture->buf) {
        if (buffer)
            size += static_cast<std::int64_t>(buffer->size);
    }
    return size;
}

// FFmpeg may pad rows beyond the visible width, and uses a negative value for pictures stored
// bottom-up.
int SampleBuffer::pictureBytesPerRow() const {
    return m_picture ? m_picture->linesize[0] : 0;
}

std::int64_t SampleBuffer::totalSampleSize() const {
    if (!m_hasSampleSizes || !m_audioFormat)
        return 0;
    // Widened before multiplying, so a long buffer does not overflow 32 bits.
    return static_cast<std::int64_t>(m_audioFormat->bytesPerFrame) * m_numSamples;
}

SampleBuffer SampleBuffer::withTiming(MediaTime presentationTime, MediaTime sampleDuration) const {
    SampleBuffer copy = *this;
    copy.m_presentationTime = presentationTime;
    copy.m_sampleDuration = sampleDuration;
    copy.m_timingEntryCount = 1;
    return copy;
}

SampleBuffer SampleBuffer::audioRange(int first, int count) const {
    // Without sample sizes the channels may lie in separate planes, where a frame is not one
    // contiguous run of bytes to cut out.
    if (m_mediaType != MediaType::audio || !m_audioFormat || !m_hasSampleSizes || first < 0 || count < 1 ||
        first + count > m_numSamples || m_audioFormat->bytesPerFrame == 0)
        return {};
    const std::size_t bytesPerFrame = m_audioFormat->bytesPerFrame;
    // The declared count may exceed what the block really holds, so the bytes are checked as well.
    if (m_block.length < (static_cast<std::size_t>(first) + count) * bytesPerFrame)
        return {};
    SampleBuffer range = *this;
    // Adding to the block's own offset lets a range be cut from a range. With 8-byte frames, first
    // 480 and count 240 start 3840 bytes further on and span 1920 bytes.
    range.m_block = AudioBlock{m_block.bytes, m_block.offset + first * bytesPerFrame, count * bytesPerFrame};
    range.m_numSamples = count;
    // The start moves by the skipped frames, 480 at 1/48000 s being 10 ms. Without numeric times
    // the range keeps the original presentation time.
    if (m_presentationTime.isNumeric() && m_sampleDuration.isNumeric())
        range.m_presentationTime =
            m_presentationTime + MediaTime(m_sampleDuration.value() * first, m_sampleDuration.timeScale());
    return range;
}

} // namespace Platform::Media
