#pragma once

#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

// The program's own horizontal slider: a 2 px track, a filled part up to the knob and a small
// round knob that grows and turns red under the pointer. Besides its action signal it reports
// value changes, drag begin and drag end through callbacks, can silence the value callback while
// its owner moves it, and can draw its knob in a pulsing orange. Never takes keyboard focus.
class DynamicSlider : public QWidget {
    Q_OBJECT
public:
    enum class ControlSize { Regular, Small, Mini };

    static constexpr double kDefaultKnobSize = 5;
    static constexpr double kExpandedKnobSize = 6;
    // The knob catches the pointer on at least this square, however small it is drawn.
    static constexpr double kMinimumKnobHitSize = 16;

    explicit DynamicSlider(QWidget* parent = nullptr);

    double doubleValue() const { return m_value; }
    // Takes `value` clamped to the range; calls onValueChanged when the value changed, unless
    // suppressValueChangedCallback is set.
    void setDoubleValue(double value);

    double minValue() const { return m_minValue; }
    double maxValue() const { return m_maxValue; }
    void setMinValue(double value);
    void setMaxValue(double value);
    void setRange(double minimum, double maximum);

    // A continuous slider sends its action on every change during a drag; otherwise once, on release.
    bool isContinuous() const { return m_continuous; }
    void setContinuous(bool continuous) { m_continuous = continuous; }

    ControlSize controlSize() const { return m_controlSize; }
    void setControlSize(ControlSize size);

    bool isHovered() const { return m_isHovered; }
    // The knob's drawn diameter: the base size in effect times the knob scale (5 at rest, 7.2 hovered).
    double knobDiameter() const;
    // The square that catches the pointer, centred on the knob.
    QRectF knobRect() const;
    // The platform bar the track is drawn in.
    QRectF barRect() const;
    // The colours the next paint uses (for checks of the drawn states).
    QColor knobFillColor() const;
    QColor trackFillColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    std::function<void(double)> onValueChanged;
    std::function<void()> onScrubBegan;
    std::function<void()> onScrubEnded;
    bool suppressValueChangedCallback = false;
    // When set, the knob is drawn in the system orange at this opacity.
    std::optional<double> boundaryPulseAlpha;

Q_SIGNALS:
    // The slider's action: the user moved the value (`value` is the new value).
    void actionTriggered(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateHoverStateAtPoint(const QPointF& point);
    void unhover();
    void animateKnobSize();
    double knobCentreX() const;
    double valueAtX(double x) const;
    void trackTo(double x);

    double m_value = 0;
    double m_minValue = 0;
    double m_maxValue = 1;
    bool m_continuous = true;
    ControlSize m_controlSize = ControlSize::Regular;
    double m_currentKnobSize = kDefaultKnobSize;
    double m_knobScale = 1.0;
    bool m_isHovered = false;
    bool m_isTracking = false;
    double m_grabOffset = 0;
    double m_valueAtPress = 0;
    mutable QRectF m_cachedBarRect;
    mutable QSize m_cachedBarRectBounds;
};
