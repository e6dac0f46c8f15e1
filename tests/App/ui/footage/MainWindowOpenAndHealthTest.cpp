// Opening videos into a window, the health of a project's sources, remaps of moved videos and the
// tag window's row order.
#include "App/Footage/DurationProbe.h"
#include "App/Footage/ProjectFootageCommands.h"
#include "App/Footage/SourceHealth.h"
#include "App/Footage/VideoLoading.h"
#include "App/Footage/VideoOpening.h"
#include "App/VideoReorderViewController.h"
#include "App/ui/FakeFootageDialogs.h"
#include "App/ui/WindowTestSupport.h"
#include "Document/ProjectDocument.h"
#include "Player/ui/VideoPlayerView.h"
#include "Shared/ProjectPackageSupport.h"
#include "Shared/ZentuFileKind.h"
#include "TagWindows/TagWindowState.h"
#include "Tagging/TagManager.h"
#include "support/EventWait.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

using Platform::MediaTime;
using ProjectPackageSupport::keyOf;
using TestSupport::MediaFixtures;

namespace {

struct ProjectWindow {
    ProjectWindow() {
        // Returns the address of `document` on each call, so the window works on the same object
        // that the test inspects. Since the lambda keeps `this`, a ProjectWindow must not be
        // moved.
        wired.window.documentProvider = [this] { return &document; };
        wired.window.setFootageDialogs(dialogs);
    }
    MainWindowController& window() { return wired.window; }

    std::shared_ptr<FakeFootageDialogs> dialogs = std::make_shared<FakeFootageDialogs>();
    WiredWindow wired;
    ProjectDocument document;
};

// The test of the reorder sheet compares the results of separate calls, so the same length has to
// give the same URL each time.
QUrl movie(double seconds) {
    TestSupport::MovieRecipe recipe;
    recipe.durationSeconds = seconds;
    return QUrl::fromLocalFile(MediaFixtures::movie(recipe));
}

} // namespace

TEST(MainWindowOpening, OneVideoIntoAnEmptyWindowBecomesTheProjectsVideo) {
    ProjectWindow project;
    const QUrl url = movie(2);
    // The outer list holds one answer per panel, the inner one the paths chosen in it.
    project.dialogs->filesToChoose = {{url.toLocalFile()}};
    project.window().videoOpening().openVideo();
    ASSERT_EQ(project.dialogs->openPanels.size(), 1u);
    const FootageDialogs::OpenPanel& panel = project.dialogs->openPanels.front();
    EXPECT_EQ(panel.title, QStringLiteral("Open Video for Analysis"));
    EXPECT_EQ(panel.message,
              QStringLiteral("Select one or more videos. Multiple videos play as one continuous timeline."));
    EXPECT_EQ(panel.fileTypes, ZentuFileKind::openPanelVideoTypes());
    EXPECT_TRUE(panel.allowsMultipleSelection);

    // Checked without waiting: a video opened into an empty window is taken over before openVideo
    // returns, and only its duration comes later.
    EXPECT_EQ(project.window().footage().currentVideoURL(), url);
    EXPECT_EQ(project.document.videoURL, url);
    EXPECT_EQ(project.document.videoBookmarks.count(keyOf(url)), 1u);
    EXPECT_EQ(project.wired.timeline->loads.front().first, url);
    EXPECT_TRUE(project.wired.stack->emptyState) << "a new project shows the stack's empty state";
    // The duration arrives later and is stored once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return project.document.videoDurationSeconds.has_value(); }, 15000));
    EXPECT_NEAR(*project.document.videoDurationSeconds, 2.0, 0.05);
}

TEST(MainWindowOpening, AWindowThatShowsAVideoOpensMoreInANewProjectWindow) {
    ProjectWindow project;
    ProjectWindow other;
    const QUrl first = movie(2);
    project.window().footage().loadVideoFile(first, true);
    int newWindows = 0;
    // `other` already exists and plays the new window, so the count shows how often one was asked
    // for.
    project.window().videoOpening().newProjectWindowProvider = [&] {
        ++newWindows;
        return &other.window().videoOpening();
    };
    // An import left over from earlier. The open below brings none of its own, which must clear
    // this one instead of letting it run with the wrong video.
    other.window().videoOpening().setPendingDropImports(
        VideoOpening::PendingImports{{QUrl("file:///old.zentu-track")}, {}, {}, {}});
    const QUrl second = movie(1);
    project.window().videoOpening().handleOpenedVideoURLs({second});
    ASSERT_TRUE(QTest::qWaitFor([&] { return newWindows == 1; }, 10000)) << "once the video was read";
    EXPECT_EQ(project.window().footage().currentVideoURL(), first) << "this window keeps its video";
    EXPECT_FALSE(other.window().footage().currentVideoURL()) << "the new window loads once it stands";
    ASSERT_TRUE(TestSupport::waitUntil([&] { return other.window().footage().currentVideoURL() == second; }));
    EXPECT_EQ(other.document.videoURL, second);
    // Having no imports and having an empty set of them are both accepted, as neither would import
    // anything.
    EXPECT_TRUE(!other.window().videoOpening().pendingDropImports() ||
                other.window().videoOpening().pendingDropImports()->isEmpty())
        << "the imports given (none) replace what the window held";
}

