// The window's stack export commands: the mode dialog and its summary, the stale-link repair, the
// stills of stop frames, one export at a time, the project export's refusals and the reports.
#include "Export/ui/StackExportCommands.h"
#include "Export/ExportTestSupport.h"
#include "Platform/UserDefaults.h"
#include "Stack/FrameCaptureUtility.h"
#include "Stack/StackManager.h"
#include "Stack/StackSelectionQueries.h"
#include "Tagging/TagManager.h"
#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace ExportTest;

namespace {

// Builds the commands around plain members, so a test sets up a state by assigning stackManager,
// selection, currentVideo or presenting and then reads the outcome from dialogs, revealed and
// progress. The lambdas hold this, so a Window has to stay where it was built: one moved elsewhere
// would still reach into the old object.
struct Window {
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    // Members are initialised in the order they are declared, so dialogs has to stay above
    // commands. Both share one object, which lets a test read the very panels the commands opened.
    StackExportCommands commands{dialogs};
    std::unique_ptr<StackManager> stackManager;
    TagManager tags;
    QSet<QUuid> selection;
    std::optional<QUrl> currentVideo;
    bool presenting = false;
    QList<QUrl> revealed;
    QStringList progress;

    explicit Window(Stack stack) {
        stackManager = std::make_unique<StackManager>(std::move(stack));
        commands.stackManagerProvider = [this] { return stackManager.get(); };
        // Evaluated at each call against the live stack and selection, so changing selection
        // between two commands is enough to change what the second one exports.
        commands.exportItemsProvider = [this] {
            return StackSelectionQueries::exportItems(stackManager->stack(), selection);
        };
        commands.selectionProvider = [this] { return !selection.isEmpty(); };
        commands.currentVideoURLProvider = [this] { return currentVideo; };
        commands.tagManagerProvider = [this] { return &tags; };
        commands.presentationActiveProvider = [this] { return presenting; };
        commands.revealFiles = [this](const QList<QUrl>& files) { revealed += files; };
        commands.onShowProgress = [this] { progress << "show"; };
        // A run of updates is kept as one entry, because their number depends on the export: show,
        // update, update, hide is stored as show, update, hide. The isEmpty() test has to come
        // first, since back() needs an element.
        commands.onUpdateProgress = [this](double) {
            if (progress.isEmpty() || progress.back() != "update")
                progress << "update";
        };
        commands.onHideProgress = [this] { progress << "hide"; };
    }
};

Stack stackOf(std::vector<StackItem> items, const QString& rowName = "Attack") {
    // The first item lends the stack its video, so this has to be read before items is moved into
    // the row below. An empty list is tested first because front() on it is undefined.
    Stack stack =
        Stack::make(items.empty() ? std::nullopt : std::optional<QUrl>(items.front().content.videoURL()));
    StackRow row = StackRow::make(rowName);
    row.items = std::move(items);
    // Assigning the list leaves exactly one row whatever make() put there, so stackOf({}) still
    // has a row, only without items.
    stack.rows = {row};
    return stack;
}

// Turns the mark off for one scope. The destructor also runs when an ASSERT leaves the test early,
// and it removes the key instead of writing true, which brings back the default for the tests that
// follow.
struct NoMark {
    NoMark() { Platform::UserDefaults::standard().set(QStringLiteral("zentu.watermark.enabled"), false); }
    ~NoMark() { Platform::UserDefaults::standard().remove(QStringLiteral("zentu.watermark.enabled")); }
};

} // namespace

