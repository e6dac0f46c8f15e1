#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace Platform::Media {

// Where media comes from, and so how it may be read. A local file may only use FFmpeg's file
// protocol and a fixed list of container demuxers (no playlists, no concat lists, no external
// references), so a file named like a video cannot make FFmpeg read other files or the network.
// Only the program's own loopback live-review address may use HTTP, and only on 127.0.0.1; a
// remote stream's bytes come through our downloader.
class MediaLocation {
public:
    enum class Kind { LocalFile, LiveReview, RemoteStream };

    MediaLocation() = default;
    // A local file from a file URL or a plain path. A URL of another scheme gives a location that
    // fails to open with NotAllowed.
    static MediaLocation localFile(const QUrl& url);
    static MediaLocation localFile(const QString& path);
    // The program's own live-review playlist: http://127.0.0.1:<port>/... only; anything else gives
    // nothing.
    static std::optional<MediaLocation> liveReview(const QUrl& url);
    // A remote HLS stream: http or https only, the login dropped; anything else gives nothing.
    // FFmpeg reads it through our downloader (RemoteStreamSource), never by itself.
    static std::optional<MediaLocation> remoteStream(const QUrl& url);

    Kind kind() const { return m_kind; }
    // The address fit for a log line: a live-review address keeps its token out.
    QString loggedAddress() const;
    const QUrl& url() const { return m_url; }
    // What FFmpeg is given: "file:" and the path for local files, the URL text otherwise.
    QString ffmpegUrl() const;
    // False for a non-file URL handed to localFile().
    bool isAllowed() const { return m_allowed; }

    friend bool operator==(const MediaLocation& a, const MediaLocation& b) {
        return a.m_kind == b.m_kind && a.m_url == b.m_url;
    }

private:
    Kind m_kind = Kind::LocalFile;
    QUrl m_url;
    bool m_allowed = false;
};

} // namespace Platform::Media
