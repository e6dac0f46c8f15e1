// The video, the sources and the player's clock.
#include "Tagging/TagManager.h"
#include "Track/TrackSelectionManager.h"
#include "Track/ui/FrozenTagColumnView.h"
#include "Track/ui/MultiRowTrackView.h"
#include "Track/ui/ProfessionalPlayhead.h"
#include "Track/ui/ProfessionalTrackHeader.h"
#include "Track/ui/TagWindowTrackRow.h"

#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

// Keeps the header, the playhead and the rows in step with the video, its sources and the player's
// time. Changes of video, group or length first update the stored values, then call
// sourcesChanged, and only then publish the length, which is read from the sources. Player time is
// turned into timeline time before it is passed on, and scrolling is shared as a fraction.
Platform::MediaTime MultiRowTrackView::timelineDuration() const {
    return MediaTime::fromSeconds(sources().timelineSeconds(), 600);
}

void MultiRowTrackView::publishTimelineDuration() {
    const MediaTime length = timelineDuration();
    m_header->setDuration(length);
    m_playhead->setDuration(length);
}

void MultiRowTrackView::setSourceGroup(const std::optional<SourceGroup>& group) {
    m_sourceGroup = group;
    sourcesChanged();
    for (TagWindowTrackRow* row : m_rows) {
        row->sourceGroup = group;
    }
    publishTimelineDuration();
    scheduleRefresh();
    update();
}

void MultiRowTrackView::scheduleRefresh() {
    m_refreshTimer.start(); // restarting cancels the pending one
}

// Stops the timer first, so a refresh that is still pending doesn't repeat this one.
void MultiRowTrackView::performOptimizedRefresh() {
    m_refreshTimer.stop();
    updateLayout();
    update();
}

void MultiRowTrackView::loadVideo(const QUrl& url, MediaTime duration) {
    // Compared before m_videoURL is overwritten, and by path alone, so another query or scheme
    // still counts as the same video and keeps its rows.
    const bool sameVideo = m_videoURL && m_videoURL->path() == url.path();
    if (!sameVideo) {
        clearPreviousVideoRows();
    }
    m_videoURL = url;
    m_duration = duration;
    sourcesChanged();
    publishTimelineDuration();
    m_selectionManager->loadVideo(url);
    const bool hasLength = duration.seconds() > 0;
    // A video loaded with length 0 leaves the layout pending. Loading it again with 90 seconds
    // skips this branch and does the full layout; any later load of it only updates the rows in
    // place.
    if (sameVideo && !(m_pendingInitialLayout && hasLength)) {
        for (TagWindowTrackRow* row : m_rows) {
            row->duration = duration;
            row->zoomLevel = m_zoomLevel;
            row->videoURL = url;
            row->setupRowBackground();
            row->refreshInstances();
        }
    } else if (hasLength) {
        updateLayout();
        m_pendingInitialLayout = false;
    } else {
        m_pendingInitialLayout = true; // the first layout waits for a known length
    }
    update();
}

void MultiRowTrackView::updateVideoURL(const QUrl& url) {
    m_videoURL = url;
    sourcesChanged();
    m_selectionManager->updateVideoURL(url);
    for (TagWindowTrackRow* row : m_rows) {
        row->videoURL = url;
    }
}

void MultiRowTrackView::updateLiveDuration(MediaTime duration) {
    // A length that isn't positive is ignored, and the last good one stays.
    if (duration.seconds() <= 0) {
        return;
    }
    m_duration = duration;
    sourcesChanged();
    publishTimelineDuration();
    for (TagWindowTrackRow* row : m_rows) {
        row->updateLiveDuration(duration);
    }
}

void MultiRowTrackView::updateCurrentTime(MediaTime playerTime) {
    const double offset = activeSourceOffset();
    // With the active source starting at 120 s, a player time of 5 s becomes 125 s. A player that
    // already reports global time is taken as it is, or the offset would count twice.
    m_currentTime = !playerReportsGlobalTime && offset > 0
                        ? MediaTime::fromSeconds(offset + playerTime.seconds(), 600)
                        : playerTime;
    m_header->updateCurrentTime(m_currentTime);
    m_playhead->updateCurrentTime(m_currentTime);
    if (m_zoomLevel > 1) {
        scrollToCurrentTime();
    }
}

void MultiRowTrackView::scrollToCurrentTime() {
    const TimelineGeometry g = geometry();
    const auto target = g.autoScrollTarget(m_currentTime.seconds());
    if (!target) {
        return;
    }
    // No start value is set, so the scroll runs from wherever the bar is now. The animation
    // deletes itself when it stops.
    auto* animation = new QPropertyAnimation(m_scrollArea->horizontalScrollBar(), "value", m_scrollArea);
    animation->setDuration(250);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setEndValue(int(std::lround(*target)));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void MultiRowTrackView::scrollViewDidScroll() {
    // Done before the early return, so the labels stay level with their rows during a zoom too.
    m_labelColumn->setVerticalOffset(m_scrollArea->verticalScrollBar()->value());
    if (m_isZoomAnimationActive) {
        return; // the zoom sets the fraction itself
    }
    const TimelineGeometry g = geometry();
    double fraction = 0;
    if (m_zoomLevel > 1 && g.trackWidth() < g.contentWidth() && g.contentWidth() - g.trackWidth() > 0) {
        // The share of the scrollable width: content 3000 wide in a track of 1000, scrolled by
        // 500, gives 0.25. Without room to scroll it stays 0, which also avoids dividing by zero.
        fraction = scrollX() / (g.contentWidth() - g.trackWidth());
    }
    m_scrollOffset = fraction;
    m_header->setScrollOffset(fraction);
    m_playhead->setScrollOffset(m_scrollOffset);
}
