#include "Controls/ui/StopFrameImageOverlay.h"

#include "Shared/ZentuFileKind.h"
#include "Utilities/SystemColors.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <QUuid>

namespace {

bool isImageFile(const QUrl& url) {
    if (!url.isLocalFile()) {
        return false;
    }
    static const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    return formats.contains(QFileInfo(url.toLocalFile()).suffix().toLower().toLatin1());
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

QImage pastedImage(const QMimeData* mime) {
    if (mime->hasImage()) {
        QImage image = qvariant_cast<QImage>(mime->imageData());
        if (!image.isNull()) {
            return image;
        }
    }
    for (const QString& format : mime->formats()) {
        if (format.startsWith(QLatin1String("image/"))) {
            QImage image = QImage::fromData(mime->data(format));
            if (!image.isNull()) {
                return image;
            }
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
        const QImage image(imageFiles.first().toLocalFile());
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
