#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTimer;
class ReportSheetView;
class QWidget;

namespace PngEncoder {
class DrawnEncoder;
}

// The one-page PDF of a report's picture (ReportExport), drawn a band of rows at a time so a caller
// can spread it over turns of its event loop. Cells are drawn as shapes and text. Main thread.
class ReportPdfPainter {
public:
    // Points of the picture drawn per band.
    static constexpr int kBandPoints = 29 * 64;

    // `title`: the document's title, which readers show for the file (the report's name).
    ReportPdfPainter(ReportSheetView& sheet, int margin, const QColor& background, const QString& title = {});
    ~ReportPdfPainter();

    bool isComplete() const { return m_failed || m_nextTop >= m_size.height(); }
    double fraction() const;
    // False once the document could not be made.
    bool drawNextBand();
    // The document once every band is drawn; empty on failure.
    QByteArray finish();

private:
    ReportSheetView& m_sheet;
    const int m_margin;
    QSize m_size;
    QByteArray m_bytes;
    QBuffer m_buffer;
    std::unique_ptr<QPdfWriter> m_writer;
    QPainter m_painter;
    int m_nextTop = 0;
    bool m_failed = false;
};

// One report export under way: the picture drawn and encoded in slices of a few milliseconds on the
// main thread's event loop, so the window keeps answering, then written to its file. The job owns
// the off-screen picture; deleting it cancels the export and writes nothing. Main thread.
class ReportExportJob : public QObject {
    Q_OBJECT
public:
    enum class Format { pdf, png };

    // `sheet` lies in `picture`'s tree.
    ReportExportJob(std::unique_ptr<QWidget> picture, ReportSheetView* sheet, Format format, QString path,
                    int margin, const QColor& background, QObject* parent = nullptr);
    ~ReportExportJob() override;

    // The fraction drawn, 0 to 1, after each slice.
    std::function<void(double fraction)> onProgress;
    // Once, from a turn of the event loop after start(): none when the file was written, else the
    // cause. Not called after cancel().
    std::function<void(const std::optional<QString>& error)> onFinished;
    // The title a PDF carries (the report's name); set before start().
    QString documentTitle;

    void start();
    void cancel();
    bool isRunning() const;

private:
    void step();
    void complete(const QByteArray& bytes);

    std::unique_ptr<QWidget> m_picture;
    ReportSheetView* m_sheet;
    const Format m_format;
    const QString m_path;
    const int m_margin;
    const QColor m_background;
    std::unique_ptr<PngEncoder::DrawnEncoder> m_png;
    std::unique_ptr<ReportPdfPainter> m_pdf;
    QTimer* m_timer = nullptr;
};
