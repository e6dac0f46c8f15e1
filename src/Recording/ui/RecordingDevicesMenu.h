#pragma once

#include "Platform/Media/CaptureDeviceInput.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;

namespace Platform::Media::AudioDeviceEnumerator {
class DeviceListObserver;
}

// Receives the choices of the Recording menu's "Camera" and "Microphone" submenus: a device's
// unique identifier, or none for "System Default". The main window that appeared last is the
// receiver.
class RecordingDeviceDelegate {
public:
    virtual ~RecordingDeviceDelegate() = default;
    virtual void selectCamera(const std::optional<QString>& uniqueID) = 0;
    virtual void selectMicrophone(const std::optional<QString>& uniqueID) = 0;
};

// Fills the "Camera" and "Microphone" submenus with the connected devices each time one opens, and
// again whenever the list of audio inputs changes (an open menu is rebuilt in place): "System
// Default", a separator, then one checkable entry per device (or a disabled "(No devices found)"),
// the chosen one checked. One shared instance. Main thread.
class RecordingDevicesMenu {
public:
    static constexpr const char* kCameraMenu = "zentu.cameraMenu";
    static constexpr const char* kMicrophoneMenu = "zentu.micMenu";

    static RecordingDevicesMenu& shared();

    // The receiver of the choices (the main window sets itself when it appears).
    std::weak_ptr<RecordingDeviceDelegate> deviceDelegate;
    // The device lists: installed by the constructor with the system's lists; a test seam besides.
    std::function<std::vector<Platform::Media::CaptureDevice>()> camerasProvider;
    std::function<std::vector<Platform::Media::CaptureDevice>()> microphonesProvider;

    // Takes a submenu into service under `identifier` (kCameraMenu or kMicrophoneMenu): it is
    // rebuilt whenever it is about to show.
    void track(QMenu* menu, const QString& identifier);
    // Rebuilds `menu` by its identifier; a menu with another identifier is left alone.
    void menuNeedsUpdate(QMenu* menu);
    // The application menu's dynamic contents "cameraDevices" and "microphoneDevices".
    void fillMenu(QMenu* menu, const QString& content);
    // Rebuilds every tracked menu (the audio device list changed).
    void rebuildTracked();

private:
    RecordingDevicesMenu();

    std::vector<QPointer<QMenu>> m_tracked;
    std::unique_ptr<Platform::Media::AudioDeviceEnumerator::DeviceListObserver> m_deviceObserver;
};
