// The window's tag and file interchange as the window wires it: the File ▸ Export and Import commands
// through the command table, dropped files routed and imported one after another into the window's
// own models, videos dropped with tag lists, files handed over by the system, and a stack file
// imported as a new stack that the window then shows. Panels and alerts are answered by the test.
#include "App/AppDelegate.h"
#include "App/Footage/VideoLoading.h"
#include "App/Footage/VideoOpening.h"
#include "App/Interchange/WindowInterchange.h"
#include "App/MainWindow.h"
#include "App/MainWindowCommandTable.h"
#include "App/ui/ProjectWindowTestSupport.h"
#include "ProjectCommands/StackFileCommands.h"
#include "ProjectCommands/TagImportCommands.h"
#include "Shared/DropImports.h"
#include "Shared/ZentuCrypto.h"
#include "Stack/StackManager.h"
#include "Tagging/CSVExporter.h"
#include "Tagging/TagListFixtures.h"
#include "Tagging/XMLExporter.h"
#include "Track/TrackRowStore.h"
#include "support/FakeInterchangeDialogs.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

using TestSupport::FakeInterchangeDialogs;

namespace {

// Sorted, so an expected list holds whatever order the store keeps. Duplicates stay in: a tag
// imported twice shows up as the same title twice and fails the comparison.
QStringList interchangeTitles(const TagManager& store) {
    QStringList found;
    for (const VideoTag& tag : store.tags()) {
        found << tag.title;
    }
    found.sort();
    return found;
}

// Tag lists as the other tools and our own exports write them.
struct InterchangeFiles {
    // Writes a track file and returns its path. The tags start at 5 s and follow every 5 s, so
    // {"Shot", "Goal"} puts Shot at 5 and Goal at 10.
    QString track(const QString& name, const QStringList& titles) const {
        TagExportData data;
        double start = 5;
        for (const QString& title : titles) {
            data.tags.push_back(TagListFixtures::tag(title, start, 2));
            start += 5;
        }
        return dir.write(name, data.encode(JsonDateForm::secondsSinceReferenceDate, JsonLayout::compact));
    }
    // Starts run 3, 7, 11 and so on. The text is prefixed with the UTF-8 byte order mark, so the
    // import has to read past those three bytes before the header.
    QString csv(const QString& name, const QStringList& titles) const {
        std::vector<VideoTag> tags;
        double start = 3;
        for (const QString& title : titles) {
            tags.push_back(TagListFixtures::tag(title, start, 1.5));
            start += 4;
        }
        return dir.write(name, "\xef\xbb\xbf" + CSVExporter::generateCSV(tags, std::nullopt).toUtf8());
    }
    // A stack of rows named `rows`, one clip of `video` each.
    static Stack stackOf(const QStringList& rows, const QUrl& video) {
        Stack stack = Stack::make();
        for (const QString& rowName : rows) {
            StackRow row = StackRow::make(rowName);
            StackClip clip;
            // A fresh id per clip, so the clip points at no tag in the window's store. The stack
            // has to be importable without the tags it was cut from.
            clip.sourceTagId = QUuid::createUuid();
            clip.videoURL = video;
            clip.trimStart = 1;
            clip.trimEnd = 3;
            clip.originalTagStart = 1;
            clip.originalTagEnd = 3;
            row.items.push_back(StackItem::make(StackItemContent::clip(clip)));
            stack.rows.push_back(row);
        }
        return stack;
    }
    QString stack(const QString& name, const QStringList& rows, const QUrl& video) const {
        // A stack file holds the encoded stack sealed by ZentuCrypto, whereas the two tag list
        // helpers write their text as it is.
        return dir.write(name, ZentuCrypto::seal(stackOf(rows, video).encode()));
    }

    TestSupport::TempDir dir;
};

// A wired project window whose interchange panels and alerts the test answers.
struct InterchangeWindow {
    // Swaps the dialogs before a test can run a command, so that requests land in the fake's
    // lists. The members declared below are already constructed when this body runs.
    InterchangeWindow() { project.window.interchange().dialogs = dialogs; }

    MainWindowController& window() { return project.window; }
    TagManager& store() { return *project.window.tagManager; }

    // Gives the footage and the document the same URL, which is enough for the window to count as
    // having a video. Nothing writes a game.mp4; a test that needs a loaded movie makes a real
    // one.
    void showVideo() {
        window().footage().setCurrentVideoURL(video);
        project.document->videoURL = video;
    }

