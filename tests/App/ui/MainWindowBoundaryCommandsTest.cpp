/*
 * Tests the commands that set or extend a tag's start and end, run against a window that plays a
 * generated 20-second movie. A test stores a tag, makes it the edited or selected one, moves the
 * playhead where that matters, and runs the command inside a user step so that it forms one undo
 * group. Results are read back from the tag manager, since the copy a test holds does not follow
 * edits. The player loads and seeks asynchronously, so it must be ready before a seek.
 */
#include "App/Footage/VideoLoading.h"
#include "App/MainWindowCommandTable.h"
#include "App/Selection/WindowSelection.h"
#include "App/TimelineCommands/TagBoundaryCommands.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/PlayerItem.h"
#include "Player/ui/VideoPlayerView.h"
#include "PlayerTestSupport.h"
#include "Tagging/TagManager.h"
#include "WindowTestSupport.h"
#include "support/MediaFixtures.h"

#include <QAction>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Platform::MediaTime;

// The smallest time step the expected values use: a start set at the very beginning lands here,
// and an extended end stops this far before the movie's end.
constexpr double kTick = 1.0 / 600.0;

QUrl twentySecondMovie() {
    return PlayerTests::silentMovie(20);
}

// A window playing a 20-second movie; its tags are on that movie.
struct MovieWindow : WiredWindow {
    // The movie member is declared further down but is already initialised, because member
    // initialisers run before the constructor body.
    MovieWindow() {
        window.footage().loadVideoFile(movie, false);
        timeline->selection.loadVideo(movie);
    }
    bool ready() { return PlayerTests::waitUntilReady(*window.videoPlayerView()); }
    bool seekTo(double seconds) { return PlayerTests::seekAndWait(*window.videoPlayerView(), seconds); }
    // Stores a tag without going through a tagging command. The returned value is a snapshot, so
    // later edits are seen only through stored().
    VideoTag add(double start, std::optional<double> duration) {
        VideoTag tag;
        tag.id = QUuid::createUuid();
        tag.title = QStringLiteral("Serve");
        tag.notes = QStringLiteral("Button: Serve");
        tag.timestamp = start;
        tag.duration = duration;
        tag.videoURL = movie;
        window.tagManager->restoreTags({tag});
        return tag;
    }
    // Dereferences the lookup directly, so the tag must still exist.
    VideoTag stored(const QUuid& id) const { return *window.tagManager->tag(id); }

    QUrl movie = twentySecondMovie();
};

// A tag without a duration marks a moment; with one, the end is start plus duration.
struct Timing {
    double start;
    std::optional<double> duration;
};

void expectTiming(const VideoTag& tag, const Timing& expected, const std::string& what) {
    EXPECT_NEAR(tag.timestamp, expected.start, 1e-9) << what;
    // Both must be moments or both spans before the durations can be read. A failed ASSERT leaves
    // just this helper, and the calling test goes on.
    ASSERT_EQ(tag.duration.has_value(), expected.duration.has_value()) << what;
    if (expected.duration) {
        EXPECT_NEAR(*tag.duration, *expected.duration, 1e-6) << what;
    }
}

