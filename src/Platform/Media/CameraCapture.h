#pragma once

#include "Platform/Media/CaptureDeviceInput.h"

#include <QImage>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

struct SwsContext;

namespace Platform {
class SerialQueue;
}

namespace Platform::Media {

// The camera's live picture for the picture-in-picture view: the newest frame, scaled to at most
// kMaxSide pixels on its longer side. The camera's thread puts frames in; the view reads the image
// and is told on the main thread (at most once per frame it has not yet seen) that a new one is there.
class CameraPreview : public std::enable_shared_from_this<CameraPreview> {
public:
    static constexpr int kMaxSide = 480;

    CameraPreview() = default;
    ~CameraPreview();
    CameraPreview(const CameraPreview&) = delete;
    CameraPreview& operator=(const CameraPreview&) = delete;

    QImage image() const;
    std::int64_t frameCount() const { return m_frames.load(); }
    // Set by the view that shows the picture; called on the main thread.
    std::function<void()> onImageChanged;
    // The camera's thread.
    void present(const AVFrame& frame);

private:
    mutable std::mutex m_mutex;
    QImage m_image;
    std::atomic<std::int64_t> m_frames{0};
    std::atomic<bool> m_notifyPending{false};
    SwsContext* m_scaler = nullptr; // the camera's thread
};

// The camera of a screen recording: it only feeds its preview (the picture-in-picture view shows
// it inside the window, so the screen capture records it). Opening, switching and closing run in
// order on one serial queue ("zentu.recording.camera"), so a stop that follows a start is never
// overtaken by it. A device identifier that is unknown or absent means the first camera listed.
// Main thread, except where noted.
class CameraCapture {
public:
    CameraCapture();
    ~CameraCapture();
    CameraCapture(const CameraCapture&) = delete;
    CameraCapture& operator=(const CameraCapture&) = delete;

    static std::vector<CaptureDevice> availableDevices();

    // Opens the camera on the camera queue; `completion` on the main thread with whether it runs.
    void start(const std::optional<QString>& deviceID, std::function<void(bool running)> completion);
    // Closes the camera after whatever was asked before; returns at once.
    void stop();
    // Replaces the running camera's input; when the new one cannot be opened the old one stays.
    void switchDevice(const std::optional<QString>& deviceID);
    // Waits until the queued opening, switching and closing are done (tests).
    void waitUntilSettled();

    const std::shared_ptr<CameraPreview>& previewLayer() const { return m_preview; }
    // The identifier of the camera in use, or empty (camera queue's view; any thread).
    QString currentDeviceID() const;

private:
    static std::optional<QString> resolve(const std::optional<QString>& wanted);
    bool openOnQueue(const QString& uniqueID);

    std::shared_ptr<SerialQueue> m_queue;
    std::shared_ptr<CameraPreview> m_preview = std::make_shared<CameraPreview>();
    std::unique_ptr<CaptureDeviceInput> m_input; // camera queue only
    mutable std::mutex m_idMutex;
    QString m_currentID;
};

} // namespace Platform::Media
