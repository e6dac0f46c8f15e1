// Playback confined to the selected tags: the loop jumps from the end of one selected stretch to the
// start of the next on the player's tick, and frame steps and scrubbing move through the stretches as
// if they were one clip. SelectionLoop decides; this file reads the window and seeks.

#include "App/MainWindowController.h"
#include "App/WindowTimeline.h"
#include "Platform/Media/Player.h"
#include "Player/ui/VideoPlayerView.h"
#include "Shared/CallbackChain.h"
#include "Tagging/TagManager.h"
#include "Track/TimelineSources.h"
#include "Track/TrackSelectionManager.h"

#include <algorithm>

using Platform::MediaTime;

namespace {

// More edits than this between two scopes: one full rebuild costs less than replaying them.
constexpr size_t kMaxPendingTagEdits = 256;

} // namespace

void MainWindowController::installPlayerTickAndScopedSeek() {
    QPointer<MainWindowController> weakSelf(this);
    if (tagManager) {
        // Every write announces itself first; the edits that follow it name their tags.
        connect(tagManager.get(), &TagManager::tagsWillChange, this, [this] { noteTagWrite(); });
        const auto edited = [weakSelf](const std::vector<VideoTag>& tags, bool deleted) {
            if (weakSelf)
                weakSelf->noteTagsEdited(tags, deleted);
        };
        TagManager& store = *tagManager;
        appendCallback(store.onTagAdded, [edited](const VideoTag& tag) { edited({tag}, false); });
        appendCallback(store.onTagUpdated, [edited](const VideoTag& tag) { edited({tag}, false); });
        appendCallback(store.onTagDeleted, [edited](const VideoTag& tag) { edited({tag}, true); });
        appendCallback(store.onTagsDeleted,
                       [edited](const std::vector<VideoTag>& tags) { edited(tags, true); });
        appendCallback(store.onTagsRestored,
                       [edited](const std::vector<VideoTag>& tags) { edited(tags, false); });
        appendCallback(store.onTagsRetimed,
                       [edited](const std::vector<VideoTag>& tags) { edited(tags, false); });
    }
    // Every 1/30 s on the main thread, in this order: the held-button previews, then the loop.
    m_playerView->addTimeUpdateObserver([weakSelf](MediaTime time) {
        if (!weakSelf)
            return;
        weakSelf->updateTrackPreviews(time);
        weakSelf->advanceSelectionLoopIfNeeded(time);
    });
    m_playerView->scopedSeek = [weakSelf](double deltaSeconds) {
        return weakSelf && weakSelf->performScopedSeek(deltaSeconds);
    };
}

void MainWindowController::noteTagWrite() {
    // The write before this one named no tag (a load, a video remap): only a full rebuild sees it.
    if (m_tagWriteUnreported)
        m_scopeNeedsFullBuild = true;
    m_tagWriteUnreported = true;
}

void MainWindowController::noteTagsEdited(const std::vector<VideoTag>& tags, bool deleted) {
    m_tagWriteUnreported = false;
    if (m_scopeNeedsFullBuild)
        return;
    if (m_pendingTagEdits.size() + tags.size() > kMaxPendingTagEdits) {
        m_scopeNeedsFullBuild = true;
        m_pendingTagEdits.clear();
        return;
    }
    for (const VideoTag& tag : tags)
        m_pendingTagEdits.emplace_back(tag.id, deleted ? std::nullopt : std::optional<VideoTag>(tag));
}