TEST(MainWindowBoundaryCommands, EachCommandIsOneExactUndoableAndRedoableStep) {
    using W = WindowKeyTargets;
    struct Case {
        const char* name;
        // A pointer to a member function, so one loop can run the different commands through the
        // same key targets object.
        void (W::*command)();
        Timing before;
        double playhead;
        Timing after;
        const char* actionName;
    };
    // Setting one edge keeps the other: {5, 5} ends at 10, so a start at 1/600 leaves 10 - 1/600.
    // If the edges would cross, the moved edge wins for a start (12 gives {12, 0.1}) and the fixed
    // start wins for an end (3 gives {5, 0.1}). The large extension is 5 s: {3, 3} would start at
    // -2, stops at 0 and keeps its end at 6, giving {0, 6}. {12, 6} would end at 23 and stops at
    // 11999/600, one tick before 20.
    const Case cases[] = {
        {"start past the end gives 0.1 s",
         &W::setTagStartTimeToPlayhead,
         {5, 5},
         12,
         {12, 0.1},
         "Set Tag Start Time"},
        {"end before the start gives 0.1 s",
         &W::setTagEndTimeToPlayhead,
         {5, 5},
         3,
         {5, 0.1},
         "Set Tag End Time"},
        {"end of a moment gives it a span",
         &W::setTagEndTimeToPlayhead,
         {5, std::nullopt},
         8,
         {5, 3},
         "Set Tag End Time"},
        {"start of a moment moves it",
         &W::setTagStartTimeToPlayhead,
         {5, std::nullopt},
         8,
         {8, std::nullopt},
         "Set Tag Start Time"},
        {"start at the very beginning is 1/600 s",
         &W::setTagStartTimeToPlayhead,
         {5, 5},
         0,
         {kTick, 10 - kTick},
         "Set Tag Start Time"},
        {"a start of exactly 0 comes back exactly",
         &W::setTagStartTimeToPlayhead,
         {0, 5},
         2,
         {2, 3},
         "Set Tag Start Time"},
        {"extend start down to 0", &W::extendTagStartTime, {3, 3}, 9, {0, 6}, "Extend Tag Start Time"},
        {"extend start of a moment",
         &W::extendTagStartTime,
         {8, std::nullopt},
         9,
         {3, std::nullopt},
         "Extend Tag Start Time"},
        {"extend end", &W::extendTagEndTime, {5, 5}, 9, {5, 10}, "Extend Tag End Time"},
        {"extend end stops before the end",
         &W::extendTagEndTime,
         {12, 6},
         9,
         {12, 11999.0 / 600.0 - 12},
         "Extend Tag End Time"},
        {"extend start by 2.5 s",
         &W::extendStartTimeSmall,
         {5, 5},
         9,
         {2.5, 7.5},
         "Extend Tag Start Time (2.5s)"},
        {"extend end by 2.5 s",
         &W::extendEndTimeSmall,
         {5, std::nullopt},
         9,
         {5, 2.5},
         "Extend Tag End Time (2.5s)"},
    };
    MovieWindow w;
    ASSERT_TRUE(w.ready());
    for (const Case& c : cases) {
        // Clears steps left by the previous case, so the undo and redo names read below belong to
        // this one.
        w.undo().removeAllActions();
        const VideoTag tag = w.add(c.before.start, c.before.duration);
        w.window.selection().setEditedTag(tag);
        ASSERT_TRUE(w.seekTo(c.playhead)) << c.name;
        w.userStep([&] { (w.window.keyTargets().*c.command)(); });
        expectTiming(w.stored(tag.id), c.after, std::string(c.name) + ": edit");
        // The selection's own copy of the edited tag must follow the store, or the next command
        // would start from old times.
        EXPECT_EQ(w.window.selection().editedTag()->timestamp, w.stored(tag.id).timestamp) << c.name;
        EXPECT_EQ(w.timeline->editingTag->id, tag.id) << c.name;
        EXPECT_EQ(w.undo().undoActionName(), QString::fromLatin1(c.actionName)) << c.name;

        w.window.keyTargets().globalUndo();
        expectTiming(w.stored(tag.id), c.before, std::string(c.name) + ": undo restores both edges");
        EXPECT_EQ(w.undo().redoActionName(), QString::fromLatin1(c.actionName)) << c.name;
        w.window.keyTargets().globalRedo();
        expectTiming(w.stored(tag.id), c.after, std::string(c.name) + ": redo");
        // A second undo after the redo shows that redo left a step that can be reversed again.
        w.window.keyTargets().globalUndo();
        expectTiming(w.stored(tag.id), c.before, std::string(c.name) + ": undo again");
        // Removed so that cases do not pile up tags on the shared window.
        w.window.tagManager->deleteTag(tag.id);
    }
}

