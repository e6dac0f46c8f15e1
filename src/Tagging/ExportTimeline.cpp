/*
 * Adds to each tag's own time the offset of its video within the source group, then sorts by the
 * sum. The returned entries point into the caller's vector, so it must outlive them and must not
 * reallocate while they are used.
 */
#include "Tagging/ExportTimeline.h"

#include <QHash>

#include <algorithm>

namespace ExportTimeline {

std::vector<Placed> sortedByStart(const std::vector<VideoTag>& tags,
                                  const std::optional<SourceGroup>& group) {
    // The offset of each source is looked up once per distinct video, not once per tag.
    QHash<QUrl, double> offsets;
    std::vector<Placed> placed;
    placed.reserve(tags.size());
    for (const VideoTag& tag : tags) {
        double offset = 0;
        if (group && !group->isEmpty()) {
            const auto known = offsets.constFind(tag.videoURL);
            if (known != offsets.constEnd()) {
                offset = *known;
            } else {
                // A video outside the group counts as offset 0, and that 0 is cached too.
                offset = group->cumulativeOffset(SourceGroup::keyOf(tag.videoURL)).value_or(0);
                offsets.insert(tag.videoURL, offset);
            }
        }
        placed.push_back({&tag, tag.timestamp + offset});
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return a.start < b.start; });
    return placed;
}

} // namespace ExportTimeline
