/*
 * Drives a main window through splitting a clip at the playhead, editing clip and tag notes, and
 * copying and pasting drawings, and checks the stack, the selection and the undo history that
 * result. The first fixture joins three generated videos into one timeline over a four-item row,
 * so a test places the playhead in timeline seconds, picks a selection and calls a command on the
 * window's key targets. The second fixture gives the overlay two stop frames to switch between,
 * and small factories build equal drawings anew on each call, so a pasted copy can be compared
 * with an untouched one. The last test leaves both fixtures aside and runs a split and a note edit
 * through the real stack editor.
 */
#include "Annotations/LayerGeometry.h"
#include "Annotations/ui/AnnotationOverlayView.h"
#include "App/Footage/PlayerSeeking.h"
#include "App/Presentation/WindowPresentation.h"
#include "App/Selection/WindowSelection.h"
#include "App/StackClips/SplitAndNotes.h"
#include "App/StackControllerPane.h"
#include "Controls/ui/TextCardPopover.h"
#include "Platform/Media/Composition.h"
#include "Player/ui/VideoPlayerView.h"
#include "Stack/ui/StackController.h"
#include "StackTestWindow.h"
#include "support/MediaFixtures.h"

#include <QLineEdit>
#include <gtest/gtest.h>

#include <set>

using Platform::MediaTime;

namespace {

// A project of three videos (a 10 s, b 20 s, c 30 s) played as one timeline, with one stack row
// "Row" holding: a clip of a 2–8, a stop frame, a clip of c 10–20 and a clip of c 22–28.
struct SplitAndNotesWindow : StackTestWindow {
    // Builds the movies and the timeline first, then loads the player, then shows the stack,
    // because the clips are made from the URLs that the loop writes into a and c.
    SplitAndNotesWindow() {
        Platform::Media::Composition composition;
        // The loop holds pointers to the members, so each pass can store its generated URL in
        // place. The first element spells out std::pair so that the two braced ones after it take
        // the same type.
        for (const auto& [video, seconds] : {std::pair{&a, 10.0}, {&b, 20.0}, {&c, 30.0}}) {
            TestSupport::MovieRecipe recipe;
            recipe.width = 64;
            recipe.height = 48;
            recipe.frameRate = 5;
            recipe.withAudio = false;
            recipe.durationSeconds = seconds;
            *video = QUrl::fromLocalFile(TestSupport::MediaFixtures::movie(recipe));
            // The same length goes to the source group and to the composition, in the same order,
            // so both agree where a video starts: a at 0, b at 10, c at 10 + 20 = 30.
            document->sourceGroup.append(ProjectWindowTests::key(*video), seconds);
            composition.appendSegment(*video, {MediaTime::fromSeconds(0), MediaTime::fromSeconds(seconds)});
        }
        VideoPlayerView* player = window.videoPlayerView();
        // What loading a project's videos gives the player: its sources and their files.
        player->sourceGroupProvider = [this]() -> std::optional<SourceGroup> {
            return document->sourceGroup;
        };
        // Keys are parsed directly as URLs, with no table in between, so what
        // ProjectWindowTests::key returns must be text that QUrl can read back.
        player->sourceURLResolver = [](const QString& key) -> std::optional<QUrl> { return QUrl(key); };
        // Both providers are set before the load, so they can already answer if the player asks
        // for them while it loads.
        player->loadVideo(a, composition);

        Stack made = Stack::make();
        StackRow row = StackRow::make("Row");
        StackItem first = StackTests::clip(a, 2, 8);
        StackItem still = StackItem::make(StackItemContent::stopFrame({a, 5, 2, "still.png"}));
        // Trims are in the video's own seconds. Since c starts at 30 on the timeline, this clip
        // lies under playhead positions 40 to 50.
        StackItem middle = StackTests::clip(c, 10, 20);
        // The note, the label and the detached flag are there for the undo test, which checks that
        // a split copies the note and label to both halves and that the joined clip has all three
        // again.
        middle.note = QStringLiteral("watch the elbow");
        middle.appliedLabels = {AssignedTagLabel{QUuid::createUuid(), QUuid::createUuid(),
                                                 QStringLiteral("Serve"), QDateTime::currentDateTimeUtc()}};
        middle.labelsDetached = true;
        StackItem last = StackTests::clip(c, 22, 28);
        row.items = {first, still, middle, last};
        made.rows.push_back(row);
        showStack("Main", made);
        // The ids come from the local items; the row holds copies of these, which keep the same
        // ids.
        clipA = first.id;
        stopFrame = still.id;
        clipC = middle.id;
        clipC2 = last.id;
    }

