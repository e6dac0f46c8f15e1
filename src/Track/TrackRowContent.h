#pragma once

#include "Tagging/VideoTag.h"
#include "Track/TimelineSources.h"

#include <QHash>
#include <QString>

#include <vector>

// Which tags a timeline row shows, and in which order. A row is its tag button's label: it shows the
// button tags (notes holding "Button: ") whose title equals the label exactly, of the timeline's
// videos, by global start; tags that start together keep the store's order. Pure functions.
namespace TrackRowContent {

bool isButtonTag(const VideoTag& tag);
bool belongsToRow(const VideoTag& tag, const QString& label);
// Stable sort by global start.
void sortByGlobalStart(std::vector<VideoTag>& tags, const TimelineSources& sources);
std::vector<VideoTag> rowTags(const std::vector<VideoTag>& tags, const QString& label,
                              const TimelineSources& sources);
// Every row's tags in one pass over the store: label → its sorted tags.
QHash<QString, std::vector<VideoTag>> tagsByRow(const std::vector<VideoTag>& tags,
                                                const TimelineSources& sources);

} // namespace TrackRowContent
