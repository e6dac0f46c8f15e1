// Trim sessions: an edge drag on the timeline re-times its tag live, within the timeline's limits,
// as one undo step; a cancelled drag puts the tag back as it was.
#include "Platform/UndoManager.h"
#include "Track/TrackRowContent.h"
#include "Track/TrackSelectionManager.h"
#include "Track/ui/MultiRowTrackController.h"
#include "Track/ui/MultiRowTrackView.h"
#include "Track/ui/TagWindowTrackRow.h"

#include <cmath>

using Platform::MediaTime;

// The tag being trimmed and its exact times from before the drag. Its address is the target of the
// session's undo step, so a cancel can drop exactly that step.
struct MultiRowTrackController::TrimSession {
    QUuid tagId;
    double timestamp = 0;
    std::optional<double> duration;
};

namespace {

double trimRoundedEdge(double seconds) {
    return std::round(seconds * 600) / 600;
}

// The edge a trim moved, in the tag's local seconds: its start, or its end (the start of a moment).
double trimmedEdgeSeconds(const VideoTag& tag, TrackTrimEdge edge) {
    if (edge == TrackTrimEdge::start) {
        return tag.timestamp;
    }
    return trimRoundedEdge(tag.timestamp + tag.duration.value_or(0));
}

} // namespace

std::optional<QUuid> MultiRowTrackController::activeTrackTrimTagId() const {
    return m_trim ? std::optional<QUuid>(m_trim->tagId) : std::nullopt;
}

double MultiRowTrackController::globalTime(double local, const QUrl& source) const {
    return m_trackView->globalTime(local, source);
}

void MultiRowTrackController::beginTrackTrim(const QUuid& tagId, double originalStart, double originalEnd,
                                             TrackTrimEdge edge) {
    auto session = std::make_shared<TrimSession>();
    session->tagId = tagId;
    // The store's own values, not the view's rounded end: undo and cancel must restore them exactly.
    const std::optional<VideoTag> stored = m_tagManager ? m_tagManager->tag(tagId) : std::nullopt;
    session->timestamp = stored ? stored->timestamp : originalStart;
    session->duration = stored ? stored->duration : std::optional<double>(originalEnd - originalStart);
    m_trim = session;

    const std::shared_ptr<Platform::UndoManager> undo = m_undoManager.lock();
    if (!undo) {
        return; // the drag still works; it cannot be undone
    }
    QPointer<MultiRowTrackController> self(this);
    const double timestamp = session->timestamp;
    const std::optional<double> duration = session->duration;
    // The handler keeps the session alive so that its address stays this step's own target.
    undo->registerUndo(session.get(), [self, session, tagId, timestamp, duration, edge] {
        if (self) {
            self->restoreTrimmedTag(tagId, timestamp, duration, edge);
        }
    });
    undo->setActionName(QStringLiteral("Trim Track Tag"));
}

void MultiRowTrackController::restoreTrimmedTag(const QUuid& tagId, double timestamp,
                                                std::optional<double> duration, TrackTrimEdge edge) {
    if (!m_tagManager) {
        return;
    }
    m_tagManager->restoreTagTiming(tagId, timestamp, duration);
    const std::optional<VideoTag> tag = m_tagManager ? m_tagManager->tag(tagId) : std::nullopt;
    if (!tag) {
        return;
    }
    settleTrimmedTag(*tag, edge);
    // Registers nothing in turn: a trim's undo cannot be redone.
}

void MultiRowTrackController::updateTrackTrim(const QUuid& tagId, double newStart, double newEnd,
                                              TrackTrimEdge edge) {
    if (activeTrackTrimTagId() != tagId || !m_tagManager) {
        return;
    }
    applyTrimPosition(tagId, newStart, newEnd, edge);
}

void MultiRowTrackController::applyTrimPosition(const QUuid& tagId, double newStart, double newEnd,
                                                TrackTrimEdge edge) {
    const std::optional<VideoTag> before = m_tagManager->tag(tagId);
    const std::optional<MediaTime> ceiling = before ? boundaryDuration(*before) : std::nullopt;
    if (edge == TrackTrimEdge::start) {
        const std::optional<MediaTime> floor = before ? floorBoundary(*before) : std::nullopt;
        m_tagManager->updateTagTiming(tagId, MediaTime::fromSeconds(newStart, 600), std::nullopt,
                                      std::nullopt, ceiling, floor);
    } else {
        m_tagManager->updateTagTiming(tagId, std::nullopt, MediaTime::fromSeconds(newEnd, 600), std::nullopt,
                                      ceiling, std::nullopt);
    }
    // The player follows the mouse, not the store's clamped value.
    const double requested = edge == TrackTrimEdge::start ? newStart : newEnd;
    const std::optional<VideoTag> after = m_tagManager->tag(tagId);
    const double seconds = after ? globalTime(requested, after->videoURL) : requested;
    if (onSeekRequested) {
        onSeekRequested(MediaTime::fromSeconds(seconds, 600));
    }
}

void MultiRowTrackController::endTrackTrim(const QUuid& tagId, double finalStart, double finalEnd,
                                           TrackTrimEdge edge) {
    if (activeTrackTrimTagId() != tagId) {
        return;
    }
    if (m_tagManager) {
        applyTrimPosition(tagId, finalStart, finalEnd, edge);
    }
    m_trim.reset();
    const std::optional<VideoTag> tag = m_tagManager ? m_tagManager->tag(tagId) : std::nullopt;
    if (!tag) {
        return;
    }
    settleTrimmedTag(*tag, edge); // a drag that ran into a limit leaves the player on the clamped edge
}

void MultiRowTrackController::cancelTrackTrim(const QUuid& tagId) {
    if (activeTrackTrimTagId() != tagId) {
        return;
    }
    const std::shared_ptr<TrimSession> session = std::move(m_trim);
    m_trim.reset();
    // Nothing of the cancelled drag stays: the times go back and its undo step goes with them.
    if (const std::shared_ptr<Platform::UndoManager> undo = m_undoManager.lock()) {
        undo->removeAllActions(session.get());
    }
    if (!m_tagManager) {
        return;
    }
    m_tagManager->restoreTagTiming(tagId, session->timestamp, session->duration);
    if (const std::optional<VideoTag> tag = m_tagManager->tag(tagId)) {
        refreshRowOfTag(*tag);
    }
}

void MultiRowTrackController::settleTrimmedTag(const VideoTag& tag, TrackTrimEdge edge) {
    refreshRowOfTag(tag);
    selectTagForEditing(tag);
    m_trackView->selectionManager()->setEditableTag(tag);
    if (onSeekRequested) {
        onSeekRequested(MediaTime::fromSeconds(globalTime(trimmedEdgeSeconds(tag, edge), tag.videoURL), 600));
    }
}

void MultiRowTrackController::refreshRowOfTag(const VideoTag& tag) {
    if (!TrackRowContent::isButtonTag(tag)) {
        return;
    }
    for (TagWindowTrackRow* row : m_trackView->rows()) {
        if (row->button().label == tag.title) {
            row->refreshInstances();
            return;
        }
    }
}
