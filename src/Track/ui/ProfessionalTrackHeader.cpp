#include "Track/ui/ProfessionalTrackHeader.h"

#include "Track/InstanceBoxText.h"
#include "Utilities/AppColors.h"
#include "Utilities/SystemColors.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kRulerLabelEdgePadding =
    4; // labels keep this from the timer column, the edge and each other

const QFont& rulerLabelFont() {
    static const QFont font = [] {
        QFont f;
        f.setPixelSize(9);
        f.setWeight(QFont::Medium);
        return f;
    }();
    return font;
}

QFont rulerTimerFont() {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(12);
    f.setWeight(QFont::Medium);
    return f;
}

double snapToDevicePixel(double x, double scale) {
    return std::round(x * scale) / scale;
}

// The pixel ratio of what the painter draws into: the window's backing store, or an image or pixmap
// the widget is rendered into, which may differ from the widget's own ratio (a grab at another scale).
qreal targetRatio(const QPainter& painter, const QWidget& widget) {
    const QPaintEngine* engine = painter.paintEngine();
    const QPaintDevice* target = engine ? engine->paintDevice() : nullptr;
    return std::max<qreal>(1, target ? target->devicePixelRatioF() : widget.devicePixelRatioF());
}
} // namespace

ProfessionalTrackHeader::ProfessionalTrackHeader(QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(headerHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QRect ProfessionalTrackHeader::timerRect() const {
    return QRect(8, 0, std::max(0, int(m_scale.columnWidth) - 16), headerHeight);
}

void ProfessionalTrackHeader::updateCurrentTime(Platform::MediaTime time) {
    m_currentTime = time;
    const QString text = InstanceBoxText::formatSmartTime(time.seconds());
    if (text != m_timerText) {
        m_timerText = text;
        update(timerRect()); // the marks do not depend on the time
    }
}

void ProfessionalTrackHeader::setDuration(Platform::MediaTime duration) {
    m_scale.duration = duration.seconds();
    m_timerText = InstanceBoxText::formatSmartTime(m_currentTime.seconds());
    update();
}

void ProfessionalTrackHeader::setScrollOffset(double offset) {
    m_scale.scrollOffset = std::clamp(offset, 0.0, 1.0);
    update();
}

void ProfessionalTrackHeader::setTimerColumnWidth(double width) {
    m_scale.columnWidth = width;
    m_scale.trackWidth = this->width() - width;
    update();
}

void ProfessionalTrackHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_scale.trackWidth = width() - m_scale.columnWidth;
    m_marks = QImage();
    m_cachedWidth = -1;
}

bool ProfessionalTrackHeader::movedVisibly(double sinceDuration, qreal ratio) const {
    if (sinceDuration <= 0 || m_scale.duration <= 0 || m_scale.trackWidth <= 0) {
        return true;
    }
    return m_scale.trackWidth * std::abs(1 - sinceDuration / m_scale.duration) >= 1 / ratio;
}

bool ProfessionalTrackHeader::cacheIsValid(qreal ratio) const {
    return !m_marks.isNull() && m_cachedZoom == m_scale.zoomLevel && m_cachedScroll == m_scale.scrollOffset &&
           m_cachedWidth == width() && m_cachedColumnWidth == m_scale.columnWidth && m_cachedRatio == ratio &&
           (m_cachedDuration == m_scale.duration || !movedVisibly(m_cachedDuration, ratio));
}

void ProfessionalTrackHeader::rasterise(qreal ratio) {
    if (width() < 1) {
        return;
    }
    m_marks = QImage(QSize(width(), height()) * ratio, QImage::Format_ARGB32_Premultiplied);
    m_marks.setDevicePixelRatio(ratio);
    m_marks.fill(Qt::transparent);
    QPainter painter(&m_marks);
    painter.setRenderHint(QPainter::Antialiasing);
    const TimelineRulerScale::Interval interval = m_scale.interval();
    const QColor separator = SystemColors::color(SystemColors::Name::separator);
    painter.setPen(QPen(separator, 1));
    const double right = width();
    for (double t : m_scale.minorMarks(interval)) {
        const double x = m_scale.position(t);
        if (x >= m_scale.columnWidth && x <= right) {
            const double snapped = snapToDevicePixel(x, ratio);
            painter.drawLine(QPointF(snapped, 0), QPointF(snapped, 5));
        }
    }
    painter.setFont(rulerLabelFont());
    const QFontMetricsF metrics(rulerLabelFont());
    double previousRight = -1000;
    for (double t : m_scale.majorMarks(interval)) {
        const double x = m_scale.position(t);
        if (x < m_scale.columnWidth || x > right) {
            continue;
        }
        const double snapped = snapToDevicePixel(x, ratio);
        painter.setPen(QPen(separator, 1));
        painter.drawLine(QPointF(snapped, 0), QPointF(snapped, 8));
        const QString text = TimelineRulerScale::label(t, interval.major);
        const double w = metrics.horizontalAdvance(text);
        const double left = snapToDevicePixel(x - w / 2, ratio);
        if (x - w / 2 < m_scale.columnWidth + kRulerLabelEdgePadding ||
            x - w / 2 + w > right - kRulerLabelEdgePadding ||
            previousRight + kRulerLabelEdgePadding >= left) {
            continue;
        }
        painter.setPen(SystemColors::color(SystemColors::Name::tertiaryLabel));
        painter.drawText(QRectF(left, 10, w, metrics.height()), Qt::AlignLeft | Qt::AlignTop, text);
        previousRight = left + w;
    }
    ++m_rasterisations;
    m_cachedZoom = m_scale.zoomLevel;
    m_cachedScroll = m_scale.scrollOffset;
    m_cachedWidth = width();
    m_cachedDuration = m_scale.duration;
    m_cachedColumnWidth = m_scale.columnWidth;
    m_cachedRatio = ratio;
}

void ProfessionalTrackHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::chrome());
    // Moving to a screen of another scale repaints the window, which redraws the marks at its ratio.
    const qreal ratio = targetRatio(painter, *this);
    if (!cacheIsValid(ratio)) {
        rasterise(ratio);
    }
    if (!m_marks.isNull()) {
        painter.drawImage(QPointF(0, 0), m_marks);
    }
    const QColor separator = SystemColors::color(SystemColors::Name::separator);
    painter.fillRect(QRectF(m_scale.columnWidth, 0, 1, height()), separator);
    painter.fillRect(QRectF(0, height() - 1, width(), 1), separator);
    painter.setFont(rulerTimerFont());
    painter.setPen(SystemColors::color(SystemColors::Name::label));
    painter.drawText(timerRect(), Qt::AlignCenter | Qt::TextSingleLine, m_timerText);
}

void ProfessionalTrackHeader::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || event->position().x() < m_scale.columnWidth) {
        event->ignore();
        return;
    }
    m_pressed = true;
    if (onPressed) {
        onPressed(event->position().x());
    }
}

void ProfessionalTrackHeader::mouseMoveEvent(QMouseEvent* event) {
    if (m_pressed && onDragged) {
        onDragged(event->position().x());
    }
}

void ProfessionalTrackHeader::mouseReleaseEvent(QMouseEvent* event) {
    if (m_pressed && event->button() == Qt::LeftButton) {
        m_pressed = false;
        if (onReleased) {
            onReleased();
        }
    }
}