    // Takes seconds on the joined timeline, not a video's own time: 44 lands in c at 44 - 30 = 14.
    void playheadAt(double globalSeconds) {
        window.playerSeeking().seekVideoPlayer(MediaTime::fromSeconds(globalSeconds, 600));
    }

    // Needs a stack with at least one row, as front() of an empty container is undefined. Use the
    // reference at once; to compare across an edit, copy what is needed first, as ids() does.
    const std::vector<StackItem>& items() const { return shown().rows.front().items; }

    // The trims of the row's clips, stop frames left out.
    std::vector<std::pair<double, double>> clipTrims() const {
        // asClip() gives null for a stop frame, so the untouched row of four items yields three
        // pairs. Comparing the doubles exactly works because the cuts these tests make fall on
        // whole seconds.
        std::vector<std::pair<double, double>> trims;
        for (const StackItem& item : items()) {
            if (const StackClip* clip = item.content.asClip())
                trims.emplace_back(clip->trimStart, clip->trimEnd);
        }
        return trims;
    }

    // Row order with stop frames included, so a position here is also the position in items().
    std::vector<QUuid> ids() const {
        std::vector<QUuid> result;
        for (const StackItem& item : items())
            result.push_back(item.id);
        return result;
    }

    QUrl a, b, c;
    // Ids of the items as first shown. A split takes clipC out of the row, and undo joins the
    // halves under a new id, so the joined clip has to be found by position instead.
    QUuid clipA, stopFrame, clipC, clipC2;
};

using SplitAndNotesTrims = std::vector<std::pair<double, double>>;
// The expected trims when the command refuses to cut. Its size, 3, is also the yardstick that
// tells a cutting case from a refused one.
const SplitAndNotesTrims kSplitAndNotesUncut{{2, 8}, {10, 20}, {22, 28}};

} // namespace