TEST(MainWindowBoundaryCommands, AnEditThatChangesNothingLeavesNoUndoStep) {
    MovieWindow w;
    ASSERT_TRUE(w.ready());
    const VideoTag atZero = w.add(0, 4);
    w.window.selection().setEditedTag(atZero);
    // The start is already 0 and cannot go lower, so the result equals the stored tag.
    w.userStep([&] { w.window.keyTargets().extendTagStartTime(); });
    EXPECT_EQ(w.stored(atZero.id).timestamp, 0);
    EXPECT_FALSE(w.undo().canUndo());
}

TEST(MainWindowBoundaryCommands, TheStoredTagIsEditedNotAStaleCopy) {
    MovieWindow w;
    ASSERT_TRUE(w.ready());
    const VideoTag tag = w.add(9, 4);
    VideoTag stale = tag;
    stale.timestamp = 6; // remembered before another edit moved it
    w.window.selection().setEditedTag(stale);
    w.userStep([&] { w.window.keyTargets().extendTagStartTime(); });
    // The stored tag runs from 9 to 13, so five seconds earlier is {4, 9}. Working from the stale
    // start of 6 would have given 1.
    expectTiming(w.stored(tag.id), {4, 9}, "five seconds before the stored start");
    w.window.keyTargets().globalUndo();
    expectTiming(w.stored(tag.id), {9, 4}, "undo");
}

TEST(MainWindowBoundaryCommands, WithoutOneTagTheCommandsRefuse) {
    MovieWindow w;
    ASSERT_TRUE(w.ready());
    QStringList log;
    w.window.tagBoundaries().diagnosticSink = [&](const QString& category, const QString& message) {
        log << category + ": " + message;
    };
    const VideoTag first = w.add(2, 2);
    const VideoTag second = w.add(8, 2);
    // Two selected tags and no edited one leave the target ambiguous, so neither may be changed.
    w.timeline->selection.selectTagsByIds({first.id, second.id});
    EXPECT_FALSE(w.window.tagBoundaries().tagForBoundaryEdit());
    w.window.keyTargets().setTagStartTimeToPlayhead();
    w.window.keyTargets().extendTagEndTime();
    // Two commands were refused but only the playhead one reports it; the extend command returns
    // without a message.
    EXPECT_EQ(log, QStringList{"Track: set-to-playhead refused: editableTag=false selected=2 player=true"});
    expectTiming(w.stored(first.id), {2, 2}, "first");
    expectTiming(w.stored(second.id), {8, 2}, "second");
    EXPECT_FALSE(w.undo().canUndo());

    // With no edited tag set, a single selected tag is enough to be the target.
    w.timeline->selection.selectTag(second);
    EXPECT_EQ(w.window.tagBoundaries().tagForBoundaryEdit()->id, second.id) << "the only selected tag";
}

// The key routing takes the key before Qt looks for a menu shortcut, so a menu item with the same
// shortcut never runs the command a second time.
TEST(MainWindowBoundaryCommands, AKeyWithAMenuShortcutActsOnce) {
    MovieWindow w;
    w.window.view()->resize(900, 600);
    w.window.view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.view()));
    // Shortcuts depend on the active window, so without this the test could pass merely because
    // the menu item never had a chance to fire.
    w.window.view()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window.view()));
    ASSERT_TRUE(w.ready());
    auto* menuItem = new QAction(QStringLiteral("Extend Start 5s"), w.window.view());
    menuItem->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
    // Application context lets the item match whichever widget has focus, which makes a second run
    // as likely as possible.
    menuItem->setShortcutContext(Qt::ApplicationShortcut);
    w.window.view()->addAction(menuItem);
    QObject::connect(menuItem, &QAction::triggered,
                     [&] { w.window.commands().perform({QStringLiteral("extendTagStartTime")}); });
    const VideoTag tag = w.add(15, 2);
    w.window.selection().setEditedTag(tag);

    QTest::keyClick(w.window.view(), Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    // The tag ends at 17, so one run gives {10, 7}; a second run would have given {5, 12}.
    expectTiming(w.stored(tag.id), {10, 7}, "moved 5 s, not 10 s");
}

} // namespace
