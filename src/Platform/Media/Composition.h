#pragma once

#include "Platform/Media/MediaError.h"
#include "Platform/MediaTime.h"

#include <QSize>
#include <QTransform>
#include <QUrl>

#include <optional>
#include <vector>

namespace Platform::Media {

// One stretch of a composition: a time range of a source file placed at a time of the composition.
struct CompositionSegment {
    static constexpr int kFirstTrack = -1; // the source's first video / first decodable audio track
    static constexpr int kNoTrack = -2;    // leave this kind of track out

    QUrl sourceUrl;
    MediaTimeRange sourceRange; // on the source asset's timeline
    MediaTime destinationStart; // on the composition's timeline
    int videoTrackId = kFirstTrack;
    int audioTrackId = kFirstTrack;
    // Maps the source's stored frame (its natural size, in pixels) onto the canvas. Absent: the
    // picture is turned upright by its preferred transform, scaled to fit the canvas with its aspect
    // kept, and centred.
    std::optional<QTransform> transform;

    MediaTime destinationEnd() const { return destinationStart + sourceRange.duration; }
};

// Several sources on one timeline with one canvas. Plays in the Player as one item: stretches no
// segment covers are black and silent, and a source whose sound is shorter than its segment is
// padded with silence. A plain value; build it on any thread.
class Composition {
public:
    // The canvas every segment is drawn into. Empty: the upright size of the first segment's video.
    QSize renderSize() const { return m_renderSize; }
    void setRenderSize(QSize size) { m_renderSize = size; }

    // Adds a segment; segments are kept in order of their destination start.
    void addSegment(CompositionSegment segment);
    // Appends `sourceRange` of `sourceUrl` at the current end of the composition.
    void appendSegment(const QUrl& sourceUrl, MediaTimeRange sourceRange);
    const std::vector<CompositionSegment>& segments() const { return m_segments; }
    bool isEmpty() const { return m_segments.empty(); }

    // The end of the last segment; zero when empty.
    MediaTime duration() const;
    // Why this composition cannot play (a segment without a file, an empty or negative range,
    // segments that overlap), or nothing when it can.
    std::optional<MediaError> validate() const;

private:
    QSize m_renderSize;
    std::vector<CompositionSegment> m_segments;
};

} // namespace Platform::Media
