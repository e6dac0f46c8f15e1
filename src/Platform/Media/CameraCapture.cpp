/*
 * Runs one camera on a serial queue and turns its frames into a small image for a view. Starting,
 * stopping and switching just queue work, and m_input is used by that work alone. Frames arrive on
 * the input's own thread and go straight to present(), which scales them, swaps the image under a
 * lock and posts a notice to the main thread.
 */
#include "Platform/Media/CameraCapture.h"

#include "Platform/SerialQueue.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace Platform::Media {

CameraPreview::~CameraPreview() {
    sws_freeContext(m_scaler);
}

QImage CameraPreview::image() const {
    std::lock_guard lock(m_mutex);
    return m_image;
}

void CameraPreview::present(const AVFrame& frame) {
    if (frame.width < 1 || frame.height < 1)
        return;
    // Scales 1920x1080 to 480x270 and enlarges 320x240 to 480x360. A very flat 2000x1 would come
    // out with height 0, hence the minimum of 1x1 below.
    const QSize size = QSize(frame.width, frame.height).scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio);
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    // Reuses the scaler while size and format stay the same, and makes a new one when either
    // changes.
    m_scaler = sws_getCachedContext(m_scaler, frame.width, frame.height,
                                    static_cast<AVPixelFormat>(frame.format), image.width(), image.height(),
                                    AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_scaler)
        return;
    std::uint8_t* out[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int outStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    sws_scale(m_scaler, frame.data, frame.linesize, 0, frame.height, out, outStride);
    {
        // Scaling is already done, so image() waits for no more than this move.
        std::lock_guard lock(m_mutex);
        m_image = std::move(image);
    }
    ++m_frames;
    // A notice already on its way will show this newer image too, so a slow main thread does not
    // pile them up.
    if (m_notifyPending.exchange(true))
        return;
    std::weak_ptr<CameraPreview> weak = weak_from_this();
    runOnMain([weak] {
        if (std::shared_ptr<CameraPreview> self = weak.lock()) {
            // Cleared before the callback, so that a frame arriving while it runs posts a new
            // notice.
            self->m_notifyPending = false;
            if (self->onImageChanged)
                self->onImageChanged();
        }
    });
}

CameraCapture::CameraCapture()
    : m_queue(std::make_shared<SerialQueue>(QStringLiteral("zentu.recording.camera"))) {}

// The queued jobs hold a bare `this`, so they must have finished before the members go away.
CameraCapture::~CameraCapture() {
    stop();
    m_queue->drain();
    m_queue->stop();
}

std::vector<CaptureDevice> CameraCapture::availableDevices() {
    return listCameras();
}

std::optional<QString> CameraCapture::resolve(const std::optional<QString>& wanted) {
    const std::vector<CaptureDevice> cameras = availableDevices();
    if (wanted) {
        for (const CaptureDevice& camera : cameras) {
            if (camera.uniqueID == *wanted)
                return camera.uniqueID;
        }
    }
    if (cameras.empty())
        return std::nullopt;
    return cameras.front().uniqueID; // the default camera
}

bool CameraCapture::openOnQueue(const QString& uniqueID) {
    QString error;
    // The new input is opened before the old one is touched; a failure leaves the old one running.
    std::unique_ptr<CaptureDeviceInput> input = CaptureDeviceInput::open(uniqueID, &error);
    if (!input || !input->hasVideo())
        return false;
    // Waits for the old reading thread, so two of them do not use the preview's unlocked scaler at
    // once.
    if (m_input)
        m_input->stop();
    m_input = std::move(input);
    std::weak_ptr<CameraPreview> preview = m_preview;
    m_input->start([preview](const SampleBuffer& sample) {
        if (std::shared_ptr<CameraPreview> target = preview.lock(); target && sample.imageBuffer())
            target->present(*sample.imageBuffer());
    });
    std::lock_guard lock(m_idMutex);
    m_currentID = uniqueID;
    return true;
}

void CameraCapture::start(const std::optional<QString>& deviceID, std::function<void(bool)> completion) {
    m_queue->async([this, deviceID, completion = std::move(completion)] {
        const std::optional<QString> chosen = resolve(deviceID);
        const bool running = chosen && openOnQueue(*chosen);
        runOnMain([completion, running] {
            if (completion)
                completion(running);
        });
    });
}

void CameraCapture::stop() {
    m_queue->async([this] {
        if (m_input)
            m_input->stop();
        m_input.reset();
        std::lock_guard lock(m_idMutex);
        m_currentID.clear();
    });
}

void CameraCapture::switchDevice(const std::optional<QString>& deviceID) {
    m_queue->async([this, deviceID] {
        if (!m_input)
            return; // only a running camera switches
        // An unknown identifier resolves to the first camera, and nothing happens if that one is
        // already in use.
        const std::optional<QString> chosen = resolve(deviceID);
        if (chosen && *chosen != currentDeviceID())
            openOnQueue(*chosen);
    });
}

void CameraCapture::waitUntilSettled() {
    m_queue->drain();
}

QString CameraCapture::currentDeviceID() const {
    std::lock_guard lock(m_idMutex);
    return m_currentID;
}

} // namespace Platform::Media
