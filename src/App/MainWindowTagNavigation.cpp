// Moving the playhead from tag to tag on the timeline (Tab, Shift+Tab, with or without tag ends), and
// the jump to one tag. The walk's scope and order are TagNavigationScope's and TagNavigationRule's;
// this file feeds them the window's tags, selection and playhead and acts on their answers.

#include "Annotations/ui/MinimalisticToolPicker.h"
#include "App/MainWindowController.h"
#include "Core/ProjectDocument.h"
#include "Platform/Media/Player.h"
#include "Player/ui/CombinedControlBar.h"
#include "Player/ui/VideoPlayerView.h"
#include "Shared/CallbackChain.h"
#include "Tagging/TagManager.h"
#include "Tagging/ui/TagOverlayView.h"
#include "Track/TagVideoFilter.h"
#include "Track/TimelineSources.h"
#include "Track/TrackSelectionManager.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

using Platform::MediaTime;

namespace {

// Both the panel and its tool picker may be missing, and then there is no tool to switch off.
void switchDrawingToolOff(CombinedControlBar* controlPanel) {
    if (controlPanel && controlPanel->toolPicker())
        controlPanel->toolPicker()->setSelectedTool(DrawingTool::off);
}

} // namespace

// Gives the source group only when the videos really form one continuous timeline. The callers
// read nullopt as "one video at a time".
std::optional<SourceGroup> MainWindowController::continuousTimelineGroup() const {
    ProjectDocument* document = documentProvider ? documentProvider() : nullptr;
    if (!document)
        return std::nullopt;
    const SourceGroup& group = document->sourceGroup;
    double total = 0;
    for (const SourceGroup::Entry& entry : group.entries)
        total += entry.duration;
    // A single 90 s video gives nullopt, and so do two videos whose durations add up to 0. Writing
    // the test as !(total > 0) also turns away a NaN total.
    if (group.entries.size() < 2 || !(total > 0))
        return std::nullopt;
    return group;
}

// Turns the timeline's list of row labels into a lookup from label to position, for sorting
// boundaries by row. Without a timeline the order is empty.
TagNavigationRule::RowOrder MainWindowController::navigationRowOrder() const {
    TagNavigationRule::RowOrder order;
    if (!m_timeline)
        return order;
    const QStringList rows = m_timeline->rowOrder();
    for (qsizetype i = 0; i < rows.size(); ++i)
        order.insert(rows[i], i); // a label shown twice takes its later place
    return order;
}

// The playhead on the global timeline: the player's time (or `time`) plus the start of the current
// video when the videos play one at a time.
double MainWindowController::playheadSeconds(std::optional<MediaTime> time) const {
    // Without a player there is no offset to add, so a given time is returned as it is.
    if (!m_playerView)
        return time ? time->seconds() : 0;
    MediaTime playhead = time.value_or(m_playerView->playerState.currentTime);
    // A player at 15 s in a video that starts at 120 s gives 135 s.
    if (m_playerView->cumulativeTimeOffset > 0)
        playhead = MediaTime::fromSeconds(playhead.seconds() + m_playerView->cumulativeTimeOffset);
    return playhead.seconds();
}

// Without a timeline the tag's time within its own video is the best answer there is.
double MainWindowController::tagGlobalStart(const VideoTag& tag) const {
    return m_timeline ? m_timeline->timelineSources().globalTime(tag) : tag.timestamp;
}

// A true answer also guarantees a timeline, which the later steps of a walk use without testing
// for it.
bool MainWindowController::isTagNavigationEngaged() const {
    return m_timeline && m_timeline->selectionManager().hasSelection();
}

// On a continuous timeline the tags of every video in the group are candidates, and the reference
// URL is not used. Otherwise only that video's tags are.
TagVideoFilter MainWindowController::timelineVideoFilter(const QUrl& referenceURL) const {
    if (const std::optional<SourceGroup> group = continuousTimelineGroup()) {
        QSet<QString> keys;
        for (const SourceGroup::Entry& entry : group->entries)
            keys.insert(entry.sourceKey);
        return TagVideoFilter::ofSources(std::move(keys));
    }
    return TagVideoFilter::ofVideo(referenceURL);
}

