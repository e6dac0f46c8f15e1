/*
 * Drives the window's row commands, rename, recolour and label batches, and checks that each
 * reaches every place that holds the data and comes back with one undo. A row exists as a stored
 * row, as a label in the timeline and as the title and button note of its tags, while its colour
 * is also kept by a category. The tests start a change through the timeline's callback or the
 * command object, then compare those places after the change, after undo and, for most of them,
 * after redo.
 */
#include "App/TimelineCommands/TimelineRowCommands.h"
#include "Tagging/TagManager.h"
#include "Tagging/TrackRowCopy.h"
#include "Track/TagNavigationScope.h"
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

namespace {

const CodableColor kRed{1, 0, 0, 1};
const CodableColor kWhite{1, 1, 1, 1};
const CodableColor kBlack{0, 0, 0, 1};
const CodableColor kGreen{0, 1, 0, 1};

// The notes decide whether a tag counts as made by a row's button: a "Button: <row>" part ties it
// to that row, while a matching title alone does not.
VideoTag tagOf(const QString& title, const QString& notes) {
    VideoTag tag;
    tag.id = QUuid::createUuid();
    tag.title = title;
    tag.notes = notes;
    return tag;
}

TrackRow storedRow(const QString& label, const CodableColor& color = kRed) {
    return {QUuid::createUuid(), label, color, kWhite, 0, {}, {}};
}

// Rows Attack and Defence; tags: two button-made on Attack, one imported titled Attack, one on Defence.
struct RowWindow : WiredWindow {
    // The tags member is declared further down but is initialised before this body runs, so it can
    // be restored here.
    RowWindow() {
        rows.replaceAll({storedRow("Attack"), storedRow("Defence")});
        timeline->rows = {"Attack", "Defence"};
        window.tagManager->restoreTags(tags);
    }
    // Looks the tag up by id in the window's manager and returns a copy of its present state,
    // while the tags member keeps the values from before the test. The tag must still exist, since
    // the result is dereferenced unchecked.
    VideoTag stored(int index) const { return *window.tagManager->tag(tags[size_t(index)].id); }
    QStringList rowLabels() const {
        QStringList labels;
        for (const TrackRow& row : rows.rows())
            labels << row.label;
        return labels;
    }

