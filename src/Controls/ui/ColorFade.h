#pragma once

#include <QColor>
#include <QVariantAnimation>

class QWidget;

// A background colour that fades to each new target over a short time, repainting its view as it
// goes. The controls of the dark chrome fade their state backgrounds over 0.1 s.
class ColorFade {
public:
    explicit ColorFade(QWidget* view, int durationMs = 100);

    // Starts fading toward `target`; a target equal to the current one changes nothing.
    void setTarget(const QColor& target);
    QColor target() const { return m_target; }
    // The colour to paint now.
    QColor shown() const { return m_shown; }

private:
    QVariantAnimation m_animation;
    QColor m_target = Qt::transparent;
    QColor m_shown = Qt::transparent;
};
