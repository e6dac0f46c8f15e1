/*
 * Keeps playback and skips inside the stretches covered by the selected tags. Store callbacks
 * queue tag edits, and buildSelectionScope() turns them, together with the selection and the
 * timeline's sources, into a cached scope. The playback tick hands that scope and the playhead to
 * the loop and seeks when a target comes back; performScopedSeek() uses the same scope for
 * relative moves. Two flags and the queue of pending edits decide whether the scope is reused,
 * patched or rebuilt.
 */
#include "App/TimelineCommands/SelectionLoopPlayback.h"

#include "App/MainWindowContext.h"
#include "App/MainWindowPanes.h"
#include "App/WindowTimeline.h"
#include "Platform/Media/Player.h"
#include "Player/ui/VideoPlayerView.h"
#include "Shared/CallbackChain.h"
#include "Tagging/TagManager.h"
#include "Track/TimelineSources.h"
#include "Track/TrackSelectionManager.h"

#include <QPointer>

#include <algorithm>

using Platform::MediaTime;

namespace {

// More edits than this between two scopes: one full rebuild costs less than replaying them.
constexpr size_t kMaxPendingTagEdits = 256;

} // namespace

SelectionLoopPlayback::SelectionLoopPlayback(MainWindowContext& context)
    : m_context(context) {}

bool SelectionLoopPlayback::seekToGlobalContinuous(double globalSeconds) {
    return continuousSeekProvider && continuousSeekProvider(globalSeconds);
}

// Meant to run once per store: a second run would connect noteTagWrite() twice, and two
// announcements with no edit between them force a full rebuild.
void SelectionLoopPlayback::followTagEdits() {
    TagManager* store = m_context.tagStore();
    if (!store)
        return;
    // The callbacks live in the store and may be called after this object is gone, hence the weak
    // pointer; the signal connection ends with its context object by itself.
    QPointer<SelectionLoopPlayback> weakSelf(this);
    // Every write announces itself first; the edits that follow it name their tags.
    connect(store, &TagManager::tagsWillChange, this, [this] { noteTagWrite(); });
    const auto edited = [weakSelf](const std::vector<VideoTag>& tags, bool deleted) {
        if (weakSelf)
            weakSelf->noteTagsEdited(tags, deleted);
    };
    appendCallback(store->onTagAdded, [edited](const VideoTag& tag) { edited({tag}, false); });
    appendCallback(store->onTagUpdated, [edited](const VideoTag& tag) { edited({tag}, false); });
    appendCallback(store->onTagDeleted, [edited](const VideoTag& tag) { edited({tag}, true); });
    appendCallback(store->onTagsDeleted, [edited](const std::vector<VideoTag>& tags) { edited(tags, true); });
    appendCallback(store->onTagsRestored,
                   [edited](const std::vector<VideoTag>& tags) { edited(tags, false); });
    appendCallback(store->onTagsRetimed,
                   [edited](const std::vector<VideoTag>& tags) { edited(tags, false); });
}

void SelectionLoopPlayback::noteTagWrite() {
    // The write before this one named no tag (a load, a video remap): only a full rebuild sees it.
    if (m_tagWriteUnreported)
        m_scopeNeedsFullBuild = true;
    // Stays true until noteTagsEdited() answers it. A scope built in between is built in full,
    // since the queue may not yet tell the whole change.
    m_tagWriteUnreported = true;
}

void SelectionLoopPlayback::noteTagsEdited(const std::vector<VideoTag>& tags, bool deleted) {
    m_tagWriteUnreported = false;
    // A full rebuild reads the store's tags afresh, so queueing edits for it would be wasted work.
    if (m_scopeNeedsFullBuild)
        return;
    // With 250 edits queued, a batch of 10 would make 260, over the limit of 256: the queue is
    // dropped and the next scope walks the store instead.
    if (m_pendingTagEdits.size() + tags.size() > kMaxPendingTagEdits) {
        m_scopeNeedsFullBuild = true;
        m_pendingTagEdits.clear();
        return;
    }
    // The same tag may be queued more than once; edits are replayed in this order, so its latest
    // state is applied last.
    for (const VideoTag& tag : tags)
        m_pendingTagEdits.emplace_back(tag.id, deleted ? std::nullopt : std::optional<VideoTag>(tag));
}