// The handlers are appended so that listeners already on the store keep working. Each call appends
// another set, so one call per store is enough.
void MainWindowController::followTagEditsForNavigation() {
    if (!tagManager)
        return;
    QPointer<MainWindowController> weakSelf(this);
    const auto stale = [weakSelf] {
        if (weakSelf)
            weakSelf->scheduleTagTimeBoundariesRebuild();
    };
    TagManager& store = *tagManager;
    appendCallback(store.onTagAdded, [stale](const VideoTag&) { stale(); });
    appendCallback(store.onTagUpdated, [stale](const VideoTag&) { stale(); });
    appendCallback(store.onTagDeleted, [stale](const VideoTag&) { stale(); });
    appendCallback(store.onTagsDeleted, [stale](const std::vector<VideoTag>&) { stale(); });
    appendCallback(store.onTagsRestored, [stale](const std::vector<VideoTag>&) { stale(); });
    appendCallback(store.onTagsRetimed, [stale](const std::vector<VideoTag>&) { stale(); });
}

void MainWindowController::scheduleTagTimeBoundariesRebuild() {
    // The flag folds a burst of edits into one rebuild: 200 tags added one by one start a single
    // timer.
    if (m_tagTimeBoundariesStale)
        return;
    m_tagTimeBoundariesStale = true;
    // The zero delay runs the rebuild after the current event is done. Naming this as the timer's
    // context drops the call if the window is destroyed first, which is why a plain this can be
    // captured.
    QTimer::singleShot(0, this, [this] {
        if (m_tagTimeBoundariesStale) // a step may have rebuilt the list since
            updateTagTimeBoundaries();
    });
}

void MainWindowController::updateTagTimeBoundaries() {
    // Cleared before the early return too, so a rebuild already waiting on the timer finds nothing
    // left to do.
    m_tagTimeBoundariesStale = false;
    if (!currentVideoURL) {
        m_tagTimeBoundaries.clear();
        m_currentNavigationIndex = 0;
        return;
    }
    QSet<QUuid> tagIds;
    QSet<QString> rows;
    std::optional<QString> navigationRow;
    if (m_timeline) {
        const TrackSelectionManager& selection = m_timeline->selectionManager();
        tagIds = selection.getSelectedTagIds();
        rows = selection.getSelectedRowLabels();
        navigationRow = selection.getNavigationRow();
    }
    // Landing on a tag changes the selection, so the selection alone no longer tells which walk is
    // under way. The last tag and its scope are passed in to let the walk continue.
    const TagNavigationScope scope = TagNavigationScope::resolveContinuing(
        tagIds, rows, navigationRow, selectedTagForEditing, m_lastNavigatedTagId, m_lastNavigationScope);
    // The store's tags are read in place, and a boundary holds the tag's id, not a copy of it.
    std::vector<const VideoTag*> kept;
    if (tagManager) {
        TagVideoFilter isCandidate = timelineVideoFilter(*currentVideoURL);
        // The pointers collected here stay valid because the store is not changed before the
        // boundaries are built, and they are dropped at the end of this function.
        for (const VideoTag& tag : tagManager->tags()) {
            if (scope.keeps(tag) && isCandidate(tag))
                kept.push_back(&tag);
        }
    }
    // One lookup of the sources for the whole list: their offsets are worked out once per video.
    TimelineSourceCache sources(m_timeline ? m_timeline->timelineSources() : TimelineSources{});
    m_tagTimeBoundaries = TagNavigationRule::boundaries(
        kept, navigationRowOrder(), [&sources](const VideoTag& tag) { return sources.globalTime(tag); });
    m_navigationScope = scope;
    m_currentNavigationIndex = 0;
}

MainWindowController::NavigationState MainWindowController::getCurrentNavigationState() const {
    const auto total = static_cast<qsizetype>(m_tagTimeBoundaries.size());
    if (total == 0)
        return {};
    // The index may be older than the list, so it is clamped: index 7 with 5 boundaries reads the
    // last one, 4.
    const qsizetype index = std::clamp<qsizetype>(m_currentNavigationIndex, 0, total - 1);
    return {index, total, m_tagTimeBoundaries[static_cast<size_t>(index)]};
}

