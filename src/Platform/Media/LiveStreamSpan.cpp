#include "Platform/Media/LiveStreamSpan.h"

#include "Platform/Media/SampleBuffer.h"

#include <algorithm>
#include <limits>

namespace Platform::Media {

void LiveStreamSpan::read(const LiveReviewPlaylist& playlist) {
    read(playlist, HostClock::nowSeconds());
}

void LiveStreamSpan::read(const LiveReviewPlaylist& playlist, double nowSeconds) {
    const auto count = static_cast<std::int64_t>(playlist.segmentSeconds.size());
    const std::int64_t first = playlist.mediaSequence;
    if (count == 0 || first > std::numeric_limits<std::int64_t>::max() - count)
        return;
    if (!m_known) {
        m_known = true;
        m_nextSequence = first + std::max<std::int64_t>(0, count - kStartSegmentsFromEnd);
    } else if (restartsNumbering(first, count, m_nextSequence)) {
        if (!m_olderLists.fitsARestart(playlist.listedSeconds, nowSeconds))
            return;             // an older list: nothing new
        m_nextSequence = first; // the stream restarted its numbering
    } else if (first > m_nextSequence) {
        const std::int64_t unseen = std::min(first - m_nextSequence, kMaxUnseenSegments);
        m_end += static_cast<double>(unseen) * playlist.segmentSeconds.front();
        m_nextSequence = first;
    }
    // A first list, a restart and one that goes on past the last all list something new.
    if (first + count > m_nextSequence)
        m_olderLists.grew(nowSeconds);
    for (std::int64_t i = 0; i < count; ++i) {
        if (first + i < m_nextSequence)
            continue;
        m_end += playlist.segmentSeconds[static_cast<std::size_t>(i)];
        m_nextSequence = first + i + 1;
    }
    m_start = std::max({0.0, m_start, m_end - playlist.listedSeconds}); // a stale list moves nothing back
}

} // namespace Platform::Media
