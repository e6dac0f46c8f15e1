#pragma once

#include "Platform/MediaTime.h"
#include "Tagging/VideoTag.h"

#include <QHash>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

// One start or end of one tag on the project's global timeline (time scale 600). It names its tag by
// id and keeps only what the walk reads of it, so a list of ten thousand tags copies none of them; the
// tag itself is looked up in the store when a step lands.
struct TagTimeBoundary {
    Platform::MediaTime time;
    QUuid tagId;
    QString rowLabel;       // the tag's title: the row it is walked in
    double tagDuration = 0; // 0 for a moment
    bool isStartTime = true;
};

// The walk of the next/previous-tag commands over a boundary list sorted row by row (in the
// timeline's row order) and by time within a row. Every step wraps around. Pure functions.
namespace TagNavigationRule {

// A playhead this close to a boundary (one frame at 30 fps) stands at it.
inline constexpr double kTolerance = 1.0 / 30.0;

using RowOrder = QHash<QString, qint64>;

std::vector<TagTimeBoundary> boundaries(const std::vector<const VideoTag*>& tags, const RowOrder& rowOrder,
                                        const std::function<double(const VideoTag&)>& globalTime);
std::vector<TagTimeBoundary> boundaries(const std::vector<VideoTag>& tags, const RowOrder& rowOrder,
                                        const std::function<double(const VideoTag&)>& globalTime);
std::vector<TagTimeBoundary> sorted(std::vector<TagTimeBoundary> boundaries, const RowOrder& rowOrder);

std::optional<qsizetype> cursorIndex(const std::vector<TagTimeBoundary>& boundaries,
                                     const std::optional<QUuid>& cursorTagId, bool cursorIsEnd,
                                     bool includeEnds);
// The boundary the playhead stands at, the cursor's first. A start covers its whole tag.
std::optional<qsizetype> position(const std::vector<TagTimeBoundary>& boundaries,
                                  const std::optional<QUuid>& cursorTagId, bool cursorIsEnd, bool includeEnds,
                                  double playhead);
// The next boundary after (or before) the playhead, wrapping; -1 backward on an empty list.
qsizetype indexFromPlayhead(const std::vector<TagTimeBoundary>& boundaries, double playhead, bool forward);
std::optional<qsizetype> step(const std::vector<TagTimeBoundary>& boundaries,
                              const std::optional<QUuid>& cursorTagId, bool cursorIsEnd, bool includeEnds,
                              double playhead, bool forward);

} // namespace TagNavigationRule
