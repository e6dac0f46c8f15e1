#include "App/Presentation/WindowPresentation.h"
#include "App/StackClips/StackClipEditing.h"
#include "App/StackControllerPane.h"
#include "Stack/FrameCaptureUtility.h"
#include "Stack/StackSelectionQueries.h"
#include "Stack/ui/StackClipView.h"
#include "Stack/ui/StackController.h"
#include "StackTestWindow.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// One item of a described row: a clip of tag `tag` from `start` to `end`, or a stop frame when the
// tag is 0.
struct StackEditingPiece {
    QString label;
    // Pieces with the same letter share a source tag, which is one of the conditions for joining
    // them. Zero picks a stop frame instead of a clip.
    char tag = 0;
    // For a stop frame this is its time in the video, and end is not used.
    double start = 0;
    double end = 0;
};
using StackEditingRows = std::vector<std::pair<QString, std::vector<StackEditingPiece>>>;

struct StackEditingWindow : StackTestWindow {
    // Builds the stack piece by piece and records every item under its label before showing it.
    // Labels must be unique across all rows, because a repeated one would replace the earlier
    // entry in originals.
    explicit StackEditingWindow(const StackEditingRows& rows) {
        Stack stack = Stack::make(clipVideo);
        for (const auto& [name, pieces] : rows) {
            StackRow row = StackRow::make(name);
            for (const StackEditingPiece& piece : pieces) {
                const StackItem item = piece.tag ? clipOf(piece) : stopFrameOf(piece);
                labels[item.id] = piece.label;
                originals[piece.label] = item;
                row.items.push_back(item);
            }
            stack.rows.push_back(row);
        }
        showStack("Main", stack);
        // The stack has to hold the video commands: in the track context delete, copy and paste
        // are refused.
        window.setVideoInputContext(VideoInputContext::stack);
    }

    // Only the content is rebuilt with the tag; the item keeps the id that it was made with.
    StackItem clipOf(const StackEditingPiece& piece) {
        StackItem item = StackTests::clip(clipVideo, piece.start, piece.end);
        StackClip clip = *item.content.asClip();
        clip.sourceTagId = tagId(piece.tag);
        item.content = StackItemContent::clip(clip);
        return item;
    }

    StackItem stopFrameOf(const StackEditingPiece& piece) const {
        return StackItem::make(StackItemContent::stopFrame(StackStopFrame{clipVideo, piece.start, 2, {}}));
    }

    // Creates an id the first time a letter is used and returns the same one afterwards. The
    // letters count within one window only, as each window has its own map.
    QUuid tagId(char tag) {
        if (!tags.count(tag))
            tags[tag] = QUuid::createUuid();
        return tags[tag];
    }

    // at() throws for an unknown label, so a misspelt label stops the test and does not yield a
    // null id that matches nothing.
    QUuid id(const QString& label) const { return originals.at(label).id; }
    QSet<QUuid> ids(const QStringList& labelList) const {
        QSet<QUuid> result;
        for (const QString& label : labelList)
            result.insert(id(label));
        return result;
    }
    // The first row of that name wins. A row that is not in the stack gives a null id, so ids
    // needed after a deletion have to be fetched while the row is still there.
    QUuid rowId(const QString& name) const {
        for (const StackRow& row : shown().rows) {
            if (row.name == name)
                return row.id;
        }
        return {};
    }

