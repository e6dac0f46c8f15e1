// The window's tag imports and exports through their panels and alerts (answered by the test):
// what reaches the tag store and the rows, what the user is told, and that every import finishes.
#include "TagListFixtures.h"

#include "Document/ProjectDocument.h"
#include "Platform/UndoManager.h"
#include "ProjectCommands/TagExportCommands.h"
#include "ProjectCommands/TagImportCommands.h"
#include "Shared/ZentuCrypto.h"
#include "Tagging/CSVExporter.h"
#include "Tagging/ForeignTagImporter.h"
#include "Tagging/TagManager.h"
#include "Tagging/XMLExporter.h"
#include "support/EventWait.h"
#include "support/FakeInterchangeDialogs.h"
#include "support/TempDir.h"

#include <QFile>
#include <QMap>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

using namespace TagListFixtures;
using TestSupport::FakeInterchangeDialogs;

namespace {

// Gives the titles in the order the store holds its tags, so a comparison checks order and count
// together, and a repeated tag would show up twice.
QStringList storeTitles(const TagManager& store) {
    QStringList titles;
    for (const VideoTag& tag : store.tags()) {
        titles << tag.title;
    }
    return titles;
}

// Lists the labels in the order of rows(), which is not the same thing as a row's own order
// number; tests that care about that number read it separately.
QStringList rowNames(const TrackRowStore& rows) {
    QStringList names;
    for (const TrackRow& row : rows.rows()) {
        names << row.label;
    }
    return names;
}

} // namespace

// Sets up a window's worth of state around the import and export commands: a tag store, track
// rows, a document and faked dialogs that a test answers by hand. An import started here parses in
// the background, asks how to align the list, and changes the project when the dialog is answered.
class TagImportCommandsTest : public ::testing::Test {
protected:
    TagImportCommandsTest() {
        // Store and rows share one undo manager, so that a single undo can take back both the tags
        // and the rows of an import.
        store->undoManagerProvider = undo;
        rows.undoManager = undo;
        // Just a path: no file is created for the video here, and the tests that need one beside a
        // tag list write it themselves.
        currentVideo = QUrl::fromLocalFile(dir.filePath(QStringLiteral("game.mp4")));
        makeCommands();
    }

    // Builds fresh commands on the current state. The video, playhead and refresh callbacks read
    // the fixture's members when they are called, so a test can change those at any time. The
    // dialogs pointer is copied instead, so a test that replaces dialogs must call this again, or
    // the commands would go on talking to the old ones.
    void makeCommands() {
        imports = std::make_unique<TagImportCommands>(TagImportCommands::Context{
            store, &rows, [this] { return &document; }, [this] { return currentVideo; },
            [this] { return playhead; }, [this] { ++timelineRefreshes; }, dialogs});
        exports = std::make_unique<TagExportCommands>(
            TagExportCommands::Context{store, &rows, [this] { return &document; }, dialogs});
    }

    // Waits for the parse on the worker queue to come back with a dialog or an alert.
    void waitForAnswer(size_t anchorRequests, size_t alerts, int timeoutMs = 10000) {
        // The numbers are totals held by the current dialogs, and more than asked for also
        // satisfies the wait, so tests that need an exact count check it afterwards. On a timeout
        // the assertion fails the test but returns from this helper alone.
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] {
                return dialogs->anchorRequests.size() >= anchorRequests && dialogs->alerts.size() >= alerts;
            },
            timeoutMs));
    }

    // Gives back the full path, so a test can write a file and pass it to an import in one
    // expression.
    QString writeFile(const QString& name, const QByteArray& bytes) { return dir.write(name, bytes); }

    TestSupport::TempDir dir;
    std::shared_ptr<Platform::UndoManager> undo = std::make_shared<Platform::UndoManager>();
    std::shared_ptr<TagManager> store = std::make_shared<TagManager>();
    TrackRowStore rows;
    ProjectDocument document;
    // Empty means that no video is open, the state in which imports are refused.
    std::optional<QUrl> currentVideo;
    double playhead = 0;
    int timelineRefreshes = 0;
    std::shared_ptr<FakeInterchangeDialogs> dialogs = std::make_shared<FakeInterchangeDialogs>();
    // The commands hold the address of rows and callbacks into this fixture. They are declared
    // last so that they are destroyed first, while what they point to still exists.
    std::unique_ptr<TagImportCommands> imports;
    std::unique_ptr<TagExportCommands> exports;
};

TEST_F(TagImportCommandsTest, EveryImportWithoutAVideoAsksForOneFirst) {
    currentVideo.reset();
    int completions = 0;
    // The two menu routes would open a file panel, while the other two are given a file directly.
    // The refusal has to come before the panel and before the file is read, which is why the
    // contents "{}" and "x" do not matter.
    const std::function<void()> cases[] = {
        [&] { imports->importTrack(); },
        [&] { imports->importFromXML(); },
        [&] { imports->importTrackFile(writeFile("a.zentu-track", "{}"), [&] { ++completions; }); },
        [&] { imports->importTagDataFile(writeFile("a.csv", "x"), [&] { ++completions; }); },
    };
    for (const auto& run : cases) {
        run();
    }
    // Checked without waiting: the two routes that take a completion must call it at once even
    // though they refuse, or a caller that queues imports would wait forever.
    EXPECT_EQ(completions, 2);
    EXPECT_TRUE(dialogs->openPanels.empty());
    ASSERT_EQ(dialogs->alerts.size(), 4u);
    for (const auto& alert : dialogs->alerts) {
        EXPECT_EQ(alert.message, QStringLiteral("Open a Video First"));
        EXPECT_EQ(alert.text, TagImportCommands::needsFootageText());
    }
}

TEST_F(TagImportCommandsTest, ATagListLinesUpWithThePlayheadAsOneUndoableStep) {
    // The Goal at 40 s will be lined up with a playhead at 100 s. That shifts the whole list by 60
    // s, so the Shot at 10 s lands on 70 s.
    const std::vector<VideoTag> listed = {tag("Goal", 40, 2, {"Left"}), tag("Shot", 10, std::nullopt)};
    const QString path =
        writeFile("match.csv", "\xef\xbb\xbf" + CSVExporter::generateCSV(listed, std::nullopt).toUtf8());
    int completions = 0;
    imports->importTagDataFile(path, [&] { ++completions; });
    waitForAnswer(1, 0);
    const std::vector<ImportAnchorCandidate>& candidates = dialogs->anchorRequests.front().candidates;
    // Two tags give three candidates. The test picks the last one, the Goal, and its title shows
    // the time as minutes and seconds.
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_EQ(candidates[2].displayTitle(), QStringLiteral("Goal  ·  0:40.0"));
    EXPECT_TRUE(store->tags().empty()); // nothing changes before the answer
    // Set while the dialog is already open. The import has to ask for the playhead when the answer
    // comes; the value from the start of the import, 0, would put the tags elsewhere.
    playhead = 100;
    dialogs->answerAnchor(ImportAnchor::playhead(candidates[2].anchor));
    EXPECT_EQ(completions, 1);
    ASSERT_EQ(storeTitles(*store), QStringList({"Shot", "Goal"}));
    EXPECT_DOUBLE_EQ(store->tags()[0].timestamp, 70);
    EXPECT_DOUBLE_EQ(store->tags()[1].timestamp, 100);
    for (const VideoTag& tag : store->tags()) {
        EXPECT_EQ(tag.videoURL, *currentVideo); // never the import's placeholder
    }
    EXPECT_EQ(rowNames(rows), QStringList({"Shot", "Goal"}));
    // One refresh for the whole import, not one for each tag.
    EXPECT_EQ(timelineRefreshes, 1);
    EXPECT_TRUE(dialogs->alerts.empty()); // nothing had to be fitted

    QCoreApplication::processEvents(); // closes the undo group of the import
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Import 2 Tags"));
    // A single step removes tags and rows together. Had they been registered as two groups, the
    // rows would outlive their tags here.
    undo->undo();
    EXPECT_TRUE(store->tags().empty());
    EXPECT_TRUE(rows.rows().empty());
}

