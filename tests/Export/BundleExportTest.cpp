// A stack exported as a project package: where its clips land in the one movie, what is rebuilt
// against that movie, the package on disk (read back as a project), and the places it may replace.
#include "Document/ProjectDocument.h"
#include "Export/BundleExportError.h"
#include "Export/ExportFailure.h"
#include "Export/ExportTestSupport.h"
#include "Export/RenderedStackBundleExporter.h"
#include "Export/StackBundleRemap.h"
#include "Platform/Media/AssetWriter.h"
#include "ProjectCommands/SendToStack.h"
#include "Shared/ProjectPackageSupport.h"
#include "Shared/ZentuCrypto.h"
#include "Stack/FrameCaptureUtility.h"
#include "Tagging/TagManager.h"
#include "support/MovieProbe.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace ExportTest;
using StackBundleRemap::Placement;

namespace {

// Rows: "Attack" (stop frame, clip 2 s, clip 3 s, stop frame), "Stills" (a stop frame only),
// "Defence" (clip 4 s).
Stack threeRows(const QString& movie) {
    Stack stack = Stack::make(QUrl::fromLocalFile(movie));
    StackRow attack = StackRow::make("Attack");
    // The padding in " sharp " is deliberate: the tag's notes are later expected to hold the
    // trimmed word.
    attack.items = {stopFrameItem(movie, 1), clipItem(movie, 10, 12, QString(" sharp ")),
                    clipItem(movie, 20, 23), stopFrameItem(movie, 1)};
    StackRow stills = StackRow::make("Stills");
    stills.items = {stopFrameItem(movie, 1)};
    StackRow defence = StackRow::make("Defence");
    defence.items = {clipItem(movie, 30, 34)};
    stack.rows = {attack, stills, defence};
    return stack;
}

// Holds whichever report arrived. Both fields start empty, so finished() turns true on success and
// on failure alike, and a test can tell the two apart.
struct ExportRun {
    std::optional<QString> completed;
    std::optional<QString> error;
    bool finished() const { return completed || error; }
};

// Runs a bundle export to `path`; waits for its report.
ExportRun runExport(RenderedStackBundleExporter& exporter, const QString& path) {
    ExportRun run;
    // Both handlers are set before exportTo, so a report made during that call is not lost. They
    // refer to the local `run`, which is why the wait comes before the return.
    exporter.onCompleted = [&](const QString& written) { run.completed = written; };
    exporter.onError = [&](std::exception_ptr error) { run.error = exportFailureMessage(error); };
    exporter.exportTo(path);
    EXPECT_TRUE(waitFor([&] { return run.finished(); }));
    return run;
}

// Uses EXPECT because a fatal ASSERT can only stand in a function returning void. A file that
// fails to open is reported with its path.
QByteArray openedMember(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return ZentuCrypto::open(file.readAll());
}

} // namespace

