#pragma once

#include "Player/ui/VideoPlayerControlPanel.h"

#include <QPointer>
#include <QWidget>

#include "Annotations/ui/MinimalisticToolPicker.h"

// Holds the time label; hides it while narrower than its minimum visible width, so a narrow player
// drops the time text instead of clipping it.
class TimerContainerView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinVisibleWidth = 70;
    explicit TimerContainerView(QWidget* parent = nullptr);

    // The minimum width: at least 90 until the first usable duration, then the longest time text.
    int minimumTextWidth() const { return m_minimumTextWidth; }
    void setMinimumTextWidth(int width);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int m_minimumTextWidth = 90;
};

// The main window's one-row control bar: transport buttons, the time centred between them and the
// volume controls, then the drawing-tool picker. Main thread.
class CombinedControlBar : public VideoPlayerControlPanel {
    Q_OBJECT
public:
    CombinedControlBar(VideoPlayerView* playerView, std::shared_ptr<ControlPanelFactory> factory);

    MinimalisticToolPicker* toolPicker() const { return m_toolPicker; }
    TimerContainerView* timerContainer() const { return m_timerContainer; }
    QAbstractButton* barPreviousFrameButton() const { return m_barPreviousFrameButton; }
    QAbstractButton* barNextFrameButton() const { return m_barNextFrameButton; }

    void updateTimeDisplay(Platform::MediaTime current, Platform::MediaTime duration) override;
    // Sizes the time container to the longest text a video of `duration` shows.
    void adjustTimerWidth(Platform::MediaTime duration);

private:
    QPointer<MinimalisticToolPicker> m_toolPicker;
    QPointer<TimerContainerView> m_timerContainer;
    QAbstractButton* m_barPreviousFrameButton = nullptr;
    QAbstractButton* m_barNextFrameButton = nullptr;
};

// The arranged views of a control row, left to right (spacers included).
QList<QWidget*> arrangedViews(const QWidget* row);
