#pragma once

#include <QString>

// Writes recordings of live captures. For now it offers only the diagnostic log beside them.
class RecordingWriter {
public:
    // Appends "<ISO-8601 UTC time> <line>" (UTF-8; the caller ends the line with a line feed) to the
    // hidden ".last-recording.log" in the Movies folder's "Zentu" folder, making both when missing.
    // Failures are ignored: a diagnostic never stops what it describes. Main thread.
    static void appendDiagnostic(const QString& line);
    // Where appendDiagnostic writes.
    static QString diagnosticLogPath();
};
