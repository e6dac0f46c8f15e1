// The tag boundary commands: a tag's start or end to the playhead, or moved 5 s (or 2.5 s) outward.
// The same keys edit the selected stack clip or stop frame while the video input goes to the stack.
//
// Each edit re-reads the tag by id and works from the store's times, not from the remembered copy.
// It registers its undo only when the tag really changed; the undo puts back both edges exactly as
// they were (a start of 0 stays 0, a moment stays a moment) and can be redone.

#include "App/MainWindowController.h"
#include "App/StackClips/StackTrimCommands.h"
#include "App/TimelineCommands/TagNavigation.h"
#include "Core/ProjectDocument.h"
#include "Core/ProjectPackageSupport.h"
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

struct Timing {
    double timestamp = 0;
    std::optional<double> duration;
    friend bool operator==(const Timing&, const Timing&) = default;
};

Timing timingOf(const VideoTag& tag) {
    return {tag.timestamp, tag.duration};
}

double endOf(const VideoTag& tag) {
    return tag.timestamp + tag.duration.value_or(0.0);
}

// Past this a trim bound means "no limit" (the timeline answers the largest double then).
constexpr double kUnboundedSeconds = 1e12;

} // namespace

std::optional<VideoTag> MainWindowController::tagForBoundaryEdit() const {
    if (selectedTagForEditing)
        return selectedTagForEditing;
    if (!m_timeline)
        return std::nullopt;
    std::vector<VideoTag> selected = m_timeline->selectionManager().getSelectedTags();
    if (selected.size() == 1)
        return selected.front();
    return std::nullopt;
}

MediaTime MainWindowController::tagTrimCeiling(const VideoTag& tag) const {
    if (m_timeline) {
        const double bound = m_timeline->timelineSources().trimEndBoundary(tag);
        if (std::isfinite(bound) && bound < kUnboundedSeconds)
            return MediaTime::fromSeconds(bound);
    }
    if (m_playerView) {
        if (const std::optional<MediaTime> duration = m_playerView->duration())
            return *duration;
    }
    return MediaTime::positiveInfinity(); // no limit
}

double MainWindowController::sourceTimelineOffset(const QUrl& videoURL) const {
    if (!m_playerView || !m_playerView->isCompositionLoaded())
        return 0;
    ProjectDocument* document = documentProvider ? documentProvider() : nullptr;
    if (!document)
        return 0;
    // Sources are keyed by their fully encoded URL (a space is "%20").
    return document->sourceGroup.cumulativeOffset(ProjectPackageSupport::keyOf(videoURL)).value_or(0.0);
}

void MainWindowController::setTagStartTimeToPlayhead() {
    setTagEdgeToPlayhead(BoundaryEdge::start);
}

void MainWindowController::setTagEndTimeToPlayhead() {
    setTagEdgeToPlayhead(BoundaryEdge::end);
}

void MainWindowController::extendTagStartTime() {
    extendTagEdge(BoundaryEdge::start, 5);
}

void MainWindowController::extendTagEndTime() {
    extendTagEdge(BoundaryEdge::end, 5);
}

void MainWindowController::extendStartTimeSmall() {
    extendTagEdge(BoundaryEdge::start, 2.5);
}

void MainWindowController::extendEndTimeSmall() {
    extendTagEdge(BoundaryEdge::end, 2.5);
}

// In the stack context the command edits the selected stop frame or clip instead; true when it did.
bool MainWindowController::handBoundaryCommandToStack(BoundaryEdge edge,
                                                      std::optional<double> extendSeconds) {
    if (m_videoInputContext != VideoInputContext::stack)
        return false;
    const bool stopFrame = m_stackTrims->selectedItemIsStopFrame();
    if (!extendSeconds) {
        if (edge == BoundaryEdge::start)
            stopFrame ? m_stackTrims->trimStopFrameStartToPlayhead()
                      : m_stackTrims->setStackClipStartToPlayhead();
        else
            stopFrame ? m_stackTrims->trimStopFrameEndToPlayhead()
                      : m_stackTrims->setStackClipEndToPlayhead();
        return true;
    }
    // On a stop frame "extend start" shows it longer and "extend end" shorter.
    if (stopFrame)
        m_stackTrims->adjustStopFrameDuration(edge == BoundaryEdge::start ? *extendSeconds : -*extendSeconds);
    else if (edge == BoundaryEdge::start)
        m_stackTrims->extendStackClipStart(*extendSeconds);
    else
        m_stackTrims->extendStackClipEnd(*extendSeconds);
    return true;
}

void MainWindowController::setTagEdgeToPlayhead(BoundaryEdge edge) {
    if (handBoundaryCommandToStack(edge, std::nullopt))
        return;
    const std::optional<VideoTag> tag = tagForBoundaryEdit();
    Platform::Media::Player* player = m_playerView ? m_playerView->player() : nullptr;
    if (!tag || !player || !tagManager) {
        const qsizetype selected =
            m_timeline ? qsizetype(m_timeline->selectionManager().getSelectedTags().size()) : 0;
        const QString message =
            QStringLiteral("set-to-playhead refused: editableTag=%1 selected=%2 player=%3")
                .arg(selectedTagForEditing ? QStringLiteral("true") : QStringLiteral("false"))
                .arg(selected)
                .arg(player ? QStringLiteral("true") : QStringLiteral("false"));
        if (diagnosticSink)
            diagnosticSink(QStringLiteral("Track"), message);
        else
            zentuDiagnostic(QStringLiteral("Track"), message);
        return;
    }
    const MediaTime playhead = player->currentTime();
    double local = playhead.seconds() - sourceTimelineOffset(tag->videoURL);
    if (!(local >= 0))
        local = 0; // also a time that is not a number
    const MediaTime newEdge = MediaTime::fromSeconds(local);
    const std::optional<VideoTag> before = tagManager->tag(tag->id);
    if (before) {
        tagManager->updateTagTiming(before->id,
                                    edge == BoundaryEdge::start ? std::optional(newEdge) : std::nullopt,
                                    edge == BoundaryEdge::end ? std::optional(newEdge) : std::nullopt,
                                    std::nullopt, m_playerView->duration(), std::nullopt);
        const std::optional<VideoTag> after = tagManager->tag(before->id);
        if (after && timingOf(*after) != timingOf(*before)) {
            registerBoundaryUndo(edge == BoundaryEdge::start ? QStringLiteral("Set Tag Start Time")
                                                             : QStringLiteral("Set Tag End Time"),
                                 *before, edge, false);
        }
        if (after) {
            refreshAfterBoundaryEdit(after->id);
            // The picture stays exactly where it was.
            player->seek(playhead, MediaTime::zero(), MediaTime::zero());
        }
    }
    m_tagNavigation->updateTagTimeBoundaries();
}

