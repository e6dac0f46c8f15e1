#pragma once

#include <QString>

#include <memory>

// Keeps the machine from idle sleep and suspend while it lives: a "sleep:idle" block lock taken from
// logind over the system bus. Without logind (or its permission) nothing is held and a line is
// logged; the capture goes on. Main thread.
class SleepInhibitor {
public:
    // Takes the lock with `reason` shown by the desktop ("Zentu live game capture").
    static std::unique_ptr<SleepInhibitor> begin(const QString& reason);
    ~SleepInhibitor();
    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;

    bool isHeld() const { return m_fd >= 0; }

private:
    SleepInhibitor() = default;
    int m_fd = -1; // the lock: logind releases it when the descriptor closes
};
