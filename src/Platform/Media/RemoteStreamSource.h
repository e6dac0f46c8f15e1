#pragma once

#include "Platform/Media/StreamDownloader.h"

#include <QString>

#include <functional>

struct AVIOContext;

namespace Platform::Media {

// What FFmpeg reads of a remote stream: every playlist, segment, key and map it asks for is fetched
// by our downloader (address rules, redirects by hand, capped bodies) and handed to the demuxer as
// an I/O context of our own, so FFmpeg's HTTP client never opens a remote address itself. The
// demuxing thread waits for the bytes; `interrupted` (FFmpeg's interrupt callback) ends the wait.
namespace RemoteStreamSource {

// Fills `pb` with the whole body of `url`, or returns an FFmpeg error (EPERM for an address the
// rules refuse, EIO for a failed download, EXIT when interrupted).
int open(AVIOContext** pb, const QString& url, const StreamAddressRules& rules,
         const std::function<bool()>& interrupted);
// Whether `pb` was made by open(); such a context is released with close(), not avio_close().
bool owns(const AVIOContext* pb);
void close(AVIOContext* pb);

} // namespace RemoteStreamSource

} // namespace Platform::Media
