/*
 * Counts each text under one lock and turns the count into a decision, so concurrent callers can't
 * both get the first occurrence.
 */
#include "Utilities/DiagnosticThrottle.h"

// Never deleted, so it can still be used while other statics are destroyed at exit.
DiagnosticThrottle& DiagnosticThrottle::shared() {
    static DiagnosticThrottle* const throttle = new DiagnosticThrottle(1, 50);
    return *throttle;
}

DiagnosticThrottle::DiagnosticThrottle(int repeatLimit, int distinctBudget)
    : m_repeatLimit(repeatLimit)
    , m_distinctBudget(distinctBudget) {}

DiagnosticThrottle::Decision DiagnosticThrottle::admit(const QString& text) {
    std::lock_guard lock(m_lock);
    const int previous = m_occurrences.value(text, 0);
    const int occurrence = previous + 1;
    if (m_sentCount >= m_distinctBudget && previous == 0) {
        // Budget spent: a new text is not even counted, so its repeats all read as occurrence 1.
        return {1, Decision::Action::logOnly};
    }
    m_occurrences.insert(text, occurrence);
    if (occurrence > m_repeatLimit) {
        return {occurrence, Decision::Action::logOnly};
    }
    // Counts forwards, not texts: with a repeat limit above 1, repeats use up the budget too.
    ++m_sentCount;
    return {occurrence, Decision::Action::forward};
}
