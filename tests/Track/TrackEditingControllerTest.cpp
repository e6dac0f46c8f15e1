/*
 * Sends key presses to the track editing controller and checks what happens to the tag store, the
 * undo history, the selection and the rows. Each test builds an Editor, which joins a real store,
 * selection manager and undo manager to a stub player, so only playback is faked. A test puts tags
 * into the store, makes one of them the edited tag or selects some, presses a key, and then reads
 * the result back from the store. The store and the controller share one undo manager, and each
 * press runs in its own undo group, so a single undo takes back everything that key did.
 */
#include "Track/TrackEditingController.h"

#include "Platform/UndoManager.h"
#include "TagWindows/TagModePlayer.h"
#include "Tagging/TagManager.h"
#include "Track/TrackRowStore.h"
#include "Track/TrackSelectionManager.h"

#include <gtest/gtest.h>

using Platform::MediaTime;

namespace {

const QUrl kVideo = QUrl::fromLocalFile(QStringLiteral("/videos/match.mp4"));

// Stands in for playback: a paused 60 s video with the playhead at 40 s and no source group. Tests
// write the public fields directly, and the getters return whatever is there at the time of the
// call, so a change takes effect even after the controller is built.
class StubPlayer : public TagModePlayer {
public:
    // Feeds both currentTime and liveTagTime, so resetting it removes the playhead for either way
    // of asking.
    std::optional<MediaTime> time = MediaTime::fromSeconds(40);
    std::optional<MediaTime> length = MediaTime::fromSeconds(60);
    std::optional<double> edge;
    bool pinned = false;

    std::optional<QUrl> currentVideoURL() const override { return kVideo; }
    std::optional<MediaTime> currentTime() const override { return time; }
    std::optional<MediaTime> liveTagTime() const override { return time; }
    std::optional<QString> liveTagTimeAudit() const override { return std::nullopt; }
    std::optional<MediaTime> duration() const override { return length; }
    bool isPlaying() const override { return false; }
    std::optional<double> liveEdge() const override { return edge; }
    bool isPinnedToLiveEdge() const override { return pinned; }
    bool isCompositionLoaded() const override { return false; }
    std::optional<SourceGroup> sourceGroup() const override { return std::nullopt; }
    std::optional<ResolvedSource> resolveSource(MediaTime) const override { return std::nullopt; }
};

// Uses the row name both as the title and in the "Button:" part of the notes. Each call draws a
// fresh id, so two tags of the same row stay distinct. An empty duration makes a moment, a tag
// with a start but no end.
VideoTag makeTag(const QString& row, double start, std::optional<double> duration) {
    VideoTag tag;
    tag.id = QUuid::createUuid();
    tag.timestamp = start;
    tag.duration = duration;
    tag.title = row;
    tag.notes = QStringLiteral("Button: %1 | Lead: 2s").arg(row);
    tag.videoURL = kVideo;
    tag.categoryId = QUuid::createUuid();
    return tag;
}

// Gives every test case its own store, history and selection, so nothing carries over from one
// case to the next.
struct Editor {
    Editor() {
        // The store registers its changes with the same undo manager the controller gets, which is
        // why one undo can cover the work of both.
        store.undoManagerProvider = undo;
        // Grouping by event is switched off because key() opens and closes the groups itself.
        undo->setGroupsByEvent(false);
        selection.loadVideo(kVideo);
        // Keeps every value the callback reports, including the empty one that means no tag is
        // being edited.
        editor.onTagSelectionChanged = [this](const std::optional<VideoTag>& tag) { told.push_back(tag); };
    }

    // Adds a tag to the store outside the undo history and makes it the edited tag.
    VideoTag edit(const VideoTag& tag) {
        store.restoreTags({tag});
        editor.selectTag(tag);
        return tag;
    }
    // Dereferences the lookup without a check, so the id must belong to a tag that is still in the
    // store.
    VideoTag stored(const QUuid& id) const { return *store.tag(id); }
    // Returns whether the controller took the key. The group is opened and closed even when the
    // key is declined or changes nothing; tests that then expect canUndo() to be false rely on an
    // empty group leaving nothing to undo.
    bool key(const QString& name, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        undo->beginUndoGrouping();
        const bool taken = editor.handleKeyboardShortcut(name, modifiers);
        undo->endUndoGrouping();
        return taken;
    }

