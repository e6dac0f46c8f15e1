#pragma once

#include "Platform/Media/MediaTrack.h"

#include <QString>

#include <optional>

namespace Platform::Media {
class MediaAsset;
}

// Whether the picture and the sound of a source file can be decoded here, and the advice shown
// once when they cannot (files from video downloaders are the usual case). Plain values; any thread
// once the asset is loaded.
struct SourceMediaCapability {
    struct Advisory {
        QString title;
        QString body;
        friend bool operator==(const Advisory&, const Advisory&) = default;
    };

    bool videoUndecodable = false;
    bool audioUndecodable = false;
    std::optional<QString> videoCodec; // set only when videoUndecodable
    std::optional<QString> audioCodec; // set only when audioUndecodable

    SourceMediaCapability() = default;
    // From the asset's first video track and first audio track (never a later one).
    explicit SourceMediaCapability(const Platform::Media::MediaAsset& asset);
    static SourceMediaCapability fromTracks(const std::optional<Platform::Media::MediaTrack>& firstVideo,
                                            const std::optional<Platform::Media::MediaTrack>& firstAudio);

    // The picture's advice when it cannot be decoded, else the sound's, else none.
    std::optional<Advisory> advisory() const;
};

// The four-character code of a track's codec, each byte outside 0x20 … 0x7E shown as "?";
// "unknown format" when the track names none.
QString mediaSubtypeName(const Platform::Media::MediaTrack& track);

// The asset's first audio track when it is decodable; none otherwise (later tracks are never used).
std::optional<Platform::Media::MediaTrack> exportableAudioTrack(const Platform::Media::MediaAsset& asset);

// The text of an export error's alert: the description, then an empty line and the reason when
// there is a non-empty reason.
QString exportFailureMessage(const QString& description, const std::optional<QString>& failureReason);
