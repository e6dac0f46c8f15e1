/*
 * Checks how another project is folded into the one in the window: its sources go behind the
 * existing ones, categories are matched by name, and tags, rows and stacks come along as one undo
 * step. Several tests pass a document built in memory straight to appendForeignProject(). The last
 * two start at appendProjectToCurrentProject(), which takes a package from a scripted open panel
 * and reads it in the background, so they wait for its effect. Snapshots from
 * captureProjectState(), taken before and after, serve as the yardstick for undo, redo and
 * repeated appends.
 */
#include "App/Footage/ProjectFootageCommands.h"
#include "App/Footage/ProjectStateUndo.h"
#include "ProjectWindowTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace ProjectWindowTests;

namespace {

// Reduces rows to their labels, so order and names can be compared without the rows' other fields.
QStringList labels(const std::vector<TrackRow>& rows) {
    QStringList result;
    for (const TrackRow& made : rows)
        result << made.label;
    return result;
}

// The window's project: one plain video with a tag, a row and a stack of one clip.
struct BaseProject : ProjectWindow {
    // The order matters: the stack is built from the tag manager's tags, so these are set first,
    // and the stack manager is installed last, when the document already holds the stack. The
    // source group stays empty, as the project has a single plain video.
    BaseProject() {
        document->videoURL = video("base.mov");
        document->videoDurationSeconds = 60;
        window.tagManager->setData({tag(video("base.mov"), 10, "Pass", pass.id)}, {pass});
        rows.replaceAll({row("Pass")});
        document->stacksData["Default"] =
            stackWithClips(video("base.mov"), "Pass", window.tagManager->tags());
        window.installActiveStackManager(*document);
    }
    // Kept as a member so tests can compare ids with it. It is initialised before the constructor
    // body runs, which uses it for both the tag and the category list.
    TagCategory pass = category("Pass");
};

// Another project: one video with two tags (one in a category named like the base's), two rows and
// a stack of its own.
std::unique_ptr<ProjectDocument> otherProject() {
    auto other = std::make_unique<ProjectDocument>();
    const TagCategory pass = category("Pass");
    const TagCategory shot = category("Shot");
    // Only the plain video and its length are set, with no source group, so an append has to
    // derive the source entry from these two values.
    other->videoURL = video("other.mov");
    other->videoDurationSeconds = 30;
    other->tagsData.categories = {pass, shot};
    other->tagsData.tags = {tag(video("other.mov"), 5, "Pass", pass.id),
                            tag(video("other.mov"), 9, "Shot", shot.id)};
    other->trackRowStore.replaceAll({row("Pass"), row("Shot")});
    other->stacksData["Highlights"] = stackWithClips(video("other.mov"), "Shot", other->tagsData.tags);
    other->videoBookmarks[key(video("other.mov"))] = "bookmark";
    // Its key is a web address and not a file, so that the append has a bookmark to leave out.
    other->videoBookmarks["http://example.com/clip.mov"] = "elsewhere";
    return other;
}

TEST(AppendProject, BringsTagsRowsAndStacksWithUndoAndRedo) {
    BaseProject base;
    const auto other = otherProject();
    const ProjectStateSnapshot before = base.window.projectState().captureProjectState(*base.document);

    base.userStep([&] {
        base.window.projectFootage().appendForeignProject(*other, *base.document, "Append Project",
                                                          std::nullopt);
    });
    ProjectStateSnapshot after = base.window.projectState().captureProjectState(*base.document);
    EXPECT_EQ(after.sourceGroup.orderedKeys(),
              (QStringList{key(video("base.mov")), key(video("other.mov"))}));
    // The 30 seconds come from the other document's videoDurationSeconds.
    EXPECT_EQ(after.sourceGroup.entries[1].duration, 30);
    EXPECT_EQ(labels(after.trackRows), (QStringList{"Pass", "Shot"}));
    ASSERT_EQ(after.categories.size(), 2u) << "no second category named Pass";
    ASSERT_EQ(after.tags.size(), 3u);
    // Tags keep the order base first, then incoming, so index 1 is the other project's Pass tag.
    // Its category id has been replaced by that of the base's category with the same name.
    EXPECT_EQ(after.tags[1].categoryId, base.pass.id) << "an incoming Pass tag joins the project's Pass";
    EXPECT_EQ(after.stacks.count("Highlights"), 1u);
    EXPECT_EQ(clipVideos(after.stacks.at("Highlights")),
              (std::vector<QUrl>{video("other.mov"), video("other.mov")}));
    // No stack name was passed, so the stack shown before stays the current one.
    EXPECT_EQ(after.currentStackName, "Default");
    EXPECT_EQ(base.undo().undoActionName(), "Append Project");
    EXPECT_EQ(base.document->videoBookmarks.count(key(video("other.mov"))), 1u);
    EXPECT_EQ(base.document->videoBookmarks.count("http://example.com/clip.mov"), 0u)
        << "a bookmark under a key that is not a file is not taken";

    // Undo, redo, undo, redo: the states must be before, after, before, after. The second round
    // shows that restoring a state does not damage the one kept for the opposite direction.
    for (int step = 0; step < 4; ++step) {
        const bool undoing = step % 2 == 0;
        undoing ? base.window.keyTargets().globalUndo() : base.window.keyTargets().globalRedo();
        const ProjectStateSnapshot now = base.window.projectState().captureProjectState(*base.document);
        const ProjectStateSnapshot& expected = undoing ? before : after;
        EXPECT_EQ(now.sourceGroup, expected.sourceGroup) << "step " << step;
        EXPECT_EQ(now.trackRows, expected.trackRows) << "step " << step;
        EXPECT_EQ(now.tags, expected.tags) << "step " << step;
        EXPECT_EQ(now.categories, expected.categories) << "step " << step;
        // Stacks are compared decoded, so their content counts and not the form they are stored
        // in.
        EXPECT_EQ(decoded(now.stacks), decoded(expected.stacks)) << "step " << step;
    }
    // The loop ends on a redo, but the bookmarks are no part of the state compared in it and are
    // checked apart.
    EXPECT_EQ(base.document->videoBookmarks.count(key(video("other.mov"))), 1u) << "bookmarks stay";
}

TEST(AppendProject, TheSameProjectTwiceAddsNothingNewButAStep) {
    BaseProject base;
    const auto other = otherProject();
    base.userStep([&] {
        base.window.projectFootage().appendForeignProject(*other, *base.document, "Append Project",
                                                          std::nullopt);
    });
    // Taken between the two appends of the same document, whose tags and sources the second append
    // has to recognise as already present.
    const ProjectStateSnapshot once = base.window.projectState().captureProjectState(*base.document);
    base.userStep([&] {
        base.window.projectFootage().appendForeignProject(*other, *base.document, "Append Project",
                                                          std::nullopt);
    });
    const ProjectStateSnapshot twice = base.window.projectState().captureProjectState(*base.document);
    EXPECT_EQ(twice.sourceGroup, once.sourceGroup);
    EXPECT_EQ(twice.tags, once.tags);
    EXPECT_EQ(twice.trackRows, once.trackRows);
    EXPECT_EQ(twice.categories, once.categories);
    // The second fold stamps the stacks' dates again; their rows and clips must not change.
    const auto undated = [](std::map<QString, Stack> stacks) {
        // The map was passed by value, so clearing the dates leaves the caller's snapshot
        // untouched.
        for (auto& [name, stack] : stacks)
            stack.modifiedAt = {};
        return stacks;
    };
    EXPECT_EQ(undated(decoded(twice.stacks)), undated(decoded(once.stacks)));
    // Takes back the second append only. An undo step must still be left, although that append
    // added no source, tag, row or category.
    base.window.keyTargets().globalUndo();
    EXPECT_TRUE(base.undo().canUndo()) << "each append has its own step";
}

TEST(AppendProject, ActivatesTheNamedStackOnlyWhenItExists) {
    struct Case {
        const char* wanted;
        const char* shown;
    };
    // An existing name is activated; an unknown one is ignored and "Default" stays current.
    for (const Case& c : {Case{"Highlights", "Highlights"}, Case{"Nowhere", "Default"}}) {
        BaseProject base;
        // The other project is a temporary that is destroyed at the end of this statement, so the
        // append has to take what it needs during the call.
        base.window.projectFootage().appendForeignProject(*otherProject(), *base.document, "Send to Stack",
                                                          QString(c.wanted));
        EXPECT_EQ(base.document->currentStackName, c.shown) << c.wanted;
    }
}

// The sources after a missing one keep their place: the missing source keeps its stored length, so
// a tag on a later video stays on its footage.
TEST(AppendProject, AMissingMiddleSourceKeepsLaterTagsOnTheirFootage) {
    ProjectWindow project;
    project.document->videoURL = video("x.mov");
    project.document->videoDurationSeconds = 4;
    auto other = std::make_unique<ProjectDocument>();
    other->videoURL = video("a.mov");
    other->sourceGroup.append(key(video("a.mov")), 2);
    other->sourceGroup.append(key(video("missing.mov")), 3);
    other->sourceGroup.append(key(video("c.mov")), 2);
    // The other project lists no category with this id; the tag has to come across all the same.
    const VideoTag onC = tag(video("c.mov"), 1, "Pass", QUuid::createUuid());
    other->tagsData.tags = {onC};

    project.window.projectFootage().appendForeignProject(*other, *project.document, "Append Project",
                                                         std::nullopt);
    // Lets work queued by the append run first, so that a later change to the stored lengths would
    // be caught by the checks below.
    QCoreApplication::processEvents();
    const SourceGroup& group = project.document->sourceGroup;
    ASSERT_EQ(group.entries.size(), 4u);
    EXPECT_EQ(group.entries[2].duration, 3);
    // The sources start at x 0, a 4, missing 6 and c 9, so second 1 of c is 10 on the common
    // timeline. If the missing source counted as 0 seconds, the result would be 7.
    EXPECT_EQ(group.globalTime(key(onC.videoURL), onC.timestamp), 10.0);
    ASSERT_EQ(project.window.tagManager->tags().size(), 1u);
    // The tag's own timestamp stays relative to its video; only the lookup through the group adds
    // the 9 seconds before it.
    EXPECT_EQ(project.window.tagManager->tags()[0].timestamp, 1);
}

TEST(AppendProject, ReadsThePickedPackage) {
    TestSupport::TempDir dir;
    BaseProject base;
    auto other = otherProject();
    const QString package = dir.filePath("Other.zentu");
    // The package has to be complete on disk before the command reads it, hence the wait for the
    // save.
    ASSERT_TRUE(saveAndWait(*other, package));
    base.dialogs->filesToChoose = {{package}};
    // The package is read off the main thread: the merge is a step of a later turn of the event loop.
    base.undo().setGroupsByEvent(true);
    base.window.projectFootage().appendProjectToCurrentProject();
    ASSERT_EQ(base.dialogs->openPanels.size(), 1u);
    EXPECT_EQ(base.dialogs->openPanels[0].title, "Append Project");
    EXPECT_TRUE(base.dialogs->openPanels[0].choosesPackages);
    // One tag of the base and two incoming ones make 3, which marks the merge as done.
    ASSERT_TRUE(waitUntil([&] { return base.window.tagManager->tags().size() == 3u; }));
    EXPECT_EQ(base.undo().undoActionName(), "Append Project");
}

TEST(AppendProject, APackageThatCannotBeReadChangesNothing) {
    TestSupport::TempDir dir;
    BaseProject base;
    const ProjectStateSnapshot before = base.window.projectState().captureProjectState(*base.document);
    // Nothing was ever written at this path, so the read fails after the panel has accepted the
    // choice.
    base.dialogs->filesToChoose = {{dir.filePath("Nowhere.zentu")}};
    base.window.projectFootage().appendProjectToCurrentProject();
    ASSERT_TRUE(waitUntil([&] { return !base.dialogs->alerts.empty(); }));
    ASSERT_EQ(base.dialogs->alerts.size(), 1u);
    EXPECT_EQ(base.dialogs->alerts[0].message, "Append failed");
    EXPECT_FALSE(base.dialogs->alerts[0].informativeText.isEmpty());
    EXPECT_EQ(base.window.tagManager->tags(), before.tags);
    // Still empty: the failure came before the single video was turned into a group of sources,
    // and no undo step was left behind.
    EXPECT_TRUE(base.document->sourceGroup.isEmpty());
    EXPECT_FALSE(base.undo().canUndo());
}

} // namespace
