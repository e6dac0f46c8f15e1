#pragma once

#include "Platform/MediaTime.h"
#include "Track/TimelineRulerScale.h"

#include <QWidget>

#include <functional>

// The playhead: a red line with a small triangle at the top, over the ruler and the rows. It is a
// narrow widget that moves with the time, so a playing tick repaints two thin strips (where it was and
// where it is) and never the rows; and it takes presses only on its line and handle (the ruler hands
// its presses to it too). Main thread.
class ProfessionalPlayhead : public QWidget {
public:
    static constexpr double playheadWidth = 12;
    static constexpr double playheadHeight = 8;
    static constexpr double lineWidth = 2;

    explicit ProfessionalPlayhead(QWidget* parent = nullptr);

    std::function<void(Platform::MediaTime)> onSeekRequested;
    std::function<void()> onDragStarted;
    std::function<void()> onDragEnded;

    void updateCurrentTime(Platform::MediaTime time);
    void setDuration(Platform::MediaTime duration);
    void setLeftColumnWidth(double width);
    void setTrackWidth(double width);
    void setZoomLevel(double zoom);
    void setScrollOffset(double offset);
    // The full height the line spans (the timeline's height).
    void setSpanHeight(int height);

    Platform::MediaTime currentTime() const { return m_currentTime; }
    const TimelineRulerScale& scale() const { return m_scale; }
    bool isDragging() const { return m_isDragging; }
    // The line's x in the timeline's coordinates (−1000 when outside the visible window).
    double positionX() const { return m_scale.position(m_currentTime.seconds()); }

    // Press, drag and release at an x of the timeline; the ruler and the playhead's own handle call them.
    void beginDrag(double x);
    void continueDrag(double x);
    void endDrag();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void place();
    Platform::MediaTime timeAt(double x) const;

    TimelineRulerScale m_scale;
    Platform::MediaTime m_currentTime;
    bool m_isDragging = false;
    int m_spanHeight = 0;
};
