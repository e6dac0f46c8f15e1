/*
 * Steps tag navigation through the window's key targets and menu commands, and judges it mainly by
 * where the playhead lands. The fixture stores four tags on two rows; a test picks a scope through
 * the timeline's selection, steps, then compares the playhead, the edited tag and the boundary
 * list. The playhead and the landed tag carry over from one step to the next, so the expected
 * times in a test depend on the steps before them.
 */
#include "App/Footage/VideoLoading.h"
#include "App/MainWindowCommandTable.h"
#include "App/Selection/WindowSelection.h"
#include "App/TimelineCommands/TagNavigation.h"
#include "Controls/ui/TransientNotice.h"
#include "Player/ui/VideoPlayerView.h"
#include "Tagging/TagManager.h"
#include "WindowTestSupport.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

using Platform::MediaTime;

const QUrl kVideo = QUrl::fromLocalFile(QStringLiteral("/videos/match.mp4"));

// The title is the row label, which is how a tag comes to lie on a row. Without a duration the tag
// is a moment: it has a start boundary but no end.
VideoTag buttonTag(const QString& row, double start, std::optional<double> duration) {
    VideoTag tag;
    tag.id = QUuid::createUuid();
    tag.title = row;
    tag.timestamp = start;
    tag.duration = duration;
    tag.notes = QStringLiteral("Button: %1").arg(row);
    tag.videoURL = kVideo;
    return tag;
}

// Rows A and B (in that order) with tags A 10-15, A 30-35, B 5-8 and a moment on B at 20. The window
// has no player: a landing step moves the player state's time, which is the playhead Tab reads.
struct NavigationWindow : WiredWindow {
    // Members are initialised before this body runs, so the tags declared at the bottom of the
    // struct are already filled when they are stored here.
    NavigationWindow() {
        window.footage().setCurrentVideoURL(kVideo);
        timeline->rows = {QStringLiteral("A"), QStringLiteral("B")};
        timeline->selection.loadVideo(kVideo);
        window.tagManager->restoreTags(tags);
    }
    double playhead() const { return window.videoPlayerView()->playerState.currentTime.seconds(); }
    void setPlayhead(double seconds) {
        window.videoPlayerView()->playerState.currentTime = MediaTime::fromSeconds(seconds);
    }
    // Records the playhead after each step, also when the step did not move it. Nothing is reset
    // between calls, so a second walk goes on from where the first one stopped.
    std::vector<double> walk(int steps, bool forward = true, bool ends = false) {
        std::vector<double> landed;
        for (int i = 0; i < steps; ++i) {
            forward ? window.keyTargets().navigateToNextTag(ends)
                    : window.keyTargets().navigateToPreviousTag(ends);
            landed.push_back(playhead());
        }
        return landed;
    }
    TrackSelectionManager& selection() { return timeline->selection; }

    // Tests refer to these by index: 0 is A 10-15 and 1 is A 30-35. The ids are new in each
    // fixture, so compare against this vector and not against fixed values.
    std::vector<VideoTag> tags{buttonTag("A", 10, 5), buttonTag("A", 30, 5), buttonTag("B", 5, 3),
                               buttonTag("B", 20, std::nullopt)};
};

TEST(MainWindowTagNavigation, NothingSelectedNothingMoves) {
    NavigationWindow w;
    // A time that is neither zero nor a boundary, so any jump would show.
    w.setPlayhead(1);
    EXPECT_FALSE(w.window.tagNavigation().isTagNavigationEngaged());
    w.window.keyTargets().navigateToNextTag(false);
    w.window.keyTargets().navigateToPreviousTag(true);
    EXPECT_EQ(w.playhead(), 1);
    EXPECT_FALSE(w.window.selection().editedTag());
    // The step says why it did nothing, and the grey menu items give the same reason.
    const TransientNotice* notice = TransientNotice::current(w.window.videoPlayerView());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text().toStdString(), TagNavigation::needsSelectionText().toStdString());
    for (const char* action : {"navigateToNextTag", "navigateToPreviousTag"}) {
        const MenuCommandState state = w.window.commands().validate({QString::fromLatin1(action)});
        EXPECT_FALSE(state.enabled) << action;
        EXPECT_EQ(state.disabledReason.toStdString(), TagNavigation::needsSelectionText().toStdString())
            << action;
    }
    w.selection().setSelectedRowLabels({QStringLiteral("A")});
    EXPECT_TRUE(w.window.commands().validate({QStringLiteral("navigateToNextTag")}).enabled);
}

