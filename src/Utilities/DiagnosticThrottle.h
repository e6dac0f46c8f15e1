#pragma once

#include <QHash>
#include <QString>

#include <mutex>

// Decides which diagnostic texts reach the crash reporter: the first occurrence of each distinct
// text, and at most `distinctBudget` texts a run. The log line is always written. Any thread.
class DiagnosticThrottle {
public:
    struct Decision {
        enum class Action { forward, logOnly };
        int occurrence = 1; // 1 the first time a text is seen this run
        Action action = Action::logOnly;
        bool forwards() const { return action == Action::forward; }
    };

    // The instance behind zentuDiagnostic: repeat limit 1, 50 distinct texts a run.
    static DiagnosticThrottle& shared();

    DiagnosticThrottle(int repeatLimit, int distinctBudget);

    Decision admit(const QString& text);

    int repeatLimit() const { return m_repeatLimit; }
    int distinctBudget() const { return m_distinctBudget; }

private:
    const int m_repeatLimit;
    const int m_distinctBudget;
    QHash<QString, int> m_occurrences; // guarded by m_lock
    int m_sentCount = 0;               // guarded by m_lock
    std::mutex m_lock;
};
