#pragma once

#include "Shared/SourceGroup.h"
#include "Tagging/VideoTag.h"

#include <optional>
#include <vector>

// The one timeline on which exported tag lists place tags: a tag's own time plus the lengths of the
// project's sources before its video (its bare time in a single-video project or when its video is
// not one of the sources).
namespace ExportTimeline {

struct Placed {
    const VideoTag* tag = nullptr;
    double start = 0; // on the export timeline
};

// Every tag with its start, sorted by start; tags with equal starts keep their order in `tags`.
// The pointers refer into `tags`.
std::vector<Placed> sortedByStart(const std::vector<VideoTag>& tags, const std::optional<SourceGroup>& group);

} // namespace ExportTimeline
