#pragma once

#include <QString>

// Reports an unexpected but survivable event: writes "[Zentu.Diag][category] message" to the log
// (from the second occurrence of the same text on, with " (occurrence N this run)") and sends the
// first occurrence of each text to the crash reporter as an error, within the throttle's budget.
// Categories in use: "Save", "Stack", "Track", "Trim". Any thread.
void zentuDiagnostic(const QString& category, const QString& message);

// Verbose tracing that is switched off: the message is never built and nothing is written.
template <typename MessageBuilder>
inline void zentuLog(MessageBuilder&&) {}
