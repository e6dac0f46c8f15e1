/*
 * Reads the sound of a timeline as one unbroken run of frames, with silence where there is none to
 * read. seek() records a start, and read() works out its place from the frames delivered since
 * then, finds the segment there and stops at the next boundary, so callers may get fewer frames
 * than they asked for. One reader is kept open and used again while the segments come from the
 * same track.
 */
#include "Platform/Media/AudioTimelineSource.h"

#include "Platform/Log.h"

#include <cmath>

namespace Platform::Media {

AudioTimelineSource::AudioTimelineSource(std::shared_ptr<const PlaybackTimeline> timeline, int sampleRate,
                                         int channels)
    : m_timeline(std::move(timeline))
    , m_sampleRate(sampleRate)
    , m_channels(channels) {}

AudioTimelineSource::~AudioTimelineSource() = default;

void AudioTimelineSource::cancel() {
    if (m_reader)
        m_reader->cancel();
}

void AudioTimelineSource::seek(MediaTime time) {
    m_start = time.isNumeric() && time > MediaTime::zero() ? time : MediaTime::zero();
    m_framesRead = 0;
    // Makes the next read() position the reader; nothing is decoded here.
    m_readerSegment = -1;
}

MediaTime AudioTimelineSource::position() const {
    // Worked out from a whole frame count, so rounding doesn't add up over many reads: 48000
    // frames at 48000 Hz are exactly 1 s.
    return addTimes(m_start, MediaTime(m_framesRead, m_sampleRate));
}

AudioTrackReader* AudioTimelineSource::readerFor(int segmentIndex) {
    const TimelineSegment& segment = m_timeline->segments().at(static_cast<std::size_t>(segmentIndex));
    const QString key =
        segment.location.ffmpegUrl() + QLatin1Char('#') + QString::number(segment.audio->trackId);
    // Segments cut from one track share a key, so moving between them costs a seek and not a new
    // open.
    if (!m_reader || key != m_readerKey) {
        MediaError error;
        const MediaTime origin = MediaTime::fromSeconds(segment.asset->originSeconds(), 1000000);
        m_reader = AudioTrackReader::open(segment.location, segment.audio->trackId, origin, m_sampleRate,
                                          m_channels, &error);
        m_readerKey = m_reader ? key : QString();
        if (!m_reader) {
            Log::warning("[Zentu.Media]", QStringLiteral("sound left out: %1").arg(error.description));
            return nullptr;
        }
    }
    return m_reader.get();
}

int AudioTimelineSource::read(std::vector<float>& out, int maxFrames,
                              const std::function<bool()>& cancelled) {
    const MediaTime now = position();
    const MediaTime duration = m_timeline->duration();
    std::int64_t limit = maxFrames;
    if (duration.isNumeric()) {
        const double left = subtractTimes(duration, now).seconds();
        if (left <= 0)
            return 0;
        // At least one frame, since zero would look like the end: 5 µs left at 48000 Hz is 0.24 of
        // a frame and rounds to 0.
        limit = std::min<std::int64_t>(limit, std::max<std::int64_t>(1, std::llround(left * m_sampleRate)));
    }
    const int index = m_timeline->segmentIndexAt(now);
    const TimelineSegment* segment =
        index >= 0 ? &m_timeline->segments()[static_cast<std::size_t>(index)] : nullptr;

    // Frames up to the next boundary: the segment's end, or in a gap the next segment's start.
    MediaTime boundary = MediaTime::invalid();
    if (segment) {
        boundary = segment->destinationEnd();
    } else if (const int next = m_timeline->segmentIndexStartingFrom(now); next >= 0) {
        boundary = m_timeline->segments()[static_cast<std::size_t>(next)].destinationStart;
    }
    if (boundary.isNumeric()) {
        const double left = subtractTimes(boundary, now).seconds();
        limit = std::min<std::int64_t>(limit, std::max<std::int64_t>(1, std::llround(left * m_sampleRate)));
    }
    const int frames = static_cast<int>(limit);

    int produced = 0;
    if (segment && segment->audio) {
        AudioTrackReader* reader = readerFor(index);
        if (reader) {
            // Seeks on entering a segment; later reads carry on where the reader stopped.
            if (m_readerSegment != index) {
                reader->seek(segment->toSource(now));
                m_readerSegment = index;
                m_readerEnded = false;
            }
            if (!m_readerEnded) {
                produced = reader->read(out, frames, cancelled);
                if (produced == 0)
                    m_readerEnded = true;
            }
        }
    }
    // Checked before the padding, so an abandoned read isn't taken for missing sound. The position
    // doesn't move here, so a seek() is due before reading on.
    if (cancelled && cancelled())
        return produced;
    if (produced == 0) {
        // Silence: a gap, a segment without sound, or a source whose sound ended early.
        out.insert(out.end(), static_cast<std::size_t>(frames) * m_channels, 0.0f);
        produced = frames;
    }
    // Silence counts as well, which keeps the position in step with the timeline.
    m_framesRead += produced;
    if (segment && position() >= segment->destinationEnd())
        m_readerSegment = -1; // the next segment (even of the same file) seeks afresh
    return produced;
}

} // namespace Platform::Media
