#include "Recording/RecordingSettings.h"

#include "Platform/UserDefaults.h"

#include <QUrl>

#include <cmath>

namespace RecordingSettings {
namespace {

Platform::UserDefaults& defaults() {
    return Platform::UserDefaults::standard();
}

void setOptionalString(const QString& key, const std::optional<QString>& value) {
    if (value)
        defaults().set(key, *value);
    else
        defaults().remove(key);
}

const QString kCameraDevice = QStringLiteral("zentu.recording.cameraDeviceID");
const QString kMicDevice = QStringLiteral("zentu.recording.micDeviceID");
const QString kFrameX = QStringLiteral("zentu.recording.pipFrameX");
const QString kFrameY = QStringLiteral("zentu.recording.pipFrameY");
const QString kFrameW = QStringLiteral("zentu.recording.pipFrameW");
const QString kFrameH = QStringLiteral("zentu.recording.pipFrameH");

} // namespace

std::optional<QString> cameraDeviceID() {
    return defaults().string(kCameraDevice);
}

void setCameraDeviceID(const std::optional<QString>& id) {
    setOptionalString(kCameraDevice, id);
}

std::optional<QString> micDeviceID() {
    return defaults().string(kMicDevice);
}

void setMicDeviceID(const std::optional<QString>& id) {
    setOptionalString(kMicDevice, id);
}

void setLiveVideoDeviceID(const std::optional<QString>& id) {
    setOptionalString(QStringLiteral("zentu.live.videoDeviceID"), id);
}

// The one way an address reaches the defaults: its login never does.
void setLastSavedFeedURLString(const std::optional<QString>& address) {
    std::optional<QString> kept = address;
    if (address) {
        QUrl url(*address);
        if (url.isValid() && (!url.userName().isEmpty() || !url.password().isEmpty())) {
            url.setUserInfo(QString());
            kept = url.toString();
        } else if (!url.isValid() && address->contains(QLatin1Char('@'))) {
            kept.reset(); // an address we cannot read might hide a password: keep nothing
        }
    }
    setOptionalString(QStringLiteral("ZentuLastStreamURL"), kept);
}

bool cameraEnabled() {
    return defaults().boolean(QString::fromLatin1(kCameraEnabledKey)).value_or(false);
}

void setCameraEnabled(bool enabled) {
    defaults().set(QString::fromLatin1(kCameraEnabledKey), enabled);
}

std::optional<QRectF> savedPiPFrame() {
    const std::optional<double> width = defaults().real(kFrameW);
    const std::optional<double> height = defaults().real(kFrameH);
    if (!width || !height || !(*width > 0) || !(*height > 0) || !std::isfinite(*width) ||
        !std::isfinite(*height))
        return std::nullopt;
    auto finiteOrZero = [](std::optional<double> value) {
        return value && std::isfinite(*value) ? *value : 0.0;
    };
    return QRectF(finiteOrZero(defaults().real(kFrameX)), finiteOrZero(defaults().real(kFrameY)), *width,
                  *height);
}

void savePiPFrame(const QRectF& frame) {
    defaults().set(kFrameX, frame.x());
    defaults().set(kFrameY, frame.y());
    defaults().set(kFrameW, frame.width());
    defaults().set(kFrameH, frame.height());
}

} // namespace RecordingSettings
