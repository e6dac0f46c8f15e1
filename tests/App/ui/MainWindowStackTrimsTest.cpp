/*
 * Checks the trim, extend and drag edits of stack clips and stop frames, from the command down to
 * the stored item, the place the window is sent to and the undo step. TrimWindow shows a fresh
 * one-row stack for a case, the command runs inside userStep, and expectOneUndoStep then undoes
 * and redoes the result. Cases that need a playhead use a window with a loaded movie, which must
 * be ready before it is sought. The last test swaps the recording stack pane for the real editor,
 * to see what the user is shown.
 */
#include "App/Selection/WindowSelection.h"
#include "App/StackClips/StackTrimCommands.h"
#include "App/StackControllerPane.h"
#include "Platform/Media/Composition.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/PlayerItem.h"
#include "Player/ui/CombinedControlBar.h"
#include "Player/ui/VideoPlayerView.h"
#include "PlayerTestSupport.h"
#include "Stack/ui/StackController.h"
#include "StackTestWindow.h"
#include "support/MediaFixtures.h"

#include <QTest>
#include <gtest/gtest.h>

using Platform::MediaTime;
using StackTests::clip;

namespace {

using Command = std::function<void(MainWindowController&)>;

QUrl trimMovie(double seconds) {
    return PlayerTests::silentMovie(seconds);
}

StackItem trimStopFrame(const QUrl& video, double captureTime, double displayDuration) {
    return StackItem::make(StackItemContent::stopFrame({video, captureTime, displayDuration, "still.png"}));
}

// A project window whose shown stack holds the given items in one row, on a source the project
// stores as `sourceSeconds` long. `playable`: the player holds the source (a real movie).
struct TrimWindow : StackTestWindow {
    // The playable movie runs 20 s whatever sourceSeconds says, so the stored length and the
    // file's length can differ on purpose. Without playable no video is loaded here, so ready and
    // seekTo are of use only after a test has loaded one itself.
    explicit TrimWindow(double sourceSeconds = 60, bool playable = false) {
        source = playable ? trimMovie(20) : ProjectWindowTests::video("match.mov");
        document->sourceGroup.append(ProjectWindowTests::key(source), sourceSeconds);
        if (playable)
            window.videoPlayerView()->loadVideo(source);
    }

    bool ready() { return PlayerTests::waitUntilReady(*window.videoPlayerView()); }
    bool seekTo(double seconds) { return PlayerTests::seekAndWait(*window.videoPlayerView(), seconds); }

    // Shows a fresh stack of these items (the earlier stack's undo steps go with it) and selects
    // the first `selected` of them.
    void show(const std::vector<StackItem>& items, size_t selected = 1) {
        // A new stack for each call keeps cases apart: no items, undo steps or selection carry
        // over from the one before.
        Stack made = Stack::make(source);
        StackRow row = StackRow::make("Row");
        row.items = items;
        made.rows.push_back(row);
        showStack("Main", made);
        stack->selected.clear();
        // Selects from the front of the row, so the order of the items decides which kind is
        // selected. Zero selects nothing, and a number above the item count selects them all.
        for (size_t index = 0; index < selected && index < items.size(); ++index)
            stack->selected.insert(items[index].id);
        // Cleared after the stack is shown, so that the records read by a test come from its own
        // command and not from an earlier case or the setup.
        stack->selectedWithSeek.reset();
        stack->trimMutations.clear();
    }

    std::pair<double, double> range(const QUuid& id) const {
        // Looks the item up anew on each call, because undo and redo change what the manager
        // holds. The id must name a clip that is still in the stack, as the result is dereferenced
        // unchecked.
        const StackClip trimmed = *window.stackManager->item(id)->content.asClip();
        return {trimmed.trimStart, trimmed.trimEnd};
    }
    double duration(const QUuid& id) const {
        return window.stackManager->item(id)->content.asStopFrame()->displayDuration;
    }

