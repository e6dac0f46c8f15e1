#pragma once

#include "Tagging/VideoTag.h"
#include "Track/SelectionScope.h"
#include "Track/SelectionScopeTracker.h"
#include "Track/TagNavigationRule.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

// Playback confined to the selected tags: between ticks of the player it keeps the scope being walked,
// the stretch being played and whether the seek of a jump is still on its way. It decides; the window
// seeks. Main thread, pure logic.
class SelectionLoop {
public:
    // A stretch counts as played out this long before its end.
    static constexpr double kEndLead = 0.01;
    // A tick this far past the end of the stretch being played still counts as playback running out of
    // it (ticks come every 1/30 s, later under load); beyond it the user has moved the playhead.
    static constexpr double kOvershoot = 0.5;

    // The stretches of the selected tags that have a duration, by row position and then global start
    // (ties keep the store's order). `isCandidate` picks the tags of the current video or videos; a tag
    // is selected by id or as a button-made tag of a selected row.
    static SelectionScope buildScope(const std::vector<VideoTag>& tags,
                                     const std::function<bool(const VideoTag&)>& isCandidate,
                                     const QSet<QUuid>& tagIds, const QSet<QString>& rows,
                                     const TagNavigationRule::RowOrder& rowOrder,
                                     const std::function<double(const VideoTag&)>& globalTime);
    // What one tag adds to the scope: none for a moment or a tag that is not selected (the caller
    // tests whether it is a candidate). `globalTime` is called only for a member.
    static std::optional<SelectionScopeTracker::Member>
    member(const VideoTag& tag, const QSet<QUuid>& tagIds, const QSet<QString>& rows,
           const TagNavigationRule::RowOrder& rowOrder,
           const std::function<double(const VideoTag&)>& globalTime);

    // One playback tick with the scope of this tick and the playhead in global seconds: the global
    // time to jump to, or none. A jump holds every later tick off until seekCompleted().
    std::optional<double> tick(const SelectionScope& scope, double playhead);
    void seekCompleted() { m_seekInFlight = false; }
    bool isSeekInFlight() const { return m_seekInFlight; }

    const SelectionScope& scope() const { return m_scope; }
    qsizetype index() const { return m_index; }

private:
    std::optional<double> jumpTo(qsizetype index);

    SelectionScope m_scope;
    qsizetype m_index = 0;
    bool m_seekInFlight = false;
};
