/*
 * Asks a V4L2 driver what a camera offers through nested enumerations: pixel formats, the sizes of
 * each, and the frame intervals of each size. Each loop raises its index until the ioctl fails,
 * which is how the end of a list shows.
 */
#include "Platform/Media/CaptureDeviceFormats.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace Platform::Media {
namespace {

// The first character is in the lowest byte: 0x56595559 gives "YUYV". Codes padded with spaces
// lose them.
QString fourCC(std::uint32_t code) {
    QString text;
    for (int shift = 0; shift < 32; shift += 8)
        text.append(QChar(static_cast<char>((code >> shift) & 0xff)));
    return text.trimmed();
}

// V4L2 states seconds per frame, so the fraction is turned over: 1/30 becomes 30.0. A zero
// numerator gives 0 instead of a division by zero.
double rateOf(const v4l2_fract& interval) {
    return interval.numerator > 0 ? double(interval.denominator) / double(interval.numerator) : 0.0;
}

double fastestRate(int fd, std::uint32_t pixelFormat, std::uint32_t width, std::uint32_t height) {
    double best = 0;
    v4l2_frmivalenum interval{};
    interval.pixel_format = pixelFormat;
    interval.width = width;
    interval.height = height;
    for (interval.index = 0; ::ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) == 0; ++interval.index) {
        if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            best = std::max(best, rateOf(interval.discrete));
        } else {
            best = std::max(best, rateOf(interval.stepwise.min)); // the shortest interval
            break;
        }
    }
    return best;
}

} // namespace

std::vector<CaptureFormat> captureFormats(const QString& uniqueID) {
    std::vector<CaptureFormat> formats;
    if (!uniqueID.startsWith(QStringLiteral("/dev/")))
        return formats;
    // Links are followed first, so a by-id name passes when it leads to a /dev/video node.
    const QString node = QFileInfo(uniqueID).canonicalFilePath();
    if (!node.startsWith(QStringLiteral("/dev/video")))
        return formats;
    const int fd = ::open(QFile::encodeName(node).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return formats;
    v4l2_fmtdesc description{};
    description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (description.index = 0; ::ioctl(fd, VIDIOC_ENUM_FMT, &description) == 0; ++description.index) {
        v4l2_frmsizeenum size{};
        size.pixel_format = description.pixelformat;
        for (size.index = 0; ::ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
            std::uint32_t width = 0, height = 0;
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                width = size.discrete.width;
                height = size.discrete.height;
            } else {
                width = size.stepwise.max_width;
                height = size.stepwise.max_height;
            }
            formats.push_back({fourCC(description.pixelformat), int(width), int(height),
                               fastestRate(fd, description.pixelformat, width, height)});
            // A stepwise or continuous answer describes the whole range in one entry, so there is
            // no next index to ask for.
            if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE)
                break;
        }
    }
    ::close(fd);
    return formats;
}

} // namespace Platform::Media