TEST_F(TagImportCommandsTest, TrackFilesSealedPlainOrDamaged) {
    TagManager source;
    source.setData({tag("Corner", 5, 1)}, {});
    // This file comes from the store's own export, so the import is tested against what the
    // program really writes. The others are put together by hand.
    source.exportTags(QUrl::fromLocalFile(dir.filePath("sealed.zentu-track")), std::nullopt);
    const QByteArray plain = TagExportData{{}, {tag("Corner", 5, 1)}, {}}.encode(
        JsonDateForm::secondsSinceReferenceDate, JsonLayout::compact);
    // Flips bits in the third byte from the end. The length and the beginning stay right, so the
    // file still looks like a sealed one and the damage has to be found while it is opened.
    QByteArray damaged = ZentuCrypto::seal(plain);
    damaged[damaged.size() - 3] = char(damaged[damaged.size() - 3] ^ 0x55);
    const struct {
        const char* name;
        QString path;
        bool imports;
    } cases[] = {
        {"sealed", dir.filePath("sealed.zentu-track"), true},
        {"plain JSON", writeFile("plain.zentu-track", plain), true},
        {"damaged sealed content", writeFile("damaged.zentu-track", damaged), false},
        {"missing", dir.filePath("missing.zentu-track"), false},
        {"a folder", dir.path(), false},
    };
    for (const auto& c : cases) {
        // New dialogs for each case make the request and alert counts start at zero; the commands
        // have to be rebuilt to use them.
        dialogs = std::make_shared<FakeInterchangeDialogs>();
        makeCommands();
        int completions = 0;
        imports->importTrackFile(c.path, [&] { ++completions; });
        // A readable file must lead to the alignment dialog and an unreadable one to an alert, so
        // the wait is for one or the other.
        waitForAnswer(c.imports ? 1 : 0, c.imports ? 0 : 1);
        if (c.imports) {
            dialogs->answerAnchor(ImportAnchor::keepOriginal());
        } else {
            EXPECT_EQ(dialogs->alerts.front().message, QStringLiteral("Couldn’t Import Track Tags"))
                << c.name;
            EXPECT_EQ(dialogs->alerts.front().text, TagImportCommands::unreadableFileText()) << c.name;
        }
        // Both ways out call the completion exactly once.
        EXPECT_EQ(completions, 1) << c.name;
    }
    // The store is not emptied between the cases, and both good files describe the same moment, so
    // the check is on the titles and not on a count.
    ASSERT_FALSE(store->tags().empty());
    for (const VideoTag& imported : store->tags()) {
        EXPECT_EQ(imported.title, QStringLiteral("Corner"));
    }
}

TEST_F(TagImportCommandsTest, AnUnreadableTagListNamesTheFile) {
    int completions = 0;
    imports->importTagDataFile(writeFile("match.csv", "not, a, list"), [&] { ++completions; });
    waitForAnswer(0, 1);
    EXPECT_EQ(dialogs->alerts.front().message, QStringLiteral("Couldn’t Import Tags"));
    // The message has the file's name without its folder, and promises that nothing was changed,
    // which the last line of the test holds it to.
    EXPECT_EQ(
        dialogs->alerts.front().text,
        QStringLiteral(
            "“match.csv” is unreadable or doesn’t contain tag data Zentu can read. Nothing was changed."));
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(store->tags().empty());
}

