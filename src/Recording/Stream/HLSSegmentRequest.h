// The download request of one file of an HLS stream, as the follower asks for it.
#pragma once

#include "Platform/Media/StreamDownloader.h"
#include "Recording/Stream/HLSPlaylist.h"

#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>

namespace HLSSegmentRequest {

// The download layer gets its limits from here. A missing byte range leaves request.range as the
// default request has it, so no part of the file is singled out.
inline Platform::Media::StreamDownload::Request requestFor(const QUrl& url,
                                                           const std::optional<HLSPlaylist::ByteRange>& range,
                                                           const Platform::Media::StreamAddressRules& rules,
                                                           int idleMs, int totalMs, std::int64_t cap,
                                                           const std::function<bool()>& shouldStop) {
    Platform::Media::StreamDownload::Request request;
    request.url = url;
    request.rules = rules;
    // The idle limit is held to the overall one: with idleMs 10000 and totalMs 8000 both become
    // 8000.
    request.timeoutMs = std::min(idleMs, totalMs);
    request.totalTimeoutMs = totalMs;
    request.maxBytes = cap;
    request.shouldStop = shouldStop;
    // The pair is start and length, not first and last byte.
    if (range)
        request.range = std::pair<std::int64_t, std::int64_t>{range->start, range->length};
    return request;
}

} // namespace HLSSegmentRequest
