#include "Stack/ui/TilingImageView.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

void TilingImageView::setTileImage(const QImage& image) {
    m_tileImage = image;
    m_scaledTile = QImage();
    m_scaledForPixelHeight = 0;
}

std::optional<QImage> TilingImageView::downsample(const QImage& image, int pixelHeight, double scale) {
    if (image.isNull() || pixelHeight <= 0 || scale <= 0) {
        return std::nullopt;
    }
    const double aspect = double(image.width()) / std::max(image.height(), 1);
    const int targetWidth = std::max(1, int(std::lround(aspect * pixelHeight)));
    QImage scaled = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                        .scaled(targetWidth, pixelHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull()) {
        return std::nullopt;
    }
    scaled.setDevicePixelRatio(scale);
    return scaled;
}

void TilingImageView::draw(QPainter& painter, const QRectF& bounds, double scale) {
    if (m_tileImage.isNull() || bounds.height() <= 0) {
        return;
    }
    const int pixelHeight = std::max(1, int(std::lround(scale * bounds.height())));
    if (m_scaledTile.isNull() || m_scaledForPixelHeight != pixelHeight) {
        m_scaledTile = downsample(m_tileImage, pixelHeight, scale).value_or(m_tileImage);
        m_scaledForPixelHeight = pixelHeight;
    }
    const QSizeF pointSize = m_scaledTile.deviceIndependentSize();
    const double tileWidth = pointSize.width() / std::max(pointSize.height(), 1.0) * bounds.height();
    if (tileWidth <= 0 || bounds.width() <= 0) {
        return;
    }
    painter.save();
    painter.setClipRect(bounds, Qt::IntersectClip);
    painter.setOpacity(painter.opacity() * 0.5);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (double x = 0; x < bounds.width(); x += tileWidth) {
        painter.drawImage(QRectF(bounds.left() + x, bounds.top(), tileWidth, bounds.height()), m_scaledTile);
    }
    painter.restore();
}