// A list of more tags than a project keeps, or one that would take the project past that, is refused
// before the alignment dialog by every route, in the one message that names the limit, and nothing
// changes; a list that brings the project to the limit goes on.
TEST_F(TagImportCommandsTest, ImportsUpToTheTagLimitAndRefusesPastItNamingIt) {
    // Ties the wording to the number. The cases below compare with tooManyTagsText() itself, so
    // they alone would not notice a message that lacks the limit.
    ASSERT_TRUE(TagImportCommands::tooManyTagsText().contains(QStringLiteral("at most 1,000,000 tags")));
    // Writes rows of zero length at 0, 1, 2 ms and so on. The longest row, "Shot,1000000,0" with
    // its line break, takes 15 bytes, so 16 a row plus room for the header avoids growing the
    // buffer over a million steps.
    const auto vendorList = [&](const char* name, qsizetype rows) {
        QByteArray bytes = "Name,Position,Duration\n";
        bytes.reserve(rows * 16 + 32);
        for (qsizetype i = 0; i < rows; ++i) {
            bytes += "Shot,";
            bytes += QByteArray::number(i);
            bytes += ",0\n";
        }
        return writeFile(name, bytes);
    };
    const qsizetype limit = TagExportData::kMaxTags;
    // One tag more fits the most a project keeps; 500 more take it past.
    std::vector<VideoTag> nearlyFull(size_t(limit) - 1, tag("Pass", 1, 1));
    // The vector was filled with copies of one tag, so each gets an id of its own, and the open
    // video, to stand for a real project's tags.
    for (size_t i = 0; i < nearlyFull.size(); ++i) {
        nearlyFull[i].id = QUuid::createUuid();
        nearlyFull[i].videoURL = *currentVideo;
    }
    std::vector<VideoTag> many;
    for (int i = 0; i < 500; ++i) {
        many.push_back(tag("Shot", i, 1));
    }
    const QString atTheLimit = vendorList("limit.csv", limit);
    const QString oneOver = vendorList("over.csv", limit + 1);
    const QString oneTag =
        writeFile("one.csv", CSVExporter::generateCSV({tag("Goal", 4, 1)}, std::nullopt).toUtf8());
    const QString manyTags = writeFile("many.csv", CSVExporter::generateCSV(many, std::nullopt).toUtf8());
    const QString manyTrack =
        writeFile("many.zentu-track", ZentuCrypto::seal(TagExportData{{}, many, {}}.encode(
                                          JsonDateForm::secondsSinceReferenceDate, JsonLayout::compact)));
    // Each case names its route by a function that takes the completion, so lists and track files
    // run through the same checks. The refused cases differ in reason: the list alone is too long,
    // or it is too long together with what the project holds.
    const struct {
        const char* name;
        bool nearlyFullProject;
        std::function<void(std::function<void()>)> import;
        bool refused;
    } cases[] = {
        {"a list at the limit", false, [&](auto done) { imports->importTagDataFile(atTheLimit, done); },
         false},
        {"a list one row over it", false, [&](auto done) { imports->importTagDataFile(oneOver, done); },
         true},
        {"a list that brings the project to it", true,
         [&](auto done) { imports->importTagDataFile(oneTag, done); }, false},
        {"a list past it by addition", true, [&](auto done) { imports->importTagDataFile(manyTags, done); },
         true},
        {"a track file past it by addition", true,
         [&](auto done) { imports->importTrackFile(manyTrack, done); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t held = c.nearlyFullProject ? nearlyFull.size() : 0;
        // Refilling the store with nearly a million tags is slow, so it is done just when the size
        // is wrong. That works because no case here is meant to change the store: the refused ones
        // stop, and the others are cancelled.
        if (store->tags().size() != held) {
            store->setTags(c.nearlyFullProject ? nearlyFull : std::vector<VideoTag>());
        }
        dialogs = std::make_shared<FakeInterchangeDialogs>();
        makeCommands();
        int completions = 0;
        c.import([&] { ++completions; });
        // The long limit is for reading a list of a million rows; the default of 10 s is meant for
        // small files.
        waitForAnswer(c.refused ? 0 : 1, c.refused ? 1 : 0, 120000);
        if (!c.refused) {
            EXPECT_TRUE(dialogs->alerts.empty());
            // Getting as far as this dialog proves that the list was accepted. An empty answer
            // cancels, so the project keeps its size for the next case.
            dialogs->answerAnchor(std::nullopt);
        } else {
            EXPECT_TRUE(dialogs->anchorRequests.empty());
            ASSERT_EQ(dialogs->alerts.size(), 1u);
            EXPECT_EQ(dialogs->alerts.front().message, QStringLiteral("Couldn’t Import Tags"));
            EXPECT_EQ(dialogs->alerts.front().text, TagImportCommands::tooManyTagsText());
        }
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(store->tags().size(), held);
        EXPECT_TRUE(rows.rows().empty());
        // Neither the refusal nor the cancelled import may leave an undo step that would do
        // nothing when used.
        EXPECT_FALSE(undo->canUndo());
        EXPECT_EQ(timelineRefreshes, 0);
    }
}

// An import that comes, with the project's own tags, to kBackgroundTags or more is worked out on the
// worker queue under a progress sheet while the window goes on: Cancel leaves the project as it was,
// and a tag the project gained meanwhile is taken into account as if it had been there before.
TEST_F(TagImportCommandsTest, ALargeImportIsAddedInTheBackgroundUnderAProgressSheetWithCancel) {
    // The category is in the project beforehand because the tag added by hand in the last case
    // needs its id.
    const TagCategory shot{QUuid::createUuid(), QStringLiteral("Shot"), {1, 0, 0, 1}, true};
    // Exactly the threshold, with an empty project, so this also checks that the bound itself
    // counts as large. The sheet title below shows it as 20,000.
    const int listed = int(TagImportCommands::kBackgroundTags);
    QByteArray bytes = "Name,Position,Duration\n";
    for (int i = 0; i < listed; ++i) {
        bytes += "Shot," + QByteArray::number(i * 1000) + ",500\n";
    }
    const QString path = writeFile("large.csv", bytes);
    enum class Meanwhile { nothing, cancel, aTagOfTheListAdded };
    const struct {
        const char* name;
        Meanwhile meanwhile;
        size_t imported;
        QString told;
    } cases[] = {
        {"left to finish", Meanwhile::nothing, size_t(listed), {}},
        {"cancelled", Meanwhile::cancel, 0, {}},
        {"a tag of the list added meanwhile", Meanwhile::aTagOfTheListAdded, size_t(listed) - 1,
         QStringLiteral("1 tag was left out: the project already holds it.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new undo manager for each case, given to store and rows alike, so that the undo name
        // and the undo step checked at the end belong to this case.
        undo = std::make_shared<Platform::UndoManager>();
        store->undoManagerProvider = undo;
        rows.undoManager = undo;
        store->setData({}, {shot});
        rows.replaceAll({});
        dialogs = std::make_shared<FakeInterchangeDialogs>();
        makeCommands();
        int completions = 0;
        imports->importTagDataFile(path, [&] { ++completions; });
        waitForAnswer(1, 0, 30000);
        dialogs->answerAnchor(ImportAnchor::keepOriginal());
        // The second sheet must be there as soon as the answer returns, with the first one closed,
        // so that the user is not left without a sign of progress between the two.
        ASSERT_EQ(dialogs->progressSheets.size(), 2u);
        EXPECT_EQ(dialogs->progressSheets[0]->title, QStringLiteral("Reading “large.csv”…"));
        EXPECT_TRUE(dialogs->progressSheets[0]->closed);
        EXPECT_EQ(dialogs->progressSheets[1]->title, QStringLiteral("Adding 20,000 tags…"));
        // The event loop has not run since the answer, so a result from the background cannot have
        // arrived. Tags in the store at this point would mean the work was done on the window's
        // thread.
        EXPECT_EQ(completions, 0);
        EXPECT_TRUE(store->tags().empty()) << "the tags are worked out in the background";
        size_t held = 0;
        if (c.meanwhile == Meanwhile::cancel) {
            dialogs->cancelProgress();
        } else if (c.meanwhile == Meanwhile::aTagOfTheListAdded) {
            // The same as the list's row at 5000 ms with length 500: same title, start, length and
            // video. The import must notice it although it arrived after the work began, so 19,999
            // of the 20,000 tags are added and one is reported as already held.
            ASSERT_TRUE(store->addTag(Platform::MediaTime::fromSeconds(5), shot.id, QStringLiteral("Shot"),
                                      QStringLiteral("Button: Shot"), *currentVideo,
                                      Platform::MediaTime::fromSeconds(0.5)));
            held = 1;
        }
        ASSERT_TRUE(TestSupport::waitUntil([&] { return completions == 1; }, 30000));
        EXPECT_TRUE(dialogs->progressSheets[1]->closed);
        // Each sheet moves forward only; the reading's goes on through the check that follows it
        // instead of standing full while the check runs.
        const std::vector<double>& reading = dialogs->progressSheets[0]->fractions;
        EXPECT_TRUE(std::is_sorted(reading.begin(), reading.end()));
        // The reading job gives its first 0.6 to the parsing and the rest to the steps after it.
        // Two reports on each side show movement in both parts, not a single jump.
        EXPECT_GE(std::count_if(reading.begin(), reading.end(), [](double f) { return f < 0.6; }), 2);
        EXPECT_GE(std::count_if(reading.begin(), reading.end(), [](double f) { return f >= 0.6; }), 2);
        // After Cancel the adding sheet may have closed before its first report, so its progress
        // is checked in the other cases alone.
        if (c.meanwhile != Meanwhile::cancel) {
            const std::vector<double>& adding = dialogs->progressSheets[1]->fractions;
            EXPECT_FALSE(adding.empty());
            EXPECT_TRUE(std::is_sorted(adding.begin(), adding.end()));
        }
        EXPECT_EQ(store->tags().size(), held + c.imported);
        QStringList told;
        for (const auto& alert : dialogs->alerts) {
            told << alert.text;
        }
        EXPECT_EQ(told.join(u' '), c.told);
        EXPECT_EQ(rowNames(rows), c.imported ? QStringList({"Shot"}) : QStringList());
        QCoreApplication::processEvents(); // closes the undo group of the import
        if (c.imported) {
            // The undo name has the plain number, "Import 20000 Tags", without the grouping that
            // the sheet's title uses.
            EXPECT_EQ(undo->undoActionName(), QStringLiteral("Import %1 Tags").arg(c.imported));
            // Takes back the import alone. The tag added by hand meanwhile is a step of its own
            // and has to stay, hence the comparison with held.
            undo->undo();
        }
        EXPECT_EQ(store->tags().size(), held);
    }
}

TEST_F(TagImportCommandsTest, CancellingOrClosingTheWindowImportsNothingAndFinishes) {
    const QString path =
        writeFile("list.xml", XMLExporter::generateXML({tag("Goal", 1, 1)}, {}, std::nullopt).toUtf8());
    int completions = 0;
    // Two imports of the same file run at once, so there are two open dialogs, one to cancel and
    // one to outlive the window.
    imports->importTagDataFile(path, [&] { ++completions; });
    imports->importTagDataFile(path, [&] { ++completions; });
    waitForAnswer(2, 0);
    dialogs->answerAnchor(std::nullopt);
    imports.reset(); // the window goes while the second dialog is open
    // The commands are gone when this answer arrives. It must not reach into them or import
    // anything, yet the completion still has to run, which makes the count 2.
    dialogs->answerAnchor(ImportAnchor::keepOriginal());
    EXPECT_EQ(completions, 2);
    EXPECT_TRUE(store->tags().empty());
    EXPECT_TRUE(rows.rows().empty());
}

TEST_F(TagImportCommandsTest, TagsFittedIntoTheTimelineAreCounted) {
    document.sourceGroup.append(currentVideo->toString(QUrl::FullyEncoded), 100);
    // On a timeline of 100 s, A and B start past the end, and C runs from 99.5 to 101.5 s. D fits
    // as it is, so three tags are adjusted and D is not counted.
    const QString path =
        writeFile("late.xml", XMLExporter::generateXML({tag("A", 150, 1), tag("B", 160, std::nullopt),
                                                        tag("C", 99.5, 2), tag("D", 10, 1)},
                                                       {}, std::nullopt)
                                  .toUtf8());
    imports->importTagDataFile(path);
    waitForAnswer(1, 0);
    dialogs->answerAnchor(ImportAnchor::keepOriginal());
    ASSERT_EQ(dialogs->alerts.size(), 1u);
    EXPECT_EQ(dialogs->alerts[0].message, QStringLiteral("Tags Imported"));
    EXPECT_EQ(dialogs->alerts[0].text, QStringLiteral("3 tags were adjusted to fit the video timeline."));
    for (const VideoTag& tag : store->tags()) {
        EXPECT_EQ(tag.videoURL, *currentVideo);
    }
}

TEST_F(TagImportCommandsTest, RowsComeFromTheFileThenFromEveryTagsTitle) {
    const TagCategory red{QUuid::createUuid(), QStringLiteral("Kept"), {1, 0, 0, 1}, true};
    // Orphan is in the project before the import and belongs to no known category. It has no row
    // either, so the import has to make one for it, though the tag is not part of the file.
    store->setData({tag("Orphan", 1, 1)}, {red});
    rows.ensureRow(QStringLiteral("Defined"), {0, 0, 1, 1}, {1, 1, 1, 1}, 4);
    // The file brings a row whose name the project already has, with another colour and order, and
    // a row that is new. Its two tags share a title that has no row in the file.
    TagExportData data{{red},
                       {tag("Kept", 5, 1), tag("Kept", 9, 1)},
                       std::vector<TrackRow>{row("Defined", {0, 1, 0, 1}, 7), row("New", {0, 1, 0, 1}, 2)}};
    data.tags[0].categoryId = red.id;
    data.tags[1].categoryId = red.id;
    // Called directly with the parsed data, past the file and the dialog, so the result can be
    // checked without waiting.
    imports->performTrackImport(data, ImportAnchor::keepOriginal(), *currentVideo);
    EXPECT_EQ(rowNames(rows), QStringList({"Defined", "New", "Orphan", "Kept"}));
    EXPECT_EQ(rows.rows()[0].color, (CodableColor{0, 0, 1, 1})); // an existing row keeps its colours
    // The existing row keeps 4. Three rows are added after it, New, Orphan and Kept, so the last
    // has 4 + 3 = 7, as checked below; the 2 that the file gives for New does not decide its
    // place.
    EXPECT_EQ(rows.rows()[0].order, 4);
    EXPECT_EQ(rows.rows()[3].color, red.color);
    EXPECT_EQ(rows.rows()[3].order, 7); // each new row below the rows there were
    EXPECT_EQ(rows.rows()[2].color, CodableColor::fromColor(QColor(10, 132, 255))); // no category: blue
}

TEST_F(TagImportCommandsTest, OffersTheListBesideTheVideoOnce) {
    writeFile("game.mp4", "not really a movie");
    QByteArray events;
    for (int i = 0; i < 12; ++i) {
        // Times in this format count 10,000,000 to the second, so the events start at 1, 2 and so
        // on up to 12 s, and each is one second long.
        events += "<LIBRARY_ITEM ItemType=\"Marker\" IN=\"" + QByteArray::number((i + 1) * 10000000) +
                  "\" OUT=\"" + QByteArray::number((i + 2) * 10000000) +
                  "\"><Property Name=\"Title\">Shot</Property></LIBRARY_ITEM>";
    }
    writeFile("game.mp4.duvovuve", events);
    imports->offerSiblingTagListIfPresent();
    waitForAnswer(0, 1);
    // The second call, after the offer is on screen, must do nothing. The events are processed so
    // that a second alert would have had the chance to appear before the count.
    imports->offerSiblingTagListIfPresent();
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs->alerts.size(), 1u);
    const auto& offer = dialogs->alerts.front();
    EXPECT_EQ(offer.message, QStringLiteral("Tags Found for This Video"));
    EXPECT_EQ(offer.text,
              QStringLiteral("“game.mp4.duvovuve” sits next to this video and carries 12 tagged events. "
                             "Import them onto the timeline?"));
    EXPECT_EQ(offer.buttons, QStringList({"Import", "Not Now"}));
    playhead = 500; // ignored: the events keep their own times
    dialogs->answerAlert(0);
    // No wait is needed: the events were parsed to give the number in the offer, and the import
    // uses them without asking about alignment.
    ASSERT_EQ(store->tags().size(), 12u);
    EXPECT_DOUBLE_EQ(store->tags().front().timestamp, 1);
}

TEST_F(TagImportCommandsTest, NoOfferForAProjectWithTagsOrAFifoBesideTheVideo) {
    store->setData({tag("Existing", 1, 1)}, {});
    writeFile("game.mp4.duvovuve", "<LIBRARY_ITEM ItemType=\"Marker\" IN=\"1\" OUT=\"2\"></LIBRARY_ITEM>");
    imports->offerSiblingTagListIfPresent();
    // With tags in the project the call returns without using up the one offer of this window, so
    // the same commands can still look beside the next video below.
    EXPECT_FALSE(imports->didOfferSiblingTagList());

    currentVideo = QUrl::fromLocalFile(dir.filePath("live.mp4"));
    store->setData({}, {});
    // Opening a FIFO for reading blocks until something opens it for writing, which nothing does
    // here. The import has to look at the kind of file before opening it, or the test would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("live.mp4.duvovuve")).constData(), 0600), 0);
    imports->offerSiblingTagListIfPresent(); // must not wait on the FIFO
    EXPECT_TRUE(imports->didOfferSiblingTagList());
    // Gives background work time to bring up an alert, since the absence of one cannot be waited
    // for.
    QTest::qWait(200);
    EXPECT_TRUE(dialogs->alerts.empty());
}

TEST_F(TagImportCommandsTest, ExportsWriteTheListsOrSayWhyNot) {
    exports->exportToXML();
    exports->exportToCSV();
    EXPECT_EQ(dialogs->alertMessages(), QStringList({"No Tags to Export", "No Tags to Export"}));
    EXPECT_EQ(dialogs->alerts[0].text,
              QStringLiteral("Tag some moments first — the XML carries the project’s tags."));
    EXPECT_EQ(dialogs->alerts[1].text,
              QStringLiteral("Tag some moments first — the CSV carries the project’s tags."));
    // Without tags the user is told so before being asked for a file name.
    EXPECT_TRUE(dialogs->savePanels.empty());

    store->setData({tag("Goal", 3, 1, {"=cmd"})}, {});
    exports->exportToXML();
    exports->exportToCSV();
    // Both panels are open together and are answered in the order they were opened, so the XML
    // path comes first.
    ASSERT_EQ(dialogs->savePanels.size(), 2u);
    EXPECT_TRUE(dialogs->savePanels[0].proposedName.endsWith(QStringLiteral("_tags.xml")));
    EXPECT_EQ(dialogs->savePanels[1].fileType, QStringLiteral("csv"));
    dialogs->answerFile(dir.filePath("out.xml"));
    dialogs->answerFile(dir.filePath("out.csv"));
    QFile xml(dir.filePath("out.xml"));
    QFile csv(dir.filePath("out.csv"));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly) && csv.open(QIODevice::ReadOnly));
    EXPECT_TRUE(xml.readAll().startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<file>"));
    // The CSV starts with a UTF-8 byte-order mark, by which spreadsheet programs recognise the
    // encoding.
    EXPECT_TRUE(csv.readAll().startsWith("\xef\xbb\xbfSource File,Row,"));

    exports->exportToCSV();
    // The folder does not exist, so writing fails after the panel was answered. That failure has
    // to reach the user and not end silently.
    dialogs->answerFile(dir.filePath("no such folder/out.csv"));
    EXPECT_EQ(dialogs->alerts.back().message, QStringLiteral("Export Failed"));

    exports->exportTrack();
    EXPECT_TRUE(dialogs->savePanels.back().proposedName.endsWith(QStringLiteral("_track.zentu-track")));
    dialogs->answerFile(dir.filePath("no such folder/out.zentu-track"));
    EXPECT_EQ(dialogs->alerts.back().message, QStringLiteral("Export Failed"));
    // Two alerts for the empty project and two for the failed writes: the two exports that
    // succeeded said nothing.
    EXPECT_EQ(dialogs->alerts.size(), 4u);
}

TEST_F(TagImportCommandsTest, ATrackExportReadsBackWithItsRows) {
    store->setData({tag("Goal", 3, 1), tag("Pass", 8, std::nullopt)}, {});
    // Goal has a row of its own and Pass has none, so the target shows both a row read from the
    // file and one made for a tag's title.
    rows.ensureRow(QStringLiteral("Goal"), {1, 0, 0, 1}, {1, 1, 1, 1}, 2);
    exports->exportTrack();
    dialogs->answerFile(dir.filePath("round.zentu-track"));
    EXPECT_TRUE(dialogs->alerts.empty());

    // A second project with its own store, rows and dialogs, so that what arrives can come from
    // the file alone. The playhead and refresh callbacks are left empty, and the import has to
    // manage without them.
    const auto target = std::make_shared<TagManager>();
    TrackRowStore otherRows;
    auto otherDialogs = std::make_shared<FakeInterchangeDialogs>();
    TagImportCommands into({target,
                            &otherRows,
                            [this] { return &document; },
                            [this] { return currentVideo; },
                            {},
                            {},
                            otherDialogs});
    into.importTrackFile(dir.filePath("round.zentu-track"));
    // waitForAnswer watches the fixture's dialogs, so the wait on the other window's dialogs is
    // written out here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !otherDialogs->anchorRequests.empty(); }, 10000));
    otherDialogs->answerAnchor(ImportAnchor::keepOriginal());
    EXPECT_EQ(storeTitles(*target), QStringList({"Goal", "Pass"}));
    EXPECT_FALSE(target->tags()[1].duration.has_value());
    EXPECT_EQ(rowNames(otherRows), QStringList({"Goal", "Pass"}));
    EXPECT_EQ(otherRows.rows()[0].color, (CodableColor{1, 0, 0, 1}));
}

// A project of two videos exports its tags as a CSV list on one timeline, and a project of the same
// two videos takes them back from it exactly: each tag on its own video, at its own start, with its
// length, labels and notes. A probed video is rarely a whole number of seconds long, and its end
// rarely lies on the 1/600 s grid of tag times: the first video's lengths here are one on that grid,
// one of 18,018 frames at 29.97 fps and one to the microsecond. Imported into the project that wrote
// it, the list adds nothing: the project already holds every tag.
TEST_F(TagImportCommandsTest, ATwoVideoProjectsCSVListComesBackExactly) {
    const QUrl first = QUrl::fromLocalFile(dir.filePath(QStringLiteral("first.mp4")));
    const QUrl second = QUrl::fromLocalFile(dir.filePath(QStringLiteral("second.mp4")));
    const double secondLength = 300.5;
    // Turns a list into sorted lines, so that the order of the tags does not matter. Seventeen
    // significant digits tell any two doubles apart, so equal text means exactly equal times. Ids
    // are left out, as they are not part of what the test compares.
    const auto described = [](const std::vector<VideoTag>& list) {
        QStringList lines;
        for (const VideoTag& tag : list) {
            lines << QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6")
                         .arg(tag.title, tag.videoURL.fileName())
                         .arg(tag.timestamp, 0, 'g', 17)
                         .arg(tag.duration ? QString::number(*tag.duration, 'g', 17)
                                           : QStringLiteral("moment"))
                         .arg(labelsOf(tag).join(u'+'), tag.userNotes());
        }
        lines.sort();
        return lines.join(u'\n').toStdString();
    };
    // In steps of 1/600 s, 600.04 s is exactly 360,024. The second length is 601.2006 s or
    // 360,720.36 steps, and the third about 360,074.07, so with those two the second video starts
    // between two steps of the timeline.
    for (const double firstLength : {600.04, 18018 * 1001 / 30000.0, 600.123457}) {
        SCOPED_TRACE(firstLength);
        document.sourceGroup = {};
        document.sourceGroup.append(SourceGroup::keyOf(first), firstLength);
        document.sourceGroup.append(SourceGroup::keyOf(second), secondLength);
        currentVideo = first;
        // The first two differ in their video while title, start and length agree, so they must
        // not be taken for repeats. Across the join runs to 605 s, past the first video's end, and
        // has to keep its 10 s. The next one starts at 0 of the second video and must not slip to
        // the end of the first. To the end stops exactly at 300.5 s.
        std::vector<VideoTag> tags = {
            tag("Shot", 10, 2, {"Left"}, QStringLiteral("low"), first),
            tag("Shot", 10, 2, {}, {}, second),
            tag("Across the join", 595, 10, {}, {}, first),
            tag("At the second's start", 0, std::nullopt, {}, {}, second),
            tag("Grid", 7407.0 / 600, 1.0 / 600, {"A", "B"}, {}, second),
            tag("To the end", 299, 1.5, {}, {}, second),
            tag("Early", 1.0 / 600, std::nullopt, {}, {}, first),
        };
        // Many more, at times spread over both videos.
        for (int k = 1; k <= 200; ++k) {
            const bool onFirst = k % 2 == 0;
            // A whole number of steps, kept below 599 or 299 s by the remainder. For k = 1 that is
            // 7919 steps, 13.198 s into the second video, with a length of 1 s and 2 steps.
            const double ticks = std::fmod(k * 7919.0, (onFirst ? 599 : 299) * 600.0);
            tags.push_back(tag(QStringLiteral("Spread"), ticks / 600, (k % 7 + 1) / 600.0 + k % 3, {}, {},
                               onFirst ? first : second));
        }
        std::vector<TagCategory> categories; // one per title, as tag mode makes them
        for (VideoTag& each : tags) {
            const auto named =
                std::find_if(categories.begin(), categories.end(),
                             [&](const TagCategory& category) { return category.name == each.title; });
            // The first tag of a title makes the category and later ones take over its id. Both
            // are needed for the import back into the same project to recognise its own tags.
            each.categoryId = named != categories.end() ? named->id : QUuid::createUuid();
            if (named == categories.end()) {
                categories.push_back({each.categoryId, each.title, {0, 0, 1, 1}, true});
            }
        }
        store->setData(tags, categories);
        dialogs = std::make_shared<FakeInterchangeDialogs>();
        makeCommands();
        exports->exportToCSV();
        const QString path = dir.filePath(QStringLiteral("two videos.csv"));
        dialogs->answerFile(path);
        ASSERT_TRUE(dialogs->alerts.empty());

        const auto target = std::make_shared<TagManager>();
        auto otherDialogs = std::make_shared<FakeInterchangeDialogs>();
        // The second project has no row store at all, and the import has to work without one. It
        // shares the document, so both sides use the same video lengths.
        TagImportCommands into({target,
                                nullptr,
                                [this] { return &document; },
                                [this] { return currentVideo; },
                                {},
                                {},
                                otherDialogs});
        into.importTagDataFile(path);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !otherDialogs->anchorRequests.empty(); }, 10000));
        otherDialogs->answerAnchor(ImportAnchor::keepOriginal());
        // The exact comparison is the point of the test: being off by one step, or landing on the
        // neighbouring video, would show in a line.
        EXPECT_EQ(described(target->tags()), described(tags));
        EXPECT_TRUE(otherDialogs->alerts.empty());

        // Back into the project that wrote the list. The seven tags written out above and the 200
        // spread ones make the 207 that must be recognised as already there.
        imports->importTagDataFile(path);
        waitForAnswer(1, 0);
        dialogs->answerAnchor(ImportAnchor::keepOriginal());
        EXPECT_EQ(store->tags().size(), tags.size());
        ASSERT_EQ(dialogs->alerts.size(), 1u);
        EXPECT_EQ(dialogs->alerts[0].text.toStdString(),
                  "207 tags were left out: the project already holds them.");
    }
}