    // The button part stands first in one note and last in another, so a rename has to find it
    // among the parts split by " | " and leave the lead and lag parts as they are.
    std::vector<VideoTag> tags{tagOf("Attack", "Button: Attack | Lead: 2s, Lag: 1s"),
                               tagOf("Attack", "Lead: 1s | Button: Attack"), tagOf("Attack", "imported"),
                               tagOf("Defence", "Button: Defence")};
};

TEST(MainWindowRowCommands, RenameMovesTheRowAndItsButtonTagsAndUndoesExactlyThose) {
    RowWindow w;
    w.userStep([&] { w.timeline->onRowRenamed("Attack", "Pressing"); });
    EXPECT_EQ(w.rowLabels(), (QStringList{"Pressing", "Defence"}));
    EXPECT_EQ(w.timeline->rows, (QStringList{"Pressing", "Defence"}));
    EXPECT_EQ(w.stored(0).title, "Pressing");
    EXPECT_EQ(w.stored(0).notes, "Button: Pressing | Lead: 2s, Lag: 1s");
    EXPECT_EQ(w.stored(1).notes, "Lead: 1s | Button: Pressing");
    EXPECT_EQ(w.stored(2).title, "Attack") << "an imported tag keeps its title";
    EXPECT_EQ(w.undo().undoActionName(), "Rename Row");
    // Still the four tags of the fixture: the rename edits them in place and makes no copies.
    EXPECT_EQ(w.window.tagManager->tags().size(), 4u);

    // A tag made on the renamed row afterwards is not the undo's to rename.
    const VideoTag later = tagOf("Pressing", "Button: Pressing");
    // restoreTags adds to the tags already there, so the fixture's four stay beside this one.
    w.window.tagManager->restoreTags({later});
    w.window.keyTargets().globalUndo();
    EXPECT_EQ(w.rowLabels(), (QStringList{"Attack", "Defence"}));
    EXPECT_EQ(w.stored(0).title, "Attack");
    EXPECT_EQ(w.stored(0).notes, "Button: Attack | Lead: 2s, Lag: 1s");
    EXPECT_EQ(w.stored(1).title, "Attack");
    EXPECT_EQ(w.window.tagManager->tag(later.id)->title, "Pressing");
    w.window.tagManager->deleteTag(later.id); // while it is there, a redo would merge two rows
    w.window.keyTargets().globalRedo();
    EXPECT_EQ(w.stored(1).title, "Pressing");
    EXPECT_EQ(w.rowLabels(), (QStringList{"Pressing", "Defence"}));
}

// A tag copied onto a row carries "Button: <row>" on a line of its own; a rename renames that line,
// so the tag stays on the row for Tab navigation and the selection loop.
TEST(MainWindowRowCommands, RenameRenamesTheButtonLineOfTagsCopiedOntoTheRow) {
    RowWindow w;
    // The copy's note comes out as "Button: Attack", a line break and "Fast break": the source
    // row's button line is replaced and the rest of the note is kept.
    const VideoTag copied =
        tagOf("Attack", TrackRowCopy::notes("Attack", tagOf("Defence", "Button: Defence\nFast break")));
    w.window.tagManager->restoreTags({copied});
    w.userStep([&] { w.timeline->onRowRenamed("Attack", "Pressing"); });
    const VideoTag renamed = *w.window.tagManager->tag(copied.id);
    EXPECT_EQ(renamed.title, "Pressing");
    EXPECT_EQ(renamed.notes, "Button: Pressing\nFast break");
    EXPECT_TRUE(TagNavigationScope::isButtonTagOfRow(renamed, "Pressing"));
    w.window.keyTargets().globalUndo();
    EXPECT_EQ(w.window.tagManager->tag(copied.id)->notes, copied.notes);
}

TEST(MainWindowRowCommands, ARenameThatWouldMergeRowsIsRefused) {
    struct Case {
        const char* name;
        QString from;
        QString to;
    };
    const Case cases[] = {
        {"the label of another stored row", "Attack", "Defence"},
        {"the title of another row's tags", "Attack", "Counter"},
        {"the same label", "Attack", "Attack"},
    };
    for (const Case& c : cases) {
        RowWindow w;
        // Counter has a tag but no stored row, so the second case can be refused only by looking
        // at the tags as well as at the row store.
        w.window.tagManager->restoreTags({tagOf("Counter", "Button: Counter")});
        w.userStep([&] { w.timeline->onRowRenamed(c.from, c.to); });
        EXPECT_EQ(w.rowLabels(), (QStringList{"Attack", "Defence"})) << c.name;
        EXPECT_EQ(w.timeline->rows, (QStringList{"Attack", "Defence"})) << c.name;
        EXPECT_EQ(w.stored(0).title, "Attack") << c.name;
        EXPECT_FALSE(w.undo().canUndo()) << c.name;
        // The direct call reports the refusal by returning false, which the timeline's callback
        // does not show.
        EXPECT_FALSE(w.window.rowCommands().applyTrackRowRename(c.from, c.to)) << c.name;
    }
}

TEST(MainWindowRowCommands, OneRecolourOperationIsOneStepBackToRowsAndCategories) {
    RowWindow w;
    w.window.tagManager->addCategory(TagCategory{QUuid::createUuid(), "Attack", kRed});
    w.window.tagManager->addCategory(TagCategory{QUuid::createUuid(), "Unstored", kGreen});
    // Empties the undo stack after the set-up, so that the later check for an empty stack concerns
    // the recolour alone.
    w.undo().removeAllActions();

    // Attack has a stored row and a category, Unstored just a category, so one operation has to
    // cover both kinds.
    w.window.rowCommands().beginTrackRowRecolor({"Attack", "Unstored"}, w.window.view());
    ASSERT_NE(w.window.rowCommands().trackRowColorPicker(), nullptr);
    struct Try {
        CodableColor fill;
        CodableColor text;
    };
    // The text turns black when the fill's luminance, 0.299 R + 0.587 G + 0.114 B, is above 0.6.
    // Yellow gives 0.299 + 0.587 = 0.886 and black text, blue gives 0.114 and white. The grey sits
    // on the limit and stays white, so the comparison is strict.
    const Try tries[] = {
        {{1, 1, 0, 1}, kBlack},       // yellow, luminance 0.886
        {{0, 0, 1, 1}, kWhite},       // blue, 0.114
        {{0.6, 0.6, 0.6, 1}, kWhite}, // exactly 0.6
    };
    // Three colours are tried within one operation, as when dragging in a colour picker. Each one
    // shows at once, yet a single undo must lead back to the colour from before the first.
    w.userStep([&] {
        for (const Try& t : tries) {
            w.window.rowCommands().applyTrackRowColor(t.fill);
            EXPECT_EQ(w.rows.rows()[0].color, t.fill);
            EXPECT_EQ(w.rows.rows()[0].textColor, t.text);
        }
    });
    // Both categories end on the last colour tried, including the one that has no row in the
    // store.
    EXPECT_EQ(w.window.tagManager->categories()[0].color, tries[2].fill);
    EXPECT_EQ(w.window.tagManager->categories()[1].color, tries[2].fill);
    EXPECT_EQ(w.undo().undoActionName(), "Recolor Row");

    w.window.keyTargets().globalUndo();
    EXPECT_EQ(w.rows.rows()[0].color, kRed);
    EXPECT_EQ(w.rows.rows()[0].textColor, kWhite);
    EXPECT_EQ(w.window.tagManager->categories()[0].color, kRed);
    EXPECT_EQ(w.window.tagManager->categories()[1].color, kGreen) << "the category without a stored row too";
    EXPECT_FALSE(w.undo().canUndo()) << "no Rename Category steps of the store";
    w.window.keyTargets().globalRedo();
    EXPECT_EQ(w.rows.rows()[0].color, tries[2].fill);
    EXPECT_EQ(w.window.tagManager->categories()[1].color, tries[2].fill);
}

CustomTagButton labelButton(const QString& name) {
    CustomTagButton button;
    button.id = QUuid::createUuid();
    button.label = name;
    return button;
}

TEST(MainWindowRowCommands, LabelBatchesAreOneStep) {
    RowWindow w;
    const VideoTag tag = w.tags[0];
    // An empty batch must leave no undo step, or the user would meet an undo that changes nothing.
    w.window.rowCommands().batchToggleLabels({}, tag);
    EXPECT_FALSE(w.undo().canUndo());

    const std::vector<CustomTagButton> buttons{labelButton("Left"), labelButton("Right"),
                                               labelButton("Wide")};
    w.userStep([&] { w.window.rowCommands().batchToggleLabels(buttons, tag); });
    EXPECT_EQ(w.stored(0).appliedLabels.size(), 3u);
    EXPECT_EQ(w.undo().undoActionName(), "Edit Labels");
    // The stack pane has to be reloaded too, because it was not the one that made the change.
    EXPECT_GT(w.stack->reloads, 0);
    w.window.keyTargets().globalUndo();
    EXPECT_TRUE(w.stored(0).appliedLabels.empty());
}

// A batch flips each label by itself: with X applied, toggling X and Y removes X and adds Y. Undo
// has to restore that mixed state rather than clear everything, and redo has to flip it again.
TEST(MainWindowRowCommands, StackClipLabelBatchTogglesAndAlternates) {
    RowWindow w;
    const CustomTagButton x = labelButton("X");
    const CustomTagButton y = labelButton("Y");
    Stack stack = Stack::make();
    StackRow row = StackRow::make("Attack");
    StackItem item = StackItem::make(StackItemContent::clip(StackClip{}));
    // An applied label has an id of its own and points to its button through the second id.
    // Toggling must match on the button's id, since the first one is new for each use.
    item.appliedLabels.push_back({QUuid::createUuid(), x.id, "X", QDateTime::currentDateTimeUtc()});
    row.items.push_back(item);
    stack.rows.push_back(row);
    w.window.stackManager = std::make_shared<StackManager>(stack);
    // Fetches the item anew on each call, because the local item is a copy that the batch does not
    // touch.
    auto labelButtons = [&] {
        std::vector<QUuid> ids;
        const std::optional<StackItem> current = w.window.stackManager->item(item.id);
        for (const AssignedTagLabel& label : current->appliedLabels)
            ids.push_back(label.labelButtonId);
        return ids;
    };
    w.userStep([&] { w.window.rowCommands().batchToggleStackItemLabels(item.id, {x, y}); });
    EXPECT_EQ(labelButtons(), std::vector<QUuid>{y.id});
    w.window.keyTargets().globalUndo();
    EXPECT_EQ(labelButtons(), std::vector<QUuid>{x.id});
    w.window.keyTargets().globalRedo();
    EXPECT_EQ(labelButtons(), std::vector<QUuid>{y.id});
}

} // namespace