    // An item the test made shows as its label; one the commands made as "+" and the label of the
    // original with the same content, else "+" with its tag and times (a joined clip).
    QString describe(const StackItem& item) const {
        if (labels.count(item.id))
            return labels.at(item.id);
        // Compares content and ignores the id, which is how a pasted copy of B reads "+B". If two
        // originals had equal content, the one whose label sorts first would give its name.
        for (const auto& [label, original] : originals) {
            if (original.content == item.content)
                return "+" + label;
        }
        const StackClip* clip = item.content.asClip();
        // Reached by a stop frame that is neither one of the test's own nor equal in content to
        // one.
        if (!clip)
            return QStringLiteral("+stop");
        // Looks the letter up from the tag id. The question mark stays if the clip's tag is not
        // one that this window made.
        char tag = '?';
        for (const auto& [letter, uuid] : tags) {
            if (uuid == clip->sourceTagId)
                tag = letter;
        }
        // Numbers print in their shortest form, so trims of 10.0 and 20.0 with tag a read
        // "+a10-20".
        return QStringLiteral("+%1%2-%3").arg(QChar(tag)).arg(clip->trimStart).arg(clip->trimEnd);
    }
    // A missing row and an empty one both give an empty list, so a test that deletes rows also has
    // to look at the row names.
    QStringList describeRow(const QString& name) const {
        QStringList result;
        for (const StackRow& row : shown().rows) {
            if (row.name == name) {
                for (const StackItem& item : row.items)
                    result << describe(item);
            }
        }
        return result;
    }
    // Keyed by row name, so the order of the rows themselves is not part of a comparison.
    std::map<QString, QStringList> describeStack() const {
        std::map<QString, QStringList> result;
        for (const StackRow& row : shown().rows)
            result[row.name] = describeRow(row.name);
        return result;
    }
    std::vector<QUuid> allIds() const { return StackSelectionQueries::allItemIds(shown()); }
    // Gives a word for the cases without a single visible item: empty for no selection, "several"
    // for more than one, and "missing" for a selected id that is no longer in the stack.
    QString selectedLabel() const {
        if (stack->selected.size() != 1)
            return stack->selected.isEmpty() ? QString() : QStringLiteral("several");
        const QUuid selectedId = *stack->selected.begin();
        const std::optional<StackItem> item = window.stackManager->item(selectedId);
        return item ? describe(*item) : QStringLiteral("missing");
    }

    // These three maps are filled while the window is built and stay as they are through later
    // edits, so originals still holds the items as first shown.
    std::map<QUuid, QString> labels;
    std::map<QString, StackItem> originals;
    std::map<char, QUuid> tags;
};

StackEditingPiece stackEditingStopAt(const QString& label, double time) {
    return {label, 0, time, time};
}

// --- deletion ------------------------------------------------------------------------------------------