TEST(StackExportCommands, TheModeDialogSummarisesTheClipsToExport) {
    std::vector<StackItem> items;
    // Twelve one-second clips, 0 to 1 up to 11 to 12, which the summary below has to count as "All
    // 12 clips".
    for (int i = 0; i < 12; ++i)
        items.push_back(clipItem("/videos/game.mp4", i, i + 1));
    Window window(stackOf(items));
    window.commands.showStackExportDialog();
    ASSERT_EQ(window.dialogs->shown.size(), 1u);
    EXPECT_EQ(window.dialogs->shown[0].message, "Export Stack");
    EXPECT_EQ(window.dialogs->shown[0].text, QString::fromUtf8("All 12 clips — choose export mode:"));
    EXPECT_EQ(window.dialogs->shown[0].buttons,
              (QStringList{"Single Video", "Row by Row", "Individual Clips", "Cancel"}));

    // One selected id changes both the count and the wording: "1 selected clip", in the singular,
    // instead of all twelve.
    window.selection = {items[3].id};
    window.commands.showStackExportDialog();
    EXPECT_EQ(window.dialogs->shown[1].text, QString::fromUtf8("1 selected clip — choose export mode:"));
    // Cancel exported nothing; nothing shows while presenting, or without clips.
    EXPECT_EQ(window.dialogs->shown.size(), 2u);
    // The number of dialogs must stay at 2 after this call, which shows that a running
    // presentation suppresses the dialog even though there are clips and a selection.
    window.presenting = true;
    window.commands.showStackExportDialog();
    Window empty(stackOf({}));
    empty.commands.showStackExportDialog();
    EXPECT_EQ(window.dialogs->shown.size(), 2u);
    EXPECT_TRUE(empty.dialogs->shown.empty());
}

// The Stack menu's Single Video, Row-by-Row and Individual Clips come without the mode dialog: their
// panel says which clips go out (the selected ones when any is selected) and how.
TEST(StackExportCommands, ThePanelSaysWhichClipsAreExported) {
    using Mode = StackExportCommands::ExportMode;
    // Shared by all cases: stackOf() receives a copy whose items keep their ids, so an index into
    // this list also picks the matching item in each window's stack.
    const std::vector<StackItem> items{clipItem("/videos/game.mp4", 0, 1), clipItem("/videos/game.mp4", 1, 2),
                                       clipItem("/videos/game.mp4", 2, 3)};
    struct Case {
        std::vector<size_t> selected;
        Mode mode;
        const char* message;
    };
    // Each case gives indexes to select, a mode and the expected words. For {0, 2} the ids of the
    // first and third clip are selected, so the panel has to say "2 selected clips", while an
    // empty list means all 3.
    for (const Case& c : {
             Case{{}, Mode::singleVideo, "All 3 clips as one movie"},
             Case{{1}, Mode::singleVideo, "1 selected clip as one movie"},
             Case{{0, 2}, Mode::rowByRow, "2 selected clips as one movie per row"},
             Case{{}, Mode::individualClips, "All 3 clips as one movie per clip"},
         }) {
        SCOPED_TRACE(c.message);
        Window window(stackOf(items));
        for (const size_t index : c.selected)
            window.selection.insert(items[index].id);
        window.commands.performStackExport(c.mode); // cancelled in the panel
        ASSERT_EQ(window.dialogs->shown.size(), 1u);
        const ScriptedDialogs::Shown& panel = window.dialogs->shown[0];
        // A single movie needs a file name and so a save panel, which carries the summary as its
        // message. The other modes need a folder, where the message is fixed and the summary is in
        // the text.
        if (c.mode == Mode::singleVideo) {
            EXPECT_EQ(panel.kind, "save");
            ASSERT_EQ(window.dialogs->savePanels.size(), 1u);
            EXPECT_EQ(window.dialogs->savePanels[0].message, c.message);
        } else {
            EXPECT_EQ(panel.kind, "folder");
            EXPECT_EQ(panel.message, "Choose Export Directory");
            EXPECT_EQ(panel.text, c.message);
        }
        // Cancelling the panel must not leave the commands marked as busy, or the next export
        // would be turned away.
        EXPECT_FALSE(window.commands.isExporting());
    }
}

