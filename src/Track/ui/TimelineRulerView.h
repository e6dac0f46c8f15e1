#pragma once

#include "Platform/MediaTime.h"
#include "Track/TimelineRulerScale.h"

#include <QPointer>
#include <QWidget>

#include <utility>

class QLabel;

// The time ruler over the stack timeline's rows: right of a fixed left column, major and minor hash
// marks with time labels for the part of the timeline visible at the current zoom and scroll; in the
// left column, a timer text its owner sets. The owner writes the four public values and then calls
// update(); the ruler observes nothing. Main thread.
class TimelineRulerView : public QWidget {
public:
    static constexpr int rulerHeight = 30;

    explicit TimelineRulerView(QWidget* parent = nullptr);

    Platform::MediaTime duration = Platform::MediaTime::zero();
    double zoomLevel = 1.0;
    double scrollOffset = 0.0; // fraction 0…1 of the scrollable range
    double leftColumnWidth = 120.0;

    // After a change of leftColumnWidth: moves the column's separator and resizes the timer.
    void updateLeftColumnConstraint();
    void updateTimer(double seconds);
    // Start and end seconds of the visible span; (0, 0) without a duration.
    std::pair<double, double> visibleTimeRange() const;
    // "00:00" for a negative or non-finite value, "mm:ss" below an hour, "h:mm:ss" from one.
    static QString formatSmartTime(double seconds);

    QLabel* timerLabel() const { return m_timerLabel; }
    QWidget* verticalSeparator() const { return m_verticalSeparator; }
    // The scale the marks are drawn with, for the current size.
    TimelineRulerScale scale() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeSubviews();

    QPointer<QWidget> m_bottomSeparator;
    QPointer<QWidget> m_verticalSeparator;
    QLabel* m_timerLabel = nullptr;
};
