#pragma once

#include <QWidget>

#include <functional>

class QLabel;

// A thin playback strip for a stack: the playhead time on the left, the total on the right, a
// track between them with the playhead over it, and click-or-drag seeking that moves the playhead
// and reports the chosen time. Self-contained: its owner gives it the duration and the playhead in
// seconds and listens to onSeek. Main thread.
class StackTimelineView : public QWidget {
public:
    // Distance of the seekable span from either side.
    static constexpr int kTrackInsetX = 50;
    static constexpr int kPlayheadWidth = 2;
    static constexpr int kLabelMargin = 6;
    static constexpr int kLabelWidth = 38;

    explicit StackTimelineView(QWidget* parent = nullptr);

    double totalDuration() const { return m_totalDuration; }
    double playheadPosition() const { return m_playheadPosition; }
    // Each sets its value (a value that is not finite counts as 0), shows it in its label and
    // places the playhead again.
    void updateDuration(double seconds);
    void updatePlayhead(double seconds);

    // "m:ss" of the whole seconds: 75.9 → "1:15", 3725 → "62:05".
    static QString formatTime(double seconds);

    // Called after each click or drag step, once the playhead and its label have moved.
    // May stay empty: no window places this strip; an owner that shows one listens here.
    std::function<void(double)> onSeek;

    QWidget* playheadView() const { return m_playhead; }
    QLabel* positionLabel() const { return m_positionLabel; }
    QLabel* durationLabel() const { return m_durationLabel; }
    QWidget* trackView() const { return m_track; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void seekToClick(double x);
    void updatePlayheadPosition();
    void placeViews();

    double m_totalDuration = 0;
    double m_playheadPosition = 0;
    QWidget* m_topBorder;
    QWidget* m_track;
    QLabel* m_positionLabel;
    QLabel* m_durationLabel;
    QWidget* m_playhead;
};
