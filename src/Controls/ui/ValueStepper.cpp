/*
 * Two arrow buttons feed one clamped step, which stores the new value and reports it through the
 * callback; setting the value directly is clamped too but stays silent.
 */
#include "Controls/ui/ValueStepper.h"

#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QToolButton* arrowButton(Qt::ArrowType arrow, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    // A held arrow keeps emitting clicked, so the value goes on stepping until release.
    button->setAutoRepeat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(15, 11);
    return button;
}

} // namespace

ValueStepper::ValueStepper(int minimum, int maximum, int increment, QWidget* parent)
    : QWidget(parent)
    , m_minimum(minimum)
    , m_maximum(std::max(minimum, maximum))
    , m_increment(std::max(1, increment))
    , m_value(minimum)
    , m_up(arrowButton(Qt::UpArrow, this))
    , m_down(arrowButton(Qt::DownArrow, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_up);
    layout->addWidget(m_down);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_up, &QToolButton::clicked, this, [this] { stepUp(); });
    connect(m_down, &QToolButton::clicked, this, [this] { stepDown(); });
}

void ValueStepper::setValue(int value) {
    m_value = std::clamp(value, m_minimum, m_maximum);
}

void ValueStepper::stepUp() {
    step(m_increment);
}

void ValueStepper::stepDown() {
    step(-m_increment);
}

void ValueStepper::step(int delta) {
    // With a range of 0 to 10 and an increment of 4, 8 steps up to 10, and a further step changes
    // and reports nothing.
    const int next = std::clamp(m_value + delta, m_minimum, m_maximum);
    if (next == m_value) {
        return;
    }
    // Stored before the callback, so a handler that reads value() sees the new one.
    m_value = next;
    if (onValueChanged) {
        onValueChanged(m_value);
    }
}
