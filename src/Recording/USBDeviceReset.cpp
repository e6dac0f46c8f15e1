/*
 * Finds the USB device behind a camera and asks the kernel to reset it. resetCamera() first climbs
 * sysfs from the camera's video node, and only if that finds nothing compares the camera's name
 * with the listed USB devices. Either way the result is a bus and device number, from which
 * reset() builds the node it opens. The numbers are read afresh for each call and nothing is
 * cached.
 */
#include "Recording/USBDeviceReset.h"

#include "Platform/Log.h"
#include "Recording/RecordingWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace USBDeviceReset {
namespace {

// Trimming drops the newline that sysfs puts after a value. A missing attribute gives an empty
// string, which deviceAt() sees as a failed number.
QString readAttribute(const QString& folder, const QString& name) {
    QFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

// A folder counts as a USB device only when both numbers can be read. Product and serial may stay
// empty.
std::optional<USBDevice> deviceAt(const QString& folder) {
    bool busOk = false, devOk = false;
    USBDevice device;
    device.bus = readAttribute(folder, QStringLiteral("busnum")).toInt(&busOk);
    device.device = readAttribute(folder, QStringLiteral("devnum")).toInt(&devOk);
    if (!busOk || !devOk)
        return std::nullopt;
    device.productName = readAttribute(folder, QStringLiteral("product"));
    device.serial = readAttribute(folder, QStringLiteral("serial"));
    return device;
}

// The USB device above the camera's video node in sysfs.
std::optional<USBDevice> deviceOfCamera(const QString& deviceID) {
    // Resolves a by-id link to its /dev/videoN node. For a camera that has gone the path is empty,
    // fails the test below, and leaves the search to the name.
    const QString node = QFileInfo(deviceID).canonicalFilePath();
    if (!node.startsWith(QStringLiteral("/dev/video")))
        return std::nullopt;
    QString folder = QFileInfo(QStringLiteral("/sys/class/video4linux/") + QFileInfo(node).fileName() +
                               QStringLiteral("/device"))
                         .canonicalFilePath();
    // The video node hangs below a USB interface folder, which has no busnum or devnum, so the
    // climb goes on to its parent. The nearest device wins, which keeps a hub further up from
    // being reset. The loop ends once the path is no longer below /sys/devices/.
    while (folder.startsWith(QStringLiteral("/sys/devices/"))) {
        if (std::optional<USBDevice> device = deviceAt(folder))
            return device;
        folder = QFileInfo(folder).absolutePath();
    }
    return std::nullopt;
}

bool reset(const USBDevice& device) {
    // Both numbers are padded to three digits: bus 1, device 7 gives /dev/bus/usb/001/007.
    const QString path = QStringLiteral("/dev/bus/usb/%1/%2")
                             .arg(device.bus, 3, 10, QLatin1Char('0'))
                             .arg(device.device, 3, 10, QLatin1Char('0'));
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        Platform::Log::info(
            QStringLiteral("[Zentu.Live]"),
            QStringLiteral("USB reset: could not open %1 (install the camera reset rule)").arg(path));
        return false;
    }
    const bool done = ::ioctl(fd, USBDEVFS_RESET, 0) == 0;
    ::close(fd);
    Platform::Log::info(QStringLiteral("[Zentu.Live]"),
                        QStringLiteral("USB reset: re-enumerate %1")
                            .arg(done ? QStringLiteral("issued") : QStringLiteral("failed")));
    return done;
}

} // namespace

std::vector<USBDevice> listDevices() {
    std::vector<USBDevice> devices;
    const QDir folder(QStringLiteral("/sys/bus/usb/devices"));
    // Sorting by name gives matchingDevice() a steady order, which matters because it returns the
    // first match.
    for (const QString& entry :
         folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
        if (entry.contains(QLatin1Char(':')))
            continue; // an interface, not a device
        if (std::optional<USBDevice> device = deviceAt(folder.filePath(entry));
            device && !device->productName.isEmpty())
            devices.push_back(*device);
    }
    return devices;
}

std::optional<USBDevice> matchingDevice(const QString& cameraName, const std::vector<USBDevice>& devices,
                                        bool matchSerialToken) {
    const QString target = cameraName.toLower();
    // Every string contains the empty string, so an empty name would match the first device with a
    // product name. Empty product names are skipped below for the same reason.
    if (target.isEmpty())
        return std::nullopt;
    const QStringList tokenList = target.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QSet<QString> tokens(tokenList.begin(), tokenList.end());
    // All tests run on one device before the next is looked at, so a serial match on an earlier
    // device wins over a name match on a later one.
    for (const USBDevice& device : devices) {
        const QString product = device.productName.toLower();
        if (product.isEmpty())
            continue;
        if (product.contains(target) || target.contains(product))
            return device;
        if (!matchSerialToken)
            continue;
        const QString serial = device.serial.toLower();
        // The serial must equal a whole word of the name, and the minimum length keeps short ones
        // such as "1" from matching by chance.
        if (serial.size() >= 4 && tokens.contains(serial))
            return device;
        const QStringList words = product.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (!words.isEmpty() && words.last().size() >= 4 && tokens.contains(words.last()))
            return device;
    }
    return std::nullopt;
}

bool resetCamera(const QString& deviceID, const QString& cameraName, bool matchSerialToken) {
    std::optional<USBDevice> device = deviceOfCamera(deviceID);
    if (!device)
        device = matchingDevice(cameraName, listDevices(), matchSerialToken);
    if (!device) {
        Platform::Log::info(
            QStringLiteral("[Zentu.Live]"),
            QStringLiteral("USB reset: no USB device matching \"%1\" (built-in camera or not USB)")
                .arg(cameraName.isEmpty() ? deviceID : cameraName));
        return false;
    }
    const QString text = QStringLiteral("[Zentu.Live] USB reset: re-enumerating ") + device->productName;
    // The first 13 characters are the tag and its space, which the log takes as a separate
    // argument. A change to the prefix must change this number too.
    Platform::Log::info(QStringLiteral("[Zentu.Live]"), text.mid(13));
    RecordingWriter::appendDiagnostic(text + QLatin1Char('\n'));
    return reset(*device);
}

} // namespace USBDeviceReset
