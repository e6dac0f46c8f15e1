// The project's named stacks.
#include "ProjectTestSupport.h"

#include "support/TempDir.h"

#include "Platform/Log.h"
#include "Shared/StableTextHash.h"

#include <gtest/gtest.h>

using namespace ProjectTests;

namespace {

// Serves as a reference only; no test here writes a file at this path.
const QUrl kVideo = QUrl::fromLocalFile("/videos/game.mov");

// Fills the map directly instead of going through createStack, so tests can store undecodable
// bytes, and the stacks do not count as created by the user.
std::unique_ptr<ProjectDocument> withStacks(std::initializer_list<std::pair<QString, QByteArray>> stacks) {
    auto document = std::make_unique<ProjectDocument>();
    for (const auto& [name, data] : stacks) {
        document->stacksData[name] = data;
    }
    return document;
}

} // namespace

TEST(ProjectStacksTest, CreateTrimsAndRefusesDuplicatesAndUnstorableNames) {
    ProjectDocument document;
    // Surrounding spaces and the line break are trimmed before the name is checked and stored.
    EXPECT_TRUE(document.createStack("  Second half\n", std::nullopt));
    ASSERT_EQ(document.stacksData.count("Second half"), 1u);
    // With neither a video passed in nor one in the document, the stack gets the file URL of "/"
    // as its video.
    EXPECT_EQ(Stack::decode(document.stacksData["Second half"]).videoURL, QUrl::fromLocalFile("/"));
    EXPECT_TRUE(document.isDocumentEdited());
    // Creating a stack does not switch to it; the current name changes separately.
    EXPECT_EQ(document.currentStackName, "Default");
    EXPECT_FALSE(document.createStack("Second half", kVideo));
    // Trimming leaves an empty name, which is refused. The slash below is refused because it would
    // split a file name into folders.
    EXPECT_FALSE(document.createStack(" \t", kVideo));
    EXPECT_FALSE(document.createStack("a/b", kVideo));
    EXPECT_TRUE(document.createStack("Corners", kVideo));
    EXPECT_EQ(Stack::decode(document.stacksData["Corners"]).videoURL, kVideo);
}

TEST(ProjectStacksTest, RenameRules) {
    ProjectDocument document;
    EXPECT_FALSE(document.renameCurrentStack("Game")) << "the current stack was never stored";
    document.stacksData["Default"] = emptyStack();
    document.stacksData["Other"] = emptyStack();
    document.previousStackName = "Default";
    // Three refusals: the name it already has, a name taken by another stack, and one that is
    // empty after trimming.
    for (const QString& refused : {QString("Default"), QString("Other"), QString("   ")}) {
        EXPECT_FALSE(document.renameCurrentStack(refused)) << refused.toStdString();
    }
    EXPECT_TRUE(document.renameCurrentStack(" Game "));
    EXPECT_EQ(document.currentStackName, "Game");
    EXPECT_EQ(document.stacksData.count("Default"), 0u);
    // Renaming moves the data and the current name but leaves previousStackName alone, so that
    // name may refer to a stack that is no longer stored. Readers must allow for this.
    EXPECT_EQ(document.previousStackName, "Default");
}

TEST(ProjectStacksTest, DeleteChoosesTheFirstRemainingNameForTheCurrentStack) {
    struct Case {
        QString current;
        QString deleted;
        std::optional<QString> result;
    };
    // The result is the name to show next. Deleting current B leaves A and C and gives A; deleting
    // C while B is current keeps B; an unknown name gives nothing.
    const Case cases[] = {
        {"B", "B", QString("A")},
        {"A", "A", QString("B")},
        {"B", "C", QString("B")},
        {"B", "missing", std::nullopt},
    };
    for (const Case& c : cases) {
        // Built anew for each case, since a deletion would otherwise carry over into the next one.
        auto document = withStacks({{"A", emptyStack()}, {"B", emptyStack()}, {"C", emptyStack()}});
        document->currentStackName = c.current;
        EXPECT_EQ(document->deleteStack(c.deleted), c.result) << c.deleted.toStdString();
    }
    auto single = withStacks({{"A", emptyStack()}});
    // The last stack cannot be deleted, so a project with stacks never ends up with none this way.
    EXPECT_FALSE(single->deleteStack("A"));
    EXPECT_EQ(single->stacksData.size(), 1u);
}

