/*
 * Maps each video's own times onto the one global timeline and decides which tags belong on it.
 * isMultiSource chooses between the offsets of the source group and the single current video.
 * TimelineSourceCache puts these questions to a TimelineSources once per distinct URL and then
 * answers from its own entries.
 */
#include "Track/TimelineSources.h"

#include <limits>

namespace {
double sourceGroupTotal(const SourceGroup& group) {
    double sum = 0;
    for (const SourceGroup::Entry& entry : group.entries) {
        sum += entry.duration;
    }
    return sum;
}
} // namespace

bool TimelineSources::isMultiSource() const {
    return sourceGroup && sourceGroup->entries.size() >= 2 && sourceGroupTotal(*sourceGroup) > 0;
}

double TimelineSources::timelineSeconds() const {
    if (sourceGroup && !sourceGroup->entries.empty()) {
        const double sum = sourceGroupTotal(*sourceGroup);
        if (sum > 0) {
            return sum;
        }
    }
    return duration;
}

double TimelineSources::offset(const QUrl& url) const {
    if (!isMultiSource() || url.isEmpty()) {
        return 0;
    }
    return sourceGroup->cumulativeOffset(SourceGroup::keyOf(url)).value_or(0);
}

double TimelineSources::activeSourceOffset() const {
    return videoURL ? offset(*videoURL) : 0;
}

bool TimelineSources::shows(const VideoTag& tag) const {
    if (isMultiSource()) {
        return sourceGroup->index(SourceGroup::keyOf(tag.videoURL)).has_value();
    }
    // Only the path counts here, so URLs that differ in scheme or host still match.
    return videoURL && tag.videoURL.path() == videoURL->path();
}

// This is global time 0 expressed in the tag's own time, hence zero or negative. With sources of
// 10 s and 20 s, a tag of the second gets -10 here and 30 - 10 = 20 from trimEndBoundary.
double TimelineSources::trimStartBoundary(const VideoTag& tag) const {
    if (!isMultiSource()) {
        return 0;
    }
    const auto before = sourceGroup->cumulativeOffset(SourceGroup::keyOf(tag.videoURL));
    return before ? -*before : 0;
}

double TimelineSources::trimEndBoundary(const VideoTag& tag) const {
    if (isMultiSource()) {
        if (const auto before = sourceGroup->cumulativeOffset(SourceGroup::keyOf(tag.videoURL))) {
            const double bound = sourceGroupTotal(*sourceGroup) - *before;
            if (bound > 0) {
                return bound;
            }
        }
    }
    const double length = timelineSeconds();
    // A timeline without a length puts no limit on the end.
    return length > 0 ? length : std::numeric_limits<double>::max();
}

// The reference points into m_entries, which a later push_back may move, so offset and shows copy
// out their field at once.
const TimelineSourceCache::Entry& TimelineSourceCache::entry(const QUrl& url) {
    // Tags of one video usually share their URL's data: a pointer check answers before the full
    // comparison of every URL part.
    for (const Entry& known : m_entries) {
        if (const_cast<QUrl&>(known.url).data_ptr() == const_cast<QUrl&>(url).data_ptr()) {
            return known;
        }
    }
    for (const Entry& known : m_entries) {
        if (known.url == url) {
            return known;
        }
    }
    // shows reads only the URL of a tag, so a bare probe answers for every tag of that video.
    VideoTag probe;
    probe.videoURL = url;
    m_entries.push_back({url, m_sources.offset(url), m_sources.shows(probe)});
    return m_entries.back();
}

double TimelineSourceCache::offset(const QUrl& url) {
    return entry(url).offset;
}

bool TimelineSourceCache::shows(const VideoTag& tag) {
    return entry(tag.videoURL).shown;
}
