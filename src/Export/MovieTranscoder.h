#pragma once

#include "Platform/Media/AssetReader.h"
#include "Platform/Media/Composition.h"
#include "Platform/Media/MediaError.h"

#include <QImage>
#include <QPoint>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

// A picture burnt into the frames of a movie: the mark on every frame, or a note band over its
// stretch of the timeline.
struct MovieOverlay {
    QImage image;                                  // ARGB32 premultiplied
    QPoint topLeft;                                // frame pixels, top-left origin
    std::optional<Platform::MediaTimeRange> range; // absent: every frame
};

// Everything one movie is made from.
struct MovieTranscodeRequest {
    Platform::Media::Composition composition;        // with an even render size
    Platform::Media::AssetReader::AssetTable assets; // the sources loaded already (others are loaded)
    QString outputPath;
    int videoBitRate = 6'000'000;
    std::optional<MovieOverlay> mark;
    // Over each frame the first band whose range holds the frame's time, drawn over the mark.
    std::vector<MovieOverlay> bands;
};

// Reads a composition and writes it as an MP4 movie (H.264 and AAC, the index at the front), the
// mark and the bands burnt in. The movie is written to a hidden file beside the output and moved
// over the output only once it is complete: a failed or cancelled movie leaves the output (and any
// older file there) as it was, and nothing else behind.
//
// Video and sound are pulled by the writer on two serial queues of their own; decoded pictures that
// need no change go to the encoder as they are (only those with something burnt in are copied).
namespace MovieTranscoder {

// Fraction of the movie written (a picture's time over the movie's length), called on the video
// queue for each picture.
using Progress = std::function<void(double fraction)>;

// Blocks until the movie is written or has failed; never call it on the main thread. Failures: the
// reader's or writer's error (a source that cannot be read, a reader that stops before the end, a
// refused picture, a full disk); Cancelled when `cancelled` became true.
std::optional<Platform::Media::MediaError> run(const MovieTranscodeRequest& request, const Progress& progress,
                                               const std::atomic<bool>* cancelled);

// The hidden file a movie for `outputPath` is written to first.
QString partialPathFor(const QString& outputPath);

} // namespace MovieTranscoder
