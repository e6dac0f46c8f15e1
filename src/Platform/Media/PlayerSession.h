// What a player holds for the item it plays: its timeline, the video pipeline and the sound.
// Shared by the player's own source files only.
#pragma once

#include "Platform/Media/AudioRenderer.h"
#include "Platform/Media/PlaybackTimeline.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/VideoPipeline.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace Platform::Media {

struct Player::Session {
    // A remote live stream's picture that its source brought late: when, and how late.
    struct LatePicture {
        std::chrono::steady_clock::time_point at;
        double seconds = 0;
    };
    std::uint64_t id = 0;
    std::shared_ptr<const PlaybackTimeline> timeline;
    std::shared_ptr<VideoPipeline> video;
    std::unique_ptr<AudioRenderer> audio;
    bool audioLookedFor = false;
    std::optional<LatePicture> lastLate; // since the last seek or move of the clock
};

} // namespace Platform::Media
