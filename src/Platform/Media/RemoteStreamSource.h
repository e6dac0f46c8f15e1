#pragma once

#include "Platform/Media/StreamDownloader.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

struct AVIOContext;

namespace Platform::Media {

class LiveListNumbering;

// What FFmpeg reads of a remote stream: every playlist, segment, key and map it asks for is fetched
// by our downloader (address rules, redirects by hand, capped bodies) and handed to the demuxer as
// an I/O context of our own, so FFmpeg's HTTP client never opens a remote address itself. The
// demuxing thread waits for the bytes; `interrupted` (FFmpeg's interrupt callback) ends the wait.
namespace RemoteStreamSource {

// What is fetched: a playlist (1 MB at most) or a segment, key or map (64 MB at most).
enum class Part { Playlist, Segment };

// Fills `pb` with the whole body of `url`, or returns an FFmpeg error (EPERM for an address the
// rules refuse, EFBIG for a body beyond the part's cap, EILSEQ for a compressed body that does not
// unpack within it, EIO for a failed download, EXIT when interrupted). For a playlist,
// `namedPlaylists` (when given) gets the playlists it names, `numbering` (when given) carries a
// restarted numbering on in what FFmpeg reads, and durations the list cannot mean are held
// (LiveReviewPlaylist::withHeldDurations).
// `cutOffArriving` (when given) is set when an interruption cut off a body whose bytes were still
// coming (the last of them less than kStillArrivingSeconds before).
int open(AVIOContext** pb, const QString& url, Part part, const StreamAddressRules& rules,
         const std::function<bool()>& interrupted, QList<QUrl>* namedPlaylists = nullptr,
         bool* cutOffArriving = nullptr, LiveListNumbering* numbering = nullptr);
inline constexpr double kStillArrivingSeconds = 2.0;
// The playlists a master playlist read from `url` names, as absolute addresses: its variants', its
// renditions' and its key-frame lists'. Nothing for a media playlist.
QList<QUrl> playlistsNamedIn(const QByteArray& body, const QUrl& url);
// The part FFmpeg asks for when it opens `url` while reading the stream whose playlist is
// `mainUrl`: that playlist itself (whatever its name), a playlist it names (likewise), any other
// ".m3u8" or ".m3u" address, or a segment.
Part partOf(const QString& url, const QString& mainUrl, const QList<QUrl>& namedPlaylists = {});
// Whether `pb` was made by open(); such a context is released with close(), not avio_close().
bool owns(const AVIOContext* pb);
// Whether the body `pb` holds (made by open()) is a playlist: it begins with #EXTM3U.
bool holdsPlaylist(const AVIOContext* pb);
void close(AVIOContext* pb);

} // namespace RemoteStreamSource

} // namespace Platform::Media
