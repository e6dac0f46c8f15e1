// How Tag mode's running state follows the template, the playback state and the player's clock.
#include "TagWindows/TagModeEngine.h"

#include "TagWindows/TagWindowState.h"

#include <algorithm>

using Platform::MediaTime;

void TagModeEngine::updateTemplate(const std::optional<TagWindowTemplate>& tagTemplate) {
    // A recording the new template cannot continue (no template, its button gone or no longer a
    // toggle) is finished as a tag with its labels, as leaving Tag mode would, rather than lost.
    const std::vector<PendingRecordingContext> open = m_pendingRecordings;
    for (const PendingRecordingContext& record : open) {
        const CustomTagButton* button =
            tagTemplate ? tagTemplate->tagWindow.button(record.button.id) : nullptr;
        if (button && button->tagBehavior == TagBehavior::toggle) {
            continue;
        }
        if (tagTemplate) {
            diagnostic(QStringLiteral("[Zentu.Tag] open toggle ") + JsonCoding::uuidString(record.button.id) +
                       QStringLiteral(" finished on template change (button gone or no longer a toggle)\n"));
        }
        finalizeToggle(record.button, record.startTime, currentPressTime(), std::nullopt);
    }
    const std::vector<PendingRecordingContext> surviving = m_pendingRecordings;
    resetAllTagStates();
    if (m_feedback) {
        m_feedback->clearAllButtons();
    }
    if (!tagTemplate) {
        return;
    }
    if (m_feedback) {
        m_feedback->createButtonLayout();
    }
    for (const PendingRecordingContext& record : surviving) {
        m_pendingRecordings.push_back(record);
        m_windowState->activateButton(record.button.id);
    }
}

// Scheduled expiry actions are not cancelled: they run later and find nothing.
void TagModeEngine::resetAllTagStates() {
    m_pendingRecordings.clear();
    m_activeLagTags.clear();
    m_latestFinalizedTagId.reset();
    m_latestFinalizedAt.reset();
    m_windowState->clearActiveButtons();
    if (m_feedback) {
        m_feedback->resetAllVisualStates();
    }
}

// Pausing finalises nothing: open recordings stay open and marked; only buttons that have nothing
// but live lag windows lose their mark and their pulse.
void TagModeEngine::updateVideoPlayerState(bool hasVideo, bool isPlaying) {
    if (m_feedback) {
        m_feedback->setButtonOpacity(hasVideo ? 1.0 : 0.8);
    }
    m_windowState->setLiveTagging(hasVideo && isPlaying);
    if (isPlaying) {
        return;
    }
    if (m_feedback) {
        m_feedback->stopAllPulsating();
    }
    std::vector<QUuid> lagButtons;
    for (const ActiveLagTagContext& context : m_activeLagTags) {
        if (std::find(lagButtons.begin(), lagButtons.end(), context.button.id) == lagButtons.end()) {
            lagButtons.push_back(context.button.id);
        }
    }
    for (const QUuid& id : lagButtons) {
        if (!pendingRecording(id)) {
            m_windowState->deactivateButton(id);
        }
    }
}

void TagModeEngine::updatePreviewTags(MediaTime currentTime) {
    if (!currentTime.isNumeric()) {
        return;
    }
    closeRecordingsLeftBehind(currentTime);
    for (PendingRecordingContext& record : m_pendingRecordings) {
        if (!record.reachedTime || *record.reachedTime < currentTime) {
            record.reachedTime = currentTime;
        }
    }
    if (!onPreviewTagUpdated || m_pendingRecordings.empty()) {
        return;
    }
    const std::vector<PendingRecordingContext> open = m_pendingRecordings;
    for (const PendingRecordingContext& record : open) {
        if (const std::optional<CustomTagButton> button = templateButton(record.button.id)) {
            onPreviewTagUpdated(*button, currentTime);
        }
    }
}
