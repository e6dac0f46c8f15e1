// Playback confined to the selected tags: the loop jumps from the end of one selected stretch to the
// start of the next on the player's tick, and frame steps and scrubbing move through the stretches as
// if they were one clip. SelectionLoop decides; this file reads the window and seeks.

#include "App/MainWindowController.h"
#include "Platform/Media/Player.h"
#include "Player/ui/VideoPlayerView.h"
#include "Tagging/TagManager.h"
#include "Track/TimelineSources.h"
#include "Track/TrackSelectionManager.h"

#include <algorithm>

using Platform::MediaTime;

void MainWindowController::installPlayerTickAndScopedSeek() {
    QPointer<MainWindowController> weakSelf(this);
    if (tagManager)
        connect(tagManager.get(), &TagManager::tagsWillChange, this, [this] { ++m_tagsRevision; });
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

SelectionScope MainWindowController::buildSelectionScope() const {
    if (!tagManager || !m_timeline || !m_playerView || !m_playerView->currentVideoURL())
        return SelectionScope::unrestricted();
    const TrackSelectionManager& selection = m_timeline->selectionManager();
    if (!selection.hasSelection())
        return SelectionScope::unrestricted();
    const std::optional<SourceGroup> group = continuousTimelineGroup();
    const TimelineSources timelineSources = m_timeline->timelineSources();
    SelectionScopeInputs inputs{m_tagsRevision,
                                selection.getSelectedTagIds(),
                                selection.getSelectedRowLabels(),
                                m_timeline->rowOrder(),
                                m_playerView->currentVideoURL(),
                                group,
                                timelineSources.sourceGroup,
                                timelineSources.videoURL,
                                timelineSources.duration};
    if (m_lastScopeInputs && *m_lastScopeInputs == inputs)
        return m_lastScope; // nothing it depends on changed since the last tick
    QSet<QString> keys;
    if (group) {
        for (const SourceGroup::Entry& entry : group->entries)
            keys.insert(entry.sourceKey);
    }
    const QString referencePath = m_playerView->currentVideoURL()->path();
    // Tags of one video share its URL: the last answer is kept, so a tick makes no text per tag.
    QUrl lastURL;
    bool lastAnswer = false;
    auto isCandidate = [&](const VideoTag& tag) {
        if (!lastURL.isEmpty() && tag.videoURL == lastURL)
            return lastAnswer;
        lastURL = tag.videoURL;
        lastAnswer = group ? keys.contains(tag.videoURL.toString()) : tag.videoURL.path() == referencePath;
        return lastAnswer;
    };
    TimelineSourceCache sources(timelineSources);
    m_lastScope = SelectionLoop::buildScope(
        tagManager->tags(), isCandidate, selection.getSelectedTagIds(), selection.getSelectedRowLabels(),
        navigationRowOrder(), [&sources](const VideoTag& tag) { return sources.globalTime(tag); });
    m_lastScopeInputs = std::move(inputs);
    return m_lastScope;
}

void MainWindowController::advanceSelectionLoopIfNeeded(MediaTime currentTime) {
    if (m_videoInputContext != VideoInputContext::track || !m_playerView ||
        !m_playerView->playerState.isPlaying || m_selectionLoop.isSeekInFlight())
        return;
    const std::optional<double> target =
        m_selectionLoop.tick(buildSelectionScope(), playheadSeconds(currentTime));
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
    const SelectionScope scope = m_videoInputContext == VideoInputContext::stack
                                     ? SelectionScope::unrestricted()
                                     : buildSelectionScope();
    double total = 0;
    for (const SelectionScope::Range& range : scope.ranges())
        total += std::max(0.0, range.end - range.start);
    if (scope.ranges().empty() || !(total > 0) || !m_playerView)
        return false;
    const double target = scope.advance(playheadSeconds(), deltaSeconds);
    if (m_playerView->isCompositionLoaded())
        m_playerView->seekScoped(MediaTime::fromSeconds(target));
    else if (!seekToGlobalContinuous(target))
        m_playerView->seekScoped(MediaTime::fromSeconds(std::max(target, 0.0)));
    return true;
}
