#pragma once

#include <QObject>

#include <functional>

class QEvent;

// An application-wide event filter that lives as long as this object: the handler sees every event
// of the application before its receiver and returns true to swallow it. Build mode keeps one per
// gesture or editor and drops it when that ends. Main thread.
class ApplicationEventMonitor : public QObject {
public:
    using Handler = std::function<bool(QObject* watched, QEvent* event)>;

    explicit ApplicationEventMonitor(Handler handler);
    ~ApplicationEventMonitor() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handler m_handler;
};
