// Export of the shown report as a PNG or a one-page PDF.
#include "Analytics/ui/AnalyticsView.h"

#include "Analytics/ui/ReportExport.h"
#include "Analytics/ui/ReportExportJob.h"
#include "Analytics/ui/ReportTableView.h"
#include "Platform/StandardPaths.h"
#include "Utilities/AppColors.h"
#include "Utilities/DefaultFileName.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProgressDialog>

namespace {

// Points left free on each side of the tables. Sizes computed with it include it twice, so 32
// points of a width or height are margin.
constexpr int kPictureMargin = 16;
// The progress panel shows only for an export that takes longer than this.
constexpr int kProgressDelayMs = 400;

// Turns the measured size back into what the user sees by taking off both margins: a picture 1032
// points wide is reported as 1,000. The side limit is halved because the check in exportReport is
// made in pixels at a scale of 2, while this text speaks of points.
QString tooLargeText(const QSize& points) {
    const QLocale english(QLocale::English);
    return QStringLiteral(
               "The tables cover %1 × %2 points; an exported picture can be at most %3 points on a "
               "side and %4 million pixels. Move the tables closer together or split the report, "
               "then export.")
        .arg(english.toString(points.width() - 2 * kPictureMargin),
             english.toString(points.height() - 2 * kPictureMargin),
             english.toString(ReportExport::kMaxPictureSide / 2),
             english.toString(ReportExport::kMaxPicturePixels / (1024 * 1024)));
}

} // namespace

// Builds an off-screen copy of the report and hands it to the caller, who owns it. Null means
// there is nothing to draw, either because the sheet has no cells or because the rendered tables
// take up no room.
std::unique_ptr<QWidget> AnalyticsView::makeReportExportDocument() const {
    const ReportTemplate& reportTemplate = editableTemplate();
    const SheetPoint extent = reportTemplate.sheetExtent();
    if (extent.row < 1 || extent.col < 1) {
        return nullptr;
    }
    auto container = std::make_unique<QWidget>();
    // Lets the widget be laid out and painted without a window appearing.
    container->setAttribute(Qt::WA_DontShowOnScreen);
    QPalette palette = container->palette();
    palette.setColor(QPalette::Window, AppColors::surface());
    container->setPalette(palette);
    // Without this the margin around the tables would not be filled with the palette's window
    // colour.
    container->setAutoFillBackground(true);
    // The container owns the table, and exportReport finds it again as the container's child.
    auto* table = new ReportTableView(container.get());
    // The table keeps no hold on the view through this guard: once the view is gone, the callback
    // answers with no colour.
    const QPointer<const AnalyticsView> self(this);
    table->render(reportTemplate, aggregated(reportTemplate), [self](const ReportDimension& dimension) {
        return self ? self->buttonColor(dimension) : std::nullopt;
    });
    // Only the tables and what lies between them: the empty sheet above and left of them is left out.
    const QSize size = ReportExport::pointSize(*table, kPictureMargin);
    // The size includes both margins, so 32 or less means an empty occupied area.
    if (size.width() <= 2 * kPictureMargin || size.height() <= 2 * kPictureMargin) {
        return nullptr;
    }
    container->resize(size);
    const QRect area = table->occupiedRect();
    // Shifts the table so that its occupied area starts at the margin. If that area begins at x =
    // 200, the table moves to x = -184 and the container clips the empty part.
    table->move(kPictureMargin - area.left(), kPictureMargin - area.top());
    return container;
}

ReportExportJob* AnalyticsView::exportJob() const {
    return m_exportJob.data();
}

