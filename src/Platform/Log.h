#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace Platform {

// Diagnostic lines to standard error, each led by a bracketed prefix such as "[Zentu.RTSP]".
namespace Log {
enum class Level { Debug, Info, Warning, Error };

// Writes "<prefix> <message>" (prefix as given, e.g. "[Zentu]"). Any thread.
void write(const QString& prefix, const QString& message, Level level = Level::Info);
inline void info(const QString& prefix, const QString& message) {
    write(prefix, message, Level::Info);
}
inline void warning(const QString& prefix, const QString& message) {
    write(prefix, message, Level::Warning);
}
inline void error(const QString& prefix, const QString& message) {
    write(prefix, message, Level::Error);
}

// A URL fit for a log line: user information removed, the query and fragment replaced by "…"
// ("rtsp://user:pw@cam/live?token=x" -> "rtsp://cam/live?…").
QString redactedUrl(const QUrl& url);
QString redactedUrl(const QString& url);
// The same for an address whose path holds a secret (the live-review server's token): only the
// path's last name is kept ("http://127.0.0.1:8080/<token>/seg3.m4s" -> "http://127.0.0.1:8080/…/seg3.m4s").
QString redactedUrlKeepingName(const QUrl& url);

// Tests capture lines here; when set, lines go to it instead of standard error.
void setSink(std::function<void(Level, const QString& line)> sink);
} // namespace Log

} // namespace Platform
