#pragma once

#include "Platform/Media/Composition.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaError.h"
#include "Platform/Media/MediaTrack.h"

#include <QSize>
#include <QTransform>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace Platform::Media {

// One segment of what a player item plays, with its source resolved to a loaded asset.
struct TimelineSegment {
    MediaLocation location;
    std::shared_ptr<MediaAsset> asset;
    std::optional<MediaTrack> video; // absent: the segment shows black
    std::optional<MediaTrack> audio; // absent: the segment is silent
    MediaTimeRange sourceRange;
    MediaTime destinationStart;
    QTransform placement; // stored frame -> canvas, in canvas pixels at the render size

    MediaTime destinationEnd() const;
    MediaTime toSource(MediaTime timelineTime) const;
    MediaTime toTimeline(MediaTime sourceTime) const;
};

// The resolved timeline of a player item, shared read-only by its worker threads: a single file
// is one segment covering the whole asset; a composition has its segments and gaps.
class PlaybackTimeline {
public:
    static std::shared_ptr<const PlaybackTimeline> forAsset(const std::shared_ptr<MediaAsset>& asset,
                                                            MediaError* error);
    // `assets` holds a loaded asset for every source URL of the composition.
    static std::shared_ptr<const PlaybackTimeline>
    forComposition(const Composition& composition, const std::map<QUrl, std::shared_ptr<MediaAsset>>& assets,
                   MediaError* error);

    const std::vector<TimelineSegment>& segments() const { return m_segments; }
    QSize renderSize() const { return m_renderSize; }
    // Indefinite for a stream whose end is unknown.
    MediaTime duration() const { return m_duration; }
    bool isComposition() const { return m_isComposition; }
    float nominalFrameRate() const { return m_nominalFrameRate; }
    bool hasAudio() const;

    // The segment playing at `time`, or -1 in a gap or past the end.
    int segmentIndexAt(MediaTime time) const;
    // The first segment that starts at or after `time`, or -1.
    int segmentIndexStartingFrom(MediaTime time) const;

private:
    std::vector<TimelineSegment> m_segments;
    QSize m_renderSize;
    MediaTime m_duration = MediaTime::zero();
    bool m_isComposition = false;
    float m_nominalFrameRate = 30.0f;
};

// Whether `transform` only turns by quarter turns, mirrors, scales and moves (no shear or free angle).
bool isAxisAligned(const QTransform& transform);

} // namespace Platform::Media
