#pragma once

#include <QString>

#include <optional>

// The live sessions a run leaves unfinished when it ends without tearing them down (killed, crashed,
// the power gone). While a session runs, its recording's tags may reach past what is recorded (a
// tag's lag time runs into the future), and only the end of the session cuts them back to the
// recording's length. A small record per session, written when the session is wired and removed
// when it ends, lets the next run make that cut once it knows how long the movie really is.
// Records live in an owner-only folder of the application's data; a record names its recording and
// the process that wrote it. Main thread.
namespace InterruptedCaptures {

// The folder of the records.
QString folder();
// This process captures into `recordingPath`: writes a record and returns its path (empty when it
// could not be written; the capture goes on regardless).
QString begin(const QString& recordingPath);
// The session ended here: its record goes. Nothing for an empty path.
void end(const QString& recordPath);
// The record a run that has ended left for a capture into `recordingPath`, if any. Records of this
// process and of runs still going are not left behind.
std::optional<QString> leftBehindFor(const QString& recordingPath);

} // namespace InterruptedCaptures
