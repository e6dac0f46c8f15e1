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
    // Where that video ends on the export timeline; infinite when the tag lies on no source.
    double videoEnd = 0;
};

// A stretch of a tag on one video, in that video's own time.
struct Piece {
    QUrl video;
    double localStart = 0;
    double localEnd = 0;
    double start = 0; // on the export timeline
};

// Every tag with its start, sorted by start; tags with equal starts keep their order in `tags`.
// The pointers refer into `tags`.
std::vector<Placed> sortedByStart(const std::vector<VideoTag>& tags, const std::optional<SourceGroup>& group);

// Whether a tag `length` seconds long runs on past the end of the video its start lies in: a tag
// kept whole across the join of two sources (a lag, or a toggle held across the join or across a
// seek) continues in the sources that follow.
inline bool crossesJoin(const Placed& placed, double length) {
    return placed.start + length > placed.videoEnd;
}

// Such a tag cut at each join into one piece per video it covers, each in that video's own time, in
// timeline order: so a list that names a file gives only times that file has. A source of unknown
// length takes no time; what runs on past the last source stays on the last piece.
std::vector<Piece> piecesAcrossJoins(const Placed& placed, double length, const SourceGroup& group);

} // namespace ExportTimeline
