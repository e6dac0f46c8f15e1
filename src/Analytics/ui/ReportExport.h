#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

#include <optional>

class ReportSheetView;

// The files a report export writes, made from one picture (a widget tree drawn off screen): a PNG at
// twice the picture's size, and a one-page PDF of the picture's size in points carrying that image.
namespace ReportExport {

// The sheet framed by `margin` points of `background`, at `scale` pixels per point; a null image for
// an empty sheet.
QImage bitmap(ReportSheetView& sheet, int margin, const QColor& background, double scale);
// The PNG of bitmap()'s picture, drawn and encoded a strip at a time: the whole picture never
// exists at once. Empty for an empty sheet or when encoding fails.
QByteArray pngData(ReportSheetView& sheet, int margin, const QColor& background, double scale);
// A single page of `pointSize` (resolution 72, no margins) with the image filling it; empty on failure.
QByteArray pdfData(const QImage& image, const QSize& pointSize);
// Writes the bytes atomically (a failed write leaves any earlier file as it was); false with the
// cause in `error` when it fails.
bool write(const QString& path, const QByteArray& bytes, QString* error);

} // namespace ReportExport
