#include "Controls/ui/StopFrameImageOverlay.h"

#include "Platform/Pasteboard.h"
#include "Shared/ZentuFileKind.h"
#include "Utilities/SystemColors.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <QUuid>

namespace {

// Only local regular files: a device, a pipe or a folder named like a picture is not read.
bool isImageFile(const QUrl& url) {
    if (!url.isLocalFile()) {
        return false;
    }
    const QFileInfo info(url.toLocalFile());
    static const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    return info.isFile() && formats.contains(info.suffix().toLower().toLatin1());
}

// A dropped file comes from anywhere: its size is read from the header first, and a picture that
// would take more than the pasteboard's decoding limit is refused before anything is decoded.
QImage readDroppedImage(const QString& path) {
    QImageReader reader(path);
    reader.setAllocationLimit(int(Platform::Pasteboard::kImageAllocationLimit / (1024 * 1024)));
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() ||
        qint64(size.width()) * size.height() * 4 > Platform::Pasteboard::kImageAllocationLimit) {
        return {};
    }
    QImage image;
    if (!reader.read(&image)) {
        return {};
    }
    return image;
}

QList<QUrl> imageFileUrls(const QMimeData* mime) {
    QList<QUrl> result;
    if (!mime->hasUrls()) {
        return result;
    }
    for (const QUrl& url : mime->urls()) {
        if (isImageFile(url)) {
            result << url;
        }
    }
    return result;
}

// Encoded picture data is decoded under the pasteboard's limits; a decoded picture is taken only
// when it came without encoded data (one this process made), and only within the same limit.
QImage pastedImage(const QMimeData* mime) {
    bool offersEncoded = false;
    for (const QString& format : mime->formats()) {
        if (format.startsWith(QLatin1String("image/"))) {
            offersEncoded = true;
            if (const std::optional<QImage> image = Platform::Pasteboard::decodeImage(mime->data(format))) {
                return *image;
            }
        }
    }
    if (!offersEncoded && mime->hasImage()) {
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        if (!image.isNull() && qint64(image.sizeInBytes()) <= Platform::Pasteboard::kImageAllocationLimit) {
            return image;
        }
    }
    return {};
}

bool hasImageData(const QMimeData* mime) {
    if (mime->hasImage()) {
        return true;
    }
    for (const QString& format : mime->formats()) {
        if (format.startsWith(QLatin1String("image/"))) {
            return true;
        }
    }
    return false;
}

QString freshName(const QString& suffix) {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + suffix;
}

} // namespace

StopFrameImageOverlay::StopFrameImageOverlay(QWidget* parent)
    : QWidget(parent) {
    setAcceptDrops(true);
    hide();
}

void StopFrameImageOverlay::setImage(const QImage& image) {
    m_image = image;
    update();
}

void StopFrameImageOverlay::setHighlighted(bool highlighted) {
    m_highlighted = highlighted;
    update();
}

bool StopFrameImageOverlay::acceptsDrag(const QMimeData* mime) const {
    if (isHidden() || m_image.isNull() || !mime) {
        return false;
    }
    return !imageFileUrls(mime).isEmpty() || hasImageData(mime) ||
           !ZentuFileKind::acceptableURLs(mime).isEmpty();
}

bool StopFrameImageOverlay::performDrop(const QMimeData* mime) {
    setHighlighted(false);
    if (isHidden() || m_image.isNull() || !mime) {
        return false;
    }
    const QList<QUrl> imageFiles = imageFileUrls(mime);
    if (!imageFiles.isEmpty()) {
        const QImage image = readDroppedImage(imageFiles.first().toLocalFile());
        if (!image.isNull()) {
            if (onImageDropped) {
                onImageDropped(image, freshName(QStringLiteral("_") + imageFiles.first().fileName()));
            }
            return true;
        }
    }
    const QImage pasted = pastedImage(mime);
    if (!pasted.isNull()) {
        if (onImageDropped) {
            onImageDropped(pasted, freshName(QStringLiteral("_dropped.png")));
        }
        return true;
    }
    const QList<QUrl> programFiles = ZentuFileKind::acceptableURLs(mime);
    if (!programFiles.isEmpty() && onZentuFilesDropped) {
        onZentuFilesDropped(programFiles);
        return true;
    }
    return false;
}

void StopFrameImageOverlay::dragEnterEvent(QDragEnterEvent* event) {
    if (acceptsDrag(event->mimeData())) {
        setHighlighted(true);
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void StopFrameImageOverlay::dragLeaveEvent(QDragLeaveEvent* event) {
    setHighlighted(false);
    event->accept();
}

void StopFrameImageOverlay::dropEvent(QDropEvent* event) {
    if (performDrop(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void StopFrameImageOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_image.isNull()) {
        const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                            fitted.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_image);
    }
    if (m_highlighted) {
        painter.setPen(QPen(SystemColors::blue(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}
