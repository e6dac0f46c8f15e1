#pragma once

#include <memory>

namespace Platform::Media {
class Player;
class PreviewSurface;
} // namespace Platform::Media

// One source of the picture a live player view paints, bottom to top: the review player, a standby
// being prepared, the scrub substrate and the capture source's preview (a player or pushed frames).
// Opacity is 0 or 1: switches are instant, never blended.
struct LiveLayer {
    enum class Role { Review, Retiring, Standby, Substrate, Preview };

    Role role = Role::Review;
    Platform::Media::Player* player = nullptr;
    std::shared_ptr<Platform::Media::PreviewSurface> surface;
    double opacity = 1.0;
};
