#pragma once

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QString>

#include <optional>

class QMimeData;
class QObject;

namespace Platform {

// Private pasteboard types of drags and drops. A type is an identifier used as the MIME format.
// Data that may come from another process is read only up to a size limit. Main thread.
namespace Pasteboard {

inline constexpr qsizetype kPrivateDataLimit = 1024 * 1024; // 1 MiB

// New mime data holding `data` under `type`; the caller owns it (a drag takes it over).
QMimeData* makeMimeData(const QString& type, const QByteArray& data);

// The data under `type`, or nothing when there is none or it is larger than `limit` bytes.
std::optional<QByteArray> data(const QMimeData* mimeData, const QString& type,
                               qsizetype limit = kPrivateDataLimit);

// Runs a drag of `data` under `type` from `source` (a widget) with `image` under the pointer at
// `hotSpot`; returns the action the drop took, Qt::IgnoreAction when it was cancelled. Blocks in
// a nested event loop while the drag lasts, as QDrag does.
Qt::DropAction startDrag(QObject* source, const QString& type, const QByteArray& data, const QPixmap& image,
                         QPoint hotSpot, Qt::DropActions actions = Qt::CopyAction);

// Pictures from other programs: at most this many encoded bytes, and at most this many bytes once
// decoded (4 per pixel), so a hostile clipboard cannot make us allocate without bound.
inline constexpr qsizetype kImageDataLimit = 64 * 1024 * 1024;     // 64 MiB
inline constexpr qint64 kImageAllocationLimit = 256 * 1024 * 1024; // 256 MiB

// The picture on the system clipboard, or none. Encoded pictures ("image/..." formats) are read with
// QImageReader, which must report a size within `allocationLimit` before anything is decoded. A
// picture this process put on the clipboard itself is taken as it is.
std::optional<QImage> clipboardImage(qint64 allocationLimit = kImageAllocationLimit);

// Decodes one encoded picture under the same limits; none when it is too large or unreadable.
std::optional<QImage> decodeImage(const QByteArray& bytes, qint64 allocationLimit = kImageAllocationLimit);

} // namespace Pasteboard

} // namespace Platform
