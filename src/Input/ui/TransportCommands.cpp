/*
 * Routes each command either to the window's presentation callbacks or to the player that
 * m_playerProvider answers. Play/pause, frame steps and menu jumps switch on a running
 * presentation alone, while seek(), scrub() and activePlayerForInput() also switch while one is
 * pending. Relative seeks end in seekPresentationBy(), which clamps to the total duration, or in
 * seekPlayer(). Providers and callbacks are tested before they are called, because calling an
 * empty std::function throws.
 */
#include "Input/ui/TransportCommands.h"

#include "Player/TransportArithmetic.h"
#include "Player/ui/VideoPlayerView.h"

#include <algorithm>
#include <cmath>

TransportCommands::TransportCommands(VideoControlActions* window,
                                     std::function<VideoPlayerView*()> playerProvider)
    : m_window(window)
    , m_playerProvider(std::move(playerProvider)) {}

bool TransportCommands::isPresentationModeActive() const {
    return presentationActiveProvider && presentationActiveProvider();
}

bool TransportCommands::isPresentationPending() const {
    return presentationPendingProvider && presentationPendingProvider();
}

VideoPlayerView* TransportCommands::player() const {
    return m_playerProvider ? m_playerProvider() : nullptr;
}

// Outside a presentation the player qualifies only while it is hovered or has media loaded.
// Otherwise the answer is null, so callers must test it.
VideoControlActions* TransportCommands::activePlayerForInput() const {
    if (isPresentationModeEnabled()) {
        return m_window;
    }
    VideoPlayerView* view = player();
    if (view && (view->playerState.isHovered || view->playerState.isMediaLoaded)) {
        return view;
    }
    return nullptr;
}

void TransportCommands::togglePlayPause() {
    if (isPresentationModeActive()) {
        if (togglePresentationPlayback) {
            togglePresentationPlayback();
        }
        // The return stands outside the inner test: a running presentation without a callback
        // swallows the command instead of letting the player behind it react.
        return;
    }
    if (VideoPlayerView* view = player()) {
        view->togglePlayPause();
    }
}

void TransportCommands::nextFrame() {
    if (isPresentationModeActive()) {
        if (stepPresentationFrame) {
            stepPresentationFrame(true);
        }
        return;
    }
    if (VideoPlayerView* view = player()) {
        view->nextFrame();
    }
}

void TransportCommands::previousFrame() {
    if (isPresentationModeActive()) {
        if (stepPresentationFrame) {
            stepPresentationFrame(false);
        }
        return;
    }
    if (VideoPlayerView* view = player()) {
        view->previousFrame();
    }
}

void TransportCommands::seek(Direction direction, double seconds) {
    if (isPresentationModeEnabled()) {
        seekPresentationBy(direction == Direction::forward ? seconds : -seconds);
        return;
    }
    seekPlayer(direction, seconds);
}

double TransportCommands::presentationScrubFrames(double velocity) {
    // NaN is caught first because std::clamp would pass it through. Otherwise 0.25 gives 1 and 40
    // gives 16; a negative velocity also gives 1, as the direction travels separately.
    if (std::isnan(velocity)) {
        return 1;
    }
    return std::clamp(velocity, 1.0, 16.0);
}

void TransportCommands::scrub(Direction direction, double velocity) {
    if (!isPresentationModeEnabled()) {
        if (VideoPlayerView* view = player()) {
            view->scrub(direction, velocity);
        }
        return;
    }
    float frameRate = 30.0f;
    if (VideoPlayerView* view = player()) {
        frameRate = view->preferredFrameRate().value_or(30.0f);
    }
    // Keeps the divisor at 1 or more: a rate of 0 becomes 1, and NaN or infinity becomes 30. At 25
    // frames a second, a velocity of 4 then moves 4 / 25 = 0.16 seconds.
    if (!std::isfinite(frameRate) || frameRate < 1.0f) {
        frameRate = std::isfinite(frameRate) ? 1.0f : 30.0f;
    }
    const double step = presentationScrubFrames(velocity) / static_cast<double>(frameRate);
    seekPresentationBy(direction == Direction::forward ? step : -step);
}

void TransportCommands::toggleStackMode() {
    if (toggleStackEditorMode) {
        toggleStackEditorMode();
    }
}

void TransportCommands::seekPlayer(Direction direction, double seconds) {
    VideoPlayerView* view = player();
    if (!view || !view->player()) {
        return;
    }
    const double now = view->playerState.currentTime.seconds();
    const double target = direction == Direction::forward ? now + seconds : now - seconds;
    view->seekToTime(TransportArithmetic::fromSeconds(target), false, direction);
}

void TransportCommands::seekPresentationBy(double signedSeconds) {
    const std::optional<double> total =
        presentationDurationProvider ? presentationDurationProvider() : std::nullopt;
    if (!total || !seekPresentation) {
        return;
    }
    const double elapsed = presentationElapsedProvider ? presentationElapsedProvider() : 0.0;
    // The inner max keeps the bounds in order, since std::clamp is undefined when the upper one is
    // below the lower. With 9.8 of 10 seconds elapsed, a step of 0.5 lands on 10.
    seekPresentation(std::clamp(elapsed + signedSeconds, 0.0, std::max(0.0, *total)));
}

void TransportCommands::jump(double signedSeconds) {
    if (isPresentationModeActive()) {
        seekPresentationBy(signedSeconds);
        return;
    }
    // The sign becomes a direction and the size stays positive: -1.5 turns into backward by 1.5,
    // and zero counts as forward.
    seekPlayer(signedSeconds >= 0 ? Direction::forward : Direction::backward, std::abs(signedSeconds));
}

void TransportCommands::menuToggleMute() {
    if (VideoPlayerView* view = player()) {
        view->setMuted(!view->playerState.isMuted);
    }
}

void TransportCommands::menuAddToStack() {
    if (isPresentationModeEnabled()) {
        return;
    }
    if (addTrackSelectionToStack) {
        addTrackSelectionToStack();
    }
}

void TransportCommands::menuInsertStopFrame() {
    if (addStopFrameAtPlayhead) {
        addStopFrameAtPlayhead();
    }
}

void TransportCommands::menuAddNewRow() {
    if (isPresentationModeEnabled()) {
        return;
    }
    const TrackStackHover hover =
        lastTrackStackHoverProvider ? lastTrackStackHoverProvider() : TrackStackHover::track;
    // Without a hover provider the new row goes to the timeline. The reference avoids copying the
    // chosen callback.
    const auto& add = hover == TrackStackHover::track ? addTimelineRow : addStackRow;
    if (add) {
        add();
    }
}

void TransportCommands::menuToggleStackMode() {
    if (isPresentationModeActive()) {
        return;
    }
    toggleStackMode();
}

void TransportCommands::menuTogglePresentation() {
    // A pending presentation counts as enabled, so choosing the command again before it starts
    // calls the exit callback.
    if (!isPresentationModeEnabled()) {
        if (enterPresentationMode) {
            enterPresentationMode();
        }
    } else if (exitPresentationMode) {
        exitPresentationMode();
    }
}
