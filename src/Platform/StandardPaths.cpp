/*
 * Picks the user's folders, either below ZENTU_HOME or from Qt's standard locations. The variable
 * is read again on each call and nothing is cached; unset and empty both mean the real home.
 */
#include "Platform/StandardPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace Platform::StandardPaths {
namespace {
QString relocatedHome() {
    return QString::fromUtf8(qgetenv("ZENTU_HOME"));
}

// `relative` applies only below ZENTU_HOME, and `fallbackRelative` only when Qt knows no such
// location. With ZENTU_HOME=/t/h/ and "Documents", the joined "/t/h//Documents" is cleaned to
// "/t/h/Documents".
QString underHomeOr(const QString& relative, QStandardPaths::StandardLocation location,
                    const QString& fallbackRelative) {
    const QString root = relocatedHome();
    if (!root.isEmpty())
        return QDir::cleanPath(root + QLatin1Char('/') + relative);
    QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty())
        path = QDir::homePath() + QLatin1Char('/') + fallbackRelative;
    return QDir::cleanPath(path);
}
} // namespace

QString home() {
    const QString root = relocatedHome();
    return root.isEmpty() ? QDir::homePath() : QDir::cleanPath(root);
}

QString applicationSupport() {
    const QString root = relocatedHome();
    if (!root.isEmpty())
        return QDir::cleanPath(root + QStringLiteral("/.local/share/Zentu"));
    // The generic location carries no application name, so "/Zentu" is added here: a data folder
    // of /d gives /d/Zentu.
    QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(data + QStringLiteral("/Zentu"));
}

QString documents() {
    return underHomeOr(QStringLiteral("Documents"), QStandardPaths::DocumentsLocation,
                       QStringLiteral("Documents"));
}

QString movies() {
    return underHomeOr(QStringLiteral("Videos"), QStandardPaths::MoviesLocation, QStringLiteral("Videos"));
}

QString temporary() {
    const QString root = relocatedHome();
    if (!root.isEmpty())
        return QDir::cleanPath(root + QStringLiteral("/tmp"));
    return QDir::cleanPath(QDir::tempPath());
}

} // namespace Platform::StandardPaths