// Deleting items leaves the rest in place, joins the pieces a deleted stop frame leaves side by side
// and selects the joined clip or the nearest remaining item. One Undo puts back every item with its
// own id and the earlier selection; Redo repeats the deletion with the same joined clip.
TEST(StackEditing, DeletingItemsJoinsSplitPiecesAndUndoesInOneStep) {
    // One row, the items to delete from it and what should remain. The same expectations serve the
    // deletion and its redo, and the row as first described serves the undo.
    struct Case {
        const char* name;
        std::vector<StackEditingPiece> row;
        QStringList selected;
        QStringList after;
        // The item that moves up into the gap is preferred: deleting B from A, B, C selects C. At
        // the end of the row there is none, so deleting B and C selects A.
        QString selectedAfter; // a label, "+…" for a joined clip, empty for nothing
    };
    // Four different tags and gaps between the times, so these clips stay separate when they
    // become neighbours.
    const StackEditingPiece a{"A", 'a', 0, 5}, b{"B", 'b', 10, 15}, c{"C", 'c', 20, 25}, d{"D", 'd', 30, 35};
    // L and R share a tag and meet at 14, so they join into 10–20 once the stop frame between them
    // goes. A start at 14.0005 is half a millisecond off and still joins; one at 14.002 is two
    // milliseconds off and does not.
    const StackEditingPiece left{"L", 'a', 10, 14}, right{"R", 'a', 14, 20};
    const Case cases[] = {
        {"one clip in the middle", {a, b, c}, {"B"}, {"A", "C"}, "C"},
        {"several clips", {a, b, c, d}, {"B", "C"}, {"A", "D"}, "D"},
        {"the last clips of a row", {a, b, c}, {"B", "C"}, {"A"}, "A"},
        {"every clip", {a, b}, {"A", "B"}, {}, ""},
        {"a stop frame at the row's end", {a, stackEditingStopAt("S", 3)}, {"S"}, {"A"}, "A"},
        {"a stop frame between split pieces",
         {left, stackEditingStopAt("S", 14), right},
         {"S"},
         {"+a10-20"},
         "+a10-20"},
        {"pieces within a millisecond",
         {left, stackEditingStopAt("S", 14), {"R", 'a', 14.0005, 20}},
         {"S"},
         {"+a10-20"},
         "+a10-20"},
        {"pieces further apart",
         {left, stackEditingStopAt("S", 14), {"R", 'a', 14.002, 20}},
         {"S"},
         {"L", "R"},
         "R"},
        {"pieces of different tags",
         {left, stackEditingStopAt("S", 14), {"R", 'b', 14, 20}},
         {"S"},
         {"L", "R"},
         "R"},
        {"a stop frame with one of its pieces",
         {left, stackEditingStopAt("S", 14), right},
         {"S", "R"},
         {"L"},
         "L"},
        {"three pieces and two stop frames",
         {{"P1", 'a', 10, 12},
          stackEditingStopAt("S1", 12),
          {"P2", 'a', 12, 15},
          stackEditingStopAt("S2", 15),
          {"P3", 'a', 15, 20}},
         {"S1", "S2"},
         {"+a10-20"},
         "+a10-20"},
        {"an earlier clip and a stop frame between pieces",
         {{"X", 'b', 0, 5}, left, stackEditingStopAt("S", 14), right},
         {"X", "S"},
         {"+a10-20"},
         "+a10-20"},
    };
    for (const Case& c : cases) {
        StackEditingWindow w({{"Play", c.row}});
        const QStringList before = w.describeRow("Play");
        // The labels alone could not show that undo returns the same items, because an equal copy
        // would only differ by its id.
        const std::vector<QUuid> idsBefore = w.allIds();
        w.stack->selected = w.ids(c.selected);

        ASSERT_TRUE(w.window.keyTargets().deleteSelectedStackClips()) << c.name;
        EXPECT_EQ(w.describeRow("Play"), c.after) << c.name;
        EXPECT_EQ(w.selectedLabel(), c.selectedAfter) << c.name;
        EXPECT_EQ(w.undo().undoActionName(), "Delete Clips") << c.name;
        // Includes the id of a newly joined clip, so that the redo below can be held to the same
        // one.
        const std::vector<QUuid> idsAfter = w.allIds();

        w.undo().undo();
        EXPECT_EQ(w.describeRow("Play"), before) << c.name;
        EXPECT_EQ(w.allIds(), idsBefore) << c.name << ": every item back with its own id";
        EXPECT_EQ(w.stack->selected, w.ids(c.selected)) << c.name;
        EXPECT_FALSE(w.undo().canUndo()) << c.name << ": one step";

        // A redo that built the joined clip afresh would read the same in labels but carry another
        // id, and a later step naming the first id would find nothing.
        w.undo().redo();
        EXPECT_EQ(w.allIds(), idsAfter) << c.name << ": redo makes the same items";
        EXPECT_EQ(w.selectedLabel(), c.selectedAfter) << c.name;
        EXPECT_FALSE(w.undo().canRedo()) << c.name;
        // Undoing once more shows that the step still works after it has been redone, not just
        // straight after the deletion.
        w.undo().undo();
        EXPECT_EQ(w.allIds(), idsBefore) << c.name << ": undo again after redo";
    }
}

// Rows selected with clips delete only the rows; one Undo puts them back at their places with their
// own ids and leaves the last of them selected.
TEST(StackEditing, DeletingRowsIsOneStepThatKeepsTheRows) {
    StackEditingWindow w(
        {{"One", {{"A", 'a', 0, 5}}}, {"Two", {{"B", 'b', 0, 5}}}, {"Three", {{"C", 'c', 0, 5}}}});
    const Stack before = w.shown();
    // Rows and a clip are selected together. The clip B lies in the row that stays, so its
    // survival shows that the row selection takes precedence.
    w.stack->rowIds = {w.rowId("One"), w.rowId("Three")};
    w.stack->selected = w.ids({"B"});

    ASSERT_TRUE(w.window.keyTargets().deleteSelectedStackClips());
    EXPECT_EQ(w.rowNames(), QStringList{"Two"});
    EXPECT_EQ(w.describeRow("Two"), QStringList{"B"});
    EXPECT_TRUE(w.stack->selected.isEmpty());
    EXPECT_EQ(w.undo().undoActionName(), "Delete Row");

    w.undo().undo();
    // Compares whole rows, so One must be first and Three last again, with their ids and items
    // unchanged.
    EXPECT_EQ(w.shown().rows, before.rows);
    EXPECT_FALSE(w.undo().canUndo()) << "one step";
    // The undo selects the restored rows one after the other in stack order. The pane's record
    // lists both, while its current selection holds just the last one, Three.
    EXPECT_EQ(w.stack->rowsSelected, (std::vector<QUuid>{w.rowId("One"), w.rowId("Three")}));
    EXPECT_EQ(w.stack->rowIds, QSet<QUuid>{w.rowId("Three")});

    w.undo().redo();
    EXPECT_EQ(w.rowNames(), QStringList{"Two"});
    EXPECT_FALSE(w.undo().canRedo());
    w.undo().undo();
    EXPECT_EQ(w.shown().rows, before.rows);
}