// Runs the remap steps in the order in which they depend on each other: the clips are collected,
// categories and tags are built from them, and the stack is rewritten with the tag ids. The
// placements are given by hand, so no movie is rendered.
TEST(StackBundleRemap, ClipsLandEndToEndAndStopFramesBesideThem) {
    const Stack stack = threeRows("/videos/game.mp4");
    const auto clips = StackBundleRemap::collectClips(stack);
    ASSERT_EQ(clips.size(), 3u);
    EXPECT_EQ(clips[1].itemIndex, 2); // stop frames count in the index
    // Each pair is a start and a length in the movie. The lengths 2, 3 and 4 s give the starts 0,
    // 2 and 2 + 3 = 5.
    const std::vector<Placement> placements{{0, 2}, {2, 3}, {5, 4}};
    const QUrl movie = QUrl::fromLocalFile("/out/Match.zentu/media/Match.mp4");

    const auto categories = StackBundleRemap::buildCategoriesAndMapping(clips, {});
    ASSERT_EQ(categories.categories.size(), 2u); // the row of stills gets none
    const auto tags =
        StackBundleRemap::buildTrackTags(clips, placements, categories.categoryIdByRowId, movie);
    ASSERT_EQ(tags.tags.size(), 3u);
    // The first clip has a note of its own, which follows the row's name after a bar; the second
    // has none, so the bar is left out too.
    EXPECT_EQ(tags.tags[0].notes, "Button: Attack | sharp");
    EXPECT_EQ(tags.tags[1].notes, "Button: Attack");
    // The expected date lies two seconds after the epoch and does not depend on when the export
    // runs.
    EXPECT_EQ(tags.tags[2].createdAt, QDateTime::fromSecsSinceEpoch(2, Qt::UTC));
    EXPECT_EQ(tags.tags[2].timestamp, 5.0);
    EXPECT_EQ(tags.tags[2].duration, 4.0);

    const Stack remapped = StackBundleRemap::remapStack(stack, clips, placements, movie, tags.tagIdByItemId);
    struct Expected {
        int row;
        int item;
        double start; // trim start of a clip, capture time of a stop frame
        double end;
    };
    // The clip cut from 20 to 23 s becomes 2 to 5 s in the movie. A stop frame before its row's
    // first clip takes that clip's start, 0, and one after the last clip takes that clip's end, 2
    // + 3 = 5. The stop frame in the row without clips is expected at 0.
    const std::vector<Expected> expected{{0, 0, 0, 0}, {0, 1, 0, 2}, {0, 2, 2, 5},
                                         {0, 3, 5, 5}, {1, 0, 0, 0}, {2, 0, 5, 9}};
    for (const Expected& e : expected) {
        const StackItem& item = remapped.rows[e.row].items[e.item];
        // Item ids must survive the remap, because tagIdByItemId is keyed by them and is looked up
        // with the remapped item's id below.
        EXPECT_EQ(item.id, stack.rows[e.row].items[e.item].id);
        EXPECT_EQ(item.content.videoURL(), movie);
        if (const StackClip* clip = item.content.asClip()) {
            EXPECT_EQ(clip->trimStart, e.start);
            EXPECT_EQ(clip->trimEnd, e.end);
            // The clip has to point at the new tag made for this movie, not at the tag it was
            // first cut from.
            EXPECT_EQ(clip->sourceTagId, tags.tagIdByItemId.at(item.id));
        } else {
            EXPECT_EQ(item.content.asStopFrame()->captureTime, e.start) << e.row << "/" << e.item;
        }
    }
    const auto rows = StackBundleRemap::buildTrackRows(stack, categories, QDateTime::currentDateTimeUtc());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].label, "Attack");
    EXPECT_EQ(rows[1].order, 2); // the row of stills counts in the order
}

// Covers the three sources of a colour in their order of preference. The two known categories have
// different colours, so a match by the wrong key would show.
TEST(StackBundleRemap, ARowsColourComesFromItsCategoryThenItsNameThenGrey) {
    TagCategory byId{QUuid::createUuid(), "Other name", CodableColor{1, 0, 0, 1}, true};
    TagCategory byName{QUuid::createUuid(), "Defence", CodableColor{0, 0, 1, 1}, true};
    Stack stack = threeRows("/videos/game.mp4");
    // The id matches although the category is called "Other name". Only the colour is taken from
    // it: the new category is still named "Attack" after the row.
    stack.rows[0].sourceCategoryId = byId.id;
    stack.rows[2].sourceCategoryId = QUuid::createUuid(); // gone: falls back to the name
    auto clips = StackBundleRemap::collectClips(stack);
    auto categories = StackBundleRemap::buildCategoriesAndMapping(clips, {byId, byName});
    EXPECT_EQ(categories.categories[0].color, byId.color);
    EXPECT_EQ(categories.categories[0].name, "Attack");
    // Index 1 is the third row, "Defence", because the row of stills in between gets no category.
    EXPECT_EQ(categories.categories[1].color, byName.color);
    // The same clips without any known categories: neither the id nor the name can match now, so
    // both rows drop to the default colour.
    categories = StackBundleRemap::buildCategoriesAndMapping(clips, {});
    EXPECT_NE(categories.categories[0].color, byId.color);
    EXPECT_EQ(categories.categories[0].color, categories.categories[1].color); // both grey
}

