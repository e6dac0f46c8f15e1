/*
 * Rebuilds the camera and microphone submenus from the current device lists and passes a picked
 * entry on to the delegate. track() stamps a menu with an identifier and hooks its opening. An
 * opening, a change of the audio device list and fillMenu() all end in menuNeedsUpdate(), which
 * reads the stamp to decide which list to show. The choice is not stored here: the check marks are
 * read from RecordingSettings at every rebuild.
 */
#include "Recording/ui/RecordingDevicesMenu.h"

#include "Platform/Media/CameraCapture.h"
#include "Platform/Media/MicCapture.h"
#include "Recording/RecordingSettings.h"

#include <QAction>
#include <QMenu>

namespace {

const char* const kIdentifierProperty = "zentuDeviceMenu";

} // namespace

RecordingDevicesMenu& RecordingDevicesMenu::shared() {
    static RecordingDevicesMenu* instance = new RecordingDevicesMenu(); // lives as long as the program
    return *instance;
}

RecordingDevicesMenu::RecordingDevicesMenu()
    : camerasProvider([] { return Platform::Media::CameraCapture::availableDevices(); })
    , microphonesProvider([] { return Platform::Media::AudioDeviceEnumerator::inputDevices(); }) {
    m_deviceObserver = std::make_unique<Platform::Media::AudioDeviceEnumerator::DeviceListObserver>(
        [] { RecordingDevicesMenu::shared().rebuildTracked(); });
}

// Calling this again for a tracked menu only replaces its identifier: the early return keeps a
// second aboutToShow connection from rebuilding it twice per opening.
void RecordingDevicesMenu::track(QMenu* menu, const QString& identifier) {
    if (!menu)
        return;
    menu->setProperty(kIdentifierProperty, identifier);
    for (const QPointer<QMenu>& tracked : m_tracked) {
        if (tracked == menu)
            return;
    }
    m_tracked.emplace_back(menu);
    // The menu is sender and context at once, so the connection ends with it and the captured
    // pointer is not used afterwards.
    QObject::connect(menu, &QMenu::aboutToShow, menu,
                     [menu] { RecordingDevicesMenu::shared().menuNeedsUpdate(menu); });
}

// Stamps and fills the menu at once but does not add it to m_tracked, so rebuildTracked() reaches
// it only if track() was called for it too.
void RecordingDevicesMenu::fillMenu(QMenu* menu, const QString& content) {
    if (!menu)
        return;
    if (content == QLatin1String("cameraDevices"))
        menu->setProperty(kIdentifierProperty, QString::fromLatin1(kCameraMenu));
    else if (content == QLatin1String("microphoneDevices"))
        menu->setProperty(kIdentifierProperty, QString::fromLatin1(kMicrophoneMenu));
    else
        return;
    menuNeedsUpdate(menu);
}

void RecordingDevicesMenu::rebuildTracked() {
    // A QPointer turns null when its menu is destroyed; those entries are dropped here.
    std::erase_if(m_tracked, [](const QPointer<QMenu>& menu) { return menu.isNull(); });
    for (const QPointer<QMenu>& menu : m_tracked)
        menuNeedsUpdate(menu);
}

void RecordingDevicesMenu::menuNeedsUpdate(QMenu* menu) {
    if (!menu)
        return;
    const QString identifier = menu->property(kIdentifierProperty).toString();
    const bool cameras = identifier == QLatin1String(kCameraMenu);
    if (!cameras && identifier != QLatin1String(kMicrophoneMenu))
        return;
    menu->clear();
    const std::optional<QString> saved =
        cameras ? RecordingSettings::cameraDeviceID() : RecordingSettings::micDeviceID();
    // The delegate is looked up when an entry is picked, not when the menu is built, so a menu
    // filled earlier reports to the present receiver. The locked pointer keeps that receiver alive
    // during the call.
    auto choose = [cameras](std::optional<QString> uniqueID) {
        const std::shared_ptr<RecordingDeviceDelegate> delegate =
            RecordingDevicesMenu::shared().deviceDelegate.lock();
        if (!delegate)
            return;
        if (cameras)
            delegate->selectCamera(uniqueID);
        else
            delegate->selectMicrophone(uniqueID);
    };
    QAction* systemDefault = menu->addAction(QStringLiteral("System Default"));
    systemDefault->setCheckable(true);
    systemDefault->setChecked(!saved.has_value());
    QObject::connect(systemDefault, &QAction::triggered, menu, [choose] { choose(std::nullopt); });
    menu->addSeparator();
    const std::vector<Platform::Media::CaptureDevice> devices =
        cameras
            ? (camerasProvider ? camerasProvider() : std::vector<Platform::Media::CaptureDevice>{})
            : (microphonesProvider ? microphonesProvider() : std::vector<Platform::Media::CaptureDevice>{});
    if (devices.empty()) {
        menu->addAction(QStringLiteral("(No devices found)"))->setEnabled(false);
        return;
    }
    for (const Platform::Media::CaptureDevice& device : devices) {
        // Names come from the devices: shown as plain text, never as a shortcut ("&").
        QString title = device.name;
        QAction* entry = menu->addAction(title.replace(QLatin1Char('&'), QStringLiteral("&&")));
        entry->setCheckable(true);
        entry->setData(device.uniqueID);
        // With "A" saved and only "B" connected nothing is checked, since "System Default" is
        // checked only when no device is saved.
        entry->setChecked(saved && *saved == device.uniqueID);
        QObject::connect(entry, &QAction::triggered, menu, [choose, id = device.uniqueID] { choose(id); });
    }
}
