/*
 * Routes live-capture messages to the program log, the diagnostic file or both; the combined call
 * goes through the two single ones.
 */
#include "Recording/LiveLog.h"

#include "Platform/Log.h"
#include "Recording/RecordingWriter.h"

const QString& liveLogPrefix() {
    // Static, so the returned reference outlives the call.
    static const QString text = QStringLiteral("[Zentu.Live]");
    return text;
}

void liveLog(const QString& text) {
    Platform::Log::info(liveLogPrefix(), text);
}

void liveDiagnostic(const QString& text) {
    // Prefix and newline are joined into the text here, whereas Log::info takes the prefix as a
    // separate argument.
    RecordingWriter::appendDiagnostic(liveLogPrefix() + QLatin1Char(' ') + text + QLatin1Char('\n'));
}

void liveLogAndDiagnostic(const QString& text) {
    liveLog(text);
    liveDiagnostic(text);
}
