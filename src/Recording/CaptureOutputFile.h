#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Where a live capture is kept: the folder of the saved project and the project's name, so that
// the recording lands next to the project file.
struct CaptureDestination {
    QString directory;
    QString baseName;
};

// The movie file of a new capture and the free space of the volume it is written on. Main thread.
namespace CaptureOutputFile {
// A start needs more than this many bytes free on the destination's volume.
inline constexpr qint64 kStartMinimumFreeBytes = 1'999'999'999;
// A running capture stops when its volume has this many bytes free or fewer.
inline constexpr qint64 kRunningMinimumFreeBytes = 299'999'999;

// The file for a capture started at `now`: "<directory>/<baseName>.mov", or "<baseName>_HHmmss.mov"
// when that exists. Without a destination, or with a base name that is not one safe file-name
// component, the Zentu folder of the videos folder and "yyyy.MM.dd_capture.mov" (with the time when
// taken). The folder is made; the file is not (the writer makes it exclusively).
QString buildOutputPath(const std::optional<CaptureDestination>& destination, const QDateTime& now);

// Free bytes for an unprivileged user on the volume of `path` (a file or folder; the nearest
// existing parent is asked), none when it cannot be learned.
std::optional<qint64> freeDiskSpaceBytes(const QString& path);
} // namespace CaptureOutputFile
