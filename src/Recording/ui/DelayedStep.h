#pragma once

#include <QApplication>
#include <QTimer>

#include <functional>
#include <memory>

// Runs `step` on the main thread after `ms`, unless the owner of `lifetime` is gone by then (an
// owner keeps a shared_ptr<int> member for this and hands it in).
inline void runLaterWhileAlive(const std::shared_ptr<int>& lifetime, int ms, std::function<void()> step) {
    std::weak_ptr<int> alive = lifetime;
    QTimer::singleShot(ms, qApp, [alive, step = std::move(step)] {
        if (!alive.expired())
            step();
    });
}
