#pragma once

#include <QRectF>
#include <QString>

#include <optional>

// The one place for the device choices of recording and live capture, the camera picture's saved
// frame and the last stream address, as user defaults. Writing none removes a key. Main thread.
namespace RecordingSettings {
inline constexpr const char* kCameraEnabledKey = "zentu.recording.cameraEnabled";

std::optional<QString> cameraDeviceID();
void setCameraDeviceID(const std::optional<QString>& id);
std::optional<QString> micDeviceID();
void setMicDeviceID(const std::optional<QString>& id);
void setLiveVideoDeviceID(const std::optional<QString>& id);
// The address without its user name and password (an unreadable one that might hold a login is
// not kept).
void setLastSavedFeedURLString(const std::optional<QString>& address);

// "Include Camera" (absent: off).
bool cameraEnabled();
void setCameraEnabled(bool enabled);

// The camera picture's frame in the window's content, origin at the bottom left (a frame kept from
// the window's lower-left corner stays there when the window's height changes). None unless both
// width and height are stored and above 0; an absent x or y reads 0.
std::optional<QRectF> savedPiPFrame();
void savePiPFrame(const QRectF& frame);
} // namespace RecordingSettings
