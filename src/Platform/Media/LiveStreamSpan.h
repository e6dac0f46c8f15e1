#pragma once

#include "Platform/Media/LiveReviewPlaylist.h"
#include "Platform/Media/OlderListTime.h"

#include <cstdint>

namespace Platform::Media {

// Where the sliding playlist of a remote live stream lies on its player's timeline, in seconds. The
// player's reading starts three segments before the end of the list it first sees (where FFmpeg's
// playlist reader starts a live stream), so the first list read pins that segment to time 0; later
// reads add the segments that are new by their sequence numbers. Which segment the reader really
// began with may differ by one when the list moved between its read and ours: the span is then
// that much off, the same all along.
class LiveStreamSpan {
public:
    static constexpr int kStartSegmentsFromEnd = 3;

    // Takes in what the list holds now, read at `nowSeconds` (any steady clock; by default the host
    // clock). Segments that came and went between two reads count with the first listed segment's
    // duration each (at most kMaxUnseenSegments); a list numbered entirely below what was already
    // counted is a restarted stream and is counted afresh, where what it holds fits a restart
    // (OlderListTime), and else an older list that moves nothing.
    void read(const LiveReviewPlaylist& playlist);
    void read(const LiveReviewPlaylist& playlist, double nowSeconds);
    // Whether a list of `count` segments from number `first` restarted the numbering of a stream
    // whose next segment was to be `next`: it lies entirely below the last list's reach.
    static bool restartsNumbering(std::int64_t first, std::int64_t count, std::int64_t next) {
        return first + count < next - count;
    }

    bool isKnown() const { return m_known; }
    // The end of the last listed segment and the start of the first one (never below 0).
    double end() const { return m_end; }
    double start() const { return m_start; }

private:
    static constexpr std::int64_t kMaxUnseenSegments = 1000;

    bool m_known = false;
    std::int64_t m_nextSequence = 0; // the first sequence number not counted yet
    double m_end = 0;
    double m_start = 0;
    OlderListTime m_olderLists;
};

} // namespace Platform::Media