// Each case runs in a window of its own, so no playhead, selection or undo step leaks into the
// next. The command is judged by the trims it leaves, by whether it registered a step and, after a
// cut, by what it selected.
TEST(MainWindowSplitAndNotes, SplitCutsTheOneTargetClipOnItsOwnVideo) {
    enum class Pick { none, a, c, stopFrame, aAndC };
    const struct {
        const char* name;
        // Positions near an edge are refused: 2.1 and 7.9 would each leave a piece of only 0.1 s
        // of the clip 2–8, while 5 leaves 3 s on both sides and cuts.
        double playhead; // on the joined timeline: a.mov 0–10, b.mov 10–30, c.mov 30–60
        // With nothing or just a stop frame selected, the clip under the playhead is the target.
        // One selected clip is the only candidate, even if the playhead is over another clip, and
        // two selected clips leave no single target.
        Pick selection;
        bool presenting;
        // Also steers the later checks: a list longer than the uncut one means a step and a new
        // selection are expected. At 44 the clip 10–20 becomes 10–14 and 14–20, which makes four
        // trims.
        SplitAndNotesTrims trims;
    } cases[] = {
        {"inside a clip", 44, Pick::none, false, {{2, 8}, {10, 14}, {14, 20}, {22, 28}}},
        {"a selected clip, on its own video", 5, Pick::a, false, {{2, 5}, {5, 8}, {10, 20}, {22, 28}}},
        {"0.1 s after the start", 2.1, Pick::none, false, kSplitAndNotesUncut},
        {"0.1 s before the end", 7.9, Pick::none, false, kSplitAndNotesUncut},
        {"at the end: no clip under the playhead", 8, Pick::none, false, kSplitAndNotesUncut},
        {"a selected clip lying elsewhere", 5, Pick::c, false, kSplitAndNotesUncut},
        // b.mov's own time 15 lies inside c.mov's clip 10–20; on c.mov the playhead stands at -5.
        {"a selected clip of another video", 25, Pick::c, false, kSplitAndNotesUncut},
        {"a selected stop frame: the clip under the playhead",
         44,
         Pick::stopFrame,
         false,
         {{2, 8}, {10, 14}, {14, 20}, {22, 28}}},
        {"several selected clips", 44, Pick::aAndC, false, kSplitAndNotesUncut},
        {"presentation enabled", 44, Pick::none, true, kSplitAndNotesUncut},
    };
    for (const auto& c : cases) {
        SplitAndNotesWindow w;
        w.playheadAt(c.playhead);
        // Built inside the loop because the item ids are created anew with each window.
        const std::map<Pick, QSet<QUuid>> selections{{Pick::none, {}},
                                                     {Pick::a, {w.clipA}},
                                                     {Pick::c, {w.clipC}},
                                                     {Pick::stopFrame, {w.stopFrame}},
                                                     {Pick::aAndC, {w.clipA, w.clipC}}};
        w.stack->selected = selections.at(c.selection);
        // Sets only the flag for a presentation about to start; none has to run for the command to
        // be refused.
        w.window.presentation().stateForTesting().pendingEnter = c.presenting;
        // Taken before the split, since the new items are recognised by ids that are not in this
        // list.
        const std::vector<QUuid> before = w.ids();
        w.userStep([&] { w.window.keyTargets().splitClipAtPlayhead(); });
        EXPECT_EQ(w.clipTrims(), c.trims) << c.name;
        const bool cut = c.trims.size() > kSplitAndNotesUncut.size();
        // A refused split must leave the history empty, not add a step that does nothing.
        EXPECT_EQ(w.undo().canUndo(), cut) << c.name;
        if (cut) {
            EXPECT_EQ(w.undo().undoActionName(), "Split Clip") << c.name;
            // The halves are the two new items; the right one comes later in the row.
            QUuid rightHalf;
            // Both halves have new ids and each match overwrites the last, so the later one stays.
            // For the cut at 44 the new ids stand at positions 2 and 3, and position 3 is kept.
            for (const QUuid& id : w.ids()) {
                if (std::find(before.begin(), before.end(), id) == before.end())
                    rightHalf = id;
            }
            EXPECT_EQ(w.stack->selected, QSet<QUuid>{rightHalf}) << c.name << ": the right half is selected";
        }
    }
}

// Undo does not bring back the original item but joins the halves into a clip with an id of its
// own; from then on undo and redo swap that one clip and the same two halves. Steps that refer to
// items by id depend on these ids staying the same.
TEST(MainWindowSplitAndNotes, UndoAndRedoOfASplitSwapTheSameItems) {
    SplitAndNotesWindow w;
    // A copy taken before the split, because afterwards the manager no longer has an item with
    // this id.
    const StackItem original = *w.window.stackManager->item(w.clipC);
    w.playheadAt(44);
    w.userStep([&] { w.window.keyTargets().splitClipAtPlayhead(); });
    // The row is now clipA, stopFrame, left half, right half, clipC2, which is why the halves are
    // read at positions 2 and 3 below.
    const std::vector<QUuid> split = w.ids();
    ASSERT_EQ(split.size(), 5u);
    const QUuid left = split[2];
    const QUuid right = split[3];

    w.undo().undo();
    ASSERT_EQ(w.items().size(), 4u) << "the manager's own removals were not recorded as further steps";
    const StackItem merged = w.items()[2];
    // The ids differ on purpose, so the whole items cannot be compared; content, note, labels and
    // the detached flag are checked one by one.
    EXPECT_NE(merged.id, original.id);
    EXPECT_EQ(*merged.content.asClip(), *original.content.asClip()) << "10–20 again";
    EXPECT_EQ(merged.note, original.note);
    EXPECT_EQ(merged.appliedLabels, original.appliedLabels);
    EXPECT_TRUE(merged.labelsDetached);
    EXPECT_EQ(w.stack->selected, QSet<QUuid>{merged.id});
    EXPECT_EQ(w.undo().redoActionName(), "Split Clip");

    // Two rounds, because a redo that made new halves or an undo that made another joined clip
    // would still give the right trims. Comparing ids with those from before the first undo, and
    // with the first joined clip, exposes either.
    for (int round = 0; round < 2; ++round) {
        w.undo().redo();
        EXPECT_EQ(w.ids(), split) << "redo puts back the very halves, in place";
        EXPECT_EQ(w.clipTrims(), (SplitAndNotesTrims{{2, 8}, {10, 14}, {14, 20}, {22, 28}}));
        for (const QUuid& half : {left, right}) {
            EXPECT_EQ(w.window.stackManager->item(half)->note, original.note);
            EXPECT_EQ(w.window.stackManager->item(half)->appliedLabels, original.appliedLabels);
        }
        w.undo().undo();
        EXPECT_EQ(w.ids(), (std::vector<QUuid>{w.clipA, w.stopFrame, merged.id, w.clipC2}))
            << "every undo restores the same joined clip";
    }
    EXPECT_FALSE(w.undo().canUndo()) << "one step for the split";
}