TEST(StackExportCommands, SelectedClipsExportToTheChosenFileAndAreRevealed) {
    NoMark noMark;
    const QString movie = source(3.0);
    TestSupport::TempDir dir;
    const std::vector<StackItem> items{clipItem(movie, 0, 1), clipItem(movie, 1, 2)};
    Window window(stackOf(items));
    window.selection = {items[1].id};
    // Scripted reply to the save panel; without a path the panel counts as cancelled, as in the
    // test above.
    window.dialogs->paths = {dir.filePath("out.mp4")};
    window.commands.performStackExport(StackExportCommands::ExportMode::singleVideo);
    ASSERT_EQ(window.dialogs->savePanels.size(), 1u);
    EXPECT_EQ(window.dialogs->savePanels[0].title, "Export Stack");
    EXPECT_TRUE(window.dialogs->savePanels[0].proposedName.endsWith("_stack-export.mp4"));
    // The export goes on after the command has returned, which is what makes it possible to ask
    // for a second one here.
    EXPECT_TRUE(window.commands.isExporting());
    // A second export waits for the first.
    window.commands.performStackExport(StackExportCommands::ExportMode::rowByRow);
    EXPECT_EQ(window.dialogs->count("alert"), 1);
    // The reveal callback marks the end of a successful export, so the file, the progress and the
    // busy state are checked only after it.
    ASSERT_TRUE(waitFor([&] { return !window.revealed.isEmpty(); }));
    EXPECT_EQ(window.revealed, QList<QUrl>{QUrl::fromLocalFile(dir.filePath("out.mp4"))});
    // Only the first and last entries are compared, as whether updates arrive in between is up to
    // the export.
    EXPECT_EQ(window.progress.front(), "show");
    EXPECT_EQ(window.progress.back(), "hide");
    EXPECT_FALSE(window.commands.isExporting());
    EXPECT_EQ(window.dialogs->count("warning"), 0);
}

TEST(StackExportCommands, ItemsOfAMovedVideoArePointedAtTheWindowsVideo) {
    const QString movie = source(3.0);
    TestSupport::TempDir dir;
    // The copy has the same file name as the stale clips, game.mp4, because that is what ties them
    // to the window's video.
    const QString current = dir.filePath("game.mp4");
    ASSERT_TRUE(QFile::copy(movie, current));
    const std::vector<StackItem> items{clipItem("/Volumes/Old/game.mp4", 0, 1),
                                       clipItem("/Volumes/Old/game.mp4", 1, 2),
                                       clipItem("/Volumes/Old/other.mp4", 0, 1)};
    Window window(stackOf(items));
    window.currentVideo = QUrl::fromLocalFile(current);
    window.commands.performStackExport(
        StackExportCommands::ExportMode::rowByRow); // the folder panel is cancelled
    // The panel was cancelled, yet the stack has changed: links are repaired before the user is
    // asked for a folder. Both game.mp4 clips now point at the current video, while other.mp4
    // keeps its old path because its name differs.
    const auto& rows = window.stackManager->stack().rows;
    EXPECT_EQ(rows[0].items[0].content.videoURL(), QUrl::fromLocalFile(current));
    EXPECT_EQ(rows[0].items[1].content.videoURL(), QUrl::fromLocalFile(current));
    EXPECT_EQ(rows[0].items[2].content.videoURL(), QUrl::fromLocalFile("/Volumes/Old/other.mp4"));
    EXPECT_EQ(window.dialogs->shown.back().message, "Choose Export Directory");
    EXPECT_FALSE(window.commands.isExporting());
}

TEST(StackExportCommands, AStopFrameTakesItsStillFromTheFrameStore) {
    const QString movie = source(2.0);
    QImage still(64, 48, QImage::Format_RGB32);
    still.fill(Qt::magenta);
    // Built twice because each half needs the other: saving the still takes an item id, and the
    // file name that the item must carry is known only after saving.
    StackItem stored = stopFrameItem(movie, 1.0);
    const auto name = FrameCaptureUtility::saveFrameImage(still, stored.id, QUrl::fromLocalFile(movie));
    ASSERT_TRUE(name);
    stored = stopFrameItem(movie, 1.0, *name);
    const StackItem missing = stopFrameItem(movie, 1.0, "gone.png");
    // A name that climbs out of the store's folder must give no image, just like the name of a
    // file that is not there.
    const StackItem outside = stopFrameItem(movie, 1.0, "../escape.png");
    Window window(stackOf({stored, missing, outside, clipItem(movie, 0, 1)}));
    // With nothing selected all four items come back in stack order, in one group for the one row,
    // so the indexes below match the list above.
    const auto groups = window.commands.rowGroups(window.commands.exportItemsProvider());
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].items.size(), 4u);
    ASSERT_TRUE(groups[0].items[0].compositedImage);
    EXPECT_EQ(groups[0].items[0].compositedImage->pixel(10, 10), QColor(Qt::magenta).rgb());
    EXPECT_FALSE(groups[0].items[1].compositedImage);
    EXPECT_FALSE(groups[0].items[2].compositedImage);
    EXPECT_FALSE(groups[0].items[3].compositedImage);
    EXPECT_EQ(groups[0].items[3].rowName, "Attack");
}

