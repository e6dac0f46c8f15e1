#pragma once

#include <QString>

#include <optional>
#include <vector>

// Re-enumerates the USB device behind a camera (to the system: unplugged and plugged in again),
// through USBDEVFS_RESET on its /dev/bus/usb node. The camera keeps its one identity
// (/dev/v4l/by-id); the USB device is found from it through sysfs only for the reset. Write access to
// the node comes from the udev rule the install adds for video-class USB devices (the seat's user
// gets it); nothing here asks for root. A camera that is not on USB finds no device and nothing is
// touched. Blocking, any thread.
namespace USBDeviceReset {

// One USB device as sysfs lists it.
struct USBDevice {
    QString productName;
    QString serial;
    int bus = 0;
    int device = 0;
};

// Resets the USB device of the camera `deviceID` (its /dev/v4l/by-id or /dev/videoN path), or, when
// that path leads to none (the camera went away), the device that matches `cameraName`. True when
// the system accepted the reset.
bool resetCamera(const QString& deviceID, const QString& cameraName = {}, bool matchSerialToken = false);

// The device that matches a camera's name: product name and name contain one another (any case),
// or, with `matchSerialToken`, a serial (4 or more characters) or the product name's last word
// (4 or more) is one of the name's words. The first match in list order.
std::optional<USBDevice> matchingDevice(const QString& cameraName, const std::vector<USBDevice>& devices,
                                        bool matchSerialToken);

// The USB devices sysfs lists now.
std::vector<USBDevice> listDevices();

} // namespace USBDeviceReset
