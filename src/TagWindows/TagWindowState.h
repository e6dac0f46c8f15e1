#pragma once

#include "TagWindows/CustomTagTypes.h"

#include <QObject>
#include <QPointF>
#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>

// The one observable state that a tag window's controller shares with its Build-mode canvas, its
// Tag-mode view and its report screen. Each published property has one signal, emitted with the new
// value just before it is stored (so a direct subscriber still reads the old value); subscribers that
// take delivery later connect with Qt::QueuedConnection. Main thread only.
class TagWindowState : public QObject {
    Q_OBJECT

public:
    TagWindowState() = default;

    const std::optional<TagWindowMode>& currentMode() const { return m_currentMode; }
    void setCurrentMode(std::optional<TagWindowMode> mode);

    const std::optional<TagWindowTemplate>& selectedTemplate() const { return m_selectedTemplate; }
    void setSelectedTemplate(std::optional<TagWindowTemplate> selectedTemplate);
    // Changes the stored template in place; one announcement covers the whole change.
    void modifySelectedTemplate(const std::function<void(std::optional<TagWindowTemplate>&)>& change);

    bool isTemplateModified() const { return m_isTemplateModified; }
    void setTemplateModified(bool modified);

    // The ids of the buttons Tag mode shows as active. Only Tag mode writes them.
    const QSet<QUuid>& activeButtons() const { return m_activeButtons; }
    void setActiveButtons(QSet<QUuid> buttons);
    bool isButtonActive(const QUuid& id) const { return m_activeButtons.contains(id); }
    // Insert and remove one id; announced only when the set changes.
    void activateButton(const QUuid& id);
    void deactivateButton(const QUuid& id);
    void clearActiveButtons();

    bool isLiveTagging() const { return m_isLiveTagging; }
    void setLiveTagging(bool liveTagging);

    const std::optional<CustomTagButton>& draggedButton() const { return m_draggedButton; }
    void setDraggedButton(std::optional<CustomTagButton> button);

    QPointF draggedButtonPosition() const { return m_draggedButtonPosition; }
    void setDraggedButtonPosition(QPointF position);

    // Not published: the scroll position handed from the view of one mode to the other's.
    QPointF sharedScrollOffset;

Q_SIGNALS:
    void currentModeWillChange(std::optional<TagWindowMode> mode);
    void selectedTemplateWillChange(std::optional<TagWindowTemplate> selectedTemplate);
    void isTemplateModifiedWillChange(bool modified);
    void activeButtonsWillChange(QSet<QUuid> buttons);
    void isLiveTaggingWillChange(bool liveTagging);
    void draggedButtonWillChange(std::optional<CustomTagButton> button);
    void draggedButtonPositionWillChange(QPointF position);

private:
    std::optional<TagWindowMode> m_currentMode;
    std::optional<TagWindowTemplate> m_selectedTemplate;
    bool m_isTemplateModified = false;
    QSet<QUuid> m_activeButtons;
    bool m_isLiveTagging = false;
    std::optional<CustomTagButton> m_draggedButton;
    QPointF m_draggedButtonPosition;
};
