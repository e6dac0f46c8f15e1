// The player's periodic time observers: callbacks on a fixed grid of due times while it exists.
#include "Platform/Media/Player.h"

#include <QTimer>

#include <algorithm>
#include <chrono>

namespace Platform::Media {

// Each timer is single-shot and fireObserver() starts it again after the callback, so a slow
// callback delays the next one instead of overlapping it.
int Player::addPeriodicTimeObserver(MediaTime interval, TimeObserver observer) {
    const double seconds = interval.isNumeric() ? interval.seconds() : 0.0;
    Observer entry;
    entry.token = m_nextObserverToken++;
    // An interval of 0.5 s becomes 500,000,000 ns; a zero, negative or non-numeric one is raised
    // to 1 ms.
    entry.interval = std::chrono::nanoseconds(static_cast<std::int64_t>(std::max(seconds, 0.001) * 1e9));
    entry.nextDue = std::chrono::steady_clock::now() + entry.interval;
    entry.callback = std::move(observer);
    entry.timer = new QTimer(this);
    entry.timer->setSingleShot(true);
    entry.timer->setTimerType(Qt::PreciseTimer);
    const int token = entry.token;
    connect(entry.timer, &QTimer::timeout, this, [this, token] { fireObserver(token); });
    entry.timer->start(
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(entry.interval).count()));
    m_observers.push_back(std::move(entry));
    return token;
}

void Player::removeTimeObserver(int token) {
    const auto found = std::find_if(m_observers.begin(), m_observers.end(),
                                    [&](const Observer& o) { return o.token == token; });
    if (found == m_observers.end())
        return;
    found->timer->stop();
    // A callback may remove its own observer while this timer is still emitting timeout, so
    // deletion waits for the event loop.
    found->timer->deleteLater();
    m_observers.erase(found);
}

void Player::fireObserver(int token) {
    auto find = [&] {
        return std::find_if(m_observers.begin(), m_observers.end(),
                            [&](const Observer& o) { return o.token == token; });
    };
    auto found = find();
    if (found == m_observers.end())
        return;
    // Due times stay on a fixed grid, so the rate does not drift with timer lateness.
    const auto now = std::chrono::steady_clock::now();
    // With a 100 ms interval due at 100, firing at 130 makes the next due time 200. Firing at 230
    // finds 200 already past, so the grid restarts at 330.
    found->nextDue += found->interval;
    if (found->nextDue <= now)
        found->nextDue = now + found->interval;
    // Copied, because a callback that removes its own observer would otherwise destroy the
    // function being run.
    const TimeObserver callback = found->callback;
    const std::weak_ptr<Player*> alive = m_alive;
    callback(currentTime());
    if (alive.expired())
        return;     // the callback ended the player
    found = find(); // the callback may have removed it
    if (found == m_observers.end())
        return;
    // Measured after the callback, so its running time comes off the wait, then rounded to the
    // nearest millisecond: 16,600 µs gives 17, an overdue time 0.
    const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(found->nextDue -
                                                                             std::chrono::steady_clock::now())
                           .count();
    found->timer->start(static_cast<int>(std::max<std::int64_t>(0, (delay + 500) / 1000)));
}

} // namespace Platform::Media
