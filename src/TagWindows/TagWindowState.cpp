#include "TagWindows/TagWindowState.h"

void TagWindowState::setCurrentMode(std::optional<TagWindowMode> mode) {
    Q_EMIT currentModeWillChange(mode);
    m_currentMode = mode;
}

void TagWindowState::setSelectedTemplate(std::optional<TagWindowTemplate> selectedTemplate) {
    Q_EMIT selectedTemplateWillChange(selectedTemplate);
    m_selectedTemplate = std::move(selectedTemplate);
}

void TagWindowState::modifySelectedTemplate(
    const std::function<void(std::optional<TagWindowTemplate>&)>& change) {
    std::optional<TagWindowTemplate> changed = m_selectedTemplate;
    change(changed);
    setSelectedTemplate(std::move(changed));
}

void TagWindowState::setTemplateModified(bool modified) {
    Q_EMIT isTemplateModifiedWillChange(modified);
    m_isTemplateModified = modified;
}

void TagWindowState::setActiveButtons(QSet<QUuid> buttons) {
    Q_EMIT activeButtonsWillChange(buttons);
    m_activeButtons = std::move(buttons);
}

void TagWindowState::activateButton(const QUuid& id) {
    if (!m_activeButtons.contains(id)) {
        QSet<QUuid> buttons = m_activeButtons;
        buttons.insert(id);
        setActiveButtons(std::move(buttons));
    }
}

void TagWindowState::deactivateButton(const QUuid& id) {
    if (m_activeButtons.contains(id)) {
        QSet<QUuid> buttons = m_activeButtons;
        buttons.remove(id);
        setActiveButtons(std::move(buttons));
    }
}

void TagWindowState::clearActiveButtons() {
    if (!m_activeButtons.isEmpty()) {
        setActiveButtons({});
    }
}

void TagWindowState::setLiveTagging(bool liveTagging) {
    Q_EMIT isLiveTaggingWillChange(liveTagging);
    m_isLiveTagging = liveTagging;
}

void TagWindowState::setDraggedButton(std::optional<CustomTagButton> button) {
    Q_EMIT draggedButtonWillChange(button);
    m_draggedButton = std::move(button);
}

void TagWindowState::setDraggedButtonPosition(QPointF position) {
    Q_EMIT draggedButtonPositionWillChange(position);
    m_draggedButtonPosition = position;
}
