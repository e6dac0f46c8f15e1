/*
 * Checks which clip note the player's band shows for the current stack item, from the pane's
 * selection or playing clip, or from the presented item during a presentation. The tests load a
 * two-row stack into the window's StackManager, set the state that names the current item, and
 * compare the player's ClipNote with the expected number, row name and text. Most of them ask for
 * a refresh by hand; the last one goes through the selection callback and the manager's note
 * changes instead.
 */
#include "App/ClipNotes/ClipNoteBand.h"
#include "App/Presentation/WindowPresentation.h"
#include "App/Stacks/StackLifecycle.h"
#include "Player/ui/VideoPlayerView.h"
#include "WindowTestSupport.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {

// Takes the note as an optional so that a blank note and an absent one remain separate inputs; a
// fresh UUID inside the clip keeps the clips distinct.
StackItem noteClip(std::optional<QString> note) {
    const QUrl video = QUrl::fromLocalFile("/videos/game.mp4");
    StackItem item = StackItem::make(StackItemContent::clip({QUuid::createUuid(), video, 1, 2, 1, 2}));
    item.note = std::move(note);
    return item;
}

// A stack of two rows: "Attack" holds a clip with a note, a blank-noted clip and a clip without a
// note; "Defence" (its name may be empty) holds one noted clip.
struct NotedStack {
    explicit NotedStack(const QString& secondRowName = "Defence") {
        StackRow attack = StackRow::make("Attack");
        // The first note carries leading spaces and a final newline, which must be gone in the
        // band: "  first words\n" is shown as "first words".
        attack.items = {noteClip("  first words\n"), noteClip(" \n "), noteClip(std::nullopt)};
        StackRow defence = StackRow::make(secondRowName);
        defence.items = {noteClip("line one\nline two")};
        stack = Stack::make();
        stack.showsClipNotes = true;
        stack.rows = {attack, defence};
    }
    // Returns a reference into this object's stack, so it is valid while the NotedStack lives. The
    // indexes are not checked: row 0 has items 0 to 2, row 1 only item 0.
    const QUuid& id(int row, int item) const { return stack.rows[size_t(row)].items[size_t(item)].id; }
    Stack stack;
};

std::optional<ClipNote> shownNote(WiredWindow& w) {
    return w.window.videoPlayerView()->clipNote();
}

} // namespace

