#pragma once

#include <QSlider>

#include <functional>

// A platform horizontal slider with a value from 0 to 1 (kept in 10,000 steps).
class PlainSlider : public QSlider {
    Q_OBJECT
public:
    static constexpr int kSteps = 10000;

    explicit PlainSlider(QWidget* parent = nullptr);

    double doubleValue() const;
    // Moves the knob without reporting a user action.
    void setDoubleValue(double value);

    // The user moved the slider (the new value).
    std::function<void(double)> onUserMoved;
};
