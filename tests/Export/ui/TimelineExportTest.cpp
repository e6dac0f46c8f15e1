// The timeline's export of selected tags through the program's exporter: the selection of a row
// becomes one movie and the view hears of it on the main thread.
#include "Export/ExportTestSupport.h"
#include "Export/TagExportManager.h"
#include "Tagging/TagManager.h"
#include "Track/TrackSelectionManager.h"
#include "Track/ui/MultiRowTrackView.h"
#include "support/MovieProbe.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace ExportTest;

// Drives the export from the selection in the view to a finished file: the tag store feeds the
// view, its selection manager starts the export, and the scripted dialogs supply the reply and the
// path.
TEST(TimelineExport, TheSelectedRowBecomesOneMovie) {
    const QString movie = source(4.0);
    TagManager store;
    MultiRowTrackView view;
    view.resize(1120, 300);
    view.setTagManager(&store);
    view.show();
    VideoTag shot;
    shot.id = QUuid::createUuid();
    shot.title = "Shot";
    shot.timestamp = 1.0;
    shot.duration = 1.5;
    shot.notes = "Button: Shot";
    shot.videoURL = QUrl::fromLocalFile(movie);
    store.setTags({shot});
    view.loadVideo(QUrl::fromLocalFile(movie), Platform::MediaTime::fromSeconds(4.0));

    auto dialogs = std::make_shared<ScriptedDialogs>();
    TestSupport::TempDir dir;
    // Both replies have to be in place before the export starts, since the dialogs ask for them on
    // the way.
    dialogs->answers = {0};
    dialogs->paths = {dir.filePath("shot.mp4")};
    view.setExportManager(std::make_shared<TagExportManager>(dialogs));
    std::optional<QUrl> finished;
    view.onExportFinished = [&](const QUrl& url) { finished = url; };
    // The row is found by the tag's title, so this string has to equal shot.title.
    view.selectionManager()->selectRow("Shot");
    view.selectionManager()->exportSelectedTags();
    ASSERT_TRUE(waitFor([&] { return finished.has_value(); }));
    EXPECT_EQ(*finished, QUrl::fromLocalFile(dir.filePath("shot.mp4")));
    const auto probed = TestSupport::probeMovie(dir.filePath("shot.mp4"));
    ASSERT_TRUE(probed.video());
    // The tag covers 1.0 to 2.5 of the source, so the movie lasts 1.5 s, give or take a thirtieth.
    EXPECT_NEAR(probed.video()->duration, 1.5, 1.0 / 30);
}
