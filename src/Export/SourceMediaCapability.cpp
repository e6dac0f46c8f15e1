/*
 * Decides what can be used of a source file from its first video and first audio track, and words
 * the advice shown when one cannot be decoded. Capability and advice are separate steps, so the
 * advice depends only on stored flags and codec names. The export takes its sound track from here
 * too, so both follow the same first-track rule.
 */
#include "Export/SourceMediaCapability.h"

#include "Platform/Media/MediaAsset.h"

using Platform::Media::MediaAsset;
using Platform::Media::MediaTrack;
using Platform::Media::MediaType;

namespace {

std::optional<MediaTrack> firstTrack(const MediaAsset& asset, MediaType type) {
    const std::vector<MediaTrack> tracks = asset.tracks(type);
    // The check for an empty list must come first, as front() on an empty vector is undefined.
    return tracks.empty() ? std::nullopt : std::optional<MediaTrack>(tracks.front());
}

} // namespace

SourceMediaCapability::SourceMediaCapability(const MediaAsset& asset)
    : SourceMediaCapability(
          fromTracks(firstTrack(asset, MediaType::Video), firstTrack(asset, MediaType::Audio))) {}

SourceMediaCapability SourceMediaCapability::fromTracks(const std::optional<MediaTrack>& firstVideo,
                                                        const std::optional<MediaTrack>& firstAudio) {
    // A missing track leaves its flag false: a file with no sound at all gets no advice about its
    // sound.
    SourceMediaCapability capability;
    if (firstVideo && !firstVideo->isDecodable) {
        capability.videoUndecodable = true;
        capability.videoCodec = mediaSubtypeName(*firstVideo);
    }
    if (firstAudio && !firstAudio->isDecodable) {
        capability.audioUndecodable = true;
        capability.audioCodec = mediaSubtypeName(*firstAudio);
    }
    return capability;
}

std::optional<SourceMediaCapability::Advisory> SourceMediaCapability::advisory() const {
    // The picture goes first, so a file with both tracks undecodable gets only this advice.
    if (videoUndecodable) {
        return Advisory{QStringLiteral("This Video Won't Play"),
                        QStringLiteral("Its video is ") + videoCodec.value_or(QStringLiteral("a format")) +
                            QStringLiteral(" that Zentu can't read, so it won't play or export here.\n\n"
                                           "This usually means the file came from a video downloader. "
                                           "Re-download it as H.264 (MP4), or convert it, and open that "
                                           "copy instead.")};
    }
    if (audioUndecodable) {
        return Advisory{
            QStringLiteral("This Video Has No Usable Audio"),
            QStringLiteral("Its audio is ") + audioCodec.value_or(QStringLiteral("a format")) +
                QStringLiteral(" that Zentu can't read, so it plays silently here. Video, tagging "
                               "and exporting all work normally \u2014 exports will simply have "
                               "no sound.\n\n"
                               "This usually means the file came from a video downloader. To "
                               "keep the audio, re-download it as H.264 + AAC (MP4) and open "
                               "that copy instead.")};
    }
    return std::nullopt;
}

QString mediaSubtypeName(const MediaTrack& track) {
    if (track.codecFourCC.isEmpty())
        return QStringLiteral("unknown format");
    QString name;
    // Keeps the text printable and its length unchanged: a code of "a", 0x01, "c", "1" is shown as
    // "a?c1".
    for (const QChar c : track.codecFourCC)
        name.append(c.unicode() >= 0x20 && c.unicode() <= 0x7e ? c : QLatin1Char('?'));
    return name;
}

std::optional<MediaTrack> exportableAudioTrack(const MediaAsset& asset) {
    std::optional<MediaTrack> audio = firstTrack(asset, MediaType::Audio);
    // With an undecodable first track and a decodable second, the result is none and the clip is
    // exported silent.
    return audio && audio->isDecodable ? audio : std::nullopt;
}

QString exportFailureMessage(const QString& description, const std::optional<QString>& failureReason) {
    // The full stop is added here, so "Export failed" with the reason "Disk full" gives "Export
    // failed.", an empty line and "Disk full".
    if (failureReason && !failureReason->isEmpty())
        return description + QStringLiteral(".\n\n") + *failureReason;
    return description;
}
