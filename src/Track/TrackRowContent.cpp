/*
 * Filters a store's tags down to the ones a timeline row displays and puts them in global start
 * order. A tag passes when its notes mark it as a button tag and the source cache shows it; the
 * one-row path also compares the title, while the all-rows path groups by it. Both finish in the
 * same sort, so a row comes out alike either way.
 */
#include "Track/TrackRowContent.h"

#include <algorithm>

namespace TrackRowContent {
namespace {
const QString kButtonMarker = QStringLiteral("Button: ");
}

bool isButtonTag(const VideoTag& tag) {
    // The marker may stand anywhere in the notes, but its case must match.
    return tag.notes.contains(kButtonMarker);
}

bool belongsToRow(const VideoTag& tag, const QString& label) {
    return tag.title == label && isButtonTag(tag);
}

void sortByGlobalStart(std::vector<VideoTag>& tags, const TimelineSources& sources) {
    TimelineSourceCache cache(sources);
    std::vector<std::pair<double, size_t>> keys;
    keys.reserve(tags.size());
    // Each start is worked out once, and the index leads back to the tag: starts 5, 2, 5 give
    // indices 1, 0, 2.
    for (size_t i = 0; i < tags.size(); ++i) {
        keys.emplace_back(cache.globalTime(tags[i]), i);
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<VideoTag> sorted;
    sorted.reserve(tags.size());
    for (const auto& key : keys) {
        sorted.push_back(std::move(tags[key.second]));
    }
    tags = std::move(sorted);
}

std::vector<VideoTag> rowTags(const std::vector<VideoTag>& tags, const QString& label,
                              const TimelineSources& sources) {
    TimelineSourceCache cache(sources);
    std::vector<VideoTag> result;
    for (const VideoTag& tag : tags) {
        if (belongsToRow(tag, label) && cache.shows(tag)) {
            result.push_back(tag);
        }
    }
    sortByGlobalStart(result, sources);
    return result;
}

QHash<QString, std::vector<VideoTag>> tagsByRow(const std::vector<VideoTag>& tags,
                                                const TimelineSources& sources) {
    TimelineSourceCache cache(sources);
    QHash<QString, std::vector<VideoTag>> rows;
    for (const VideoTag& tag : tags) {
        if (isButtonTag(tag) && cache.shows(tag)) {
            rows[tag.title].push_back(tag);
        }
    }
    // A label without a shown tag has no entry here.
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        sortByGlobalStart(it.value(), sources);
    }
    return rows;
}

} // namespace TrackRowContent