// A file that is no video changes nothing: an empty window gives the file back and stays unedited
// (the next video goes into it), and a window with a video makes no new window for it.
TEST(MainWindowOpening, AVideoThatCannotBeReadLeavesTheWindowsAsTheyWere) {
    TestSupport::TempDir dir;
    // The name ends in .mp4, so the extension can't give the file away; it is only found out by
    // reading it.
    const QUrl notVideo = QUrl::fromLocalFile(dir.write("notes.mp4", "the coach's notes, not a video"));

    ProjectWindow project;
    ASSERT_FALSE(project.document.isDocumentEdited());
    project.window().videoOpening().handleOpenedVideoURLs({notVideo});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !project.window().footage().currentVideoURL(); }, 15000))
        << "the failed video is given back";
    EXPECT_FALSE(project.document.videoURL);
    EXPECT_EQ(project.document.videoBookmarks.count(keyOf(notVideo)), 0u);
    EXPECT_FALSE(project.document.isDocumentEdited()) << "no Untitled* is left behind";
    // The alert is waited for on its own, because the video being given back doesn't prove that
    // the message has already been shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !project.dialogs->sheetAlerts.empty(); }, 15000))
        << "the failure is told on the window";
    EXPECT_EQ(project.dialogs->sheetAlerts.front().message, "Playback Error");

    int newWindows = 0;
    // Counts the requests and offers no window, since none should be made in the rest of this
    // test.
    project.window().videoOpening().newProjectWindowProvider = [&]() -> VideoOpening* {
        ++newWindows;
        return nullptr;
    };
    const QUrl video = movie(1);
    project.window().videoOpening().handleOpenedVideoURLs({video});
    EXPECT_EQ(project.window().footage().currentVideoURL(), video)
        << "the next video goes into the same window";
    EXPECT_EQ(newWindows, 0);

    // The alert from the first attempt would satisfy the wait below at once.
    project.dialogs->sheetAlerts.clear();
    project.window().videoOpening().handleOpenedVideoURLs({notVideo});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !project.dialogs->sheetAlerts.empty(); }, 15000));
    // The message differs from the first one because the window now has a video: the file is read
    // before any window is made for it, and the failure is reported by the window that stays as it
    // was.
    EXPECT_EQ(project.dialogs->sheetAlerts.back().message, "The video could not be opened.");
    EXPECT_TRUE(project.dialogs->sheetAlerts.back().informativeText.startsWith("“notes.mp4”: "));
    // A wrong request for a window could still come after the alert, so the event loop gets a
    // little longer before the count is checked.
    QTest::qWait(50);
    EXPECT_EQ(newWindows, 0) << "no window is made for a file that cannot be read";
    EXPECT_EQ(project.window().footage().currentVideoURL(), video);
}

TEST(MainWindowOpening, FilesThatCameWithTheVideosAreImportedOnceItsDurationIsKnown) {
    ProjectWindow project;
    std::vector<VideoOpening::PendingImports> imported;
    int siblingOffers = 0;
    // Both ways of going on after the duration are replaced by recorders. They exclude each other:
    // waiting imports are processed, and only without them is the tag list beside the video
    // offered.
    project.window().videoOpening().processDropImports = [&](const auto& imports) {
        imported.push_back(imports);
    };
    project.window().videoOpening().offerSiblingTagListIfPresent = [&] { ++siblingOffers; };
    project.window().videoOpening().setPendingDropImports(
        VideoOpening::PendingImports{{QUrl("file:///a.zentu-track")}, {}, {}, {}});
    project.window().footage().loadVideoFile(movie(2), true);
    EXPECT_TRUE(imported.empty()) << "not before the duration";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !imported.empty(); }, 15000));
    EXPECT_EQ(imported.front().tracks, (QList<QUrl>{QUrl("file:///a.zentu-track")}));
    // The imports are dropped once they have been handed over; otherwise the next load would
    // import them again.
    EXPECT_FALSE(project.window().videoOpening().pendingDropImports());
    EXPECT_EQ(siblingOffers, 0);

    // The next load has nothing waiting: the tag list beside the video is offered instead.
    project.window().footage().loadVideoFile(movie(1), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return siblingOffers == 1; }, 15000));
    // Still the one import from the first load.
    EXPECT_EQ(imported.size(), 1u);
}

