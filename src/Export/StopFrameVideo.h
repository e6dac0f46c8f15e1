#pragma once

#include <QImage>
#include <QString>

#include <atomic>

// A stop frame as a short movie of its own: the still (drawings burnt in already) shown for its
// duration at 30 frames per second, one H.264 track, no sound, a key frame every 30 frames. The
// still is scaled (not cropped) to its size with odd dimensions lowered to even ones. One second of
// frames is encoded and repeated (Platform::Media::StillMovieWriter), so a long stop frame costs what
// a short one does.
namespace StopFrameVideo {

constexpr int kFramesPerSecond = 30;

// The number of frames for `durationSeconds`: the whole number of 1/30 s frames that covers it.
int frameCount(double durationSeconds);

// Writes the movie to `outputPath` (replacing a file there). Blocking; never on the main thread.
// Throws StackExportError(stopFrameGenerationFailed) when the still has less than 2 x 2 pixels,
// the duration gives no frame or the movie cannot be written; Cancelled as that error as well.
void generate(const QImage& image, double durationSeconds, const QString& outputPath,
              const std::atomic<bool>* cancelled = nullptr);

} // namespace StopFrameVideo
