/*
 * Steps through the starts, and optionally the ends, of the tags in the current selection, and
 * jumps directly to a given tag. A step first passes beginNavigationStep(), which hands it to the
 * stack, declines it or rebuilds the boundary list. The cursor is then read, a target index is
 * chosen, and landOnBoundary() seeks there and makes that tag the edited one. The last tag, edge
 * and scope are remembered so that the next step continues the same walk. Store edits mark the
 * list stale, and it is rebuilt from the event loop.
 */
#include "App/TimelineCommands/TagNavigation.h"

#include "Annotations/ui/MinimalisticToolPicker.h"
#include "App/MainWindowContext.h"
#include "App/MainWindowPanes.h"
#include "App/WindowTimeline.h"
#include "Controls/ui/TransientNotice.h"
#include "Player/ui/CombinedControlBar.h"
#include "Player/ui/VideoPlayerView.h"
#include "Shared/CallbackChain.h"
#include "Tagging/TagManager.h"
#include "Tagging/ui/TagOverlayView.h"
#include "Track/TagVideoFilter.h"
#include "Track/TimelineSources.h"
#include "Track/TrackSelectionManager.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

using Platform::MediaTime;

TagNavigation::TagNavigation(MainWindowContext& context)
    : m_context(context) {}

std::optional<VideoTag> TagNavigation::editedTag() const {
    return editedTagProvider ? editedTagProvider() : std::nullopt;
}

void TagNavigation::setEditedTag(const std::optional<VideoTag>& tag) {
    if (onEditedTagChanged)
        onEditedTagChanged(tag);
}

bool TagNavigation::seekToGlobalContinuous(double globalSeconds) {
    return continuousSeekProvider && continuousSeekProvider(globalSeconds);
}

void TagNavigation::seekPlayer(MediaTime time) {
    if (onSeekPlayer)
        onSeekPlayer(time);
}

bool TagNavigation::isTagNavigationEngaged() const {
    TimelinePane* timeline = m_context.timelinePane();
    return timeline && timeline->selectionManager().hasSelection();
}

QString TagNavigation::needsSelectionText() {
    return QStringLiteral("Select a tag or a row on the timeline to step through its tags.");
}

// Each run adds another set of callbacks to the store, so once is enough. They hold this object
// weakly because the store may call them after it is gone.
void TagNavigation::followTagEdits() {
    TagManager* store = m_context.tagStore();
    if (!store)
        return;
    QPointer<TagNavigation> weakSelf(this);
    const auto stale = [weakSelf] {
        if (weakSelf)
            weakSelf->scheduleTagTimeBoundariesRebuild();
    };
    appendCallback(store->onTagAdded, [stale](const VideoTag&) { stale(); });
    appendCallback(store->onTagUpdated, [stale](const VideoTag&) { stale(); });
    appendCallback(store->onTagDeleted, [stale](const VideoTag&) { stale(); });
    appendCallback(store->onTagsDeleted, [stale](const std::vector<VideoTag>&) { stale(); });
    appendCallback(store->onTagsRestored, [stale](const std::vector<VideoTag>&) { stale(); });
    appendCallback(store->onTagsRetimed, [stale](const std::vector<VideoTag>&) { stale(); });
}

// Gathers a burst of edits into one rebuild: of 50 edits in a row, the first sets the flag and
// starts the timer, and the other 49 return at once. With this object as the timer's context,
// nothing runs after its destruction.
void TagNavigation::scheduleTagTimeBoundariesRebuild() {
    if (m_tagTimeBoundariesStale)
        return;
    m_tagTimeBoundariesStale = true;
    QTimer::singleShot(0, this, [this] {
        if (m_tagTimeBoundariesStale) // a step may have rebuilt the list since
            updateTagTimeBoundaries();
    });
}

// Resolves which tags the walk covers, filters the store by that scope and by the shown video, and
// turns the result into ordered boundaries in timeline time. Clearing the stale flag first makes a
// rebuild that is still queued do nothing.
void TagNavigation::updateTagTimeBoundaries() {
    m_tagTimeBoundariesStale = false;
    const std::optional<QUrl> videoURL = m_context.shownVideoURL();
    if (!videoURL) {
        m_tagTimeBoundaries.clear();
        m_currentNavigationIndex = 0;
        return;
    }
    TimelinePane* timeline = m_context.timelinePane();
    QSet<QUuid> tagIds;
    QSet<QString> rows;
    std::optional<QString> navigationRow;
    if (timeline) {
        const TrackSelectionManager& selection = timeline->selectionManager();
        tagIds = selection.getSelectedTagIds();
        rows = selection.getSelectedRowLabels();
        navigationRow = selection.getNavigationRow();
    }
    // Landing on a tag changes the selection itself, so the selection alone cannot tell a new
    // choice by the user from the trace of the last step. The last tag and scope are passed along
    // for that reason.
    const TagNavigationScope scope = TagNavigationScope::resolveContinuing(
        tagIds, rows, navigationRow, editedTag(), m_lastNavigatedTagId, m_lastNavigationScope);
    // The store's tags are read in place, and a boundary holds the tag's id, not a copy of it.
    std::vector<const VideoTag*> kept;
    if (TagManager* store = m_context.tagStore()) {
        TagVideoFilter isCandidate = WindowTimeline::videoFilter(m_context, *videoURL);
        for (const VideoTag& tag : store->tags()) {
            // These pointers refer into the store's own list, so the store must not change before
            // the boundaries have been made from them below.
            if (scope.keeps(tag) && isCandidate(tag))
                kept.push_back(&tag);
        }
    }
    // One lookup of the sources for the whole list: their offsets are worked out once per video.
    TimelineSourceCache sources(timeline ? timeline->timelineSources() : TimelineSources{});
    m_tagTimeBoundaries =
        TagNavigationRule::boundaries(kept, WindowTimeline::rowOrder(m_context),
                                      [&sources](const VideoTag& tag) { return sources.globalTime(tag); });
    // Only a landing copies this into the last navigation scope, so a rebuild without a step does
    // not alter the walk to be continued.
    m_navigationScope = scope;
    m_currentNavigationIndex = 0;
}