// Runs the export in order: build the picture, check its size, ask for a path, then hand
// everything to a job that reports back through callbacks. One export runs at a time, so a call
// during another does nothing.
void AnalyticsView::exportReport(ReportExportFormat format) {
    if (m_exportJob) {
        return;
    }
    // The picture is made now: the file shows the report as it was when the export began.
    std::unique_ptr<QWidget> picture = makeReportExportDocument();
    ReportTableView* sheet = picture ? picture->findChild<ReportTableView*>() : nullptr;
    if (!sheet) {
        m_dialogs->showAlert(this, QStringLiteral("Nothing to Export"),
                             QStringLiteral("Build the report first — add a row or a column, then export."));
        return;
    }
    // Checked before the save dialog, so the user doesn't pick a name for a picture that can't be
    // made.
    if (!ReportExport::fitsPictureLimits(ReportExport::pixelSize(*sheet, kPictureMargin, 2.0))) {
        m_dialogs->showAlert(this, QStringLiteral("Report Too Large to Export"),
                             tooLargeText(ReportExport::pointSize(*sheet, kPictureMargin)));
        return;
    }
    const bool png = format == ReportExportFormat::png;
    const QString extension = png ? QStringLiteral("png") : QStringLiteral("pdf");
    QString folder = Platform::StandardPaths::documents();
    if (folder.isEmpty() || !QDir(folder).exists()) {
        folder = Platform::StandardPaths::home();
    }
    const QString proposed = folder + u'/' +
                             DefaultFileName::make(QStringLiteral("report"), QDateTime::currentDateTime()) +
                             u'.' + extension;
    std::optional<QString> path = m_dialogs->chooseFileToSave(
        this, png ? QStringLiteral("Export as PNG") : QStringLiteral("Export as PDF"), proposed,
        png ? QStringLiteral("PNG Image (*.png)") : QStringLiteral("PDF Document (*.pdf)"));
    // The job is tested again because the dialog runs its own event loop, in which another export
    // may have begun.
    if (!path || path->isEmpty() || m_exportJob) {
        return;
    }
    // A typed "sales.PNG" is kept as it is, while "sales" becomes "sales.png".
    if (!path->endsWith(u'.' + extension, Qt::CaseInsensitive)) {
        *path += u'.' + extension;
    }
    // The job takes over the container. The sheet pointer stays good after the move because the
    // container itself doesn't change address.
    auto* job = new ReportExportJob(std::move(picture), sheet,
                                    png ? ReportExportJob::Format::png : ReportExportJob::Format::pdf, *path,
                                    kPictureMargin, AppColors::surface(), this);
    job->documentTitle = reportBarState().currentName;
    m_exportJob = job;
    auto* progress = new QProgressDialog(QStringLiteral("Exporting “%1”…").arg(QFileInfo(*path).fileName()),
                                         QStringLiteral("Cancel"), 0, 1000, this);
    progress->setWindowTitle(QStringLiteral("Exporting Report"));
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(kProgressDelayMs);
    // Reaching 1000 must neither hide nor reset the panel; onFinished takes it down.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setValue(0);
    const QPointer<QProgressDialog> panel(progress);
    // Both objects go through deleteLater because this runs inside a signal of the panel. With the
    // job as context, the connection ends when the job is destroyed.
    connect(progress, &QProgressDialog::canceled, job, [job, panel] {
        job->cancel();
        job->deleteLater();
        if (panel) {
            panel->deleteLater();
        }
    });
    // Maps a fraction to the panel's range of 0 to 1000, so 0.25 becomes 250. The panel may
    // already be gone after a cancel.
    job->onProgress = [panel](double fraction) {
        if (panel) {
            panel->setValue(int(fraction * 1000));
        }
    };
    const QString fileName = QFileInfo(*path).fileName();
    const QPointer<AnalyticsView> self(this);
    job->onFinished = [self, job, panel, fileName](const std::optional<QString>& error) {
        // Deferred, since the job is still on the call stack when it calls this.
        job->deleteLater();
        if (panel) {
            // Hidden rather than closed: closing a QProgressDialog emits canceled, which would run
            // the cancel path for a finished job.
            panel->hide();
            panel->deleteLater();
        }
        if (self && error) {
            self->m_dialogs->showAlert(self, QStringLiteral("Couldn’t Export Report"),
                                       QStringLiteral("“") + fileName +
                                           QStringLiteral("” could not be written: ") + *error);
        }
    };
    // Started last, once the title and both callbacks are in place.
    job->start();
}
