/*
 * Turns wheel events and pan gestures over the visible player views into frame steps for the
 * active player. Wheel events arrive through an application-wide filter, which handles each one
 * once and repeats the verdict for its further deliveries; pans arrive through handleGesture. Both
 * paths share m_state, which holds the latched axis and the movement still too small for a frame.
 * During a pan the cursor is hidden, and its start position is kept so that it can be put back at
 * the end.
 */
#include "Input/ui/TrackpadGestureHandler.h"

#include "Input/InputRouter.h"
#include "Player/ui/VideoPlayerView.h"

#include <QApplication>
#include <QCursor>
#include <QGesture>
#include <QGuiApplication>
#include <QWheelEvent>

namespace {

int g_installedFilters = 0;

// One 120-unit notch of a wheel (15 degrees) is one frame step.
constexpr double kPointsPerAngleUnit = ScrollScrubState::kScrubThreshold / 120.0;

// Pixel deltas are used when the device gives them; otherwise angle units are converted to points.
// A full notch of 120 units becomes 2 points, one frame, while a fine wheel sending 30 units
// yields 0.5 points and needs four such events.
ScrollSample sampleOf(const QWheelEvent& event) {
    ScrollSample sample;
    if (!event.pixelDelta().isNull()) {
        sample.dx = event.pixelDelta().x();
        sample.dy = event.pixelDelta().y();
    } else {
        sample.dx = event.angleDelta().x() * kPointsPerAngleUnit;
        sample.dy = event.angleDelta().y() * kPointsPerAngleUnit;
    }
    sample.hasPhase = event.phase() != Qt::NoScrollPhase;
    sample.began = event.phase() == Qt::ScrollBegin;
    return sample;
}

// The global point is mapped into the view's own coordinates because rect() starts at the view's
// origin.
bool viewContains(const VideoPlayerView* view, const QPointF& globalPoint) {
    return view->rect().contains(view->mapFromGlobal(globalPoint.toPoint()));
}

} // namespace

TrackpadGestureHandler::TrackpadGestureHandler(InputRouter* router, VideoPlayerView* videoPlayerView,
                                               VideoPlayerView* leftVideoPlayerView,
                                               VideoPlayerView* rightVideoPlayerView, QObject* parent)
    : QObject(parent)
    , m_router(router)
    , m_videoPlayerView(videoPlayerView)
    , m_leftVideoPlayerView(leftVideoPlayerView)
    , m_rightVideoPlayerView(rightVideoPlayerView) {
    // The filter is active as soon as the object exists; no separate call is needed to start it.
    setupScrollWheelMonitor();
}

TrackpadGestureHandler::~TrackpadGestureHandler() {
    removeScrollWheelMonitor();
    // Override cursors form a stack in Qt, so a handler destroyed in the middle of a pan has to
    // pop its blank cursor or the pointer would stay invisible.
    if (m_cursorHidden) {
        QGuiApplication::restoreOverrideCursor();
    }
}

void TrackpadGestureHandler::setupScrollWheelMonitor() {
    // Keeps the filter and the counter in step: a second call must not count the same handler
    // again.
    if (m_installed || !qApp) {
        return;
    }
    qApp->installEventFilter(this);
    m_installed = true;
    ++g_installedFilters;
}

void TrackpadGestureHandler::removeScrollWheelMonitor() {
    if (!m_installed) {
        return;
    }
    if (qApp) {
        qApp->removeEventFilter(this);
    }
    m_installed = false;
    --g_installedFilters;
}

int TrackpadGestureHandler::installedFilterCount() {
    return g_installedFilters;
}

// An unaccepted wheel event is offered to parent widgets in turn; these values stay the same apart
// from the receiver, which is how eventFilter recognises the repeats.
TrackpadGestureHandler::WheelSignature TrackpadGestureHandler::signatureOf(const QWheelEvent& event) {
    return WheelSignature{event.timestamp(), event.globalPosition(), event.pixelDelta(), event.angleDelta(),
                          static_cast<int>(event.phase())};
}

bool TrackpadGestureHandler::considers(QObject* watched) const {
    // Qt hands a wheel event to the window first and then to the widget under the pointer; only the
    // widget's copy is looked at, and only for the window of the players.
    if (!watched->isWidgetType()) {
        return false;
    }
    const QWidget* window = static_cast<QWidget*>(watched)->window();
    // The first view that still exists decides the window: the single view, then the left one.
    // With neither, every widget passes and the position test in handleScrollEvent decides.
    if (m_videoPlayerView) {
        return window == m_videoPlayerView->window();
    }
    if (m_leftVideoPlayerView) {
        return window == m_leftVideoPlayerView->window();
    }
    return true;
}

