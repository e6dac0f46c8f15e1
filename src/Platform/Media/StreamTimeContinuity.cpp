/*
 * Rewrites packet times in place so each stream runs on across breaks. A packet is first moved by
 * its stream's current shift, then compared with the moved start and end of the one before; a jump
 * changes the shift for later packets too. startAt() must come before the first placed packet,
 * whose time fixes the initial shift.
 */
#include "Platform/Media/StreamTimeContinuity.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/avutil.h>
#include <libavutil/mathematics.h>
}

namespace Platform::Media {
namespace {

// Times beyond this are left as they are: moving them could overflow.
constexpr std::int64_t kLargestTime = std::int64_t(1) << 60;
constexpr AVRational kMicroseconds{1, 1000000};

bool usable(std::int64_t time) {
    return time != AV_NOPTS_VALUE && time > -kLargestTime && time < kLargestTime;
}

// Whole milliseconds: 0.1 s at 1/90000 gives 9000 ticks.
std::int64_t ticks(double seconds, AVRational timeBase) {
    return av_rescale_q(std::int64_t(seconds * 1000), AVRational{1, 1000}, timeBase);
}

} // namespace

std::optional<StreamTimeContinuity::Jump> StreamTimeContinuity::place(AVPacket& packet, AVRational timeBase) {
    const std::int64_t stamp = packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
    // A packet turned away here leaves no track, so the start shift waits for the first usable
    // one.
    if (!usable(stamp) || timeBase.num <= 0 || timeBase.den <= 0 ||
        (packet.pts != AV_NOPTS_VALUE && !usable(packet.pts)))
        return std::nullopt;
    if (m_startAt && m_tracks.empty()) {
        const std::int64_t first = av_rescale_q(stamp, timeBase, kMicroseconds);
        if (usable(*m_startAt - first))
            m_startShift = *m_startAt - first;
    }
    const auto [found, added] = m_tracks.try_emplace(packet.stream_index);
    Track& track = found->second;
    if (added)
        track.shift = av_rescale_q(m_startShift, kMicroseconds, timeBase);
    std::int64_t at = stamp + track.shift;
    std::optional<Jump> jump;
    if (track.last && track.end) {
        const bool back = at < *track.last - ticks(kBackwardSeconds, timeBase);
        const bool leap = at > *track.end + ticks(kForwardSeconds, timeBase);
        // With last 90000, end 93000 and shift 0 at 1/90000, a packet at 0 gets shift 93000 and
        // reports about -1.03 s.
        if ((back || leap) && usable(*track.end - at) && usable(track.shift + (*track.end - at))) {
            jump = Jump{packet.stream_index, double(at - *track.end) * av_q2d(timeBase)};
            track.shift += *track.end - at;
            at = *track.end;
        }
    }
    if (track.shift != 0) {
        // Adding to AV_NOPTS_VALUE would turn "no time" into a false one.
        if (packet.pts != AV_NOPTS_VALUE)
            packet.pts += track.shift;
        if (packet.dts != AV_NOPTS_VALUE)
            packet.dts += track.shift;
    }
    track.last = at;
    // Without a usable duration, a jump lands on the last packet's own time.
    track.end = packet.duration > 0 && usable(packet.duration) ? at + packet.duration : at;
    return jump;
}

void StreamTimeContinuity::startAt(std::int64_t microseconds) {
    if (m_tracks.empty() && usable(microseconds))
        m_startAt = microseconds;
}

} // namespace Platform::Media