// A full export checked from three sides: the rendered movie, the exact folder contents, and the
// package read back as a project.
TEST(StackBundleExport, WritesAPackageThatOpensAsAProjectOnItsMovie) {
    const QString movie = source(6.0);
    TestSupport::TempDir dir;
    Stack stack = Stack::make(QUrl::fromLocalFile(movie));
    StackRow row = StackRow::make("Attack");
    // The still of the stop frame, in the video's frame store.
    QImage still(32, 24, QImage::Format_RGB32);
    still.fill(Qt::blue);
    // The store picks the file name, so the stop frame must carry the returned name. The same name
    // is expected later in the package's frames folder.
    const std::optional<QString> stillName =
        FrameCaptureUtility::saveFrameImage(still, QUuid::createUuid(), QUrl::fromLocalFile(movie));
    ASSERT_TRUE(stillName);
    // The last clip asks for 4 to 9 s of a 6 s video, so only 2 s of its 5 can be rendered.
    row.items = {clipItem(movie, 1, 3), stopFrameItem(movie, 1, *stillName), clipItem(movie, 4, 9)};
    stack.rows = {row};
    TagManager tags;
    RenderedStackBundleExporter exporter(stack, &tags, "Default");
    const QString package = dir.filePath("Match.zentu");
    const ExportRun run = runExport(exporter, package);
    ASSERT_FALSE(run.error) << run.error->toStdString();
    EXPECT_EQ(run.completed, package);

    // The clip running past its 6 s video counts as rendered: 2 s + 2 s.
    const auto probed = TestSupport::probeMovie(package + "/media/Match.mp4");
    ASSERT_TRUE(probed.video() && probed.audio());
    // The measured length may be off by a thirtieth of a second, while the length written to
    // video_duration.txt must be exactly "4.0".
    EXPECT_NEAR(probed.video()->duration, 4.0, 1.0 / 30);
    EXPECT_TRUE(probed.indexAtFront());
    EXPECT_EQ(openedMember(package + "/video_duration.txt"), "4.0");
    // The whole listing is compared, so a stray file fails the test just as a missing one does.
    EXPECT_EQ(TestSupport::folderEntries(package),
              (QStringList{"frames", "media", "stacks", "track.zentu-track", "track_rows.json",
                           "video_duration.txt"}));
    EXPECT_EQ(TestSupport::folderEntries(package + "/frames"), QStringList{*stillName});
    EXPECT_EQ(TestSupport::folderEntries(package + "/stacks"), QStringList{"Default.zentu-stack"});
    // Nothing left beside it.
    EXPECT_EQ(TestSupport::folderEntries(dir.path()), QStringList{"Match.zentu"});

    // Reads the package through the reader for other projects' bundles, so the checks below see
    // what a receiving project would get.
    const auto project = ProjectDocument::readForeignBundle(package);
    ASSERT_TRUE(project);
    EXPECT_EQ(project->tagsData.tags.size(), 2u);
    EXPECT_EQ(project->trackRowStore.rows().size(), 1u);
    ASSERT_EQ(project->stacksData.count("Default"), 1u);
    const Stack opened = Stack::decode(project->stacksData.at("Default"));
    const QUrl bundled = QUrl::fromLocalFile(QDir(package).filePath("media/Match.mp4"));
    // The first clip fills 0 to 2 s, so the second starts at 2. It ends at 4, after the 2 s really
    // rendered, and not at 2 + 5 = 7.
    EXPECT_EQ(opened.rows[0].items[2].content.asClip()->trimStart, 2.0);
    EXPECT_EQ(opened.rows[0].items[2].content.asClip()->trimEnd, 4.0);
    // The stop frame stands between the two clips, and so falls where the first ends and the
    // second begins.
    EXPECT_EQ(opened.rows[0].items[1].content.asStopFrame()->captureTime, 2.0);
    EXPECT_EQ(opened.rows[0].items[0].content.videoURL(), bundled);
    // The still is looked up by the bundled movie's address, not the source video's, so it must
    // have moved along with the package.
    EXPECT_TRUE(FrameCaptureUtility::readFrameFile(bundled, *stillName).has_value());
}

