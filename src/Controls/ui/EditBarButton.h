#pragma once

#include "Controls/ui/ColorFade.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>

class QMouseEvent;
class QVariantAnimation;

// The square icon button of the edit bars (and of a few other screens): 28 × 28 with an 18 × 18
// template icon, white overlays for hover and press, the accent colour when selected, an optional
// menu chevron in the bottom-right corner, an optional drag start, and a pulse for "recording".
// Its action fires on mouse-down unless it starts drags. It never takes keyboard focus; after every
// action, focus returns to the window's content.
class EditBarButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kButtonSize = 28;
    static constexpr int kIconSize = 18;
    static constexpr int kCornerRadius = 5;
    static constexpr int kChevronHitSize = 12;
    static constexpr double kDragThreshold = 5;

    EditBarButton(const QString& symbolName, const QString& tooltip, QWidget* parent = nullptr);
    // A ready image, used as a template (its shape in the button's icon colour).
    EditBarButton(const QImage& image, const QString& tooltip, QWidget* parent = nullptr);

    // Swaps the icon for another symbol and the tooltip for another text. An unknown symbol keeps
    // the current icon.
    void updateIcon(const QString& symbolName, const QString& tooltip);
    // Swaps the icon for a ready template image and the tooltip for another text.
    void updateImage(const QImage& image, const QString& tooltip);
    const QImage& image() const { return m_image; }
    // Fades the icon between full and 35 % opacity, 0.8 s each way, until turned off.
    void setPulsing(bool on);
    bool isPulsing() const;

    bool isSelected() const { return m_isSelected; }
    void setSelected(bool selected);
    bool isButtonEnabled() const { return m_isButtonEnabled; }
    void setButtonEnabled(bool enabled);
    const std::optional<QColor>& overrideIconTint() const { return m_overrideIconTint; }
    void setOverrideIconTint(const std::optional<QColor>& tint);
    bool showsChevron() const { return m_showsChevron; }
    void setShowsChevron(bool shows);
    const QString& tooltipText() const { return m_tooltipText; }

    bool isHovered() const { return m_isHovered; }
    bool isPressed() const { return m_isPressed; }
    bool hasChevron() const { return m_showsChevron; }
    bool hasIcon() const { return !m_symbolName.isEmpty() || !m_image.isNull(); }
    const QString& symbolName() const { return m_symbolName; }
    // The look the current state asks for (the background reaches it after a 0.1 s fade).
    QColor backgroundColor() const { return m_background.target(); }
    QColor iconColor() const { return m_iconColor; }
    double iconOpacity() const { return m_iconOpacity; }
    // The bottom-right square whose clicks go to onChevronTapped while the chevron shows.
    QRect chevronHitRect() const;

    QSize sizeHint() const override { return {kButtonSize, kButtonSize}; }

    std::function<void()> onTapped;
    // When set, a press that moves more than 5 px starts a drag instead of firing an action, and
    // the action moves to mouse-up.
    std::function<void(QMouseEvent*)> onDragStarted;
    std::function<void()> onChevronTapped;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setupShell(const QString& tooltip);
    void loadIcon(const QString& symbolName, const QString& tooltip);
    void updateAppearance();
    void fireAction(const QPointF& position);
    void restoreFirstResponder();
    void setHovered(bool hovered);
    void setPressed(bool pressed);

    QString m_symbolName;
    QImage m_image;
    bool m_isSelected = false;
    bool m_isHovered = false;
    bool m_isPressed = false;
    bool m_isButtonEnabled = true;
    std::optional<QColor> m_overrideIconTint;
    bool m_showsChevron = false;
    QString m_tooltipText;
    QPointF m_mouseDownLocation;
    bool m_isDragging = false;
    bool m_didTriggerPrimaryActionOnMouseDown = false;

    QColor m_iconColor;
    ColorFade m_background{this};
    double m_iconOpacity = 1.0;
    QVariantAnimation* m_pulse = nullptr;
};