// The refused cases come first because nothing resets noteEditedItem in between: once the single
// stop frame has opened the editor, an empty value could no longer be told from a leftover.
TEST(MainWindowSplitAndNotes, ClipNoteEditorOpensOnlyForOneSelectedItem) {
    SplitAndNotesWindow w;
    w.stack->selected = {w.clipA, w.clipC};
    w.window.keyTargets().editStackClipNote();
    EXPECT_FALSE(w.stack->noteEditedItem);
    w.stack->selected = {};
    w.window.keyTargets().editStackClipNote();
    EXPECT_FALSE(w.stack->noteEditedItem);
    w.stack->selected = {w.stopFrame};
    w.window.keyTargets().editStackClipNote();
    EXPECT_EQ(w.stack->noteEditedItem, w.stopFrame);
}

// A tag's notes hold a generated part followed by the user's own text. The editor shows and
// replaces only the second, so each commit is checked against userNotes() and the start of the
// whole string.
TEST(MainWindowSplitAndNotes, TagNoteEditsReplaceOnlyTheUsersPartWithUndo) {
    SplitAndNotesWindow w;
    VideoTag tag = w.addTag(QStringLiteral("Serve"), 3); // notes "Button: Serve"
    w.window.selection().setEditedTag(tag);
    w.window.keyTargets().editTrackTagNote();
    ASSERT_TRUE(w.timeline->noteEditor);
    EXPECT_EQ(w.timeline->noteEditor->caption, "Note · Serve");
    EXPECT_EQ(w.timeline->noteEditor->text, std::nullopt) << "no user note: the placeholder shows";

    // The commit trims surrounding white space: the two leading spaces and the line break are gone
    // from the stored note.
    w.userStep([&] { w.timeline->noteCommit(QStringLiteral("  keep the elbow up\n")); });
    // Reads the manager anew at every call, so it sees each edit, undo and redo. It needs at least
    // one tag and is not used once the list has been emptied below.
    const auto stored = [&] { return w.window.tagManager->tags().front(); };
    EXPECT_EQ(stored().userNotes(), "keep the elbow up");
    EXPECT_TRUE(stored().notes.startsWith("Button: Serve")) << "the generated part stays";
    EXPECT_EQ(w.undo().undoActionName(), "Edit Note");
    EXPECT_EQ(w.timeline->labelSearchFilters, 1) << "the label search reads notes";

    // The editor opens on the stored note, even when the remembered tag is an older copy.
    w.window.keyTargets().editTrackTagNote();
    EXPECT_EQ(w.timeline->noteEditor->text, "keep the elbow up");
    // With its trailing space trimmed this equals the stored note, so no step is made. The single
    // undo that follows therefore reaches the first edit and leaves an empty note.
    w.userStep([&] { w.timeline->noteCommit(QStringLiteral("keep the elbow up ")); });
    w.undo().undo();
    EXPECT_EQ(stored().userNotes(), "") << "an unchanged note added no step of its own";
    EXPECT_FALSE(w.undo().canUndo());
    w.undo().redo();
    EXPECT_EQ(stored().userNotes(), "keep the elbow up");

    // A tag removed while its editor was open is not brought back.
    w.window.keyTargets().editTrackTagNote();
    // Empties the list under the open editor, so the late commit finds no tag to write to and must
    // not create one.
    w.window.tagManager->setTags({});
    w.timeline->noteCommit(QStringLiteral("late"));
    EXPECT_TRUE(w.window.tagManager->tags().empty());

    // With an empty name there is nothing to put after "Note ·", so the caption falls back to a
    // fixed text.
    VideoTag untitled = w.addTag(QString(), 6);
    w.window.selection().setEditedTag(untitled);
    w.window.keyTargets().editTrackTagNote();
    EXPECT_EQ(w.timeline->noteEditor->caption, "Tag note");
}

