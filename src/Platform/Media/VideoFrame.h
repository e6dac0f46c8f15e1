#pragma once

#include "Platform/Media/FFmpegSupport.h"
#include "Platform/MediaTime.h"

#include <QImage>

#include <cstdint>
#include <memory>

namespace Platform::Media {

// A picture the player shows: the image ready to paint and, for checks and captures, the decoded
// frame it was made from. Shared read-only between the worker that made it and the main thread.
// The worker queues decoded frames only; the player converts a frame when it shows it.
struct VideoFrame {
    QImage image;        // the canvas (composition) or upright picture, at the output size; null while queued
    MediaTime time;      // on the item's timeline
    MediaTime duration;  // how long it stands, as far as the container says
    SharedFrame decoded; // null for the black picture of a gap
    MediaTime sourceTime;  // on the source asset's timeline
    int segmentIndex = -1; // -1 for a gap
    // The reader waited mostly on its source for this picture (a live stream's next segment), not
    // on decoding it.
    bool waitedOnSource = false;
};

using VideoFramePtr = std::shared_ptr<const VideoFrame>;

} // namespace Platform::Media
