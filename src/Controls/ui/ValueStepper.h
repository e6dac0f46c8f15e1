#pragma once

#include <QWidget>

#include <functional>

class QToolButton;

// A small up/down stepper beside a numeric field: two arrow buttons that move a whole-number value
// by its increment between a minimum and a maximum. The field beside it is its owner's.
class ValueStepper : public QWidget {
    Q_OBJECT
public:
    ValueStepper(int minimum, int maximum, int increment, QWidget* parent = nullptr);

    int value() const { return m_value; }
    // Shows `value`, clamped; reports nothing.
    void setValue(int value);
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }

    // What a click on the arrows does; each reports the new value when it changed.
    void stepUp();
    void stepDown();

    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

    std::function<void(int value)> onValueChanged;

private:
    void step(int delta);

    int m_minimum;
    int m_maximum;
    int m_increment;
    int m_value;
    QToolButton* m_up;
    QToolButton* m_down;
};