TEST(ProjectStacksTest, ActiveNamePrefersStacksWithClips) {
    const QByteArray clips = stackWith({clipItem(kVideo)});
    auto document = withStacks({{"Default", emptyStack()}, {"b", clips}, {"a", clips}});
    // "Default" has no clips and there is no usable previous name, so the first name in sorted
    // order with clips wins: "a", although "b" was listed earlier.
    EXPECT_EQ(document->resolvedActiveName("Default", document->stacksData), "a");
    document->previousStackName = "b";
    EXPECT_EQ(document->resolvedActiveName("Default", document->stacksData), "b");
    // A requested stack that has clips is taken at once, ahead of the previous name "b".
    EXPECT_EQ(document->resolvedActiveName("a", document->stacksData), "a");
    auto allEmpty = withStacks({{"x", emptyStack()}});
    // When no stack has clips, the requested name comes back unchanged, even though it is not
    // stored here.
    EXPECT_EQ(allEmpty->resolvedActiveName("Default", allEmpty->stacksData), "Default");
}

TEST(ProjectStacksTest, PersistedStacksDropEmptyOnesUnlessAllAreEmpty) {
    auto document = withStacks({{"Default", emptyStack()}, {"Game", stackWith({clipItem(kVideo)})}});
    // The current stack is "Default", which is dropped as empty, so the active name has to move to
    // one that is kept.
    auto [stacks, active] = document->persistedStacks();
    EXPECT_EQ(stacks.size(), 1u);
    EXPECT_EQ(stacks.count("Game"), 1u);
    EXPECT_EQ(active, "Game");

    auto empty = withStacks({{"Default", emptyStack()}, {"Other", emptyStack()}});
    empty->currentStackName = "Other";
    // Dropping every empty stack would leave nothing to save, so here all are kept along with the
    // current name.
    auto [all, current] = empty->persistedStacks();
    EXPECT_EQ(all.size(), 2u);
    EXPECT_EQ(current, "Other");
}

TEST(ProjectStacksTest, UndecodableStacksAreKeptAsTheyAre) {
    auto document = withStacks({{"Broken", QByteArray("not a stack")}, {"Game", emptyStack()}});
    // Unreadable is not the same as empty. If it were, saving would drop the stack and lose its
    // bytes for good.
    EXPECT_FALSE(ProjectDocument::isEmptyStackData("not a stack"));
    auto [stacks, active] = document->persistedStacks();
    EXPECT_EQ(stacks.at("Broken"), "not a stack");
    EXPECT_EQ(ProjectDocument::repairedStackData("not a stack", "Broken"), "not a stack");
    // Well-formed JSON that is not a stack also passes through byte for byte.
    EXPECT_EQ(ProjectDocument::repairedStackData(R"({"a":1})", "x"), R"({"a":1})");
}

TEST(ProjectStacksTest, RepairCollapsesRowsThatShareAnId) {
    Stack stack = Stack::make(kVideo);
    StackRow row = StackRow::make("Pass");
    row.items = {clipItem(kVideo)};
    // Copying the row copies its id, which creates the clash; the line after gives the twin a clip
    // of its own.
    StackRow twin = row;
    twin.items = {clipItem(kVideo)};
    stack.rows = {row, twin};
    const QByteArray onDisk = stack.encode();

    QStringList lines;
    // The sink holds a reference to lines, so it must be reset before lines goes out of scope, and
    // so that later tests do not log into it.
    Platform::Log::setSink([&lines](Platform::Log::Level, const QString& line) { lines << line; });
    const QByteArray repaired = ProjectDocument::repairedStackData(onDisk, "Game");
    Platform::Log::setSink(nullptr);
    EXPECT_NE(repaired, onDisk);
    EXPECT_EQ(Stack::decode(repaired).rows.size(), 1u);
    EXPECT_TRUE(lines.join("\n").contains("repaired stack #" + stableTextHashText("Game") +
                                          " on open: 2 rows on disk, 1 after collapsing shared ids"));
    EXPECT_FALSE(lines.join("\n").contains("Game")) << "no stack names in diagnostics";
    const QByteArray clean = stackWith({clipItem(kVideo)});
    // A stack without shared ids is returned as the same bytes and not re-encoded.
    EXPECT_EQ(ProjectDocument::repairedStackData(clean, "Clean"), clean);
}

