#pragma once

#include <QPointer>
#include <QVariantAnimation>

#include <functional>

// The zoom state of the stack timeline: the magnification and where the visible span lies, as a
// fraction from 0 (start) to 1 (end) of the scrollable range. Knows no views; reports every state
// through onZoomChanged. Main thread (animation steps arrive on it too).
class ZoomController {
public:
    static constexpr double maxZoom = 20;
    static constexpr int animationMilliseconds = 150;

    ZoomController() = default;
    ~ZoomController();
    ZoomController(const ZoomController&) = delete;
    ZoomController& operator=(const ZoomController&) = delete;

    double zoomLevel() const { return m_zoomLevel; }
    double scrollOffset() const { return m_scrollOffset; }
    double minZoom = 1;
    bool isGestureActive = false; // changes apply at once while a pinch runs
    bool isAnimating() const { return m_animation != nullptr; }

    std::function<void(double zoomLevel, double scrollOffset)> onZoomChanged;
    std::function<void()> onZoomAnimationCompleted;

    // Zooms to `zoom` (limited to minZoom…maxZoom) with `currentTime` centred in the visible span of a
    // `duration`-second timeline. An unchanged level only reports the current state. Animated, the
    // level and offset ease in and out over 0.15 s, reported at every step and exactly at the end.
    void applyZoom(double zoom, double currentTime, double duration, bool animated);

    // Store a level or a scroll fraction (limited to 0…1, 0 when not a number) without a report.
    void setZoomLevel(double zoom) { m_zoomLevel = zoom; }
    void setScrollOffset(double offset);

    // The scroll fraction that centres `currentTime` at zoom `zoom`.
    static double centredOffset(double zoom, double currentTime, double duration);

private:
    void set(double zoom, double offset);

    double m_zoomLevel = 1;
    double m_scrollOffset = 0;
    QPointer<QVariantAnimation> m_animation;
};
