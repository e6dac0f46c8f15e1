#pragma once

#include <QColor>
#include <QPushButton>

#include <optional>

// A borderless text button that behaves like a link: link-coloured 13 px medium text, the
// pointing-hand cursor, and a lighter tint while the pointer is over it.
class LinkButton : public QPushButton {
    Q_OBJECT
public:
    explicit LinkButton(const QString& title, QWidget* parent = nullptr);

    // The tint the text is drawn in now.
    std::optional<QColor> contentTintColor() const { return m_tint; }
    // Sets the tint, and with it the resting tint the button returns to when the pointer leaves.
    void setContentTintColor(const std::optional<QColor>& tint);
    std::optional<QColor> restingTint() const { return m_restingTint; }

    // The tint while hovered; when none, the resting tint blended 45 % toward white.
    std::optional<QColor> hoverTint;

    bool showsLinkCursor() const { return m_showsLinkCursor; }
    void setShowsLinkCursor(bool shows);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::optional<QColor> m_tint;
    std::optional<QColor> m_restingTint;
    bool m_showsLinkCursor = true;
};