const SelectionScope& MainWindowController::buildSelectionScope() const {
    if (!tagManager || !m_timeline || !m_playerView || !m_playerView->currentVideoURL())
        return SelectionScope::unrestricted();
    const TrackSelectionManager& selection = m_timeline->selectionManager();
    if (!selection.hasSelection())
        return SelectionScope::unrestricted();
    const std::optional<SourceGroup> group = WindowTimeline::continuousGroup(*this);
    const TimelineSources timelineSources = m_timeline->timelineSources();
    SelectionScopeInputs inputs{selection.getSelectedTagIds(),
                                selection.getSelectedRowLabels(),
                                m_timeline->rowOrder(),
                                m_playerView->currentVideoURL(),
                                group,
                                timelineSources.sourceGroup,
                                timelineSources.videoURL,
                                timelineSources.duration};
    const bool sameInputs = m_lastScopeInputs && *m_lastScopeInputs == inputs;
    const bool fullBuild = !sameInputs || m_scopeNeedsFullBuild || m_tagWriteUnreported;
    if (!fullBuild && m_pendingTagEdits.empty())
        return m_lastScope; // nothing it depends on changed since the last tick

    TagVideoFilter isCandidate = WindowTimeline::videoFilter(*this, *m_playerView->currentVideoURL());
    const TagNavigationRule::RowOrder rowOrder = WindowTimeline::rowOrder(*this);
    TimelineSourceCache sources(timelineSources);
    const auto memberOf = [&](const VideoTag& tag) -> std::optional<SelectionScopeTracker::Member> {
        if (!isCandidate(tag))
            return std::nullopt;
        return SelectionLoop::member(tag, inputs.tagIds, inputs.rows, rowOrder,
                                     [&sources](const VideoTag& t) { return sources.globalTime(t); });
    };
    if (fullBuild) {
        std::vector<SelectionScopeTracker::Member> members;
        for (const VideoTag& tag : tagManager->tags()) {
            if (const auto member = memberOf(tag))
                members.push_back(*member);
        }
        m_scopeTracker.reset(members);
    } else {
        for (const auto& [id, tag] : m_pendingTagEdits)
            m_scopeTracker.update(id, tag ? memberOf(*tag) : std::nullopt);
    }
    m_pendingTagEdits.clear();
    m_scopeNeedsFullBuild = false;
    m_tagWriteUnreported = false;
    m_lastScope = m_scopeTracker.scope();
    m_lastScopeInputs = std::move(inputs);
    return m_lastScope;
}

void MainWindowController::advanceSelectionLoopIfNeeded(MediaTime currentTime) {
    if (m_videoInputContext != VideoInputContext::track || !m_playerView ||
        !m_playerView->playerState.isPlaying || m_selectionLoop.isSeekInFlight())
        return;
    const std::optional<double> target =
        m_selectionLoop.tick(buildSelectionScope(), WindowTimeline::playheadSeconds(*this, currentTime));
    if (!target)
        return;
    Platform::Media::Player* player = m_playerView->player();
    // The completion clears the in-flight flag; until then ticks still report the time before the jump.
    QPointer<MainWindowController> weakSelf(this);
    auto completed = [weakSelf](bool) {
        if (weakSelf)
            weakSelf->m_selectionLoop.seekCompleted();
    };
    if (player && m_playerView->isCompositionLoaded()) {
        player->seek(MediaTime::fromSeconds(*target), MediaTime::zero(), MediaTime::zero(), completed);
        return;
    }
    if (seekToGlobalContinuous(*target) || !player) {
        m_selectionLoop.seekCompleted(); // switching videos reports no completion of its own
        return;
    }
    const MediaTime time = MediaTime::fromSeconds(std::max(*target, 0.0));
    m_playerView->playerState.currentTime = time;
    player->seek(time, MediaTime::zero(), MediaTime::zero(), completed);
}

bool MainWindowController::performScopedSeek(double deltaSeconds) {
    const SelectionScope& scope = m_videoInputContext == VideoInputContext::stack
                                      ? SelectionScope::unrestricted()
                                      : buildSelectionScope();
    double total = 0;
    for (const SelectionScope::Range& range : scope.ranges())
        total += std::max(0.0, range.end - range.start);
    if (scope.ranges().empty() || !(total > 0) || !m_playerView)
        return false;
    const double target = scope.advance(WindowTimeline::playheadSeconds(*this), deltaSeconds);
    if (m_playerView->isCompositionLoaded())
        m_playerView->seekScoped(MediaTime::fromSeconds(target));
    else if (!seekToGlobalContinuous(target))
        m_playerView->seekScoped(MediaTime::fromSeconds(std::max(target, 0.0)));
    return true;
}
