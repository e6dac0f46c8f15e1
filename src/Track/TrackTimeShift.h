#pragma once

#include <QUuid>

// Sliding tags in time by one common offset.
namespace TrackTimeShift {

// One planned slide: the tag's new start, in seconds on its own video.
struct Move {
    QUuid id;
    double newStart = 0;

    friend bool operator==(const Move&, const Move&) = default;
};

} // namespace TrackTimeShift
