#include "Track/SelectionLoop.h"

#include <algorithm>
#include <limits>

namespace {

// Whether the notes hold "Button: " immediately followed by `label`, without building that text: this
// runs for every selected tag on every playback tick.
bool notesNameButton(const QString& notes, const QString& label) {
    static const QString prefix = VideoTag::noteMetadataPrefixes().first();
    qsizetype from = 0;
    while ((from = notes.indexOf(prefix, from)) >= 0) {
        from += prefix.size();
        if (QStringView(notes).mid(from).startsWith(label))
            return true;
    }
    return false;
}

struct Member {
    qint64 row;
    double start;
    double end;
    QUuid id;
};

} // namespace

SelectionScope SelectionLoop::buildScope(const std::vector<VideoTag>& tags,
                                         const std::function<bool(const VideoTag&)>& isCandidate,
                                         const QSet<QUuid>& tagIds, const QSet<QString>& rows,
                                         const TagNavigationRule::RowOrder& rowOrder,
                                         const std::function<double(const VideoTag&)>& globalTime) {
    if (tagIds.isEmpty() && rows.isEmpty())
        return SelectionScope::unrestricted();
    std::vector<Member> members;
    for (const VideoTag& tag : tags) {
        if (!tag.duration)
            continue; // moments never take part
        const bool selected =
            tagIds.contains(tag.id) || (rows.contains(tag.title) && notesNameButton(tag.notes, tag.title));
        if (!selected || !isCandidate(tag))
            continue;
        const double start = globalTime(tag);
        members.push_back({rowOrder.value(tag.title, std::numeric_limits<qint64>::max()), start,
                           start + *tag.duration, tag.id});
    }
    if (members.empty())
        return SelectionScope::unrestricted();
    std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
        if (a.row != b.row)
            return a.row < b.row;
        return a.start < b.start;
    });
    std::vector<SelectionScope::Range> ranges;
    ranges.reserve(members.size());
    for (const Member& member : members)
        ranges.push_back({member.start, member.end, member.id});
    return SelectionScope(ranges);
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
