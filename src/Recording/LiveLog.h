#pragma once

#include <QString>

// The live capture's log: one prefix for every line it writes, in the program's log and in the
// recording diagnostic file.
const QString& liveLogPrefix();
// A line in the program's log.
void liveLog(const QString& text);
// A line in the recording diagnostic file only.
void liveDiagnostic(const QString& text);
// The same line in both.
void liveLogAndDiagnostic(const QString& text);
