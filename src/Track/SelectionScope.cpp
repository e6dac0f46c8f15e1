#include "Track/SelectionScope.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// A playhead this close to a stretch (one frame at 300 fps) counts as inside it.
constexpr double kTolerance = 1.0 / 300.0;

double length(const SelectionScope::Range& range) {
    return std::max(0.0, range.end - range.start);
}

} // namespace

SelectionScope::SelectionScope(const std::vector<Range>& ranges) {
    std::vector<Range> result = merged(ranges);
    if (result.size() != 1) {
        m_ranges = std::move(result);
    }
}

SelectionScope SelectionScope::fromMerged(std::vector<Range> ranges) {
    SelectionScope scope;
    if (ranges.size() != 1) {
        scope.m_ranges = std::move(ranges);
    }
    return scope;
}

const SelectionScope& SelectionScope::unrestricted() {
    static const SelectionScope scope;
    return scope;
}

std::vector<SelectionScope::Range> SelectionScope::merged(const std::vector<Range>& ranges) {
    if (ranges.size() < 2) {
        return ranges;
    }
    std::vector<size_t> order(ranges.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (ranges[a].start != ranges[b].start) {
            return ranges[a].start < ranges[b].start;
        }
        return ranges[a].end < ranges[b].end;
    });
    struct Group {
        size_t earliest;
        Range range;
    };
    std::vector<Group> groups;
    for (size_t index : order) {
        const Range& range = ranges[index];
        if (groups.empty() || range.start > groups.back().range.end) {
            groups.push_back({index, range});
            continue;
        }
        Group& group = groups.back();
        group.range.end = std::max(group.range.end, range.end);
        if (index < group.earliest) {
            group.earliest = index;
            group.range.id = range.id;
        }
    }
    std::sort(groups.begin(), groups.end(),
              [](const Group& a, const Group& b) { return a.earliest < b.earliest; });
    std::vector<Range> result;
    result.reserve(groups.size());
    for (const Group& group : groups) {
        result.push_back(group.range);
    }
    return result;
}

qsizetype SelectionScope::index(double time) const {
    for (size_t i = 0; i < m_ranges.size(); ++i) {
        if (m_ranges[i].start <= time && time < m_ranges[i].end) {
            return static_cast<qsizetype>(i);
        }
    }
    for (size_t i = 0; i < m_ranges.size(); ++i) {
        if (m_ranges[i].start > time) {
            return static_cast<qsizetype>(i);
        }
    }
    return 0;
}

double SelectionScope::advance(double time, double delta) const {
    if (m_ranges.empty()) {
        return time + delta;
    }
    double total = 0;
    for (const Range& range : m_ranges) {
        total += length(range);
    }
    if (!(total > 0)) {
        return time + delta;
    }
    if (delta == 0) {
        return time;
    }
    const bool forward = delta > 0;
    double before = 0;
    for (const Range& range : m_ranges) {
        const bool inside = forward ? range.start - kTolerance <= time && time < range.end + kTolerance
                                    : range.start - kTolerance < time && time <= range.end + kTolerance;
        if (inside) {
            const double offset = std::clamp(time - range.start, 0.0, length(range));
            double target = std::fmod(before + offset + delta, total);
            if (target < 0) {
                target += total;
            }
            return global(target);
        }
        before += length(range);
    }
    if (forward) {
        for (const Range& range : m_ranges) {
            if (range.start > time) {
                return range.start;
            }
        }
        return m_ranges.front().start;
    }
    for (auto it = m_ranges.rbegin(); it != m_ranges.rend(); ++it) {
        if (it->end < time) {
            return it->end;
        }
    }
    return m_ranges.back().end;
}

double SelectionScope::global(double position) const {
    double sum = 0;
    for (const Range& range : m_ranges) {
        const double span = range.end - range.start;
        if (span > 0 && sum + span > position) {
            return range.start + (position - sum);
        }
        sum += std::max(0.0, span);
    }
    return m_ranges.back().end;
}
