#pragma once

// Where a live stream's newest footage ends, as its server lists it now: the stream tests measure
// how far a recording or a preview trails the live edge against what the stream really offered,
// not against the moment a check happens to run (a busy machine runs it late).

#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaLocation.h"
#include "Platform/Media/StreamDownloader.h"
#include "Recording/Stream/HLSPlaylist.h"
#include "support/TempDir.h"

#include <QUrl>

#include <optional>

namespace StreamTest {

// The end of the newest segment the server lists at `playlist` now, on the stream's own clock (the
// time stamps its pictures carry, in seconds); none when the list or that segment cannot be read.
inline std::optional<double> newestListedEnd(const QUrl& playlist) {
    using Platform::Media::StreamDownload;
    StreamDownload::Request read;
    read.url = playlist;
    read.rules.allowsLocalAddresses = true;
    read.totalTimeoutMs = 10000;
    const StreamDownload::Result list = StreamDownload().fetch(read);
    if (!list.ok())
        return std::nullopt;
    const auto segments = HLSPlaylist::parseSegments(QString::fromUtf8(list.body), playlist);
    if (segments.empty())
        return std::nullopt;
    StreamDownload::Request fetch = read;
    fetch.url = segments.back().url;
    const StreamDownload::Result segment = StreamDownload().fetch(fetch);
    if (!segment.ok())
        return std::nullopt;
    TestSupport::TempDir folder;
    const QString path = folder.write(QStringLiteral("newest.ts"), segment.body);
    const auto asset = Platform::Media::MediaAsset::loadSync(Platform::Media::MediaLocation::localFile(path));
    const auto video = asset->firstVideoTrack();
    if (asset->status() != Platform::Media::MediaAsset::Status::Loaded || !video ||
        !video->timeRange.start.isNumeric())
        return std::nullopt;
    return asset->originSeconds() + video->timeRange.start.seconds() + segments.back().duration;
}

} // namespace StreamTest