    // Tests pass 1 again after each answer, which relies on an answered request leaving the list.
    // ASSERT_TRUE needs a void function and, on a timeout, leaves just this helper: the failure is
    // recorded and the calling test runs on.
    void waitForAnchorRequests(size_t count) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs->anchorRequests.size() >= count; }, 10000))
            << "the alignment dialog for import " << count;
    }
    // Imports run from the event loop, so a test that checks the final state of the models waits
    // here after its last answer.
    void waitForChainEnd() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window().interchange().dropQueue().isRunning(); }, 10000));
    }

    ProjectWindow project;
    std::shared_ptr<FakeInterchangeDialogs> dialogs = std::make_shared<FakeInterchangeDialogs>();
    InterchangeFiles files;
    // Built from `files`, so it must stay declared after it: members are initialised in the order
    // of declaration.
    QUrl video = QUrl::fromLocalFile(files.dir.filePath(QStringLiteral("game.mp4")));
};

// The inheritance puts window(), store() and the dialogs within reach of each test body, and
// googletest builds a new fixture, hence a new window and directory, for each test.
class WindowInterchangeTest : public ::testing::Test, protected InterchangeWindow {};

} // namespace

TEST_F(WindowInterchangeTest, EachFileMenuCommandRunsThroughTheWindowsTable) {
    showVideo();
    // One tag on the current video, so that the tag exports have something to write.
    store().addTag(Platform::MediaTime::fromSeconds(4), QUuid::createUuid(), QStringLiteral("Shot"), {},
                   video);
    struct Case {
        const char* action;
        QString saveType;      // the save panel's type, or empty
        QStringList openTypes; // the open panel's types, or empty
    };
    const Case cases[] = {
        {"exportTrack", "zentu-track", {}},
        {"exportStack", "zentu-stack", {}},
        {"exportToXML", "xml", {}},
        {"exportToCSV", "csv", {}},
        {"importTrack", {}, {"zentu-track"}},
        {"importStack", {}, {"zentu-stack"}},
        {"importFromXML", {}, {"xml", "csv", "duvovuve"}},
        // Without a template in the tag window nothing is written or asked.
        {"exportTemplates", {}, {}},
        {"importTemplates", {}, {}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.action);
        // Emptied for each command, so that front() below is the panel of this command and not of
        // the one before. The panels are left unanswered, so no file is written or read.
        dialogs->savePanels.clear();
        dialogs->openPanels.clear();
        const MenuItemRequest request{QString::fromLatin1(item.action)};
        // The template commands are expected to be enabled and to report success too, although
        // they open no panel here.
        EXPECT_TRUE(window().commands().validate(request).enabled);
        EXPECT_TRUE(window().commands().perform(request));
        EXPECT_EQ(dialogs->savePanels.empty(), item.saveType.isEmpty());
        if (!item.saveType.isEmpty()) {
            EXPECT_EQ(dialogs->savePanels.front().fileType, item.saveType);
        }
        EXPECT_EQ(dialogs->openPanels.empty(), item.openTypes.isEmpty());
        if (!item.openTypes.isEmpty()) {
            EXPECT_EQ(dialogs->openPanels.front().fileTypes, item.openTypes);
        }
    }
    // The alerts are not cleared in the loop, so this one check covers all nine commands.
    EXPECT_TRUE(dialogs->alerts.empty()) << dialogs->alertMessages().join(", ").toStdString();
}

TEST_F(WindowInterchangeTest, ExportedTagListsAndTracksReadBackThroughTheImports) {
    showVideo();
    const QUuid category = QUuid::createUuid();
    store().addTag(Platform::MediaTime::fromSeconds(4), category, QStringLiteral("Shot"), {}, video,
                   Platform::MediaTime::fromSeconds(2));
    store().addTag(Platform::MediaTime::fromSeconds(9), category, QStringLiteral("Goal"), {}, video,
                   Platform::MediaTime::fromSeconds(3));
    const QString xml = files.dir.filePath(QStringLiteral("out.xml"));
    const QString track = files.dir.filePath(QStringLiteral("out.zentu-track"));
    // The command opens its save panel and answerFile gives it the path. The loop below reads both
    // files without a wait, so an export has to be complete when answerFile returns.
    ASSERT_TRUE(window().commands().perform({QStringLiteral("exportToXML")}));
    dialogs->answerFile(xml);
    ASSERT_TRUE(window().commands().perform({QStringLiteral("exportTrack")}));
    dialogs->answerFile(track);

    // Each file goes into a new project at the times it gives, on that project's video.
    for (const QString& path : {xml, track}) {
        SCOPED_TRACE(path.toStdString());
        // A second window with its own directory, and so with a video URL different from the
        // exporting window's. The check of tag.videoURL below depends on that difference.
        InterchangeWindow other;
        other.showVideo();
        const QUrl url = QUrl::fromLocalFile(path);
        // Skips the sorting by file type that handleDroppedFiles does: the test itself puts the
        // XML into the fourth list and the track into the first.
        other.window().interchange().processDropImports(path == xml ? DropImports{{}, {}, {}, {url}}
                                                                    : DropImports{{url}, {}, {}, {}});
        other.waitForAnchorRequests(1);
        // The window passes the read's progress sheet on to its dialogs.
        ASSERT_EQ(other.dialogs->progressSheets.size(), 1u);
        EXPECT_EQ(other.dialogs->progressSheets.front()->title,
                  QStringLiteral("Reading “%1”…").arg(QFileInfo(path).fileName()));
        // Keeps the times of the file, so Shot must come back at 4 s and Goal at 9 s, as they were
        // added above.
        other.dialogs->answerAnchor(ImportAnchor::keepOriginal());
        other.waitForChainEnd();
        EXPECT_EQ(interchangeTitles(other.store()), (QStringList{"Goal", "Shot"}));
        for (const VideoTag& tag : other.store().tags()) {
            EXPECT_EQ(tag.videoURL, other.video) << "never the placeholder of a foreign list";
            EXPECT_DOUBLE_EQ(tag.timestamp, tag.title == QLatin1String("Shot") ? 4.0 : 9.0);
        }
    }
}