TagNavigation::NavigationState TagNavigation::getCurrentNavigationState() const {
    const auto total = static_cast<qsizetype>(m_tagTimeBoundaries.size());
    if (total == 0)
        return {};
    // Clamped because the list may be shorter than the index suggests: index 7 in a list of 5
    // reads entry 4.
    const qsizetype index = std::clamp<qsizetype>(m_currentNavigationIndex, 0, total - 1);
    return {index, total, m_tagTimeBoundaries[static_cast<size_t>(index)]};
}

// A list of start, end, start, end becomes two starts, so an index chosen in the returned list has
// to be used with that same list.
std::vector<TagTimeBoundary> TagNavigation::walkedBoundaries(bool includeEnds) const {
    if (includeEnds)
        return m_tagTimeBoundaries;
    std::vector<TagTimeBoundary> starts;
    for (const TagTimeBoundary& boundary : m_tagTimeBoundaries) {
        if (boundary.isStartTime)
            starts.push_back(boundary);
    }
    return starts;
}

namespace {

void switchDrawingToolOff(CombinedControlBar* controlPanel) {
    if (controlPanel && controlPanel->toolPicker())
        controlPanel->toolPicker()->setSelectedTool(DrawingTool::off);
}

} // namespace

// The common first steps of both directions; false when the step ends there (the stack took it, or
// nothing on the timeline is selected).
bool TagNavigation::beginNavigationStep(bool forward) {
    if (m_context.videoInputContext() == VideoInputContext::stack) {
        if (StackPane* stack = m_context.stackPane())
            stack->navigateClips(forward);
        switchDrawingToolOff(m_context.controlPanel());
        return false;
    }
    if (!isTagNavigationEngaged()) {
        // The key did nothing: say why rather than leave the user guessing.
        if (m_context.timelinePane())
            TransientNotice::show(m_context.videoPlayerView(), needsSelectionText());
        return false;
    }
    // From here on each way out of the step has to clear this flag: the landing does so, and so do
    // the branches for an empty list.
    m_isNavigatingTags = true;
    switchDrawingToolOff(m_context.controlPanel());
    // Rebuilt at once instead of waiting for the timer, so a key pressed right after an edit
    // already walks the new times.
    updateTagTimeBoundaries();
    return true;
}

// Moves one boundary forward from the cursor and wraps at the end. When the cursor is not in the
// list, the playhead picks the target.
void TagNavigation::navigateToNextTag(bool includeEnds) {
    if (!beginNavigationStep(true))
        return;
    const std::vector<TagTimeBoundary> walked = walkedBoundaries(includeEnds);
    if (walked.empty()) {
        m_isNavigatingTags = false;
        handleEmptyTagNavigation();
        return;
    }
    // Taken after the rebuild, because it may clear the single selected tag from which the scope
    // has just been resolved.
    const std::optional<QUuid> cursorId = takeNavigationCursor();
    const double playhead = WindowTimeline::playheadSeconds(m_context);
    const std::optional<qsizetype> current =
        TagNavigationRule::position(walked, cursorId, m_lastNavigatedBoundaryWasEnd, includeEnds, playhead);
    // In a list of 3, position 2 goes to (2 + 1) % 3 = 0, the first boundary. The list is not
    // empty here, so the remainder is defined.
    const qsizetype target = current ? (*current + 1) % static_cast<qsizetype>(walked.size())
                                     : TagNavigationRule::indexFromPlayhead(walked, playhead, true);
    landOnBoundary(walked, target);
}

void TagNavigation::navigateToPreviousTag(bool includeEnds) {
    if (!beginNavigationStep(false))
        return;
    const std::vector<TagTimeBoundary> walked = walkedBoundaries(includeEnds);
    if (walked.empty()) {
        m_isNavigatingTags = false;
        handleEmptyTagNavigation();
        return;
    }
    const std::optional<QUuid> cursorId = takeNavigationCursor();
    const std::optional<qsizetype> target =
        TagNavigationRule::step(walked, cursorId, m_lastNavigatedBoundaryWasEnd, includeEnds,
                                WindowTimeline::playheadSeconds(m_context), false);
    // With no target from the rule, the walk goes to the last boundary, which exists because the
    // empty list was handled above.
    landOnBoundary(walked, target.value_or(static_cast<qsizetype>(walked.size()) - 1));
}

