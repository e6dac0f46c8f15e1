/*
 * Moves one edge of a tag to the playhead or outward by a fixed number of seconds, with undo.
 * Public commands funnel into setTagEdgeToPlayhead() or extendTagEdge(), which first offer the
 * command to the stack. Otherwise they read the tag from the store, update it, read it again and
 * register an undo step if its times differ. Tag times are in the tag's own video, while seeks use
 * timeline time, so the two are converted at each crossing. The edited tag is then published again
 * to the track and the window.
 */
#include "App/TimelineCommands/TagBoundaryCommands.h"

#include "App/MainWindowContext.h"
#include "App/MainWindowPanes.h"
#include "App/WindowTimeline.h"
#include "App/WindowUndo.h"
#include "Platform/Media/Player.h"
#include "Player/ui/VideoPlayerView.h"
#include "Tagging/TagManager.h"
#include "Track/TimelineSources.h"
#include "Track/TrackSelectionManager.h"
#include "Utilities/Diagnostics.h"

#include <cmath>
#include <limits>

using Platform::MediaTime;

namespace {

// Past this a trim bound means "no limit" (the timeline answers the largest double then).
constexpr double kUnboundedSeconds = 1e12;

} // namespace

TagBoundaryCommands::TagBoundaryCommands(MainWindowContext& context)
    : m_context(context) {}

// Start and optional duration together, so comparing two of these also notices a tag that gained
// or lost its duration.
TagBoundaryCommands::Timing TagBoundaryCommands::timingOf(const VideoTag& tag) {
    return {tag.timestamp, tag.duration};
}

// A tag without a duration ends where it starts: a start of 12 gives 12, and with a duration of 3
// it gives 15.
double TagBoundaryCommands::endOf(const VideoTag& tag) {
    return tag.timestamp + tag.duration.value_or(0.0);
}

std::optional<VideoTag> TagBoundaryCommands::editedTag() const {
    return editedTagProvider ? editedTagProvider() : std::nullopt;
}

void TagBoundaryCommands::seekPlayer(MediaTime time) {
    if (onSeekPlayer)
        onSeekPlayer(time);
}

void TagBoundaryCommands::tagTimesChanged() {
    if (onTagTimesChanged)
        onTagTimesChanged();
}

std::optional<VideoTag> TagBoundaryCommands::tagForBoundaryEdit() const {
    if (std::optional<VideoTag> edited = editedTag())
        return edited;
    TimelinePane* timeline = m_context.timelinePane();
    if (!timeline)
        return std::nullopt;
    std::vector<VideoTag> selected = timeline->selectionManager().getSelectedTags();
    // Several selected tags give no tag, so the command does nothing rather than change one of
    // them by chance.
    if (selected.size() == 1)
        return selected.front();
    return std::nullopt;
}

// Tries the timeline's bound, then the player's duration, then no limit. A bound equal to the
// largest double is finite but not below 1e12, so it falls through to the duration.
MediaTime TagBoundaryCommands::tagTrimCeiling(const VideoTag& tag) const {
    if (TimelinePane* timeline = m_context.timelinePane()) {
        const double bound = timeline->timelineSources().trimEndBoundary(tag);
        if (std::isfinite(bound) && bound < kUnboundedSeconds)
            return MediaTime::fromSeconds(bound);
    }
    if (VideoPlayerView* player = m_context.videoPlayerView()) {
        if (const std::optional<MediaTime> duration = player->duration())
            return *duration;
    }
    return MediaTime::positiveInfinity(); // no limit
}

void TagBoundaryCommands::setTagStartTimeToPlayhead() {
    setTagEdgeToPlayhead(Edge::start);
}

void TagBoundaryCommands::setTagEndTimeToPlayhead() {
    setTagEdgeToPlayhead(Edge::end);
}

void TagBoundaryCommands::extendTagStartTime() {
    extendTagEdge(Edge::start, 5);
}

void TagBoundaryCommands::extendTagEndTime() {
    extendTagEdge(Edge::end, 5);
}

void TagBoundaryCommands::extendStartTimeSmall() {
    extendTagEdge(Edge::start, 2.5);
}

void TagBoundaryCommands::extendEndTimeSmall() {
    extendTagEdge(Edge::end, 2.5);
}

// In the stack context the command edits the selected stop frame or clip instead; true when it did.
bool TagBoundaryCommands::handBoundaryCommandToStack(Edge edge, std::optional<double> extendSeconds) {
    if (m_context.videoInputContext() != VideoInputContext::stack)
        return false;
    // The command counts as taken even when no handler is installed, so a tag is never edited
    // while the input belongs to the stack.
    if (onStackEdgeCommand)
        onStackEdgeCommand(edge, extendSeconds);
    return true;
}

