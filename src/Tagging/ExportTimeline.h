#pragma once

#include "Shared/SourceGroup.h"
#include "Tagging/VideoTag.h"

#include <QUrl>

#include <optional>
#include <vector>

// The one timeline on which exported tag lists place tags: a tag's own time plus the lengths of the
// project's sources before its video (its bare time in a single-video project or when its video is
// not one of the sources).
namespace ExportTimeline {

struct Placed {
    const VideoTag* tag = nullptr;
    double start = 0; // on the export timeline
    // The video the tag's start lies in, and the time in it. A tag kept on its video past that video's
    // end (a timeline edit may move it there) lies in the source that follows; a tag of a video that
    // is not a source, or past the end of every source, stays on its own video and time.
    QUrl video;
    double localStart = 0;
};

// Every tag with its start, sorted by start; tags with equal starts keep their order in `tags`.
// The pointers refer into `tags`.
std::vector<Placed> sortedByStart(const std::vector<VideoTag>& tags, const std::optional<SourceGroup>& group);

} // namespace ExportTimeline