    QUrl source;
};

// One step under `action` that puts back `before` and then redoes `after`.
template <typename Read, typename Value>
void expectOneUndoStep(TrimWindow& w, const QString& action, Read read, const Value& before,
                       const Value& after, const std::string& what) {
    // The step under test must be the sole one on the undo stack, or the check after the undo
    // fails; a fresh show before the command ensures this. The read callback has to fetch the
    // current value each time it is called. On return the edit is in its redone state.
    EXPECT_EQ(w.undo().undoActionName(), action) << what;
    w.undo().undo();
    EXPECT_EQ(read(), before) << what << ": undo";
    EXPECT_FALSE(w.undo().canUndo()) << what << ": one step";
    EXPECT_EQ(w.undo().redoActionName(), action) << what;
    w.undo().redo();
    EXPECT_EQ(read(), after) << what << ": redo";
    EXPECT_FALSE(w.undo().canRedo()) << what;
}

// Playhead and extend commands on a clip: what the clip becomes, where the player is sent (the edge
// as the stack kept it), and the one undo step, or nothing at all when the clip would not change.
struct ClipTrimCase {
    const char* name;
    Command command;
    // Seconds to seek to before the command. Left empty for the extends, which work from the
    // clip's own edge and so need no loaded player.
    std::optional<double> playhead;
    std::pair<double, double> before;
    std::pair<double, double> after;
    QString action; // empty: nothing changes and nothing is registered
    // Where the stack is asked to seek, or empty for no seek. This is separate from the action: an
    // extend that is already at its limit changes nothing but still shows that edge.
    std::optional<double> seek;
};

void runClipTrimCases(TrimWindow& w, const std::vector<ClipTrimCase>& cases) {
    for (const ClipTrimCase& c : cases) {
        const StackItem item = clip(w.source, c.before.first, c.before.second);
        w.show({item});
        ASSERT_FALSE(w.undo().canUndo()) << c.name;
        if (c.playhead) {
            // The command reads the player's position, so the seek has to be finished before it
            // runs.
            ASSERT_TRUE(w.seekTo(*c.playhead)) << c.name;
        }
        w.userStep([&] { c.command(w.window); });
        EXPECT_EQ(w.range(item.id), c.after) << c.name;
        // Checked before the early continue below, because a case without a change can still
        // expect a seek.
        EXPECT_EQ(w.stack->selectedWithSeek, c.seek) << c.name;
        if (c.action.isEmpty()) {
            EXPECT_FALSE(w.undo().canUndo()) << c.name << ": nothing changed";
            continue;
        }
        // Has to come before the undo check, since undo and redo go through the trim mutation too
        // and would add entries of their own.
        EXPECT_EQ(w.stack->trimMutations, std::vector<QUuid>{item.id}) << c.name;
        expectOneUndoStep(
            w, c.action, [&] { return w.range(item.id); }, c.before, c.after, c.name);
    }
}

// The project stores the source as 18 s long, though its file runs 20 s: the stored length bounds
// the clips.
TEST(StackTrims, ClipEdgesToThePlayhead) {
    TrimWindow w(18, true);
    ASSERT_TRUE(w.ready());
    const Command start = [](MainWindowController& window) {
        window.stackTrims().setStackClipStartToPlayhead();
    };
    const Command end = [](MainWindowController& window) { window.stackTrims().setStackClipEndToPlayhead(); };
    // The near misses bracket the shortest clip allowed: 15.95 would leave 0.05 s before the end
    // at 16 and is refused, while 15.8 leaves 0.2 s and is taken. The last case seeks to 19, which
    // the 20 s file can reach, but the clip ends at the stored 18 s, and the window is sent to 18
    // as well.
    runClipTrimCases(w, {
                            {"start too near the end", start, 15.95, {10, 16}, {10, 16}, {}, {}},
                            {"start", start, 15.8, {10, 16}, {15.8, 16}, "Trim Clip Start", 15.8},
                            {"start earlier", start, 4, {10, 16}, {4, 16}, "Trim Clip Start", 4},
                            {"end too near the start", end, 10.05, {10, 16}, {10, 16}, {}, {}},
                            {"end", end, 10.2, {10, 16}, {10, 10.2}, "Trim Clip End", 10.2},
                            {"end past the source", end, 19, {10, 16}, {10, 18}, "Trim Clip End", 18},
                        });
}

TEST(StackTrims, ClipExtendsStayInsideTheSource) {
    TrimWindow w(60);
    const Command start = [](MainWindowController& window) { window.stackTrims().extendStackClipStart(2.5); };
    const Command end = [](MainWindowController& window) { window.stackTrims().extendStackClipEnd(2.5); };
    // Extends are cut at the source's bounds, not refused: 1 - 2.5 would be -1.5 and becomes 0,
    // and 59 + 2.5 would be 61.5 and becomes 60. An edge that already stands at its bound
    // registers no step, yet is still sought.
    runClipTrimCases(w, {
                            {"start", start, {}, {10, 20}, {7.5, 20}, "Extend Clip Start", 7.5},
                            {"start at 0", start, {}, {1, 20}, {0, 20}, "Extend Clip Start", 0},
                            {"start already 0", start, {}, {0, 20}, {0, 20}, {}, 0},
                            {"end", end, {}, {10, 20}, {10, 22.5}, "Extend Clip End", 22.5},
                            {"end at the source's end", end, {}, {10, 59}, {10, 60}, "Extend Clip End", 60},
                            {"end already there", end, {}, {10, 60}, {10, 60}, {}, 60},
                        });
}

// A stop frame of 2 s captured at 12 s: its length from the playhead or changed by a step, never
// below 0.5 s; an edit that would not change it does nothing.
TEST(StackTrims, StopFrameDurations) {
    struct Case {
        const char* name;
        Command command;
        std::optional<double> playhead;
        double before;
        double after;
        QString action;
    };
    const Command start = [](MainWindowController& window) {
        window.stackTrims().trimStopFrameStartToPlayhead();
    };
    const Command end = [](MainWindowController& window) {
        window.stackTrims().trimStopFrameEndToPlayhead();
    };
    // The step is captured by value, so the returned command stays valid after this call has
    // ended.
    auto adjust = [](double by) {
        return [by](MainWindowController& window) { window.stackTrims().adjustStopFrameDuration(by); };
    };
    // Trimming the end gives playhead minus capture: 13.2 - 12 = 1.2. Trimming the start keeps the
    // end at 14 and gives 14 minus playhead: 13.2 leaves 0.8, and 11 lengthens it to 3. Results
    // under 0.5 s are refused here (12.3 gives 0.3, 13.6 gives 0.4), whereas a step is cut to the
    // limit: 2 - 2.5 becomes 0.5.
    const Case cases[] = {
        {"end", end, 13.2, 2, 1.2, "Trim Stop Frame End"},
        {"end too short", end, 12.3, 2, 2, {}},
        {"end unchanged", end, 14, 2, 2, {}},
        {"start after the capture", start, 13.2, 2, 0.8, "Trim Stop Frame Start"},
        {"start before the capture", start, 11, 2, 3, "Trim Stop Frame Start"},
        {"start too short", start, 13.6, 2, 2, {}},
        {"start on the capture", start, 12, 2, 2, {}},
        {"longer", adjust(2.5), {}, 2, 4.5, "Adjust Stop Frame Duration"},
        {"shorter", adjust(-2.5), {}, 2, 0.5, "Adjust Stop Frame Duration"},
        {"already shortest", adjust(-2.5), {}, 0.5, 0.5, {}},
    };
    TrimWindow w(60, true);
    ASSERT_TRUE(w.ready());
    for (const Case& c : cases) {
        const StackItem still = trimStopFrame(w.source, 12, c.before);
        w.show({still});
        if (c.playhead) {
            ASSERT_TRUE(w.seekTo(*c.playhead)) << c.name;
        }
        w.userStep([&] { c.command(w.window); });
        // A length worked out from the playhead carries rounding (13.2 - 12 is not exactly 1.2),
        // so it is compared with a tolerance.
        EXPECT_NEAR(w.duration(still.id), c.after, 1e-9) << c.name;
        if (c.action.isEmpty()) {
            EXPECT_FALSE(w.undo().canUndo()) << c.name << ": nothing changed";
            EXPECT_TRUE(w.stack->trimMutations.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(w.stack->trimMutations, std::vector<QUuid>{still.id}) << c.name;
        EXPECT_EQ(w.stack->selected, QSet<QUuid>{still.id}) << c.name;
        // The redo check compares exactly, so it gets the length really stored and not the rounded
        // one from the table.
        const double after = w.duration(still.id);
        expectOneUndoStep(
            w, c.action, [&] { return w.duration(still.id); }, c.before, after, c.name);
    }
}

// Every single-item command needs exactly one selected item of its kind; the player stands inside
// both items, so each command would otherwise change its item.
TEST(StackTrims, OnlyOneSelectedItemOfTheRightKindIsTrimmed) {
    struct Case {
        const char* name;
        Command command;
        bool forStopFrame;
    };
    const Case commands[] = {
        {"clip start to playhead",
         [](MainWindowController& w) { w.stackTrims().setStackClipStartToPlayhead(); }, false},
        {"clip end to playhead", [](MainWindowController& w) { w.stackTrims().setStackClipEndToPlayhead(); },
         false},
        {"extend clip start", [](MainWindowController& w) { w.stackTrims().extendStackClipStart(2.5); },
         false},
        {"extend clip end", [](MainWindowController& w) { w.stackTrims().extendStackClipEnd(2.5); }, false},
        {"adjust stop frame", [](MainWindowController& w) { w.stackTrims().adjustStopFrameDuration(2.5); },
         true},
        {"stop frame start", [](MainWindowController& w) { w.stackTrims().trimStopFrameStartToPlayhead(); },
         true},
        {"stop frame end", [](MainWindowController& w) { w.stackTrims().trimStopFrameEndToPlayhead(); },
         true},
    };
    TrimWindow w(60, true);
    ASSERT_TRUE(w.ready());
    // 13 s lies inside the clip (10 to 16) and inside the stop frame (12 to 14), at a distance
    // from their edges that no playhead command refuses as too short.
    ASSERT_TRUE(w.seekTo(13));
    for (const Case& c : commands) {
        const StackItem clipItem = clip(w.source, 10, 16);
        const StackItem still = trimStopFrame(w.source, 12, 2);
        const std::vector<StackItem> rightFirst =
            c.forStopFrame ? std::vector{still, clipItem} : std::vector{clipItem, still};
        // The same two items in swapped order: as show selects from the front, selecting one now
        // picks the kind the command is not for.
        const std::vector<StackItem> wrongFirst = {rightFirst[1], rightFirst[0]};
        struct Selection {
            const char* name;
            std::vector<StackItem> items;
            size_t selected;
        };
        for (const Selection& selection :
             {Selection{"nothing selected", rightFirst, 0}, Selection{"two selected", rightFirst, 2},
              Selection{"the other kind", wrongFirst, 1}}) {
            w.show(selection.items, selection.selected);
            // The whole stack is compared, so a command that edited the unselected item by mistake
            // would be noticed too.
            const Stack before = w.shown();
            w.userStep([&] { c.command(w.window); });
            EXPECT_EQ(w.shown(), before) << c.name << ", " << selection.name;
            EXPECT_FALSE(w.undo().canUndo()) << c.name << ", " << selection.name;
        }
        // The same items and playhead with the right selection. Without this control, a command
        // that never does anything would pass the three refusals above.
        w.show(rightFirst, 1);
        const Stack before = w.shown();
        w.userStep([&] { c.command(w.window); });
        EXPECT_NE(w.shown(), before) << c.name << ": the control case changes the item";
    }
}

// Two sources on one timeline, the first 20 s long: the playhead is measured on the clip's own
// source.
TEST(StackTrims, ThePlayheadIsMeasuredOnTheClipsOwnSource) {
    TrimWindow w(20);
    const QUrl first = trimMovie(20);
    const QUrl second = trimMovie(10);
    // The constructor has already stored its own source; the group is emptied so that the first
    // movie starts at 0 and the second at 20.
    w.document->sourceGroup = SourceGroup();
    Platform::Media::Composition composition;
    for (const auto& [url, seconds] : {std::pair{first, 20.0}, std::pair{second, 10.0}}) {
        w.document->sourceGroup.append(ProjectWindowTests::key(url), seconds);
        // Segments are appended in the same order and with the same lengths as the stored sources,
        // so player time and source group agree on where the second movie begins.
        composition.appendSegment(url, {MediaTime::fromSeconds(0), MediaTime::fromSeconds(seconds)});
    }
    w.window.videoPlayerView()->loadVideo(first, composition);
    ASSERT_TRUE(w.ready());
    ASSERT_TRUE(w.window.videoPlayerView()->isCompositionLoaded());
    // The case runner builds its clips on this source, so they now belong to the second movie.
    w.source = second;

    // Player time 22 is 22 - 20 = 2 s in the second movie, and 29 is 9 s. Taken as plain clip
    // time, 22 would lie beyond the clip's end and 29 beyond the 10 s source.
    runClipTrimCases(
        w, {
               {"start",
                [](MainWindowController& window) { window.stackTrims().setStackClipStartToPlayhead(); },
                22,
                {5, 8},
                {2, 8},
                "Trim Clip Start",
                2},
               {"end",
                [](MainWindowController& window) { window.stackTrims().setStackClipEndToPlayhead(); },
                29,
                {5, 8},
                {5, 9},
                "Trim Clip End",
                9},
           });
}

// The stack editor opens the manager's interactive edit, reports the values from before the drag
// once, then changes the item step by step: the window's one step undoes the whole drag.
TEST(StackTrims, AnEdgeDragIsOneUndoStep) {
    TrimWindow w(60);
    // Values are exact in binary where the drag ends (12.5), so the clip's range can be compared
    // without a tolerance.
    const StackItem clipItem = clip(w.source, 10, 20);
    const StackItem still = trimStopFrame(w.source, 30, 2);
    w.show({clipItem, still}, 0);
    StackManager* manager = w.window.stackManager.get();

    w.userStep([&] {
        manager->beginInteractiveEdit();
        // Reports the range from before the drag, ahead of the first update. The undo must return
        // to 10 and not to the step at 11 in between.
        w.stack->onTrimUndoRegistration(clipItem.id, 10, 20);
        manager->updateTrim(clipItem.id, 11, std::nullopt);
        manager->updateTrim(clipItem.id, 12.5, std::nullopt);
        manager->endInteractiveEdit();
    });
    expectOneUndoStep(
        w, "Drag Trim Clip", [&] { return w.range(clipItem.id); }, std::pair{10.0, 20.0},
        std::pair{12.5, 20.0}, "clip");

    // Shows the items again with a clean undo history, since the redone clip drag would otherwise
    // still be there to undo.
    w.show({clipItem, still}, 0);
    manager = w.window.stackManager.get(); // the shown stack's new manager
    w.userStep([&] {
        manager->beginInteractiveEdit();
        // For a stop frame the second number is its old length, 2 s, and the first is 0.
        w.stack->onTrimUndoRegistration(still.id, 0, 2);
        manager->updateStopFrameDuration(still.id, 2.7);
        manager->updateStopFrameDuration(still.id, 3.4);
        manager->endInteractiveEdit();
    });
    expectOneUndoStep(
        w, "Resize Stop Frame", [&] { return w.duration(still.id); }, 2.0, 3.4, "stop frame");
    // The records were cleared by the last show, so these two entries are the undo and the redo;
    // the drag's own updates add none.
    EXPECT_EQ(w.stack->trimMutations, (std::vector<QUuid>{still.id, still.id}))
        << "undo and redo run in the editor's trim mutation";
}

// The boundary commands edit the selected stack item while the stack receives the video commands
// (the 5 s ones by 5, the small ones by 2.5; on a stop frame "start" lengthens and "end" shortens it)
// and the timeline's tag otherwise.
TEST(StackTrims, BoundaryCommandsFollowTheInputContext) {
    using W = WindowKeyTargets;
    struct Case {
        // A pointer to member lets one table run commands that share a signature on the window's
        // key targets.
        void (W::*command)();
        std::pair<double, double> clipAfter;
        double stopFrameAfter;
        // Timestamp and length, unlike the clip's pair of start and end: a tag from 5 to 15 is
        // written {5, 10}.
        std::pair<double, std::optional<double>> tagAfter;
    };
    // Clip 10-16, stop frame of 2 s at 12, tag 10-15; the playhead at 13.
    const Case cases[] = {
        {&W::setTagStartTimeToPlayhead, {13, 16}, 1, {13, 2}},
        {&W::setTagEndTimeToPlayhead, {10, 13}, 1, {10, 3}},
        {&W::extendTagStartTime, {5, 16}, 7, {5, 10}},
        {&W::extendTagEndTime, {10, 21}, 0.5, {10, 10}},
        {&W::extendStartTimeSmall, {7.5, 16}, 4.5, {7.5, 7.5}},
        {&W::extendEndTimeSmall, {10, 18.5}, 0.5, {10, 7.5}},
    };
    TrimWindow w(60, true);
    ASSERT_TRUE(w.ready());
    for (const Case& c : cases) {
        for (const bool stopFrame : {false, true}) {
            // Each command runs in all four pairings of item kind and context, with the same item
            // and tag set up anew, so no run builds on the edits of another.
            for (const auto context : {VideoInputContext::stack, VideoInputContext::track}) {
                ASSERT_TRUE(w.seekTo(13)); // the track's commands move the player
                const std::string what =
                    std::string(stopFrame ? "stop frame" : "clip") +
                    (context == VideoInputContext::stack ? " in the stack" : " on the track");
                const StackItem item = stopFrame ? trimStopFrame(w.source, 12, 2) : clip(w.source, 10, 16);
                w.show({item});
                VideoTag tag = ProjectWindowTests::tag(w.source, 10, "Serve", QUuid::createUuid());
                tag.duration = 5;
                w.window.tagManager->setTags({tag});
                // A selected stack item and an edited tag are both present in every run, so the
                // input context alone decides which of them the command changes.
                w.window.selection().setEditedTag(tag);
                w.window.setVideoInputContext(context);

                (w.window.keyTargets().*c.command)();
                const VideoTag stored = *w.window.tagManager->tag(tag.id);
                if (context == VideoInputContext::track) {
                    // The store keeps an end at the video's end just inside it.
                    EXPECT_NEAR(stored.timestamp, c.tagAfter.first, 0.01) << what;
                    EXPECT_NEAR(stored.duration.value_or(-1), *c.tagAfter.second, 0.01) << what;
                    // The side that does not receive the command must stay untouched: here the
                    // stack item, and below, for the stack context, the tag.
                    EXPECT_EQ(w.window.stackManager->item(item.id), item) << what;
                    continue;
                }
                EXPECT_EQ(stored.timestamp, 10) << what;
                EXPECT_EQ(stored.duration, 5) << what;
                if (stopFrame) {
                    EXPECT_NEAR(w.duration(item.id), c.stopFrameAfter, 1e-9) << what;
                } else {
                    EXPECT_EQ(w.range(item.id), c.clipAfter) << what;
                }
            }
        }
    }
}

TEST(StackTrims, SmallExtendsInTheStackNeedOneSelectedItem) {
    TrimWindow w(60);
    const StackItem first = clip(w.source, 10, 16);
    const StackItem second = trimStopFrame(w.source, 12, 2);
    // Both items are selected, so the command has no single target. It must do nothing rather than
    // pick the first item or edit them both.
    w.show({first, second}, 2);
    w.window.setVideoInputContext(VideoInputContext::stack);
    const Stack before = w.shown();
    w.window.keyTargets().extendStartTimeSmall();
    w.window.keyTargets().extendEndTimeSmall();
    EXPECT_EQ(w.shown(), before);
    EXPECT_FALSE(w.undo().canUndo());
}

// With the real stack editor: the trimmed clip is selected there, and the window shows it from the
// end the stack kept, not from the end asked for.
TEST(StackTrims, TheEditorShowsTheClipAtTheEdgeTheStackKept) {
    const QUrl movie = trimMovie(20);
    // The document and the row store are declared before the window, which refers to them, so they
    // are destroyed after it.
    ProjectDocument document;
    document.sourceGroup.append(ProjectWindowTests::key(movie), 20);
    TrackRowStore rows;
    MainWindowController window;
    // Makers are given for the timeline and the tag window alone. The stack pane is the window's
    // own, and the cast below confirms that it is the real editor.
    window.paneMakers.timeline = [](MainWindowController& owner) {
        return std::make_unique<FakeTimelinePane>(owner.tagManager.get());
    };
    window.paneMakers.tagWindow = [](MainWindowController&) { return std::make_unique<FakeTagWindowPane>(); };
    window.trackRowStore = &rows;
    window.documentProvider = [&] { return &document; };
    window.stackManager = std::make_shared<StackManager>(Stack::make());
    window.loadView();
    // Steps are no longer grouped by event loop pass, so the test opens and closes the group
    // around the command itself.
    window.globalUndoManager()->setGroupsByEvent(false);
    auto* pane = dynamic_cast<StackControllerPane*>(window.stackPane());
    ASSERT_NE(pane, nullptr);

    // Ends 1 s before the end of the 20 s source, so an extend by 2.5 asks for 21.5 and is cut to
    // 20.
    const StackItem item = clip(movie, 10, 19);
    Stack stack = Stack::make(movie);
    stack.rows.push_back(StackRow::make("Row"));
    stack.rows[0].items.push_back(item);
    // The stack reaches the window through the document in encoded form, and installing it gives
    // the window a manager that holds this item.
    document.stacksData["Main"] = stack.encode();
    document.currentStackName = "Main";
    window.installActiveStackManager(document);
    VideoPlayerView* view = window.videoPlayerView();
    view->loadVideo(movie);
    ASSERT_TRUE(PlayerTests::waitUntilReady(*view));
    // The command needs one selected clip, and here the selection lives in the editor itself.
    pane->selectClip(item.id, std::nullopt);

    window.globalUndoManager()->beginUndoGrouping();
    window.stackTrims().extendStackClipEnd(2.5);
    window.globalUndoManager()->endUndoGrouping();
    EXPECT_EQ(window.stackManager->item(item.id)->content.asClip()->trimEnd, 20);
    EXPECT_EQ(pane->controller()->selectedItemIds, QSet<QUuid>{item.id});
    // The player and the control bar's range must both use the kept edge; a value taken from the
    // request would differ from the stored clip by 1.5 s.
    EXPECT_DOUBLE_EQ(view->playerState.currentTime.seconds(), 20) << "not 21.5";
    EXPECT_EQ(window.controlPanel()->playbackRangeEnd(), 20);
    EXPECT_EQ(window.globalUndoManager()->undoActionName(), "Extend Clip End");
}

} // namespace
