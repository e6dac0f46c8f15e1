// Reading one cached segment: its pictures and sound merged in time order, placed on the
// follower's capture timeline, moved onto the host clock and paced to real time.

#include "Recording/Stream/HLSSegmentFollower.h"

#include "Platform/Log.h"
#include "Platform/Media/AudioTrackReader.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaLocation.h"
#include "Platform/Media/VideoTrackReader.h"

#include <algorithm>
#include <cmath>

using Platform::MediaTime;
using Platform::Media::AudioBlock;
using Platform::Media::AudioStreamDescription;
using Platform::Media::AudioTrackReader;
using Platform::Media::MediaAsset;
using Platform::Media::MediaLocation;
using Platform::Media::VideoTrackReader;
using Platform::Media::HostClock::now;
using Platform::Media::HostClock::nowSeconds;

namespace {

constexpr int kAudioBlockFrames = 1024;

// The sound of one file as 16-bit interleaved blocks, each timed from the track's start.
class SoundBlocks {
public:
    SoundBlocks(std::unique_ptr<AudioTrackReader> reader, MediaTime start, int rate, int channels)
        : m_reader(std::move(reader))
        , m_start(start)
        , m_format(AudioStreamDescription::int16(rate, channels))
        , m_rate(rate)
        , m_channels(channels) {}

    std::optional<Platform::Media::SampleBuffer> next(const std::function<bool()>& cancelled) {
        m_floats.clear();
        const int frames = m_reader->read(m_floats, kAudioBlockFrames, cancelled);
        if (frames <= 0)
            return std::nullopt;
        auto block = AudioBlock::zeroed(std::size_t(frames) * m_channels * sizeof(std::int16_t));
        auto* out = reinterpret_cast<std::int16_t*>(const_cast<std::uint8_t*>(block.data()));
        for (std::size_t i = 0; i < std::size_t(frames) * m_channels; ++i)
            out[i] = std::int16_t(std::lround(std::clamp(m_floats[i], -1.0f, 1.0f) * 32767.0f));
        const MediaTime time = m_start + MediaTime(m_framesRead, m_rate);
        m_framesRead += frames;
        return Platform::Media::SampleBuffer::audio(m_format, block, frames, time);
    }
    std::int64_t framesRead() const { return m_framesRead; }

private:
    std::unique_ptr<AudioTrackReader> m_reader;
    MediaTime m_start;
    AudioStreamDescription m_format;
    int m_rate;
    int m_channels;
    std::vector<float> m_floats;
    std::int64_t m_framesRead = 0;
};

} // namespace

void HLSSegmentFollower::catchUpPause(const SampleBuffer& picture) {
    if (!m_lastPictureHandedAt)
        return;
    const MediaTime duration = picture.duration();
    if (!duration.isNumeric() || !(duration.seconds() > 0))
        return;
    const double due = *m_lastPictureHandedAt + std::min(duration.seconds(), 1.0) / kCatchUpRate;
    const double wait = due - nowSeconds();
    if (wait > 0)
        sleepFor(wait);
}

