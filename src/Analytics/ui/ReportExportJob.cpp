#include "Analytics/ui/ReportExportJob.h"

#include "Analytics/ui/ReportExport.h"
#include "Analytics/ui/ReportSheetView.h"
#include "Utilities/PngEncoder.h"

#include <QElapsedTimer>
#include <QPageSize>
#include <QTimer>
#include <QWidget>

namespace {

// The work of one turn of the event loop: short enough that input and painting stay smooth.
constexpr qint64 kSliceMs = 15;
// Pixels per point of the PNG.
constexpr double kPngScale = 2.0;

} // namespace

ReportPdfPainter::ReportPdfPainter(ReportSheetView& sheet, int margin, const QColor& background,
                                   const QString& title)
    : m_sheet(sheet)
    , m_margin(margin)
    , m_size(ReportExport::pointSize(sheet, margin))
    , m_buffer(&m_bytes) {
    if (m_size.isEmpty() || !m_buffer.open(QIODevice::WriteOnly)) {
        m_failed = true;
        return;
    }
    m_writer = std::make_unique<QPdfWriter>(&m_buffer);
    m_writer->setTitle(title);
    m_writer->setResolution(72);
    m_writer->setPageSize(QPageSize(QSizeF(m_size), QPageSize::Point, QString(), QPageSize::ExactMatch));
    m_writer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    if (!m_painter.begin(m_writer.get())) {
        m_failed = true;
        return;
    }
    m_painter.fillRect(QRect(QPoint(), m_size), background);
}

ReportPdfPainter::~ReportPdfPainter() {
    if (m_painter.isActive()) {
        m_painter.end();
    }
}

double ReportPdfPainter::fraction() const {
    return m_size.height() > 0 ? std::min(1.0, double(m_nextTop) / m_size.height()) : 1.0;
}

bool ReportPdfPainter::drawNextBand() {
    if (m_failed) {
        return false;
    }
    if (m_nextTop >= m_size.height()) {
        return true;
    }
    ReportExport::drawBand(m_painter, m_sheet, m_margin, m_nextTop, kBandPoints);
    m_nextTop += kBandPoints;
    return true;
}

QByteArray ReportPdfPainter::finish() {
    if (m_failed || m_nextTop < m_size.height() || !m_painter.end()) {
        return {};
    }
    m_writer.reset(); // flushes the document into the buffer
    m_buffer.close();
    return m_bytes;
}

ReportExportJob::ReportExportJob(std::unique_ptr<QWidget> picture, ReportSheetView* sheet, Format format,
                                 QString path, int margin, const QColor& background, QObject* parent)
    : QObject(parent)
    , m_picture(std::move(picture))
    , m_sheet(sheet)
    , m_format(format)
    , m_path(std::move(path))
    , m_margin(margin)
    , m_background(background)
    , m_timer(new QTimer(this)) {
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &ReportExportJob::step);
}

// The encoder's workers are joined here, before the picture they draw from goes.
ReportExportJob::~ReportExportJob() {
    m_png.reset();
    m_pdf.reset();
}

void ReportExportJob::start() {
    if (m_format == Format::png) {
        m_png = std::make_unique<PngEncoder::DrawnEncoder>(
            ReportExport::pixelSize(*m_sheet, m_margin, kPngScale));
    } else {
        m_pdf = std::make_unique<ReportPdfPainter>(*m_sheet, m_margin, m_background, documentTitle);
    }
    m_timer->start();
}

void ReportExportJob::cancel() {
    m_timer->stop();
    m_png.reset();
    m_pdf.reset();
}

bool ReportExportJob::isRunning() const {
    return m_timer->isActive();
}

void ReportExportJob::step() {
    QElapsedTimer clock;
    clock.start();
    double fraction = 0;
    if (m_png) {
        const auto draw = [this](QImage& strip, int firstRow) {
            ReportExport::drawRows(strip, *m_sheet, m_margin, m_background, kPngScale, firstRow);
        };
        while (!m_png->isComplete() && clock.elapsed() < kSliceMs) {
            m_png->drawNext(draw);
        }
        if (m_png->isComplete()) {
            complete(m_png->finish());
            return;
        }
        fraction = m_png->stripCount() > 0 ? double(m_png->stripsDrawn()) / m_png->stripCount() : 1.0;
    } else if (m_pdf) {
        while (!m_pdf->isComplete() && clock.elapsed() < kSliceMs) {
            m_pdf->drawNextBand();
        }
        if (m_pdf->isComplete()) {
            complete(m_pdf->finish());
            return;
        }
        fraction = m_pdf->fraction();
    } else {
        complete({});
        return;
    }
    if (onProgress) {
        onProgress(fraction);
    }
}

void ReportExportJob::complete(const QByteArray& bytes) {
    m_timer->stop();
    m_png.reset();
    m_pdf.reset();
    std::optional<QString> error;
    if (bytes.isEmpty()) {
        error = QStringLiteral("The picture of the report could not be made.");
    } else if (QString cause; !ReportExport::write(m_path, bytes, &cause)) {
        error = cause;
    }
    if (onProgress) {
        onProgress(1.0);
    }
    // Last: the callback may delete this job.
    if (const auto finished = onFinished) {
        finished(error);
    }
}
