#include "Track/TagNavigationRule.h"

#include <algorithm>
#include <limits>

using Platform::MediaTime;

namespace TagNavigationRule {

namespace {

bool standsAt(const TagTimeBoundary& boundary, double playhead) {
    const double time = boundary.time.seconds();
    const double spanEnd = boundary.isStartTime ? time + boundary.tag.duration.value_or(0) : time;
    return time - kTolerance <= playhead && playhead <= spanEnd + kTolerance;
}

} // namespace

std::vector<TagTimeBoundary> boundaries(const std::vector<VideoTag>& tags, const RowOrder& rowOrder,
                                        const std::function<double(const VideoTag&)>& globalTime) {
    std::vector<TagTimeBoundary> list;
    list.reserve(tags.size() * 2);
    for (const VideoTag& tag : tags) {
        const double start = globalTime(tag);
        list.push_back({MediaTime::fromSeconds(start), tag, true});
        if (tag.duration) {
            list.push_back({MediaTime::fromSeconds(start + *tag.duration), tag, false});
        }
    }
    return sorted(std::move(list), rowOrder);
}

std::vector<TagTimeBoundary> sorted(std::vector<TagTimeBoundary> boundaries, const RowOrder& rowOrder) {
    constexpr qint64 kUnmapped = std::numeric_limits<qint64>::max();
    std::vector<std::pair<qint64, size_t>> keys; // row position, input index
    keys.reserve(boundaries.size());
    for (size_t i = 0; i < boundaries.size(); ++i) {
        keys.emplace_back(rowOrder.value(boundaries[i].tag.title, kUnmapped), i);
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

std::optional<qsizetype> cursorIndex(const std::vector<TagTimeBoundary>& boundaries,
                                     const std::optional<QUuid>& cursorTagId, bool cursorIsEnd,
                                     bool includeEnds) {
    if (!cursorTagId) {
        return std::nullopt;
    }
    const auto find = [&](auto&& matches) -> std::optional<qsizetype> {
        for (size_t i = 0; i < boundaries.size(); ++i) {
            if (boundaries[i].tag.id == *cursorTagId && matches(boundaries[i])) {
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