// Uses the timeline pane without a check, so it may run only after beginNavigationStep() has
// returned true.
std::optional<QUuid> TagNavigation::takeNavigationCursor() {
    TrackSelectionManager& selection = m_context.timelinePane()->selectionManager();
    // A lone selected tag is just where the walk stands, so it makes room for the tag landed on
    // next. A selected row or several tags define what is walked and are kept.
    if (selection.getSelectedTagIds().size() == 1 && selection.getSelectedRowLabels().isEmpty())
        selection.clearTagSelectionsOnly();
    std::optional<VideoTag> cursor = selection.getEditableTag();
    if (!cursor)
        cursor = editedTag();
    return cursor ? std::optional<QUuid>(cursor->id) : std::nullopt;
}

void TagNavigation::landOnBoundary(const std::vector<TagTimeBoundary>& walked, qsizetype index) {
    const TagTimeBoundary boundary = walked[static_cast<size_t>(index)];
    // The list was built from the store a moment ago, so its tag is there.
    TagManager* store = m_context.tagStore();
    const std::optional<VideoTag> tag = store ? store->tag(boundary.tagId) : std::nullopt;
    // The remembered position is written only after this check, so a failed landing leaves the
    // cursor as it was.
    if (!tag) {
        m_isNavigatingTags = false;
        return;
    }
    m_currentNavigationIndex = index;
    // A tag can appear twice in the list; its id together with this flag tells the next step which
    // of its two edges it stands on.
    m_lastNavigatedBoundaryWasEnd = !boundary.isStartTime;
    m_lastNavigatedTagId = boundary.tagId;
    m_lastNavigationScope = m_navigationScope;

    bool seekedPlayer = false;
    // The multi-source seek is tried first; when it declines, the boundary time goes to the
    // window's player seek.
    if (!seekToGlobalContinuous(boundary.time.seconds())) {
        seekPlayer(boundary.time);
        seekedPlayer = true;
    }
    // The next Tab reads the playhead before the player reports its new time.
    VideoPlayerView* player = m_context.videoPlayerView();
    // Skipped when the global seek switched to a separate file, because the player's time then
    // belongs to that file and not to the timeline.
    if (player && !player->isLiveMode() && (seekedPlayer || player->isCompositionLoaded()))
        player->playerState.currentTime = boundary.time;

    TimelinePane* timeline = m_context.timelinePane();
    timeline->selectTagForEditing(*tag);
    setEditedTag(tag);
    TrackSelectionManager& selection = timeline->selectionManager();
    // A tag that is already selected is left alone, so walking through several selected tags keeps
    // them selected.
    if (!selection.isTagSelected(*tag))
        selection.selectTag(*tag);
    selection.setEditableTag(tag);
    synchronizeNavigationSelectionOnly();
    m_isNavigatingTags = false;
}

// Drops the edited tag in both the window and the selection, so later commands do not act on a tag
// outside the walk.
void TagNavigation::handleEmptyTagNavigation() {
    m_currentNavigationIndex = 0;
    m_tagTimeBoundaries.clear();
    setEditedTag(std::nullopt);
    if (TimelinePane* timeline = m_context.timelinePane())
        timeline->selectionManager().setEditableTag(std::nullopt);
}

void TagNavigation::synchronizeNavigationSelectionOnly() {
    TimelinePane* timeline = m_context.timelinePane();
    if (!timeline)
        return;
    // The window's edited tag wins over the one set in the selection just before, then the
    // highlights are redrawn from it.
    if (const std::optional<VideoTag> edited = editedTag())
        timeline->selectionManager().setEditableTag(edited);
    timeline->refreshEditableHighlights();
}

// Tries three routes in order: reload the project's video, seek across the sources, or seek the
// current player. The first two take timeline time, and the last takes the tag's own timestamp.
void TagNavigation::jumpToTag(const VideoTag& tag) {
    const double globalStart = WindowTimeline::tagGlobalStart(m_context, tag);
    if (projectVideoReloadProvider && projectVideoReloadProvider(globalStart)) {
        // the project's video is loaded again at the tag
    } else if (!seekToGlobalContinuous(globalStart)) {
        const MediaTime target = MediaTime::fromSeconds(tag.timestamp);
        seekPlayer(target);
        TagOverlayView* overlay = m_context.tagOverlay();
        // The overlay is moved by hand only when it is more than 10 ms away from the target.
        if (overlay && std::abs(overlay->currentTime().seconds() - target.seconds()) > 0.01)
            overlay->updateCurrentTime(target);
    }
    if (VideoPlayerView* player = m_context.videoPlayerView())
        player->setPlaying(false); // a jump always ends paused
}
