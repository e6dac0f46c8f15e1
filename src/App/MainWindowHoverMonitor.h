#pragma once

#include <QObject>
#include <QPointer>

class MainWindowController;

// The window's hover monitor: an application event filter that watches mouse moves, enters and
// leaves and tells its window controller where the pointer is. It never consumes an event and acts
// only on events of its own window. Installed when made, removed when destroyed; a child of its
// controller, so a closed window leaves no filter behind. Main thread.
class MainWindowHoverMonitor : public QObject {
    Q_OBJECT
public:
    explicit MainWindowHoverMonitor(MainWindowController& controller);
    ~MainWindowHoverMonitor() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<MainWindowController> m_controller;
};
