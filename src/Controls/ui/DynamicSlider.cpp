/*
 * Maps a pointer position along a thin bar to a value and back, and paints track, fill and knob
 * from that state. A drag goes from press through moves to release, each calling trackTo(), which
 * finds the value with valueAtX() and stores it with setDoubleValue(). Code and user changes both
 * reach onValueChanged that way, while actionTriggered is emitted just for drags. valueAtX() and
 * knobCentreX() are inverses and must share the same bar and knob diameter.
 */
#include "Controls/ui/DynamicSlider.h"

#include "Utilities/SystemColors.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kBarHeight = 4;
constexpr double kBarInset = 2;
constexpr double kTrackHeight = 2;

QColor grey(double white) {
    return QColor::fromRgbF(static_cast<float>(white), static_cast<float>(white), static_cast<float>(white),
                            1.0f);
}

// The colour blended `fraction` of the way toward black, alpha kept.
QColor blendedTowardBlack(const QColor& color, double fraction) {
    const QColor rgb = color.toRgb();
    const float keep = static_cast<float>(1.0 - fraction);
    return QColor::fromRgbF(rgb.redF() * keep, rgb.greenF() * keep, rgb.blueF() * keep, rgb.alphaF());
}

int controlHeight(DynamicSlider::ControlSize size) {
    switch (size) {
    case DynamicSlider::ControlSize::Regular:
        return 21;
    case DynamicSlider::ControlSize::Small:
        return 16;
    case DynamicSlider::ControlSize::Mini:
        return 12;
    }
    return 21;
}

} // namespace

DynamicSlider::DynamicSlider(QWidget* parent)
    : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    // Delivers moves while no button is held, which the hover test in mouseMoveEvent() depends on.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}

void DynamicSlider::setDoubleValue(double value) {
    const double old = m_value;
    // NaN would pass straight through the clamp and then spoil every position computed from the
    // value, so non-finite input leaves the old value in place.
    if (!std::isfinite(value)) {
        return;
    }
    // std::clamp needs its upper bound to be no lower than its lower one. The inner max ensures
    // that when the range is reversed: a minimum of 5 and maximum of 2 pin the value to 5.
    m_value = std::clamp(value, m_minValue, std::max(m_minValue, m_maxValue));
    if (m_value != old) {
        update();
        if (!suppressValueChangedCallback && onValueChanged) {
            onValueChanged(m_value);
        }
    }
}

void DynamicSlider::setMinValue(double value) {
    setRange(value, m_maxValue);
}

void DynamicSlider::setMaxValue(double value) {
    setRange(m_minValue, value);
}

void DynamicSlider::setRange(double minimum, double maximum) {
    m_minValue = minimum;
    m_maxValue = maximum;
    // A range change re-clamps the value without reporting it, as the platform slider does.
    m_value = std::clamp(m_value, m_minValue, std::max(m_minValue, m_maxValue));
    update();
}

void DynamicSlider::setControlSize(ControlSize size) {
    m_controlSize = size;
    // Tells the layout that sizeHint() has changed.
    updateGeometry();
}

QSize DynamicSlider::sizeHint() const {
    return {100, std::max(controlHeight(m_controlSize), static_cast<int>(kExpandedKnobSize + 4))};
}

QSize DynamicSlider::minimumSizeHint() const {
    return {static_cast<int>(kMinimumKnobHitSize), static_cast<int>(kExpandedKnobSize + 4)};
}

double DynamicSlider::knobDiameter() const {
    return m_currentKnobSize * m_knobScale;
}

QRectF DynamicSlider::barRect() const {
    // A computed bar is 4 px high and so is not null; a null rectangle marks a cleared cache.
    if (m_cachedBarRectBounds != size() || m_cachedBarRect.isNull()) {
        m_cachedBarRect = QRectF(kBarInset, (height() - kBarHeight) / 2.0,
                                 std::max(0.0, width() - 2 * kBarInset), kBarHeight);
        m_cachedBarRectBounds = size();
    }
    return m_cachedBarRect;
}

double DynamicSlider::knobCentreX() const {
    const QRectF bar = barRect();
    const double d = knobDiameter();
    const double range = m_maxValue - m_minValue;
    // An empty or reversed range puts the knob at the left end instead of dividing by zero.
    const double fraction = range > 0 ? (m_value - m_minValue) / range : 0;
    // The centre stops half a knob short of each bar end, so the knob does not overhang. In a 100
    // px wide slider at rest the bar spans 2 to 98 and the centre runs from 4.5 to 95.5; halfway
    // is 50.
    const double usableLeft = bar.left() + d / 2;
    const double usableWidth = std::max(bar.width() - d, 0.0);
    return usableWidth > 0 ? usableLeft + fraction * usableWidth : bar.center().x();
}

QRectF DynamicSlider::knobRect() const {
    const double side = std::max(knobDiameter(), kMinimumKnobHitSize);
    const QPointF centre(knobCentreX(), barRect().center().y());
    return QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
}

double DynamicSlider::valueAtX(double x) const {
    const QRectF bar = barRect();
    const double d = knobDiameter();
    const double usableWidth = std::max(bar.width() - d, 0.0);
    // No room to travel, so a position cannot tell values apart, and dividing by the width must be
    // avoided.
    if (usableWidth <= 0) {
        return m_minValue;
    }
    // On the same 100 px slider, x = 27.25 gives (27.25 - 4.5) / 91 = 0.25. Positions beyond
    // either end clamp to the minimum or maximum.
    const double fraction = std::clamp((x - (bar.left() + d / 2)) / usableWidth, 0.0, 1.0);
    return m_minValue + fraction * (m_maxValue - m_minValue);
}