TEST(MainWindowOpening, CancellingTheReorderSheetDropsThePendingImports) {
    ProjectWindow project;
    // The test needs a sheet that can be cancelled and confirmed, so the default dialogs take the
    // place of the fake.
    project.window().setFootageDialogs(FootageDialogs::makeDefault()); // the real sheet
    project.window().videoOpening().setPendingDropImports(
        VideoOpening::PendingImports{{}, {QUrl("file:///b.zentu-stack")}, {}, {}});
    std::optional<QList<QUrl>> arranged;
    project.window().videoOpening().presentReorderSheet({movie(1), movie(2)},
                                                        [&](const QList<QUrl>& urls) { arranged = urls; });
    ASSERT_NE(project.window().videoOpening().reorderSheet(), nullptr);
    project.window().videoOpening().reorderSheet()->cancel();
    // Cancelling doesn't call the completion, not even with the original order, and the files that
    // came with the videos go with them.
    EXPECT_FALSE(arranged);
    EXPECT_FALSE(project.window().videoOpening().pendingDropImports());

    project.window().videoOpening().presentReorderSheet({movie(1), movie(2)},
                                                        [&](const QList<QUrl>& urls) { arranged = urls; });
    project.window().videoOpening().reorderSheet()->confirm();
    ASSERT_TRUE(arranged);
    // Nothing was moved in the sheet, so confirming gives the URLs in the order they came in.
    EXPECT_EQ(*arranged, (QList<QUrl>{movie(1), movie(2)}));
}

TEST(MainWindowSourceHealth, ProbesEveryFileInOrderAndGivesUpOnOnesThatNeverAnswer) {
    TestSupport::TempDir dir;
    const QString fifo = dir.path() + "/stuck.mp4";
    // Opening a FIFO for reading blocks until something opens it for writing, which never happens
    // here. It stands for a file whose read hangs instead of failing.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString text = dir.write("notes.mp4", "not a movie");
    std::optional<DurationProbe::Results> results;
    // The hanging file and the unreadable one sit between two good movies, so a result that was
    // skipped or out of place would show up as a wrong URL or length behind it.
    const QList<QUrl> urls{movie(2), QUrl::fromLocalFile(fifo), QUrl::fromLocalFile(text), movie(1)};
    DurationProbe::measure(
        urls, [&](const auto& measured) { results = measured; }, 300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.has_value(); }, 10000));
    ASSERT_EQ(results->size(), 4u);
    for (qsizetype i = 0; i < urls.size(); ++i)
        EXPECT_EQ((*results)[static_cast<size_t>(i)].first, urls[i]);
    EXPECT_NEAR((*results)[0].second, 2.0, 0.05);
    EXPECT_EQ((*results)[1].second, 0) << "a FIFO gives 0 after the limit";
    EXPECT_EQ((*results)[2].second, 0);
    EXPECT_NEAR((*results)[3].second, 1.0, 0.05);

    bool emptyDone = false;
    // With nothing to measure the callback still has to run, or a caller that goes on from it
    // would wait forever.
    DurationProbe::measure({}, [&](const auto& measured) { emptyDone = measured.empty(); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return emptyDone; }, 1000));
}

TEST(MainWindowSourceHealth, HealsDurationsStoredAsZero) {
    ProjectWindow project;
    const QUrl a = movie(1);
    const QUrl b = movie(2);
    // A length that is already known; only the entry with 0 needs a probe.
    project.document.sourceGroup.append(keyOf(a), 1.0);
    project.document.sourceGroup.append(keyOf(b), 0);
    int thens = 0;
    project.window().sourceHealth().healZeroDurationSources(project.document, [&] { ++thens; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return thens == 1; }, 15000));
    // The continuation runs after the length has been stored, so the value can be checked as soon
    // as `thens` has changed.
    EXPECT_NEAR(project.document.sourceGroup.entries[1].duration, 2.0, 0.05);
    // The timeline was handed the healed group too and doesn't keep the one with the 0.
    ASSERT_TRUE(project.wired.timeline->sourceGroup);
    EXPECT_EQ(*project.wired.timeline->sourceGroup, project.document.sourceGroup);

    // Nothing to heal: the continuation runs at once, without probing.
    project.window().sourceHealth().healZeroDurationSources(project.document, [&] { ++thens; });
    // There is no wait before this check, so a continuation put off to the event loop would fail
    // it.
    EXPECT_EQ(thens, 2);
}

