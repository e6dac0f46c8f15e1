#pragma once

#include "Platform/Media/FFmpegSupport.h"
#include "Platform/MediaTime.h"

#include <QImage>
#include <QSize>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace Platform::Media {

class FrameRenderer;

// A live picture pushed from another thread (a network stream's decoder, a camera): a slot that
// holds only the newest decoded frame and its time. Nothing is converted when a frame arrives; the
// painter asks for an image at the size it paints and gets the newest frame converted then (kept
// until a newer frame arrives or another size is asked for). Frames that arrive faster than the
// view paints are simply replaced.
//
// present() and clear() from any thread; image() from the painting thread (one at a time);
// onFrameChanged is called on the main thread, at most once per batch of frames it has not seen.
class PreviewSurface : public std::enable_shared_from_this<PreviewSurface> {
public:
    PreviewSurface();
    ~PreviewSurface();
    PreviewSurface(const PreviewSurface&) = delete;
    PreviewSurface& operator=(const PreviewSurface&) = delete;

    // Replaces the newest frame with a reference to `frame` (its buffers are shared, not copied).
    // A null frame or one without a picture is ignored.
    void present(SharedFrame frame, MediaTime time = MediaTime::invalid());
    // Forgets the frame: the surface has no picture until the next present().
    void clear();

    // The newest decoded frame, or null.
    SharedFrame latestFrame() const;
    // The time presented with the newest frame (invalid when none was given or there is no frame).
    MediaTime latestTime() const;
    // The size of the newest frame's picture (its sample aspect applied), empty without a frame.
    QSize pictureSize() const;
    bool hasFrame() const { return latestFrame() != nullptr; }
    // Frames presented so far (a frame replaced before it was painted counts too).
    std::int64_t frameCount() const { return m_frames.load(); }

    // The newest frame as an RGB image of `size` (the picture's own size when `size` is empty); a
    // null image without a frame. Converting the same frame at the same size twice costs nothing.
    QImage image(QSize size = {});

    // Main thread; set by the view that shows the surface (a PlayerView layer installs it and clears
    // it when the layer goes). While empty the newest frame is still kept, and nobody is told of it.
    std::function<void()> onFrameChanged;

private:
    mutable std::mutex m_mutex; // guards m_frame, m_time, m_serial
    SharedFrame m_frame;
    MediaTime m_time;
    std::uint64_t m_serial = 0; // changes with every present() and clear()
    std::atomic<std::int64_t> m_frames{0};
    std::atomic<bool> m_notifyPending{false};

    std::mutex m_paintMutex; // the painter's side: the renderer and the last image
    std::unique_ptr<FrameRenderer> m_renderer;
    QImage m_image;
    std::uint64_t m_imageSerial = 0;
    QSize m_imageSize;
};

} // namespace Platform::Media