void MainWindowController::navigateToNextTag(bool includeEnds) {
    performNextTagNavigation(includeEnds);
}

void MainWindowController::navigateToPreviousTag(bool includeEnds) {
    performPreviousTagNavigation(includeEnds);
}

// With ends, a tag with a start and an end is two stops; without them it is one. The full list is
// left untouched, so each step can choose anew.
std::vector<TagTimeBoundary> MainWindowController::walkedBoundaries(bool includeEnds) const {
    if (includeEnds)
        return m_tagTimeBoundaries;
    std::vector<TagTimeBoundary> starts;
    for (const TagTimeBoundary& boundary : m_tagTimeBoundaries) {
        if (boundary.isStartTime)
            starts.push_back(boundary);
    }
    return starts;
}

// The common first steps of both directions; false when the step ends there (the stack took it, or
// nothing on the timeline is selected).
bool MainWindowController::beginNavigationStep(bool forward) {
    // In the stack context the pane does the whole step, and neither the tag list nor
    // m_isNavigatingTags is touched.
    if (m_videoInputContext == VideoInputContext::stack) {
        if (m_stack)
            m_stack->navigateClips(forward);
        switchDrawingToolOff(m_controlPanel.get());
        return false;
    }
    if (!isTagNavigationEngaged())
        return false;
    // Whoever gets true back must see this flag cleared again: landOnBoundary does it, and the
    // callers do it themselves when there is nothing to walk.
    m_isNavigatingTags = true;
    switchDrawingToolOff(m_controlPanel.get());
    // The list is rebuilt at once because the selection may have changed without any tag edit, and
    // only tag edits schedule a rebuild.
    updateTagTimeBoundaries();
    return true;
}

void MainWindowController::performNextTagNavigation(bool includeEndBoundaries) {
    if (!beginNavigationStep(true))
        return;
    const std::vector<TagTimeBoundary> walked = walkedBoundaries(includeEndBoundaries);
    if (walked.empty()) {
        m_isNavigatingTags = false;
        handleEmptyTagNavigation();
        return;
    }
    // The cursor is taken after the rebuild, since taking it can clear the selection from which
    // the scope was worked out.
    const std::optional<QUuid> cursorId = takeNavigationCursor();
    const double playhead = playheadSeconds();
    const std::optional<qsizetype> current = TagNavigationRule::position(
        walked, cursorId, m_lastNavigatedBoundaryWasEnd, includeEndBoundaries, playhead);
    // From a known position the walk wraps around: with 5 boundaries, index 4 leads to (4 + 1) % 5
    // = 0. Without one, the playhead picks the boundary.
    const qsizetype target = current ? (*current + 1) % static_cast<qsizetype>(walked.size())
                                     : TagNavigationRule::indexFromPlayhead(walked, playhead, true);
    landOnBoundary(walked, target);
}

void MainWindowController::performPreviousTagNavigation(bool includeEndBoundaries) {
    if (!beginNavigationStep(false))
        return;
    const std::vector<TagTimeBoundary> walked = walkedBoundaries(includeEndBoundaries);
    if (walked.empty()) {
        m_isNavigatingTags = false;
        handleEmptyTagNavigation();
        return;
    }
    const std::optional<QUuid> cursorId = takeNavigationCursor();
    const std::optional<qsizetype> target = TagNavigationRule::step(
        walked, cursorId, m_lastNavigatedBoundaryWasEnd, includeEndBoundaries, playheadSeconds(), false);
    // When the rule finds no earlier boundary, the walk goes to the last one, index 4 of 5. The
    // list is known not to be empty here.
    landOnBoundary(walked, target.value_or(static_cast<qsizetype>(walked.size()) - 1));
}