// Chooses between three costs: return the cached scope, replay the queued edits, or walk the
// store's tags. The early returns leave the cache, the flags and the queue as they are, so edits
// made meanwhile still count at the next build. A reference to the cached scope shows new contents
// after a later call rebuilds it.
const SelectionScope& SelectionLoopPlayback::buildSelectionScope() const {
    TagManager* store = m_context.tagStore();
    TimelinePane* timeline = m_context.timelinePane();
    VideoPlayerView* playerView = m_context.videoPlayerView();
    if (!store || !timeline || !playerView || !playerView->currentVideoURL())
        return SelectionScope::unrestricted();
    const TrackSelectionManager& selection = timeline->selectionManager();
    if (!selection.hasSelection())
        return SelectionScope::unrestricted();
    const std::optional<SourceGroup> group = WindowTimeline::continuousGroup(m_context);
    const TimelineSources timelineSources = timeline->timelineSources();
    SelectionScopeInputs inputs{selection.getSelectedTagIds(),
                                selection.getSelectedRowLabels(),
                                timeline->rowOrder(),
                                playerView->currentVideoURL(),
                                group,
                                timelineSources.sourceGroup,
                                timelineSources.videoURL,
                                timelineSources.duration};
    const bool sameInputs = m_lastScopeInputs && *m_lastScopeInputs == inputs;
    // The tracker can be patched only when the inputs are unchanged, because a different selection
    // or row order may change the membership of tags that nobody edited.
    const bool fullBuild = !sameInputs || m_scopeNeedsFullBuild || m_tagWriteUnreported;
    if (!fullBuild && m_pendingTagEdits.empty())
        return m_lastScope; // nothing it depends on changed since the last tick

    TagVideoFilter isCandidate = WindowTimeline::videoFilter(m_context, *playerView->currentVideoURL());
    const TagNavigationRule::RowOrder rowOrder = WindowTimeline::rowOrder(m_context);
    TimelineSourceCache sources(timelineSources);
    // No value means the tag does not belong to the scope, be it from another video or outside the
    // selection.
    const auto memberOf = [&](const VideoTag& tag) -> std::optional<SelectionScopeTracker::Member> {
        if (!isCandidate(tag))
            return std::nullopt;
        return SelectionLoop::member(tag, inputs.tagIds, inputs.rows, rowOrder,
                                     [&sources](const VideoTag& t) { return sources.globalTime(t); });
    };
    if (fullBuild) {
        std::vector<SelectionScopeTracker::Member> members;
        for (const VideoTag& tag : store->tags()) {
            if (const auto member = memberOf(tag))
                members.push_back(*member);
        }
        m_scopeTracker.reset(members);
    } else {
        // Deleted tags, and edited ones that no longer match, both pass no member, which takes
        // them out of the tracker.
        for (const auto& [id, tag] : m_pendingTagEdits)
            m_scopeTracker.update(id, tag ? memberOf(*tag) : std::nullopt);
    }
    m_pendingTagEdits.clear();
    m_scopeNeedsFullBuild = false;
    m_tagWriteUnreported = false;
    m_lastScope = m_scopeTracker.scope();
    // Moved last, because memberOf refers to these inputs while the members are being worked out.
    m_lastScopeInputs = std::move(inputs);
    return m_lastScope;
}

void SelectionLoopPlayback::advanceSelectionLoopIfNeeded(MediaTime currentTime) {
    VideoPlayerView* playerView = m_context.videoPlayerView();
    // While a jump is under way the tick stops here; the old playhead would otherwise ask for the
    // same jump again.
    if (m_context.videoInputContext() != VideoInputContext::track || !playerView ||
        !playerView->playerState.isPlaying || m_selectionLoop.isSeekInFlight())
        return;
    const std::optional<double> target =
        m_selectionLoop.tick(buildSelectionScope(), WindowTimeline::playheadSeconds(m_context, currentTime));
    if (!target)
        return;
    Platform::Media::Player* player = playerView->player();
    // The completion clears the in-flight flag; until then ticks still report the time before the jump.
    QPointer<SelectionLoopPlayback> weakSelf(this);
    auto completed = [weakSelf](bool) {
        if (weakSelf)
            weakSelf->m_selectionLoop.seekCompleted();
    };
    // A loaded composition runs on the timeline's global time, so the target goes to the player
    // unchanged.
    if (player && playerView->isCompositionLoaded()) {
        player->seek(MediaTime::fromSeconds(*target), MediaTime::zero(), MediaTime::zero(), completed);
        return;
    }
    // Without a player no completion would ever come, so the in-flight flag is cleared here; left
    // set, it would stop the loop at the check above.
    if (seekToGlobalContinuous(*target) || !player) {
        m_selectionLoop.seekCompleted(); // switching videos reports no completion of its own
        return;
    }
    const MediaTime time = MediaTime::fromSeconds(std::max(*target, 0.0));
    // Set ahead of the seek so that readers of the player state see the target before the player
    // reports it.
    playerView->playerState.currentTime = time;
    player->seek(time, MediaTime::zero(), MediaTime::zero(), completed);
}

bool SelectionLoopPlayback::performScopedSeek(double deltaSeconds) {
    const SelectionScope& scope = m_context.videoInputContext() == VideoInputContext::stack
                                      ? SelectionScope::unrestricted()
                                      : buildSelectionScope();
    double total = 0;
    // Stretches of 10 to 12 and 20 to 25 total 7 seconds. A reversed range adds 0 rather than a
    // negative length, and a total of 0 leaves nothing to move through, so the skip is declined.
    for (const SelectionScope::Range& range : scope.ranges())
        total += std::max(0.0, range.end - range.start);
    VideoPlayerView* playerView = m_context.videoPlayerView();
    if (scope.ranges().empty() || !(total > 0) || !playerView)
        return false;
    const double target = scope.advance(WindowTimeline::playheadSeconds(m_context), deltaSeconds);
    if (playerView->isCompositionLoaded())
        playerView->seekScoped(MediaTime::fromSeconds(target));
    else if (!seekToGlobalContinuous(target))
        playerView->seekScoped(MediaTime::fromSeconds(std::max(target, 0.0)));
    return true;
}
