#pragma once

#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

struct VideoTag;

// Sliding tags in time by one common offset. Pure functions, main thread.
namespace TrackTimeShift {

// Where one tag's start may lie after a shift, in seconds on its own video. An absent ceiling means
// no upper bound.
struct Limits {
    double floor = 0;
    std::optional<double> ceiling;

    static const Limits& none(); // floor 0, no ceiling

    friend bool operator==(const Limits&, const Limits&) = default;
};

// One planned slide: the tag's new start, in seconds on its own video.
struct Move {
    QUuid id;
    double newStart = 0;

    friend bool operator==(const Move&, const Move&) = default;
};

using LimitsFunction = std::function<Limits(const VideoTag&)>;

// The offset (between 0 and `requested`) by which all tags can move together. Floors are asked only
// for earlier shifts, ceilings only for later ones; a later shift also keeps every tag's end at or
// before its ceiling, so a slide never pushes a stretch past the end of its video. One call of
// `limits` per tag.
double allowedDelta(double requested, const std::vector<VideoTag>& tags, const LimitsFunction& limits);

// One move per tag, in the given order, all by the allowed offset; none when that offset is 0.
std::vector<Move> plan(const std::vector<VideoTag>& tags, double requested, const LimitsFunction& limits);

} // namespace TrackTimeShift