    // Members are initialised in the order they are declared. The undo manager, store and player
    // must stay above selection and editor, whose initialisers use them.
    std::shared_ptr<Platform::UndoManager> undo = std::make_shared<Platform::UndoManager>();
    TagManager store;
    std::shared_ptr<StubPlayer> player = std::make_shared<StubPlayer>();
    TrackSelectionManager selection{&store};
    TrackEditingController editor{&store, player, &selection, undo};
    std::vector<std::optional<VideoTag>> told;
};

// Checks only whether a key is taken, not what it does. The same key can go either way: "left" is
// declined plain or with Control but taken with Shift, and "d" is declined without Control.
TEST(TrackEditingController, KeyTableAnswersAndDeclines) {
    struct Case {
        const char* key;
        Qt::KeyboardModifiers modifiers;
        // When false, no tag is edited or selected, so "down", "escape" and "delete" have nothing
        // to act on and are declined.
        bool editing;
        bool taken;
    };
    const Case cases[] = {
        {"left", Qt::NoModifier, true, false},       // the player's frame step
        {"LEFT", Qt::ShiftModifier, true, true},     // trim start, any case
        {"ArrowRight", Qt::AltModifier, true, true}, // move
        {"left", Qt::ControlModifier, true, false},
        {"up", Qt::NoModifier, true, true},
        {"down", Qt::NoModifier, false, false},
        {"d", Qt::NoModifier, true, false},
        {"return", Qt::NoModifier, true, true},
        {"enter", Qt::NoModifier, true, true},
        {"escape", Qt::NoModifier, false, false},
        {"7", Qt::NoModifier, true, false},
        {"x", Qt::NoModifier, true, false},
        {"delete", Qt::NoModifier, false, false}, // nothing selected, nothing edited
    };
    for (const Case& c : cases) {
        Editor e;
        if (c.editing)
            e.edit(makeTag("Serve", 10, 5));
        EXPECT_EQ(e.key(c.key, c.modifiers), c.taken) << c.key << " " << c.modifiers.toInt();
    }
}

// A start trim keeps the end fixed: a tag at 10 s lasting 5 s ends at 15 s, and after one frame it
// starts at 10 - 1/30 and lasts 5 + 1/30, so it still ends at 15 s. An edit that would pass a
// limit leaves the tag as it was: 0.12 s less one frame is about 0.087 s, below 0.1 s, so the
// duration stays 0.12 s.
TEST(TrackEditingController, FrameEditsGiveExactTimesWithinTheirLimits) {
    struct Case {
        const char* name;
        double start;
        std::optional<double> duration;
        const char* key;
        Qt::KeyboardModifiers modifiers;
        // The earliest start the tag may have, handed to the controller through
        // boundaryFloorProvider. With a floor of 2, a tag that starts at 2 can't be trimmed
        // earlier, and its duration must not grow either.
        double floor;
        double expectedStart;
        // Empty for a tag that must still be a moment afterwards. In the last row 57 + 5 = 62 s
        // would run past the 60 s video, so the duration is cut to about 2.999 s.
        std::optional<double> expectedDuration;
    };
    const double frame = 1.0 / 30.0;
    const Case cases[] = {
        {"shift+left moves the start a frame earlier", 10, 5, "left", Qt::ShiftModifier, 0, 10 - frame,
         5 + frame},
        {"shift+left at the floor stays", 2, 5, "left", Qt::ShiftModifier, 2, 2, 5},
        {"shift+right on 0.1 s changes nothing", 10, 0.1, "right", Qt::ShiftModifier, 0, 10, 0.1},
        {"shift+option+left trims (shift wins)", 10, 5, "left", Qt::ShiftModifier | Qt::AltModifier, 0,
         10 - frame, 5 + frame},
        {"a moment near 0 is held at the store's lower limit", 0.02, std::nullopt, "left", Qt::ShiftModifier,
         0, 1.0 / 600.0, std::nullopt},
        {"up extends the end by a frame", 10, 5, "up", Qt::NoModifier, 0, 10, 5 + frame},
        {"up makes a moment one frame long", 10, std::nullopt, "up", Qt::NoModifier, 0, 10, frame},
        {"shift+down never goes to 0.1 s", 10, 0.12, "down", Qt::ShiftModifier, 0, 10, 0.12},
        {"digit 3 gives 3 s", 10, 5, "3", Qt::NoModifier, 0, 10, 3},
        {"digit 5 ends at the video's end", 57, 1, "5", Qt::NoModifier, 0, 57, 59.999 - 57},
    };
    for (const Case& c : cases) {
        Editor e;
        e.editor.boundaryFloorProvider = [floor = c.floor](const VideoTag&) {
            return std::optional<MediaTime>(MediaTime::fromSeconds(floor));
        };
        const VideoTag tag = e.edit(makeTag("Serve", c.start, c.duration));
        // The key counts as taken even when a limit stops the edit, as in the rows where nothing
        // changes.
        EXPECT_TRUE(e.key(c.key, c.modifiers)) << c.name;
        const VideoTag after = e.stored(tag.id);
        EXPECT_NEAR(after.timestamp, c.expectedStart, 1e-9) << c.name;
        // Has to be an ASSERT, because the comparison below dereferences the stored duration.
        ASSERT_EQ(after.duration.has_value(), c.expectedDuration.has_value()) << c.name;
        if (c.expectedDuration) {
            // Durations get a wider tolerance than starts, 1/600 s against 1e-9.
            EXPECT_NEAR(*after.duration, *c.expectedDuration, 1.0 / 600.0) << c.name;
        }
        EXPECT_EQ(e.editor.selectedTag()->timestamp, after.timestamp)
            << c.name << ": the edited copy follows";
        EXPECT_FALSE(e.undo->canUndo()) << c.name << ": frame edits register no undo";
    }
}

// A moment has no end to pull back, so both forms of "down" are declined and not merely without
// effect. "up" is different: it turns a moment into a tag one frame long.
TEST(TrackEditingController, MomentsRefuseEndTrims) {
    Editor e;
    e.edit(makeTag("Serve", 10, std::nullopt));
    EXPECT_FALSE(e.key("down"));
    EXPECT_FALSE(e.key("down", Qt::ShiftModifier));
}

// A move registers an undo step under its own name, unlike the frame edits above, which leave the
// history empty.
TEST(TrackEditingController, MoveIsOneUndoableStepAndStopsAtTheCeiling) {
    Editor e;
    const VideoTag tag = e.edit(makeTag("Serve", 10, 5));
    EXPECT_TRUE(e.key("left", Qt::AltModifier));
    EXPECT_NEAR(e.stored(tag.id).timestamp, 10 - 1.0 / 30.0, 1e-12);
    EXPECT_EQ(e.undo->undoActionName(), QStringLiteral("Move Tag"));
    e.undo->undo();
    // Compared exactly: undo has to bring back the old start itself, since adding the frame back
    // could leave a rounding difference.
    EXPECT_EQ(e.stored(tag.id).timestamp, 10);

    // The tag runs from 10 to 15 s and the ceiling is 15 s, so one more frame would end it at
    // about 15.033 s. The key is still taken, but the start stays put and no undo step appears.
    Editor atCeiling;
    atCeiling.editor.boundaryDurationProvider = [](const VideoTag&) {
        return std::optional<MediaTime>(MediaTime::fromSeconds(15));
    };
    const VideoTag last = atCeiling.edit(makeTag("Serve", 10, 5));
    EXPECT_TRUE(atCeiling.key("right", Qt::AltModifier));
    EXPECT_EQ(atCeiling.stored(last.id).timestamp, 10);
    EXPECT_FALSE(atCeiling.undo->canUndo());
}

// The first press clears the edited tag and reports an empty value to the callback. The second
// finds nothing being edited and is declined.
TEST(TrackEditingController, EscapeEndsEditing) {
    Editor e;
    e.edit(makeTag("Serve", 10, 5));
    EXPECT_TRUE(e.key("Escape"));
    EXPECT_FALSE(e.editor.selectedTag());
    ASSERT_FALSE(e.told.empty());
    EXPECT_FALSE(e.told.back());
    EXPECT_FALSE(e.key("escape"));
}

TEST(TrackEditingController, DuplicatePlacesACopyAtThePlayheadWithItsOwnRow) {
    Editor e;
    TrackRowStore rows;
    // The row store joins the same history, so the new row and the new tag are undone together.
    rows.undoManager = e.undo;
    const CodableColor red{1, 0, 0, 1};
    const CodableColor white{1, 1, 1, 1};
    rows.replaceAll({TrackRow{QUuid::createUuid(), QStringLiteral("Serve"), red, white, 0, {}, {}}});
    e.editor.trackRowStore = &rows;
    const VideoTag source = e.edit(makeTag("Serve", 12, 4));

    // Shift makes no difference to the shortcut here: the next test duplicates with Control alone.
    EXPECT_TRUE(e.key("D", Qt::ControlModifier | Qt::ShiftModifier));
    ASSERT_EQ(e.store.tags().size(), 2u);
    const VideoTag copy = e.store.tags().back();
    EXPECT_EQ(copy.title, QStringLiteral("Serve (Copy)"));
    // The copy starts at the stub's playhead, 40 s, and not at the source's 12 s, while the 4 s
    // duration carries over.
    EXPECT_EQ(copy.timestamp, 40);
    EXPECT_EQ(copy.duration, 4);
    EXPECT_EQ(copy.notes, source.notes);
    EXPECT_EQ(copy.categoryId, source.categoryId);
    EXPECT_EQ(copy.videoURL, source.videoURL);
    EXPECT_FALSE(copy.sourceButtonId);
    EXPECT_TRUE(copy.appliedLabels.empty());
    EXPECT_NE(copy.id, source.id);
    EXPECT_EQ(e.editor.selectedTag()->id, copy.id);
    ASSERT_EQ(rows.rows().size(), 2u);
    // The copy's new title needs a row of its own, which takes its colours from the source's row.
    EXPECT_EQ(rows.rows()[1].label, QStringLiteral("Serve (Copy)"));
    EXPECT_EQ(rows.rows()[1].color, red);
    EXPECT_EQ(rows.rows()[1].textColor, white);

    EXPECT_EQ(e.undo->undoActionName(), QStringLiteral("Add Tag"));
    // One undo removes both the tag and its row, although the action is named after the tag alone.
    e.undo->undo();
    EXPECT_EQ(e.store.tags().size(), 1u);
    EXPECT_EQ(rows.rows().size(), 1u);
    e.undo->redo();
    // Redo must bring back the same tag with its old id, not make another copy.
    EXPECT_EQ(e.store.tags().back().id, copy.id);
    EXPECT_EQ(rows.rows().size(), 2u);
}

TEST(TrackEditingController, DuplicateStartsAtThePlayheadInTheTagsOwnTime) {
    Editor e;
    // The provider takes precedence over the player's own time: the player stands at 40 s, the
    // tag's video starts at 30 s, so the copy belongs at 10 s.
    e.editor.localPlayheadProvider = [](const VideoTag&) {
        return std::optional<MediaTime>(MediaTime::fromSeconds(40 - 30)); // its video starts at 30 s
    };
    e.edit(makeTag("Serve", 2, 4));
    EXPECT_TRUE(e.key("d", Qt::ControlModifier));
    EXPECT_EQ(e.store.tags().back().timestamp, 10);

    // The stub's time is still 40 s, beyond the 33.5 s length. The copy is expected at the live
    // edge, within 2 ms.
    Editor live;
    live.player->edge = 33.5;
    live.player->pinned = true;
    live.player->length = MediaTime::fromSeconds(33.5);
    live.edit(makeTag("Serve", 2, std::nullopt));
    EXPECT_TRUE(live.key("d", Qt::ControlModifier));
    EXPECT_NEAR(live.store.tags().back().timestamp, 33.5, 0.002);

    // A player is still attached here and only its time is empty. With no playhead there is no
    // place for a copy, so the key is declined and the store is unchanged.
    Editor noPlayer;
    noPlayer.player->time.reset();
    noPlayer.edit(makeTag("Serve", 2, 4));
    EXPECT_FALSE(noPlayer.key("d", Qt::ControlModifier));
    EXPECT_EQ(noPlayer.store.tags().size(), 1u);
}

TEST(TrackEditingController, DeletingSelectedInstancesUndoesAndRedoesOnce) {
    Editor e;
    std::vector<VideoTag> tags{makeTag("A", 1, 1), makeTag("A", 5, 1), makeTag("B", 3, 1),
                               makeTag("B", 9, 1)};
    e.store.restoreTags(tags);
    e.selection.selectTagsByIds({tags[0].id, tags[1].id, tags[2].id});
    // The edited tag is also one of the three selected tags. It must be counted and deleted once,
    // hence "Delete 3 Tags".
    e.editor.selectTag(tags[0]);

    EXPECT_TRUE(e.key("backspace"));
    EXPECT_EQ(e.store.tags().size(), 1u);
    EXPECT_FALSE(e.selection.hasSelection());
    EXPECT_FALSE(e.editor.selectedTag());
    EXPECT_EQ(e.undo->undoActionName(), QStringLiteral("Delete 3 Tags"));

    e.undo->undo();
    EXPECT_EQ(e.store.tags().size(), 4u) << "each tag comes back once";
    // Selects the one tag the deletion spared. Redo must still remove the original three, not the
    // current selection, and it clears the selection as well.
    e.selection.selectTagsByIds({tags[3].id});
    e.undo->redo();
    EXPECT_EQ(e.store.tags().size(), 1u);
    EXPECT_EQ(e.store.tags().front().id, tags[3].id);
    EXPECT_FALSE(e.selection.hasSelection());
    e.undo->undo();
    EXPECT_EQ(e.store.tags().size(), 4u);
}

// Rows A and B hold two and three tags, which gives the five in the action name. The C tag is
// selected as a single instance at the same time and survives, because selected rows take
// precedence.
TEST(TrackEditingController, DeletingRowsWinsOverInstancesAndReportsEveryRow) {
    Editor e;
    std::vector<VideoTag> tags{makeTag("A", 1, 1), makeTag("A", 5, 1),  makeTag("B", 3, 1),
                               makeTag("B", 9, 1), makeTag("B", 12, 1), makeTag("C", 2, 1)};
    e.store.restoreTags(tags);
    QSet<QString> reported;
    // Receives every deleted row label, whether or not the row held any tags.
    e.editor.onEmptyRowsDeleted = [&](const QSet<QString>& labels) { reported = labels; };
    e.selection.setSelectedRowLabels({QStringLiteral("A"), QStringLiteral("B")});
    e.selection.cmdClickTagSelection(tags[5]);

    EXPECT_TRUE(e.key("delete"));
    ASSERT_EQ(e.store.tags().size(), 1u);
    EXPECT_EQ(e.store.tags().front().id, tags[5].id) << "only the rows path runs";
    EXPECT_EQ(reported, (QSet<QString>{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(e.undo->undoActionName(), QStringLiteral("Delete 5 Tags")) << "the store's name is set last";
    e.undo->undo();
    EXPECT_EQ(e.store.tags().size(), 6u);

    // Row Z has no tags. The key is still taken, the label is reported and the selection is
    // cleared, but no tag was deleted and so there is nothing to undo.
    Editor empty;
    empty.store.restoreTags({makeTag("A", 1, 1)});
    QSet<QString> emptied;
    empty.editor.onEmptyRowsDeleted = [&](const QSet<QString>& labels) { emptied = labels; };
    empty.selection.setSelectedRowLabels({QStringLiteral("Z")});
    EXPECT_TRUE(empty.key("delete"));
    EXPECT_EQ(emptied, QSet<QString>{QStringLiteral("Z")});
    EXPECT_FALSE(empty.undo->canUndo());
    EXPECT_FALSE(empty.selection.hasSelection());
}

// With no rows or instances selected, the key falls back to the edited tag. Undo restores it under
// the same id, and redo deletes it again.
TEST(TrackEditingController, DeletingTheEditedTagAloneKeepsTheSelection) {
    Editor e;
    const VideoTag tag = e.edit(makeTag("A", 1, 1));
    EXPECT_TRUE(e.key("delete"));
    EXPECT_TRUE(e.store.tags().empty());
    EXPECT_EQ(e.undo->undoActionName(), QStringLiteral("Delete Tag"));
    e.undo->undo();
    ASSERT_EQ(e.store.tags().size(), 1u);
    EXPECT_EQ(e.store.tags().front().id, tag.id);
    e.undo->redo();
    EXPECT_TRUE(e.store.tags().empty());
}

TEST(TrackEditingController, LimitsComeFromTheProvidersOrThePlayer) {
    Editor e;
    const VideoTag tag = makeTag("A", 1, 1);
    // With no providers set, the floor is 0 and the ceiling is the player's 60 s duration.
    EXPECT_EQ(e.editor.timeShiftLimits(tag), (TrackTimeShift::Limits{0, 60.0}));
    // A floor may be negative, so a tag's own time can go below zero.
    e.editor.boundaryFloorProvider = [](const VideoTag&) {
        return std::optional<MediaTime>(MediaTime::fromSeconds(-30));
    };
    e.editor.boundaryDurationProvider = [](const VideoTag&) {
        return std::optional<MediaTime>(MediaTime::fromSeconds(90));
    };
    EXPECT_EQ(e.editor.timeShiftLimits(tag), (TrackTimeShift::Limits{-30, 90.0}));
    // An empty ceiling provider hands the question back to the player. As its length is gone too,
    // there is no ceiling at all, while the floor of -30 still holds.
    e.editor.boundaryDurationProvider = {};
    e.player->length.reset();
    EXPECT_EQ(e.editor.timeShiftLimits(tag), (TrackTimeShift::Limits{-30, std::nullopt}));
}

} // namespace
