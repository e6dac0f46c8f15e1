#pragma once

#include "Platform/Media/Player.h"
#include "Platform/MediaTime.h"
#include "Player/ui/VideoPlayerView.h"
#include "support/MediaFixtures.h"

#include <QTest>
#include <QUrl>

// Real movies for window tests, and waits on the window's real player.
namespace PlayerTests {

// A silent movie of `seconds` at 10 frames a second with a key frame every second.
inline QUrl silentMovie(double seconds) {
    TestSupport::MovieRecipe recipe;
    recipe.durationSeconds = seconds;
    recipe.withAudio = false;
    recipe.frameRate = 10;
    recipe.keyFrameInterval = 10;
    return QUrl::fromLocalFile(TestSupport::MediaFixtures::movie(recipe));
}

// Waits until the view's player holds an item ready to play; false after 20 s.
inline bool waitUntilReady(const VideoPlayerView& view) {
    return QTest::qWaitFor(
        [&] {
            return view.player() && view.player()->currentItem() &&
                   view.player()->currentItem()->status() == Platform::Media::PlayerItem::Status::ReadyToPlay;
        },
        20000);
}

// An exact seek of the view's player; true once it has finished (false after 10 s).
inline bool seekAndWait(VideoPlayerView& view, double seconds) {
    bool done = false;
    view.player()->seek(Platform::MediaTime::fromSeconds(seconds), Platform::MediaTime::zero(),
                        Platform::MediaTime::zero(), [&](bool) { done = true; });
    return QTest::qWaitFor([&] { return done; }, 10000);
}

} // namespace PlayerTests