TEST_F(WindowInterchangeTest, DroppedFilesAreImportedOneAfterAnotherIntoTheWindowsModels) {
    showVideo();
    // Closed beforehand, so that finding it open after the import proves that the import opened
    // it.
    project.timeline->closed = true;
    const QUrl stackFile = QUrl::fromLocalFile(files.stack("s.zentu-stack", {"Attack"}, video));
    // This list is cancelled further down. Had it been imported all the same, "Corner" would
    // appear in the final titles.
    const QUrl list = QUrl::fromLocalFile(files.csv("match.csv", {"Corner", "Corner"}));
    const QUrl track = QUrl::fromLocalFile(files.track("a.zentu-track", {"Shot", "Goal"}));
    const QUrl ignored = QUrl::fromLocalFile(files.dir.write("notes.txt", "not a tag list"));
    // Stack first and track last in the drop: the track is still imported first.
    window().handleDroppedFiles({stackFile, list, ignored, track});
    waitForAnchorRequests(1);
    EXPECT_EQ(dialogs->anchorRequests.front().candidates.size(), 3u) << "the track's two tags";

    // A second drop while the first dialog waits joins the end of the chain.
    const QUrl later = QUrl::fromLocalFile(files.csv("later.csv", {"Foul"}));
    window().handleDroppedFiles({later});
    // Gives the event loop time to open a second dialog by mistake; without the wait the count of
    // one would prove nothing.
    QTest::qWait(100);
    EXPECT_EQ(dialogs->anchorRequests.size(), 1u) << "one dialog at a time";

    dialogs->answerAnchor(ImportAnchor::keepOriginal());
    // Checked without a wait: the tags have to be in the store by the time answerAnchor returns.
    EXPECT_EQ(interchangeTitles(store()), (QStringList{"Goal", "Shot"}));
    EXPECT_FALSE(project.timeline->closed) << "the timeline shows the imported tags";
    EXPECT_GT(project.timeline->scheduledRefreshes, 0);

    waitForAnchorRequests(1); // the CSV
    // No anchor means the user cancelled. The chain must go on to the stack file and the later
    // drop regardless.
    dialogs->answerAnchor(std::nullopt);
    // The stack file needs no alignment: into the empty stack it goes without a question.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window().stackManager->stack().isEmpty(); }, 10000));
    waitForAnchorRequests(1); // the later drop
    dialogs->answerAnchor(ImportAnchor::keepOriginal());
    waitForChainEnd();
    EXPECT_EQ(interchangeTitles(store()), (QStringList{"Foul", "Goal", "Shot"}))
        << "the cancelled list added nothing";
    // Each imported title needs a row of its own in the timeline. The labels are sorted because
    // their order is not what is tested.
    QStringList rows;
    for (const TrackRow& row : project.rows.rows()) {
        rows << row.label;
    }
    rows.sort();
    EXPECT_EQ(rows, (QStringList{"Foul", "Goal", "Shot"}));
    EXPECT_EQ(window().stackManager->stack().rows.front().name, QStringLiteral("Attack"));
}

TEST_F(WindowInterchangeTest, TagFilesDroppedOnAWindowWithoutAVideoAskForOneAndAreForgotten) {
    const QUrl track = QUrl::fromLocalFile(files.track("a.zentu-track", {"Shot"}));
    window().handleDroppedFiles({track});
    ASSERT_EQ(dialogs->alerts.size(), 1u);
    EXPECT_EQ(dialogs->alerts.front().message, QStringLiteral("Open a Video First"));
    EXPECT_EQ(dialogs->alerts.front().text, DropRouting::needsFootageText());
    EXPECT_FALSE(window().interchange().dropQueue().isRunning());
    // Time for a stray import to reach the store or open a dialog before the two checks that
    // nothing happened.
    QTest::qWait(50);
    EXPECT_TRUE(store().tags().empty());
    EXPECT_TRUE(dialogs->anchorRequests.empty());
}

