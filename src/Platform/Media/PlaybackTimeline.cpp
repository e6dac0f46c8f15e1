/*
 * Resolves a loaded asset or a composition into the segments that playback reads, each with its
 * tracks, source range and placement on the canvas. Both factories return null and fill the
 * optional error when the input cannot be played, and otherwise hand out a const timeline. A
 * composition is built in two passes, because fitting a picture needs the final render size, which
 * is known only after every segment has been resolved. The lookups then map a timeline time to a
 * segment, and the segment maps it to its source.
 */
#include "Platform/Media/PlaybackTimeline.h"

#include "Platform/Media/FFmpegSupport.h"

#include <QFileInfo>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace Platform::Media {
namespace {

// Scales the upright picture to the largest size that fits the canvas and centres it. A 1920x1080
// picture on a 960x960 canvas gets scale min(0.5, 0.89) = 0.5, so it covers 960x540 with dx 0 and
// dy 210.
QTransform aspectFitPlacement(const MediaTrack& video, QSize canvas) {
    const QSize upright = video.uprightSize();
    if (upright.isEmpty() || canvas.isEmpty())
        return video.preferredTransform;
    const double scale = std::min(static_cast<double>(canvas.width()) / upright.width(),
                                  static_cast<double>(canvas.height()) / upright.height());
    const double dx = (canvas.width() - upright.width() * scale) / 2.0;
    const double dy = (canvas.height() - upright.height() * scale) / 2.0;
    // QTransform applies the left factor first: the picture is turned upright, then scaled, then
    // moved. In another order the offsets would be scaled or turned too.
    return video.preferredTransform * QTransform::fromScale(scale, scale) * QTransform::fromTranslate(dx, dy);
}

// kNoTrack is tested first and means none on purpose. An id of zero or more must name a decodable
// track of the right type, with no fallback to another track; the remaining negative ids ask for
// an automatic choice.
std::optional<MediaTrack> pickTrack(const MediaAsset& asset, MediaType type, int trackId) {
    if (trackId == CompositionSegment::kNoTrack)
        return std::nullopt;
    if (trackId >= 0) {
        auto track = asset.track(trackId);
        if (track && track->mediaType == type && track->isDecodable)
            return track;
        return std::nullopt;
    }
    if (type == MediaType::Audio)
        return asset.firstDecodableAudioTrack();
    auto video = asset.firstVideoTrack();
    if (video && video->isDecodable)
        return video;
    return std::nullopt;
}

} // namespace

// A quarter turn has m11 and m22 near zero, a straight placement m12 and m21. The tolerance
// absorbs rounding from multiplied matrices, and the type test rejects shear and perspective.
bool isAxisAligned(const QTransform& transform) {
    constexpr double kEpsilon = 1e-9;
    const bool straight = std::abs(transform.m12()) < kEpsilon && std::abs(transform.m21()) < kEpsilon;
    const bool turned = std::abs(transform.m11()) < kEpsilon && std::abs(transform.m22()) < kEpsilon;
    return (straight || turned) && transform.type() <= QTransform::TxRotate;
}

// The source duration is used unscaled, so a segment takes as long on the timeline as in its
// source.
MediaTime TimelineSegment::destinationEnd() const {
    return addTimes(destinationStart, sourceRange.duration);
}

// With a source range starting at 10 s and a destination start of 4 s, timeline 6 s gives source
// 12 s; toTimeline() turns 12 s back into 6 s. Neither clamps to the segment.
MediaTime TimelineSegment::toSource(MediaTime timelineTime) const {
    return addTimes(sourceRange.start, subtractTimes(timelineTime, destinationStart));
}

MediaTime TimelineSegment::toTimeline(MediaTime sourceTime) const {
    return addTimes(destinationStart, subtractTimes(sourceTime, sourceRange.start));
}

std::shared_ptr<const PlaybackTimeline> PlaybackTimeline::forAsset(const std::shared_ptr<MediaAsset>& asset,
                                                                   MediaError* error) {
    auto fail = [&](MediaError e) -> std::shared_ptr<const PlaybackTimeline> {
        if (error)
            *error = std::move(e);
        return nullptr;
    };
    // The asset's own error is preferred; the general message covers a null asset or one that has
    // no error yet.
    if (!asset || asset->status() != MediaAsset::Status::Loaded)
        return fail(asset && asset->error() ? *asset->error()
                                            : makeMediaError(MediaErrorCode::OpenFailed,
                                                             QStringLiteral("The media is not loaded.")));
    const auto video = asset->firstVideoTrack();
    if (!video)
        return fail(makeMediaError(
            MediaErrorCode::NoVideoTrack,
            QStringLiteral("“%1” has no video track.").arg(QFileInfo(asset->url().path()).fileName())));
    if (!video->isDecodable)
        return fail(makeMediaError(MediaErrorCode::NotDecodable,
                                   QStringLiteral("The picture of “%1” cannot be decoded (%2).")
                                       .arg(QFileInfo(asset->url().path()).fileName(), video->codecName)));

    auto timeline = std::make_shared<PlaybackTimeline>();
    TimelineSegment segment;
    segment.location = asset->location();
    segment.asset = asset;
    segment.video = video;
    segment.audio = asset->firstDecodableAudioTrack();
    segment.destinationStart = MediaTime::zero();
    const MediaTime duration = asset->duration();
    // Without a numeric duration the source range is left open-ended, while m_duration reports
    // indefinite.
    segment.sourceRange =
        MediaTimeRange{MediaTime::zero(), duration.isNumeric() ? duration : MediaTime::positiveInfinity()};
    segment.placement = video->preferredTransform;
    timeline->m_duration = duration.isNumeric() ? duration : MediaTime::indefinite();
    timeline->m_renderSize = video->uprightSize();
    timeline->m_nominalFrameRate = video->nominalFrameRate;
    timeline->m_segments.push_back(std::move(segment));
    return timeline;
}