namespace {

// A window whose overlay shows two stop frames' drawings, one at a time.
struct SplitAndNotesDrawingWindow : WiredWindow {
    // Each pass makes a separate stop frame and stores its id through the pointer, so first and
    // second can be told apart when drawings are counted.
    SplitAndNotesDrawingWindow() {
        for (QUuid* id : {&first, &second}) {
            const StackItem item = StackItem::make(
                StackItemContent::stopFrame({QUrl::fromLocalFile("/videos/game.mp4"), 1, 2, "f.png"}));
            window.stackManager->appendStandaloneStopFrame(item, "Frames");
            *id = item.id;
        }
        overlay()->resize(400, 300);
        // The video fills the whole 400 by 300 view, so a point such as (20, 20) is the same
        // measured from the view's corner or from the video's.
        overlay()->setVideoRect(QRectF(0, 0, 400, 300));
    }
    AnnotationOverlayView* overlay() const { return window.videoPlayerView()->annotationOverlay(); }
    // Passing no id means plain video. The id is set before the mode, so stop-frame mode is not
    // switched on while the previous frame's id is still in place.
    void show(const std::optional<QUuid>& stopFrame) {
        overlay()->currentStopFrameId = stopFrame;
        overlay()->setStopFrameMode(stopFrame.has_value());
    }
    // A drawing on screen, selected.
    void select(const AnnotationLayerPtr& layer) {
        // The insertion is a user step of its own; the selection stays outside it.
        userStep([&] { overlay()->insertAnnotationLayer(layer); });
        overlay()->selectAnnotation(layer);
    }
    // Counts what the stack manager has stored, not what the overlay shows. The id must belong to
    // an item in the stack, since the result of item() is dereferenced unchecked.
    size_t storedDrawings(const QUuid& id) const { return window.stackManager->item(id)->annotations.size(); }
    QUuid first, second;
};

// Fills both the plain style fields and the keyed values, so that a field dropped on copy or paste
// shows up as a difference. The line's start and end values repeat the two points of the path.
AnnotationLayerPtr splitAndNotesDashedArrow() {
    auto layer = std::make_shared<ShapeAnnotationLayer>();
    AnnotationPath path;
    path.moveTo({20, 20});
    path.lineTo({120, 60});
    layer->path = path;
    layer->position = QPointF(5, 7);
    layer->strokeColor = Qt::yellow;
    layer->lineWidth = 6;
    layer->lineDashPattern = {8, 4};
    layer->roundCaps = false;
    layer->setValue(AnnotationKeys::tool, "arrow");
    layer->setValue(AnnotationKeys::arrowVariant, "dashed");
    layer->setValue(AnnotationKeys::lineStart, QPointF(20, 20));
    layer->setValue(AnnotationKeys::lineEnd, QPointF(120, 60));
    return layer;
}

// The even-odd rule makes the hole: (140, 130) lies inside both the rectangle and the ellipse, an
// even count, and stays clear, while (10, 10) lies inside the rectangle only and is darkened.
AnnotationLayerPtr splitAndNotesSpotlight() {
    auto layer = std::make_shared<ShapeAnnotationLayer>();
    AnnotationPath path;
    path.addRect(QRectF(0, 0, 400, 300));
    path.addEllipse(QRectF(100, 100, 80, 60));
    layer->path = path;
    layer->fillColor = QColor(0, 0, 0, 150);
    layer->evenOddFill = true;
    layer->setValue(AnnotationKeys::tool, "circle");
    layer->setValue(AnnotationKeys::circleStyle, "spotlight");
    return layer;
}

AnnotationLayerPtr splitAndNotesPicture() {
    QImage picture(160, 90, QImage::Format_ARGB32);
    // A QImage made from a size has uninitialised pixels. Without the fill, two pictures from two
    // calls could differ and the later image comparison would mean nothing.
    picture.fill(Qt::green);
    auto layer = std::make_shared<ImageAnnotationLayer>(picture, "ABC_pasted.png");
    layer->frame = QRectF(40, 50, 160, 90);
    return layer;
}

AnnotationLayerPtr splitAndNotesTitle() {
    auto layer = std::make_shared<TextAnnotationLayer>();
    layer->text = "Title";
    layer->frame = QRectF(30, 40, 200, 50);
    layer->foregroundColor = Qt::blue;
    layer->backgroundColor = QColor(Qt::white);
    layer->borderWidth = 2;
    layer->cornerRadius = 6;
    layer->alignment = 2;
    // Marks the text as a title card, the one value that a paste is expected to drop.
    layer->setValue(AnnotationKeys::isTitleCard, true);
    return layer;
}

} // namespace