// One accepted target and four refused ones, each refused for a different reason: the package is
// open, the target is a plain file, the target is a folder that is no package, or it lies inside a
// protected folder.
TEST(StackBundleExport, ReplacesOnlyAClosedProjectPackage) {
    const QString movie = source(2.0);
    TestSupport::TempDir dir;
    Stack stack = Stack::make(QUrl::fromLocalFile(movie));
    StackRow row = StackRow::make("Attack");
    row.items = {clipItem(movie, 0, 1)};
    stack.rows = {row};
    dir.write("Old.zentu/track.zentu-track", "old");
    dir.write("Open.zentu/track.zentu-track", "open");
    dir.write("notes.zentu", "a file, not a package");
    dir.write("Folder/keep.txt", "a folder that is no package");
    // Created up front so that the parent of Inner.zentu exists; a missing folder cannot then be
    // the cause of that refusal.
    QDir().mkpath(dir.filePath("Project.zentu"));
    struct Case {
        QString target;
        bool replaced;
    };
    for (const Case& c : {Case{"Old.zentu", true}, Case{"Open.zentu", false}, Case{"notes.zentu", false},
                          Case{"Folder", false}, Case{"Project.zentu/Inner.zentu", false}}) {
        SCOPED_TRACE(c.target.toStdString());
        // A new manager and exporter for each target, so no state carries over from one case to
        // the next.
        TagManager tags;
        RenderedStackBundleExporter exporter(stack, &tags, "Default");
        exporter.openPackagePaths = {dir.filePath("Open.zentu")};
        exporter.protectedFolders = {dir.filePath("Project.zentu")};
        const ExportRun run = runExport(exporter, dir.filePath(c.target));
        EXPECT_EQ(run.completed.has_value(), c.replaced);
        if (!c.replaced) {
            EXPECT_TRUE(run.error->startsWith("Failed to write the project bundle: "));
        }
    }
    // The movie takes the package's base name: Old.zentu holds Old.mp4.
    EXPECT_TRUE(QFile::exists(dir.filePath("Old.zentu/media/Old.mp4")));
    // Existence is asked first because openedMember fails the test by itself when the file cannot
    // be opened.
    EXPECT_FALSE(QFile::exists(dir.filePath("Old.zentu/track.zentu-track")) &&
                 openedMember(dir.filePath("Old.zentu/track.zentu-track")) == "old");
    EXPECT_TRUE(QFile::exists(dir.filePath("Open.zentu/track.zentu-track")));
    EXPECT_TRUE(QFile::exists(dir.filePath("Folder/keep.txt")));
}

