#pragma once

#include "Platform/Media/AudioTrackReader.h"
#include "Platform/Media/PlaybackTimeline.h"

#include <functional>
#include <memory>
#include <vector>

namespace Platform::Media {

// The sound of a whole item timeline as one stream of interleaved float samples: each segment's
// audio over its range, silence in gaps and for segments without sound, and silence padding where
// a source's sound ends before its segment does. One thread at a time.
class AudioTimelineSource {
public:
    AudioTimelineSource(std::shared_ptr<const PlaybackTimeline> timeline, int sampleRate, int channels);
    ~AudioTimelineSource();

    void seek(MediaTime time);
    // Appends up to `maxFrames` frames to `out`; returns how many, 0 at the end of the timeline.
    int read(std::vector<float>& out, int maxFrames, const std::function<bool()>& cancelled);
    // The timeline time of the next frame read.
    MediaTime position() const;
    void cancel();

private:
    AudioTrackReader* readerFor(int segmentIndex);

    std::shared_ptr<const PlaybackTimeline> m_timeline;
    int m_sampleRate;
    int m_channels;
    MediaTime m_start = MediaTime::zero();
    std::int64_t m_framesRead = 0;
    int m_readerSegment = -1; // the segment the reader is positioned in
    bool m_readerEnded = false;
    std::unique_ptr<AudioTrackReader> m_reader;
    QString m_readerKey;
};

} // namespace Platform::Media
