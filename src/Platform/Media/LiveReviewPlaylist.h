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
    std::int64_t mediaSequence = 0;      // the sequence number of the first segment listed
    double listedSeconds = 0;            // the segments' durations added up
    bool ended = false;                  // the playlist says no segment follows
    std::vector<double> segmentSeconds;  // each segment's duration, in order
    std::optional<double> targetSeconds; // the target duration, when it states a plausible one

    // The segment that holds playlist time `seconds` (the last one for a time beyond them).
    int segmentAt(double seconds) const;

    // Parses a playlist's text; none when it is not a media playlist. The durations and the target
    // are those the list can mean (HlsSegmentDuration): an absurd or far too long one is held.
    static std::optional<LiveReviewPlaylist> parse(const QByteArray& text);
    // The text of a media playlist with the durations and the target that parse() holds written in
    // place of the listed ones, for a reader that takes the list at its word (FFmpeg's, which waits a
    // segment's listed duration for the next list); any other text as it is.
    static QByteArray withHeldDurations(const QByteArray& text);
    // Fetches and parses the playlist of a live-review or remote-stream location (at most 1 MB,
    // within `timeout`; a remote one through the stream downloader and its address rules). Blocks:
    // never on the main thread.
    static std::optional<LiveReviewPlaylist> fetch(const MediaLocation& location,
                                                   std::chrono::milliseconds timeout);
};

} // namespace Platform::Media
