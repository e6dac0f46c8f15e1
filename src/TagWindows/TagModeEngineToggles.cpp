// Toggle recordings: opening and closing them, closing all of them, and the cut-all operation.
#include "TagWindows/TagModeEngine.h"

#include "TagWindows/TagWindowState.h"
#include "Tagging/TagManager.h"

#include <algorithm>

using Platform::MediaTime;

namespace {

// Formats times for the diagnostic lines, so 12.5 is written as 12.50.
QString seconds2(MediaTime time) {
    return QString::number(time.seconds(), 'f', 2);
}

} // namespace

// The first press opens a recording and the next one closes it. Lead time is taken off at the
// opening and lag added at the close: with lead 5 and lag 3, presses at 20 and 40 give a tag from
// 15 to 43. The check below can also close other buttons' recordings; the press then carries on,
// because only a close of this button uses it up.
void TagModeEngine::handleToggleButtonPress(const CustomTagButton& button, MediaTime pressTime) {
    // A press well before the open recording's start closes it where the playhead left it: the
    // press closes what the button showed as running, and no tag runs the other way round.
    if (closeRecordingsLeftBehind(pressTime, button.id)) {
        return;
    }
    if (const PendingRecordingContext* open = pendingRecording(button.id)) {
        // The lag comes from the button as pressed now, not from the copy stored at the opening.
        // This path returns before processInterButtonLinks, so links run here only on opening.
        finalizeToggle(button, open->startTime, pressTime, std::nullopt);
        return;
    }
    const MediaTime start = pressTime - MediaTime::fromSeconds(button.leadTime);
    // The record is stored before the links run, so pendingRecording already finds this button
    // during the whole chain. reachedTime stays empty until the next player tick.
    m_pendingRecordings.push_back({button, start, now(), {}});
    m_windowState->activateButton(button.id);
    processInterButtonLinks(button);
    if (onPreviewTagStarted) {
        onPreviewTagStarted(button, start);
    }
}

