#pragma once

#include "Platform/Media/FFmpegSupport.h"
#include "Platform/Media/MediaError.h"
#include "Platform/Media/MediaInput.h"
#include "Platform/MediaTime.h"

#include <functional>
#include <memory>
#include <vector>

struct SwrContext;

namespace Platform::Media {

// Demuxes and decodes one audio track and resamples it to interleaved 32-bit float at a fixed rate
// and channel count. seek() lands on the exact sample. One thread at a time.
class AudioTrackReader {
public:
    static std::unique_ptr<AudioTrackReader> open(const MediaLocation& location, int trackId,
                                                  MediaTime origin, int sampleRate, int channels,
                                                  MediaError* error);
    ~AudioTrackReader();

    // The next sample read is the one at `time` (asset time).
    void seek(MediaTime time);
    // Appends up to `maxFrames` frames (one sample per channel) to `out`; returns how many, 0 at the
    // end of the track.
    int read(std::vector<float>& out, int maxFrames, const std::function<bool()>& cancelled);
    void cancel();

private:
    AudioTrackReader() = default;
    bool decodeMore(const std::function<bool()>& cancelled);
    // A live stream whose reading stopped: opened again from its live edge, its samples placed from
    // `streamTime` (the stream's own timeline) on. The reading stays as it was when that fails.
    void reopenLiveAt(MediaTime streamTime);

    std::unique_ptr<MediaInput> m_input;
    CodecContextPtr m_codec;
    AVStream* m_stream = nullptr;
    int m_streamIndex = -1;
    MediaTime m_origin = MediaTime::zero();
    SwrContext* m_resampler = nullptr;
    int m_sampleRate = 48000;
    int m_channels = 2;
    PacketPtr m_packet;
    FramePtr m_frame;
    std::vector<float> m_pending;  // resampled samples not yet handed out
    std::int64_t m_skipFrames = 0; // samples still to drop to land on the seek target
    MediaTime m_seekTarget = MediaTime::invalid();
    bool m_inputDrained = false;
    bool m_finished = false;
    int m_consecutiveErrors = 0;
};

} // namespace Platform::Media
