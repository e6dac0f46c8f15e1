// A live stream's packet times kept running across the stream's own jumps.
#include "Platform/Media/StreamTimeContinuity.h"

#include "Platform/Media/FFmpegSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

using Platform::Media::StreamTimeContinuity;

namespace {

// One tick is about 11 microseconds, so the 0.001 s tolerance used below spans 90 ticks.
constexpr AVRational kTimeBase{1, 90000};

// Rounds to the nearest tick, so 1.4 s gives 126000 even when the product lands just below it. NAN
// has no defined result here, so callers test for it first.
std::int64_t ticks(double seconds) {
    return std::llround(seconds * 90000);
}

} // namespace

TEST(StreamTimeContinuity, KeepsEachStreamsTimeRunningAcrossItsJumps) {
    struct Packet {
        int stream;
        double dts;      // as the source has it; NAN: none
        // Decides where a stream goes on after a jump: a packet at 100.5 lasting 0.5 puts the next
        // one at 101.
        double duration; // seconds
        double placed;   // the time it is given
    };
    struct Case {
        const char* name;
        // In seconds; when empty, startAt is not called.
        std::optional<double> startAt;
        std::vector<Packet> packets;
        // Packets for which place() returns true, summed over the case's streams.
        int jumps;
    };
    // 2^33 ticks of 90 kHz: what FFmpeg adds to a time far below a transport stream's first.
    const double wrap = 8589934592.0 / 90000;
    // Packets are placed in the order listed, and a jump's shift carries over to later packets. In
    // "two jumps add up", 10 follows 50 + 1 and becomes 51, a shift of 41 that also takes 11 to
    // 52. Then 3 becomes 53, so the shift grows to 50 and 4 becomes 54.
    const std::vector<Case> cases = {
        {"a steady stream keeps its times",
         {},
         {{0, 10, 0.5, 10}, {0, 10.5, 0.5, 10.5}, {0, 11, 0.5, 11}},
         0},
        {"a restarted time goes on where the stream was",
         {},
         {{0, 100, 0.5, 100}, {0, 100.5, 0.5, 100.5}, {0, 1.4, 0.5, 101}, {0, 1.9, 0.5, 101.5}},
         1},
        {"a small step back is the stream's own", {}, {{0, 10, 0.04, 10}, {0, 9.95, 0.04, 9.95}}, 0},
        {"a leap of a minute (segments that expired unread) is real time",
         {},
         {{0, 10, 0.5, 10}, {0, 70, 0.5, 70}},
         0},
        {"a time taken for a wrap-around goes on where the stream was",
         {},
         {{0, 5000, 0.5, 5000}, {0, 1.4 + wrap, 0.5, 5000.5}, {0, 1.9 + wrap, 0.5, 5001}},
         1},
        {"two jumps add up",
         {},
         {{0, 50, 1, 50}, {0, 10, 1, 51}, {0, 11, 1, 52}, {0, 3, 1, 53}, {0, 4, 1, 54}},
         2},
        // Around a jump the sound's first packet after it may come before the picture's last one.
        {"each stream by its own amount",
         {},
         {{0, 100, 0.5, 100},
          {1, 100.2, 0.1, 100.2},
          {1, 1.4, 0.1, 100.3},
          {0, 100.5, 0.5, 100.5},
          {0, 1.45, 0.5, 101},
          {1, 1.5, 0.1, 100.4}},
         2},
        {"a packet without a time passes as it is",
         {},
         {{0, 10, 0.5, 10}, {0, NAN, 0.5, NAN}, {0, 10.5, 0.5, 10.5}},
         0},
        {"a stream opened again starts where it was sought, every stream alike",
         30.0,
         {{0, 1.4, 0.5, 30}, {1, 1.42, 0.02, 30.02}, {0, 1.9, 0.5, 30.5}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, since shifts from one case would move the times of the next.
        StreamTimeContinuity continuity;
        // Seconds to microseconds: 30.0 is passed as 30000000.
        if (c.startAt)
            continuity.startAt(std::llround(*c.startAt * 1e6));
        int jumps = 0;
        for (const Packet& p : c.packets) {
            Platform::Media::PacketPtr packet = Platform::Media::allocatePacket();
            packet->stream_index = p.stream;
            packet->dts = std::isnan(p.dts) ? AV_NOPTS_VALUE : ticks(p.dts);
            // The two parts are rounded separately, so pts minus dts is exactly 9000 ticks and can
            // be compared without a tolerance below.
            packet->pts =
                std::isnan(p.dts) ? AV_NOPTS_VALUE : ticks(p.dts) + ticks(0.1); // a reordered picture
            packet->duration = ticks(p.duration);
            // Rewrites the packet's times in place, so the checks below read the result from the
            // packet itself.
            if (continuity.place(*packet, kTimeBase))
                ++jumps;
            // NAN compares equal to nothing, so a packet without a time is checked for still
            // having none.
            if (std::isnan(p.placed)) {
                EXPECT_EQ(packet->dts, AV_NOPTS_VALUE);
                continue;
            }
            EXPECT_NEAR(double(packet->dts) / 90000, p.placed, 0.001)
                << "stream " << p.stream << " at " << p.dts;
            EXPECT_EQ(packet->pts - packet->dts, ticks(0.1)) << "the picture keeps its order";
        }
        EXPECT_EQ(jumps, c.jumps);
    }
}