std::shared_ptr<const PlaybackTimeline>
PlaybackTimeline::forComposition(const Composition& composition,
                                 const std::map<QUrl, std::shared_ptr<MediaAsset>>& assets,
                                 MediaError* error) {
    auto fail = [&](MediaError e) -> std::shared_ptr<const PlaybackTimeline> {
        if (error)
            *error = std::move(e);
        return nullptr;
    };
    if (auto problem = composition.validate())
        return fail(*problem);

    auto timeline = std::make_shared<PlaybackTimeline>();
    timeline->m_isComposition = true;
    // Every pass of the loop below either appends one segment or returns, so sources[i] and
    // m_segments[i] stay paired for the placement pass.
    std::vector<CompositionSegment> sources = composition.segments();
    bool anyVideo = false;
    for (const CompositionSegment& source : sources) {
        const auto found = assets.find(source.sourceUrl);
        if (found == assets.end() || !found->second ||
            found->second->status() != MediaAsset::Status::Loaded) {
            const auto assetError =
                found != assets.end() && found->second ? found->second->error() : std::nullopt;
            return fail(assetError ? *assetError
                                   : makeMediaError(MediaErrorCode::OpenFailed,
                                                    QStringLiteral("“%1” could not be opened.")
                                                        .arg(QFileInfo(source.sourceUrl.path()).fileName())));
        }
        TimelineSegment segment;
        segment.asset = found->second;
        segment.location = segment.asset->location();
        segment.video = pickTrack(*segment.asset, MediaType::Video, source.videoTrackId);
        segment.audio = pickTrack(*segment.asset, MediaType::Audio, source.audioTrackId);
        segment.sourceRange = source.sourceRange;
        segment.destinationStart = source.destinationStart;
        if (segment.video) {
            anyVideo = true;
            // The first video segment with a non-empty upright size sets the canvas, unless the
            // composition names its own size below.
            if (timeline->m_renderSize.isEmpty())
                timeline->m_renderSize = segment.video->uprightSize();
            if (timeline->m_segments.empty() || !timeline->m_segments.front().video)
                timeline->m_nominalFrameRate = segment.video->nominalFrameRate;
        }
        if (source.transform)
            segment.placement = *source.transform;
        timeline->m_segments.push_back(std::move(segment));
    }
    // Segments without a picture are allowed, but not a composition made only of them.
    if (!anyVideo)
        return fail(
            makeMediaError(MediaErrorCode::NoVideoTrack, QStringLiteral("The composition has no video.")));
    if (composition.renderSize().isValid() && !composition.renderSize().isEmpty())
        timeline->m_renderSize = composition.renderSize();
    // Runs after the render size is settled. A transform given by the composition is kept as it
    // is; the others are fitted to the canvas.
    for (std::size_t i = 0; i < sources.size(); ++i) {
        TimelineSegment& segment = timeline->m_segments[i];
        if (!sources[i].transform && segment.video)
            segment.placement = aspectFitPlacement(*segment.video, timeline->m_renderSize);
    }
    timeline->m_duration = composition.duration();
    return timeline;
}

bool PlaybackTimeline::hasAudio() const {
    return std::any_of(m_segments.begin(), m_segments.end(),
                       [](const TimelineSegment& s) { return s.audio.has_value(); });
}

int PlaybackTimeline::segmentIndexAt(MediaTime time) const {
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        const TimelineSegment& segment = m_segments[i];
        // The end is exclusive: with segments at 0–5 s and 5–8 s, time 5 s belongs to the second
        // alone.
        if (time >= segment.destinationStart && time < segment.destinationEnd())
            return static_cast<int>(i);
    }
    return -1;
}

// Takes the first match in list order, which is the earliest start only while the segments are
// sorted by destinationStart. With starts at 0, 5 and 12 s, time 5 s gives index 1 and 6 s gives
// index 2.
int PlaybackTimeline::segmentIndexStartingFrom(MediaTime time) const {
    for (std::size_t i = 0; i < m_segments.size(); ++i)
        if (m_segments[i].destinationStart >= time)
            return static_cast<int>(i);
    return -1;
}

} // namespace Platform::Media
