/*
 * Checks the edit bar by itself, then follows an export through the whole timeline view. The bar
 * reports presses, zooms and searches through callbacks and shows its state in its buttons and
 * slider. In the export test the selected tags go from the selection manager to the exporter, and
 * progress and errors come back from another thread. The view passes them on once the main
 * thread's event loop runs.
 */
#include "TimelineViewFixture.h"

#include "Controls/ui/DynamicSlider.h"
#include "Controls/ui/EditBarButton.h"
#include "Controls/ui/EditBarSearchField.h"
#include "Controls/ui/HorizontalStackView.h"
#include "Track/TrackSelectionExporter.h"
#include "Track/ui/ProfessionalTrackToggleRow.h"

#include <QLineEdit>

#include <thread>

namespace {

// Keeps every list of tags it is given and exports nothing; the test calls the progress and error
// callbacks itself, at the moment it needs them.
class FakeExporter : public TrackSelectionExporter {
public:
    void exportSelectedTags(const std::vector<VideoTag>& tags) override { requests.push_back(tags); }
    std::vector<std::vector<VideoTag>> requests;
};

TEST(TrackEditBarTest, ButtonsReportAndTheSliderIsTheZoom) {
    ProfessionalTrackToggleRow bar;
    bar.resize(800, 34);
    bar.show();
    QStringList pressed;
    bar.onAddRow = [&] { pressed << "add"; };
    bar.onSendToStack = [&] { pressed << "stack"; };
    bar.onAnalyticsToggled = [&] { pressed << "analytics"; };
    std::vector<double> zooms;
    bar.onZoomChanged = [&](double z) { zooms.push_back(z); };
    bar.addRowButton()->onTapped();
    bar.sendToStackButton()->onTapped();
    bar.analyticsButton()->onTapped();
    EXPECT_EQ(pressed, (QStringList{"add", "stack", "analytics"}));
    EXPECT_EQ(bar.addRowButton()->tooltipText(), "Add Row");
    EXPECT_EQ(bar.sendToStackButton()->tooltipText(), "Send to Stack (=)");
    EXPECT_FALSE(bar.exportButton()->isButtonEnabled()); // no exporter yet
    bar.setZoomLevel(4);
    // A level set from code is not reported. Otherwise an owner that answers onZoomChanged with
    // setZoomLevel would be called back for its own change.
    EXPECT_TRUE(zooms.empty());
    bar.zoomSlider()->setDoubleValue(6);
    EXPECT_EQ(zooms, std::vector<double>{6});
    bar.setMaxZoomLevel(0.5); // ignored
    EXPECT_EQ(bar.zoomSlider()->maxValue(), 20);
    bar.setMaxZoomLevel(5);
    // The new maximum pulls the value from 6 down to 5. That is not reported either: the list
    // still holds just the 6.
    EXPECT_EQ(bar.zoomSlider()->doubleValue(), 5);
    EXPECT_EQ(zooms.size(), 1u);
}

TEST(TrackEditBarTest, SearchClearsAndProgressStandsInForExport) {
    ProfessionalTrackToggleRow bar;
    bar.resize(800, 34);
    bar.show();
    QStringList searches;
    bar.onLabelSearchChanged = [&](const QString& text) { searches << text; };
    // The result tells whether there was a search to clear, so it is false here and true once text
    // has been entered.
    EXPECT_FALSE(bar.clearLabelSearch());
    bar.searchField()->textField()->setText("press");
    EXPECT_TRUE(bar.hasActiveLabelSearch());
    EXPECT_TRUE(bar.clearLabelSearch());
    EXPECT_EQ(searches.back(), "");
    bar.showExportProgress();
    const auto buttons = bar.buttonStack()->arrangedSubviews();
    // The progress view takes the export button's own place, index 2, and the button leaves the
    // stack; hiding the progress puts it back at the same index.
    EXPECT_EQ(buttons.indexOf(bar.progressView()), 2);
    EXPECT_FALSE(buttons.contains(bar.exportButton()));
    bar.updateExportProgress(0.5);
    bar.hideExportProgress();
    EXPECT_EQ(bar.buttonStack()->arrangedSubviews().indexOf(bar.exportButton()), 2);
}

TEST(TrackEditBarTest, NarrowBarsFoldTheirButtons) {
    QWidget window;
    // As a child, the bar can change width while the window stays at 800. The window owns it and
    // deletes it.
    auto* bar = new ProfessionalTrackToggleRow(&window);
    window.resize(800, 40);
    window.show();
    bar->resize(800, 34);
    EXPECT_FALSE(bar->isActionGroupFolded());
    bar->resize(120, 34);
    EXPECT_TRUE(bar->isActionGroupFolded());
    EXPECT_TRUE(bar->addRowButton()->isHidden());
    bar->resize(800, 34);
    EXPECT_FALSE(bar->isActionGroupFolded());
    EXPECT_FALSE(bar->addRowButton()->isHidden());
}

TEST_F(TimelineViewFixture, ExportHandsTheTagsOverAndReportsOnTheMainThread) {
    QStringList alerts;
    view.alertPresenter = [&](const QString& title, const QString& text) { alerts << title + ": " + text; };
    // No video is loaded yet, so the request ends in an alert. That alert stays in the list, which
    // is why later checks count from one.
    view.handleExportRequest({});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !alerts.isEmpty(); }, 1000));
    EXPECT_EQ(alerts.front(), "Export Failed: No video loaded");

    SourceGroup group;
    // Two sources make the timeline a multi-source one, which the exporter is told along with the
    // video and the resolver.
    group.append(kVideo, 60);
    group.append("file:///clips/second.mp4", 60);
    view.setSourceGroup(group);
    view.sourceURLResolver = [](const QString& key) { return std::optional<QUrl>(QUrl(key)); };
    load({buttonTag("Shot", 10)}, 60);
    auto exporter = std::make_shared<FakeExporter>();
    view.setExportManager(exporter);
    view.selectionManager()->selectRow("Shot");
    view.selectionManager()->exportSelectedTags();
    ASSERT_EQ(exporter->requests.size(), 1u);
    EXPECT_TRUE(exporter->isMultiSourceTimeline);
    EXPECT_EQ(exporter->videoURL, std::optional<QUrl>(QUrl(kVideo)));
    EXPECT_EQ(exporter->sourceURLResolver("file:///x.mp4"), std::optional<QUrl>(QUrl("file:///x.mp4")));

    std::vector<double> progress;
    int failures = 0;
    view.onExportProgressUpdated = [&](double f) { progress.push_back(f); };
    view.onExportFailed = [&] {
        ++failures;
        // Still one alert, the one from the start of the test; a second here would mean the alert
        // had come first.
        EXPECT_EQ(alerts.size(), 1u); // the owner hears of it before the alert opens
    };
    std::thread worker([&] {
        exporter->onExportProgress(0.5);
        exporter->onExportError("Disk full.\n\nFree some space.");
    });
    // join blocks the main thread without running its event loop, so both reports are still
    // waiting afterwards. They arrive in the wait below.
    worker.join();
    EXPECT_TRUE(progress.empty()); // nothing ran on the exporter's thread
    EXPECT_TRUE(QTest::qWaitFor([&] { return alerts.size() == 2; }, 1000));
    EXPECT_EQ(progress, std::vector<double>{0.5});
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(alerts.back(), "Export Failed: Disk full.\n\nFree some space.");
}

} // namespace
