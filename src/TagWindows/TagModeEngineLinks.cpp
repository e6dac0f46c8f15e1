// Links between buttons and the end of lag windows.
#include "TagWindows/TagModeEngine.h"

#include "TagWindows/TagWindowState.h"

#include <algorithm>

std::optional<CustomTagButton> TagModeEngine::templateButton(const QUuid& buttonId) const {
    const std::optional<TagWindowTemplate>& selected = m_windowState->selectedTemplate();
    if (!selected) {
        return std::nullopt;
    }
    const CustomTagButton* button = selected->tagWindow.button(buttonId);
    return button ? std::optional<CustomTagButton>(*button) : std::nullopt;
}

// Presses the buttons this one activates (unless already open), then closes the ones it deactivates
// and those it excludes. A linked press runs its own links inside this step; the guard list holds
// the whole chain, so a cycle stops after each button has been pressed once.
void TagModeEngine::processInterButtonLinks(const CustomTagButton& button) {
    const auto inChain = [this](const QUuid& id) {
        return std::find(m_processingLinkButtonIds.begin(), m_processingLinkButtonIds.end(), id) !=
               m_processingLinkButtonIds.end();
    };
    if (inChain(button.id)) {
        return;
    }
    m_processingLinkButtonIds.push_back(button.id);
    if (m_windowState->selectedTemplate()) {
        for (const QUuid& id : button.activatesButtons) {
            const std::optional<CustomTagButton> linked = inChain(id) ? std::nullopt : templateButton(id);
            if (linked && !pendingRecording(id)) {
                handleButtonPress(*linked);
            }
        }
        for (const std::vector<QUuid>* list : {&button.deactivatesButtons, &button.exclusiveWith}) {
            for (const QUuid& id : *list) {
                if (!inChain(id)) {
                    closeLinkedButton(id);
                }
            }
        }
    }
    std::erase(m_processingLinkButtonIds, button.id);
}

// An open toggle is closed by a press of it; any other button only loses its active look (its live
// lag windows stay label targets until they end).
void TagModeEngine::closeLinkedButton(const QUuid& buttonId) {
    const std::optional<CustomTagButton> linked = templateButton(buttonId);
    if (!linked) {
        return;
    }
    if (pendingRecording(buttonId)) {
        handleButtonPress(*linked);
        return;
    }
    m_windowState->deactivateButton(buttonId);
    if (m_feedback) {
        m_feedback->resetVisualState(buttonId);
    }
}

void TagModeEngine::endLagWindow(const QUuid& tagId) {
    const auto it = std::find_if(m_activeLagTags.begin(), m_activeLagTags.end(),
                                 [&](const ActiveLagTagContext& each) { return each.tagId == tagId; });
    if (it == m_activeLagTags.end()) {
        return;
    }
    const QUuid buttonId = it->button.id;
    m_activeLagTags.erase(it);
    if (!isButtonCurrentlyActive(buttonId)) {
        m_windowState->deactivateButton(buttonId);
    }
}

void TagModeEngine::pruneExpiredLagTags() {
    const QDateTime current = now();
    std::vector<QUuid> expired;
    for (const ActiveLagTagContext& context : m_activeLagTags) {
        if (context.expiresAt <= current) {
            expired.push_back(context.tagId);
        }
    }
    for (const QUuid& tagId : expired) {
        endLagWindow(tagId);
    }
}
