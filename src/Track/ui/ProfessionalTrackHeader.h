#pragma once

#include "Platform/MediaTime.h"
#include "Track/TimelineRulerScale.h"

#include <QImage>
#include <QWidget>

#include <functional>

// The time ruler: the playhead time as text in a timer column as wide as the label column, and right
// of it hash marks with time labels for the visible part of the timeline. The marks are rasterised
// once, at the pixel ratio of the paint target, and reused until the zoom, scroll, width, column width
// or that ratio changes, or the duration grows enough to move them by a device pixel. Main thread.
class ProfessionalTrackHeader : public QWidget {
public:
    static constexpr int headerHeight = 30;

    explicit ProfessionalTrackHeader(QWidget* parent = nullptr);

    // Presses right of the timer column, in this widget's coordinates (the playhead's seek path).
    std::function<void(double x)> onPressed;
    std::function<void(double x)> onDragged;
    std::function<void()> onReleased;

    void updateCurrentTime(Platform::MediaTime time);
    void setDuration(Platform::MediaTime duration);
    void setZoomLevel(double zoom) { m_scale.zoomLevel = zoom; }
    void setScrollOffset(double offset);
    void setTimerColumnWidth(double width);

    QString timerText() const { return m_timerText; }
    const TimelineRulerScale& scale() const { return m_scale; }
    int rasterisations() const { return m_rasterisations; }
    // The part repainted when only the timer text changes.
    QRect timerRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool cacheIsValid(qreal ratio) const;
    bool movedVisibly(double sinceDuration, qreal ratio) const;
    void rasterise(qreal ratio);

    TimelineRulerScale m_scale;
    Platform::MediaTime m_currentTime;
    QString m_timerText = QStringLiteral("00:00:00.0");
    QImage m_marks;
    double m_cachedZoom = -1;
    double m_cachedScroll = -1;
    double m_cachedWidth = -1;
    double m_cachedDuration = -1;
    double m_cachedColumnWidth = -1;
    qreal m_cachedRatio = -1;
    int m_rasterisations = 0;
    bool m_pressed = false;
};
