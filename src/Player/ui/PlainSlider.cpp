/*
 * Converts between whole slider steps and a fraction from 0 to 1, and passes the user's moves on
 * to onUserMoved.
 */
#include "Player/ui/PlainSlider.h"

#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

PlainSlider::PlainSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent) {
    setRange(0, kSteps);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QSlider::actionTriggered, this, [this](int) {
        // actionTriggered fires before the value moves; report it once it has.
        if (onUserMoved) {
            onUserMoved(sliderPosition() / static_cast<double>(kSteps));
        }
    });
}

double PlainSlider::doubleValue() const {
    return value() / static_cast<double>(kSteps);
}

void PlainSlider::setDoubleValue(double value) {
    // A NaN would pass through the clamp and has no integer value, so any non-finite input becomes
    // 0; 0.25 becomes step 2500.
    const double clamped = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    const QSignalBlocker blocker(this);
    setValue(static_cast<int>(std::lround(clamped * kSteps)));
}
