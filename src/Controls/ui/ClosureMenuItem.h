#pragma once

#include <QAction>

#include <functional>

// A menu entry whose action is local to one view: choosing it calls `handler`. The state ticks the
// current choice (on), marks a mixed choice, or shows nothing (off).
class ClosureMenuItem : public QAction {
    Q_OBJECT
public:
    ClosureMenuItem(const QString& title, Qt::CheckState state, std::function<void()> handler,
                    QObject* parent = nullptr);

    Qt::CheckState state() const { return m_state; }

    // Calls `handler`; the entry's triggered signal leads here.
    void fire();

    std::function<void()> handler;

private:
    Qt::CheckState m_state;
};