TEST(ProjectStacksTest, ReferencedFramesComeFromStopFramesOnly) {
    StackItem first = stopFrameItem(kVideo, "one.png");
    SerializableAnnotation image;
    image.kind = SerializableAnnotation::Kind::image;
    image.imageFilename = "pasted.png";
    first.annotations = {image};
    StackItem blank = stopFrameItem(kVideo, "");
    SerializableAnnotation emptyName = image;
    emptyName.imageFilename = "";
    blank.annotations = {emptyName};
    StackItem second = stopFrameItem(QUrl::fromLocalFile("/videos/other.mov"), "two.png");
    StackItem clip = clipItem(kVideo);
    clip.annotations = {image};
    // In order, first gives one.png and pasted.png, blank gives nothing because both its names are
    // empty, clip is skipped despite its pasted image, and second gives two.png. "Broken" adds
    // nothing and does not stop the walk.
    auto document =
        withStacks({{"Game", stackWith({first, blank, clip, second})}, {"Broken", QByteArray("x")}});
    const auto frames = document->referencedFrames();
    ASSERT_EQ(frames.size(), 3u);
    // Each name is paired with its item's video, because the frames folder depends on that video.
    EXPECT_EQ(frames[0], (ProjectDocument::FrameReference{"one.png", kVideo}));
    EXPECT_EQ(frames[1].filename, "pasted.png");
    EXPECT_EQ(frames[2],
              (ProjectDocument::FrameReference{"two.png", QUrl::fromLocalFile("/videos/other.mov")}));
}

TEST(ProjectStacksTest, AStackTheUserCreatedSurvivesSaveAndReopenWhileEmpty) {
    TestSupport::TempDir dir;
    ProjectDocument document;
    document.stacksData["Default"] = stackWith({clipItem(kVideo)});
    ASSERT_TRUE(document.createStack("Set pieces", kVideo));
    // Being current, the empty stack must keep its place on reopening and not give way to
    // "Default", which has clips.
    document.currentStackName = "Set pieces";
    // An empty result means that the save succeeded.
    ASSERT_FALSE(saveAndWait(document, dir.filePath("Game.zentu")));

    const auto reopened = openPackage(dir.filePath("Game.zentu"));
    EXPECT_EQ(reopened->stacksData.count("Set pieces"), 1u);
    EXPECT_EQ(reopened->currentStackName, "Set pieces");
    EXPECT_EQ(reopened->stacksData.count("Default"), 1u);

    // The automatic empty stack still goes, as before.
    ProjectDocument automatic;
    // Stored without createStack, so nothing marks this empty stack as the user's and saving drops
    // it.
    automatic.stacksData["Default"] = emptyStack();
    automatic.stacksData["Game"] = stackWith({clipItem(kVideo)});
    ASSERT_FALSE(saveAndWait(automatic, dir.filePath("Auto.zentu")));
    EXPECT_EQ(openPackage(dir.filePath("Auto.zentu"))->stacksData.count("Default"), 0u);
}

TEST(ProjectStacksTest, NamesThatWouldMergeOnReopeningAreRefused) {
    TestSupport::TempDir dir;
    ProjectDocument document;
    ASSERT_TRUE(document.createStack("Plays", std::nullopt));
    // The suffix is removed from names on reopening, so this one would come back as "Plays" and
    // collide with the existing stack.
    EXPECT_FALSE(document.createStack("Plays.zentu-stack", std::nullopt));
    // Removal is not limited to the end: "Pl" + "ays" would again make "Plays".
    EXPECT_FALSE(document.createStack("Pl.zentu-stackays", std::nullopt));
    ASSERT_TRUE(document.createStack("Drills", std::nullopt));
    document.currentStackName = "Drills";
    EXPECT_FALSE(document.renameCurrentStack("Plays.zentu-stack"));
    EXPECT_TRUE(document.renameCurrentStack("Drills 2"));
    ASSERT_FALSE(saveAndWait(document, dir.filePath("S.zentu")));
    const auto reopened = openPackage(dir.filePath("S.zentu"));
    // Both stacks are empty yet must come back as two; a smaller count would mean that names had
    // merged.
    EXPECT_EQ(reopened->stacksData.size(), document.stacksData.size());
}
