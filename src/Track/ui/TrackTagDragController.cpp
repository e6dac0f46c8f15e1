#include "Track/ui/TrackTagDragController.h"

#include "Track/ui/TrackTagGhostView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <cmath>

// The application-wide filter of one drag. An event may pass it more than once on its way (window,
// widget, parents); every handling below is idempotent, so that does no harm.
class TrackTagDragController::Monitor : public QObject {
public:
    explicit Monitor(TrackTagDragController* controller)
        : m_controller(controller) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override { return m_controller->handle(event); }

private:
    TrackTagDragController* m_controller; // owns this monitor
};

TrackTagDragController::TrackTagDragController(QWidget* host)
    : m_host(host) {}

TrackTagDragController::~TrackTagDragController() {
    if (m_monitor) {
        qApp->removeEventFilter(m_monitor);
        delete m_monitor;
    }
    delete m_ghost;
}

void TrackTagDragController::begin(Mode mode, QPointF at, Context context) {
    if (m_context || context.tags.empty() || !m_host) {
        return;
    }
    m_mode = mode;
    m_startPoint = at;
    m_draggedIds.clear();
    for (const VideoTag& tag : context.tags) {
        m_draggedIds.insert(tag.id);
    }
    m_context = std::move(context);
    if (mode == Mode::copyToRow) {
        TrackTagGhost ghost;
        const std::vector<TrackTagGhost::Piece> pieces =
            m_context->ghostPieces ? m_context->ghostPieces() : std::vector<TrackTagGhost::Piece>{};
        ghost.pointsPerSecond = std::max(0.0, m_context->ghostPointsPerSecond);
        ghost.pieces =
            TrackTagGhost::fittedInTime(pieces, ghost.pointsPerSecond, TrackTagGhost::fallbackBudget);
        ghost.hiddenCount = std::max(0, int(pieces.size()) - int(ghost.pieces.size()));
        m_ghost = new TrackTagGhostView(ghost, m_host);
        m_ghostTop = at.y() - m_ghost->height() / 2.0;
        m_ghost->move(int(std::lround(m_context->ghostOriginX)), int(std::lround(m_ghostTop)));
        m_ghost->raise();
        m_ghost->show();
    }
    if (!m_monitor) {
        m_monitor = new Monitor(this);
    }
}

bool TrackTagDragController::handle(QEvent* event) {
    if (!m_context || !m_host) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            finish(m_host->mapFromGlobal(mouse->globalPosition()));
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->buttons() & Qt::LeftButton) {
            moved(m_host->mapFromGlobal(mouse->globalPosition()));
        }
        return false;
    }
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) {
            teardown();
        }
        return false;
    case QEvent::KeyPress:
        teardown();
        return static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    default:
        return false;
    }
}

double TrackTagDragController::allowedShift(QPointF point) const {
    const double requested = (point.x() - m_startPoint.x()) * m_context->secondsPerPoint;
    return TrackTimeShift::allowedDelta(requested, m_context->tags, m_context->limits);
}

void TrackTagDragController::moved(QPointF point) {
    if (!m_context) {
        return;
    }
    if (m_ghost) {
        // Whole device pixels of the host's screen.
        const double scale = m_host->devicePixelRatioF() > 0 ? m_host->devicePixelRatioF() : 2.0;
        const double top = std::round((point.y() - m_ghost->height() / 2.0) * scale) / scale;
        if (top != m_ghostTop) {
            m_ghostTop = top;
            m_ghost->move(m_ghost->x(), int(std::lround(top)));
        }
    }
    if (m_mode == Mode::slide && m_context->secondsPerPoint > 0) {
        const double allowed = allowedShift(point);
        if (m_context->previewShift) {
            m_context->previewShift(m_draggedIds, allowed / m_context->secondsPerPoint);
        }
    }
}

void TrackTagDragController::finish(QPointF point) {
    if (!m_context) {
        return;
    }
    const Mode mode = m_mode;
    const double allowed = allowedShift(point);
    const std::optional<QString> row = m_context->rowLabelAt ? m_context->rowLabelAt(point) : std::nullopt;
    teardown();
    if (mode == Mode::slide) {
        if (allowed != 0 && !std::isnan(allowed) && onCommitSlide) {
            onCommitSlide(allowed);
        }
    } else if (row && onCommitCopy) {
        onCommitCopy(*row);
    }
}

void TrackTagDragController::teardown() {
    if (m_context && m_context->endPreview) {
        m_context->endPreview();
    }
    if (m_ghost) {
        m_ghost->hide();
        m_ghost->deleteLater();
        m_ghost = nullptr;
    }
    m_context.reset();
    m_draggedIds.clear();
    removeMonitor();
}

void TrackTagDragController::removeMonitor() {
    if (!m_monitor) {
        return;
    }
    // Often called from inside the filter itself: stop filtering now, delete once it has returned.
    qApp->removeEventFilter(m_monitor);
    m_monitor->deleteLater();
    m_monitor = nullptr;
}