bool TrackpadGestureHandler::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel || !considers(watched)) {
        return false;
    }
    auto* wheel = static_cast<QWheelEvent*>(event);
    const WheelSignature signature = signatureOf(*wheel);
    // Without this check one wheel movement would be added to the scroll remainder once for every
    // widget it passes through.
    if (!m_lastWheel || !(*m_lastWheel == signature)) {
        m_lastWheelTaken = handleScrollEvent(*wheel);
        m_lastWheel = signature;
    }
    if (m_lastWheelTaken) {
        wheel->accept();
    }
    return m_lastWheelTaken;
}

bool TrackpadGestureHandler::isPointInVideoPlayerQuadrant(const QPointF& globalPoint) const {
    // A visible single view decides alone. The left and right views are considered only when it is
    // hidden or gone.
    if (m_videoPlayerView && m_videoPlayerView->isVisible()) {
        return viewContains(m_videoPlayerView, globalPoint);
    }
    for (const VideoPlayerView* view : {m_leftVideoPlayerView.data(), m_rightVideoPlayerView.data()}) {
        if (view && view->isVisible() && viewContains(view, globalPoint)) {
            return true;
        }
    }
    return false;
}

bool TrackpadGestureHandler::isCursorInVideoPlayerQuadrant() const {
    return isPointInVideoPlayerQuadrant(QCursor::pos());
}

void TrackpadGestureHandler::scrubActivePlayer(const ScrubStep& step) {
    if (VideoControlActions* player = m_router ? m_router->activePlayerForInput() : nullptr) {
        player->scrub(step.direction, step.frames);
    }
}

bool TrackpadGestureHandler::handleScrollEvent(const QWheelEvent& event) {
    const ScrollSample sample = sampleOf(event);
    // The reset comes before the position test, so a gesture that begins outside the players still
    // clears the old axis and remainder.
    if (sample.began) {
        m_state.beginScrollGesture();
    }
    if (!isPointInVideoPlayerQuadrant(event.globalPosition())) {
        return false;
    }
    const std::optional<double> delta = m_state.scrollDelta(sample, ScrubSettings::axisMode());
    // No delta means that the sample does not scrub, such as vertical movement in horizontal-only
    // mode; the event is then left for ordinary scrolling.
    if (!delta) {
        return false;
    }
    VideoControlActions* player = m_router ? m_router->activePlayerForInput() : nullptr;
    // Checked before addScroll so that movement made without a player does not pile up and cause a
    // jump later.
    if (!player) {
        return false;
    }
    if (const auto step = m_state.addScroll(*delta)) {
        player->scrub(step->direction, step->frames);
    }
    // The event is taken even when no whole frame has built up; otherwise small movements would
    // also scroll something else.
    return true;
}

bool TrackpadGestureHandler::handleGesture(QGesture* gesture) {
    auto* pan = qobject_cast<QPanGesture*>(gesture);
    if (!pan || !isCursorInVideoPlayerQuadrant()) {
        return false;
    }
    switch (pan->state()) {
    case Qt::GestureStarted:
        m_initialCursorPosition = QCursor::pos();
        // The flag ensures a single push on the cursor stack, matched by the single restore when
        // the pan ends.
        if (!m_cursorHidden) {
            QGuiApplication::setOverrideCursor(Qt::BlankCursor);
            m_cursorHidden = true;
        }
        m_state.beginPan();
        return true;
    case Qt::GestureUpdated: {
        if (!m_router || !m_router->activePlayerForInput()) {
            return false;
        }
        // The offset is the total since the pan began, not the change since the last update, which
        // is what panChanged expects.
        if (const auto step = m_state.panChanged(pan->offset().x())) {
            scrubActivePlayer(*step);
        }
        return true;
    }
    case Qt::GestureFinished:
    case Qt::GestureCanceled:
        // Wayland does not let a program move the pointer; it stays where the pan ended there.
        if (m_initialCursorPosition && QGuiApplication::platformName() != QLatin1String("wayland")) {
            QCursor::setPos(*m_initialCursorPosition);
        }
        if (m_cursorHidden) {
            QGuiApplication::restoreOverrideCursor();
            m_cursorHidden = false;
        }
        // Dropping the saved position and the pan remainder keeps the next pan from starting with
        // values of this one.
        m_initialCursorPosition.reset();
        m_state.endPan();
        return true;
    default:
        return false;
    }
}
