#pragma once

#include <QAbstractButton>
#include <QColor>

#include <optional>

// A borderless 22-pixel symbol button of the player controls: the symbol drawn 16 x 16 as a
// template, alpha 0.7 at rest, full alpha and a faint plate while the pointer is over it.
class HoverButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kButtonSize = 22;
    static constexpr int kSymbolSize = 16;

    explicit HoverButton(const QString& symbolName, QWidget* parent = nullptr);

    QString symbolName() const { return m_symbolName; }
    void setSymbolName(const QString& name);
    // A tint replaces the label colour; none draws in the label colour.
    std::optional<QColor> tint() const { return m_tint; }
    void setTint(std::optional<QColor> tint);

    bool isHovered() const { return m_isHovered; }
    double restingAlpha() const { return 0.7; }
    // The alpha the button is drawn at now.
    double currentAlpha() const { return m_isHovered ? 1.0 : restingAlpha(); }
    // The square, centred on the button, that reacts to the pointer (as far as the button reaches).
    QSize expandedHitAreaSize = QSize(32, 32);

    QSize sizeHint() const override { return QSize(kButtonSize, kButtonSize); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QString m_symbolName;
    std::optional<QColor> m_tint;
    bool m_isHovered = false;
};
