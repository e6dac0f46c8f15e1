/*
 * Exercises the loop that keeps playback inside the stretches of the selected timeline rows. A
 * shared fixture loads a silent movie and puts three tags in the window's store; selecting a row
 * then yields a scope of time ranges. The tests drive that scope by hand: they pass positions to
 * the loop's tick, edit tags and read the ranges back, or ask for a relative seek. The movie must
 * be ready before a test starts, and the player state must say it is playing before a tick can
 * cause a jump.
 */
#include "App/Footage/VideoLoading.h"
#include "App/TimelineCommands/SelectionLoopPlayback.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/PlayerItem.h"
#include "Player/ui/VideoPlayerView.h"
#include "PlayerTestSupport.h"
#include "Tagging/TagManager.h"
#include "WindowTestSupport.h"
#include "support/MediaFixtures.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

using Platform::MediaTime;

// A 20-second movie with tags 2-4 and 8-10 on row A (selected) and 5-6 on row B.
struct LoopWindow : WiredWindow {
    LoopWindow() {
        movie = PlayerTests::silentMovie(20);
        window.footage().loadVideoFile(movie, false);
        timeline->rows = {"A", "B"};
        timeline->selection.loadVideo(movie);
        // Tags are restored one by one in this order, and the tests rely on it: tags()[0] is 2-4,
        // tags()[1] is 8-10 and tags()[2] is the row B tag at 5-6.
        for (auto [row, start, length] : {std::tuple{"A", 2.0, 2.0}, {"A", 8.0, 2.0}, {"B", 5.0, 1.0}}) {
            VideoTag tag;
            tag.id = QUuid::createUuid();
            tag.title = row;
            tag.notes = QStringLiteral("Button: %1").arg(row);
            tag.timestamp = start;
            tag.duration = length;
            tag.videoURL = movie;
            window.tagManager->restoreTags({tag});
        }
    }
    bool ready() { return PlayerTests::waitUntilReady(*window.videoPlayerView()); }
    VideoPlayerView& player() { return *window.videoPlayerView(); }

    QUrl movie;
};

TEST(MainWindowSelectionLoop, JumpsToTheNextSelectedStretchAndWaitsForTheSeek) {
    LoopWindow w;
    ASSERT_TRUE(w.ready());
    w.timeline->selection.selectRow("A");
    EXPECT_EQ(w.window.selectionLoopPlayback().buildSelectionScope().ranges().size(), 2u);
    // A tag edited between two ticks is seen by the next one.
    const VideoTag second = w.window.tagManager->tags()[1];
    w.window.tagManager->restoreTagTiming(second.id, 9, 2);
    EXPECT_EQ(w.window.selectionLoopPlayback().buildSelectionScope().ranges()[1].start, 9);
    // Puts the second stretch back to 8-10, because the jump checked below must land on 8.
    w.window.tagManager->restoreTagTiming(second.id, 8, 2);
    w.player().playerState.isPlaying = true; // the tick acts only while playing

    // Second 3 lies well inside 2-4, so the tick has nothing to do.
    w.window.selectionLoopPlayback().advanceSelectionLoopIfNeeded(MediaTime::fromSeconds(3));
    EXPECT_FALSE(w.window.selectionLoopPlayback().selectionLoop().isSeekInFlight());
    // The tick need not reach the end exactly: 3.995 is 5 ms short of 4 and already starts the
    // jump. The player state shows 8 at once, while the seek itself is still in flight.
    w.window.selectionLoopPlayback().advanceSelectionLoopIfNeeded(MediaTime::fromSeconds(3.995));
    EXPECT_TRUE(w.window.selectionLoopPlayback().selectionLoop().isSeekInFlight());
    EXPECT_EQ(w.player().playerState.currentTime, MediaTime::fromSeconds(8));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !w.window.selectionLoopPlayback().selectionLoop().isSeekInFlight(); }, 10000))
        << "the seek's completion clears the flag";
    // Asks the media player itself, not the player state, which already said 8 before the seek had
    // finished.
    EXPECT_EQ(w.player().player()->currentTime(), MediaTime::fromSeconds(8));

    w.player().playerState.isPlaying = false;
    // 9.995 is as close to the end of 8-10 as 3.995 was to the end of 2-4, so the pause is what
    // holds the loop back.
    w.window.selectionLoopPlayback().advanceSelectionLoopIfNeeded(MediaTime::fromSeconds(9.995));
    EXPECT_FALSE(w.window.selectionLoopPlayback().selectionLoop().isSeekInFlight())
        << "pausing stops the loop";
}

