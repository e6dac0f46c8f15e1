#pragma once

#include "Platform/Media/Composition.h"
#include "Platform/Media/FrameRenderer.h"
#include "Platform/Media/MediaError.h"
#include "Platform/Media/MediaSample.h"
#include "Platform/Media/PlaybackTimeline.h"
#include "Platform/MediaTime.h"

#include <QSize>
#include <QUrl>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace Platform::Media {

class AudioTimelineSource;
class MediaAsset;
class VideoTrackReader;

// Reads a Composition as a movie is written from it: pictures at a constant frame rate on the
// composition's canvas, and its mixed sound as interleaved float stereo at 44.1 kHz (by default).
// Each output time shows the source frame on screen at that time, so sources of other frame rates
// are repeated or skipped; stretches without a segment are black and silent. A source that cannot
// be read fails the reader (status failed, with the error); its pictures are never replaced by
// black.
//
// The video output and the audio output are independent: each may be read from its own thread
// (one thread per output at a time). cancelReading() may come from any thread.
class AssetReader {
public:
    enum class Status { reading, completed, failed, cancelled };

    struct Settings {
        int audioSampleRate = 44100;
        int audioChannels = 2;
        int audioChunkFrames = 1024;
        // The output's frame timing; absent: from the frame rate of the first picture's source.
        std::optional<MediaTime> frameDuration;
        // Pictures that need no scaling, turning or placing are handed on as the decoder made them
        // (YUV 4:2:0, see VideoSample) instead of being converted to BGRA.
        bool passDecodedPictures = false;
    };

    using AssetTable = std::map<QUrl, std::shared_ptr<MediaAsset>>;

    // Loads every source not in `assets` (blocking; each load within MediaAsset's time-out, so not on
    // the main thread) and checks that every segment that asks for a picture has a decodable one.
    // Null with `error` otherwise.
    static std::unique_ptr<AssetReader> open(const Composition& composition, const Settings& settings,
                                             const AssetTable& assets, MediaError* error);
    ~AssetReader();
    AssetReader(const AssetReader&) = delete;
    AssetReader& operator=(const AssetReader&) = delete;

    QSize renderSize() const { return m_renderSize; }
    MediaTime duration() const { return m_duration; }
    MediaTime frameDuration() const { return m_frameDuration; }
    // True when a segment has sound; without it there is no audio output.
    bool hasAudio() const { return m_hasAudio; }

    // The next picture, timed on the composition's timeline; none at the end or once the reader
    // has failed or was cancelled (see status()).
    std::optional<VideoSample> copyNextVideoSample();
    // The next stretch of sound (Settings::audioChunkFrames frames at most); none at the end, once
    // the reader has failed or was cancelled, and always without hasAudio().
    std::optional<AudioSample> copyNextAudioSample();

    // reading until both outputs have reached their end (completed), a source fails (failed) or
    // cancelReading() (cancelled).
    Status status() const;
    std::optional<MediaError> error() const;
    void cancelReading();

    // The frame duration for a nominal frame rate: 1001/30000 for 29.97, 1/25 for 25 and so on.
    static MediaTime frameDurationForRate(double framesPerSecond);

private:
    AssetReader() = default;
    void fail(const MediaError& error);
    void finishOutput(bool video);
    VideoTrackReader* readerFor(int segmentIndex, MediaError* error);
    bool positionAt(int segmentIndex, MediaTime time, MediaError* error);
    std::optional<VideoSample> pictureFor(int segmentIndex, MediaTime time);
    VideoSample blackPicture(MediaTime time);
    bool canPassOn(const AVFrame* frame, const TimelineSegment& segment) const;

    std::shared_ptr<const PlaybackTimeline> m_timeline;
    Settings m_settings;
    QSize m_renderSize;
    MediaTime m_duration = MediaTime::zero();
    MediaTime m_frameDuration = MediaTime(1, 30);
    bool m_hasAudio = false;

    mutable std::mutex m_mutex; // guards the status and the error
    Status m_status = Status::reading;
    std::optional<MediaError> m_error;
    bool m_videoDone = false;
    bool m_audioDone = false;
    std::atomic<bool> m_cancelled{false};

    // Video output state (its thread only).
    std::int64_t m_frameIndex = 0;
    int m_segment = -1;
    std::optional<std::pair<SharedFrame, MediaTime>> m_current;   // on screen, with its source time
    std::optional<std::pair<SharedFrame, MediaTime>> m_lookahead; // the frame after it
    VideoTrackReader* m_reader = nullptr;
    std::vector<std::pair<QString, std::unique_ptr<VideoTrackReader>>> m_readers; // most recent last
    FrameRenderer m_renderer;
    QImage m_blackImage;
    SharedFrame m_blackFrame;

    // Audio output state (its thread only).
    std::unique_ptr<AudioTimelineSource> m_audioSource;
};

} // namespace Platform::Media
