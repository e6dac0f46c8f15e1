#include "Track/TagNavigationRule.h"

#include <algorithm>
#include <limits>

using Platform::MediaTime;

namespace TagNavigationRule {

namespace {

bool standsAt(const TagTimeBoundary& boundary, double playhead) {
    const double time = boundary.time.seconds();
    const double spanEnd = boundary.isStartTime ? time + boundary.tagDuration : time;
    return time - kTolerance <= playhead && playhead <= spanEnd + kTolerance;
}

constexpr qint64 kUnmapped = std::numeric_limits<qint64>::max(); // after every row

// Sorts by the boundaries' row positions (`rows`, one per boundary), then time, a start before an end
// at the same time; ties keep the input order.
std::vector<TagTimeBoundary> sortedByRow(std::vector<TagTimeBoundary> boundaries,
                                         const std::vector<qint64>& rows) {
    std::vector<std::pair<qint64, size_t>> keys; // row position, input index
    keys.reserve(boundaries.size());
    for (size_t i = 0; i < boundaries.size(); ++i) {
        keys.emplace_back(rows[i], i);
    }
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first) {
            return a.first < b.first;
        }
        const TagTimeBoundary& x = boundaries[a.second];
        const TagTimeBoundary& y = boundaries[b.second];
        if (x.time != y.time) {
            return x.time < y.time;
        }
        return x.isStartTime && !y.isStartTime;
    });
    std::vector<TagTimeBoundary> result;
    result.reserve(boundaries.size());
    for (const auto& key : keys) {
        result.push_back(std::move(boundaries[key.second]));
    }
    return result;
}

} // namespace

std::vector<TagTimeBoundary> boundaries(const std::vector<const VideoTag*>& tags, const RowOrder& rowOrder,
                                        const std::function<double(const VideoTag&)>& globalTime) {
    std::vector<TagTimeBoundary> list;
    std::vector<qint64> rows; // each boundary's row position, looked up once per tag
    list.reserve(tags.size() * 2);
    rows.reserve(tags.size() * 2);
    for (const VideoTag* tag : tags) {
        const double start = globalTime(*tag);
        const qint64 row = rowOrder.value(tag->title, kUnmapped);
        const double duration = tag->duration.value_or(0);
        list.push_back({MediaTime::fromSeconds(start), tag->id, tag->title, duration, true});
        rows.push_back(row);
        if (tag->duration) {
            list.push_back({MediaTime::fromSeconds(start + duration), tag->id, tag->title, duration, false});
            rows.push_back(row);
        }
    }
    return sortedByRow(std::move(list), rows);
}

std::vector<TagTimeBoundary> boundaries(const std::vector<VideoTag>& tags, const RowOrder& rowOrder,
                                        const std::function<double(const VideoTag&)>& globalTime) {
    std::vector<const VideoTag*> pointers;
    pointers.reserve(tags.size());
    for (const VideoTag& tag : tags) {
        pointers.push_back(&tag);
    }
    return boundaries(pointers, rowOrder, globalTime);
}

std::vector<TagTimeBoundary> sorted(std::vector<TagTimeBoundary> boundaries, const RowOrder& rowOrder) {
    std::vector<qint64> rows;
    rows.reserve(boundaries.size());
    for (const TagTimeBoundary& boundary : boundaries) {
        rows.push_back(rowOrder.value(boundary.rowLabel, kUnmapped));
    }
    return sortedByRow(std::move(boundaries), rows);
}

std::optional<qsizetype> cursorIndex(const std::vector<TagTimeBoundary>& boundaries,
                                     const std::optional<QUuid>& cursorTagId, bool cursorIsEnd,
                                     bool includeEnds) {
    if (!cursorTagId) {
        return std::nullopt;
    }
    const auto find = [&](auto&& matches) -> std::optional<qsizetype> {
        for (size_t i = 0; i < boundaries.size(); ++i) {
            if (boundaries[i].tagId == *cursorTagId && matches(boundaries[i])) {
                return static_cast<qsizetype>(i);
            }
        }
        return std::nullopt;
    };
    if (includeEnds) {
        if (auto found = find([&](const TagTimeBoundary& b) { return b.isStartTime != cursorIsEnd; })) {
            return found;
        }
    }
    return find([](const TagTimeBoundary&) { return true; });
}

std::optional<qsizetype> position(const std::vector<TagTimeBoundary>& boundaries,
                                  const std::optional<QUuid>& cursorTagId, bool cursorIsEnd, bool includeEnds,
                                  double playhead) {
    const std::optional<qsizetype> cursor = cursorIndex(boundaries, cursorTagId, cursorIsEnd, includeEnds);
    if (cursor && standsAt(boundaries[static_cast<size_t>(*cursor)], playhead)) {
        return cursor;
    }
    for (size_t i = 0; i < boundaries.size(); ++i) {
        if (standsAt(boundaries[i], playhead)) {
            return static_cast<qsizetype>(i);
        }
    }
    return std::nullopt;
}

qsizetype indexFromPlayhead(const std::vector<TagTimeBoundary>& boundaries, double playhead, bool forward) {
    const auto count = static_cast<qsizetype>(boundaries.size());
    if (forward) {
        for (qsizetype i = 0; i < count; ++i) {
            if (boundaries[static_cast<size_t>(i)].time.seconds() > playhead + kTolerance) {
                return i;
            }
        }
        return 0;
    }
    for (qsizetype i = count - 1; i >= 0; --i) {
        if (boundaries[static_cast<size_t>(i)].time.seconds() < playhead - kTolerance) {
            return i;
        }
    }
    return count - 1;
}

std::optional<qsizetype> step(const std::vector<TagTimeBoundary>& boundaries,
                              const std::optional<QUuid>& cursorTagId, bool cursorIsEnd, bool includeEnds,
                              double playhead, bool forward) {
    if (boundaries.empty()) {
        return std::nullopt;
    }
    const auto count = static_cast<qsizetype>(boundaries.size());
    const std::optional<qsizetype> current =
        position(boundaries, cursorTagId, cursorIsEnd, includeEnds, playhead);
    if (!current) {
        return indexFromPlayhead(boundaries, playhead, forward);
    }
    if (forward) {
        return (*current + 1) % count;
    }
    const TagTimeBoundary& here = boundaries[static_cast<size_t>(*current)];
    if (here.isStartTime && here.time.seconds() + kTolerance < playhead) {
        return current; // back to the start of the tag being played
    }
    return *current == 0 ? count - 1 : *current - 1;
}

} // namespace TagNavigationRule
