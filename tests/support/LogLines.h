/*
 * Registers itself as the log's sink and gathers lines under a mutex that the readers take too.
 */
#pragma once

#include "Platform/Log.h"

#include <QStringList>

#include <mutex>

namespace TestSupport {

// Collects the log lines written while it lives, from any thread.
class LogLines {
public:
    LogLines() {
        Platform::Log::setSink([this](Platform::Log::Level, const QString& line) {
            std::lock_guard lock(m_mutex);
            m_lines << line;
        });
    }
    // The sink holds `this`, so it must go before the members do. It is cleared, not restored to
    // an earlier one, so two collectors must not overlap.
    ~LogLines() { Platform::Log::setSink({}); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    QStringList lines() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    QString all() const { return lines().join(u'\n'); }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

} // namespace TestSupport