// Copies a drawing, alters the original, pastes twice and compares each paste with a freshly made
// drawing. The original cannot serve as the yardstick, because it no longer has the values it was
// copied with.
TEST(MainWindowSplitAndNotes, PastedDrawingsKeepEveryStyleField) {
    const struct {
        const char* name;
        // A factory rather than a finished layer, as the test needs several equal but separate
        // drawings: one to copy and fresh ones to compare with.
        AnnotationLayerPtr (*make)();
    } cases[] = {{"dashed arrow", splitAndNotesDashedArrow},
                 {"spotlight", splitAndNotesSpotlight},
                 {"picture", splitAndNotesPicture},
                 {"title", splitAndNotesTitle}};
    for (const auto& c : cases) {
        SplitAndNotesDrawingWindow w;
        const AnnotationLayerPtr original = c.make();
        w.select(original);
        ASSERT_TRUE(w.window.keyTargets().copySelectedAnnotation()) << c.name;
        // If the clipboard merely held the same layer, this change would turn up in both pastes.
        original->setValue(AnnotationKeys::tool, "changed after the copy");

        std::vector<AnnotationLayerPtr> pasted;
        for (int paste = 0; paste < 2; ++paste) {
            w.userStep([&] { EXPECT_TRUE(w.window.keyTargets().pasteAnnotation()) << c.name; });
            pasted.push_back(w.overlay()->layers().back());
        }
        ASSERT_NE(pasted[0], pasted[1]) << c.name << ": two drawings";
        for (const AnnotationLayerPtr& copy : pasted) {
            EXPECT_NE(copy, original) << c.name;
            // Both pastes are measured from the copied drawing, not from each other, so the second
            // one also lands at (10, 10) from it and not at (20, 20).
            EXPECT_EQ(layerPosition(*copy), layerPosition(*c.make()) + QPointF(10, 10))
                << c.name << ": every paste lands 10 points from the copied drawing";
            // Compared with a fresh original moved to the same place: nothing else differs, apart
            // from the authoring stamp the overlay writes and, for a title, the title-card key.
            AnnotationLayerPtr expected = c.make();
            setLayerPosition(*expected, layerPosition(*copy));
            // An invalid QVariant stands for no value. The other three drawings never had this
            // key, so only the title's expectation changes.
            expected->setValue(AnnotationKeys::isTitleCard, QVariant());
            // The stamp goes on last, when the expected layer already stands where the copy does
            // and has lost its title key.
            w.overlay()->stampAnnotationOriginals(expected);
            EXPECT_EQ(copy->values(), expected->values()) << c.name;
            EXPECT_FALSE(AnnotationOverlayView::isTitleLayer(*copy)) << c.name;
            // These style fields are compared by type as well as through values(). The static
            // casts are valid because the expected layer comes from the same factory as the
            // drawing that was copied.
            if (auto shape = std::dynamic_pointer_cast<ShapeAnnotationLayer>(copy)) {
                const auto& want = static_cast<const ShapeAnnotationLayer&>(*expected);
                EXPECT_EQ(shape->lineDashPattern, want.lineDashPattern) << c.name;
                EXPECT_EQ(shape->strokeColor, want.strokeColor) << c.name;
                EXPECT_EQ(shape->fillColor, want.fillColor) << c.name;
                EXPECT_EQ(shape->lineWidth, want.lineWidth) << c.name;
                EXPECT_EQ(shape->evenOddFill, want.evenOddFill) << c.name;
                EXPECT_EQ(shape->roundCaps, want.roundCaps) << c.name;
                EXPECT_EQ(shape->path->boundingRect(), want.path->boundingRect()) << c.name;
            } else if (auto picture = std::dynamic_pointer_cast<ImageAnnotationLayer>(copy)) {
                EXPECT_EQ(picture->imageFilename, "ABC_pasted.png");
                EXPECT_DOUBLE_EQ(picture->aspectRatio, 160.0 / 90.0);
                EXPECT_EQ(picture->image, static_cast<const ImageAnnotationLayer&>(*expected).image);
                EXPECT_EQ(picture->frame, expected->frame);
            } else if (auto text = std::dynamic_pointer_cast<TextAnnotationLayer>(copy)) {
                const auto& want = static_cast<const TextAnnotationLayer&>(*expected);
                EXPECT_EQ(text->text, "Title");
                EXPECT_EQ(text->foregroundColor, want.foregroundColor);
                EXPECT_EQ(text->backgroundColor, want.backgroundColor);
                EXPECT_EQ(text->borderWidth, want.borderWidth);
                EXPECT_EQ(text->cornerRadius, want.cornerRadius);
                EXPECT_EQ(text->alignment, want.alignment);
                EXPECT_EQ(text->frame, want.frame);
            }
        }
        // Moving one copy would move the other, or the clipboard's drawing, if they shared a
        // layer.
        setLayerPosition(*pasted[0], QPointF(300, 200));
        EXPECT_NE(layerPosition(*pasted[1]), QPointF(300, 200)) << c.name << ": the copies are independent";
        EXPECT_EQ(layerPosition(*w.window.splitAndNotes().annotationClipboard()), layerPosition(*c.make()))
            << c.name << ": the clipboard's copy never moves";
    }
}

