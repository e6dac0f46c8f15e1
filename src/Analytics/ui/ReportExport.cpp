#include "Analytics/ui/ReportExport.h"

#include "Analytics/ui/ReportExportJob.h"
#include "Analytics/ui/ReportSheetView.h"
#include "Shared/ExportDestination.h"
#include "Utilities/PngEncoder.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ReportExport {

QSize pointSize(const ReportSheetView& sheet, int margin) {
    const QRect area = sheet.occupiedRect();
    if (area.isEmpty()) {
        return {};
    }
    return area.size() + QSize(2 * margin, 2 * margin);
}

QSize pixelSize(const ReportSheetView& sheet, int margin, double scale) {
    const QSize points = pointSize(sheet, margin);
    if (points.isEmpty()) {
        return {};
    }
    return QSize(int(std::floor(points.width() * scale)), int(std::floor(points.height() * scale)));
}

bool fitsPictureLimits(const QSize& pixels) {
    return !pixels.isEmpty() && pixels.width() <= kMaxPictureSide && pixels.height() <= kMaxPictureSide &&
           qint64(pixels.width()) * pixels.height() <= kMaxPicturePixels;
}

void drawRows(QImage& image, ReportSheetView& sheet, int margin, const QColor& background, double scale,
              int firstRow) {
    image.setDevicePixelRatio(scale);
    image.fill(background);
    const QRect area = sheet.occupiedRect();
    const double top = area.top() + firstRow / scale - margin; // the sheet's y at the image's top
    const QRect exposed =
        QRectF(area.left(), top, area.width(), image.height() / scale).toAlignedRect().intersected(area);
    if (exposed.isEmpty()) {
        return;
    }
    QPainter painter(&image);
    painter.translate(margin - area.left(), -top);
    painter.setClipRect(QRectF(area.left(), top, area.width(), image.height() / scale));
    sheet.paintSheet(painter, exposed);
}

void drawBand(QPainter& painter, ReportSheetView& sheet, int margin, int top, int height) {
    const QRect area = sheet.occupiedRect();
    const int pitch = int(ReportSheetView::kRowHeight + ReportSheetView::kSpacing);
    // Whole rows: from the first that begins in the band to the last, never a row of the next band.
    const int sheetTop = area.top() + std::max(0, top - margin);
    const int sheetEnd = area.top() + std::max(0, top + height - margin);
    const int firstRow = (sheetTop + pitch - 1) / pitch;
    const int endRow = std::min((sheetEnd + pitch - 1) / pitch, (area.bottom() + pitch) / pitch);
    if (firstRow >= endRow) {
        return;
    }
    painter.save();
    painter.translate(margin - area.left(), margin - area.top());
    sheet.paintSheet(painter,
                     QRect(area.left(), firstRow * pitch, area.width(), (endRow - firstRow) * pitch - 1));
    painter.restore();
}

QImage bitmap(ReportSheetView& sheet, int margin, const QColor& background, double scale) {
    const QSize size = pixelSize(sheet, margin, scale);
    if (size.isEmpty()) {
        return {};
    }
    // Opaque, as the picture is: the encoders need not weigh an alpha channel.
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull()) {
        return {};
    }
    drawRows(image, sheet, margin, background, scale, 0);
    return image;
}

QByteArray pngData(ReportSheetView& sheet, int margin, const QColor& background, double scale) {
    const QSize size = pixelSize(sheet, margin, scale);
    if (size.isEmpty()) {
        return {};
    }
    return PngEncoder::encodeDrawn(size, [&](QImage& strip, int firstRow) {
        drawRows(strip, sheet, margin, background, scale, firstRow);
    });
}

QByteArray pdfData(ReportSheetView& sheet, int margin, const QColor& background) {
    ReportPdfPainter pdf(sheet, margin, background);
    while (!pdf.isComplete()) {
        if (!pdf.drawNextBand()) {
            return {};
        }
    }
    return pdf.finish();
}

bool write(const QString& path, const QByteArray& bytes, QString* error) {
    if (const auto failure = ExportDestination::writeFile(path, bytes)) {
        *error = failure->text;
        return false;
    }
    return true;
}

} // namespace ReportExport