// The commands of the selection are refused, silently and without an undo step, while a
// presentation runs or is about to, while the timeline takes the video commands, and when there is
// nothing for them to act on.
TEST(StackEditing, RefusedCommandsChangeNothing) {
    // Every case starts with A on the clipboard and B selected, a state in which all three
    // commands could act; setup then changes what makes them refuse.
    struct Case {
        const char* name;
        std::function<void(StackEditingWindow&)> setup;
        // The flags say which commands the case expects to be refused. A false one is not called
        // at all, since there it may well act: a paste needs no selection, and a selected row can
        // be deleted although it cannot be copied.
        bool deletes = true;
        bool copies = true;
        bool pastes = true;
    };
    const Case cases[] = {
        {"presenting",
         [](StackEditingWindow& w) { w.window.presentation().stateForTesting().active = true; }},
        {"about to present",
         [](StackEditingWindow& w) { w.window.presentation().stateForTesting().pendingEnter = true; }},
        {"the timeline takes the commands",
         [](StackEditingWindow& w) { w.window.setVideoInputContext(VideoInputContext::track); }},
        {"nothing selected", [](StackEditingWindow& w) { w.stack->selected.clear(); }, true, true, false},
        {"a selection no longer in the stack",
         [](StackEditingWindow& w) { w.stack->selected = {QUuid::createUuid()}; }, true, true, false},
        {"a row alone cannot be copied",
         [](StackEditingWindow& w) {
             w.stack->selected.clear();
             w.stack->rowIds = {w.rowId("One")};
         },
         false, true, false},
    };
    for (const Case& c : cases) {
        StackEditingWindow w({{"One", {{"A", 'a', 0, 5}, {"B", 'b', 10, 15}}}});
        // A is copied while that is still allowed, and then B is selected. A refused copy that
        // wrote to the clipboard all the same would put B there and fail the last check.
        w.stack->selected = w.ids({"A"});
        ASSERT_TRUE(w.window.keyTargets().copySelectedStackClips());
        w.stack->selected = w.ids({"B"});
        const std::vector<QUuid> idsBefore = w.allIds();
        // Runs after the ids are recorded and the clipboard is filled, so what follows is measured
        // under the changed state alone.
        c.setup(w);

        if (c.deletes) {
            EXPECT_FALSE(w.window.keyTargets().deleteSelectedStackClips()) << c.name;
        }
        if (c.copies) {
            EXPECT_FALSE(w.window.keyTargets().copySelectedStackClips()) << c.name;
        }
        if (c.pastes) {
            EXPECT_FALSE(w.window.keyTargets().pasteStackClips()) << c.name;
        }
        EXPECT_EQ(w.allIds(), idsBefore) << c.name;
        EXPECT_FALSE(w.undo().canUndo()) << c.name;
        // The clipboard has one entry per source row, and asserting the size keeps the index below
        // in range. The copied item still has A's own id; pasted items get new ones.
        ASSERT_EQ(w.window.stackClipEditing().stackClipboard().size(), 1u)
            << c.name << ": the clipboard keeps its copy";
        EXPECT_EQ(w.window.stackClipEditing().stackClipboard()[0].items[0].id, w.id("A")) << c.name;
    }
    // A new window in which nothing has been copied, so the refusal comes from the clipboard and
    // not from the state of the window.
    StackEditingWindow empty({{"One", {{"A", 'a', 0, 5}}}});
    EXPECT_FALSE(empty.window.keyTargets().pasteStackClips()) << "an empty clipboard";
}

// --- clipboard -----------------------------------------------------------------------------------------