TEST_F(TagImportCommandsTest, ASiblingTooLargeOrNotOfItsKindIsOfferedUnreadAndReadAsItsKindOnly) {
    const QByteArray event = "<LIBRARY_ITEM ItemType=\"Marker\" IN=\"10000000\" OUT=\"20000000\">"
                             "<Property Name=\"Title\">Shot</Property></LIBRARY_ITEM>";
    // In the first case the spaces after the event push the file past the bound by the event's own
    // length. In the second the file is a valid list of another kind under this name. Neither may
    // be counted in advance, so the offer comes without a number.
    const struct {
        const char* name;
        QByteArray bytes;
        QString afterImport; // the alert after "Import", or empty when the tags came in
    } cases[] = {
        {"larger than the bound", event + QByteArray(TagImportCommands::kSiblingReadBytes, ' '), {}},
        {"an instance XML list", "<file><instance><start>1</start><code>X</code></instance></file>",
         QStringLiteral("Couldn’t Import Tags")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store->setData({}, {});
        dialogs->alerts.clear();
        makeCommands(); // a new window: the offer is made once per window
        writeFile("game.mp4.duvovuve", c.bytes);
        imports->offerSiblingTagListIfPresent();
        waitForAnswer(0, 1);
        ASSERT_EQ(dialogs->alerts.size(), 1u);
        EXPECT_EQ(dialogs->alerts.front().text,
                  QStringLiteral("“game.mp4.duvovuve” sits next to this video. Import its tagged events onto "
                                 "the timeline?"));
        dialogs->answerAlert(0);
        if (c.afterImport.isEmpty()) {
            // Unlike an offer that gives the number of events, this one has not read the file yet,
            // so the tags arrive some time after the answer.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !store->tags().empty(); }, 5000));
            EXPECT_DOUBLE_EQ(store->tags().front().timestamp, 1);
        } else {
            // The offer's own alert is still in the list, so the failure is the second one. The
            // list must be refused although an XML import would know its layout, because the name
            // promises another kind.
            waitForAnswer(0, 2);
            ASSERT_EQ(dialogs->alerts.size(), 2u);
            EXPECT_EQ(dialogs->alerts[1].message, c.afterImport);
            EXPECT_TRUE(store->tags().empty());
        }
    }
}

TEST_F(TagImportCommandsTest, TellsWhenRowsCouldNotBeReadAsText) {
    // The first name is valid UTF-8 for Café, while the byte 0xff cannot occur in UTF-8. The bad
    // row costs just itself; the row before it must still come in.
    writeFile("list.csv", "Name,Position,Duration\nCaf\xc3\xa9,1000,1000\nBad\xff,2000,1000\n");
    imports->importTagDataFile(dir.filePath("list.csv"));
    waitForAnswer(1, 0);
    dialogs->answerAnchor(ImportAnchor::keepOriginal());
    ASSERT_EQ(store->tags().size(), 1u);
    EXPECT_EQ(store->tags().front().title, QStringLiteral("Café"));
    ASSERT_EQ(dialogs->alerts.size(), 1u);
    EXPECT_EQ(dialogs->alerts.front().text,
              QStringLiteral("1 row of “list.csv” could not be read as text and was left out."));
}

// Tags past the end of a one-video project's video are fitted into it by one rule, whatever the
// list's format, and the user is told how many were moved or shortened. The video's length is known
// once it has loaded, before the project has a source group of its own (or while its group still
// lacks the length).
TEST_F(TagImportCommandsTest, TagsPastTheVideosEndFitByOneRuleForEveryFormat) {
    // With a video of 120 s, Late lies wholly past the end, Over starts inside and would run to
    // 124 s, and In fits.
    const std::vector<VideoTag> listed = {tag("Late", 130, 2), tag("Over", 119, 5), tag("In", 10, 1)};
    // The same three tags by hand, at 10,000,000 units to the second: 1300000000 is 130 s and
    // 1320000000 is 132 s.
    const QByteArray duvovuve = "<?xml version=\"1.0\"?>\n<LIBRARY>\n"
                                "<LIBRARY_ITEM ItemType=\"MarkerItem\" IN=\"1300000000\" OUT=\"1320000000\">"
                                "<Property Name=\"Title\">Late</Property></LIBRARY_ITEM>\n"
                                "<LIBRARY_ITEM ItemType=\"MarkerItem\" IN=\"1190000000\" OUT=\"1240000000\">"
                                "<Property Name=\"Title\">Over</Property></LIBRARY_ITEM>\n"
                                "<LIBRARY_ITEM ItemType=\"MarkerItem\" IN=\"100000000\" OUT=\"110000000\">"
                                "<Property Name=\"Title\">In</Property></LIBRARY_ITEM>\n</LIBRARY>\n";
    const struct {
        const char* file;
        QByteArray bytes;
    } formats[] = {
        {"list.csv", CSVExporter::generateCSV(listed, std::nullopt).toUtf8()},
        {"list.xml", XMLExporter::generateXML(listed, {}, std::nullopt).toUtf8()},
        {"list.duvovuve", duvovuve},
        {"other.csv", "Name,Position,Duration\nLate,130000,2000\nOver,119000,5000\nIn,10000,1000\n"},
    };
    document.videoURL = currentVideo;
    // The length is put on the document and not in the source group, so the fitting has to find it
    // here when the group has none to give.
    document.videoDurationSeconds = 120;
    for (const bool seededWithoutLength : {false, true}) {
        document.sourceGroup = {};
        if (seededWithoutLength) {
            // A length of 0 means not yet known. Taken at its word, it would push the tags to the
            // start of the video.
            document.sourceGroup.append(SourceGroup::keyOf(*currentVideo), 0);
        }
        for (const auto& format : formats) {
            SCOPED_TRACE(std::string(format.file) + (seededWithoutLength ? ", group without length" : ""));
            store->setData({}, {});
            dialogs->alerts.clear();
            imports->importTagDataFile(writeFile(format.file, format.bytes));
            waitForAnswer(1, 0);
            dialogs->answerAnchor(ImportAnchor::keepOriginal());
            ASSERT_EQ(store->tags().size(), 3u);
            QMap<QString, std::pair<double, double>> spans;
            for (const VideoTag& t : store->tags()) {
                // The -1 stands for a tag without a length, which could not match the spans
                // expected below.
                spans.insert(t.title, {t.timestamp, t.duration.value_or(-1)});
            }
            EXPECT_EQ(spans.value("Late"), std::pair(118.0, 2.0)); // moved to end at the video's end
            EXPECT_EQ(spans.value("Over"), std::pair(119.0, 1.0)); // shortened to end there
            EXPECT_EQ(spans.value("In"), std::pair(10.0, 1.0));
            ASSERT_EQ(dialogs->alerts.size(), 1u);
            EXPECT_EQ(dialogs->alerts[0].text,
                      QStringLiteral("2 tags were adjusted to fit the video timeline."));
        }
    }
}

// Tags left out are told by why: a tag the project held before, a tag the list gives twice (rows
// 1 ms apart land on one 1/600 s step), and two tags that fitting to the timeline moves onto one spot.
// A list that repeats its tags into an empty project never says the project held them.
TEST_F(TagImportCommandsTest, TagsLeftOutAreToldByWhy) {
    document.videoURL = currentVideo;
    document.videoDurationSeconds = 120;
    const TagCategory shot{QUuid::createUuid(), QStringLiteral("Shot"), {1, 0, 0, 1}, true};
    const TagCategory pass{QUuid::createUuid(), QStringLiteral("Pass"), {0, 1, 0, 1}, true};
    // A tag counts as already held when it agrees with a row of the list, so this one gets the
    // project's category and the open video, as an imported tag would.
    const auto held = [&](const TagCategory& category, double start) {
        VideoTag made = tag(category.name, start, std::nullopt, {}, {}, *currentVideo);
        made.categoryId = category.id;
        return made;
    };
    // In steps of 1/600 s, 10001 and 10002 ms are 6000.6 and 6001.2, both nearest to step 6001;
    // 1001 and 1002 ms meet at step 601 in the same way. When a held tag is also given twice, both
    // rows count as held, so no row is counted under two reasons. In the last case the one tag
    // that stays is counted as adjusted and the one that falls on it as left out.
    const struct {
        const char* name;
        std::vector<VideoTag> held;
        QByteArray list; // the other vendor's layout: name, start and length in milliseconds
        size_t added;
        QString told;
    } cases[] = {
        {"rows 1 ms apart into an empty project",
         {},
         "Shot,10001,0\nShot,10002,0\nShot,10002,0\n",
         1,
         "2 tags were left out: the list repeats them."},
        {"one repeat",
         {},
         "Shot,10000,500\nShot,10000,500\nPass,1000,0\n",
         2,
         "1 tag was left out: the list repeats it."},
        {"tags the project holds",
         {held(shot, 10), held(pass, 1)},
         "Shot,10000,0\nPass,1000,0\n",
         0,
         "2 tags were left out: the project already holds them."},
        {"held, and given twice",
         {held(shot, 10)},
         "Shot,10000,0\nShot,10000,0\nPass,1000,0\n",
         1,
         "2 tags were left out: the project already holds them."},
        {"held, and a repeat of a new one",
         {held(shot, 10)},
         "Shot,10000,0\nPass,1001,0\nPass,1002,0\n",
         1,
         "1 tag was left out: the project already holds it. 1 tag was left out: the list repeats it."},
        {"two moments past the end both fitted to it",
         {},
         "Late,130000,0\nLate,140000,0\n",
         1,
         "1 tags were adjusted to fit the video timeline. 1 tag was left out: fitted to the video timeline, "
         "it lands on another tag of the list."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store->setData(c.held, {shot, pass});
        dialogs = std::make_shared<FakeInterchangeDialogs>();
        makeCommands();
        // The table has just the rows; the header added here makes the importer take the file for
        // the other vendor's layout.
        imports->importTagDataFile(writeFile("list.csv", "Name,Position,Duration\n" + c.list));
        waitForAnswer(1, 0);
        dialogs->answerAnchor(ImportAnchor::keepOriginal());
        EXPECT_EQ(store->tags().size(), c.held.size() + c.added);
        ASSERT_EQ(dialogs->alerts.size(), 1u);
        EXPECT_EQ(dialogs->alerts[0].text, c.told);
    }
}

// A hand-written list in the other vendor's layout: the dialog says which columns were read and in
// which unit, and rows it could not read are counted. Its times are plain milliseconds; a counter in
// parentheses joins a name's row, a plain number in the name does not.
TEST_F(TagImportCommandsTest, AHandWrittenListSaysHowItWasReadAndCountsRowsLeftOut) {
    // Two of the five rows cannot be used: the first gives its time as 1:05, and the last has no
    // name. The second row writes the same moment the accepted way, 65000 ms.
    imports->importTagDataFile(writeFile("hand.csv", "Name,Position,Duration,Side\n"
                                                     "Shot,1:05,4,Left\n"
                                                     "Shot,65000,4000,Left\n"
                                                     "Pass (2),2000,1000,\n"
                                                     "Shot 2,3000,500,\n"
                                                     ",4000,500,\n"));
    waitForAnswer(1, 0);
    EXPECT_EQ(dialogs->anchorRequests.front().howRead,
              QStringLiteral("Read the columns Name, Position and Duration as name, start and length; times "
                             "in milliseconds (1:05 is written 65000). The column Side gives labels."));
    dialogs->answerAnchor(ImportAnchor::keepOriginal());
    // The counter in "Pass (2)" is dropped while "Shot 2" stays a name of its own. The titles
    // stand in the order of the file's rows, although the Shot at 65 s is the latest of the three.
    EXPECT_EQ(storeTitles(*store), QStringList({"Shot", "Pass", "Shot 2"}));
    ASSERT_EQ(dialogs->alerts.size(), 1u);
    EXPECT_EQ(dialogs->alerts[0].text,
              QStringLiteral("2 rows of “hand.csv” have no name or a time that is not a "
                             "plain number, and were left out."));

    // Our own layout names its unit in its header; the dialog still says what was read.
    imports->importTagDataFile(
        writeFile("own.csv", CSVExporter::generateCSV({tag("Goal", 2.5, 3)}, std::nullopt).toUtf8()));
    // The alert about the two rows of the first import is still in the list, so the count asked
    // for here is 1 and not 0.
    waitForAnswer(1, 1);
    EXPECT_EQ(dialogs->anchorRequests.back().howRead,
              QStringLiteral(
                  "Read the columns Row, Start (s), End (s), Labels and Notes; times in seconds from the "
                  "start of the project's timeline."));
    dialogs->answerAnchor(std::nullopt);
    // An XML list leaves nothing to guess.
    imports->importTagDataFile(
        writeFile("list.xml", XMLExporter::generateXML({tag("Goal", 2.5, 3)}, {}, std::nullopt).toUtf8()));
    waitForAnswer(1, 1);
    EXPECT_TRUE(dialogs->anchorRequests.back().howRead.isEmpty());
    dialogs->answerAnchor(std::nullopt);
}

// Every count of the import's message is grouped in threes: tags fitted to the video, tags left out,
// rows that could not be read as text or as a tag.
TEST_F(TagImportCommandsTest, TheImportsCountsAreGroupedInThrees) {
    document.videoURL = currentVideo;
    document.videoDurationSeconds = 100;
    QByteArray bytes = "Name,Position,Duration\nCaf\xc3\xa9,1000,1000\n";
    // The starts are 50 ms apart, from 0 to 49.95 s, and each row asks for 200 s. Shortened to the
    // end at 100 s, they still differ in their starts, so all 1000 stay.
    for (int i = 0; i < 1000; ++i) {
        bytes += "Long," + QByteArray::number(i * 50) + ",200000\n"; // shortened to end at 100 s
    }
    // Moved to end at 100 s, these 1200 tags fall on one spot. One stays and 1,199 are left out,
    // which brings the adjusted tags to 1000 + 1 = 1,001.
    for (int i = 0; i < 1200; ++i) {
        bytes += "Late," + QByteArray::number(200000 + i * 1000) + ",1000\n"; // all moved to 99 s
    }
    for (int i = 0; i < 1001; ++i) {
        bytes += "Bad,1:05,1000\n";
    }
    for (int i = 0; i < 1002; ++i) {
        bytes += "Bad\xff,1000,1000\n";
    }
    imports->importTagDataFile(writeFile("counts.csv", bytes));
    waitForAnswer(1, 0);
    dialogs->answerAnchor(ImportAnchor::keepOriginal());
    ASSERT_EQ(dialogs->alerts.size(), 1u);
    EXPECT_EQ(
        dialogs->alerts[0].text,
        QStringLiteral("1,001 tags were adjusted to fit the video timeline. 1,199 tags were left out: fitted "
                       "to the video timeline, they land on other tags of the list. 1,002 rows of "
                       "“counts.csv” could not be read as text "
                       "and were left out. 1,001 rows of “counts.csv” have no name or a time that is not "
                       "a plain number, and were left out."));
    // The Café row, the 1000 shortened tags and the one Late tag that stayed.
    EXPECT_EQ(store->tags().size(), 1u + 1000u + 1u);
}

// Cancel on the progress sheet while the list is read, while the project is checked with it, or
// while its moments are listed for the alignment sheet ends the import there: no alignment sheet,
// nothing told, the project's tags, rows and undo steps as they were, and the completion once.
TEST_F(TagImportCommandsTest, CancelWhileTheListIsReadOrWorkedOutLeavesTheProjectAsItWas) {
    QByteArray bytes = "Name,Position,Duration\n";
    // The rows are there to make the job long enough to be interrupted in each of its parts.
    // Starts 10 ms apart are 6 steps of 1/600 s, so no two rows fall together.
    for (int i = 0; i < 200'000; ++i) {
        bytes += "Drill " + QByteArray::number(i % 8) + ',' + QByteArray::number(i * 10) + ",400\n";
    }
    const QString path = writeFile("drills.csv", bytes);
    const TagCategory drill{QUuid::createUuid(), QStringLiteral("Drill 0"), {0, 0, 1, 1}, true};
    // The project holds a tag, a category and a row of its own, one of the list's titles, so a
    // cancelled import that had already merged something would show.
    VideoTag held = tag("Drill 0", 3, 1);
    held.categoryId = drill.id;
    held.videoURL = *currentVideo;
    store->setData({held}, {drill});
    rows.ensureRow(QStringLiteral("Drill 0"), drill.color, drill.color, 1);
    // Copies, not references, so that a change to the store or the rows cannot alter what it is
    // compared with.
    const std::vector<VideoTag> tagsBefore = store->tags();
    const QStringList rowsBefore = rowNames(rows);
    const QString undoBefore = undo->undoActionName();
    const struct {
        const char* part;
        double from; // the share of the job that starts the part
    } cases[] = {{"reading", 0.0}, {"checking", 0.6}, {"listing the moments", 0.95}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        dialogs = std::make_shared<FakeInterchangeDialogs>();
        makeCommands();
        int completions = 0;
        imports->importTagDataFile(path, [&] { ++completions; });
        // Waits until the reported progress enters the part to be cancelled, or until the
        // alignment request shows that the job has already ended. Without the second condition a
        // job that finished early would be waited on for the full 60 s.
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] {
                const auto& sheets = dialogs->progressSheets;
                return !dialogs->anchorRequests.empty() ||
                       (!sheets.empty() && !sheets[0]->fractions.empty() &&
                        sheets[0]->fractions.back() >= c.from);
            },
            60000));
        ASSERT_TRUE(dialogs->anchorRequests.empty()) << "the job ended before Cancel could be pressed in it";
        dialogs->cancelProgress();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return completions == 1; }, 60000));
        EXPECT_TRUE(dialogs->progressSheets[0]->closed);
        EXPECT_TRUE(dialogs->anchorRequests.empty());
        EXPECT_TRUE(dialogs->alerts.empty());
        // Compares the whole tags and not just their number, so a changed field in the project's
        // own tag would be noticed as well.
        EXPECT_EQ(store->tags(), tagsBefore);
        EXPECT_EQ(rowNames(rows), rowsBefore);
        EXPECT_EQ(undo->undoActionName(), undoBefore);
        EXPECT_EQ(timelineRefreshes, 0);
    }
}