void MainWindowController::extendTagEdge(BoundaryEdge edge, double seconds) {
    if (handBoundaryCommandToStack(edge, seconds))
        return;
    const std::optional<VideoTag> remembered = tagForBoundaryEdit();
    if (!remembered || !tagManager)
        return;
    const std::optional<VideoTag> before = tagManager->tag(remembered->id);
    if (before) {
        const VideoTag& tag = *before;
        const TimelineSources sources = m_timeline ? m_timeline->timelineSources() : TimelineSources{};
        const MediaTime ceiling = tagTrimCeiling(tag);
        if (edge == BoundaryEdge::start) {
            const MediaTime lower = MediaTime::fromSeconds(sources.trimStartBoundary(tag));
            double newStart = tag.timestamp - seconds;
            if (!(newStart >= lower.seconds()))
                newStart = lower.seconds();
            tagManager->updateTagTiming(tag.id, MediaTime::fromSeconds(newStart), std::nullopt, std::nullopt,
                                        ceiling, lower);
        } else {
            double newEnd = MediaTime::fromSeconds(endOf(tag)).seconds() + seconds;
            if (!(newEnd < ceiling.seconds()))
                newEnd = ceiling.seconds();
            tagManager->updateTagTiming(tag.id, std::nullopt, MediaTime::fromSeconds(newEnd), std::nullopt,
                                        ceiling);
        }
        const std::optional<VideoTag> after = tagManager->tag(tag.id);
        if (after && timingOf(*after) != timingOf(tag)) {
            const QString suffix = seconds == 5 ? QString() : QStringLiteral(" (%1s)").arg(seconds);
            registerBoundaryUndo((edge == BoundaryEdge::start ? QStringLiteral("Extend Tag Start Time")
                                                              : QStringLiteral("Extend Tag End Time")) +
                                     suffix,
                                 tag, edge, true);
        }
        if (after) {
            refreshAfterBoundaryEdit(after->id);
            const double local = edge == BoundaryEdge::start
                                     ? after->timestamp
                                     : MediaTime::fromSeconds(endOf(*after)).seconds();
            seekVideoPlayer(MediaTime::fromSeconds(sources.globalTime(local, tag.videoURL)));
        }
    }
    m_tagNavigation->updateTagTimeBoundaries();
}

// The tag as the store holds it now becomes the track's tag for editing, the window's remembered tag
// and, when selected, the editable one. Nothing when the tag is gone.
void MainWindowController::refreshAfterBoundaryEdit(const QUuid& tagId) {
    const std::optional<VideoTag> fresh = tagManager ? tagManager->tag(tagId) : std::nullopt;
    if (!fresh)
        return;
    if (m_timeline)
        m_timeline->selectTagForEditing(*fresh);
    selectedTagForEditing = fresh;
    if (m_timeline)
        m_timeline->selectionManager().setEditableTag(fresh);
}

// One step that puts back the tag's times from before the edit, and its redo the times after it.
// Each run re-selects the tag, shows the edge it restored and rebuilds the navigation list.
void MainWindowController::registerBoundaryUndo(const QString& actionName, const VideoTag& before,
                                                BoundaryEdge edge, bool extend) {
    const std::optional<VideoTag> after = tagManager->tag(before.id);
    if (!after)
        return;
    const QUuid id = before.id;
    const QUrl videoURL = before.videoURL;
    auto restore = [id, videoURL, edge, extend](const Timing& timing) {
        return [id, videoURL, edge, extend, timing](MainWindowController& window) {
            if (!window.tagManager)
                return;
            window.tagManager->restoreTagTiming(id, timing.timestamp, timing.duration);
            window.refreshAfterBoundaryEdit(id);
            const double edgeSeconds = edge == BoundaryEdge::start
                                           ? timing.timestamp
                                           : timing.timestamp + timing.duration.value_or(0.0);
            if (extend) {
                const TimelineSources sources =
                    window.m_timeline ? window.m_timeline->timelineSources() : TimelineSources{};
                window.seekVideoPlayer(MediaTime::fromSeconds(sources.globalTime(edgeSeconds, videoURL)));
            } else if (window.m_playerView && window.m_playerView->player()) {
                window.m_playerView->player()->seek(
                    MediaTime::fromSeconds(edgeSeconds + window.sourceTimelineOffset(videoURL)),
                    MediaTime::zero(), MediaTime::zero());
            }
            window.tagNavigation().updateTagTimeBoundaries();
        };
    };
    registerPingPongUndo(actionName, restore(timingOf(before)), restore(timingOf(*after)));
}
