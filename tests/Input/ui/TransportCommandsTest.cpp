/*
 * Checks which target a transport command reaches: the window's presentation, the player view or
 * nothing. The fixture gives TransportCommands callbacks that read active, pending, duration,
 * elapsed and hover at call time, so a test steers it by assigning these fields, and action
 * callbacks that append a line to log. Comparing log with an expected list shows what ran and in
 * which order. The two flags are separate because some commands switch over as soon as a
 * presentation is pending, while others wait until it is active.
 */
#include "Input/ui/TransportCommands.h"
#include "FakeInputWindow.h"
#include "Player/ui/PlayerUiSupport.h"
#include "Player/ui/VideoPlayerView.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

// The transport of a window with a player view and a presentation whose state the test sets.
struct Transport : ::testing::Test {
    Transport() {
        transport.presentationActiveProvider = [this] { return active; };
        transport.presentationPendingProvider = [this] { return pending; };
        transport.presentationDurationProvider = [this] { return duration; };
        transport.presentationElapsedProvider = [this] { return elapsed; };
        // Records the target without moving elapsed, so several seeks in one test all start from
        // the same position.
        transport.seekPresentation = [this](double seconds) {
            log << QString("seekPresentation %1").arg(seconds);
        };
        transport.stepPresentationFrame = [this](bool forward) {
            log << (forward ? "step forward" : "step back");
        };
        transport.togglePresentationPlayback = [this] { log << "togglePresentationPlayback"; };
        transport.enterPresentationMode = [this] { log << "enter"; };
        transport.exitPresentationMode = [this] { log << "exit"; };
        transport.addTrackSelectionToStack = [this] { log << "addToStack"; };
        transport.lastTrackStackHoverProvider = [this] { return hover; };
        transport.addTimelineRow = [this] { log << "timelineRow"; };
        transport.addStackRow = [this] { log << "stackRow"; };
        transport.toggleStackEditorMode = [this] { log << "stackMode"; };
    }

    // Declared first because window is built from it. transport comes after the window and the
    // player it refers to, and is therefore destroyed before them.
    QStringList log;
    LoggingPlayer window{log}; // the window's own player role, driven during presentation
    VideoPlayerView player;
    TransportCommands transport{&window, [this] { return &player; }};
    bool active = false;
    bool pending = false;
    std::optional<double> duration = 10.0;
    double elapsed = 0;
    TrackStackHover hover = TrackStackHover::track;
};

} // namespace

TEST_F(Transport, TheActivePlayerIsThePresentationOrAPlayerWithMediaOrThePointer) {
    EXPECT_EQ(transport.activePlayerForInput(), nullptr) << "no media, pointer away";
    // Hovering or loaded media is enough by itself; with neither, no player takes input.
    player.playerState.isHovered = true;
    EXPECT_EQ(transport.activePlayerForInput(), &player);
    player.playerState.isHovered = false;
    player.playerState.isMediaLoaded = true;
    EXPECT_EQ(transport.activePlayerForInput(), &player);
    // The presentation outranks the player, although that still has media loaded, and being
    // pending is enough for it.
    pending = true;
    EXPECT_EQ(transport.activePlayerForInput(), &window);

    TransportCommands withoutPlayer(&window, [] { return nullptr; });
    EXPECT_EQ(withoutPlayer.activePlayerForInput(), nullptr);
    // No expectation follows: these calls just have to return when there is no player to act on.
    withoutPlayer.menuToggleMute();
    withoutPlayer.menuPlayPause();
    withoutPlayer.seek(Direction::forward, 1);
}

