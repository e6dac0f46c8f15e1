#pragma once

#include "Platform/Media/CaptureDeviceInput.h"
#include "Recording/LiveCaptureQuality.h"
#include "Recording/LiveCaptureSource.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;
namespace Platform::Media {
class AudioMonitorOutput;
class MicCapture;
} // namespace Platform::Media

// The camera source of a live capture: one V4L2 camera or capture box (or a stand-in) read through
// CaptureDeviceInput, an optional microphone, and the camera's own preview pushed to a
// PreviewSurface. One instance serves one start; a rebuild makes a new one.
//
// The device is opened and read on threads of its own ("zentu.live.session" opens, the input's
// thread delivers); the sample callbacks run there. The callbacks the owner sets on the main thread
// after a successful start are taken over on a later turn of the main thread, under a lock, so
// samples never read a callback while it is being set. A camera that fails while running (unplugged,
// a read error) is reported at once through onRuntimeError, on the main thread. The microphone is
// played live on the sound output unless muted; a built-in microphone never is (it would feed back).
// Main thread otherwise.
class LiveCaptureSession : public LiveCaptureSource {
public:
    struct StartRequest {
        std::optional<QString> videoDeviceID;
        std::optional<QString> videoDeviceName;
        std::optional<QString> audioDeviceUID;
        LiveCaptureQuality quality = LiveCaptureQuality::p720f30;
        // Only the camera asked for, by identifier or name; otherwise the first camera listed.
        bool strictVideoDevice = false;
        // How long to wait for the first picture before taking the size of the quality.
        double probeTimeoutSeconds = 8.0;
    };

    LiveCaptureSession();
    ~LiveCaptureSession() override;
    LiveCaptureSession(const LiveCaptureSession&) = delete;
    LiveCaptureSession& operator=(const LiveCaptureSession&) = delete;

    // Opens and starts the camera; `completion` on the main thread: true once pictures flow (or the
    // probe ran out) and the size is known, false with failureText() otherwise.
    void start(const StartRequest& request, std::function<void(bool started)> completion);

    // What a failed start tells the user, empty otherwise (camera rights, in use, gone…).
    QString failureText() const { return m_failureText; }
    std::optional<QString> resolvedDeviceID() const { return m_resolvedDeviceID; }
    std::optional<QString> resolvedDeviceName() const { return m_resolvedDeviceName; }
    bool recordsAudio() const { return m_audioRunning; }

    // --- LiveCaptureSource
    LivePreview displayLayer() const override;
    int outputWidth() const override { return m_width; }
    int outputHeight() const override { return m_height; }
    void stop() override;
    void setLiveAudioMuted(bool muted) override;

    // The live monitor of the microphone: whether there is one, and whether it is silent now.
    bool monitorsAudio() const;
    bool isMonitorSilent() const;
    // Seconds of the microphone's sound handed to the monitor so far.
    double monitoredSeconds() const;
    // A microphone built into the computer (on its internal sound card): monitoring it would feed
    // the speakers back into it.
    static bool isBuiltInMicrophone(const QString& uniqueID);

    // --- the cameras
    // The cameras offered for live capture, in the order the system lists them, stand-ins last.
    static std::vector<Platform::Media::CaptureDevice> availableVideoDevices();
    // The microphone that belongs to the camera named `cameraName`: one of the same name (any case),
    // else the first whose name contains the camera name's first word of three or more letters.
    static std::optional<QString>
    suggestedAudioUID(const QString& cameraName, const std::vector<Platform::Media::CaptureDevice>& inputs);
    // Which camera a request opens, from `cameras`: by identifier, then by name, then (not strict)
    // the first listed.
    static std::optional<Platform::Media::CaptureDevice>
    resolveVideoDevice(const std::vector<Platform::Media::CaptureDevice>& cameras,
                       const std::optional<QString>& id, const std::optional<QString>& name, bool strict);

private:
    struct Shared;
    void adoptCallbacksLater();
    void startMonitor(const QString& audioUID);

    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<QObject> m_context; // main-thread hops die with the session
    std::shared_ptr<Platform::Media::MicCapture> m_mic;
    QString m_failureText;
    std::optional<QString> m_resolvedDeviceID;
    std::optional<QString> m_resolvedDeviceName;
    int m_width = 0;
    int m_height = 0;
    bool m_audioRunning = false;
    bool m_liveAudioMuted = true;
    bool m_monitorSuppressed = false;
    bool m_stopped = false;
};
