#pragma once

#include "TagWindows/TagModeEngine.h"

#include <QHash>
#include <QPointF>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <memory>

class QScrollArea;
class LiveTaggingButtonView;
class TagManager;
class TagWindowState;

// The Tag-mode pane: the selected template's buttons as live buttons on a scrollable canvas, each at
// the place Build mode gave it (positions count from the top-left corner). What presses do lives in
// its TagModeEngine (engine()), which also carries the pane's callbacks (onInteraction, the four
// preview callbacks). The pane follows the shared state through two queued subscriptions: every
// delivered template rebuilds all button views, every delivered set of active buttons marks them.
// Main thread only.
class TagModeView : public QWidget, private TagModeButtonFeedback {
    Q_OBJECT

public:
    TagModeView(std::shared_ptr<TagWindowState> windowState, TagManager* tagManager,
                std::weak_ptr<TagModePlayer> videoPlayer, QWidget* parent = nullptr);
    ~TagModeView() override;

    TagModeEngine& engine() { return *m_engine; }
    TagWindowState& windowState() const { return *m_windowState; }

    // The press router; see TagModeEngine::handleButtonPress.
    void handleButtonPress(const CustomTagButton& button) { m_engine->handleButtonPress(button); }

    QScrollArea* scrollView() const { return m_scrollView; }
    QWidget* contentView() const { return m_contentView; }
    const QHash<QUuid, LiveTaggingButtonView*>& buttonViews() const { return m_buttonViews; }
    LiveTaggingButtonView* buttonView(const QUuid& id) const { return m_buttonViews.value(id); }

    // Makes one view per button of the selected template: at its stored position, or on the default
    // grid (20 + 90 × column, 20 + 50 × row) when both coordinates are 0. Adds to what is there.
    void createButtonLayout() override;
    // Removes every view, then createButtonLayout and updateContentViewSize.
    void updateButtonLayout();
    // The canvas covers every button's stored frame plus 3 points, and at least the visible area.
    void updateContentViewSize();
    // Scrolls so the visible area starts at `offset`, as far as the canvas allows.
    void applyScrollOffset(QPointF offset);
    // The origin of the visible area on the canvas.
    QPointF visibleOrigin() const;
    // Marks the views whose button id is in `active`.
    void updateButtonVisualStates(const QSet<QUuid>& active);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupView();
    void setupBindings();

    // TagModeButtonFeedback
    void flashPress(const QUuid& buttonId) override;
    void flashRejected(const QUuid& buttonId) override;
    void startPulsating(const QUuid& buttonId, bool indefinite) override;
    void stopPulsating(const QUuid& buttonId) override;
    void resetVisualState(const QUuid& buttonId) override;
    void resetAllVisualStates() override;
    void stopAllPulsating() override;
    void setButtonOpacity(double opacity) override;
    void clearAllButtons() override;

    std::shared_ptr<TagWindowState> m_windowState;
    std::unique_ptr<TagModeEngine> m_engine;
    QScrollArea* m_scrollView = nullptr;
    QWidget* m_contentView = nullptr;
    QHash<QUuid, LiveTaggingButtonView*> m_buttonViews;
    double m_buttonOpacity = 1.0;
};
