/*
 * Asks the window to find the files of missing sources, with scripted file panels in place of a
 * user, and checks what is re-keyed. The document and the window each hold tags and a stack, so a
 * located source has to be renamed in both copies. Panels open in the order of the keys passed in,
 * and each takes the next entry of modalAnswers. A cancelled panel leaves its source alone and the
 * next one is still asked about.
 */
#include "App/Footage/ProjectFootageCommands.h"
#include "App/Footage/VideoLoading.h"
#include "ProjectWindowTestSupport.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace ProjectWindowTests;

namespace {

// A project of two sources that are gone, with a tag and a stack clip on each, in the document and
// in the window.
struct MissingSources : ProjectWindow {
    MissingSources() {
        // Neither file is ever written to the temporary folder, so both paths lead nowhere.
        document->videoURL = first;
        document->sourceGroup.append(key(first), 5);
        document->sourceGroup.append(key(second), 6);
        const TagCategory pass = category("Pass");
        const std::vector<VideoTag> tags{tag(first, 1, "Pass", pass.id), tag(second, 2, "Pass", pass.id)};
        document->tagsData = {{pass}, tags, std::nullopt};
        // The window's tag manager gets the very same tags as the document, so both sides can be
        // compared with one expected list.
        window.tagManager->setData(tags, {pass});
        document->stacksData["Default"] = stackWithClips(first, "Pass", tags);
        window.installActiveStackManager(*document);
    }
    TestSupport::TempDir dir; // made before the paths inside it
    QUrl first = QUrl::fromLocalFile(dir.filePath("card/first.mov"));
    QUrl second = QUrl::fromLocalFile(dir.filePath("card/match.mov"));
};

// Keeps the order of the tags, so a result tells which tag moved and not just that one did.
std::vector<QUrl> tagVideos(const std::vector<VideoTag>& tags) {
    std::vector<QUrl> videos;
    for (const VideoTag& made : tags)
        videos.push_back(made.videoURL);
    return videos;
}

// The first panel is cancelled and the second source located: only the second moves, in the
// document's tags, stacks and sources and in the window's own tags and stack.
TEST(RelocateSources, ReKeysTagsAndStacksOfTheSourcesLocated) {
    MissingSources project;
    const QUrl found = QUrl::fromLocalFile(project.dir.write("found/match.mov", "video"));
    // nullopt cancels the first panel and the path answers the second, which shows that a cancel
    // does not end the run.
    project.dialogs->modalAnswers = {std::nullopt, found.toLocalFile()};
    project.window.projectFootage().relocateMissingSources({key(project.first), key(project.second)},
                                                           *project.document);

    ASSERT_EQ(project.dialogs->openPanels.size(), 2u);
    EXPECT_EQ(project.dialogs->openPanels[1].title, "Locate “match.mov”");
    EXPECT_EQ(project.dialogs->openPanels[1].message, "Choose the file for the missing source “match.mov”.");

    // The second place changes from card/match.mov to found/match.mov while the first stays, so
    // each list must keep its order as well as swap the URL.
    const std::vector<QUrl> expected{project.first, found};
    EXPECT_EQ(project.document->sourceGroup.orderedKeys(), (QStringList{key(project.first), key(found)}));
    EXPECT_EQ(tagVideos(project.document->tagsData.tags), expected);
    EXPECT_EQ(clipVideos(project.document->stacksData.at("Default")), expected);
    EXPECT_EQ(tagVideos(project.window.tagManager->tags()), expected);
    EXPECT_EQ(clipVideos(project.window.stackManager->stack().encode()), expected);
    EXPECT_EQ(project.timeline->sourceGroup, project.document->sourceGroup);
    // The bookmark must be filed under the new key, with none left under the old one.
    EXPECT_EQ(project.document->videoBookmarks.count(key(found)), 1u);
    EXPECT_EQ(project.document->videoBookmarks.count(key(project.second)), 0u);
    EXPECT_FALSE(project.undo().canUndo()) << "relocating is not undoable";
}

TEST(RelocateSources, CancellingEveryPanelChangesNothing) {
    MissingSources project;
    const SourceGroup before = project.document->sourceGroup;
    // No modalAnswers are set here, and the fake dialogs treat a panel without an answer as
    // cancelled.
    project.window.projectFootage().relocateMissingSources({key(project.first), key(project.second)},
                                                           *project.document);
    EXPECT_EQ(project.dialogs->openPanels.size(), 2u);
    EXPECT_EQ(project.document->sourceGroup, before);
    EXPECT_FALSE(project.document->isDocumentEdited());
    // The timeline was never handed a source group, so this also shows that no refresh was sent
    // when nothing moved.
    EXPECT_FALSE(project.timeline->sourceGroup);
}

TEST(RelocateSources, AKeyThatIsNoURLIsAskedForAsVideo) {
    ProjectWindow project;
    // This key yields no file name for the panel to show, so the title falls back to the word
    // “video” and the user is still asked.
    project.window.projectFootage().relocateMissingSources({QStringLiteral("::not a url::")},
                                                           *project.document);
    ASSERT_EQ(project.dialogs->openPanels.size(), 1u);
    EXPECT_EQ(project.dialogs->openPanels[0].title, "Locate “video”");
}

// With the window's video gone, the first source is loaded once it has been found.
TEST(RelocateSources, LoadsTheFirstSourceWhenTheShownVideoIsGone) {
    MissingSources project;
    // A real movie is needed because the file found is also loaded, whereas the first test gets by
    // with a file holding just the text "video".
    TestSupport::MovieRecipe recipe;
    recipe.withAudio = false;
    const QUrl found = QUrl::fromLocalFile(TestSupport::MediaFixtures::movie(recipe));
    project.window.footage().setCurrentVideoURL(
        QUrl::fromLocalFile(project.dir.filePath("card/elsewhere.mov")));
    project.dialogs->modalAnswers = {found.toLocalFile()};
    project.window.projectFootage().relocateMissingSources({key(project.first)}, *project.document);
    EXPECT_EQ(project.window.footage().currentVideoURL(), found);
}

} // namespace
