#include "Track/ui/ProfessionalPlayhead.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kPlayheadHalfWidth = 7; // the widget reaches just past the triangle's half width
}

ProfessionalPlayhead::ProfessionalPlayhead(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::SizeHorCursor);
    m_scale.trackWidth = 0;
    place();
}

void ProfessionalPlayhead::place() {
    const double x = positionX();
    const bool visible =
        m_scale.duration > 0 && m_scale.trackWidth > 0 && x != TimelineRulerScale::kOffscreen;
    setGeometry(int(std::lround(x)) - kPlayheadHalfWidth, 0, 2 * kPlayheadHalfWidth,
                std::max(0, m_spanHeight));
    setVisible(visible);
}

void ProfessionalPlayhead::updateCurrentTime(Platform::MediaTime time) {
    if (m_isDragging) {
        return; // the user's drag owns the playhead
    }
    const double before = positionX();
    m_currentTime = time;
    if (std::abs(positionX() - before) >= 1) {
        place();
    }
}

void ProfessionalPlayhead::setDuration(Platform::MediaTime duration) {
    m_scale.duration = duration.seconds();
    place();
}

void ProfessionalPlayhead::setLeftColumnWidth(double width) {
    m_scale.columnWidth = width;
    place();
}

void ProfessionalPlayhead::setTrackWidth(double width) {
    m_scale.trackWidth = width;
    place();
}

void ProfessionalPlayhead::setZoomLevel(double zoom) {
    m_scale.zoomLevel = zoom;
    place();
}

void ProfessionalPlayhead::setScrollOffset(double offset) {
    m_scale.scrollOffset = std::clamp(offset, 0.0, 1.0);
    place();
}

void ProfessionalPlayhead::setSpanHeight(int height) {
    m_spanHeight = height;
    place();
}

Platform::MediaTime ProfessionalPlayhead::timeAt(double x) const {
    const double right = m_scale.columnWidth + m_scale.trackWidth;
    return Platform::MediaTime::fromSeconds(m_scale.time(std::max(std::min(x, right), m_scale.columnWidth)),
                                            600);
}

void ProfessionalPlayhead::beginDrag(double x) {
    if (x < m_scale.columnWidth) {
        return;
    }
    m_isDragging = true;
    m_currentTime = timeAt(x);
    if (onSeekRequested) {
        onSeekRequested(m_currentTime);
    }
    if (onDragStarted) {
        onDragStarted();
    }
    place();
    update();
}

void ProfessionalPlayhead::continueDrag(double x) {
    if (!m_isDragging) {
        return;
    }
    m_currentTime = timeAt(x);
    if (onSeekRequested) {
        onSeekRequested(m_currentTime);
    }
    place();
}

void ProfessionalPlayhead::endDrag() {
    if (!m_isDragging) {
        return;
    }
    m_isDragging = false;
    if (onDragEnded) {
        onDragEnded();
    }
    update();
}

void ProfessionalPlayhead::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        beginDrag(mapToParent(event->position()).x());
    }
}

void ProfessionalPlayhead::mouseMoveEvent(QMouseEvent* event) {
    continueDrag(mapToParent(event->position()).x());
}

void ProfessionalPlayhead::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        endDrag();
    }
}

void ProfessionalPlayhead::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double x = positionX() - geometry().x();
    QColor red(255, 0, 0);
    red.setAlphaF(m_isDragging ? 1.0f : 0.95f);
    painter.setPen(QPen(red, lineWidth));
    painter.drawLine(QPointF(x, 0), QPointF(x, height()));
    // The triangle points down, 2 pixels below the top.
    QPainterPath triangle;
    triangle.moveTo(x, 2 + playheadHeight);
    triangle.lineTo(x - playheadWidth / 2, 2);
    triangle.lineTo(x + playheadWidth / 2, 2);
    triangle.closeSubpath();
    red.setAlphaF(m_isDragging ? 1.0f : 0.9f);
    painter.setPen(QPen(QColor::fromRgbF(0.8f, 0, 0), 0.5));
    painter.setBrush(red);
    painter.drawPath(triangle);
}