// Reads the position from the player itself, so unlike the extend commands it needs one. The
// playhead is kept in a local variable because the same moment is sought again at the end.
void TagBoundaryCommands::setTagEdgeToPlayhead(Edge edge) {
    if (handBoundaryCommandToStack(edge, std::nullopt))
        return;
    const std::optional<VideoTag> tag = tagForBoundaryEdit();
    VideoPlayerView* playerView = m_context.videoPlayerView();
    Platform::Media::Player* player = playerView ? playerView->player() : nullptr;
    TagManager* tagManager = m_context.tagStore();
    TimelinePane* timeline = m_context.timelinePane();
    // Refused before anything is written; the message records which of the conditions failed, and
    // the navigation is not told of a change.
    if (!tag || !player || !tagManager) {
        const qsizetype selected =
            timeline ? qsizetype(timeline->selectionManager().getSelectedTags().size()) : 0;
        const QString message =
            QStringLiteral("set-to-playhead refused: editableTag=%1 selected=%2 player=%3")
                .arg(editedTag() ? QStringLiteral("true") : QStringLiteral("false"))
                .arg(selected)
                .arg(player ? QStringLiteral("true") : QStringLiteral("false"));
        if (diagnosticSink)
            diagnosticSink(QStringLiteral("Track"), message);
        else
            zentuDiagnostic(QStringLiteral("Track"), message);
        return;
    }
    const MediaTime playhead = player->currentTime();
    // Timeline time to the tag's own video: a playhead at 75 with an offset of 60 gives 15. At 50
    // it would give -10, which becomes 0.
    double local = playhead.seconds() - WindowTimeline::sourceOffset(m_context, tag->videoURL);
    // Written as a negated comparison because every comparison with NaN is false, so NaN takes
    // this branch as well.
    if (!(local >= 0))
        local = 0; // also a time that is not a number
    const MediaTime newEdge = MediaTime::fromSeconds(local);
    // A copy from before the update; the undo needs the old times once the store has changed.
    const std::optional<VideoTag> before = tagManager->tag(tag->id);
    if (before) {
        // Only the edge being set is passed; the other goes in as no value.
        tagManager->updateTagTiming(before->id, edge == Edge::start ? std::optional(newEdge) : std::nullopt,
                                    edge == Edge::end ? std::optional(newEdge) : std::nullopt, std::nullopt,
                                    playerView->duration(), std::nullopt);
        const std::optional<VideoTag> after = tagManager->tag(before->id);
        // The store decides the final times, so the result is compared rather than the request; an
        // edit that left the times alone adds no undo step.
        if (after && timingOf(*after) != timingOf(*before)) {
            registerBoundaryUndo(edge == Edge::start ? QStringLiteral("Set Tag Start Time")
                                                     : QStringLiteral("Set Tag End Time"),
                                 *before, edge, false);
        }
        if (after) {
            // Refreshing first leaves the seek below with the last word on the player's position.
            refreshAfterBoundaryEdit(after->id);
            // The picture stays exactly where it was.
            player->seek(playhead, MediaTime::zero(), MediaTime::zero());
        }
    }
    tagTimesChanged();
}

// Works out the new edge in the tag's own video time, clamps it to the trim limits, and lets the
// store apply it. The player then goes to the edge the store actually kept, which may differ from
// the one asked for.
void TagBoundaryCommands::extendTagEdge(Edge edge, double seconds) {
    if (handBoundaryCommandToStack(edge, seconds))
        return;
    const std::optional<VideoTag> remembered = tagForBoundaryEdit();
    TagManager* tagManager = m_context.tagStore();
    if (!remembered || !tagManager)
        return;
    const std::optional<VideoTag> before = tagManager->tag(remembered->id);
    if (before) {
        const VideoTag& tag = *before;
        TimelinePane* timeline = m_context.timelinePane();
        // Used for the lower limit here and for the global time of the seek after the edit;
        // without a timeline a default set of sources stands in.
        const TimelineSources sources = timeline ? timeline->timelineSources() : TimelineSources{};
        const MediaTime ceiling = tagTrimCeiling(tag);
        if (edge == Edge::start) {
            const MediaTime lower = MediaTime::fromSeconds(sources.trimStartBoundary(tag));
            double newStart = tag.timestamp - seconds;
            // A start of 3 moved 5 seconds earlier gives -2, and with a lower limit of 0 it
            // becomes 0. NaN ends up at the limit too.
            if (!(newStart >= lower.seconds()))
                newStart = lower.seconds();
            tagManager->updateTagTiming(tag.id, MediaTime::fromSeconds(newStart), std::nullopt, std::nullopt,
                                        ceiling, lower);
        } else {
            double newEnd = MediaTime::fromSeconds(endOf(tag)).seconds() + seconds;
            // An end of 58 plus 5 gives 63; with a ceiling of 60 it stops at 60.
            if (!(newEnd < ceiling.seconds()))
                newEnd = ceiling.seconds();
            tagManager->updateTagTiming(tag.id, std::nullopt, MediaTime::fromSeconds(newEnd), std::nullopt,
                                        ceiling);
        }
        const std::optional<VideoTag> after = tagManager->tag(tag.id);
        if (after && timingOf(*after) != timingOf(tag)) {
            // The small step is named in the undo text, as in "Extend Tag End Time (2.5s)"; the
            // 5-second step has no suffix.
            const QString suffix = seconds == 5 ? QString() : QStringLiteral(" (%1s)").arg(seconds);
            registerBoundaryUndo((edge == Edge::start ? QStringLiteral("Extend Tag Start Time")
                                                      : QStringLiteral("Extend Tag End Time")) +
                                     suffix,
                                 tag, edge, true);
        }
        if (after) {
            refreshAfterBoundaryEdit(after->id);
            const double local =
                edge == Edge::start ? after->timestamp : MediaTime::fromSeconds(endOf(*after)).seconds();
            seekPlayer(MediaTime::fromSeconds(sources.globalTime(local, tag.videoURL)));
        }
    }
    tagTimesChanged();
}