// Copies go to the ends of the rows they were copied from, whatever is selected now, in one batch and
// one structural change; each paste is one step whose redo brings back the same copies.
TEST(StackEditing, PasteAddsCopiesAtTheEndsOfTheirRows) {
    // B and C come from different rows, and each copy goes to the end of its own row. In Two the
    // copy lands after D, although C itself stands before D.
    StackEditingWindow w(
        {{"One", {{"A", 'a', 0, 5}, {"B", 'b', 10, 15}}}, {"Two", {{"C", 'c', 0, 5}, {"D", 'd', 10, 15}}}});
    w.stack->selected = w.ids({"B", "C"});
    ASSERT_TRUE(w.window.keyTargets().copySelectedStackClips());
    w.stack->selected = w.ids({"A"});
    // The counters have been running since the window was built, so the test looks at the
    // difference.
    const int changesBefore = w.stack->contentChanges;
    const int structuralBefore = w.stack->structuralChanges;

    ASSERT_TRUE(w.window.keyTargets().pasteStackClips());
    EXPECT_EQ(w.describeRow("One"), (QStringList{"A", "B", "+B"}));
    EXPECT_EQ(w.describeRow("Two"), (QStringList{"C", "D", "+C"}));
    EXPECT_EQ(w.stack->selected, w.ids({"A"})) << "the selection stays";
    EXPECT_EQ(w.stack->contentChanges - changesBefore, 1) << "one change report";
    EXPECT_EQ(w.stack->structuralChanges - structuralBefore, 1);
    EXPECT_EQ(w.undo().undoActionName(), "Paste Clips");
    // Kept to show that undoing the second paste leaves the first one's copies alone, and that
    // redoing the first brings back these ids and not further new ones.
    const std::vector<QUuid> afterFirst = w.allIds();

    ASSERT_TRUE(w.window.keyTargets().pasteStackClips());
    // Both copies read "+B" because they match the same original; they are two items with ids of
    // their own.
    EXPECT_EQ(w.describeRow("One"), (QStringList{"A", "B", "+B", "+B"}));

    w.undo().undo();
    EXPECT_EQ(w.allIds(), afterFirst);
    w.undo().undo();
    EXPECT_EQ(w.describeRow("One"), (QStringList{"A", "B"}));
    EXPECT_FALSE(w.undo().canUndo());
    w.undo().redo();
    EXPECT_EQ(w.allIds(), afterFirst) << "redo brings back the same copies";
}

// A paste into rows that have gone reports failure and registers nothing; rows still there take
// their copies.
TEST(StackEditing, PasteIntoRowsThatHaveGone) {
    // The clipboard holds a copy for each of two rows. First one of the rows goes, then both, and
    // a paste counts as successful as long as at least one row could take its copy.
    StackEditingWindow w({{"One", {{"A", 'a', 0, 5}}}, {"Two", {{"B", 'b', 0, 5}}}});
    w.stack->selected = w.ids({"A", "B"});
    ASSERT_TRUE(w.window.keyTargets().copySelectedStackClips());
    w.stack->selected.clear();
    // With the clips deselected and a row selected, the delete command takes out the whole row
    // One.
    w.stack->rowIds = {w.rowId("One")};
    ASSERT_TRUE(w.window.keyTargets().deleteSelectedStackClips());

    ASSERT_TRUE(w.window.keyTargets().pasteStackClips());
    // The paste must not bring back the missing row to have somewhere to put A.
    EXPECT_EQ(w.rowNames(), QStringList{"Two"});
    EXPECT_EQ(w.describeRow("Two"), (QStringList{"B", "+B"}));

    // This row is also called "Two", yet it gets nothing: the paste looks for the row it copied
    // from by id, not by name.
    w.showStack("Other", StackTests::stackWithRows({"Two"}, 1, w.clipVideo));
    const std::vector<QUuid> idsBefore = w.allIds();
    EXPECT_FALSE(w.window.keyTargets().pasteStackClips()) << "another stack: none of the rows is there";
    EXPECT_EQ(w.allIds(), idsBefore);
    // The deletion and the first paste were steps of the earlier stack, and they are not offered
    // here either.
    EXPECT_FALSE(w.undo().canUndo());
}

