#pragma once

#include "Platform/Media/MediaLocation.h"

#include <QByteArray>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace Platform::Media {

// What a live media playlist lists right now: how many segments and how long they last together. A
// player of the program's own live-review playlist can seek anywhere in that span (it is an EVENT
// playlist: segments are only ever added); a remote stream's list slides, its media sequence number
// telling which segments left it.
struct LiveReviewPlaylist {
    int segments = 0;
    std::int64_t mediaSequence = 0;     // the sequence number of the first segment listed
    double listedSeconds = 0;           // the segments' durations added up
    bool ended = false;                 // the playlist says no segment follows
    std::vector<double> segmentSeconds; // each segment's duration, in order

    // The segment that holds playlist time `seconds` (the last one for a time beyond them).
    int segmentAt(double seconds) const;

    // Parses a playlist's text; none when it is not a media playlist.
    static std::optional<LiveReviewPlaylist> parse(const QByteArray& text);
    // Fetches and parses the playlist of a live-review or remote-stream location (at most 1 MB,
    // within `timeout`; a remote one through the stream downloader and its address rules). Blocks:
    // never on the main thread.
    static std::optional<LiveReviewPlaylist> fetch(const MediaLocation& location,
                                                   std::chrono::milliseconds timeout);
};

} // namespace Platform::Media