TEST_F(WindowInterchangeTest, ATagListDroppedWithAVideoIsImportedOnceTheVideoHasLoaded) {
    // A real movie, because the list waits for the video to load. The tag of the CSV starts at 3
    // s, inside these 6 s.
    TestSupport::MovieRecipe recipe;
    recipe.durationSeconds = 6;
    const QUrl movie = QUrl::fromLocalFile(TestSupport::MediaFixtures::movie(recipe));
    const QUrl list = QUrl::fromLocalFile(files.csv("match.csv", {"Shot"}));
    window().handleDroppedFiles({list, movie});
    // The list stands before the movie in the drop and still has to be held back. The ASSERT also
    // guards the dereference in the next line.
    ASSERT_TRUE(window().videoOpening().pendingDropImports().has_value());
    EXPECT_EQ(window().videoOpening().pendingDropImports()->tagData, QList<QUrl>{list});
    waitForAnchorRequests(1);
    EXPECT_EQ(window().footage().currentVideoURL(), movie);
    dialogs->answerAnchor(ImportAnchor::keepOriginal());
    ASSERT_EQ(store().tags().size(), 1u);
    EXPECT_EQ(store().tags().front().videoURL, movie);
    // Emptied once used, so that loading another video does not import the same list again.
    EXPECT_FALSE(window().videoOpening().pendingDropImports());
}

TEST_F(WindowInterchangeTest, AStackImportedAsANewStackIsShownByTheWindow) {
    showVideo();
    project.document->currentStackName = QStringLiteral("Main");
    // A stack with content makes the import ask what to do; an empty one would take the file
    // without a question.
    window().stackManager->replaceStack(InterchangeFiles::stackOf({"Mine"}, video));
    const QString path = files.stack("Derby.zentu-stack", {"Theirs"}, video);
    // Counted rather than flagged, so that a completion called twice fails as well as one never
    // called.
    int completions = 0;
    window().interchange().stackFiles().importStackFile(path, [&] { ++completions; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs->alerts.empty(); }, 10000));
    EXPECT_EQ(dialogs->alerts.front().buttons.at(1), QStringLiteral("Import as New Stack"));
    dialogs->answerAlert(1);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(project.document->currentStackName, QStringLiteral("Derby"));
    // The stack that was open must be filed under its name before the imported one takes its
    // place, or its rows would be lost.
    EXPECT_EQ(project.document->stacksData.count(QStringLiteral("Main")), 1u);
    ASSERT_FALSE(window().stackManager->stack().rows.empty());
    EXPECT_EQ(window().stackManager->stack().rows.front().name, QStringLiteral("Theirs"));
}

// A tag list the system hands to the program reaches the active window's chain of imports.
TEST(WindowInterchangeShell, AHandedOverTagListIsImportedIntoTheWindow) {
    InterchangeFiles files;
    // The hooks are filled in and called directly, so the route from the system into the window
    // runs without an AppDelegate object.
    AppDelegate::WindowHooks hooks;
    MainWindow::installWindowHooks(hooks);
    // Declared before the window, which is built on it, so that it is destroyed after the window.
    ProjectDocument document;
    MainWindow main(document);
    auto dialogs = std::make_shared<FakeInterchangeDialogs>();
    main.controller().interchange().dialogs = dialogs;
    const QString list = files.csv("handed.csv", {"Shot", "Goal"});
    ASSERT_TRUE(hooks.importFile);

    // Without a video this ends in an alert. The same file is handed over again below, and the
    // final titles hold each tag once, so this first attempt must leave nothing behind.
    hooks.importFile(&main, FileOpenRouting::Route::TagData, list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs->alerts.empty(); }, 5000));
    EXPECT_EQ(dialogs->alerts.front().text, TagImportCommands::needsFootageText()) << "no video yet";

    const QUrl video = QUrl::fromLocalFile(files.dir.filePath(QStringLiteral("game.mp4")));
    main.controller().footage().setCurrentVideoURL(video);
    hooks.importFile(&main, FileOpenRouting::Route::TagData, list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs->anchorRequests.empty(); }, 10000));
    dialogs->answerAnchor(ImportAnchor::keepOriginal());
    EXPECT_EQ(interchangeTitles(*main.controller().tagManager), (QStringList{"Goal", "Shot"}));
}