// A pasted stop frame shows a picture file of its own with the same pixels, keeps its drawings,
// labels and note and is not an automatic title. Neither undoing the paste nor undoing a deletion
// removes a frame file.
TEST(StackEditing, PastedStopFrameHasItsOwnPictureAndKeepsItsDrawings) {
    StackEditingWindow w({{"One", {{"A", 'a', 0, 5}}}});
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    // The item is made first with no picture, because the frame file is saved under the item's id.
    // The file name then goes into the content while the id stays the same.
    StackItem stopFrame = StackItem::make(StackItemContent::stopFrame({w.clipVideo, 3, 2, {}}));
    const QString sourceFile = *FrameCaptureUtility::saveFrameImage(picture, stopFrame.id, w.clipVideo);
    StackStopFrame content = *stopFrame.content.asStopFrame();
    content.imageFilename = sourceFile;
    stopFrame.content = StackItemContent::stopFrame(content);
    // The drawing is a title card and autoTitle is set, so the test can tell the two apart: the
    // copy keeps the drawing as it is but must lose the automatic flag.
    SerializableAnnotation title;
    title.kind = SerializableAnnotation::Kind::label;
    title.text = "Title";
    title.isTitleCard = true;
    stopFrame.annotations = {title};
    stopFrame.note = "Look here";
    stopFrame.labelsDetached = true;
    stopFrame.autoTitle = true;
    w.window.stackManager->insertItem(stopFrame, w.rowId("One"), 1);
    // Reads the stored bytes back, so that the comparison is between two files and not with the
    // picture in memory.
    const QByteArray sourceBytes = *FrameCaptureUtility::readFrameFile(w.clipVideo, sourceFile);

    w.stack->selected = {stopFrame.id};
    ASSERT_TRUE(w.window.keyTargets().copySelectedStackClips());
    ASSERT_TRUE(w.window.keyTargets().pasteStackClips());
    // A paste appends to the row, so the copy is the last item. It is held by value because the
    // undo below takes it out of the stack.
    const StackItem pasted = w.shown().rows[0].items.back();
    ASSERT_NE(pasted.id, stopFrame.id);
    const QString pastedFile = pasted.content.asStopFrame()->imageFilename;
    EXPECT_NE(pastedFile, sourceFile);
    EXPECT_EQ(FrameCaptureUtility::readFrameFile(w.clipVideo, pastedFile), sourceBytes);
    EXPECT_EQ(pasted.annotations, stopFrame.annotations);
    EXPECT_EQ(pasted.note, stopFrame.note);
    EXPECT_TRUE(pasted.labelsDetached);
    EXPECT_FALSE(pasted.autoTitle);

    // The file has to outlive the undo, because redo puts back the same item with the same file
    // name and would otherwise show no picture.
    w.undo().undo();
    EXPECT_FALSE(w.window.stackManager->item(pasted.id));
    EXPECT_TRUE(FrameCaptureUtility::readFrameFile(w.clipVideo, pastedFile)) << "undo keeps the file";
    w.undo().redo();
    EXPECT_EQ(w.window.stackManager->item(pasted.id), pasted);

    // Deletes, undoes, redoes and undoes again. The item ends up back in the stack, so a file
    // removed in any of these steps would leave it without its picture.
    w.stack->selected = {stopFrame.id};
    ASSERT_TRUE(w.window.keyTargets().deleteSelectedStackClips());
    w.undo().undo();
    w.undo().redo();
    w.undo().undo();
    EXPECT_TRUE(w.window.stackManager->item(stopFrame.id));
    EXPECT_TRUE(FrameCaptureUtility::readFrameFile(w.clipVideo, sourceFile)) << "no deletion step removes it";
}

// --- drags -----------------------------------------------------------------------------------------------

