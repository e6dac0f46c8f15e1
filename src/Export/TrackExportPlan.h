#pragma once

#include "Platform/MediaTime.h"
#include "Tagging/VideoTag.h"

#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

// Turns selected tags into the stretches of source files a movie is cut from: each tag resolved to
// a readable file, its range on that file, overlapping ranges of one file merged, and the videos
// that were not found. Pure; any thread.
namespace TrackExportPlan {

struct Segment {
    QUrl sourceURL;
    Platform::MediaTimeRange range; // on the source file, at time scale 600
    friend bool operator==(const Segment& a, const Segment& b) {
        return a.sourceURL == b.sourceURL && a.range.start == b.range.start &&
               a.range.duration == b.range.duration;
    }
};

struct Plan {
    // In the order of the first tag of each segment.
    std::vector<Segment> segments;
    // The file names of the videos not found, each once, sorted by their Unicode scalar values.
    QStringList missingNames;
    // The tags whose video was not found.
    int missingTagCount = 0;
    // Tags refused because a time is not a finite number; they add no segment.
    int refusedTagCount = 0;
};

// A tag lasts its duration, or 3 s when it has none. `resolve` is called once per tag, in order.
Plan make(const std::vector<VideoTag>& tags,
          const std::function<std::optional<QUrl>(const VideoTag&)>& resolve);

// Ascending by the Unicode scalar values of the NFC forms (not by locale).
void sortByScalars(QStringList& names);

} // namespace TrackExportPlan