TEST(MainWindowClipNotesTest, TheBandShowsTheCurrentItemsNumberRowAndTrimmedText) {
    WiredWindow w;
    const NotedStack noted;
    w.window.stackManager = std::make_shared<StackManager>(noted.stack);

    // The Defence clip is the fourth item but carries number 2: the first Attack clip counts as 1,
    // and the whitespace note and the absent note count for nothing. With two items selected and
    // none playing there is no single current item, so no note is expected.
    struct Case {
        const char* name;
        QSet<QUuid> selected;
        std::optional<QUuid> playing;
        std::optional<ClipNote> expected;
    } cases[] = {
        {"one selected", {noted.id(0, 0)}, std::nullopt, ClipNote{1, "Attack", "first words"}},
        {"numbers skip blank notes",
         {noted.id(1, 0)},
         std::nullopt,
         ClipNote{2, "Defence", "line one\nline two"}},
        {"a blank note hides the band", {noted.id(0, 1)}, std::nullopt, std::nullopt},
        {"no note", {noted.id(0, 2)}, std::nullopt, std::nullopt},
        {"two selected", {noted.id(0, 0), noted.id(1, 0)}, std::nullopt, std::nullopt},
        {"the playing clip wins",
         {noted.id(0, 2)},
         noted.id(1, 0),
         ClipNote{2, "Defence", "line one\nline two"}},
        {"nothing chosen", {}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One window serves all cases, so both fields are written each time; otherwise the playing
        // clip of one case would still win in the next.
        w.stack->selected = c.selected;
        w.stack->nowPlaying = c.playing;
        w.window.refreshClipNoteOverlayForCurrentItem();
        EXPECT_EQ(shownNote(w), c.expected);
    }
}

TEST(MainWindowClipNotesTest, TheSwitchHidesAndShowsTheBandAtOnce) {
    WiredWindow w;
    const NotedStack noted("");
    w.window.stackManager = std::make_shared<StackManager>(noted.stack);
    w.stack->selected = {noted.id(1, 0)};
    w.window.refreshClipNoteOverlayForCurrentItem();
    EXPECT_EQ(shownNote(w), (ClipNote{2, "", "line one\nline two"}))
        << "an unnamed row keeps number and text";

    // No refresh is requested after the switch, so the band has to change as part of the command
    // itself, in both directions.
    w.window.menuToggleClipNotes();
    EXPECT_FALSE(w.window.stackManager->stack().showsClipNotes);
    EXPECT_FALSE(shownNote(w));
    EXPECT_FALSE(w.undo().canUndo()) << "the switch is not undoable";

    w.window.menuToggleClipNotes();
    EXPECT_TRUE(shownNote(w));
}

TEST(MainWindowClipNotesTest, ThePresentationShowsThePresentedItem) {
    WiredWindow w;
    const NotedStack noted;
    w.window.stackManager = std::make_shared<StackManager>(noted.stack);
    w.stack->selected = {noted.id(1, 0)};
    // Setting the flag puts the window into the presenting state without starting a real
    // presentation. The selected Defence clip also has a note, so a band that still followed the
    // selection would show number 2 instead of 1.
    w.window.presentation().stateForTesting().active = true;
    std::optional<StackItem> presented = noted.stack.rows[0].items[0];
    // The provider captures `presented` by reference, so assigning a new item below changes its
    // answer without installing it again.
    w.window.clipNotes().presentedItemProvider = [&] { return presented; };

    w.window.refreshClipNoteOverlayForCurrentItem();
    EXPECT_EQ(shownNote(w), (ClipNote{1, "Attack", "first words"})) << "the selection plays no part";
    presented = noted.stack.rows[0].items[2];
    w.window.refreshClipNoteOverlayForCurrentItem();
    EXPECT_FALSE(shownNote(w));
}

TEST(MainWindowClipNotesTest, TheBandIsDrawnOverThePicture) {
    WiredWindow w;
    const NotedStack noted;
    w.window.stackManager = std::make_shared<StackManager>(noted.stack);
    VideoPlayerView* player = w.window.videoPlayerView();
    player->resize(640, 360);
    w.stack->selected = {noted.id(0, 0)};
    w.window.refreshClipNoteOverlayForCurrentItem();
    QLabel* band = player->clipNoteView();
    // Visibility is asked relative to the player, because the window itself is never shown here
    // and a plain isVisible would be false.
    EXPECT_TRUE(band->isVisibleTo(player));
    EXPECT_FALSE(band->pixmap().isNull());
    EXPECT_GT(band->width(), 0);
}

TEST(MainWindowClipNotesTest, TheBandFollowsTheChosenItemAndItsNote) {
    WiredWindow w;
    const NotedStack noted;
    w.window.stackManager = std::make_shared<StackManager>(noted.stack);
    w.window.stackLifecycle().setupStackController();
    // The setup installs this callback. Stopping here keeps `choose` from calling an empty
    // std::function, which would throw.
    ASSERT_TRUE(w.stack->onSelectedItemChanged);
    auto choose = [&](const QUuid& id) {
        w.stack->selected = {id};
        w.stack->onSelectedItemChanged(id);
    };
    choose(noted.id(0, 0));
    EXPECT_EQ(shownNote(w), (ClipNote{1, "Attack", "first words"}));
    choose(noted.id(0, 2));
    EXPECT_FALSE(shownNote(w)) << "an item without a note hides the band";

    // A note written, and undone, shows at once, numbered in playback order.
    w.window.stackManager->setNote(noted.id(0, 2), QStringLiteral("a new note"));
    // The blank note between the two is skipped, so the third Attack clip becomes number 2.
    EXPECT_EQ(shownNote(w), (ClipNote{2, "Attack", "a new note"}));
    w.window.stackManager->setNote(noted.id(0, 2), std::nullopt);
    EXPECT_FALSE(shownNote(w));
}
