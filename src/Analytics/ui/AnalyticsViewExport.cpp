// Export of the shown report as a PNG or a one-page PDF.
#include "Analytics/ui/AnalyticsView.h"

#include "Analytics/ui/ReportExport.h"
#include "Analytics/ui/ReportTableView.h"
#include "Platform/StandardPaths.h"
#include "Utilities/AppColors.h"
#include "Utilities/DefaultFileName.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr int kPictureMargin = 16;

} // namespace

std::unique_ptr<QWidget> AnalyticsView::makeReportExportDocument() const {
    const ReportTemplate& reportTemplate = editableTemplate();
    const SheetPoint extent = reportTemplate.sheetExtent();
    if (extent.row < 1 || extent.col < 1) {
        return nullptr;
    }
    auto container = std::make_unique<QWidget>();
    container->setAttribute(Qt::WA_DontShowOnScreen);
    QPalette palette = container->palette();
    palette.setColor(QPalette::Window, AppColors::surface());
    container->setPalette(palette);
    container->setAutoFillBackground(true);
    auto* table = new ReportTableView(container.get());
    const QPointer<const AnalyticsView> self(this);
    table->render(reportTemplate, ReportAggregationEngine::aggregateAll(currentTags(), reportTemplate),
                  [self](const ReportDimension& dimension) {
                      return self ? self->buttonColor(dimension) : std::nullopt;
                  });
    const QSize sheet = table->sheetPixelSize();
    const QSize size(sheet.width() + 2 * kPictureMargin, sheet.height() + 2 * kPictureMargin);
    if (size.width() <= 2 * kPictureMargin || size.height() <= 2 * kPictureMargin) {
        return nullptr;
    }
    container->resize(size);
    table->move(kPictureMargin, kPictureMargin);
    return container;
}

void AnalyticsView::exportReport(ReportExportFormat format) {
    // The picture is made now: the file shows the report as it was when the export began.
    const std::unique_ptr<QWidget> picture = makeReportExportDocument();
    if (!picture) {
        m_dialogs->showAlert(this, QStringLiteral("Nothing to Export"),
                             QStringLiteral("Build the report first — add a row or a column, then export."));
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
    if (!path || path->isEmpty()) {
        return;
    }
    if (!path->endsWith(u'.' + extension, Qt::CaseInsensitive)) {
        *path += u'.' + extension;
    }
    ReportTableView* sheet = picture->findChild<ReportTableView*>();
    QByteArray bytes;
    if (sheet && png) {
        bytes = ReportExport::pngData(*sheet, kPictureMargin, AppColors::surface(), 2.0);
    } else if (sheet) {
        bytes = ReportExport::pdfData(ReportExport::bitmap(*sheet, kPictureMargin, AppColors::surface(), 2.0),
                                      picture->size());
    }
    QString error;
    if (bytes.isEmpty()) {
        error = QStringLiteral("The picture of the report could not be made.");
    } else if (ReportExport::write(*path, bytes, &error)) {
        return;
    }
    m_dialogs->showAlert(this, QStringLiteral("Couldn’t Export Report"),
                         QStringLiteral("“") + QFileInfo(*path).fileName() +
                             QStringLiteral("” could not be written: ") + error);
}