TEST(MainWindowTagNavigation, SelectedRowsAreWalkedRowByRowAndWrap) {
    NavigationWindow w;
    w.selection().setSelectedRowLabels({QStringLiteral("A"), QStringLiteral("B")});
    // Row order wins over time order: after A's 30 comes B's 5, although it is earlier. The fifth
    // step wraps to A's 10.
    EXPECT_EQ(w.walk(5), (std::vector<double>{10, 30, 5, 20, 10}));
    EXPECT_EQ(w.selection().getSelectedRowLabels().size(), 2) << "the selection stays";
    // The walk ended on A's first tag. The window's selection, the timeline's selection and the
    // timeline itself each hold the edited tag, and all three must agree.
    EXPECT_EQ(w.window.selection().editedTag()->id, w.tags[0].id);
    EXPECT_EQ(w.selection().editableTagId(), w.tags[0].id);
    EXPECT_EQ(w.timeline->editingTag->id, w.tags[0].id);
    EXPECT_GT(w.timeline->highlightRefreshes, 0);
    const TagNavigation::NavigationState state = w.window.tagNavigation().getCurrentNavigationState();
    EXPECT_EQ(state.total, 7) << "starts and ends of three spans, the moment's start";
    // Backward from the first start goes to the last one.
    EXPECT_EQ(w.walk(2, false), (std::vector<double>{20, 5}));
}

TEST(MainWindowTagNavigation, ASingleEditableTagWalksItsRowAndBecomesTheSelection) {
    NavigationWindow w;
    // No row is selected here, so the scope comes from the editable tag's row. From 11, inside
    // 10-15, the walk goes to 30, wraps to 10 and reaches 30 again; B's 5 and 20 stay out of it.
    w.selection().selectTag(w.tags[0]);
    w.window.selection().setEditedTag(w.tags[0]);
    w.selection().setEditableTag(w.tags[0]);
    w.setPlayhead(11);
    EXPECT_EQ(w.walk(3), (std::vector<double>{30, 10, 30}));
    EXPECT_EQ(w.window.tagNavigation().navigationScope(),
              TagNavigationScope::editableRow(QStringLiteral("A")));
    // The selection moves along with the step: the tag selected at the beginning is no longer in
    // it.
    EXPECT_EQ(w.selection().getSelectedTagIds(), QSet<QUuid>{w.tags[1].id});
}

TEST(MainWindowTagNavigation, BackwardReturnsToTheStartOfThePlayingTag) {
    NavigationWindow w;
    w.selection().setSelectedRowLabels({QStringLiteral("A")});
    EXPECT_EQ(w.walk(1), (std::vector<double>{10}));
    w.setPlayhead(12); // playing 2 s into it
    // From 12 the first step goes back to 10, the start of the tag being played. Already at that
    // start, the second step wraps to the row's last start, 30.
    EXPECT_EQ(w.walk(2, false), (std::vector<double>{10, 30}));
}

TEST(MainWindowTagNavigation, WithEndsVisitsEveryBoundaryAndContinuesFromTheTag) {
    NavigationWindow w;
    w.selection().setSelectedRowLabels({QStringLiteral("B")});
    // B's boundaries are 5, 8 and 20. The moment at 20 adds no end, so the fourth step wraps to 5.
    EXPECT_EQ(w.walk(4, true, true), (std::vector<double>{5, 8, 20, 5}));
    w.walk(1, true, true); // on B's first end, 8
    EXPECT_EQ(w.playhead(), 8);
    EXPECT_EQ(w.walk(1), (std::vector<double>{20})) << "starts only, on from the landed tag";
}

TEST(MainWindowTagNavigation, AScopeWithoutTagsResetsTheWalk) {
    NavigationWindow w;
    w.selection().setSelectedRowLabels({QStringLiteral("Nobody")});
    // An edited tag is set beforehand to show that the step clears it, even though the playhead
    // stays where it is.
    w.window.selection().setEditedTag(w.tags[0]);
    w.setPlayhead(3);
    w.window.keyTargets().navigateToNextTag(false);
    EXPECT_EQ(w.playhead(), 3);
    EXPECT_FALSE(w.window.selection().editedTag());
    EXPECT_TRUE(w.window.tagNavigation().tagTimeBoundaries().empty());
    EXPECT_EQ(w.window.tagNavigation().getCurrentNavigationState().total, 0);
}