// A dragged clip, or several as one block, moves in one step: one Undo puts every item back where it
// stood, Redo moves them again.
TEST(StackEditing, MovesAreOneStepEach) {
    struct Case {
        const char* name;
        QStringList moved;
        QString toRow;
        // Counted after the moved items have been taken out. Moving A to 2 within A, B, C leaves
        // B, C and inserts at the end. Moving C and D to 1 in the row D, E leaves just E and gives
        // E, C, D.
        qint64 index;
        std::map<QString, QStringList> after;
    };
    const Case cases[] = {
        {"one clip along its row", {"A"}, "One", 2, {{"One", {"B", "C", "A"}}, {"Two", {"D", "E"}}}},
        {"one clip to another row", {"A"}, "Two", 1, {{"One", {"B", "C"}}, {"Two", {"D", "A", "E"}}}},
        {"a block to the row's start", {"B", "C"}, "One", 0, {{"One", {"B", "C", "A"}}, {"Two", {"D", "E"}}}},
        {"a block from two rows", {"C", "D"}, "Two", 1, {{"One", {"A", "B"}}, {"Two", {"E", "C", "D"}}}},
        {"a block of every other clip",
         {"A", "C"},
         "Two",
         0,
         {{"One", {"B"}}, {"Two", {"A", "C", "D", "E"}}}},
    };
    for (const Case& c : cases) {
        StackEditingWindow w({{"One", {{"A", 'a', 0, 5}, {"B", 'b', 0, 5}, {"C", 'c', 0, 5}}},
                              {"Two", {{"D", 'd', 0, 5}, {"E", 'e', 0, 5}}}});
        const std::map<QString, QStringList> before = w.describeStack();
        // The order of this list is the order in which the block is put down, whichever rows the
        // clips come from.
        std::vector<QUuid> moved;
        for (const QString& label : c.moved)
            moved.push_back(w.id(label));
        // The pane reports a single clip and a block through separate callbacks, and both have to
        // give one undo step with the same name.
        if (moved.size() == 1)
            w.stack->onClipMoved(moved.front(), w.rowId(c.toRow), c.index);
        else
            w.stack->onClipsMoved(moved, w.rowId(c.toRow), c.index);

        EXPECT_EQ(w.describeStack(), c.after) << c.name;
        EXPECT_EQ(w.undo().undoActionName(), "Move Clip") << c.name;
        // Only the move of a single clip is checked for its selection.
        if (moved.size() == 1) {
            EXPECT_EQ(w.stack->selected, QSet<QUuid>{moved.front()}) << c.name;
        }
        w.undo().undo();
        EXPECT_EQ(w.describeStack(), before) << c.name;
        EXPECT_FALSE(w.undo().canUndo()) << c.name << ": one step";
        w.undo().redo();
        EXPECT_EQ(w.describeStack(), c.after) << c.name;
        EXPECT_FALSE(w.undo().canRedo()) << c.name;
        // A second undo after the redo checks that the step can still find the moved items and
        // their old places.
        w.undo().undo();
        EXPECT_EQ(w.describeStack(), before) << c.name;
    }
}

// Copies of the dragged clips go in one after another from the drop's index, skipping clips that
// have gone; the drop is one step whose redo brings back the same copies. A drop on a row that has
// gone copies nothing and leaves no step.
TEST(StackEditing, CopyDragInsertsCopiesInOneStep) {
    StackEditingWindow w({{"One", {{"A", 'a', 0, 5}, {"B", 'b', 0, 5}}}, {"Two", {{"C", 'c', 0, 5}}}});
    // The id in the middle belongs to no item. It is skipped without leaving a gap, so the copy of
    // A goes to 0, the copy of B to 1, and C moves on to 2.
    w.stack->onClipsCopied({w.id("A"), QUuid::createUuid(), w.id("B")}, w.rowId("Two"), 0);
    EXPECT_EQ(w.describeRow("Two"), (QStringList{"+A", "+B", "C"}));
    EXPECT_EQ(w.describeRow("One"), (QStringList{"A", "B"}));
    EXPECT_EQ(w.undo().undoActionName(), "Copy Clip");
    const std::vector<QUuid> after = w.allIds();

    w.undo().undo();
    EXPECT_EQ(w.describeRow("Two"), QStringList{"C"});
    EXPECT_FALSE(w.undo().canUndo());
    w.undo().redo();
    EXPECT_EQ(w.allIds(), after);

    const std::vector<QUuid> idsBefore = w.allIds();
    // The row id is a new one that no row has. The step name alone could not show that nothing was
    // registered, since the earlier copy has the same name, so the undo below checks what is
    // actually taken back.
    w.stack->onClipsCopied({w.id("A")}, QUuid::createUuid(), 0);
    EXPECT_EQ(w.allIds(), idsBefore);
    EXPECT_EQ(w.undo().undoActionName(), "Copy Clip");
    w.undo().undo();
    EXPECT_EQ(w.describeRow("Two"), QStringList{"C"}) << "the only step left is the first copy";
}

