#pragma once

#include "Controls/ui/ColorFade.h"

#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;

// What the stack pane shows while the active stack has no rows: why it is empty and what to do, in
// one of three modes chosen by its owner. In newStackBack mode the icon is a button back to the
// previous stack, lighting up and showing the pointing hand under the pointer. When the pane is
// too small for the full block of icon, texts and instruction, only the icon shows; the switch
// waits until the view has been shown for one event-loop turn. Main thread.
class StackEmptyStateView : public QWidget {
public:
    enum class Mode { noVideo, emptyStack, newStackBack };

    // The icon of either form, with the transparent back button over it.
    class Icon : public QWidget {
    public:
        Icon(StackEmptyStateView* owner, QWidget* parent);
        QString symbolName;
        QString accessibleDescription;
        ColorFade tint{this};
        QPushButton* backButton() const { return m_backButton; }

    protected:
        void paintEvent(QPaintEvent* event) override;
        void resizeEvent(QResizeEvent* event) override;
        void enterEvent(QEnterEvent* event) override;
        void leaveEvent(QEvent* event) override;

    private:
        StackEmptyStateView* m_owner;
        QPushButton* m_backButton;
    };

    explicit StackEmptyStateView(QWidget* parent = nullptr);

    using QWidget::update;

    Mode mode() const { return m_mode; }
    // Applies the mode's texts, icon and back buttons.
    void update(Mode mode);

    // Called by a click on either back button in newStackBack mode.
    std::function<void()> onBackClicked;

    bool isCompact() const { return m_isCompact; }
    bool isReadyForCompactCheck() const { return m_isReadyForCompactCheck; }
    QWidget* fullContainer() const { return m_fullContainer; }
    Icon* iconView() const { return m_iconView; }
    Icon* compactIconView() const { return m_compactIconView; }
    QLabel* primaryLabel() const { return m_primaryLabel; }
    QLabel* secondaryLabel() const { return m_secondaryLabel; }
    QLabel* menuInstructionLabel() const { return m_menuInstructionLabel; }
    // Chooses the full or compact form for the current size (every resize runs it once ready).
    void updateForm();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setupFullContainer();
    void placeViews();
    void setCompact(bool compact);
    void handleBackIconClick();

    Mode m_mode = Mode::noVideo;
    QWidget* m_fullContainer = nullptr;
    Icon* m_iconView = nullptr;
    QLabel* m_primaryLabel = nullptr;
    QLabel* m_secondaryLabel = nullptr;
    QWidget* m_dividerView = nullptr;
    QLabel* m_menuInstructionLabel = nullptr;
    Icon* m_compactIconView = nullptr;
    QGraphicsOpacityEffect* m_fullOpacity = nullptr;
    QGraphicsOpacityEffect* m_compactOpacity = nullptr;
    bool m_isCompact = false;
    bool m_isReadyForCompactCheck = false;
};
