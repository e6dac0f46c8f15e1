/*
 * Hands the newest decoded frame from the thread that brings it to the one that paints. present()
 * stores the frame under one mutex and posts a notification to the main thread unless one is
 * already pending. image() takes its reference under that mutex but converts under a second one,
 * so a slow conversion does not hold up present(). A serial number raised with each change tells
 * image() whether its last result still fits.
 */
#include "Platform/Media/PreviewSurface.h"

#include "Platform/Media/FrameRenderer.h"
#include "Platform/SerialQueue.h"

#include <QTransform>

#include <cmath>

extern "C" {
#include <libavutil/frame.h>
}

namespace Platform::Media {

namespace {

// Stretches the width to square pixels and keeps the height: 720x576 with aspect 16:15 gives
// 768x576. An unset aspect (0 in either part) leaves the size as stored.
QSize previewPictureSize(const AVFrame& frame) {
    if (frame.width < 1 || frame.height < 1)
        return {};
    const AVRational aspect = frame.sample_aspect_ratio;
    if (aspect.num > 0 && aspect.den > 0 && aspect.num != aspect.den) {
        const double width = std::round(frame.width * static_cast<double>(aspect.num) / aspect.den);
        return QSize(std::max(1, static_cast<int>(width)), frame.height);
    }
    return QSize(frame.width, frame.height);
}

} // namespace

PreviewSurface::PreviewSurface()
    : m_renderer(std::make_unique<FrameRenderer>()) {}

PreviewSurface::~PreviewSurface() = default;

void PreviewSurface::present(SharedFrame frame, MediaTime time) {
    if (!frame || frame->width < 1 || frame->height < 1 || !frame->data[0])
        return;
    {
        std::lock_guard lock(m_mutex);
        m_frame = std::move(frame);
        m_time = time;
        ++m_serial;
    }
    ++m_frames;
    // While a notification is queued, later frames only replace the stored one; the receiver finds
    // the newest when it runs.
    if (m_notifyPending.exchange(true))
        return;
    std::weak_ptr<PreviewSurface> weak = weak_from_this();
    if (weak.expired()) { // not owned by a shared_ptr: nobody can be told safely
        m_notifyPending = false;
        return;
    }
    runOnMain([weak] {
        if (std::shared_ptr<PreviewSurface> self = weak.lock()) {
            // Cleared before the callback, so a frame arriving while it runs posts a notification
            // of its own.
            self->m_notifyPending = false;
            if (self->onFrameChanged)
                self->onFrameChanged();
        }
    });
}

// Posts no notification; the raised serial makes image() drop its kept picture on the next call.
void PreviewSurface::clear() {
    std::lock_guard lock(m_mutex);
    m_frame.reset();
    m_time = MediaTime::invalid();
    ++m_serial;
}

SharedFrame PreviewSurface::latestFrame() const {
    std::lock_guard lock(m_mutex);
    return m_frame;
}

MediaTime PreviewSurface::latestTime() const {
    std::lock_guard lock(m_mutex);
    return m_frame ? m_time : MediaTime::invalid();
}

QSize PreviewSurface::pictureSize() const {
    const SharedFrame frame = latestFrame();
    return frame ? previewPictureSize(*frame) : QSize();
}

QImage PreviewSurface::image(QSize size) {
    SharedFrame frame;
    std::uint64_t serial = 0;
    {
        std::lock_guard lock(m_mutex);
        frame = m_frame;
        serial = m_serial;
    }
    std::lock_guard paint(m_paintMutex);
    if (!frame) {
        m_image = QImage();
        m_imageSerial = serial;
        return {};
    }
    const QSize target = size.isEmpty() ? previewPictureSize(*frame) : size;
    if (!m_image.isNull() && m_imageSerial == serial && m_imageSize == target)
        return m_image;
    m_image = m_renderer->convert(frame.get(), target, QTransform(), FrameRenderer::Quality::Fast);
    m_imageSerial = serial;
    m_imageSize = target;
    return m_image;
}

} // namespace Platform::Media
