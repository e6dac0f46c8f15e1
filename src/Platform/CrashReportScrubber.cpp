#include "Platform/CrashReportScrubber.h"

#include <QRegularExpression>
#include <QVariantList>
#include <QVariantMap>

#include <pwd.h>
#include <unistd.h>

namespace Platform::CrashReportScrubber {

QString userName() {
    // getpwuid_r, not getpwuid: reports are made on any thread.
    struct passwd entry {};
    struct passwd* result = nullptr;
    char buffer[1024];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof(buffer), &result) == 0 && result != nullptr &&
        result->pw_name != nullptr) {
        return QString::fromLocal8Bit(result->pw_name);
    }
    return qEnvironmentVariable("USER");
}

QString scrub(const QString& text) {
    // A path starts at the start of the text or after a space, quote, bracket, "=" or ":", as
    // "/…", "~/…" or "file:/…", and runs to the next quote, closing bracket or line end: names
    // hold spaces, so a path is cut generously rather than let a project's name through.
    // Never destroyed, like the reporter: reports made while the process winds down are scrubbed
    // after the function-local statics are gone.
    static const QRegularExpression* const path =
        new QRegularExpression(QStringLiteral(R"((^|[\s"'(\[=:,])((?:file:(?://)?)?(?:~/|/)[^"'<>)\]\n]+))"));
    QString result = text;
    result.replace(*path, QStringLiteral("\\1<path>"));
    const QString user = userName();
    if (user.size() >= 2) {
        const QRegularExpression word(QStringLiteral("\\b") + QRegularExpression::escape(user) +
                                      QStringLiteral("\\b"));
        result.replace(word, QStringLiteral("<user>"));
    }
    return result;
}

QVariant scrub(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QString:
        return scrub(value.toString());
    case QMetaType::QStringList: {
        QStringList list = value.toStringList();
        for (QString& item : list) {
            item = scrub(item);
        }
        return list;
    }
    case QMetaType::QVariantList: {
        QVariantList list = value.toList();
        for (QVariant& item : list) {
            item = scrub(item);
        }
        return list;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            it.value() = scrub(it.value());
        }
        return map;
    }
    default:
        return value;
    }
}

} // namespace Platform::CrashReportScrubber
