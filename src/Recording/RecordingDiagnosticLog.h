#pragma once

#include <QString>

// The capture diagnostic log: ".last-recording.log" in the Movies folder's "Zentu" folder. Every
// entry is "<ISO-8601 UTC time> <text>" in UTF-8. Entries from any thread are written whole and in
// call order (one lock). A text is one line: control characters in it are escaped ("\n", "\x1b"),
// except one line feed at its end, so a label or a device name cannot forge entries; and
// addresses lose their user information ("rtsp://user:pw@cam" is logged as "rtsp://cam"). The file
// is capped: past kMaxBytes it moves to ".last-recording.log.1" (replacing the one before) and a new
// file begins. A failure to write is ignored: logging never disturbs the caller.
namespace RecordingDiagnosticLog {
inline constexpr qint64 kMaxBytes = 4 * 1024 * 1024;

void append(const QString& text);
QString path();
// The text as it is stored (escaped, addresses without user information), without the time stamp.
QString sanitized(const QString& text);
} // namespace RecordingDiagnosticLog