// A project window over the real stack editor rather than a stand-in pane.
struct StackEditorWindow {
    // Replaces only the timeline and tag panes with fakes and leaves the stack pane to the window.
    // The stack reaches it as a project's would: encoded into the document under a name and then
    // installed from there.
    explicit StackEditorWindow(const Stack& stack) {
        window.paneMakers.timeline = [](MainWindowController& owner) {
            return std::make_unique<FakeTimelinePane>(owner.tagManager.get());
        };
        window.paneMakers.tagWindow = [](MainWindowController&) {
            return std::make_unique<FakeTagWindowPane>();
        };
        window.trackRowStore = &rows;
        window.documentProvider = [this] { return document.get(); };
        // An empty manager for the window to load with; installing the document's stack afterwards
        // brings in the real content.
        window.stackManager = std::make_shared<StackManager>(Stack::make());
        window.loadView();
        window.globalUndoManager()->setGroupsByEvent(false);
        document->stacksData["Main"] = stack.encode();
        // Must be the key used just above, as this name picks which of the stored stacks is shown.
        document->currentStackName = "Main";
        window.installActiveStackManager(*document);
        window.setVideoInputContext(VideoInputContext::stack);
    }
    // The cast is unchecked and holds only because no fake stack pane is set in the constructor.
    StackController& editor() const {
        return *static_cast<StackControllerPane*>(window.stackPane())->controller();
    }
    std::vector<QUuid> shownIds() const {
        return StackSelectionQueries::allItemIds(window.stackManager->stack());
    }

    // The store and the document are declared before the window, so they are destroyed after it;
    // the window refers to both without owning them.
    TrackRowStore rows;
    std::unique_ptr<ProjectDocument> document = std::make_unique<ProjectDocument>();
    MainWindowController window;
};

// Through the stack editor itself: the editor's clip views and selection follow the join, its undo
// and its redo.
TEST(StackEditing, TheStackEditorFollowsADeletionItsUndoAndRedo) {
    const QUrl video = ProjectWindowTests::video("match.mov");
    StackItem left = StackTests::clip(video, 10, 14);
    StackItem right = StackTests::clip(video, 14, 20);
    // The right clip takes over the left one's tag. Times that meet at 14 are not enough, as
    // pieces of different tags stay apart.
    StackClip rightClip = *right.content.asClip();
    rightClip.sourceTagId = left.content.asClip()->sourceTagId;
    right.content = StackItemContent::clip(rightClip);
    const StackItem stopFrame = StackItem::make(StackItemContent::stopFrame({video, 14, 2, {}}));
    Stack stack = Stack::make(video);
    StackRow row = StackRow::make("Play");
    row.items = {left, stopFrame, right};
    stack.rows.push_back(row);
    StackEditorWindow w(stack);
    ASSERT_EQ(w.editor().clipViews().size(), 3);

    // Selects through the editor, so the deletion acts on the editor's real selection and undo has
    // that selection to restore.
    w.editor().selectClip(stopFrame.id);
    ASSERT_TRUE(w.window.keyTargets().deleteSelectedStackClips());
    // Asserted, because front() on the next line needs an item.
    ASSERT_EQ(w.shownIds().size(), 1u);
    const QUuid joined = w.shownIds().front();
    EXPECT_EQ(w.editor().clipViews().keys(), QList<QUuid>{joined});
    EXPECT_EQ(w.editor().selectedItemIds, QSet<QUuid>{joined});

    // Undo and redo go through the window's commands here instead of the undo manager, so the path
    // from command to editor is covered too.
    w.window.keyTargets().globalUndo();
    EXPECT_EQ(w.shownIds(), (std::vector<QUuid>{left.id, stopFrame.id, right.id}));
    EXPECT_EQ(w.editor().clipViews().size(), 3);
    EXPECT_EQ(w.editor().selectedItemIds, QSet<QUuid>{stopFrame.id});

    // The view and the item must carry the id from the first deletion again, so the editor shows
    // the same joined clip and not a new one.
    w.window.keyTargets().globalRedo();
    EXPECT_EQ(w.shownIds(), std::vector<QUuid>{joined});
    EXPECT_EQ(w.editor().clipViews().keys(), QList<QUuid>{joined});
}

} // namespace