// The tag as the store holds it now becomes the track's tag for editing, the window's remembered tag
// and, when selected, the editable one. Nothing when the tag is gone.
void TagBoundaryCommands::refreshAfterBoundaryEdit(const QUuid& tagId) {
    TagManager* tagManager = m_context.tagStore();
    const std::optional<VideoTag> fresh = tagManager ? tagManager->tag(tagId) : std::nullopt;
    if (!fresh)
        return;
    TimelinePane* timeline = m_context.timelinePane();
    // The timeline's own selection comes first and the editable tag last, so the selection ends up
    // holding the fresh copy after the window's handler has run.
    if (timeline)
        timeline->selectTagForEditing(*fresh);
    if (onEditedTagChanged)
        onEditedTagChanged(fresh);
    if (timeline)
        timeline->selectionManager().setEditableTag(fresh);
}

// One step that puts back the tag's times from before the edit, and its redo the times after it.
// Each run re-selects the tag, shows the edge it restored and rebuilds the navigation list.
void TagBoundaryCommands::registerBoundaryUndo(const QString& actionName, const VideoTag& before, Edge edge,
                                               bool extend) {
    TagManager* tagManager = m_context.tagStore();
    // Call this only after the store has been updated: the times read here are the ones redo
    // brings back.
    const std::optional<VideoTag> after = tagManager ? tagManager->tag(before.id) : std::nullopt;
    if (!after)
        return;
    const QUuid id = before.id;
    const QUrl videoURL = before.videoURL;
    // Builds one step for a given timing. Everything is captured by value since the step runs long
    // after this function has returned, and the feature arrives as an argument so that the step
    // does not hold a pointer to it.
    auto restore = [id, videoURL, edge, extend](const Timing& timing) {
        return [id, videoURL, edge, extend, timing](TagBoundaryCommands& feature) {
            TagManager* store = feature.m_context.tagStore();
            if (!store)
                return;
            // Both start and duration are written, even though one edge was edited, so a tag
            // without a duration gets none back.
            store->restoreTagTiming(id, timing.timestamp, timing.duration);
            feature.refreshAfterBoundaryEdit(id);
            // For a timing that starts at 10 and lasts 4, a start edit shows 10 and an end edit
            // shows 14.
            const double edgeSeconds =
                edge == Edge::start ? timing.timestamp : timing.timestamp + timing.duration.value_or(0.0);
            TimelinePane* timeline = feature.m_context.timelinePane();
            VideoPlayerView* playerView = feature.m_context.videoPlayerView();
            // Follows the route of the original command: an extend seeks through the window's
            // handler, a set seeks the player directly at the edge plus its video's offset.
            if (extend) {
                const TimelineSources sources = timeline ? timeline->timelineSources() : TimelineSources{};
                feature.seekPlayer(MediaTime::fromSeconds(sources.globalTime(edgeSeconds, videoURL)));
            } else if (playerView && playerView->player()) {
                playerView->player()->seek(
                    MediaTime::fromSeconds(edgeSeconds +
                                           WindowTimeline::sourceOffset(feature.m_context, videoURL)),
                    MediaTime::zero(), MediaTime::zero());
            }
            feature.tagTimesChanged();
        };
    };
    // The earlier times go first and the later ones second; swapped, undo would apply the edit
    // again.
    WindowUndo::registerAlternating<TagBoundaryCommands>(m_context.globalUndoManager(), *this, actionName,
                                                         restore(timingOf(before)),
                                                         restore(timingOf(*after)));
}
