#pragma once

#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaLocation.h"
#include "Platform/MediaTime.h"

#include <QImage>
#include <QSize>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace Platform {
class SerialQueue;
}

namespace Platform::Media {

class VideoTrackReader;
class FrameRenderer;

// A picture taken from a video file.
struct GeneratedImage {
    QImage image;         // upright (rotation applied), RGB
    MediaTime actualTime; // the time of the frame it shows
};

// The handle of one request: cancel it, or wait for its answer from a thread other than main.
class ImageRequest {
public:
    ImageRequest() = default;
    // The completion will not be called. Any thread.
    void cancel();
    bool isCancelled() const;
    // Blocks until the picture is made (or failed or cancelled). Never on the main thread when the
    // caller also needs the completion to run.
    std::optional<GeneratedImage> wait() const;

    struct State;
    explicit ImageRequest(std::shared_ptr<State> state)
        : m_state(std::move(state)) {}

private:
    std::shared_ptr<State> m_state;
};

// Takes single frames out of a video file on its own worker thread: the frame shown at a time
// (exact by default) or the first within a tolerance, turned upright, at most maximumSize.
// Requests run in order; completions arrive on the main thread, with nothing on failure. An exact
// request for the frame a player shows (Player::shownPicture) takes that decoded picture instead
// of reading the file.
class ImageGenerator {
public:
    using Completion = std::function<void(std::optional<GeneratedImage> image)>;

    explicit ImageGenerator(const QUrl& fileUrl);
    explicit ImageGenerator(std::shared_ptr<MediaAsset> asset);
    // Cancels what is still queued; completions not yet delivered are dropped.
    ~ImageGenerator();
    ImageGenerator(const ImageGenerator&) = delete;
    ImageGenerator& operator=(const ImageGenerator&) = delete;

    void setToleranceBefore(MediaTime tolerance) { m_toleranceBefore = tolerance; }
    void setToleranceAfter(MediaTime tolerance) { m_toleranceAfter = tolerance; }
    // Empty (the default): the picture's own upright size.
    void setMaximumSize(QSize size) { m_maximumSize = size; }

    // Whether an exact request for `time` of the local file `fileUrl` would take the picture a
    // player shows now. Main thread.
    static bool isShownByAPlayer(const QUrl& fileUrl, MediaTime time);

    // Main thread. `completion` runs on the main thread unless the request is cancelled first.
    ImageRequest generateImage(MediaTime time, Completion completion);
    void cancelAllRequests();

private:
    struct Worker;
    std::shared_ptr<Worker> m_worker;
    MediaTime m_toleranceBefore = MediaTime::zero();
    MediaTime m_toleranceAfter = MediaTime::zero();
    QSize m_maximumSize;
};

} // namespace Platform::Media
