/*
 * Keeps the selections of the timeline, the stack editor and Build mode exclusive, and turns a
 * change of layout dominance into the window's video input context. Clearing one pane can report
 * back here, so both clearing paths share one flag: a report that arrives while it is set starts
 * no further clearing. Panes are fetched from the context at each use and skipped when absent.
 */
#include "App/Selection/WindowSelection.h"

#include "Annotations/ui/AnnotationOverlayView.h"
#include "App/MainWindowContext.h"
#include "App/MainWindowPanes.h"
#include "App/WindowControlBar.h"
#include "Layout/LayoutDominance.h"
#include "Layout/ui/QuadrantLayoutController.h"
#include "Player/ui/CombinedControlBar.h"
#include "Player/ui/VideoPlayerView.h"
#include "Tagging/TagManager.h"
#include "Track/TrackSelectionManager.h"

#include <QPointer>

#include <algorithm>

WindowSelection::WindowSelection(MainWindowContext& context)
    : m_context(context) {}

WindowSelection::~WindowSelection() = default;

void WindowSelection::observeLayoutDominance() {
    // Without a layout nothing is registered and nothing is retried, so this has to be called
    // after the layout is built.
    QuadrantLayoutController* layout = m_context.quadrantLayoutController();
    if (!layout)
        return;
    QPointer<WindowSelection> weakSelf(this);
    Platform::NotificationCenter& center = Platform::NotificationCenter::defaultCenter();
    m_dominanceObserver = Platform::ObserverToken(
        center, center.addObserver(QuadrantLayoutController::dominanceDidChangeNotification, layout,
                                   [weakSelf](const Platform::Notification& notification) {
                                       if (weakSelf)
                                           weakSelf->handleDominanceChange(notification);
                                   }));
}

void WindowSelection::handleDominanceChange(const Platform::Notification& notification) {
    const QVariant value = notification.userInfo.value(QuadrantLayoutController::dominanceKey);
    // value() on a missing entry would yield a default LayoutDominance and still switch the input
    // context, hence the exact type check first.
    if (value.metaType() != QMetaType::fromType<LayoutDominance>())
        return; // absent, or a value of another kind
    // Whatever is not stackDominant counts as the track's.
    m_context.setVideoInputContext(value.value<LayoutDominance>() == LayoutDominance::stackDominant
                                       ? VideoInputContext::stack
                                       : VideoInputContext::track);
}

void WindowSelection::clearTimelineSelection() {
    if (TimelinePane* timeline = m_context.timelinePane())
        timeline->selectionManager().clearAllSelections();
    // Reset even without a timeline pane, so no edited tag is left behind once the selection is
    // dropped.
    m_editedTag.reset();
}

void WindowSelection::clearOtherSelections(Source except) {
    // Must come before the scope is made: ClearingScope sets the flag to false when it ends, so a
    // nested one would lift the guard while the outer clear still runs.
    if (m_isClearingSelections)
        return;
    ClearingScope scope(m_isClearingSelections);
    // Each pane is tested on its own. Source::track spares the timeline and clears the stack and
    // Build mode; Source::tagMode matches none of the three tests, so all three are cleared.
    if (except != Source::track)
        clearTimelineSelection();
    StackPane* stack = m_context.stackPane();
    if (except != Source::stack && stack && m_context.currentStackManager())
        stack->clearSelection();
    TagWindowPane* tagWindow = m_context.tagWindowPane();
    if (except != Source::buildMode && tagWindow)
        tagWindow->clearBuildModeSelection();
}

// The display part runs even during another clear; the guard only stops the clearing of other
// panes. If clearOtherSelections(Source::track) makes the stack report here, the stop frame still
// goes but the timeline keeps its selection.
void WindowSelection::handleStackSelectionCleared() {
    // The drawings of a stop frame on screen are stored before the display goes.
    if (onSaveStopFrameDrawings)
        onSaveStopFrameDrawings();
    TimelinePane* timeline = m_context.timelinePane();
    // A missing timeline counts as not closed, so the time is then refreshed below instead of
    // being reset.
    const bool trackClosed = timeline && timeline->isTrackClosed();
    if (CombinedControlBar* bar = m_context.controlPanel()) {
        bar->clearPlaybackRange();
        if (trackClosed)
            WindowControlBar::resetTimeAndRange(m_context);
    }
    if (VideoPlayerView* player = m_context.videoPlayerView()) {
        player->annotationOverlay()->deselectAnnotation();
        player->annotationOverlay()->clearEphemeralAnnotations();
        if (onLeaveStopFrameDisplay)
            onLeaveStopFrameDisplay();
    }
    // The still and its drawings are gone; the time display leaves the stop frame's (or the clip's)
    // span with them and shows the video's time now, not at the paused player's next report.
    if (!trackClosed)
        WindowControlBar::refreshTime(m_context);
    if (m_isClearingSelections)
        return;
    ClearingScope scope(m_isClearingSelections);
    clearTimelineSelection();
    if (TagWindowPane* tagWindow = m_context.tagWindowPane())
        tagWindow->clearBuildModeSelection();
}

bool WindowSelection::clearTrackSelectionByEscape() {
    TimelinePane* timeline = m_context.timelinePane();
    if (!timeline)
        return false;
    TrackSelectionManager& selection = timeline->selectionManager();
    // With nothing selected the edited tag is left alone, and false tells the caller that Escape
    // did nothing here.
    if (selection.getSelectedTagIds().isEmpty() && selection.getSelectedRowLabels().isEmpty())
        return false;
    selection.clearAllSelections();
    m_editedTag.reset();
    return true;
}

void WindowSelection::selectReportTags(const std::vector<QUuid>& tagIds) {
    // The set folds duplicate ids. Selecting and jumping are independent: without a timeline the
    // player can still move, and an empty list leads to no jump.
    if (TimelinePane* timeline = m_context.timelinePane())
        timeline->selectionManager().selectTagsByIds(QSet<QUuid>(tagIds.begin(), tagIds.end()));
    const TagManager* store = m_context.tagStore();
    if (!store)
        return;
    // The earliest of the tags; on equal times the first in the store.
    const VideoTag* earliest = nullptr;
    for (const VideoTag& tag : store->tags()) {
        if (std::find(tagIds.begin(), tagIds.end(), tag.id) == tagIds.end())
            continue;
        // The strict comparison keeps the first of equals: for 12, 5 and 5 in store order, the
        // second tag replaces the first (5 < 12) and the third changes nothing (5 < 5 is false).
        if (!earliest || tag.timestamp < earliest->timestamp)
            earliest = &tag;
    }
    if (earliest && onJumpToTag)
        onJumpToTag(*earliest);
}
