#include "Track/SelectionLoop.h"

#include "Track/TagNavigationScope.h"

#include <algorithm>
#include <limits>

std::optional<SelectionScopeTracker::Member>
SelectionLoop::member(const VideoTag& tag, const QSet<QUuid>& tagIds, const QSet<QString>& rows,
                      const TagNavigationRule::RowOrder& rowOrder,
                      const std::function<double(const VideoTag&)>& globalTime) {
    if (!tag.duration) {
        return std::nullopt; // moments never take part
    }
    if (!tagIds.contains(tag.id) &&
        !(rows.contains(tag.title) && TagNavigationScope::isButtonTagOfRow(tag, tag.title))) {
        return std::nullopt;
    }
    const double start = globalTime(tag);
    return SelectionScopeTracker::Member{rowOrder.value(tag.title, std::numeric_limits<qint64>::max()), start,
                                         start + *tag.duration, tag.id};
}

SelectionScope SelectionLoop::buildScope(const std::vector<VideoTag>& tags,
                                         const std::function<bool(const VideoTag&)>& isCandidate,
                                         const QSet<QUuid>& tagIds, const QSet<QString>& rows,
                                         const TagNavigationRule::RowOrder& rowOrder,
                                         const std::function<double(const VideoTag&)>& globalTime) {
    if (tagIds.isEmpty() && rows.isEmpty())
        return SelectionScope::unrestricted();
    std::vector<SelectionScopeTracker::Member> members;
    for (const VideoTag& tag : tags) {
        if (!isCandidate(tag))
            continue;
        if (const auto found = member(tag, tagIds, rows, rowOrder, globalTime))
            members.push_back(*found);
    }
    SelectionScopeTracker tracker;
    tracker.reset(members);
    return tracker.scope();
}

std::optional<double> SelectionLoop::jumpTo(qsizetype index) {
    m_index = index;
    m_seekInFlight = true;
    return m_scope.ranges()[static_cast<size_t>(index)].start;
}

std::optional<double> SelectionLoop::tick(const SelectionScope& scope, double playhead) {
    if (m_seekInFlight)
        return std::nullopt;
    const bool changed = scope.ranges() != m_scope.ranges();
    if (changed) {
        m_scope = scope;
        m_index = m_scope.index(playhead);
    }
    const std::vector<SelectionScope::Range>& ranges = m_scope.ranges();
    if (ranges.empty())
        return std::nullopt;
    const auto count = static_cast<qsizetype>(ranges.size());
    m_index = std::clamp<qsizetype>(m_index, 0, count - 1);
    const SelectionScope::Range* range = &ranges[static_cast<size_t>(m_index)];
    // A playhead that the user moved away from the stretch being played (a seek, a click on the
    // timeline) is walked on from where it is now, not from the stretch it left.
    if (playhead < range->start - kEndLead || playhead >= range->end + kOvershoot) {
        m_index = m_scope.index(playhead);
        range = &ranges[static_cast<size_t>(m_index)];
        if (playhead < range->start)
            return std::nullopt; // in a gap: playback reaches the stretch by itself
        if (playhead >= range->end)
            return jumpTo(m_index); // past every stretch: back to the first
    }
    if (playhead >= range->end - kEndLead)
        return jumpTo((m_index + 1) % count);
    return std::nullopt;
}