// One copied drawing is pasted in turn with the second stop frame and with plain video on screen;
// where it ends up depends on what is shown at that moment, not on where it was copied.
TEST(MainWindowSplitAndNotes, DrawingsPasteOntoWhateverIsOnScreen) {
    SplitAndNotesDrawingWindow w;
    EXPECT_FALSE(w.window.keyTargets().pasteAnnotation()) << "an empty clipboard";
    // The frame is shown before the drawing goes in, so the drawing is stored with the first stop
    // frame.
    w.show(w.first);
    w.select(splitAndNotesDashedArrow());
    ASSERT_TRUE(w.window.keyTargets().copySelectedAnnotation());
    ASSERT_EQ(w.storedDrawings(w.first), 1u);

    w.overlay()->deselectAnnotation();
    EXPECT_FALSE(w.window.keyTargets().copySelectedAnnotation())
        << "nothing selected: the clip copy goes next";
    ASSERT_TRUE(w.window.splitAndNotes().annotationClipboard()) << "and the clipboard keeps its drawing";

    w.show(w.second);
    // ASSERT_TRUE inside a lambda leaves only the lambda. If the paste fails, the test still goes
    // on to the counts below.
    w.userStep([&] { ASSERT_TRUE(w.window.keyTargets().pasteAnnotation()); });
    EXPECT_EQ(w.storedDrawings(w.second), 1u) << "pinned to the stop frame on screen";
    EXPECT_EQ(w.storedDrawings(w.first), 1u);
    w.undo().undo();
    EXPECT_EQ(w.storedDrawings(w.second), 0u);

    w.show(std::nullopt);
    // Counted after the switch to plain video and compared as a difference, so drawings that are
    // already there do not matter.
    const size_t before = w.overlay()->ephemeralAnnotations().size();
    w.userStep([&] { ASSERT_TRUE(w.window.keyTargets().pasteAnnotation()); });
    EXPECT_EQ(w.overlay()->ephemeralAnnotations().size(), before + 1) << "over video: an unpinned drawing";
    EXPECT_EQ(w.storedDrawings(w.second), 0u);
}

