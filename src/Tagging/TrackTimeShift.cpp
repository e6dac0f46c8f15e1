/*
 * Shifts a group of tags rigidly: `plan` asks `allowedDelta` for the one offset that fits the
 * tags' limits and adds it to each start.
 */
#include "Tagging/TrackTimeShift.h"

#include "Tagging/VideoTag.h"

#include <algorithm>

namespace TrackTimeShift {

const Limits& Limits::none() {
    static const Limits value; // thread-safe one-time initialisation
    return value;
}

double allowedDelta(double requested, const std::vector<VideoTag>& tags, const LimitsFunction& limits) {
    if (requested == 0) {
        return 0;
    }
    double allowed = requested;
    for (const VideoTag& tag : tags) {
        const Limits limit = limits ? limits(tag) : Limits::none();
        if (requested < 0) {
            // The tightest tag decides for the group: asked for -5 with starts 3 and 10 and floors
            // of 0, `allowed` becomes -3 and stays there.
            allowed = std::max(allowed, limit.floor - tag.timestamp);
        } else if (limit.ceiling) {
            // The end of a stretch stays within the video; a moment's end is its start.
            const double end = tag.timestamp + std::max(0.0, tag.duration.value_or(0));
            allowed = std::min(allowed, *limit.ceiling - end);
        }
    }
    // A tag already past its limit gives a value of the opposite sign, such as 4 - 3 = 1 for a
    // start of 3 under a floor of 4; the clamp turns that into 0.
    return requested > 0 ? std::max(allowed, 0.0) : std::min(allowed, 0.0);
}

std::vector<Move> plan(const std::vector<VideoTag>& tags, double requested, const LimitsFunction& limits) {
    std::vector<Move> moves;
    if (tags.empty() || requested == 0) {
        return moves;
    }
    const double allowed = allowedDelta(requested, tags, limits);
    if (allowed == 0) {
        return moves;
    }
    moves.reserve(tags.size());
    for (const VideoTag& tag : tags) {
        moves.push_back({tag.id, tag.timestamp + allowed});
    }
    return moves;
}

} // namespace TrackTimeShift
