/*
 * Runs one reusable animation toward the latest target, storing each step in m_shown and
 * repainting the view, which paints shown().
 */
#include "Controls/ui/ColorFade.h"

#include <QWidget>

ColorFade::ColorFade(QWidget* view, int durationMs) {
    m_animation.setDuration(durationMs);
    QObject::connect(&m_animation, &QVariantAnimation::valueChanged, view,
                     [this, view](const QVariant& value) {
                         m_shown = value.value<QColor>();
                         view->update();
                     });
}

void ColorFade::setTarget(const QColor& target) {
    if (target == m_target) {
        return;
    }
    m_target = target;
    m_animation.stop();
    // A new target in mid-fade starts from the colour on screen, so nothing jumps.
    m_animation.setStartValue(m_shown);
    m_animation.setEndValue(target);
    m_animation.start();
}
