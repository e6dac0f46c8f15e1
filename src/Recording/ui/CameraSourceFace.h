#pragma once

#include "Platform/Media/CaptureDeviceFormats.h"
#include "Platform/Media/CaptureDeviceInput.h"
#include "Recording/LiveCaptureQuality.h"
#include "Recording/LiveSourceChoice.h"

#include <QWidget>

#include <functional>
#include <vector>

class QComboBox;

// The camera face of the live-source panel: three labelled menus, Camera, Audio and Quality.
// The camera last started is chosen again; the audio input too ("No Audio" included), else the
// camera's own companion input. Choosing another camera takes that camera's companion (or "No
// Audio"). The quality menu lists what the chosen camera delivers, each with its size per hour, and
// chooses the remembered quality, else the best offered below it (1080p30 when none is remembered).
// Nothing is remembered until a capture starts. Main thread.
class CameraSourceFace : public QWidget {
    Q_OBJECT
public:
    using Devices = std::vector<Platform::Media::CaptureDevice>;
    // What a camera delivers; unset, the driver is asked (Platform::Media::captureFormats).
    using FormatsProvider =
        std::function<std::vector<Platform::Media::CaptureFormat>(const QString& uniqueID)>;

    CameraSourceFace(Devices cameras, Devices audioInputs, FormatsProvider formats, int width,
                     QWidget* parent = nullptr);

    // The camera list changed (Start depends on it).
    std::function<void()> onCamerasChanged;

    const Devices& cameras() const { return m_cameras; }
    const std::vector<LiveCaptureQuality>& qualityOptions() const { return m_qualityOptions; }
    QComboBox* cameraMenu() const { return m_cameraMenu; }
    QComboBox* audioMenu() const { return m_audioMenu; }
    QComboBox* qualityMenu() const { return m_qualityMenu; }

    // Takes a fresh camera list: nothing changes when its ids are the same, in the same order; else the
    // chosen camera stays chosen when it is still there and the quality menu is built again. The
    // audio menu is left as it is.
    void reloadCameraList(const Devices& fresh);
    // The camera capture the menus choose; none without a camera.
    std::optional<LiveSourceChoice> choice() const;
    // Keeps the choice for next time (camera, audio input or "No Audio", quality).
    static void remember(const LiveSourceChoice& choice);

private:
    void fillCameraMenu(const std::optional<QString>& preferred);
    void rebuildQualityOptions();
    void cameraChanged();
    void preselectRememberedOrCompanionAudio();
    void selectCompanionAudio(const QString& cameraName);
    std::optional<Platform::Media::CaptureDevice> selectedCamera() const;

    Devices m_cameras;
    Devices m_audioInputs;
    FormatsProvider m_formats;
    std::vector<LiveCaptureQuality> m_qualityOptions;
    QComboBox* m_cameraMenu = nullptr;
    QComboBox* m_audioMenu = nullptr;
    QComboBox* m_qualityMenu = nullptr;
};
