#pragma once

#include <QObject>

#include <functional>

// A callback target for controls: connect a control's signal to `invoke`. Owned by the control it
// serves (pass it as the parent), so it goes away with it.
class ButtonClosureHandler : public QObject {
    Q_OBJECT
public:
    ButtonClosureHandler(std::function<void()> closure, QObject* parent);

    void invoke();

    std::function<void()> closure;
};