// Finds the tag the walk stands on: the timeline's editable tag first, then the window's own
// selectedTagForEditing. An empty answer leaves the playhead to decide.
std::optional<QUuid> MainWindowController::takeNavigationCursor() {
    TrackSelectionManager& selection = m_timeline->selectionManager();
    // A single selected tag is cleared so that the tag landed on can take its place. Several tags
    // or any selected row are kept, because they set the scope of the walk.
    if (selection.getSelectedTagIds().size() == 1 && selection.getSelectedRowLabels().isEmpty())
        selection.clearTagSelectionsOnly();
    std::optional<VideoTag> cursor = selection.getEditableTag();
    if (!cursor)
        cursor = selectedTagForEditing;
    return cursor ? std::optional<QUuid>(cursor->id) : std::nullopt;
}

void MainWindowController::landOnBoundary(const std::vector<TagTimeBoundary>& walked, qsizetype index) {
    // The index is not checked, so callers must pass a list that is not empty and a position
    // inside it.
    const TagTimeBoundary boundary = walked[static_cast<size_t>(index)];
    // The list was built from the store a moment ago, so its tag is there.
    const std::optional<VideoTag> tag = tagManager ? tagManager->tag(boundary.tagId) : std::nullopt;
    if (!tag) {
        m_isNavigatingTags = false;
        return;
    }
    // The next step reads these. The tag id alone would not do, since a tag's start and end share
    // it, so the kind of boundary is kept as well.
    m_currentNavigationIndex = index;
    m_lastNavigatedBoundaryWasEnd = !boundary.isStartTime;
    m_lastNavigatedTagId = boundary.tagId;
    m_lastNavigationScope = m_navigationScope;

    bool seekedPlayer = false;
    // The seek on the continuous timeline is tried first, and the plain seek in the player serves
    // when that one declines.
    if (!seekToGlobalContinuous(boundary.time.seconds())) {
        seekVideoPlayer(boundary.time);
        seekedPlayer = true;
    }
    // The next Tab reads the playhead before the player reports its new time.
    if (m_playerView && !m_playerView->isLiveMode() && (seekedPlayer || m_playerView->isCompositionLoaded()))
        m_playerView->playerState.currentTime = boundary.time;

    m_timeline->selectTagForEditing(*tag);
    selectedTagForEditing = tag;
    TrackSelectionManager& selection = m_timeline->selectionManager();
    if (!selection.isTagSelected(*tag))
        selection.selectTag(*tag);
    selection.setEditableTag(tag);
    synchronizeNavigationSelectionOnly();
    // Cleared last, so the selection changes above still count as part of the navigation.
    m_isNavigatingTags = false;
}

// Besides the list, both places that remember an edited tag are emptied, since
// takeNavigationCursor would otherwise find the old tag again.
void MainWindowController::handleEmptyTagNavigation() {
    m_currentNavigationIndex = 0;
    m_tagTimeBoundaries.clear();
    selectedTagForEditing.reset();
    if (m_timeline)
        m_timeline->selectionManager().setEditableTag(std::nullopt);
}

void MainWindowController::synchronizeNavigationSelectionOnly() {
    if (!m_timeline)
        return;
    if (selectedTagForEditing)
        m_timeline->selectionManager().setEditableTag(selectedTagForEditing);
    // Redraws the highlights after the editable tag is set, so they show the new tag.
    m_timeline->refreshEditableHighlights();
}

void MainWindowController::jumpToTag(const VideoTag& tag) {
    // The ways to reach the tag are tried in order, and each later one runs only if the one before
    // returned false. The first two take the time on the global timeline.
    if (showProjectVideoForTimeline(tagGlobalStart(tag))) {
        // the project's video is loaded again at the tag
    } else if (!seekToGlobalContinuous(tagGlobalStart(tag))) {
        // The last way seeks inside the tag's own video, so it uses the tag's own timestamp. A tag
        // 12 s into a video that starts at 60 s is at 72 globally but at 12 here.
        const MediaTime target = MediaTime::fromSeconds(tag.timestamp);
        seekVideoPlayer(target);
        // The overlay is updated only when it is more than a hundredth of a second off: 12.004
        // against 12 is left alone.
        if (m_tagOverlay && std::abs(m_tagOverlay->currentTime().seconds() - target.seconds()) > 0.01)
            m_tagOverlay->updateCurrentTime(target);
    }
    if (m_playerView)
        m_playerView->setPlaying(false); // a jump always ends paused
}