TEST(MainWindowSourceHealth, AsksOncePerWindowForMissingVideos) {
    struct Case {
        QStringList missing;
        QString message;
    };
    // One missing file has wording of its own, and several are counted in the message.
    const std::vector<Case> cases{
        {{"file:///gone/match.mov"}, QStringLiteral("A video source is missing")},
        {{"file:///gone/a.mp4", "file:///gone/b.mp4", "file:///gone/c.mp4"},
         QStringLiteral("3 video sources are missing")},
    };
    for (const Case& c : cases) {
        ProjectWindow project;
        for (const QString& key : c.missing)
            project.document.sourceGroup.append(key, 1);
        project.dialogs->askAnswer = 1; // Continue Anyway
        project.window().sourceHealth().promptRelocateMissingSourcesIfNeeded();
        // The second call has to stay silent although the files are still missing: the answer to
        // the first holds for this window.
        project.window().sourceHealth().promptRelocateMissingSourcesIfNeeded();
        ASSERT_EQ(project.dialogs->alerts.size(), 1u) << "once per window";
        const auto& alert = project.dialogs->alerts.front();
        EXPECT_EQ(alert.message, c.message);
        EXPECT_EQ(alert.buttons,
                  (QStringList{QStringLiteral("Locate\u2026"), QStringLiteral("Continue Anyway")}));
        // Only the beginning is compared, as the names that follow differ from case to case. The
        // full text is checked once, below.
        EXPECT_TRUE(alert.informativeText.startsWith(
            QStringLiteral("These files couldn\u2019t be found (moved or deleted):\n\n\u2022 ")));
        EXPECT_TRUE(project.dialogs->openPanels.empty()) << "nothing is located";
    }
    ProjectWindow project;
    // A fresh window is needed, because those above have already asked.
    project.document.sourceGroup.append("file:///gone/match.mov", 1);
    // 0 is the index of the first button, "Locate…".
    project.dialogs->askAnswer = 0;
    project.window().sourceHealth().promptRelocateMissingSourcesIfNeeded();
    EXPECT_EQ(project.dialogs->alerts.front().informativeText,
              QStringLiteral(
                  "These files couldn\u2019t be found (moved or deleted):\n\n\u2022 match.mov\n\nLocate them "
                  "to restore playback and tagging."));
    ASSERT_EQ(project.dialogs->openPanels.size(), 1u) << "one panel per missing video";
    // The title gives just the file's name, not the folder it was in. The fake was given no file
    // to choose, so nothing gets relocated here.
    EXPECT_EQ(project.dialogs->openPanels[0].title, QStringLiteral("Locate \u201cmatch.mov\u201d"));
}

// A project of one video keeps no source group: its tags still name the video, so a video moved
// away is said, and the file located becomes the project's video in the window.
TEST(MainWindowSourceHealth, AOneVideoProjectWhoseVideoMovedAwaySaysSoAndTakesTheFileLocated) {
    ProjectWindow project;
    VideoTag tag;
    tag.id = QUuid::createUuid();
    tag.timestamp = 0.5;
    tag.title = QStringLiteral("Shot");
    tag.videoURL = QUrl(QStringLiteral("file:///gone/match.mov"));
    // This tag is the only place where the missing video is named: the document has no video set
    // and, as checked next, no source group.
    project.document.tagsData.tags.push_back(tag);
    ASSERT_TRUE(project.document.sourceGroup.isEmpty());
    const QUrl located = movie(1);
    project.dialogs->askAnswer = 0; // Locate…
    // Queued before the prompt, because the panel takes its answer while the prompt is still
    // running.
    project.dialogs->modalAnswers.push_back(located.toLocalFile());
    project.window().sourceHealth().promptRelocateMissingSourcesIfNeeded();
    ASSERT_EQ(project.dialogs->alerts.size(), 1u);
    EXPECT_EQ(project.dialogs->alerts.front().message, QStringLiteral("A video source is missing"));
    // One located file has to reach three places: the document, the window that shows it and the
    // tag that named the old path. A tag left behind would go on naming a file that is gone.
    EXPECT_EQ(project.document.videoURL, located);
    EXPECT_EQ(project.window().footage().currentVideoURL(), located);
    ASSERT_EQ(project.document.tagsData.tags.size(), 1u);
    EXPECT_EQ(project.document.tagsData.tags.front().videoURL, located);
}

