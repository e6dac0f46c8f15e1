#pragma once

// Fails chosen file-system steps of the package writer (through FileOperations' fault injector),
// so a test can walk a save through every step and fail each one in turn.

#include "Platform/FileOperations.h"

#include <QString>

#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>

namespace TestSupport {

// While alive, counts every injectable step and fails the `failAt`-th one (1-based) with `error`;
// with failAt = 0 nothing fails and only the count is kept. Steps may run on any thread.
class InjectedFault {
public:
    using Step = Platform::FileOperations::Step;

    explicit InjectedFault(int failAt = 0, int error = EIO,
                           std::function<bool(Step, const QString&)> counts = {})
        : m_state(std::make_shared<State>()) {
        m_state->failAt = failAt;
        Platform::FileOperations::setFaultInjector(
            [state = m_state, error, counts](Step step, const QString& path) {
                if (counts && !counts(step, path)) {
                    return 0;
                }
                const int index = ++state->count;
                if (index == state->failAt) {
                    state->failedStep = int(step);
                    state->failedPath = path;
                    return error;
                }
                return 0;
            });
    }
    ~InjectedFault() { Platform::FileOperations::setFaultInjector({}); }
    InjectedFault(const InjectedFault&) = delete;
    InjectedFault& operator=(const InjectedFault&) = delete;

    // Steps seen so far (those `counts` accepted).
    int count() const { return m_state->count.load(); }
    // Whether the chosen step was reached and failed.
    bool fired() const { return m_state->failedStep.load() >= 0; }
    Step failedStep() const { return Step(m_state->failedStep.load()); }
    QString failedPath() const { return m_state->failedPath; }

private:
    struct State {
        std::atomic_int count{0};
        int failAt = 0;
        std::atomic_int failedStep{-1};
        QString failedPath;
    };
    std::shared_ptr<State> m_state;
};

} // namespace TestSupport
