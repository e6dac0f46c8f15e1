#pragma once

#include <QPointer>
#include <QRectF>
#include <QVariantAnimation> // QPointer needs the complete type
#include <QWidget>

#include <functional>

// What the tag-window pane shows while no template is loaded: a plus icon that opens the template
// menu, "No Template Loaded", a hint and a pointer to the menu bar, centred in a block at most 400
// wide. When the pane is too small for the block it switches to a compact state that shows only the
// icon, and back once there is room again (with some hysteresis). Drawn in one paint pass; the two
// states and showing/hiding fade over 0.15 s. Main thread only.
class TagWindowEmptyStateView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kFadeSeconds = 0.15;
    static constexpr double kIconSize = 48;
    static constexpr double kMaxBlockWidth = 400;

    explicit TagWindowEmptyStateView(QWidget* parent = nullptr);

    std::function<void()> onIconClicked;

    void showWithAnimation();
    void hideWithAnimation(std::function<void()> completion = {});

    bool isCompact() const { return m_isCompact; }
    bool isReadyForCompactCheck() const { return m_isReadyForCompactCheck; }

    // Geometry of the last layout, in the view's coordinates.
    QRectF fullContainerFrame() const { return m_container; }
    QRectF iconFrame() const { return m_icon; }
    QRectF compactIconFrame() const { return m_compactIcon; }
    QRectF primaryLabelFrame() const { return m_primary; }
    // The title's natural width.
    double primaryLabelIntrinsicWidth() const;
    // The anchor of the template menu: the icon of the current state.
    QRectF iconButtonFrame() const { return m_isCompact ? m_compactIcon : m_icon; }
    bool isIconHovered(bool compactIcon) const { return compactIcon ? m_compactHovered : m_fullHovered; }
    // Current opacities of the block and the compact icon (animated).
    double fullContainerAlpha() const { return m_fullAlpha; }
    double compactIconAlpha() const { return m_compactAlpha; }

    static QString primaryText();
    static QString secondaryText();
    static QString menuInstructionText();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void layoutBlock();
    void chooseState();
    void setCompact(bool compact);
    void setHover(bool full, bool compact);
    QFont primaryFont() const;
    QFont secondaryFont() const;
    QFont menuFont() const;
    double wrappedHeight(const QString& text, const QFont& font, double width, int maxLines) const;

    bool m_isCompact = false;
    bool m_isReadyForCompactCheck = false;
    bool m_fullHovered = false;
    bool m_compactHovered = false;
    double m_fullAlpha = 1;
    double m_compactAlpha = 0;
    double m_viewAlpha = 1;
    QRectF m_container, m_icon, m_primary, m_secondary, m_divider, m_menu, m_compactIcon;
    QVariantAnimation* m_stateFade = nullptr;
    // Deletes itself when it stops.
    QPointer<QVariantAnimation> m_visibilityFade;
};
