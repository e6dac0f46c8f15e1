/*
 * Wraps private data and pictures for drags and the clipboard, and reads them back under size
 * limits. Clipboard reading tries each encoded picture through the decoder and falls back to Qt's
 * ready-made image only under conditions that keep it from bypassing the decoder's refusals. Reads
 * give an empty optional for missing, oversized and undecodable input alike, so callers cannot
 * tell these apart.
 */
#include "Platform/Pasteboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QDrag>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>

namespace Platform::Pasteboard {

QMimeData* makeMimeData(const QString& type, const QByteArray& data) {
    auto* mimeData = new QMimeData;
    mimeData->setData(type, data);
    return mimeData;
}

std::optional<QByteArray> data(const QMimeData* mimeData, const QString& type, qsizetype limit) {
    if (!mimeData || !mimeData->hasFormat(type)) {
        return std::nullopt;
    }
    QByteArray bytes = mimeData->data(type);
    // Exactly `limit` bytes still pass.
    if (bytes.size() > limit) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<QImage> decodeImage(const QByteArray& bytes, qint64 allocationLimit) {
    if (bytes.isEmpty() || bytes.size() > kImageDataLimit) {
        return std::nullopt;
    }
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Read from the header, before pixels are allocated. With the default limit 8192 x 8192 just
    // passes, as times 4 it is exactly 256 MiB; the cast to qint64 keeps the product from
    // overflowing int.
    const QSize size = reader.size();
    // A format that cannot tell its size before decoding is refused rather than decoded blind.
    if (!size.isValid() || size.isEmpty() ||
        static_cast<qint64>(size.width()) * size.height() * 4 > allocationLimit) {
        return std::nullopt;
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        return std::nullopt;
    }
    return image;
}

std::optional<QImage> clipboardImage(qint64 allocationLimit) {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* mimeData = clipboard ? clipboard->mimeData() : nullptr;
    if (!mimeData) {
        return std::nullopt;
    }
    bool offersEncoded = false;
    for (const QString& format : mimeData->formats()) {
        if (!format.startsWith(QLatin1String("image/"))) {
            continue;
        }
        // Set even if decoding then fails, so a picture refused there is not taken in decoded form
        // below unless this process owns the clipboard.
        offersEncoded = true;
        if (auto image = decodeImage(mimeData->data(format), allocationLimit)) {
            return image;
        }
    }
    // Qt offers a decoded picture of another program only beside its encoded formats; without any,
    // the picture is one this process put there, already in memory.
    if ((clipboard->ownsClipboard() || !offersEncoded) && mimeData->hasImage()) {
        const QImage image = qvariant_cast<QImage>(mimeData->imageData());
        // Measures the image's real byte size, which need not be 4 per pixel.
        if (!image.isNull() && static_cast<qint64>(image.sizeInBytes()) <= allocationLimit) {
            return image;
        }
    }
    return std::nullopt;
}

Qt::DropAction startDrag(QObject* source, const QString& type, const QByteArray& data, const QPixmap& image,
                         QPoint hotSpot, Qt::DropActions actions) {
    auto* drag = new QDrag(source); // deleted by Qt when the drag ends
    drag->setMimeData(makeMimeData(type, data));
    if (!image.isNull()) {
        drag->setPixmap(image);
        drag->setHotSpot(hotSpot);
    }
    // Returns only when the drag is over, so code after a call to startDrag runs after the drop.
    return drag->exec(actions);
}

} // namespace Platform::Pasteboard