TEST_F(Transport, PresentationJumpsStayWithinTheSequence) {
    active = true;
    struct Case {
        void (TransportCommands::*jump)();
        double elapsed;
        double target;
    };
    // The sequence runs from 0 to 10 seconds: 9.5 + 1.5 = 11 is held at 10 and 0.2 - 0.5 is held
    // at 0, while the other two land inside it.
    for (const Case& c : {Case{&TransportCommands::menuSeekForward1_5, 9.5, 10.0},
                          Case{&TransportCommands::menuSeekBackwardHalf, 0.2, 0.0},
                          Case{&TransportCommands::menuSeekForwardHalf, 4.0, 4.5},
                          Case{&TransportCommands::menuSeekBackward1_5, 4.0, 2.5}}) {
        elapsed = c.elapsed;
        log.clear();
        (transport.*c.jump)();
        EXPECT_EQ(log, QStringList{QString("seekPresentation %1").arg(c.target)}) << c.elapsed;
    }
    duration.reset(); // no sequence: nothing
    log.clear();
    transport.menuSeekForwardHalf();
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(Transport, PresentationScrubsOneToSixteenFramesAtThePlayersRate) {
    pending = true; // scrubs already drive a presentation that is about to start
    elapsed = 5;
    // 40 frames are cut to 16 and 0.2 is raised to 1. At 30 frames a second that moves 16/30 and
    // 1/30 of a second away from 5, while the plain seek takes its 1.5 seconds as they are.
    transport.scrub(Direction::forward, 40);
    transport.scrub(Direction::backward, 0.2);
    transport.seek(Direction::backward, 1.5);
    // The fractions go through the same arg() formatting as in the logging callback, so both texts
    // are rounded alike.
    EXPECT_EQ(log, (QStringList{QString("seekPresentation %1").arg(5 + 16.0 / 30),
                                QString("seekPresentation %1").arg(5 - 1.0 / 30), "seekPresentation 3.5"}));
    // NaN compares false with both limits, so a plain clamp would let it through into the seek
    // target. It counts as one frame instead.
    EXPECT_EQ(TransportCommands::presentationScrubFrames(std::nan("")), 1);
}

TEST_F(Transport, PlayAndFrameStepsDriveThePresentationOnlyOnceItRuns) {
    pending = true;
    transport.togglePlayPause();
    transport.nextFrame();
    EXPECT_TRUE(log.isEmpty()) << "still the player while pending";
    // pending stays true, so the different outcome below is due to active alone.
    active = true;
    transport.menuPlayPause();
    transport.menuNextFrame();
    transport.menuPreviousFrame();
    EXPECT_EQ(log, (QStringList{"togglePresentationPlayback", "step forward", "step back"}));
}

TEST_F(Transport, StackAndRowCommandsRespectPresentationAndHover) {
    transport.menuAddToStack();
    // With hover still on track the new row goes to the timeline; over the stack the same command
    // adds a stack row.
    transport.menuAddNewRow();
    hover = TrackStackHover::stack;
    transport.menuAddNewRow();
    transport.menuToggleStackMode();
    EXPECT_EQ(log, (QStringList{"addToStack", "timelineRow", "stackRow", "stackMode"}));

    log.clear();
    pending = true;
    // Both additions are dropped while a presentation is pending, and the toggle ends it instead
    // of entering again, so exit is the first entry.
    transport.menuAddToStack();
    transport.menuAddNewRow();
    transport.menuTogglePresentation();
    active = true;
    // The menu command is refused during a presentation; the single stackMode entry comes from the
    // direct call after it.
    transport.menuToggleStackMode();
    transport.toggleStackMode(); // the key's toggle does not look at presentation
    EXPECT_EQ(log, (QStringList{"exit", "stackMode"}));

    active = pending = false;
    log.clear();
    transport.menuTogglePresentation();
    EXPECT_EQ(log, QStringList{"enter"});
}

TEST_F(Transport, JumpsAndMuteActOnThePlayerWithMedia) {
    using Platform::MediaTime;
    // Starting at 1.0 second leaves room for a half-second jump back that does not run into 0.
    player.loadVideo(PlayerTest::movie(), std::nullopt, false, MediaTime::fromSeconds(1.0));
    ASSERT_TRUE(PlayerTest::waitUntilReady(player));
    // The start position is waited for separately, because the jump counts from the current time.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return player.playerState.currentTime == MediaTime::fromSeconds(1.0); }, 5000));
    std::vector<MediaTime> shown;
    // Added once the start position is reached, so the first recorded time belongs to the jump.
    player.addTimeUpdateObserver([&](MediaTime time) { shown.push_back(time); });

    transport.menuSeekBackwardHalf();
    // No wait lies between the jump and this check, so the observer must have been called during
    // the jump itself.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), MediaTime::fromSeconds(0.5)) << "the target is shown at once";
    EXPECT_TRUE(log.isEmpty());

    transport.menuToggleMute();
    EXPECT_TRUE(player.playerState.isMuted);
    transport.menuToggleMute();
    EXPECT_FALSE(player.playerState.isMuted);
}
