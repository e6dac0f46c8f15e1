#include "Tagging/ExportTimeline.h"

#include "Shared/JsonCoding.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace ExportTimeline {
namespace {

struct Source {
    double begin = 0;
    double end = 0;
    QUrl video;
};

// The sources of known length, where each begins and ends on the export timeline.
std::vector<Source> sourcesOf(const SourceGroup& group) {
    std::vector<Source> sources;
    double begin = 0;
    for (const SourceGroup::Entry& entry : group.entries) {
        const double end = begin + entry.duration;
        if (entry.duration > 0) {
            if (const std::optional<QUrl> video = JsonCoding::parseUrl(entry.sourceKey)) {
                sources.push_back({begin, end, *video});
            }
        }
        begin = end;
    }
    return sources;
}

} // namespace

std::vector<Placed> sortedByStart(const std::vector<VideoTag>& tags,
                                  const std::optional<SourceGroup>& group) {
    const bool grouped = group && !group->isEmpty();
    const std::vector<Source> sources = grouped ? sourcesOf(*group) : std::vector<Source>();
    // The offset of each source is looked up once per distinct video, not once per tag.
    QHash<QUrl, std::optional<double>> offsets;
    std::vector<Placed> placed;
    placed.reserve(tags.size());
    for (const VideoTag& tag : tags) {
        std::optional<double> offset;
        if (grouped) {
            auto known = offsets.constFind(tag.videoURL);
            if (known == offsets.constEnd()) {
                known = offsets.insert(tag.videoURL,
                                       group->cumulativeOffset(JsonCoding::urlString(tag.videoURL)));
            }
            offset = *known;
        }
        Placed entry{&tag, tag.timestamp + offset.value_or(0), tag.videoURL, tag.timestamp,
                     std::numeric_limits<double>::infinity()};
        if (offset) {
            // A time on a seam belongs to the later source.
            const auto holding = std::find_if(sources.begin(), sources.end(), [&](const Source& source) {
                return entry.start >= source.begin && entry.start < source.end;
            });
            if (holding != sources.end()) {
                entry.video = holding->video;
                entry.localStart = entry.start - holding->begin;
                entry.videoEnd = holding->end;
            }
        }
        placed.push_back(std::move(entry));
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return a.start < b.start; });
    return placed;
}

std::vector<Piece> piecesAcrossJoins(const Placed& placed, double length, const SourceGroup& group) {
    const double end = placed.start + length;
    std::vector<Piece> pieces;
    if (!crossesJoin(placed, length)) {
        pieces.push_back({placed.video, placed.localStart, placed.localStart + length, placed.start});
        return pieces;
    }
    const double firstBegin = placed.start - placed.localStart;
    pieces.push_back({placed.video, placed.localStart, placed.videoEnd - firstBegin, placed.start});
    const std::vector<Source> sources = sourcesOf(group);
    for (const Source& source : sources) {
        if (source.begin < placed.videoEnd || !(source.begin < end)) {
            continue; // before the tag's first video, or after the tag's end
        }
        pieces.push_back({source.video, 0, std::min(end, source.end) - source.begin, source.begin});
    }
    // Past the end of the last source: the rest stays with the last piece, as the tag has it.
    const double timelineEnd = sources.empty() ? placed.videoEnd : sources.back().end;
    const Piece& last = pieces.back();
    if (end > timelineEnd && last.start + (last.localEnd - last.localStart) >= timelineEnd - 1e-9) {
        pieces.back().localEnd += end - timelineEnd;
    }
    return pieces;
}

} // namespace ExportTimeline
