#include "Analytics/ui/ReportExport.h"

#include "Analytics/ui/ReportSheetView.h"
#include "Export/ExportDestination.h"
#include "Utilities/PngEncoder.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>

namespace ReportExport {

namespace {

QSize pictureSize(const QSize& sheetSize, int margin, double scale) {
    const QSize points = sheetSize + QSize(2 * margin, 2 * margin);
    return QSize(int(std::floor(points.width() * scale)), int(std::floor(points.height() * scale)));
}

// Draws the rows of the framed sheet's picture from `firstRow` (in pixels) on into `image`. A strip
// is the picture moved up by whole pixels, so at a scale of 2 the strips match it pixel for pixel.
void drawRows(QImage& image, ReportSheetView& sheet, int margin, const QColor& background, double scale,
              int firstRow) {
    image.setDevicePixelRatio(scale);
    image.fill(background);
    const double top = firstRow / scale - margin; // the sheet's y at the image's top, in points
    const QRect exposed = QRectF(0, top, sheet.sheetPixelSize().width(), image.height() / scale)
                              .toAlignedRect()
                              .intersected(QRect(QPoint(), sheet.sheetPixelSize()));
    if (exposed.isEmpty()) {
        return;
    }
    QPainter painter(&image);
    painter.translate(margin, -top);
    sheet.paintSheet(painter, exposed);
}

} // namespace

QImage bitmap(ReportSheetView& sheet, int margin, const QColor& background, double scale) {
    const QSize sheetSize = sheet.sheetPixelSize();
    if (sheetSize.isEmpty()) {
        return {};
    }
    // Opaque, as the picture is: the encoders need not weigh an alpha channel.
    QImage image(pictureSize(sheetSize, margin, scale), QImage::Format_RGB32);
    if (image.isNull()) {
        return {};
    }
    drawRows(image, sheet, margin, background, scale, 0);
    return image;
}

QByteArray pngData(ReportSheetView& sheet, int margin, const QColor& background, double scale) {
    const QSize sheetSize = sheet.sheetPixelSize();
    if (sheetSize.isEmpty()) {
        return {};
    }
    return PngEncoder::encodeDrawn(pictureSize(sheetSize, margin, scale), [&](QImage& strip, int firstRow) {
        drawRows(strip, sheet, margin, background, scale, firstRow);
    });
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
    if (const auto failure = ExportDestination::writeFile(path, bytes)) {
        *error = failure->text;
        return false;
    }
    return true;
}

} // namespace ReportExport
