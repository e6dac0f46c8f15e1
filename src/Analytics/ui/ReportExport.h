#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <optional>

class QPainter;
class ReportSheetView;

// The files a report export writes, drawn from one sheet (a widget tree made off screen): only the
// sheet's occupied area, framed by a margin. The PNG is that picture at twice its size; the PDF is a
// one-page document of the picture's size in points whose cells are drawn as shapes and text, so
// the report can be searched and printed sharply.
namespace ReportExport {

// The largest picture made: a side of 28,800 pixels (the 14,400 points of the largest PDF page, at
// twice the size) and 256 million pixels in all. Beyond it an export is refused before anything is
// drawn.
inline constexpr int kMaxPictureSide = 28'800;
inline constexpr qint64 kMaxPicturePixels = qint64(256) * 1024 * 1024;

// The framed occupied area in points (empty for an empty sheet), and in pixels at `scale`.
QSize pointSize(const ReportSheetView& sheet, int margin);
QSize pixelSize(const ReportSheetView& sheet, int margin, double scale);
// Whether a picture of that pixel size is within the limits above.
bool fitsPictureLimits(const QSize& pixels);

// Draws the picture's rows from `firstRow` (in pixels at `scale`) on into `image`, which it fills
// with `background` first.
void drawRows(QImage& image, ReportSheetView& sheet, int margin, const QColor& background, double scale,
              int firstRow);
// Draws the sheet rows that begin within [top, top + height) points of the picture with `painter`,
// whose origin is the picture's top-left corner in points. Each row is drawn by exactly one band.
void drawBand(QPainter& painter, ReportSheetView& sheet, int margin, int top, int height);

// The whole picture as one image; a null image for an empty sheet. For small pictures and tests.
QImage bitmap(ReportSheetView& sheet, int margin, const QColor& background, double scale);
// The PNG of bitmap()'s picture, drawn and encoded a strip at a time: the whole picture never
// exists at once. Empty for an empty sheet or when encoding fails.
QByteArray pngData(ReportSheetView& sheet, int margin, const QColor& background, double scale);
// The one-page PDF of the picture, its text as text; empty for an empty sheet or on failure.
QByteArray pdfData(ReportSheetView& sheet, int margin, const QColor& background);
// Writes the bytes atomically (a failed write leaves any earlier file as it was); false with the
// cause in `error` when it fails.
bool write(const QString& path, const QByteArray& bytes, QString* error);

} // namespace ReportExport
