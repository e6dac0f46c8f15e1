/*
 * Turns one picture into a movie by encoding a single group of frames, keeping its packets in
 * memory and writing them repeatedly at later positions. Settings are checked first, then the
 * group is encoded, flushed and verified, and after that packets are just copied out until the
 * frame count is reached. Once the encoder is open, every failure abandons it before the error is
 * returned.
 */
#include "Platform/Media/StillMovieWriter.h"

#include "Platform/Media/AssetWriter.h"
#include "Platform/Media/AssetWriterEncoder.h"

#include <QFile>

#include <algorithm>
#include <vector>

namespace Platform::Media {

std::optional<MediaError> StillMovieWriter::write(const QImage& picture, const Settings& settings,
                                                  const std::atomic<bool>* cancelled) {
    const auto refuse = [](const QString& text) {
        return std::optional<MediaError>(makeMediaError(MediaErrorCode::EncodeFailed, text));
    };
    // A group length below 1 would also keep the writing loop at the end from advancing.
    if (picture.isNull() || settings.frameCount < 1 || settings.groupLength < 1)
        return refuse(QStringLiteral("A still without a picture or without frames cannot be written."));
    AssetWriter::Settings movie;
    movie.path = settings.path;
    movie.optimizeForNetworkUse = false;
    AssetWriter::VideoSettings video;
    video.size = settings.size;
    video.frameDuration = settings.frameDuration;
    video.averageBitRate = 0;
    video.maxKeyFrameInterval = settings.groupLength;
    video.preset = settings.preset;
    movie.video = video;
    MediaError error;
    // The writer checks the settings as it would for any movie.
    if (!AssetWriter::create(movie, &error))
        return error;
    std::unique_ptr<AssetWriterEncoder> encoder = AssetWriterEncoder::open(movie, &error);
    if (!encoder)
        return error;
    const auto failed = [&](const MediaError& why) {
        encoder->abandon();
        return std::optional<MediaError>(why);
    };

    // Converted once, as every frame of the group uses the same image. A picture of another shape
    // is stretched to the size, not cropped or padded.
    const QImage frame = picture.size() == settings.size
                             ? picture.convertToFormat(QImage::Format_RGB32)
                             : picture.scaled(settings.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                   .convertToFormat(QImage::Format_RGB32);
    // One group, encoded once: its first picture is a key frame and the rest refer only within it.
    const int groupLength = std::min(settings.groupLength, settings.frameCount);
    std::vector<PacketPtr> group;
    encoder->collectVideoPackets(&group);
    for (int i = 0; i < groupLength; ++i) {
        const MediaTime time(i * settings.frameDuration.value(), settings.frameDuration.timeScale());
        if (!encoder->writeVideo(VideoSample{frame, nullptr, time}, &error))
            return failed(error);
    }
    // An encoder may hold back its last pictures, so the flush has to come before collecting ends
    // or the group could lack its tail.
    if (!encoder->flushVideo(&error))
        return failed(error);
    encoder->collectVideoPackets(nullptr);
    // Pictures in display order (no reordering), so a shorter last group may keep a first part.
    const bool inOrder = std::all_of(group.begin(), group.end(), [](const PacketPtr& p) {
        return p && p->pts != AV_NOPTS_VALUE && p->pts == p->dts;
    });
    // The size check comes first and rules out an empty group, since the length is at least 1;
    // front() relies on that.
    if (group.size() != static_cast<std::size_t>(groupLength) || !inOrder ||
        !(group.front()->flags & AV_PKT_FLAG_KEY))
        return failed(makeMediaError(MediaErrorCode::EncodeFailed,
                                     QStringLiteral("The still did not encode as one group of frames.")));
    // For 70 frames in groups of 30, `start` takes 0, 30 and 60.
    for (int start = 0; start < settings.frameCount; start += groupLength) {
        // Cancellation is looked at once per group written, not while the group is being encoded.
        if (cancelled && cancelled->load())
            return failed(
                makeMediaError(MediaErrorCode::Cancelled, QStringLiteral("The export was cancelled.")));
        // The group in decoding order; a last, shorter group keeps its first pictures.
        for (const PacketPtr& packet : group) {
            // Packet times count frames from the group's start. In the example above the last pass
            // keeps 0 to 9 and drops the rest; no kept picture needs a dropped one, because
            // decoding order equals display order.
            if (start + packet->pts >= settings.frameCount)
                continue;
            if (!encoder->writeVideoPacket(packet.get(), start, &error))
                return failed(error);
        }
    }
    if (!encoder->finish(&error))
        return failed(error);
    return std::nullopt;
}

} // namespace Platform::Media
