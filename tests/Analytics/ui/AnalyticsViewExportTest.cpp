#include "ReportScreenFixture.h"

#include "Analytics/ReportLimits.h"
#include "Analytics/ui/ReportExport.h"
#include "Analytics/ui/ReportTableView.h"
#include "Utilities/AppColors.h"
#include "Utilities/PngEncoder.h"
#include "support/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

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

    // Runs an export to its end: the file is drawn and written over later turns of the event loop.
    void exportTo(AnalyticsView::ReportExportFormat format, const QString& path) {
        dialogs->files = {path};
        view->exportReport(format);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->exportJob(); }, 60000));
    }
};

// The output of a poppler tool run on a file.
QString poppler(const QString& tool, const QStringList& arguments) {
    TestSupport::ChildProcess process;
    if (!process.start(tool, arguments) || !process.waitForFinished(20000) || process.exitCode() != 0) {
        ADD_FAILURE() << tool.toStdString()
                      << " (poppler-utils) is needed: " << process.errorString().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// pdfinfo's "Pages:" and "Page size:" lines.
QString pdfInfo(const QString& path) {
    return poppler(QStringLiteral("pdfinfo"), {path});
}

} // namespace

TEST_F(ReportExportTest, PngIsThePictureAtTwiceItsSize) {
    const std::unique_ptr<QWidget> picture = view->makeReportExportDocument();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(kWidth, kHeight));

    const QString path = m_home.filePath(QStringLiteral("report.png"));
    exportTo(AnalyticsView::ReportExportFormat::png, path);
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

// The PDF is one page of the picture's size, titled with the report's name, whose cells carry their
// text as text: a reader finds the table's name, header and count.
TEST_F(ReportExportTest, PdfIsOnePageOfThePicturesSizeWithItsText) {
    store.setTags({tag("Goal", 1, 1, {}), tag("Goal", 5, 1, {})});
    settle();
    const QString path = m_home.filePath(QStringLiteral("report"));
    exportTo(AnalyticsView::ReportExportFormat::pdf, path);
    const QString file = path + QStringLiteral(".pdf"); // the extension is added
    const QString info = pdfInfo(file);
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(
        QRegularExpression(QStringLiteral("Page size:\\s+%1 x %2 pts").arg(kWidth).arg(kHeight))))
        << info.toStdString();
    // A reader lists the file under the report's name.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Small\\n"))))
        << info.toStdString();
    const QString text =
        poppler(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    for (const char* expected : {"Goals", "Goal", "2"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << " in " << text.toStdString();
    }
    EXPECT_EQ(poppler(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file}).count(u'\n'), 2)
        << "only the two header lines of an empty image list";
}

// Only the occupied area is drawn: a table far out on the sheet exports as small as one at the
// corner, in either format.
TEST_F(ReportExportTest, ATableFarOutExportsAsSmallAsItIs) {
    ReportTemplate far = report({table("Goals", {tagButton("Goal")}, {placedTotal()}, 300, 90)});
    far.name = QStringLiteral("Far");
    open(far);
    const QString png = m_home.filePath(QStringLiteral("far.png"));
    exportTo(AnalyticsView::ReportExportFormat::png, png);
    EXPECT_EQ(QImage(png).size(), QSize(2 * kWidth, 2 * kHeight));
    EXPECT_EQ(QImage(png).pixel(2 * 16 + 4, 2 * 16 + 4), AppColors::chrome().rgb()); // the corner cell
    const QString pdf = m_home.filePath(QStringLiteral("far.pdf"));
    exportTo(AnalyticsView::ReportExportFormat::pdf, pdf);
    EXPECT_TRUE(pdfInfo(pdf).contains(QStringLiteral("%1 x %2 pts").arg(kWidth).arg(kHeight)));
    EXPECT_TRUE(dialogs->alerts.isEmpty()) << dialogs->alerts.join(u'\n').toStdString();
}

// Tables that span more than a picture may hold are refused before the save panel, with the reason.
TEST_F(ReportExportTest, APictureBeyondTheLimitIsRefusedBeforeThePanel) {
    const qint64 last = ReportLimits::kMaxSheetIndex;
    ReportTemplate spread = report({table("Near", {tagButton("Goal")}, {placedTotal()}),
                                    table("Far", {tagButton("Goal")}, {placedTotal()}, last, last)});
    spread.name = QStringLiteral("Spread");
    open(spread);
    for (const auto format :
         {AnalyticsView::ReportExportFormat::png, AnalyticsView::ReportExportFormat::pdf}) {
        dialogs->alerts.clear();
        dialogs->proposedPaths.clear();
        view->exportReport(format);
        ASSERT_EQ(dialogs->alerts.size(), 1);
        EXPECT_TRUE(
            dialogs->alerts[0].startsWith(QStringLiteral("Report Too Large to Export: The tables cover ")))
            << dialogs->alerts[0].toStdString();
        EXPECT_TRUE(dialogs->proposedPaths.empty());
        EXPECT_FALSE(view->exportJob());
    }
}

// The export is drawn over turns of the event loop with a progress panel; cancelling it writes
// nothing and leaves no job behind.
TEST_F(ReportExportTest, ALongExportCanBeCancelled) {
    std::vector<ReportDimension> rows;
    for (int i = 0; i < 400; ++i) {
        rows.push_back(tagButton(QStringLiteral("Row %1").arg(i)));
    }
    std::vector<ReportDimension> columns;
    for (int i = 0; i < 60; ++i) {
        columns.push_back(tagButton(QStringLiteral("Column %1").arg(i)));
    }
    ReportTemplate big = report({table("Big", rows, columns)});
    big.name = QStringLiteral("Big");
    open(big);
    const QString path = m_home.filePath(QStringLiteral("big.png"));
    dialogs->files = {path};
    view->exportReport(AnalyticsView::ReportExportFormat::png);
    ASSERT_TRUE(view->exportJob()); // not finished within the call
    EXPECT_FALSE(QFile::exists(path));
    auto* panel = view->findChild<QProgressDialog*>();
    ASSERT_TRUE(panel);
    QCoreApplication::processEvents(); // a slice or two
    auto* cancel = panel->findChild<QPushButton*>();
    ASSERT_TRUE(cancel);
    cancel->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->exportJob(); }, 5000));
    QTest::qWait(50);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(dialogs->alerts.isEmpty());
}

TEST_F(ReportExportTest, NothingIsWrittenWithoutTablesOnCancelOrIntoAFolderThatRefuses) {
    dialogs->files = {std::nullopt};
    view->exportReport(AnalyticsView::ReportExportFormat::png);
    EXPECT_TRUE(dialogs->alerts.isEmpty());

    // A folder that is a file: nothing can be written below it.
    const QString blocked = m_home.write(QStringLiteral("blocked"), "not a folder");
    exportTo(AnalyticsView::ReportExportFormat::png, blocked + QStringLiteral("/report.png"));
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
