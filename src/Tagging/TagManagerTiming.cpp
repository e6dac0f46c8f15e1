// The timing edits of the tag store: set, trim and extend one tag within the video's bounds.
#include "Tagging/TagManager.h"

#include <cmath>

using Platform::MediaTime;

namespace {

// The bounds that apply when a finite, positive video length is known.
struct Bounds {
    MediaTime low;
    MediaTime high;
    MediaTime clamp(MediaTime time) const { return time.clamped(low, high); }
};

// An empty result means the edit is not bounded at all. For a 60 s video and an edge margin m the
// range runs from m to 60 - m; a numeric minStart of 5 replaces the lower margin, giving 5 to 60 -
// m.
std::optional<Bounds> boundsFor(const std::optional<MediaTime>& videoDuration,
                                const std::optional<MediaTime>& minStart) {
    if (!videoDuration || !videoDuration->isNumeric() || !(videoDuration->seconds() > 0)) {
        return std::nullopt;
    }
    const MediaTime low = (minStart && minStart->isNumeric())
                              ? *minStart
                              : MediaTime::fromSeconds(TagManager::kEdgeMarginSeconds);
    return Bounds{low, MediaTime::fromSeconds(videoDuration->seconds() - TagManager::kEdgeMarginSeconds)};
}

// A tag without a duration is a moment and is usable, but a duration of zero, below zero or not
// finite is refused.
bool isUsable(const VideoTag& tag) {
    return std::isfinite(tag.timestamp) &&
           (!tag.duration || (std::isfinite(*tag.duration) && *tag.duration > 0));
}

// The comparison is exact, with no tolerance, and looks at nothing but the two fields that
// commitTiming stores.
bool sameTiming(const VideoTag& a, const VideoTag& b) {
    return a.timestamp == b.timestamp && a.duration == b.duration;
}

} // namespace

// Stores the edited copy when it changed the timing and leaves a usable span; otherwise the edit is
// refused and nothing is reported.
void TagManager::commitTiming(qsizetype index, const VideoTag& edited) {
    const VideoTag& stored = m_tags[static_cast<size_t>(index)];
    if (sameTiming(stored, edited) || !isUsable(edited)) {
        return;
    }
    Q_EMIT tagsWillChange();
    VideoTag& target = m_tags[static_cast<size_t>(index)];
    // Just the timing is taken over; any other difference in the edited copy is dropped.
    target.timestamp = edited.timestamp;
    target.duration = edited.duration;
    target.modifiedAt = QDateTime::currentDateTimeUtc();
    // A copy, so the callback receives this state even if a listener changes the list during the
    // report.
    const VideoTag updated = target;
    reportDataChanged();
    if (onTagUpdated) {
        onTagUpdated(updated);
    }
}

// The edits apply in a fixed order to one working copy: start, then end, then duration. Each later
// step measures from the timestamp the earlier ones left, and a given duration overrides the one
// derived from endTime.
void TagManager::updateTagTiming(const QUuid& tagId, std::optional<MediaTime> startTime,
                                 std::optional<MediaTime> endTime, std::optional<MediaTime> duration,
                                 std::optional<MediaTime> videoDuration, std::optional<MediaTime> minStart) {
    const qsizetype index = indexOfTag(tagId);
    if (index < 0) {
        return;
    }
    const std::optional<Bounds> bounds = boundsFor(videoDuration, minStart);
    VideoTag edited = m_tags[static_cast<size_t>(index)];
    if (startTime) {
        edited.updateStartTime(bounds ? bounds->clamp(*startTime) : *startTime);
    }
    if (endTime) {
        const MediaTime end = bounds ? bounds->clamp(*endTime) : *endTime;
        // With the start at 10, an end of 25 gives 15, while an end of 4 gives -6 and is raised to
        // the minimum span. A NaN difference comes through std::max as its first argument and is
        // then refused by commitTiming.
        edited.duration = std::max(end.seconds() - edited.timestamp, VideoTag::kMinimumSpanSeconds);
    }
    if (duration) {
        if (bounds) {
            // The end is clamped, not the duration: start 50, duration 20 and an upper bound of 59
            // give an end of 59 and a duration of 9. A start beyond the upper bound yields a
            // negative duration, which commitTiming refuses.
            const MediaTime end =
                bounds->clamp(MediaTime::fromSeconds(edited.timestamp + duration->seconds()));
            edited.duration = MediaTime::fromSeconds(end.seconds() - edited.timestamp).seconds();
        } else {
            edited.duration = duration->seconds();
        }
    }
    commitTiming(index, edited);
}

