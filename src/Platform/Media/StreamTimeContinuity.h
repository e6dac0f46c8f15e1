#pragma once

#include <cstdint>
#include <map>
#include <optional>

extern "C" {
#include <libavutil/rational.h>
}

struct AVPacket;

namespace Platform::Media {

// Keeps the times of a live stream's packets running on where the stream's own time stamps jump: an
// encoder that restarts (its time starts again), a source that loops, a break the list marks with
// #EXT-X-DISCONTINUITY. FFmpeg's playlist reader hands such times on as they come, and a player whose
// clock runs on from the old ones waits for a time that never comes. A packet whose decoding time lies
// more than kBackwardSeconds before the last one of its stream, or more than kForwardSeconds after
// where that one ends, starts a jump: from there on the stream's packets are moved by the amount that
// puts it right after the last one. (No live stream's time leaps an hour between two packets: such a
// leap is a time far below the stream's first that FFmpeg took for a wrap-around of its 33-bit clock.)
// Each stream is moved by its own amount: around a jump one stream's last packet may come after
// another's first. One thread at a time.
class StreamTimeContinuity {
public:
    static constexpr double kBackwardSeconds = 0.1;
    static constexpr double kForwardSeconds = 3600.0;

    // A jump taken out at a packet, in seconds of its stream: how far its time went (negative: back).
    struct Jump {
        int streamIndex = 0;
        double seconds = 0;
    };

    // Moves `packet`'s times (in `timeBase`, its stream's) onto the running timeline; the jump it
    // starts, if any.
    std::optional<Jump> place(AVPacket& packet, AVRational timeBase);
    // Before the first packet: the first one to come is placed at `microseconds`, and every stream
    // moved by the same amount (a stream opened again goes on from the time it was sought at).
    void startAt(std::int64_t microseconds);

private:
    struct Track {
        std::int64_t shift = 0;           // added to the source's times
        std::optional<std::int64_t> last; // the last packet's decoding time, moved
        std::optional<std::int64_t> end;  // and where it ends
    };
    std::map<int, Track> m_tracks;
    std::optional<std::int64_t> m_startAt; // microseconds
    std::int64_t m_startShift = 0;         // microseconds, every stream's first amount
};

} // namespace Platform::Media
