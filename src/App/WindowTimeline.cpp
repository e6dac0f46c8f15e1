/*
 * Works out where videos, rows, tags and the playhead lie on the window's timeline, from the
 * document's source group, the timeline pane and the player. The functions keep no state, and a
 * missing document, pane or player leads to a fallback value. videoFilter builds on
 * continuousGroup, so both agree on when several videos count as one timeline.
 */
#include "App/WindowTimeline.h"

#include "App/MainWindowContext.h"
#include "App/MainWindowPanes.h"
#include "Document/ProjectDocument.h"
#include "Player/ui/VideoPlayerView.h"
#include "Shared/ProjectPackageSupport.h"
#include "Tagging/VideoTag.h"
#include "Track/TimelineSources.h"

#include <QSet>
#include <QStringList>

using Platform::MediaTime;

namespace WindowTimeline {

std::optional<SourceGroup> continuousGroup(const MainWindowContext& context) {
    ProjectDocument* document = context.currentDocument();
    if (!document)
        return std::nullopt;
    const SourceGroup& group = document->sourceGroup;
    double total = 0;
    for (const SourceGroup::Entry& entry : group.entries)
        total += entry.duration;
    // The form !(total > 0) also refuses a NaN total, which total <= 0 would let through.
    if (group.entries.size() < 2 || !(total > 0))
        return std::nullopt;
    return group;
}

TagNavigationRule::RowOrder rowOrder(const MainWindowContext& context) {
    TagNavigationRule::RowOrder order;
    TimelinePane* timeline = context.timelinePane();
    if (!timeline)
        return order;
    const QStringList rows = timeline->rowOrder();
    for (qsizetype i = 0; i < rows.size(); ++i)
        order.insert(rows[i], i); // a label shown twice takes its later place
    return order;
}

double playheadSeconds(const MainWindowContext& context, std::optional<MediaTime> time) {
    VideoPlayerView* player = context.videoPlayerView();
    if (!player)
        return time ? time->seconds() : 0;
    MediaTime playhead = time.value_or(player->playerState.currentTime);
    // At 5 s into a video that starts at 60 s the result is 65. With offset 0 the time is not
    // rebuilt from seconds.
    if (player->cumulativeTimeOffset > 0)
        playhead = MediaTime::fromSeconds(playhead.seconds() + player->cumulativeTimeOffset);
    return playhead.seconds();
}

double tagGlobalStart(const MainWindowContext& context, const VideoTag& tag) {
    TimelinePane* timeline = context.timelinePane();
    return timeline ? timeline->timelineSources().globalTime(tag) : tag.timestamp;
}

double sourceOffset(const MainWindowContext& context, const QUrl& videoURL) {
    VideoPlayerView* player = context.videoPlayerView();
    // Without a loaded composition a video counts as starting at 0, even if the group holds an
    // offset for it.
    if (!player || !player->isCompositionLoaded())
        return 0;
    ProjectDocument* document = context.currentDocument();
    if (!document)
        return 0;
    // Sources are keyed by their fully encoded URL (a space is "%20").
    return document->sourceGroup.cumulativeOffset(ProjectPackageSupport::keyOf(videoURL)).value_or(0.0);
}

TagVideoFilter videoFilter(const MainWindowContext& context, const QUrl& referenceURL) {
    // A continuous group decides alone; `referenceURL` matters just when there is none.
    if (const std::optional<SourceGroup> group = continuousGroup(context)) {
        QSet<QString> keys;
        for (const SourceGroup::Entry& entry : group->entries)
            keys.insert(entry.sourceKey);
        return TagVideoFilter::ofSources(std::move(keys));
    }
    return TagVideoFilter::ofVideo(referenceURL);
}

} // namespace WindowTimeline
