#pragma once

#include "Shared/SourceGroup.h"
#include "Tagging/VideoTag.h"

#include <QUrl>

#include <optional>
#include <vector>

// The videos a timeline shows and how their own times map onto its one global timeline. Source
// offsets apply only on a multi-source timeline (a group of at least two entries whose durations add
// up to more than 0); a tag of an unknown video keeps offset 0. Value type, pure logic.
struct TimelineSources {
    std::optional<QUrl> videoURL;
    std::optional<SourceGroup> sourceGroup;
    double duration = 0; // seconds of the current video

    bool isMultiSource() const;
    // The group's total when it has entries and a positive total (one entry is enough), else `duration`.
    // Every clamp, zoom, scroll, trim limit and seek of the timeline uses this one length.
    double timelineSeconds() const;
    double offset(const QUrl& url) const;
    // Offset of the current video; 0 off a multi-source timeline.
    double activeSourceOffset() const;
    double globalTime(const VideoTag& tag) const { return tag.timestamp + offset(tag.videoURL); }
    double globalTime(double local, const QUrl& source) const { return local + offset(source); }
    // Whether a tag is on one of the timeline's videos: any source of a multi-source group, else the
    // current video (compared by path).
    bool shows(const VideoTag& tag) const;
    // Where a trimmed tag may start and end, in its own video's time: the timeline's own bounds.
    double trimStartBoundary(const VideoTag& tag) const;
    double trimEndBoundary(const VideoTag& tag) const;
};

// Offsets and membership of the few videos a timeline's tags refer to, worked out once per video
// instead of once per tag (a URL's text form is costly to make). Valid while the sources it was made
// from stay unchanged.
class TimelineSourceCache {
public:
    explicit TimelineSourceCache(TimelineSources sources)
        : m_sources(std::move(sources)) {}

    const TimelineSources& sources() const { return m_sources; }
    double offset(const QUrl& url);
    double globalTime(const VideoTag& tag) { return tag.timestamp + offset(tag.videoURL); }
    bool shows(const VideoTag& tag);

private:
    struct Entry {
        QUrl url;
        double offset = 0;
        bool shown = false;
    };
    const Entry& entry(const QUrl& url);

    TimelineSources m_sources;
    std::vector<Entry> m_entries;
};
