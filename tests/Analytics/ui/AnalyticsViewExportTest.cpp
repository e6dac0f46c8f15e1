#include "ReportScreenFixture.h"

#include "Analytics/ui/ReportExport.h"
#include "Analytics/ui/ReportTableView.h"
#include "Utilities/AppColors.h"
#include "Utilities/PngEncoder.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

using namespace ReportScreenTest;
using namespace ReportTest;

namespace {

class ReportExportTest : public ScreenFixture {
protected:
    // One table of one row and one column: its picture is the sheet (110 + 1 + 80 by 28 + 1 + 28
    // points) with 16 points around it.
    void SetUp() override {
        ScreenFixture::SetUp();
        ReportTemplate small = report({table("Goals", {tagButton("Goal")}, {placedTotal()})});
        small.name = QStringLiteral("Small");
        open(small);
    }
    static constexpr int kWidth = 110 + 1 + 80 + 32;
    static constexpr int kHeight = 28 + 1 + 28 + 32;
};

// pdfinfo's "Pages:" and "Page size:" lines.
QString pdfInfo(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {path});
    if (!process.waitForFinished(20000) || process.exitCode() != 0) {
        ADD_FAILURE() << "pdfinfo (poppler-utils) is needed: " << process.errorString().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

TEST_F(ReportExportTest, PngIsThePictureAtTwiceItsSize) {
    const std::unique_ptr<QWidget> picture = view->makeReportExportDocument();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(kWidth, kHeight));

    const QString path = m_home.filePath(QStringLiteral("report.png"));
    dialogs->files = {path};
    view->exportReport(AnalyticsView::ReportExportFormat::png);
    ASSERT_EQ(dialogs->proposedPaths.size(), 1u);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/\\d{4}\\.\\d{2}\\.\\d{2}_report\\.png$"))
                    .match(dialogs->proposedPaths[0])
                    .hasMatch())
        << dialogs->proposedPaths[0].toStdString();
    const QImage image(path);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(2 * kWidth, 2 * kHeight));
    // The margin shows the screen's background; the corner cell its chrome grey.
    EXPECT_EQ(image.pixel(4, 4), AppColors::surface().rgb());
    EXPECT_EQ(image.pixel(2 * 16 + 4, 2 * 16 + 4), AppColors::chrome().rgb());
    EXPECT_TRUE(dialogs->alerts.isEmpty());
}

// The PNG is drawn and encoded in strips; together they are the whole picture, text cut at their
// edges included.
TEST_F(ReportExportTest, PngHoldsThePicturePixelForPixel) {
    ReportTemplate wide = report({table("Goals", {tagButton("Goal"), tagButton("Shot")}, {placedTotal()}),
                                  table("Passes", {tagButton("Pass")}, {placedTotal()}, 4, 0)});
    wide.name = QStringLiteral("Wide");
    open(wide);
    const std::unique_ptr<QWidget> picture = view->makeReportExportDocument();
    ASSERT_TRUE(picture);
    auto* sheet = picture->findChild<ReportTableView*>();
    ASSERT_TRUE(sheet);
    const QImage whole = ReportExport::bitmap(*sheet, 16, AppColors::surface(), 2.0);
    ASSERT_GT(whole.height(), 3 * PngEncoder::kStripRows);
    const QImage png = QImage::fromData(ReportExport::pngData(*sheet, 16, AppColors::surface(), 2.0), "PNG");
    EXPECT_EQ(png.convertToFormat(QImage::Format_RGB32), whole);
}

TEST_F(ReportExportTest, PdfIsOnePageOfThePicturesSize) {
    const QString path = m_home.filePath(QStringLiteral("report"));
    dialogs->files = {path};
    view->exportReport(AnalyticsView::ReportExportFormat::pdf);
    const QString info = pdfInfo(path + QStringLiteral(".pdf")); // the extension is added
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(
        QRegularExpression(QStringLiteral("Page size:\\s+%1 x %2 pts").arg(kWidth).arg(kHeight))))
        << info.toStdString();
}

TEST_F(ReportExportTest, NothingIsWrittenWithoutTablesOnCancelOrIntoAFolderThatRefuses) {
    dialogs->files = {std::nullopt};
    view->exportReport(AnalyticsView::ReportExportFormat::png);
    EXPECT_TRUE(dialogs->alerts.isEmpty());

    // A folder that is a file: nothing can be written below it.
    const QString blocked = m_home.write(QStringLiteral("blocked"), "not a folder");
    dialogs->files = {blocked + QStringLiteral("/report.png")};
    view->exportReport(AnalyticsView::ReportExportFormat::png);
    ASSERT_EQ(dialogs->alerts.size(), 1);
    EXPECT_TRUE(
        dialogs->alerts[0].startsWith(QStringLiteral("Couldn’t Export Report: “report.png” could not be "
                                                     "written: ")));
    EXPECT_FALSE(QFile::exists(blocked + QStringLiteral("/report.png")));

    dialogs->alerts.clear();
    view->startNewReport();
    view->exportReport(AnalyticsView::ReportExportFormat::pdf);
    EXPECT_EQ(dialogs->alerts,
              QStringList{"Nothing to Export: Build the report first — add a row or a column, then export."});
    EXPECT_EQ(dialogs->proposedPaths.size(), 2u); // no panel for the empty report
}