// The scope is kept between ticks and updated for the tags each edit names; a write that names no tag
// (a video remap, a load) rebuilds it whole. After every kind of edit it is the scope of the store.
TEST(MainWindowSelectionLoop, TheKeptScopeFollowsEveryKindOfTagEdit) {
    LoopWindow w;
    ASSERT_TRUE(w.ready());
    w.timeline->selection.selectRow("A");
    TagManager& store = *w.window.tagManager;
    // Asks for the scope afresh on each call, so every comparison below sees the effect of the
    // edit just before it.
    const auto stretches = [&] {
        std::vector<std::pair<double, double>> spans;
        for (const SelectionScope::Range& range :
             w.window.selectionLoopPlayback().buildSelectionScope().ranges())
            spans.emplace_back(range.start, range.end);
        return spans;
    };
    using Spans = std::vector<std::pair<double, double>>;
    ASSERT_EQ(stretches(), (Spans{{2, 4}, {8, 10}}));
    // Ids are taken before the first edit, while the indexes still match the fixture's order;
    // later steps name tags by id only.
    const QUuid first = store.tags()[0].id;
    const QUuid second = store.tags()[1].id;
    const QUuid onB = store.tags()[2].id;

    const std::optional<VideoTag> added =
        store.addTag(MediaTime::fromSeconds(14), {}, "A", "Button: A", w.movie, MediaTime::fromSeconds(1));
    ASSERT_TRUE(added);
    EXPECT_EQ(stretches(), (Spans{{2, 4}, {8, 10}, {14, 15}})) << "added to the row";
    // The arguments are start and length: 11 and 1 turn 8-10 into 11-12.
    store.restoreTagTiming(second, 11, 1);
    EXPECT_EQ(stretches(), (Spans{{2, 4}, {11, 12}, {14, 15}})) << "retimed";
    // The tag from row B was stored after the other two, yet 5-6 comes second: ranges are ordered
    // by start time, not by their place in the store.
    store.updateTag(onB, QStringLiteral("A"), QStringLiteral("Button: A"));
    EXPECT_EQ(stretches(), (Spans{{2, 4}, {5, 6}, {11, 12}, {14, 15}})) << "moved into the row";
    store.updateTag(first, QStringLiteral("B"), QStringLiteral("Button: B"));
    EXPECT_EQ(stretches(), (Spans{{5, 6}, {11, 12}, {14, 15}})) << "moved out of it";
    // Row A is left with 5-6 alone. A single range gives an empty scope, so at least two stretches
    // are needed before playback is confined.
    store.deleteTags({added->id, second});
    EXPECT_TRUE(stretches().empty()) << "one stretch left does not confine playback";
    store.restoreTagTiming(first, 2, 2); // row B: not selected, nothing to see
    // Back in row A, the tag makes two stretches again and the scope returns from empty.
    store.updateTag(first, QStringLiteral("A"), QStringLiteral("Button: A"));
    EXPECT_EQ(stretches(), (Spans{{2, 4}, {5, 6}}));
    // The row stays selected, but its tags now belong to another URL than the video loaded in the
    // selection.
    store.remapVideoURL(w.movie, QUrl::fromLocalFile(QStringLiteral("/elsewhere/other.mp4")));
    EXPECT_TRUE(stretches().empty()) << "no tag of this video is left";
}

TEST(MainWindowSelectionLoop, ScopedSeekSkipsTheGapsUnlessTheStackHasTheKeys) {
    LoopWindow w;
    ASSERT_TRUE(w.ready());
    EXPECT_FALSE(w.window.selectionLoopPlayback().performScopedSeek(1)) << "nothing selected";
    w.timeline->selection.selectRow("A");
    // From 3.5 a step of 1 uses 0.5 up to the end at 4, skips the gap and spends the other 0.5
    // from 8, landing on 8.5. The step of -1 below runs the same way back to 3.5.
    w.player().playerState.currentTime = MediaTime::fromSeconds(3.5);
    EXPECT_TRUE(w.window.selectionLoopPlayback().performScopedSeek(1));
    EXPECT_EQ(w.player().playerState.currentTime, MediaTime::fromSeconds(8.5));
    EXPECT_TRUE(w.player().scopedSeek(-1)) << "the player's frame steps ask the window";
    EXPECT_EQ(w.player().playerState.currentTime, MediaTime::fromSeconds(3.5));

    // Row A is still selected here, so the refusal comes from the input context and not from an
    // empty scope.
    w.window.setVideoInputContext(MainWindowController::VideoInputContext::stack);
    EXPECT_FALSE(w.window.selectionLoopPlayback().performScopedSeek(1));
}

} // namespace