TEST(MainWindowRemaps, MovedVideosRepointTagsAndOnlyTheCurrentVideosPanes) {
    ProjectWindow project;
    const QUrl oldA("file:///old/a.mp4");
    const QUrl oldB("file:///old/b.mp4");
    const QUrl newA("file:///pkg/media/a.mp4");
    const QUrl newB("file:///pkg/media/b.mp4");
    TagManager& tags = *project.window().tagManager;
    const QUuid category = QUuid::createUuid();
    // One tag each for two videos that move and one that doesn't, so each count below shows
    // exactly where a tag went.
    for (const QUrl& url : {oldA, oldB, QUrl("file:///other.mp4")})
        tags.addTag(MediaTime::fromSeconds(1), category, "T", "", url);
    // The window and its player view each keep a current URL, and both must follow the move.
    project.window().footage().setCurrentVideoURL(oldB);
    project.window().videoPlayerView()->setCurrentVideoURL(oldB);

    // The same path changes nothing; a window without a video changes nothing either.
    project.window().footage().updateEmbeddedVideoURL(QUrl::fromLocalFile("/old/b.mp4"));
    EXPECT_EQ(tags.tags(oldB).size(), 1u);

    SourceGroup group;
    group.append(keyOf(newA), 1);
    group.append(keyOf(newB), 1);
    // The last pair maps `newA` to itself and must leave the tag that the first pair has just
    // brought there alone.
    project.window().footage().applyEmbeddedSourceRemapsLive({{oldA, newA}, {oldB, newB}, {newA, newA}},
                                                             group);
    EXPECT_EQ(tags.tags(newA).size(), 1u);
    EXPECT_EQ(tags.tags(newB).size(), 1u);
    EXPECT_EQ(tags.tags(QUrl("file:///other.mp4")).size(), 1u);
    // The pair for `oldA` comes first but isn't the video on show, so the window ends on `newB`
    // and never on `newA`.
    EXPECT_EQ(project.window().footage().currentVideoURL(), newB);
    EXPECT_EQ(project.window().videoPlayerView()->currentVideoURL(), newB);
    ASSERT_TRUE(project.wired.timeline->sourceGroup);
    EXPECT_EQ(*project.wired.timeline->sourceGroup, group);

    // The single update does the same for the current video alone: the tag goes from `newB` back
    // to `oldB`, and the timeline is told.
    project.window().footage().updateEmbeddedVideoURL(oldB);
    EXPECT_EQ(tags.tags(oldB).size(), 1u);
    EXPECT_EQ(project.wired.timeline->currentVideoURL, oldB);
}

TEST(MainWindowTemplateOrder, RowsFollowTheSelectedTemplatesButtonOrder) {
    ProjectWindow project;
    EXPECT_TRUE(project.window().projectFootage().currentTemplateOrders().isEmpty())
        << "no template selected";
    EXPECT_TRUE(project.window().projectFootage().currentTemplateRowOrder().isEmpty());

    CustomTagWindow window = CustomTagWindow::make("Match", "");
    CustomTagRow row;
    const auto button = [](const QString& label, qint64 order) {
        CustomTagButton made =
            CustomTagButton::make(label, std::nullopt, 0, 0, Qt::red, true, CustomTagButtonKind::tag,
                                  LabelAssignmentMode::latestEngaged, TagBehavior::singlePress);
        // The order is set afterwards and is, with the label, all that this test looks at; the
        // other arguments are just fillers.
        made.order = order;
        return made;
    };
    // "Shot" appears twice with different orders, and "Shot" and "Goal" share order 2, so both the
    // duplicate and the tie have to be settled.
    row.buttons = {button("Shot", 2), button("Pass", 1), button("Goal", 2), button("Shot", 1)};
    window.rows.push_back(row);
    project.wired.tagWindow->state.setSelectedTemplate(TagWindowTemplate::make("Match", "", window));

    EXPECT_EQ(project.window().projectFootage().currentTemplateOrders().value("Shot"), 2)
        << "the first Shot keeps its order";
    // Pass (1) comes first; Goal and Shot both have 2 and follow by label, although Shot stands
    // first in the row. Had the second Shot replaced the first, its order 1 would have put it
    // before Goal.
    EXPECT_EQ(project.window().projectFootage().currentTemplateRowOrder(),
              (QStringList{"Pass", "Goal", "Shot"}));
}
