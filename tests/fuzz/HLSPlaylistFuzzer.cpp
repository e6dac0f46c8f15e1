// Any text read as an HLS playlist, media or master, gives values the capture can use without
// trapping: durations the follower's timeline can take (finite, not negative, within what the list's
// target duration allows), byte ranges whose requests do not overflow, addresses that are valid,
// and variants whose texts can be shown.
#include "Platform/Media/HlsSegmentDuration.h"
#include "Recording/Stream/HLSPlaylist.h"
#include "Recording/Stream/StreamProbe.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    using namespace HLSPlaylist;
    namespace Duration = Platform::Media::HlsSegmentDuration;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QUrl base("http://cdn.example/live/v1/index.m3u8");

    const std::optional<double> target = targetDuration(text);
    if (target && !(std::isfinite(*target) && *target > 0 && *target <= Duration::kMaxSeconds))
        std::abort();
    for (const Segment& segment : parseSegments(text, base)) {
        if (!std::isfinite(segment.duration) || segment.duration < 0 ||
            segment.duration > Duration::longestPlausible(target))
            std::abort();
        if (segment.faultyDuration && segment.duration != 0)
            std::abort();
        if (!segment.url.isValid() || segment.url.isRelative())
            std::abort();
        if (segment.byteRange && segment.byteRange->isRequestable()) {
            const auto end = segment.byteRange->end();
            if (!end || *end <= segment.byteRange->start)
                std::abort();
            segment.byteRange->headerValue();
        }
    }
    if (const auto init = parseInitSegment(text, base)) {
        if (!init->url.isValid() || init->url.isRelative())
            std::abort();
    }
    encryptionMethod(text);
    isEnded(text);

    const auto variants = StreamProbe::variants(text, QUrl("http://cdn.example/live/master.m3u8"));
    for (std::size_t i = 0; i < variants.size(); ++i) {
        if (!variants[i].url.isValid() || variants[i].url.isRelative())
            std::abort();
        if (variants[i].label().isEmpty())
            std::abort();
        if (i > 0 && variants[i - 1].bandwidth > variants[i].bandwidth)
            std::abort(); // ascending bandwidth
    }
    if (const auto result = StreamProbe::parsePlaylist(text)) {
        if (result->summaryLine().isEmpty())
            std::abort();
    }
    return 0;
}
