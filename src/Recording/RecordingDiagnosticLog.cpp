#include "Recording/RecordingDiagnosticLog.h"

#include "Platform/StandardPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <mutex>

namespace RecordingDiagnosticLog {
namespace {

std::mutex& logMutex() {
    static auto* const mutex = new std::mutex; // never destroyed, as the pattern below
    return *mutex;
}

QString escapedControls(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code == u'\n') {
            out += QStringLiteral("\\n");
        } else if (code == u'\r') {
            out += QStringLiteral("\\r");
        } else if (code == u'\t') {
            out += QStringLiteral("\\t");
        } else if (code < 0x20 || code == 0x7f || (code >= 0x80 && code < 0xa0) || code == 0x2028 ||
                   code == 0x2029) {
            out += QStringLiteral("\\x%1").arg(static_cast<int>(code), 2, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out;
}

QString withoutUserInformation(const QString& text) {
    // "scheme://user:password@host" -> "scheme://host"; the authority ends at the first / ? # or blank.
    // Never destroyed: a worker may still log while the process winds down, after the statics.
    static const auto* const userInfo =
        new QRegularExpression(QStringLiteral(R"(([A-Za-z][A-Za-z0-9+.\-]*://)[^/?#\s@]*@)"));
    QString out = text;
    return out.replace(*userInfo, QStringLiteral("\\1"));
}

} // namespace

QString path() {
    return Platform::StandardPaths::movies() + QStringLiteral("/Zentu/.last-recording.log");
}

QString sanitized(const QString& text) {
    const bool endsLine = text.endsWith(QLatin1Char('\n'));
    QString body = endsLine ? text.left(text.size() - 1) : text;
    return escapedControls(withoutUserInformation(body)) + (endsLine ? QStringLiteral("\n") : QString());
}

void append(const QString& text) {
    const QString entry =
        QDateTime::currentDateTimeUtc().toString(Qt::ISODate) + QLatin1Char(' ') + sanitized(text);
    const QByteArray bytes = entry.toUtf8();
    const QString file = path();
    std::lock_guard lock(logMutex());
    if (QFileInfo(file).size() + bytes.size() > kMaxBytes && QFile::exists(file)) {
        const QString previous = file + QStringLiteral(".1");
        QFile::remove(previous);
        QFile::rename(file, previous);
    }
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append)) {
        // The folder is made on the first write only; later writes cost one open.
        if (!QDir().mkpath(QFileInfo(file).absolutePath()) ||
            !out.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
    }
    out.write(bytes);
}

} // namespace RecordingDiagnosticLog
