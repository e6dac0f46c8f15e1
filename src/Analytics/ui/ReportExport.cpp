#include "Analytics/ui/ReportExport.h"

#include "Analytics/ui/ReportSheetView.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <cmath>

namespace ReportExport {

namespace {

// Qt maps a PNG quality of 80 to deflate level 1.
constexpr int kPngQuality = 80;

} // namespace

QImage bitmap(ReportSheetView& sheet, int margin, const QColor& background, double scale) {
    const QSize sheetSize = sheet.sheetPixelSize();
    if (sheetSize.isEmpty()) {
        return {};
    }
    const QSize points = sheetSize + QSize(2 * margin, 2 * margin);
    const QSize pixels(int(std::floor(points.width() * scale)), int(std::floor(points.height() * scale)));
    // Opaque, as the picture is: the encoders need not weigh an alpha channel.
    QImage image(pixels, QImage::Format_RGB32);
    if (image.isNull()) {
        return {};
    }
    image.setDevicePixelRatio(scale);
    image.fill(background);
    QPainter painter(&image);
    painter.translate(margin, margin);
    sheet.paintSheet(painter, QRect(QPoint(), sheetSize));
    return image;
}

QByteArray pngData(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "PNG");
    // The lightest deflate: tables are flat colour and text, which it packs nearly as small as the
    // default level does, in a fraction of the time.
    writer.setQuality(kPngQuality);
    if (image.isNull() || !writer.write(image)) {
        return {};
    }
    return bytes;
}

QByteArray pdfData(const QImage& image, const QSize& pointSize) {
    if (image.isNull() || pointSize.isEmpty()) {
        return {};
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QSizeF(pointSize), QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        QPainter painter;
        if (!painter.begin(&writer)) {
            return {};
        }
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(pointSize)), image);
        painter.end();
    }
    return bytes;
}

bool write(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace ReportExport