// Sets both values exactly as given, without bounds or a minimum span; the checks in commitTiming
// still apply.
void TagManager::restoreTagTiming(const QUuid& tagId, double timestamp, std::optional<double> duration) {
    const qsizetype index = indexOfTag(tagId);
    if (index < 0) {
        return;
    }
    VideoTag edited = m_tags[static_cast<size_t>(index)];
    edited.timestamp = timestamp;
    edited.duration = duration;
    commitTiming(index, edited);
}

// Moves the start later while the end stays put. A tag at 10 lasting 20 and trimmed to 14 becomes
// 14 lasting 16; a target of 8 leaves 10 and 20, which commitTiming ignores as unchanged.
void TagManager::trimTagStart(const QUuid& tagId, MediaTime to, std::optional<MediaTime> videoDuration,
                              std::optional<MediaTime> minStart) {
    const qsizetype index = indexOfTag(tagId);
    if (index < 0) {
        return;
    }
    const std::optional<Bounds> bounds = boundsFor(videoDuration, minStart);
    const double target = (bounds ? bounds->clamp(to) : to).seconds();
    VideoTag edited = m_tags[static_cast<size_t>(index)];
    if (!edited.duration) {
        return; // a moment has no start to trim
    }
    const double end = edited.timestamp + *edited.duration;
    const double newStart = target > edited.timestamp ? target : edited.timestamp;
    const double newDuration = end - newStart;
    // Written as a negated comparison so that NaN is refused as well; a span of exactly the
    // minimum is also refused.
    if (!(newDuration > VideoTag::kMinimumSpanSeconds)) {
        return;
    }
    edited.timestamp = newStart;
    edited.duration = newDuration;
    commitTiming(index, edited);
}

// The start stays fixed and the end may move either way, so this can lengthen a tag too. A moment
// gains a duration: timestamp 10 and target 25 store 15.
void TagManager::trimTagEnd(const QUuid& tagId, MediaTime to, std::optional<MediaTime> videoDuration) {
    const qsizetype index = indexOfTag(tagId);
    if (index < 0) {
        return;
    }
    const std::optional<Bounds> bounds = boundsFor(videoDuration, std::nullopt);
    const double target = (bounds ? bounds->clamp(to) : to).seconds();
    VideoTag edited = m_tags[static_cast<size_t>(index)];
    const double newDuration = target - edited.timestamp;
    if (!(newDuration > VideoTag::kMinimumSpanSeconds)) {
        return;
    }
    edited.duration = newDuration;
    commitTiming(index, edited);
}

// A moment counts as length 0. With start 40, length 10, a step of 15 and an upper bound of 59,
// the end goes from 50 to 65, is cut to 59, and the step shrinks to 9, so the stored length is 19.
// A negative step shortens the tag, and commitTiming refuses a result that is not positive.
void TagManager::extendTag(const QUuid& tagId, MediaTime by, std::optional<MediaTime> videoDuration) {
    const qsizetype index = indexOfTag(tagId);
    if (index < 0) {
        return;
    }
    const std::optional<Bounds> bounds = boundsFor(videoDuration, std::nullopt);
    VideoTag edited = m_tags[static_cast<size_t>(index)];
    const double length = edited.duration.value_or(0.0);
    MediaTime delta = by;
    if (bounds) {
        const MediaTime currentEnd = MediaTime::fromSeconds(edited.timestamp + length);
        MediaTime newEnd = currentEnd + by;
        if (bounds->high < newEnd) {
            newEnd = bounds->high;
        }
        delta = newEnd - currentEnd;
    }
    edited.duration = length + delta.seconds();
    commitTiming(index, edited);
}