// Each case exports over an existing package and breaks at a different point: no clip to render, a
// source that cannot be read, and a movie that fails while it is being written.
TEST(StackBundleExport, FailuresLeaveNothingBehindAndTheOldPackageWhole) {
    const QString movie = source(2.0);
    Stack stack = Stack::make(QUrl::fromLocalFile(movie));
    StackRow row = StackRow::make("Attack");
    row.items = {clipItem(movie, 0, 1)};
    stack.rows = {row};
    // The variants are copies of the working stack with just the items changed, so the changed
    // items alone account for the failure.
    Stack onlyStills = stack;
    onlyStills.rows[0].items = {stopFrameItem(movie, 1)};
    Stack missing = stack;
    missing.rows[0].items = {clipItem("/gone/game1.mp4", 0, 1)};
    struct Case {
        const char* name;
        Stack stack;
        bool writerFails;
        QString message;
    };
    const std::vector<Case> cases{
        {"no clip", onlyStills, false, "The Stack contains no video clips to export."},
        {"a missing source", missing, false,
         "Video export failed: the video \"game1.mp4\" could not be found or read."},
        {"the movie cannot be written", stack, true,
         "Video export failed: The movie file could not be written."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir dir;
        dir.write("Match.zentu/track.zentu-track", "the older package");
        if (c.writerFails)
            Platform::Media::AssetWriter::setFaultInjector(
                [](Platform::Media::AssetWriter::FaultPoint point, std::int64_t index) {
                    // The fault waits for index 3 instead of striking at the first frame, so part
                    // of the movie has been written and there is something to clean up.
                    return point == Platform::Media::AssetWriter::FaultPoint::videoFrame && index == 3;
                });
        TagManager tags;
        RenderedStackBundleExporter exporter(c.stack, &tags, "Default");
        const ExportRun run = runExport(exporter, dir.filePath("Match.zentu"));
        // Cleared before the checks and in every case, so the fault cannot reach the next export.
        Platform::Media::AssetWriter::setFaultInjector({});
        EXPECT_EQ(run.error, c.message);
        // The first listing shows that no temporary file or folder stays beside the package; the
        // second shows that nothing was added to the old package or removed from it.
        EXPECT_EQ(TestSupport::folderEntries(dir.path()), QStringList{"Match.zentu"});
        EXPECT_EQ(TestSupport::folderEntries(dir.filePath("Match.zentu")), QStringList{"track.zentu-track"});
    }
}

// The rest of the program reaches the exporter through the factory, so this checks that the
// rendering one is registered there. The cast is needed because the factory hands out the base
// type.
TEST(StackBundleExport, TheProgramsExporterIsInstalled) {
    ASSERT_TRUE(StackBundleExporter::factory());
    TagManager tags;
    auto exporter = StackBundleExporter::factory()(Stack::make(), &tags, "Send");
    EXPECT_TRUE(dynamic_cast<RenderedStackBundleExporter*>(exporter.get()));
}

// Sends a selection through the same rendering exporter, but into another project instead of to a
// chosen path. The receiver's side is replaced by a callback that captures what arrives.
TEST(StackBundleExport, SendToStackDeliversTheRenderedClipsToTheOtherProject) {
    const QString movie = source(4.0);
    Stack selection = Stack::make(QUrl::fromLocalFile(movie));
    StackRow row = StackRow::make("Attack");
    row.items = {clipItem(movie, 0.5, 1.5), clipItem(movie, 2, 3.5)};
    selection.rows = {row};
    TagManager sendingTags;
    ProjectDocument receiver;
    QObject receivingWindow;
    SendToStackTarget target;
    target.document = &receiver;
    target.controller = &receivingWindow;
    target.stackName = "Drills";
    std::optional<Stack> delivered;
    std::vector<VideoTag> deliveredTags;
    // Stands in for the receiving window's import: it leaves the receiver unchanged and keeps
    // copies, since the foreign project is only passed by reference. `activate` is the name under
    // which the delivered stack is stored.
    target.appendForeignProject = [&](const ProjectDocument& foreign, ProjectDocument&, const QString&,
                                      const QString& activate) {
        delivered = Stack::decode(foreign.stacksData.at(activate));
        deliveredTags = foreign.tagsData.tags;
    };
    auto coordinator = std::make_shared<SendToStackCoordinator>(selection, &sendingTags);
    std::optional<SendToStackCoordinator::Result> result;
    coordinator->send(target, [&](const SendToStackCoordinator::Result& r) { result = r; });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    // The result holds either a count or an exception. The streamed text is evaluated only when
    // the assertion fails, so reading the exception here does not throw on success.
    ASSERT_TRUE(std::holds_alternative<int>(*result))
        << sendToStackErrorText(std::get<std::exception_ptr>(*result)).toStdString();
    EXPECT_EQ(std::get<int>(*result), 2);
    ASSERT_TRUE(delivered);
    ASSERT_EQ(delivered->rows.size(), 1u);
    const StackClip* second = delivered->rows[0].items[1].content.asClip();
    ASSERT_TRUE(second);
    // The first clip lasts 1.5 - 0.5 = 1 s, so the second starts at 1.0; it is 3.5 - 2 = 1.5 s
    // long and ends at 2.5.
    EXPECT_EQ(second->trimStart, 1.0);
    EXPECT_EQ(second->trimEnd, 2.5);
    EXPECT_TRUE(second->videoURL.toLocalFile().startsWith(SendToStackStaging::directory()));
    // The movie must still be in the staging folder after the send has reported success, because
    // the delivered clips refer to it there.
    EXPECT_TRUE(QFile::exists(second->videoURL.toLocalFile()));
    EXPECT_EQ(deliveredTags.size(), 2u);
}
