/*
 * Builds the address that media is opened from and turns it into the text for FFmpeg and for the
 * log. The localFile() forms always return a location and mark an unusable one as not allowed,
 * while liveReview() and remoteStream() return nothing for an address that breaks their rules. The
 * kind set here later decides how the address is written out and logged.
 */
#include "Platform/Media/MediaLocation.h"

#include "Platform/Log.h"

#include <QFileInfo>

namespace Platform::Media {

MediaLocation MediaLocation::localFile(const QUrl& url) {
    MediaLocation location;
    location.m_kind = Kind::LocalFile;
    if (url.isLocalFile()) {
        location.m_url = QUrl::fromLocalFile(QFileInfo(url.toLocalFile()).absoluteFilePath());
        location.m_allowed = true;
    } else if (url.scheme().isEmpty() && !url.path().isEmpty()) {
        // A bare path such as "clips/a.mp4" parses as a URL without a scheme; it is made absolute
        // against the working directory.
        location.m_url = QUrl::fromLocalFile(QFileInfo(url.path()).absoluteFilePath());
        location.m_allowed = true;
    } else {
        location.m_url = url;
    }
    return location;
}

MediaLocation MediaLocation::localFile(const QString& path) {
    MediaLocation location;
    location.m_kind = Kind::LocalFile;
    location.m_url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    location.m_allowed = !path.isEmpty();
    return location;
}

QString MediaLocation::loggedAddress() const {
    return m_kind == Kind::LiveReview ? Log::redactedUrlKeepingName(url()) : Log::redactedUrl(url());
}

std::optional<MediaLocation> MediaLocation::liveReview(const QUrl& url) {
    // port() is -1 when the address names none, so the port must be written out. The host is
    // compared as text, which turns "localhost" away too.
    if (url.scheme() != QLatin1String("http") || url.host() != QLatin1String("127.0.0.1") ||
        !url.userInfo().isEmpty() || url.port() <= 0)
        return std::nullopt;
    MediaLocation location;
    location.m_kind = Kind::LiveReview;
    location.m_url = url;
    location.m_allowed = true;
    return location;
}

std::optional<MediaLocation> MediaLocation::remoteStream(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty() ||
        !url.isValid())
        return std::nullopt;
    MediaLocation location;
    location.m_kind = Kind::RemoteStream;
    // With the login dropped here, neither url() nor ffmpegUrl() carries it.
    location.m_url = url.adjusted(QUrl::RemoveUserInfo);
    location.m_allowed = true;
    return location;
}

QString MediaLocation::ffmpegUrl() const {
    // "file:" keeps a path such as "/clips/rtmp:game.mp4" from naming another protocol.
    return m_kind == Kind::LocalFile ? QStringLiteral("file:") + m_url.toLocalFile()
                                     : m_url.toString(QUrl::FullyEncoded);
}

} // namespace Platform::Media
