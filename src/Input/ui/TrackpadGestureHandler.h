#pragma once

#include "Input/ScrollScrubState.h"

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <optional>

class InputRouter;
class QGesture;
class QWheelEvent;
class VideoPlayerView;

// Scroll and pan scrubbing over a window's players. An application event filter sees every wheel
// event of the window; over a player it turns the movement into whole frame steps (2 points a frame:
// pixel deltas where the platform gives them, otherwise one 120-unit wheel notch is one frame) and
// hands them to the router's active player. Vertical movement scrubs only when "zentu.scrubAxisMode"
// allows it. A two-finger pan (QPanGesture on touch screens) reaches handleGesture() through the
// window. Main thread.
class TrackpadGestureHandler : public QObject {
    Q_OBJECT
public:
    // `router` owns the handler and outlives it. The main window passes its player; the compare view
    // its left and right players. Installs the wheel filter.
    TrackpadGestureHandler(InputRouter* router, VideoPlayerView* videoPlayerView,
                           VideoPlayerView* leftVideoPlayerView = nullptr,
                           VideoPlayerView* rightVideoPlayerView = nullptr, QObject* parent = nullptr);
    // Removes the filter.
    ~TrackpadGestureHandler() override;

    void setupScrollWheelMonitor();
    void removeScrollWheelMonitor();
    bool isMonitoring() const { return m_installed; }

    // True when the event was used for scrubbing (it is then swallowed).
    bool handleScrollEvent(const QWheelEvent& event);
    // A pan gesture: true when its state was used. Other gestures answer false.
    bool handleGesture(QGesture* gesture);

    // Whether the pointer (or `globalPoint`) is over one of the player views.
    bool isCursorInVideoPlayerQuadrant() const;
    bool isPointInVideoPlayerQuadrant(const QPointF& globalPoint) const;

    const ScrollScrubState& scrubState() const { return m_state; }

    // How many wheel filters are installed in the application right now.
    static int installedFilterCount();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool considers(QObject* watched) const;
    void scrubActivePlayer(const ScrubStep& step);

    InputRouter* m_router = nullptr;
    QPointer<VideoPlayerView> m_videoPlayerView;
    QPointer<VideoPlayerView> m_leftVideoPlayerView;
    QPointer<VideoPlayerView> m_rightVideoPlayerView;
    std::optional<QPoint> m_initialCursorPosition;
    bool m_cursorHidden = false;
    ScrollScrubState m_state;
    bool m_installed = false;
    // A wheel event that is not taken propagates to parent widgets as copies; each is counted once.
    struct WheelSignature {
        quint64 timestamp = 0;
        QPointF globalPosition;
        QPoint pixelDelta;
        QPoint angleDelta;
        int phase = 0;
        friend bool operator==(const WheelSignature&, const WheelSignature&) = default;
    };
    static WheelSignature signatureOf(const QWheelEvent& event);
    std::optional<WheelSignature> m_lastWheel;
    bool m_lastWheelTaken = false;
};
