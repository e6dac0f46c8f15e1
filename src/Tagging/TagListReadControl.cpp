/*
 * Turns the progress of nested job parts into one overall share for the caller, and carries
 * cancellation out of the worker as an exception. Part objects narrow the span that advance() maps
 * into.
 */
#include "Tagging/TagListReadControl.h"

#include <algorithm>

void TagListReadControl::advance(qint64 done, qint64 total) {
    // Tested before the early return below, so a job without a listener or a known total can still
    // be cancelled.
    if (isCancelled()) {
        throw cancelledError();
    }
    if (!onProgress || total <= 0) {
        return;
    }
    // In a part spanning 0.5 to 1, 1 of 4 gives 0.625, reported as 0.62.
    const double share = double(std::clamp(done, qint64(0), total)) / double(total);
    const int percent = int((m_from + (m_to - m_from) * share) * 100);
    if (percent != m_lastPercent) {
        m_lastPercent = percent;
        onProgress(percent / 100.0);
    }
}

TagListReadControl::Part::Part(TagListReadControl* control, double from, double to)
    : m_control(control) {
    if (m_control) {
        m_outerFrom = m_control->m_from;
        m_outerTo = m_control->m_to;
        const double span = m_outerTo - m_outerFrom;
        m_control->m_from = m_outerFrom + span * from;
        m_control->m_to = m_outerFrom + span * to;
    }
}

TagListReadControl::Part::~Part() {
    if (m_control) {
        // Also runs while a cancellation unwinds, so parts must end in reverse order.
        m_control->m_from = m_outerFrom;
        m_control->m_to = m_outerTo;
    }
}

ZentuError TagListReadControl::cancelledError() {
    return ZentuError(QStringLiteral("ForeignTagImporter"), 2, QStringLiteral("The import was cancelled."));
}

bool TagListReadControl::isCancellation(const ZentuError& error) {
    return error.domain() == QLatin1String("ForeignTagImporter") && error.code() == 2;
}