// Turns a recording into a tag and clears every trace of it: record, active mark, button look and
// preview. It changes m_pendingRecordings, so callers that loop over the open recordings work on a
// copy.
void TagModeEngine::finalizeToggle(const CustomTagButton& button, MediaTime startTime, MediaTime endingAt,
                                   std::optional<double> overrideLagTime) {
    const MediaTime lag = MediaTime::fromSeconds(overrideLagTime.value_or(button.lagTime));
    // The end can lie before the start, for instance after a small step back within the tolerance.
    // The two are ordered first and the lag is added to the later one: start 20, end 19.5 and lag
    // 3 give 19.5 to 23, a duration of 3.5.
    const MediaTime low = std::min(startTime, endingAt);
    const MediaTime high = std::max(startTime, endingAt);
    const MediaTime end = high + lag;
    std::vector<AssignedTagLabel> labels;
    // The labels are copied out now because removePendingRecording below discards the record that
    // holds them.
    if (const PendingRecordingContext* record = pendingRecording(button.id)) {
        labels = record->labels;
    }
    const std::optional<VideoTag> tag = createNonLagTimeTag(button, low, end - low, std::move(labels));
    diagnostic(QStringLiteral("[Zentu.Tag] finalizeToggle '") + button.label + QStringLiteral("' start=") +
               seconds2(low) + QStringLiteral(" end=") + seconds2(end) + QStringLiteral(" created=") +
               (tag ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char('\n'));
    // The record goes even when no tag could be made, so the button never stays open after a
    // refused close.
    removePendingRecording(button.id);
    // A refused tag leaves the earlier finalized tag in place as a label candidate.
    if (tag) {
        m_latestFinalizedTagId = tag->id;
        m_latestFinalizedAt = now();
    }
    m_windowState->deactivateButton(button.id);
    if (m_feedback) {
        m_feedback->resetVisualState(button.id);
    }
    if (onPreviewTagStopped) {
        onPreviewTagStopped(button);
    }
}

// Needs a tag store and a player with a current video, and returns nothing otherwise. The start is
// on the player's timeline; placeTag turns it into a source URL and a time there, while the
// duration is passed on unchanged.
std::optional<VideoTag> TagModeEngine::createNonLagTimeTag(const CustomTagButton& button, MediaTime startTime,
                                                           MediaTime duration,
                                                           std::vector<AssignedTagLabel> labels) {
    if (!m_tagManager) {
        diagnostic(QStringLiteral("[Zentu.Tag] createNonLagTimeTag REFUSED: tagManager nil\n"));
        return std::nullopt;
    }
    const std::shared_ptr<TagModePlayer> videoPlayer = player();
    if (!videoPlayer || !videoPlayer->currentVideoURL()) {
        diagnostic(QStringLiteral("[Zentu.Tag] createNonLagTimeTag REFUSED: currentVideoURL nil\n"));
        return std::nullopt;
    }
    const Placement placement = placeTag(*videoPlayer, startTime);
    diagnostic(QStringLiteral("[Zentu.Tag] createNonLagTimeTag '") + button.label +
               QStringLiteral("' global=") + seconds2(startTime) + QStringLiteral(" → local=") +
               seconds2(placement.timestamp) + QStringLiteral(" dur=") + seconds2(duration) +
               QStringLiteral(" clamp=") +
               (placement.videoLength ? seconds2(*placement.videoLength) : QStringLiteral("nil")) +
               QStringLiteral(" url=") + placement.url.fileName() + QLatin1Char('\n'));
    return addTagToStore(button, placement, duration, startTime, std::move(labels), videoPlayer->isLive());
}

// Without a buttonId the result is always false, since no id equals an empty optional;
// updatePreviewTags calls it that way for the closing alone.
bool TagModeEngine::closeRecordingsLeftBehind(MediaTime time, const std::optional<QUuid>& buttonId) {
    const MediaTime limit = time + MediaTime::fromSeconds(kBackwardJumpTolerance);
    bool closedButton = false;
    const std::vector<PendingRecordingContext> open = m_pendingRecordings;
    for (const PendingRecordingContext& record : open) {
        // With the playhead at 10 the limit is 11: a recording that starts at exactly 11 goes on,
        // one that starts at 11.5 is closed.
        if (!(limit < record.startTime)) {
            continue;
        }
        // Its start when the playhead never got past it.
        const MediaTime end = std::max(record.startTime, record.reachedTime.value_or(record.startTime));
        diagnostic(QStringLiteral("[Zentu.Tag] open toggle '") + record.button.label +
                   QStringLiteral("' ended at ") + seconds2(end) +
                   QStringLiteral(": the playhead went back to ") + seconds2(time) + QLatin1Char('\n'));
        // The button's own lag still applies. A recording from 50 that reached 70 and has lag 2
        // ends at 72 when the playhead jumps back to 10.
        finalizeToggle(record.button, record.startTime, end, std::nullopt);
        closedButton = closedButton || record.button.id == buttonId;
    }
    return closedButton;
}

void TagModeEngine::finalizeOpenToggles(MediaTime time) {
    const std::vector<PendingRecordingContext> open = m_pendingRecordings;
    for (const PendingRecordingContext& record : open) {
        finalizeToggle(record.button, record.startTime, time, std::nullopt);
    }
}

void TagModeEngine::finalizeOpenTogglesAtPressTime() {
    finalizeOpenToggles(currentPressTime());
}

void TagModeEngine::cutAllActiveTags(MediaTime time) {
    const std::vector<PendingRecordingContext> open = m_pendingRecordings;
    for (const PendingRecordingContext& record : open) {
        // The override of 0.0 replaces the button's lag, so a recording from 10 cut at 25 ends at
        // 25 even with a lag of 3.
        finalizeToggle(record.button, record.startTime, time, 0.0);
    }
    const std::vector<ActiveLagTagContext> live = m_activeLagTags;
    for (const ActiveLagTagContext& context : live) {
        cutLagTag(context, time);
    }
}

// Ends one live lag tag at the cut time on its own source. A cut shortens: a tag whose end lies
// before the cut time (the player moved on during its lag window) keeps its end.
void TagModeEngine::cutLagTag(const ActiveLagTagContext& context, MediaTime time) {
    // The context is a copy, but the flag is shared, so setting it here also reaches the scheduled
    // expiry action.
    if (context.expiryCancelled) {
        *context.expiryCancelled = true;
    }
    if (TagManager* store = m_tagManager.data()) {
        // The cut time is on the player's timeline, the tag's end on its source's. A cut at 130
        // with an offset of 100 becomes 30: an end of 35 moves to 30, an end of 28 stays.
        double endSeconds = time.seconds() - sourceTimelineOffset(context.tagId);
        if (const std::optional<VideoTag> tag = store->tag(context.tagId); tag && tag->end()) {
            endSeconds = std::min(endSeconds, *tag->end());
        }
        const std::shared_ptr<TagModePlayer> videoPlayer = player();
        store->updateTagTiming(context.tagId, std::nullopt, MediaTime::fromSeconds(endSeconds), std::nullopt,
                               videoPlayer ? videoPlayer->duration() : std::nullopt, std::nullopt);
    }
    // The entry is erased before the active check below, so that check sees only what the button
    // still has open.
    std::erase_if(m_activeLagTags,
                  [&](const ActiveLagTagContext& each) { return each.tagId == context.tagId; });
    if (m_feedback) {
        m_feedback->stopPulsating(context.button.id);
    }
    if (!isButtonCurrentlyActive(context.button.id)) {
        m_windowState->deactivateButton(context.button.id);
    }
}

// Where the tag's source begins on a loaded composition. It is 0 without a composition, or when
// the tag or its source is not found, and the cut time is then used as it is.
double TagModeEngine::sourceTimelineOffset(const QUuid& tagId) const {
    const std::shared_ptr<TagModePlayer> videoPlayer = player();
    if (!videoPlayer || !videoPlayer->isCompositionLoaded() || !m_tagManager) {
        return 0;
    }
    const std::optional<SourceGroup> group = videoPlayer->sourceGroup();
    const std::optional<VideoTag> tag = m_tagManager->tag(tagId);
    if (!group || !tag) {
        return 0;
    }
    return group->cumulativeOffset(SourceGroup::keyOf(tag->videoURL)).value_or(0.0);
}
