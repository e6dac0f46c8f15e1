/*
 * Joins category and message into one key, asks the shared throttle about it, writes the log line
 * in either case and forwards the key only if admitted.
 */
#include "Utilities/Diagnostics.h"

#include "Platform/CrashReporter.h"
#include "Platform/Log.h"
#include "Utilities/DiagnosticThrottle.h"

void zentuDiagnostic(const QString& category, const QString& message) {
    // The category is part of the key, so the same message under "Save" and "Trim" counts as two
    // texts.
    const QString key = QLatin1Char('[') + category + QStringLiteral("] ") + message;
    const DiagnosticThrottle::Decision decision = DiagnosticThrottle::shared().admit(key);
    const QString suffix = decision.occurrence == 1
                               ? QString()
                               : QStringLiteral(" (occurrence %1 this run)").arg(decision.occurrence);
    Platform::Log::write(QStringLiteral("[Zentu.Diag][") + category + QLatin1Char(']'), message + suffix,
                         Platform::Log::Level::Warning);
    if (decision.forwards()) {
        // Reads the user's opt-out afresh; with reporting off nothing is captured.
        Platform::CrashReporter::note(key);
    }
}