// The clip 4–16 is split at 10 into 4–10 and 10–16. Each edit, undo and redo is checked in the
// editor's own views and selection, not just in the stack.
TEST(MainWindowSplitAndNotes, TheStackEditorFollowsSplitsAndNotes) {
    TestSupport::MovieRecipe recipe;
    recipe.width = 64;
    recipe.height = 48;
    recipe.frameRate = 5;
    recipe.withAudio = false;
    recipe.durationSeconds = 20;
    const QUrl movie = QUrl::fromLocalFile(TestSupport::MediaFixtures::movie(recipe));
    Stack made = Stack::make();
    StackRow row = StackRow::make("Row");
    row.items.push_back(StackTests::clip(movie, 4, 16));
    made.rows.push_back(row);

    // The window's own panes: the real stack editor reconciles its clip views.
    TrackRowStore rows;
    // Declared after rows and therefore destroyed before it, as the window holds a plain pointer
    // to that store.
    MainWindowController window;
    window.trackRowStore = &rows;
    window.stackManager = std::make_shared<StackManager>(made);
    window.loadView();
    window.stackLifecycle().setupStackController();
    Platform::UndoManager& undo = *window.globalUndoManager();
    // Grouping by event is off, so the explicit begin and end around the split mark out its undo
    // step.
    undo.setGroupsByEvent(false);
    auto* pane = dynamic_cast<StackControllerPane*>(window.stackPane());
    ASSERT_TRUE(pane && pane->controller());
    StackController& editor = *pane->controller();
    window.videoPlayerView()->loadVideo(movie);
    window.playerSeeking().seekVideoPlayer(MediaTime::fromSeconds(10, 600));
    const auto shownIds = [&] {
        std::set<QUuid> ids;
        for (auto it = editor.clipViews().begin(); it != editor.clipViews().end(); ++it)
            ids.insert(it.key());
        return ids;
    };

    undo.beginUndoGrouping();
    window.keyTargets().splitClipAtPlayhead();
    undo.endUndoGrouping();
    // A copy, so both ids are still at hand after undo has removed the halves from the stack.
    const std::vector<StackItem> halves = window.stackManager->stack().rows[0].items;
    ASSERT_EQ(halves.size(), 2u);
    EXPECT_EQ(shownIds(), (std::set<QUuid>{halves[0].id, halves[1].id}));
    EXPECT_EQ(editor.selectedItemIds, QSet<QUuid>{halves[1].id});
    undo.undo();
    const QUuid merged = window.stackManager->stack().rows[0].items.at(0).id;
    EXPECT_EQ(shownIds(), std::set<QUuid>{merged});
    EXPECT_EQ(editor.selectedItemIds, QSet<QUuid>{merged});
    undo.redo();
    EXPECT_EQ(shownIds(), (std::set<QUuid>{halves[0].id, halves[1].id}));

    EXPECT_FALSE(editor.selectedItemIds.contains(merged)) << "no selection of a vanished clip";

    // The note key opens the editor's note card on the one selected clip; a saved note is one step.
    pane->selectClip(halves[1].id, std::nullopt);
    window.keyTargets().editStackClipNote();
    TextCardPopover& card = TextCardPopover::shared();
    ASSERT_TRUE(card.isOpen());
    // Setting the text only fills the field; the call to fieldCommitted below is what saves the
    // note.
    card.field()->setText(QStringLiteral("follow through"));
    card.fieldCommitted();
    EXPECT_EQ(window.stackManager->note(halves[1].id), QStringLiteral("follow through"));
    EXPECT_EQ(undo.undoActionName(), "Edit Note");
    undo.undo();
    EXPECT_EQ(window.stackManager->note(halves[1].id), std::nullopt);
    // The card is one shared instance, so left open it would still be open for whatever runs next.
    if (card.isOpen())
        card.popover()->close();
}
