// One pane's selection at a time, and which bottom pane keys act on.

#include "Annotations/ui/AnnotationOverlayView.h"
#include "App/MainWindowController.h"
#include "App/Stacks/StackPlayback.h"
#include "App/TimelineCommands/TagNavigation.h"
#include "Controls/ui/StopFrameImageOverlay.h"
#include "Layout/LayoutDominance.h"
#include "Layout/ui/QuadrantLayoutController.h"
#include "Platform/Media/Player.h"
#include "Player/ui/CombinedControlBar.h"
#include "Player/ui/VideoPlayerView.h"
#include "Tagging/TagManager.h"
#include "Track/TrackSelectionManager.h"

#include <algorithm>

namespace {

// Sets a flag for the length of a scope, so that callbacks fired by the clearing do not clear again.
class ClearingScope {
public:
    // The flag goes up here and comes down in the destructor, so an early return cannot leave it
    // raised.
    explicit ClearingScope(bool& flag)
        : m_flag(flag) {
        m_flag = true;
    }
    // This writes false instead of the earlier value, so a nested scope would lower the flag too
    // soon. Callers therefore test the flag before opening a scope.
    ~ClearingScope() { m_flag = false; }
    // A copy would lower the flag when destroyed, while the first scope was still clearing.
    ClearingScope(const ClearingScope&) = delete;
    ClearingScope& operator=(const ClearingScope&) = delete;

private:
    // Held by reference, so the flag must outlive the scope.
    bool& m_flag;
};

} // namespace

void MainWindowController::handleDominanceChange(const Platform::Notification& notification) {
    const QVariant value = notification.userInfo.value(QuadrantLayoutController::dominanceKey);
    if (value.metaType() != QMetaType::fromType<LayoutDominance>())
        return; // absent, or a value of another kind
    // Every dominance other than stackDominant gives the keys to the track.
    setVideoInputContext(value.value<LayoutDominance>() == LayoutDominance::stackDominant
                             ? VideoInputContext::stack
                             : VideoInputContext::track);
}

void MainWindowController::clearTimelineSelection() {
    if (m_timeline)
        m_timeline->selectionManager().clearAllSelections();
    // Reset even without a timeline, so no tag stays marked for editing.
    selectedTagForEditing.reset();
}

// Clears every pane but the one named. A call made while a clearing is under way returns at once.
void MainWindowController::clearOtherSelections(SelectionSource except) {
    if (isClearingSelections)
        return;
    // Raised before the first pane is cleared, because handleStackSelectionCleared tests the same
    // flag and would otherwise clear the excepted pane too.
    ClearingScope scope(isClearingSelections);
    if (except != SelectionSource::track)
        clearTimelineSelection();
    if (except != SelectionSource::stack && m_stack && stackManager)
        m_stack->clearSelection();
    if (except != SelectionSource::buildMode && m_tagWindow)
        m_tagWindow->clearBuildModeSelection();
}

void MainWindowController::handleStackSelectionCleared() {
    // The drawings of a stop frame on screen are stored before the display goes.
    m_stackPlayback->saveCurrentStopFrameAnnotations(true);
    if (m_controlPanel) {
        m_controlPanel->clearPlaybackRange();
        // With the track closed, the time display goes back to zero as well; with it open, only
        // the range is cleared.
        if (m_timeline && m_timeline->isTrackClosed())
            resetControlBarTimeAndRange();
    }
    if (VideoPlayerView* player = videoPlayerView()) {
        player->annotationOverlay()->deselectAnnotation();
        player->annotationOverlay()->clearEphemeralAnnotations();
        m_stackPlayback->leaveStopFrameDisplay();
    }
    // The stop frame and control bar work above is done in either case. Only the clearing of the
    // other panes is left out when clearOtherSelections is already running.
    if (isClearingSelections)
        return;
    ClearingScope scope(isClearingSelections);
    clearTimelineSelection();
    if (m_tagWindow)
        m_tagWindow->clearBuildModeSelection();
}

// Returns true only if tags or row labels were selected, so the caller can tell whether there was
// anything to clear.
bool MainWindowController::clearTrackSelectionByEscape() {
    if (!m_timeline)
        return false;
    TrackSelectionManager& selection = m_timeline->selectionManager();
    if (selection.getSelectedTagIds().isEmpty() && selection.getSelectedRowLabels().isEmpty())
        return false;
    selection.clearAllSelections();
    selectedTagForEditing.reset();
    return true;
}

// Needs a loaded item; without one the time shown stays as it was.
void MainWindowController::refreshControlBarTime() {
    const VideoPlayerView* player = videoPlayerView();
    if (!m_controlPanel || !player || !player->player() || !player->player()->currentItem())
        return;
    m_controlPanel->periodicUpdate(player->player()->currentTime());
}

void MainWindowController::resetControlBarTimeAndRange() {
    if (!m_controlPanel)
        return;
    m_controlPanel->updateTimeDisplay(Platform::MediaTime::zero(), Platform::MediaTime::zero());
    m_controlPanel->clearPlaybackRange();
}

// Selecting and jumping are independent: without a timeline the jump still happens, and without a
// tag manager the selection still does.
void MainWindowController::selectReportTags(const std::vector<QUuid>& tagIds) {
    if (m_timeline) {
        TrackSelectionManager& selection = m_timeline->selectionManager();
        selection.selectTagsByIds(QSet<QUuid>(tagIds.begin(), tagIds.end()));
    }
    if (!tagManager)
        return;
    // The earliest of the tags; on equal times the first in the store.
    const VideoTag* earliest = nullptr;
    // Walking the store instead of the ids skips ids whose tag no longer exists.
    for (const VideoTag& tag : tagManager->tags()) {
        if (std::find(tagIds.begin(), tagIds.end(), tag.id) == tagIds.end())
            continue;
        // The strict comparison keeps the first on a tie: for timestamps 8, 3 and 3 in store
        // order, the second tag is chosen.
        if (!earliest || tag.timestamp < earliest->timestamp)
            earliest = &tag;
    }
    // Stays null for an empty list or when no id matches, and then the playhead is left alone.
    if (earliest)
        m_tagNavigation->jumpToTag(*earliest);
}