TEST(StackExportCommands, AProjectExportNeedsAClipAndReportsItsOutcome) {
    const QString movie = source(2.0);
    // A stop frame alone does not count as a clip, so the command stops at a message and opens no
    // save panel.
    Window stills(stackOf({stopFrameItem(movie, 1.0)}));
    stills.commands.exportStackAsProject();
    ASSERT_EQ(stills.dialogs->shown.size(), 1u);
    EXPECT_EQ(stills.dialogs->shown[0].message, "No Clips to Export");
    EXPECT_EQ(stills.dialogs->shown[0].text, "Add video clips to the Stack before exporting as a project.");

    TestSupport::TempDir dir;
    // The second argument names the row, not the stack, and the stack file inside the bundle is
    // still expected to be called Default.
    Window window(stackOf({clipItem(movie, 0, 1)}, "Named Stack"));
    window.dialogs->paths = {dir.filePath("Match.zentu")};
    window.commands.exportStackAsProject();
    ASSERT_EQ(window.dialogs->savePanels.size(), 1u);
    EXPECT_EQ(window.dialogs->savePanels[0].title, "Export Stack as Zentu Project");
    EXPECT_TRUE(window.dialogs->savePanels[0].proposedName.endsWith("_project"));
    EXPECT_TRUE(window.dialogs->savePanels[0].asSheet);
    ASSERT_TRUE(waitFor([&] { return !window.revealed.isEmpty(); }));
    EXPECT_EQ(window.revealed, QList<QUrl>{QUrl::fromLocalFile(dir.filePath("Match.zentu"))});
    EXPECT_TRUE(QFile::exists(dir.filePath("Match.zentu/stacks/Default.zentu-stack")));

    // A failure found at once is still shown later, never inside the command.
    Window refused(stackOf({clipItem(movie, 0, 1)}));
    // An ordinary file occupies the place where the bundle should go, which makes the write fail.
    dir.write("taken.zentu", "a file");
    refused.commands.performBundleExport(refused.stackManager->stack(), dir.filePath("taken.zentu"));
    // Checked before any waiting: a warning shown from within the call would already be counted
    // here.
    EXPECT_EQ(refused.dialogs->count("warning"), 0);
    ASSERT_TRUE(waitFor([&] { return refused.dialogs->count("warning") == 1; }));
    EXPECT_EQ(refused.dialogs->shown.back().message, "Export Failed");
    EXPECT_TRUE(refused.dialogs->shown.back().text.startsWith("Failed to write the project bundle: "));
    // Progress is hidden on failure too, and no update came between because nothing had been
    // written.
    EXPECT_EQ(refused.progress, (QStringList{"show", "hide"}));
}

TEST(StackExportCommands, TheStackFileHoldsTheStackAndAFailedWriteIsSaid) {
    TestSupport::TempDir dir;
    Stack stack = stackOf({});
    // Gives two rows without a single item; both must survive the round trip through the file.
    stack.rows.push_back(StackRow::make("Empty row"));
    Window window(stack);
    // Used up in order, one for each export. The folder of the second path does not exist, so that
    // write fails.
    window.dialogs->paths = {dir.filePath("plays.zentu-stack"),
                             dir.filePath("missing-folder/plays.zentu-stack")};
    window.commands.exportStackFile();
    EXPECT_TRUE(window.dialogs->savePanels[0].proposedName.endsWith("_stack.zentu-stack"));
    const Stack written = StackManager::decodeStack(dir.filePath("plays.zentu-stack"));
    EXPECT_EQ(written.rows.size(), 2u);
    window.commands.exportStackFile();
    // No waiting is needed, as the stack file is written and its failure reported within the call.
    EXPECT_EQ(window.dialogs->count("warning"), 1);
}