QColor DynamicSlider::knobFillColor() const {
    if (!isEnabled()) {
        return SystemColors::color(SystemColors::Name::disabledControlText);
    }
    // The pulse outranks hover, but a disabled slider does not show it.
    if (boundaryPulseAlpha) {
        QColor orange = SystemColors::orange();
        orange.setAlphaF(static_cast<float>(std::clamp(*boundaryPulseAlpha, 0.0, 1.0)));
        return orange;
    }
    return m_isHovered ? QColor(255, 0, 0) : grey(0.72);
}

QColor DynamicSlider::trackFillColor() const {
    return m_isHovered ? QColor(255, 0, 0) : grey(0.65);
}

void DynamicSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = barRect();
    const double d = knobDiameter();
    const double centreX = knobCentreX();

    const QRectF track(bar.left(), bar.center().y() - kTrackHeight / 2, bar.width(), kTrackHeight);
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, 1, 1);
    painter.fillPath(trackPath, grey(0.28));

    // The filled part ends at the knob's centre; the knob is painted later and covers that end.
    const QRectF filled(track.left(), track.top(), centreX - track.left(), kTrackHeight);
    if (filled.width() > 0) {
        QPainterPath filledPath;
        filledPath.addRoundedRect(filled, 1, 1);
        painter.fillPath(filledPath, trackFillColor());
    }

    const QRectF knob(centreX - d / 2, bar.center().y() - d / 2, d, d);
    if (!knob.intersects(QRectF(rect()).adjusted(-1, -1, 1, 1))) {
        return;
    }
    const QColor fill = knobFillColor();
    painter.setBrush(fill);
    painter.setPen(QPen(blendedTowardBlack(fill, 0.3), 0.5));
    painter.drawEllipse(knob);
}

void DynamicSlider::updateHoverStateAtPoint(const QPointF& point) {
    // The 16 px hit square plus 2 px on each side: hover starts 10 px from the knob's centre,
    // slightly before a press would count as grabbing it.
    const bool hovered = knobRect().adjusted(-2, -2, 2, 2).contains(point);
    if (hovered != m_isHovered) {
        m_isHovered = hovered;
        animateKnobSize();
        update();
    }
}

void DynamicSlider::unhover() {
    if (m_isHovered) {
        m_isHovered = false;
        animateKnobSize();
        update();
    }
}

void DynamicSlider::animateKnobSize() {
    // The knob is drawn by this view, so the new size simply takes effect with the next paint.
    m_currentKnobSize = m_isHovered ? kExpandedKnobSize : kDefaultKnobSize;
    // The scale multiplies the size in knobDiameter(): hovered, 6 / 5 = 1.2 and 6 × 1.2 = 7.2. The
    // diameter also sets the knob's travel, so hover slightly shifts the mapping between x and
    // value.
    m_knobScale = m_currentKnobSize / kDefaultKnobSize;
    update();
}

void DynamicSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()) || !isEnabled()) {
        event->ignore();
        return;
    }
    // Runs before the press changes anything, so a listener can still read the old value.
    // m_valueAtPress is taken afterwards and includes a change made by the callback.
    if (onScrubBegan) {
        onScrubBegan();
    }
    m_isTracking = true;
    m_valueAtPress = m_value;
    const double x = event->position().x();
    // A press on the knob drags it from where it was grabbed; elsewhere the knob jumps there.
    m_grabOffset = knobRect().contains(event->position()) ? x - knobCentreX() : 0;
    // For a grabbed knob the offset cancels out: centre 50 and a press at 53 give an offset of 3
    // and look up 50 again, so the knob stays put.
    trackTo(x);
    event->accept();
}

void DynamicSlider::mouseMoveEvent(QMouseEvent* event) {
    // Moves during a drag skip the hover test, so they do not resize the knob and alter the
    // mapping under the pointer.
    if (m_isTracking) {
        trackTo(event->position().x());
        return;
    }
    updateHoverStateAtPoint(event->position());
}

void DynamicSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_isTracking || event->button() != Qt::LeftButton) {
        return;
    }
    // Takes in the release position first; a continuous slider emits any last change from here.
    trackTo(event->position().x());
    m_isTracking = false;
    // A drag that ends on the value it started from sends no action.
    if (!m_continuous && m_value != m_valueAtPress) {
        Q_EMIT actionTriggered(m_value);
    }
    if (onScrubEnded) {
        onScrubEnded();
    }
    // The drag may have ended away from the knob: size it for where the pointer is now.
    const QPointF pointer = mapFromGlobal(QCursor::pos());
    if (rect().contains(pointer.toPoint())) {
        updateHoverStateAtPoint(pointer);
    } else {
        unhover();
    }
}

void DynamicSlider::trackTo(double x) {
    const double before = m_value;
    setDoubleValue(valueAtX(x - m_grabOffset));
    // Compares values, not positions, so dragging on past an end emits nothing.
    // suppressValueChangedCallback does not hold this signal back.
    if (m_continuous && m_value != before) {
        Q_EMIT actionTriggered(m_value);
    }
}

void DynamicSlider::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // A drag may leave the widget; the release then settles the hover state.
    if (!m_isTracking) {
        unhover();
    }
}

void DynamicSlider::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Cleared before the hover test below, which reads the bar through knobRect().
    m_cachedBarRect = QRectF();
    m_cachedBarRectBounds = QSize();
    if (m_isHovered) {
        const QPointF pointer = mapFromGlobal(QCursor::pos());
        if (rect().contains(pointer.toPoint())) {
            updateHoverStateAtPoint(pointer);
        } else {
            unhover();
        }
    }
}

void DynamicSlider::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange) {
        unhover();
    } else if (event->type() == QEvent::EnabledChange) {
        update();
    }
}
