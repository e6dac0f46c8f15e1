/*
 * Turns a generated movie file into a local URL, and runs the event loop for up to 15 seconds
 * until a view's player has an item that is ready to play.
 */
#pragma once

#include "Platform/Media/Player.h"
#include "Platform/Media/PlayerItem.h"
#include "Player/ui/VideoPlayerView.h"
#include "support/MediaFixtures.h"

#include <QTest>

namespace PlayerTest {

// A 2-second 320 x 240 30 fps movie (or another recipe), made once per run.
inline QUrl movie(double seconds = 2.0, double frameRate = 30.0) {
    TestSupport::MovieRecipe recipe;
    recipe.durationSeconds = seconds;
    recipe.frameRate = frameRate;
    return QUrl::fromLocalFile(TestSupport::MediaFixtures::movie(recipe));
}

inline bool waitUntilReady(VideoPlayerView& view) {
    return QTest::qWaitFor(
        [&] {
            // The player and its item are looked up on every poll, so either may still be null.
            return view.player() && view.player()->currentItem() &&
                   view.player()->currentItem()->status() == Platform::Media::PlayerItem::Status::ReadyToPlay;
        },
        15000);
}

} // namespace PlayerTest
