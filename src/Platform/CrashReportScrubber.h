#pragma once

#include <QString>
#include <QVariant>

namespace Platform {

// What leaves the machine in a crash or error report carries no file paths (they name the user's
// home, and project and video names), no file addresses and not the user's login name: each is
// replaced by a placeholder. Any thread.
namespace CrashReportScrubber {

// `text` with every absolute or home-relative path and file address replaced by "<path>", and the
// login name, as a whole word, by "<user>".
QString scrub(const QString& text);

// The same for a value of a report's extra data: texts, lists and maps are scrubbed through,
// anything else is kept.
QVariant scrub(const QVariant& value);

// The login name the scrubber replaces (tests).
QString userName();

} // namespace CrashReportScrubber
} // namespace Platform
