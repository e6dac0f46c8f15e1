#include "Track/ZoomController.h"

#include <QEasingCurve>

#include <algorithm>
#include <cmath>

ZoomController::~ZoomController() {
    delete m_animation; // its callbacks refer to this controller
}

double ZoomController::centredOffset(double zoom, double currentTime, double duration) {
    if (zoom <= 1 || duration <= 0) {
        return 0;
    }
    const double visible = duration / zoom;
    const double maxStart = std::max(0.0, duration - visible);
    const double start = std::min(currentTime - visible * 0.5, maxStart);
    return maxStart > 0 ? std::max(0.0, start) / maxStart : 0;
}

void ZoomController::setScrollOffset(double offset) {
    m_scrollOffset = std::isnan(offset) ? 0 : std::clamp(offset, 0.0, 1.0);
}

void ZoomController::set(double zoom, double offset) {
    m_zoomLevel = zoom;
    m_scrollOffset = offset;
    if (onZoomChanged) {
        onZoomChanged(zoom, offset);
    }
}

void ZoomController::applyZoom(double zoom, double currentTime, double duration, bool animated) {
    const double target = std::max(std::min(zoom, maxZoom), minZoom);
    if (target == m_zoomLevel) {
        if (onZoomChanged) {
            onZoomChanged(m_zoomLevel, m_scrollOffset);
        }
        return;
    }
    const double offset = centredOffset(target, currentTime, duration);
    delete m_animation; // a newer request replaces a running one
    if (!animated || isGestureActive) {
        set(target, offset);
        return;
    }
    auto* animation = new QVariantAnimation;
    m_animation = animation;
    animation->setDuration(animationMilliseconds);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    const double fromZoom = m_zoomLevel;
    const double fromOffset = m_scrollOffset;
    QObject::connect(animation, &QVariantAnimation::valueChanged, animation,
                     [=, this](const QVariant& value) {
                         const double t = value.toDouble();
                         if (t < 1) {
                             set(fromZoom + (target - fromZoom) * t, fromOffset + (offset - fromOffset) * t);
                         }
                     });
    QObject::connect(animation, &QVariantAnimation::finished, animation, [=, this] {
        set(target, offset);
        animation->deleteLater();
        m_animation = nullptr;
        if (onZoomAnimationCompleted) {
            onZoomAnimationCompleted();
        }
    });
    animation->start();
}
