#pragma once

#include <QObject>

class MainWindowContext;
class WindowHover;

// A window's hover monitor: an application event filter that watches mouse moves, enters and leaves
// and tells its window's hover feature where the pointer is. It never consumes an event and acts only
// on events of its own window. Installed when made, removed when destroyed; a child of the hover
// feature, which makes and drops it with the window's showing and closing. Main thread.
class HoverMonitor : public QObject {
    Q_OBJECT
public:
    HoverMonitor(WindowHover& hover, MainWindowContext& context);
    ~HoverMonitor() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowHover& m_hover;
    MainWindowContext& m_context;
};
