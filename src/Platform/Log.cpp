/*
 * Turns each message into one line and hands it, under one process-wide mutex, to the installed
 * sink or else, with a time stamp and level, to standard error. The URL helpers stand apart from
 * this: a caller applies them to an address before putting it into a message, as write() prints
 * its text as given.
 */
#include "Platform/Log.h"

#include <QDateTime>

#include <cstdio>
#include <mutex>

namespace Platform::Log {
namespace {
std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}
std::function<void(Level, const QString&)>& sink() {
    static std::function<void(Level, const QString&)> current;
    return current;
}
const char* levelName(Level level) {
    switch (level) {
    case Level::Debug:
        return "debug";
    case Level::Info:
        return "info";
    case Level::Warning:
        return "warning";
    case Level::Error:
        return "error";
    }
    return "info";
}
} // namespace

void write(const QString& prefix, const QString& message, Level level) {
    const QString line = prefix + QLatin1Char(' ') + message;
    // The lock also covers the sink's own run, so lines come out one at a time; a sink that itself
    // logs or calls setSink() would wait for itself.
    std::lock_guard lock(sinkMutex());
    if (sink()) {
        sink()(level, line);
        return;
    }
    const QByteArray stamp = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8();
    std::fprintf(stderr, "%s %s: %s\n", stamp.constData(), levelName(level), line.toUtf8().constData());
}

QString redactedUrl(const QUrl& url) {
    if (!url.isValid())
        return QStringLiteral("<invalid URL>");
    QString text = url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (url.hasQuery())
        text += QStringLiteral("?…");
    if (url.hasFragment())
        text += QStringLiteral("#…");
    return text;
}

QString redactedUrl(const QString& url) {
    return redactedUrl(QUrl(url));
}

QString redactedUrlKeepingName(const QUrl& url) {
    if (!url.isValid())
        return QStringLiteral("<invalid URL>");
    QUrl shown =
        url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemovePath);
    const QString name = url.fileName();
    QString text = shown.toString();
    // One slash means a bare name: "/a.mp4" stays as it is, while "/t/a.mp4" becomes "/…/a.mp4"
    // and "/t/" becomes "/…/".
    if (!url.path().isEmpty())
        text += url.path().count(QLatin1Char('/')) > 1 ? QStringLiteral("/…/") + name
                                                       : QStringLiteral("/") + name;
    if (url.hasQuery())
        text += QStringLiteral("?…");
    return text;
}

void setSink(std::function<void(Level, const QString& line)> newSink) {
    std::lock_guard lock(sinkMutex());
    // An empty function brings back standard error.
    sink() = std::move(newSink);
}

} // namespace Platform::Log
