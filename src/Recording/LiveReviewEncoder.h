#pragma once

#include "Platform/Media/AssetWriter.h"
#include "Platform/Media/SampleBuffer.h"
#include "Platform/MediaTime.h"

#include <QSize>

#include <cstdint>
#include <memory>

namespace Platform::Media {
class PcmConverter;
}

// The live review's encoder: the platform writer set up for one-second fragmented-MPEG-4 segments
// with the live preset on two frame threads that run nicer than the recording's, and what it is
// given on the review's clock: pictures evenly spaced, at most LiveHLSWriter::kMaxPicturesPerSecond
// in a second of the review, and sound converted to its PCM.
//
// The appends and the pacing they keep are not locked here: the live-review writer makes them
// under its append lock, on its encode queue. The platform writer may be asked from any thread.
class LiveReviewEncoder {
public:
    using SampleBuffer = Platform::Media::SampleBuffer;
    using MediaTime = Platform::MediaTime;

    // Null when the platform writer cannot be set up for pictures of `size`.
    static std::unique_ptr<LiveReviewEncoder> create(QSize size, int averageBitRate,
                                                     Platform::Media::AssetWriter::SegmentOutput output);
    ~LiveReviewEncoder();
    LiveReviewEncoder(const LiveReviewEncoder&) = delete;
    LiveReviewEncoder& operator=(const LiveReviewEncoder&) = delete;

    const std::shared_ptr<Platform::Media::AssetWriter>& writer() const { return m_writer; }
    // Opens the encoders; false when they do not start.
    bool start();

    // Appends a picture at `offset` from the session origin.
    bool appendVideoAt(const SampleBuffer& sample, MediaTime offset);
    // Whether a picture at `offset` keeps the review within its pictures a second.
    bool isPictureDue(MediaTime offset) const;
    bool appendAudioAt(const SampleBuffer& sample, MediaTime offset);

private:
    LiveReviewEncoder() = default;

    std::shared_ptr<Platform::Media::AssetWriter> m_writer;
    std::unique_ptr<Platform::Media::PcmConverter> m_pcm;
    std::int64_t m_lastVideoTick = -1; // the last picture given (90 kHz)
    std::int64_t m_pictureSecond = -1; // the second of the review the last picture lies in
    int m_picturesInSecond = 0;        // pictures given in that second
};