TEST(MainWindowTagNavigation, TagsOfOtherVideosAreNeverVisited) {
    NavigationWindow w;
    // It lies on the selected row, between A's starts at 10 and 30, so a walk that ignored the
    // video would stop at 12 first. Restoring it adds to the stored tags and does not replace
    // them.
    VideoTag elsewhere = buttonTag("A", 12, 1);
    elsewhere.videoURL = QUrl::fromLocalFile(QStringLiteral("/videos/other.mp4"));
    w.window.tagManager->restoreTags({elsewhere});
    w.selection().setSelectedRowLabels({QStringLiteral("A")});
    w.setPlayhead(10);
    EXPECT_EQ(w.walk(2), (std::vector<double>{30, 10}));
}

// The list follows the store's edits, once per burst of them, on the next turn of the event loop.
TEST(MainWindowTagNavigation, TheListFollowsTagEditsBetweenSteps) {
    NavigationWindow w;
    w.selection().setSelectedRowLabels({QStringLiteral("A")});
    // Builds the list at once, without a step, to get a known starting point for the edits below.
    w.window.tagNavigation().updateTagTimeBoundaries();
    const auto times = [&] {
        std::vector<double> seconds;
        for (const TagTimeBoundary& boundary : w.window.tagNavigation().tagTimeBoundaries())
            seconds.push_back(boundary.time.seconds());
        return seconds;
    };
    ASSERT_EQ(times(), (std::vector<double>{10, 15, 30, 35}));
    TagManager& store = *w.window.tagManager;
    struct Case {
        const char* name;
        std::function<void()> edit;
        std::vector<double> expected;
    };
    // The cases share one store and run in order, so each expected list builds on the one before.
    // Retiming turns 30-35 into 20-22, and the deletion then takes out 10 and 15.
    const Case cases[] = {
        {"added", [&] { store.restoreTags({buttonTag("A", 50, 1)}); }, {10, 15, 30, 35, 50, 51}},
        {"retimed", [&] { store.restoreTagTiming(w.tags[1].id, 20, 2); }, {10, 15, 20, 22, 50, 51}},
        {"deleted", [&] { store.deleteTag(w.tags[0].id); }, {20, 22, 50, 51}},
    };
    for (const Case& c : cases) {
        c.edit();
        // The wait runs the event loop, which the refresh needs; comparing right after the edit
        // would still see the old list.
        EXPECT_TRUE(QTest::qWaitFor([&] { return times() == c.expected; }, 1000)) << c.name;
    }
}

TEST(MainWindowTagNavigation, InTheStackContextTheKeysWalkTheStack) {
    NavigationWindow w;
    // A row with tags is selected on purpose: tag navigation would have somewhere to go, so the
    // empty boundary list below shows that the keys went to the stack instead.
    w.selection().setSelectedRowLabels({QStringLiteral("A")});
    w.window.setVideoInputContext(MainWindowController::VideoInputContext::stack);
    w.window.keyTargets().navigateToNextTag(false);
    w.window.keyTargets().navigateToPreviousTag(true);
    EXPECT_EQ(w.stack->commands, (QStringList{"next clip", "previous clip"}));
    EXPECT_EQ(w.playhead(), 0);
    EXPECT_TRUE(w.window.tagNavigation().tagTimeBoundaries().empty());
    EXPECT_FALSE(w.window.selection().editedTag());
}

TEST(MainWindowTagNavigation, MenuItemsRunTheCommands) {
    NavigationWindow w;
    w.selection().setSelectedRowLabels({QStringLiteral("A")});
    EXPECT_TRUE(w.window.commands().perform({QStringLiteral("navigateToNextTag")}));
    EXPECT_TRUE(w.window.commands().perform({QStringLiteral("navigateToNextTagIncludingEnds")}));
    // The first command lands on A's start at 10, the second on the end of the same tag.
    EXPECT_EQ(w.playhead(), 15);
}

} // namespace
