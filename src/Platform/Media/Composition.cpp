/*
 * Holds a timeline as a vector of segments sorted by destination start, and judges whether that
 * timeline can play. Both ways of adding go through the same sorted insertion, and appending first
 * asks for the current end to find its place. Adding accepts segments unchecked, so faulty or
 * overlapping ones stay in the list until validation reports the first problem it meets.
 */
#include "Platform/Media/Composition.h"

#include <algorithm>

namespace Platform::Media {

void Composition::addSegment(CompositionSegment segment) {
    // Searching for the first later start puts a segment behind those with an equal start: with
    // starts 0, 5 and 8, another 5 goes in at index 2.
    const auto position = std::upper_bound(
        m_segments.begin(), m_segments.end(), segment.destinationStart,
        [](MediaTime start, const CompositionSegment& other) { return start < other.destinationStart; });
    m_segments.insert(position, std::move(segment));
}

void Composition::appendSegment(const QUrl& sourceUrl, MediaTimeRange sourceRange) {
    CompositionSegment segment;
    segment.sourceUrl = sourceUrl;
    segment.sourceRange = sourceRange;
    segment.destinationStart = duration();
    addSegment(std::move(segment));
}

MediaTime Composition::duration() const {
    // Looks at every segment, as the last to start need not be the last to end: 0–10 s and 2–4 s
    // give 10 s.
    MediaTime end = MediaTime::zero();
    for (const CompositionSegment& segment : m_segments) {
        const MediaTime segmentEnd = segment.destinationEnd();
        if (segmentEnd.isNumeric() && end < segmentEnd)
            end = segmentEnd;
    }
    return end;
}

std::optional<MediaError> Composition::validate() const {
    auto invalid = [](const QString& text) {
        return std::optional<MediaError>(makeMediaError(MediaErrorCode::InvalidComposition, text));
    };
    if (m_segments.empty())
        return invalid(QStringLiteral("The composition has no segments."));
    // A default QSize is invalid and skips this limit, since the canvas is then derived from the
    // first video.
    if (m_renderSize.isValid() && (m_renderSize.width() > 16384 || m_renderSize.height() > 16384))
        return invalid(QStringLiteral("The composition's canvas is too large."));
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        const CompositionSegment& segment = m_segments[i];
        if (!segment.sourceUrl.isValid() || segment.sourceUrl.isEmpty())
            return invalid(QStringLiteral("Segment %1 has no source file.").arg(i + 1));
        // The numeric checks come first, so the comparisons after them see only real times.
        if (!segment.sourceRange.start.isNumeric() || !segment.sourceRange.duration.isNumeric() ||
            !segment.destinationStart.isNumeric() || segment.sourceRange.start < MediaTime::zero() ||
            segment.sourceRange.duration <= MediaTime::zero() || segment.destinationStart < MediaTime::zero())
            return invalid(QStringLiteral("Segment %1 has an empty or negative time range.").arg(i + 1));
        if (segment.transform && !segment.transform->isInvertible())
            return invalid(QStringLiteral("Segment %1 has a transform that cannot be drawn.").arg(i + 1));
        // Comparing neighbours is enough because the list is sorted and durations are positive by
        // now. Touching is allowed: one ending at 5 s may be followed by one starting at 5 s.
        if (i > 0 && segment.destinationStart < m_segments[i - 1].destinationEnd())
            return invalid(QStringLiteral("Segments %1 and %2 overlap.").arg(i).arg(i + 1));
    }
    return std::nullopt;
}

} // namespace Platform::Media