HLSSegmentFollower::ReadResult HLSSegmentFollower::readSamples(const QString& path, MediaTime& segmentStart) {
    ReadResult result;
    const MediaLocation location = MediaLocation::localFile(path);
    const auto asset = MediaAsset::loadSync(location);
    if (asset->status() != MediaAsset::Status::Loaded)
        return result;
    const MediaTime origin = MediaTime::fromSeconds(asset->originSeconds(), 90000);
    const bool newest = m_reading && m_reading->newest;
    const auto cancelled = [this] { return isStopped(); };

    std::unique_ptr<VideoTrackReader> pictures;
    if (const auto track = asset->firstVideoTrack()) {
        Platform::Media::MediaError error;
        pictures = VideoTrackReader::open(location, track->trackId, origin, 0, &error);
    }
    std::optional<SoundBlocks> sound;
    const bool hasSoundTrack = !asset->tracks(Platform::Media::MediaType::Audio).empty();
    if (const auto track = asset->firstDecodableAudioTrack()) {
        Platform::Media::MediaError error;
        const int rate = track->sampleRate > 0 ? track->sampleRate : 48000;
        const int channels = std::clamp(track->channelCount, 1, 8);
        if (auto reader = AudioTrackReader::open(location, track->trackId, origin, rate, channels, &error))
            sound.emplace(std::move(reader),
                          track->timeRange.start.isNumeric() ? track->timeRange.start : MediaTime::zero(),
                          rate, channels);
    }
    if (!pictures && !sound && !hasSoundTrack)
        return result;

    std::optional<SampleBuffer> nextPicture;
    std::optional<SampleBuffer> nextSound;
    auto pullPicture = [&] {
        nextPicture.reset();
        if (!pictures)
            return;
        if (auto frame = pictures->next(cancelled))
            nextPicture = SampleBuffer::video(frame->frame, frame->time, frame->duration);
    };
    auto pullSound = [&] { nextSound = sound ? sound->next(cancelled) : std::nullopt; };
    pullPicture();
    pullSound();

    std::optional<MediaTime> firstStamp;
    bool handedOn = false;
    bool passedOverRecorded = false;
    double spanSeconds = 0; // from the first sample to the end of the last
    while (!isStopped()) {
        if (!nextPicture && !nextSound)
            break;
        const bool takeSound =
            nextSound && (!nextPicture || nextPicture->presentationTime() > nextSound->presentationTime());
        const auto pullNext = [&] {
            if (takeSound)
                pullSound();
            else
                pullPicture();
        };
        SampleBuffer sample = takeSound ? *nextSound : *nextPicture;
        const MediaTime pts = sample.presentationTime();
        if (!firstStamp) {
            firstStamp = pts;
            // Between seams the list's durations place each segment, but a stream whose clock ran on
            // while its list stood still paused: what it sends now goes that far on.
            if (!m_pictureBefore && m_reading && m_hostOffset) {
                if (const double pause = pauseBefore(m_reading->sequence, (origin + pts).seconds());
                    pause > 0) {
                    const std::optional<PictureEnd> last = lastPictureEnd();
                    const double placed = (segmentStart + *m_hostOffset).seconds();
                    const double shift = last->hostSeconds + pause - placed;
                    if (shift > 0) {
                        segmentStart = segmentStart + MediaTime::fromSeconds(shift, 90000);
                        std::lock_guard lock(m_progressMutex);
                        m_pausedSeconds += shift;
                    }
                }
                // A stream whose clock stood still while it paused: what it sends now goes when it came.
                if (const double late = stoodStillFor((segmentStart + *m_hostOffset).seconds(), false);
                    late > 0)
                    segmentStart = segmentStart + MediaTime::fromSeconds(late, 90000);
            }
            if (m_reading && m_reading->current) {
                std::lock_guard lock(m_progressMutex);
                m_ledger.noteClock(m_reading->sequence, (origin + pts).seconds());
            }
        }
        const MediaTime t = segmentStart + (pts - *firstStamp);
        // After a seam (a reconnect, a rung change) the first sample after the last picture recorded,
        // by the stream's own clock, is placed that far after it.
        if (m_pictureBefore && !m_clockAnchored) {
            const SeamPlacement placement = placeAfterSeam((origin + pts).seconds(), t);
            if (placement.kind == SeamPlacement::Kind::skip) {
                passedOverRecorded = true;
                pullNext();
                continue;
            }
            if (placement.kind == SeamPlacement::Kind::now) {
                // Where the recording holds the time since, nothing of this clock can be placed in it:
                // the follower starts afresh at the live edge.
                if (!newest && blackBeyondLastPicture()) {
                    result.clockBroke = true;
                    break;
                }
                m_pictureBefore.reset();
                m_hostOffset.reset();
            } else {
                m_hostOffset = placement.hostOffset;
            }
            m_clockAnchored = true;
        }
        if (!m_hostOffset)
            m_hostOffset = (now() - t).convertScale(90000);
        std::optional<SampleBuffer> retimed = shiftTiming(sample, (t + *m_hostOffset) - pts);
        // What came after the seam at a time the recording holds already (the black written while the
        // stream sent no picture) is passed over, but for the live edge, which the recording takes.
        if (retimed && m_pictureBefore && !newest)
            if (const auto blackUntil = blackBeyondLastPicture();
                blackUntil && retimed->presentationTime().seconds() <= *blackUntil) {
                passedOverRecorded = true;
                pullNext();
                continue;
            }
        if (retimed && takeSound && m_lastAudioEnd && retimed->presentationTime() < *m_lastAudioEnd)
            retimed = shiftTiming(*retimed, *m_lastAudioEnd - retimed->presentationTime());
        if (retimed) {
            if (takeSound) {
                const MediaTime end = retimed->presentationTime() + retimed->duration();
                if (end.isNumeric())
                    m_lastAudioEnd = end;
            }
            const double wait = retimed->presentationTime().seconds() - nowSeconds();
            if (m_paced && wait > 0.05)
                sleepFor(std::min(wait, 2.0));
            else if (m_paced && !takeSound)
                catchUpPause(*retimed);
            if (!handedOn) {
                if (const auto startHost = hostSecondsAt(segmentStart))
                    noteLateness(*startHost);
                // From its first sample on, the recording's footage runs up to this segment's end; how
                // far the follower runs behind is measured from its first sample.
                std::lock_guard lock(m_progressMutex);
                if (!m_timelineAnchorHost)
                    m_timelineAnchorHost = nowSeconds() - t.seconds();
                if (m_reading)
                    if (const auto endHost =
                            hostSecondsAt(segmentStart + MediaTime::fromSeconds(m_reading->seconds, 90000)))
                        m_held.continuation = Continuation{m_reading->sequence, *endHost};
            }
            // The seam is closed: from here the list's durations place what follows.
            m_pictureBefore.reset();
            if (takeSound) {
                deliver(onAudioSample, *retimed);
            } else {
                {
                    std::lock_guard lock(m_progressMutex);
                    if (!m_firstSampleAt)
                        m_firstSampleAt = nowSeconds();
                }
                m_lastPictureHandedAt = nowSeconds();
                // Where the footage recorded ends, once the picture is handed on (a rung change reads
                // it once this follower has stopped).
                const MediaTime duration =
                    sample.duration().isNumeric() ? sample.duration() : MediaTime::zero();
                const PictureEnd end{(origin + pts + duration).seconds(),
                                     (retimed->presentationTime() + duration).seconds()};
                deliver(onVideoSample, *retimed, [&] {
                    std::lock_guard lock(m_progressMutex);
                    m_lastPictureEnd = end;
                    m_lossesSinceLastPicture = {};
                });
            }
            const MediaTime end = (pts - *firstStamp) + sample.duration();
            if (end.isNumeric())
                spanSeconds = std::max(spanSeconds, end.seconds());
            std::lock_guard lock(m_progressMutex);
            m_deliveredEndSeconds = std::max(m_deliveredEndSeconds, t.seconds());
            handedOn = true;
        }
        pullNext();
    }

    // A sound track that gave nothing: it cannot be decoded here.
    if (hasSoundTrack && (!sound || sound->framesRead() == 0) && !isStopped() && !m_loggedReaderFailure &&
        !result.clockBroke) {
        m_loggedReaderFailure = true;
        Platform::Log::info(
            QStringLiteral("[Zentu.Stream]"),
            QStringLiteral("this stream's sound cannot be decoded from its segments — recording "
                           "the picture with silence. The video is unaffected."));
    }
    if (!handedOn) {
        result.recordedBefore = passedOverRecorded && !isStopped();
        return result;
    }
    result.span = spanSeconds;
    return result;
}
